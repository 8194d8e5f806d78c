#pragma once
// A search's worker thread: waits for the searches before it to end, then probes.

#include "platform/camera/CameraSearch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCameraWorker;

// The stream address found; nothing when none was, or when the search was stopped.
std::optional<std::string> RunSearchThread(TCameraWorker& worker,
    const std::vector<std::shared_ptr<TCameraWorker>>& before, const TCameraSearchRequest& request);
