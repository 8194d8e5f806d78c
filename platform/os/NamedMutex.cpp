#include "platform/os/NamedMutex.h"

#include <fcntl.h>

namespace os
{

TNamedMutex::TNamedMutex(const QString& name)
{
    // POSIX names start with one "/" and hold no other.
    QString posixName = name;
    posixName.replace(u'/', u'_');
    FHandle = sem_open(("/" + posixName).toUtf8().constData(), O_CREAT, 0600, 1);
}

TNamedMutex::~TNamedMutex()
{
    // Closed but never unlinked, so instances still running keep seeing it.
    if (FHandle != SEM_FAILED)
        sem_close(FHandle);
}

} // namespace os
