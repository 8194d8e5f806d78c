#include "tests/platform/camera/CameraTestKit.h"

#include <filesystem>

namespace camtest {

int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace camtest
