#include "platform/os/FileHandle.h"

#include <unistd.h>

namespace os
{

TFileHandle::~TFileHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = other.Release();
    }
    return *this;
}

int TFileHandle::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

bool TFileHandle::Close()
{
    // Linux releases the descriptor even when close fails, so it is never closed twice.
    return ::close(Release()) == 0;
}

} // namespace os
