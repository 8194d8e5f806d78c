/*
 * Serves a synthetic camera over HTTP on loopback: RenderJpeg draws the Scene as a grey JPEG, and
 * the server hands it out as stills or as an endless multipart stream. All shared state (scene,
 * fault switches, counters, recorded requests) lives under FMutex, and FWake wakes held requests,
 * stalled streams and frame pauses when the server stops or a hold is released. A pre-routing
 * handler records and optionally holds every request before the routes run; stream and still
 * routes pass through Authorized first, while /control does not. Start binds and starts the
 * listener thread, Stop wakes waiters, stops the server and joins, and the destructor calls Stop.
 */
#include "tests/support/SceneServer.h"

#include <httplib.h>
#include <turbojpeg.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string_view>

namespace skerrow::test
{

namespace
{

// Stream parts are separated by "--" plus this boundary, as announced in the stream's
// Content-Type.
constexpr const char* kBoundary = "skerrowframe";
constexpr const char* kRealm = "skerrow-test";
constexpr const char* kNonce = "5d1c0ffee0ddba11";

// Lowercase hex of the MD5 digest, the form Digest authentication compares.
std::string Md5(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Parses the key=value pairs after the scheme word; quoted values lose their quotes and later
// duplicate keys overwrite earlier ones. For `Digest username="u", nc=01` the map holds username=u
// and nc=01; a header without a space gives an empty map.
std::map<std::string, std::string> DigestFields(const std::string& header)
{
    std::map<std::string, std::string> fields;
    size_t i = header.find(' ');
    while (i != std::string::npos && i < header.size()) {
        // Skips the spaces and commas separating pairs.
        while (i < header.size() && (header[i] == ' ' || header[i] == ','))
            ++i;
        const size_t eq = header.find('=', i);
        if (eq == std::string::npos)
            break;
        const std::string key = header.substr(i, eq - i);
        std::string value;
        size_t next = eq + 1;
        if (next < header.size() && header[next] == '"') {
            const size_t close = header.find('"', next + 1);
            value = header.substr(next + 1, close - next - 1);
            // An unclosed quote takes the rest of the header as the value and ends parsing.
            next = close == std::string::npos ? header.size() : close + 1;
        } else {
            const size_t comma = header.find(',', next);
            value = header.substr(next, comma - next);
            // With no further comma this is npos, which ends the outer loop.
            next = comma;
        }
        fields[key] = value;
        i = next;
    }
    return fields;
}

} // namespace

std::vector<uint8_t> RenderJpeg(const Scene& scene)
{
    // Sizes below 1 become 1, so the encoder always gets at least one pixel.
    const int w = std::max(1, scene.Width);
    const int h = std::max(1, scene.Height);
    const auto background = static_cast<uint8_t>(std::clamp(scene.Background, 0, 255));
    std::vector<uint8_t> gray(static_cast<size_t>(w) * static_cast<size_t>(h), background);
    if (scene.Textured) {
        // A fixed seed makes every textured render of the same scene identical.
        uint32_t seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                // 8x8 cells alternate 40 above and 40 below the background, plus 0..31 from the
                // generator; at x=9, y=0 the cell sum is 1, so the pixel is background+40 plus
                // noise, clamped to 0..255.
                const int v = scene.Background + ((x / 8 + y / 8) % 2 ? 40 : -40) + static_cast<int>((seed >> 16) % 32);
                gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]
                    = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
    }
    // The square is clipped to the image, so it may lie partly or wholly outside; SquareSize 0
    // draws nothing.
    for (int y = std::max(0, scene.SquareY); y < std::min(h, scene.SquareY + scene.SquareSize); ++y)
        for (int x = std::max(0, scene.SquareX); x < std::min(w, scene.SquareX + scene.SquareSize); ++x)
            gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]
                = static_cast<uint8_t>(scene.SquareShade);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // One byte per pixel, row pitch w, grey subsampling at quality 80; TurboJPEG allocates out.
    const int rc = tjCompress2(handle, gray.data(), w, w, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 80, 0);
    std::vector<uint8_t> jpeg;
    if (rc == 0)
        jpeg.assign(out, out + size);
    // The encoder's buffer and handle are freed before any throw.
    tjFree(out);
    tjDestroy(handle);
    if (rc != 0)
        throw std::runtime_error("JPEG encoding failed");
    return jpeg;
}

SceneServer::SceneServer()
    : FServer(std::make_unique<httplib::Server>())
{
    // A streaming response keeps its worker thread busy for as long as the stream is open, so the
    // pool sets how many requests can be answered at the same time.
    FServer->new_task_queue = [] { return new httplib::ThreadPool(16); };
    FServer->Get("/video.mjpg", [this](const httplib::Request& q, httplib::Response& r) { ServeStream(q, r); });
    FServer->Get("/still.jpg", [this](const httplib::Request& q, httplib::Response& r) {
        if (Authorized(q, r))
            ServeStill(RenderJpeg(GetScene()), r);
    });
    FServer->Get(R"(/image/(\d+)\.jpg)", [this](const httplib::Request& q, httplib::Response& r) {
        if (!Authorized(q, r))
            return;
        Scene scene = GetScene();
        // The square is removed so the picture is the background shade alone; for N=3 it is
        // 30+150%200=180.
        scene.Background = ImageShade(std::stoi(q.matches[1]));
        scene.SquareSize = 0;
        ServeStill(RenderJpeg(scene), r);
    });
    FServer->Get("/truncated.jpg", [this](const httplib::Request& q, httplib::Response& r) {
        if (!Authorized(q, r))
            return;
        auto jpeg = std::make_shared<std::vector<uint8_t>>(RenderJpeg(GetScene()));
        // Announces the full length, sends half, then returns false so the connection ends short
        // of it.
        r.set_content_provider(jpeg->size(), "image/jpeg", [jpeg](size_t, size_t, httplib::DataSink& sink) {
            sink.write(reinterpret_cast<const char*>(jpeg->data()), jpeg->size() / 2);
            return false;
        });
    });
    // Runs for every request, /control included, before routing; the target keeps the query
    // string.
    FServer->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response&) {
        std::unique_lock lock(FMutex);
        FRequests.push_back(q.target);
        // wait releases FMutex while held, so other requests can record and tests can release the
        // hold; returning Unhandled lets normal routing answer afterwards.
        FWake.wait(lock, [this] { return !FHold || FStopping; });
        return httplib::Server::HandlerResponse::Unhandled;
    });
    FServer->Get("/control", [this](const httplib::Request& q, httplib::Response& r) {
        std::lock_guard lock(FMutex);
        // Values are applied to a copy that replaces FScene only after every present parameter
        // passed, so a 400 leaves the scene as it was.
        Scene scene = FScene;
        // Every value is checked before any is applied, so a bad request changes nothing.
        const struct {
            const char* key;
            int* field;
            int min;
            int max;
        } fields[] = {
            { "x", &scene.SquareX, -8192, 8192 },
            { "y", &scene.SquareY, -8192, 8192 },
            { "size", &scene.SquareSize, 0, 8192 },
            { "w", &scene.Width, 1, 8192 },
            { "h", &scene.Height, 1, 8192 },
            { "fps", &scene.Fps, 1, 240 },
            { "shade", &scene.SquareShade, 0, 255 },
            { "bg", &scene.Background, 0, 255 },
            { "wobble", &scene.Wobble, -8192, 8192 },
        };
        for (const auto& f : fields) {
            if (!q.has_param(f.key))
                continue;
            const std::string text = q.get_param_value(f.key);
            int value = 0;
            // The whole text must parse as a decimal int: "12a", "" or an out-of-range number all
            // answer 400.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size() || value < f.min || value > f.max) {
                r.status = 400;
                r.set_content(std::string("bad value for ") + f.key + "\n", "text/plain");
                return;
            }
            *f.field = value;
        }
        FScene = scene;
        r.set_content("OK\n", "text/plain");
    });
}

SceneServer::~SceneServer()
{
    Stop();
}

int SceneServer::Start(int port)
{
    {
        std::lock_guard lock(FMutex);
        // Cleared so a server started again after Stop serves streams and pauses instead of ending
        // them at once.
        FStopping = false;
    }
    // bind_to_port reports only success, so the requested port is kept as FPort or -1 on failure.
    if (port == 0)
        FPort = FServer->bind_to_any_port("127.0.0.1");
    else
        FPort = FServer->bind_to_port("127.0.0.1", port) ? port : -1;
    if (FPort <= 0)
        throw std::runtime_error("the scene server could not listen");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // A stop before the listener runs would be lost, and the join in Stop() would hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FServer->is_running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FPort;
}

void SceneServer::Stop()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        // Wakes held requests, stalled streams and frame pauses, which then see FStopping and
        // finish, so join below does not wait on them.
        FWake.notify_all();
    }
    FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

std::string SceneServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

void SceneServer::SetScene(const Scene& scene)
{
    std::lock_guard lock(FMutex);
    FScene = scene;
}

Scene SceneServer::GetScene() const
{
    std::lock_guard lock(FMutex);
    return FScene;
}

void SceneServer::MoveSquare(int x, int y)
{
    std::lock_guard lock(FMutex);
    FScene.SquareX = x;
    FScene.SquareY = y;
}

void SceneServer::SetCloseAfter(int frames)
{
    std::lock_guard lock(FMutex);
    FCloseAfter = frames;
}

void SceneServer::SetMaxStreams(int streams)
{
    std::lock_guard lock(FMutex);
    FMaxStreams = streams;
}

void SceneServer::SetRefusals(int requests)
{
    std::lock_guard lock(FMutex);
    FRefusals = requests;
}

void SceneServer::SetStallAfterHeaders(bool stall)
{
    std::lock_guard lock(FMutex);
    FStall = stall;
}

void SceneServer::SetAuth(AuthKind kind, const std::string& user, const std::string& password)
{
    std::lock_guard lock(FMutex);
    FAuth = kind;
    FUser = user;
    FPassword = password;
}

void SceneServer::QueuePart(SpecialPart part)
{
    std::lock_guard lock(FMutex);
    FQueued.push_back(part);
}

namespace
{

// Turns a literal path into a route pattern: the query is dropped and regex metacharacters are
// escaped, so "/cam.cgi?id=1" becomes "/cam\.cgi".
std::string PathPattern(const std::string& path)
{
    std::string pattern;
    for (const char c : path.substr(0, path.find('?'))) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

void SceneServer::ServeStreamAt(const std::string& path)
{
    FServer->Get(PathPattern(path), [this](const httplib::Request& q, httplib::Response& r) { ServeStream(q, r); });
}

void SceneServer::ServeStillAt(const std::string& path)
{
    FServer->Get(PathPattern(path), [this](const httplib::Request& q, httplib::Response& r) {
        if (Authorized(q, r))
            ServeStill(RenderJpeg(GetScene()), r);
    });
}

void SceneServer::SetHoldRequests(bool hold)
{
    std::lock_guard lock(FMutex);
    FHold = hold;
    FWake.notify_all();
}

std::vector<std::string> SceneServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

int SceneServer::FramesSent() const
{
    std::lock_guard lock(FMutex);
    return FFrames;
}

int SceneServer::StreamsServed() const
{
    std::lock_guard lock(FMutex);
    return FStreams;
}

int SceneServer::StillsServed() const
{
    std::lock_guard lock(FMutex);
    return FStills;
}

std::string SceneServer::LastUserAgent() const
{
    std::lock_guard lock(FMutex);
    return FUserAgent;
}

std::string SceneServer::LastAuthorization() const
{
    std::lock_guard lock(FMutex);
    return FAuthorization;
}

bool SceneServer::Authorized(const httplib::Request& request, httplib::Response& response)
{
    std::lock_guard lock(FMutex);
    // The User-Agent is recorded on every checked request; the Authorization only when sent, so
    // LastAuthorization keeps the last one received.
    FUserAgent = request.get_header_value("User-Agent");
    const std::string header = request.get_header_value("Authorization");
    if (!header.empty())
        FAuthorization = header;
    if (FAuth == AuthKind::None)
        return true;
    if (FAuth == AuthKind::Basic) {
        // Basic compares the whole header with the base64 of "user:password" exactly.
        const std::string expected
            = "Basic " + QByteArray::fromStdString(FUser + ":" + FPassword).toBase64().toStdString();
        if (header == expected)
            return true;
        response.set_header("WWW-Authenticate", std::string("Basic realm=\"") + kRealm + "\"");
    } else {
        if (header.rfind("Digest ", 0) == 0) {
            auto f = DigestFields(header);
            // HA1 and HA2 as in Digest with MD5; with a qop field the response also covers nc,
            // cnonce and qop.
            const std::string ha1 = Md5(FUser + ":" + kRealm + ":" + FPassword);
            const std::string ha2 = Md5(request.method + ":" + f["uri"]);
            const std::string expected = f.count("qop")
                ? Md5(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":" + f["qop"] + ":" + ha2)
                : Md5(ha1 + ":" + f["nonce"] + ":" + ha2);
            // Accepted only for the set user and the server's fixed nonce; a missing field reads
            // as empty and fails.
            if (f["username"] == FUser && f["nonce"] == kNonce && f["response"] == expected)
                return true;
        }
        // Every failed Digest attempt, and a missing or non-Digest header, gets a new challenge
        // with the same nonce.
        response.set_header("WWW-Authenticate",
            std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + kNonce + "\"");
    }
    response.status = 401;
    response.set_content("Unauthorized", "text/plain");
    return false;
}

void SceneServer::ServeStill(const std::vector<uint8_t>& jpeg, httplib::Response& response)
{
    {
        std::lock_guard lock(FMutex);
        ++FStills;
    }
    response.set_content(reinterpret_cast<const char*>(jpeg.data()), jpeg.size(), "image/jpeg");
}

bool SceneServer::Pause(int fps)
{
    std::unique_lock lock(FMutex);
    // One frame interval in milliseconds, e.g. 66 for 15 fps; it ends early and returns false once
    // stopping.
    const auto wait = std::chrono::milliseconds(1000 / std::max(1, fps));
    return !FWake.wait_for(lock, wait, [this] { return FStopping; });
}

void SceneServer::ServeStream(const httplib::Request& request, httplib::Response& response)
{
    if (!Authorized(request, response))
        return;
    {
        std::lock_guard lock(FMutex);
        // MaxStreams counts every stream ever started, since FStreams only grows. Refusals apply
        // only after a first stream, and every 503, including one from the stream limit, uses one
        // up.
        if ((FMaxStreams > 0 && FStreams >= FMaxStreams) || (FStreams > 0 && FRefusals > 0)) {
            FRefusals = std::max(FRefusals - 1, 0);
            response.status = 503;
            response.set_content("No more streams", "text/plain");
            return;
        }
        ++FStreams;
    }
    // Normal frames sent on this stream alone, shared with the provider through repeated calls.
    auto sent = std::make_shared<int>(0);
    response.set_content_provider(
        std::string("multipart/x-mixed-replace; boundary=") + kBoundary, [this, sent](size_t, httplib::DataSink& sink) {
            std::unique_lock lock(FMutex);
            if (FStall) {
                // Sends nothing more until Stop, then ends.
                FWake.wait(lock, [this] { return FStopping; });
                return false;
            }
            if (FStopping || (FCloseAfter > 0 && *sent >= FCloseAfter))
                return false;
            Scene scene = FScene;
            // Odd frames move the square by Wobble, so a nonzero value reads as motion.
            if (*sent % 2)
                scene.SquareX += scene.Wobble;
            std::optional<SpecialPart> special;
            // The queue is shared by all streams, so whichever stream sends its next part first
            // takes the queued fault.
            if (!FQueued.empty()) {
                special = FQueued.front();
                FQueued.erase(FQueued.begin());
            }
            // Unlocked before encoding so other requests and setters are not blocked by it.
            lock.unlock();
            std::string type = "image/jpeg";
            std::vector<uint8_t> body;
            if (special == SpecialPart::NotJpeg) {
                type = "text/plain";
                const std::string text = "this part is not a picture";
                body.assign(text.begin(), text.end());
            } else if (special == SpecialPart::Huge) {
                // A header that claims 60000 x 60000 pixels, and nothing after it.
                body = RenderJpeg(scene);
                for (size_t i = 0; i + 8 < body.size(); ++i) {
                    // The first 0xFF 0xC0 marker starts a baseline frame header; bytes 5 to 8
                    // after it hold the height and then the width.
                    if (body[i] == 0xFF && body[i + 1] == 0xC0) {
                        body[i + 5] = 0xEA;
                        body[i + 6] = 0x60;
                        body[i + 7] = 0xEA;
                        body[i + 8] = 0x60;
                        break;
                    }
                }
            } else {
                body = RenderJpeg(scene);
                if (special == SpecialPart::Truncated)
                    body.resize(body.size() / 2);
            }
            // LyingLength announces this length but sends 1000 bytes, after which the next part
            // follows.
            const std::string length
                = special == SpecialPart::LyingLength ? std::string("2000000000") : std::to_string(body.size());
            if (special == SpecialPart::LyingLength)
                body.assign(1000, 0x55);
            const std::string head = std::string("--") + kBoundary + "\r\nContent-Type: " + type
                + "\r\nContent-Length: " + length + "\r\n\r\n";
            // A failed write means the client is gone, which ends the stream.
            if (!sink.write(head.data(), head.size())
                || !sink.write(reinterpret_cast<const char*>(body.data()), body.size()) || !sink.write("\r\n", 2))
                return false;
            // Fault parts count neither toward CloseAfter nor toward FramesSent.
            if (!special) {
                ++*sent;
                std::lock_guard count(FMutex);
                ++FFrames;
            }
            return Pause(scene.Fps);
        });
}

SilentPort::SilentPort()
{
    // Port 0 makes the kernel pick a free port; getsockname then reads which one.
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The socket listens but is never accepted from, so connections queue in the kernel and never
    // receive a byte.
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(FSocket, 16) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the silent port could not listen");
    FPort = ntohs(address.sin_port);
}

SilentPort::~SilentPort()
{
    if (FSocket >= 0)
        ::close(FSocket);
}

} // namespace skerrow::test
