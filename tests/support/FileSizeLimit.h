#pragma once
// A disk that takes no more bytes, for tests: while it lives, the kernel refuses to let
// any file of this process grow past the limit (writes fail with EFBIG), as a full file
// system refuses them with ENOSPC.

#include <csignal>
#include <sys/resource.h>

namespace testenv
{

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FBefore);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FBefore;
        small.rlim_cur = bytes;
        FActive = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FBefore);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    bool Active() const { return FActive; }

private:
    rlimit FBefore {};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};

} // namespace testenv
