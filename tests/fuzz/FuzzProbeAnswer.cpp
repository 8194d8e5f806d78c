// The camera search's judgement of a probe's answer: header lines up to the first empty
// one, then the body, as a camera or any other server might send them.

#include "platform/camera/CameraSearch.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TProbeAnswer answer;
    size_t at = 0;
    bool open = true;
    while (open && at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        at = end + 1;
        open = answer.Header(line);
        if (line.empty() && open && at < text.size()) {
            // A body, then perhaps the next answer of a login round trip.
            const size_t next = text.find("HTTP/", at);
            const size_t body = (next == std::string::npos ? text.size() : next) - at;
            open = answer.Body(body);
            at += body;
        }
    }
    (void)answer.Camera();
    return 0;
}
