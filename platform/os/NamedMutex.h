#pragma once
// A named object other processes can see, created and kept for the life of the process.
// Like the original's mutex it is never tested: a second instance runs like the first.

#include <QString>

#include <semaphore.h>

namespace os
{

class TNamedMutex
{
public:
    // Creates or opens the object; a failure is ignored, as nobody tests the object.
    explicit TNamedMutex(const QString& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    bool IsOpen() const { return FHandle != SEM_FAILED; }

private:
    sem_t* FHandle = SEM_FAILED;
};

} // namespace os
