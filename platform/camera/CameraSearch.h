#pragma once
// The search by make: each make's well-known stream and still-picture paths probed on
// one host and port over plain HTTP, with the camera's login (Basic or Digest).

#include "platform/camera/RVCameraTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TCameraProbePath {
    TRVCameraTypes Make;
    const char* Path;
    bool Still;
};

// The paths of the given makes (0: every make), each make's streams before its stills.
std::vector<TCameraProbePath> ProbePathsFor(TRVCameraTypes makes);

// What one probe's answer says, judged as its header lines and body arrive: a 2xx answer
// with an MJPEG or JPEG type is a camera. A login round trip or a 100 Continue comes
// first; only the last answer counts.
class TProbeAnswer
{
public:
    // A header line without its line end; false once the answer is known.
    bool Header(const std::string& line);
    // Body bytes of the current answer; false once the answer is known, or the body
    // of an answer that is no camera runs long.
    bool Body(size_t size);
    bool Camera() const { return FPicture; }
    // The status of the last answer; 0 before any.
    int Status() const { return FStatus; }

private:
    int FStatus = 0;
    bool FPictureType = false;
    bool FPicture = false;
    size_t FIgnored = 0;
};

struct TCameraSearchRequest {
    std::string Host;
    uint16_t Port = 0;
    std::string UserName;
    std::string UserPassword;
    std::string Agent;
    TRVCameraTypes Makes = 0;
    std::chrono::milliseconds ConnectTimeout { 2000 }; // per probe
    std::chrono::milliseconds ProbeTimeout { 2500 }; // per probe, until the first byte of a picture
    std::chrono::milliseconds TotalTimeout { 6000 }; // the whole search
};

// A host name, an IPv4 address or an IPv6 address (bracketed or not) in the form an
// address takes it; nothing when the text could point anywhere else.
std::optional<std::string> HostForAddress(const std::string& host);

// The address of the first path that answers 2xx with an MJPEG or JPEG picture, without
// any login in it; nothing when no path does, the host cannot be reached, or aborted()
// turns true (checked every few milliseconds).
std::optional<std::string> SearchCameraByMake(
    const TCameraSearchRequest& request, const std::function<bool()>& aborted);
