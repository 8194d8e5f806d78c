/*
 * Probes a host's well-known camera paths one at a time over HTTP until one answers with a
 * picture. SearchCameraByMake first normalises the host with HostForAddress, then runs a fresh
 * Probe for each path from ProbePathsFor, in table order and under one overall deadline. Each
 * Probe feeds header lines and body sizes into a TProbeAnswer, whose false returns end the
 * transfer once a picture type is seen or an unwanted body grows past 64 KiB. A probe that finds
 * the host unreachable, or that is aborted, ends the whole search.
 */
#include "platform/camera/CameraSearch.h"

#include "platform/net/HttpSession.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace
{

// Grouped by make, with each make's stream paths ahead of its stills; ProbePathsFor keeps this
// order, so a stream is found before a still picture of the same make.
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

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Only the text is lowercased, so every prefix passed in must already be lowercase, as
        // each call here is.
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
        // Each probe gets the smaller of ProbeTimeout and the time left before the search
        // deadline: with 2500 ms per probe and 1200 ms left, it gets 1200 ms.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto timeout = std::min(request.ProbeTimeout, left);
        // A spent deadline is reported as Unreachable, so the search stops instead of trying the
        // remaining paths.
        if (timeout.count() <= 0)
            return ProbeResult::Unreachable;
        net::TGetRequest get;
        get.Url = url;
        get.Protocols = "http";
        get.Agent = request.Agent;
        get.UserName = request.UserName;
        get.UserPassword = request.UserPassword;
        get.ConnectTimeout = std::min(timeout, request.ConnectTimeout);
        get.Timeout = timeout;
        // The callbacks write into this Probe's answer while session.Get runs, and their false
        // returns cut the transfer short.
        get.OnHeader = [this](const std::string& line) { return FAnswer.Header(line); };
        get.OnBody = [this](size_t size) { return FAnswer.Body(size); };
        net::TGetResult got;
        try {
            net::THttpSession session(aborted);
            got = session.Get(get);
        } catch (const std::exception&) {
            // No transfer can be made: no path would fare better.
            return ProbeResult::Unreachable;
        }
        // An abort wins even over a picture already seen, so a stopped search yields nothing.
        if (got.End == net::TGetEnd::Aborted)
            return ProbeResult::Aborted;
        if (FAnswer.Camera())
            return ProbeResult::Camera;
        // A host that cannot be reached, or that takes a connection and never answers,
        // has no camera on any other path either; a probe that could not be set up
        // fares no better on them.
        if (got.End == net::TGetEnd::Unreachable || got.End == net::TGetEnd::Refused
            || (got.End == net::TGetEnd::TimedOut && FAnswer.Status() == 0))
            return ProbeResult::Unreachable;
        // Anything else, such as a 404 or a 2xx with another content type, lets the next path be
        // tried.
        return ProbeResult::NotCamera;
    }

private:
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
        // The status is the first three or fewer digits after the first space: 'HTTP/1.1 401
        // Unauthorized' gives 401, and a line without a space leaves 0.
        FStatus = 0;
        if (blank != std::string::npos) {
            for (size_t i = blank + 1;
                 i < line.size() && i < blank + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                FStatus = FStatus * 10 + (line[i] - '0');
        }
        // Each new answer must carry its own picture Content-Type; a type seen on the login answer
        // does not count.
        FPictureType = false;
    } else if (StartsWithNoCase(line, "content-type:")) {
        // 13 is the length of 'content-type:'; leading spaces and tabs are then dropped, and a
        // value that is all blanks becomes empty.
        std::string type = line.substr(13);
        type.erase(0, std::min(type.size(), type.find_first_not_of(" \t")));
        FPictureType = StartsWithNoCase(type, "multipart/x-mixed-replace") || StartsWithNoCase(type, "image/jpeg")
            || StartsWithNoCase(type, "image/jpg");
    }
    return true;
}

bool TProbeAnswer::Body(size_t size)
{
    // Settles the answer here as well when the header callback did not already stop the transfer.
    if (FStatus >= 200 && FStatus < 300 && FPictureType) {
        FPicture = true;
        return false; // enough: a stream would never end
    }
    // FIgnored is never reset, so the 64 KiB limit covers the non-picture bodies of all answers in
    // this probe together, the login answer included.
    FIgnored += size;
    return FIgnored <= 65536;
}

std::vector<TCameraProbePath> ProbePathsFor(TRVCameraTypes makes)
{
    // Makes of 0, or only bits outside kKnownMakes, probes every table entry.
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
    // 253 is the longest text accepted; empty text is refused.
    if (host.empty() || host.size() > 253)
        return std::nullopt;
    std::string inner = host;
    if (inner.front() == '[' && inner.back() == ']')
        inner = inner.substr(1, inner.size() - 2);
    // Any colon marks IPv6: only hex digits, colons and dots may appear, and the result is always
    // bracketed, so 'fe80::1' and '[fe80::1]' both give '[fe80::1]'.
    if (inner.find(':') != std::string::npos) {
        const bool ipv6 = std::all_of(inner.begin(), inner.end(),
            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
        if (!ipv6 || inner.empty())
            return std::nullopt;
        return "[" + inner + "]";
    }
    // Text with a lone bracket, or with characters other than letters, digits, '-', '.' and '_',
    // is refused, since it is spliced into the URL unescaped.
    if (host.front() == '[' || !std::all_of(host.begin(), host.end(), IsHostNameChar))
        return std::nullopt;
    return host;
}

std::optional<std::string> SearchCameraByMake(const TCameraSearchRequest& request, const std::function<bool()>& aborted)
{
    const std::optional<std::string> host = HostForAddress(request.Host);
    if (!host || request.Port == 0)
        return std::nullopt;
    const std::string base = "http://" + *host + ":" + std::to_string(request.Port);
    const auto deadline = std::chrono::steady_clock::now() + request.TotalTimeout;
    for (const TCameraProbePath& path : ProbePathsFor(request.Makes)) {
        if (aborted() || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        const std::string url = base + path.Path;
        // A fresh Probe per path keeps one path's status and counters out of the next.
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
    // Every path answered, but none with a picture.
    return std::nullopt;
}
