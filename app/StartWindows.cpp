/*
 * Start windows count as existing only once the entry point has set the flag and
 * FormDetectionSettings is non-null.
 */
#include "app/StartWindows.h"

#include "detector/detectionsettings.h"

namespace
{

bool startWindowsCreated = false;

} // namespace

void SetStartWindowsCreated(bool Created)
{
    startWindowsCreated = Created;
}

bool StartWindowsExist()
{
    return FormDetectionSettings != nullptr && startWindowsCreated;
}
