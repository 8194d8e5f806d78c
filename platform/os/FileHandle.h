#pragma once
// An owned file descriptor: closed when it goes out of scope, on every path.

namespace os
{

class TFileHandle
{
public:
    TFileHandle() = default;
    explicit TFileHandle(int fd)
        : FFd(fd)
    {
    }
    ~TFileHandle();
    TFileHandle(TFileHandle&& other) noexcept
        : FFd(other.Release())
    {
    }
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes now and tells whether close succeeded: a late write error (NFS, quota)
    // only shows here. errno holds the reason.
    bool Close();

private:
    int FFd = -1;
};

} // namespace os
