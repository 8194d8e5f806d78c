#include "platform/os/OSError.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace os
{

namespace
{

std::string messageFor(int code)
{
    if (code == 0)
        return "A call to an OS function failed";
    return "System Error.  Code: " + std::to_string(code) + ".\n" + SysErrorText(code);
}

} // namespace

std::string SysErrorText(int code)
{
    char buf[256];
    // The GNU strerror_r returns its text, which may not be buf.
    return strerror_r(code, buf, sizeof buf);
}

EOSError::EOSError(int code)
    : std::runtime_error(messageFor(code))
    , code_(code)
{
}

void RaiseLastOSError()
{
    RaiseLastOSError(errno);
}

void RaiseLastOSError(int code)
{
    throw EOSError(code);
}

} // namespace os
