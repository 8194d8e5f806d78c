#pragma once
// A failed operating-system call, raised with the system's error code and message.

#include <stdexcept>
#include <string>

namespace os
{

class EOSError : public std::runtime_error
{
public:
    // Message "System Error.  Code: <code>.\n<the system's text for code>".
    explicit EOSError(int code);
    int ErrorCode() const { return code_; }

private:
    int code_;
};

// The system's text for an errno code; safe on any thread, unlike strerror.
std::string SysErrorText(int code);

// Raises EOSError for errno, the error of the last failed call.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);

} // namespace os
