#pragma once
// A camera on 127.0.0.1 for tests, benchmarks and the demo: an MJPEG stream of a grey
// scene with a bright square the caller moves, plus still pictures, with switches for
// the faults real cameras show (closing, stalling, a login, bad parts).
//
// Endpoints: /video.mjpg (multipart stream), /still.jpg (the scene as one picture),
// /image/N.jpg (a still whose background shade is ImageShade(N)), /truncated.jpg
// (a picture cut short of its Content-Length), /control?x=&y=&size=&w=&h=&fps=&shade=&bg=&wobble=
// (changes the scene; never asks for a login; a bad value answers 400 and changes nothing).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
class Request;
class Response;
} // namespace httplib

namespace skerrow::test
{

struct Scene {
    int Width = 320;
    int Height = 240;
    int Fps = 15;
    int SquareX = 40;
    int SquareY = 40;
    int SquareSize = 40;
    int Background = 128; // grey level 0..255
    int SquareShade = 250; // grey level 0..255
    // Every second frame of a stream shows the square this many pixels to the right:
    // motion that lasts as long as it is set (0: a still scene).
    int Wobble = 0;
    bool Textured = false; // a fine pattern that compresses like a real picture
};

// The scene as a JPEG (libjpeg-turbo, quality 80).
std::vector<uint8_t> RenderJpeg(const Scene& scene);

enum class AuthKind { None, Basic, Digest };
// LyingLength: a part that announces 2 GB and holds a few bytes, then the next part.
enum class SpecialPart { NotJpeg, Truncated, Huge, LyingLength };

class SceneServer
{
public:
    SceneServer();
    ~SceneServer();
    SceneServer(const SceneServer&) = delete;
    SceneServer& operator=(const SceneServer&) = delete;

    // Listens on 127.0.0.1 (a free port when port is 0); returns the port.
    int Start(int port = 0);
    void Stop();
    int Port() const { return FPort; }
    std::string Url(const std::string& path = "/video.mjpg") const;

    // The scene; a new size takes effect with the next frame of every stream.
    void SetScene(const Scene& scene);
    Scene GetScene() const;
    void MoveSquare(int x, int y);

    // Before Start: the path (its query left aside) serves the stream or the still too.
    void ServeStreamAt(const std::string& path);
    void ServeStillAt(const std::string& path);
    // Every request waits unanswered while held (until released or the server stops).
    void SetHoldRequests(bool hold);
    // The path and query of every request so far, in the order they came.
    std::vector<std::string> Requests() const;

    // Faults. CloseAfter: each stream ends after that many frames (0: never).
    void SetCloseAfter(int frames);
    // After that many streams, /video.mjpg answers 503 (0: no limit).
    void SetMaxStreams(int streams);
    // An outage: the next that many stream requests after the first stream answer 503.
    void SetRefusals(int requests);
    // Streams send their headers and then nothing until the server stops.
    void SetStallAfterHeaders(bool stall);
    void SetAuth(AuthKind kind, const std::string& user, const std::string& password);
    // The next part of the stream is this fault instead of a picture.
    void QueuePart(SpecialPart part);

    int FramesSent() const;
    int StreamsServed() const;
    int StillsServed() const;
    std::string LastUserAgent() const;
    std::string LastAuthorization() const;

    static uint8_t ImageShade(int n) { return static_cast<uint8_t>(30 + (n * 50) % 200); }

private:
    bool Authorized(const httplib::Request& request, httplib::Response& response);
    void ServeStream(const httplib::Request& request, httplib::Response& response);
    void ServeStill(const std::vector<uint8_t>& jpeg, httplib::Response& response);
    bool Pause(int fps); // false once stopping

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    Scene FScene;
    int FCloseAfter = 0;
    int FMaxStreams = 0;
    int FRefusals = 0;
    bool FStall = false;
    bool FHold = false;
    std::vector<std::string> FRequests;
    AuthKind FAuth = AuthKind::None;
    std::string FUser;
    std::string FPassword;
    std::vector<SpecialPart> FQueued;
    int FFrames = 0;
    int FStreams = 0;
    int FStills = 0;
    std::string FUserAgent;
    std::string FAuthorization;
};

// A TCP port on 127.0.0.1 that accepts connections and never answers.
class SilentPort
{
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

} // namespace skerrow::test
