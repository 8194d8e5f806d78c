#include "platform/camera/CameraSearch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace
{

const TCameraProbePath kPaths[] = {
    { rvctAxis, "/axis-cgi/mjpg/video.cgi", false },
    { rvctAxis, "/mjpg/video.mjpg", false },
    { rvctAxis, "/axis-cgi/jpg/image.cgi", true },
    { rvctPanasonic, "/nphMotionJpeg?Resolution=640x480&Quality=Standard", false },
    { rvctPanasonic, "/SnapshotJPEG?Resolution=640x480", true },
    { rvctFoscam, "/videostream.cgi?user=&pwd=", false },
    { rvctFoscam, "/cgi-bin/CGIStream.cgi?cmd=GetMJStream", false },
    { rvctFoscam, "/snapshot.cgi", true },
    { rvctFoscam, "/cgi-bin/CGIProxy.fcgi?cmd=snapPicture2", true },
    { rvctDLink, "/video/mjpg.cgi", false },
    { rvctDLink, "/video.cgi", false },
    { rvctDLink, "/mjpeg.cgi", false },
    { rvctDLink, "/image/jpeg.cgi", true },
    { rvctDLink, "/image.jpg", true },
};

constexpr TRVCameraTypes kKnownMakes = rvctAxis | rvctPanasonic | rvctFoscam | rvctDLink;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiCleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

enum class ProbeResult { Camera, NotCamera, Unreachable, Aborted };

// One GET; its answer is judged by the status and type of the last response (a login
// round trip comes first), and the transfer ends as soon as that is known.
class Probe
{
public:
    ProbeResult Run(const TCameraSearchRequest& request, const std::string& url,
        std::chrono::steady_clock::time_point deadline, const std::function<bool()>& aborted)
    {
        std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
        std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
        if (!easy || !multi)
            return ProbeResult::NotCamera;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const long timeout = static_cast<long>(std::min(request.ProbeTimeout, left).count());
        if (timeout <= 0)
            return ProbeResult::Unreachable;
        CURL* c = easy.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.Agent.c_str());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(timeout, request.ConnectTimeout.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Probe::OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Probe::OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        if (!request.UserName.empty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, request.UserName.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, request.UserPassword.c_str());
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
        curl_multi_add_handle(multi.get(), c);
        CURLcode code = CURLE_OK;
        bool done = false;
        while (!done) {
            if (aborted()) {
                curl_multi_remove_handle(multi.get(), c);
                return ProbeResult::Aborted;
            }
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                break;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    code = message->data.result;
                    done = true;
                }
            }
            // Short polls, so a stop is seen at once.
            if (!done)
                curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
        }
        curl_multi_remove_handle(multi.get(), c);
        if (FAnswer.Camera())
            return ProbeResult::Camera;
        // A host that cannot be reached, or that takes a connection and never answers,
        // has no camera on any other path either.
        if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
            || (code == CURLE_OPERATION_TIMEDOUT && FAnswer.Status() == 0))
            return ProbeResult::Unreachable;
        return ProbeResult::NotCamera;
    }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        const size_t n = size * count;
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        return static_cast<Probe*>(self)->FAnswer.Header(line) ? n : 0;
    }

    static size_t OnBody(char*, size_t size, size_t count, void* self)
    {
        const size_t n = size * count;
        return static_cast<Probe*>(self)->FAnswer.Body(n) ? n : 0;
    }

    TProbeAnswer FAnswer;
};

bool IsHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

} // namespace

bool TProbeAnswer::Header(const std::string& line)
{
    if (line.empty()) {
        // The end of an answer's headers: a camera is known by its answer alone.
        if (FStatus >= 200 && FStatus < 300 && FPictureType) {
            FPicture = true;
            return false;
        }
    } else if (StartsWithNoCase(line, "http/")) {
        // A new answer: the one after a login round trip, or a 100 Continue.
        const size_t blank = line.find(' ');
        FStatus = 0;
        if (blank != std::string::npos) {
            for (size_t i = blank + 1;
                 i < line.size() && i < blank + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                FStatus = FStatus * 10 + (line[i] - '0');
        }
        FPictureType = false;
    } else if (StartsWithNoCase(line, "content-type:")) {
        std::string type = line.substr(13);
        type.erase(0, std::min(type.size(), type.find_first_not_of(" \t")));
        FPictureType = StartsWithNoCase(type, "multipart/x-mixed-replace") || StartsWithNoCase(type, "image/jpeg")
            || StartsWithNoCase(type, "image/jpg");
    }
    return true;
}

bool TProbeAnswer::Body(size_t size)
{
    if (FStatus >= 200 && FStatus < 300 && FPictureType) {
        FPicture = true;
        return false; // enough: a stream would never end
    }
    FIgnored += size;
    return FIgnored <= 65536;
}

std::vector<TCameraProbePath> ProbePathsFor(TRVCameraTypes makes)
{
    if ((makes & kKnownMakes) == 0)
        makes = kKnownMakes;
    std::vector<TCameraProbePath> paths;
    for (const TCameraProbePath& path : kPaths) {
        if (path.Make & makes)
            paths.push_back(path);
    }
    return paths;
}

std::optional<std::string> HostForAddress(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return std::nullopt;
    std::string inner = host;
    if (inner.front() == '[' && inner.back() == ']')
        inner = inner.substr(1, inner.size() - 2);
    if (inner.find(':') != std::string::npos) {
        const bool ipv6 = std::all_of(inner.begin(), inner.end(),
            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
        if (!ipv6 || inner.empty())
            return std::nullopt;
        return "[" + inner + "]";
    }
    if (host.front() == '[' || !std::all_of(host.begin(), host.end(), IsHostNameChar))
        return std::nullopt;
    return host;
}

std::optional<std::string> SearchCameraByMake(const TCameraSearchRequest& request, const std::function<bool()>& aborted)
{
    const std::optional<std::string> host = HostForAddress(request.Host);
    if (!host || request.Port == 0)
        return std::nullopt;
    GlobalInit();
    const std::string base = "http://" + *host + ":" + std::to_string(request.Port);
    const auto deadline = std::chrono::steady_clock::now() + request.TotalTimeout;
    for (const TCameraProbePath& path : ProbePathsFor(request.Makes)) {
        if (aborted() || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        const std::string url = base + path.Path;
        Probe probe;
        switch (probe.Run(request, url, deadline, aborted)) {
        case ProbeResult::Camera:
            return url;
        case ProbeResult::NotCamera:
            break;
        case ProbeResult::Unreachable:
        case ProbeResult::Aborted:
            return std::nullopt; // every other path is on the same host
        }
    }
    return std::nullopt;
}
