#pragma once
// The maker's web server for tests: plain HTTP or HTTPS on 127.0.0.1, answering every
// POST with one set reply and keeping each request's raw body and headers. The HTTPS
// server's certificate comes from a CA made for this test run (openssl); an untrusted
// server uses a second CA that the trusted file does not hold; a wrong-name server has a
// certificate of the trusted CA for another host.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
} // namespace httplib

namespace skerrow::test
{

struct RecordedRequest {
    std::string Method;
    std::string Path;
    std::string Body;
    std::string ContentType;
    std::string Connection; // empty when the header was not sent
};

enum class MakerTls { None, Trusted, Untrusted, WrongName };

class MakerServer
{
public:
    explicit MakerServer(MakerTls tls = MakerTls::None);
    ~MakerServer();
    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    int Port() const { return FPort; }
    // "127.0.0.1:PORT", the form SKERROW_MAKER_HOST takes.
    std::string Host() const;
    std::string Url(const std::string& path = "/php/check2.php") const;

    void SetReply(int status, const std::string& body, const std::string& contentType = "text/plain");
    // Every request answers 302 to this address.
    void SetRedirect(const std::string& location);
    // Every request is answered this long after it arrived (sooner when the server stops).
    void SetDelay(std::chrono::milliseconds delay);
    std::vector<RecordedRequest> Requests() const;

    // The CA file that trusts the Trusted server (made once per test program).
    static std::string CaFile();

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = -1;
    bool FTls = false;
    mutable std::mutex FMutex;
    int FStatus = 200;
    std::string FBody = "OK";
    std::string FContentType = "text/plain";
    std::string FLocation;
    std::chrono::milliseconds FDelay { 0 };
    bool FStopping = false;
    std::condition_variable FStopped;
    std::vector<RecordedRequest> FRequests;
};

} // namespace skerrow::test
