/*
 * Waits for each earlier worker in turn, giving up the wait when WaitFinished returns false, then
 * searches with the worker's abort flag as the stop check.
 */
#include "platform/camera/CameraSearchRun.h"

#include "platform/camera/CameraWorker.h"

#include <pthread.h>

std::optional<std::string> RunSearchThread(TCameraWorker& worker,
    const std::vector<std::shared_ptr<TCameraWorker>>& before, const TCameraSearchRequest& request)
{
    pthread_setname_np(pthread_self(), "camera-search");
    for (const auto& previous : before) {
        if (!worker.WaitFinished(*previous))
            break;
    }
    if (worker.Aborted())
        return std::nullopt;
    std::optional<std::string> found = SearchCameraByMake(request, [&worker] { return worker.Aborted(); });
    // An abort during the search discards any result found.
    if (worker.Aborted())
        return std::nullopt;
    return found;
}
