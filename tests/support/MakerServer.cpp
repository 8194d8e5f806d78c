/*
 * Runs the local HTTP or HTTPS server that tests point at in place of the maker's site, with
 * certificates made by the openssl command line on first use. TestPki builds both CAs and the
 * three server certificates once, reached through Pki(); the constructor picks a certificate by
 * MakerTls, registers one handler for GET and POST on any path, binds a free loopback port and
 * listens on its own thread. Every request is recorded under FMutex and answered from the reply
 * fields that SetReply, SetRedirect and SetDelay change; the destructor wakes delayed handlers
 * before stopping the server and joining the thread.
 */
#include "tests/support/MakerServer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace skerrow::test
{

namespace
{

// A plain fork and exec: a vfork-style spawn shares the parent's memory with the child,
// which confuses the thread sanitizer's view of the parent's locks.
void RunOpenssl(const QStringList& args)
{
    // argv[0] is "openssl" and the arguments follow; execvp searches PATH for it.
    std::vector<std::string> strings { "openssl" };
    for (const QString& a : args)
        strings.push_back(a.toStdString());
    // The char pointers point into strings, which must outlive the exec call; argv ends with the
    // nullptr execvp needs.
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& a : strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("could not start openssl");
    if (pid == 0) {
        // The child discards openssl's output, so a test run shows none of it.
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execvp("openssl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Retried on EINTR so a signal arriving during the wait does not lose the child's exit status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A crash, a signal or any nonzero exit throws, naming the subcommand held in strings[1].
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("openssl " + strings[1] + " failed");
}

// Two CAs, each with a certificate for 127.0.0.1, in a folder kept for the whole run.
struct TestPki {
    QTemporaryDir Dir;

    QString Path(const QString& name) const { return Dir.filePath(name); }

    // A key and a certificate signed by the CA, with the given extensions file.
    void MakeServerCert(const QString& ca, const QString& name, const QString& extensions)
    {
        // The private key is written unencrypted so the server can load it without a passphrase;
        // the subject is just the name.
        RunOpenssl({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            Path(name + "-server.key"), "-out", Path(name + "-server.csr"), "-subj", "/CN=" + name });
        // The CA's key and certificate must already exist, so each MakeCa runs before the
        // certificates it signs.
        RunOpenssl(
            { "x509", "-req", "-in", Path(name + "-server.csr"), "-CA", Path(ca + ".pem"), "-CAkey", Path(ca + ".key"),
                "-CAcreateserial", "-out", Path(name + "-server.pem"), "-days", "2", "-extfile", Path(extensions) });
    }

    void MakeCa(const QString& ca)
    {
        RunOpenssl({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            Path(ca + ".key"), "-out", Path(ca + ".pem"), "-days", "2", "-subj", "/CN=Skerrow test " + ca });
    }

    void WriteText(const QString& name, const QByteArray& text)
    {
        QFile f(Path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            throw std::runtime_error("could not write the certificate extensions");
    }

    TestPki()
    {
        if (!Dir.isValid())
            throw std::runtime_error("no folder for the test certificates");
        WriteText("loopback.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        WriteText("other.cnf", "subjectAltName=DNS:elsewhere.example\n");
        MakeCa("trusted");
        MakeCa("untrusted");
        MakeServerCert("trusted", "trusted", "loopback.cnf");
        MakeServerCert("untrusted", "untrusted", "loopback.cnf");
        MakeServerCert("trusted", "wrongname", "other.cnf");
    }
};

TestPki& Pki()
{
    // Built on first call and kept until the program exits, so every server and CaFile() in one
    // run share the same CAs.
    static TestPki pki;
    return pki;
}

} // namespace

std::string MakerServer::CaFile()
{
    return Pki().Path("trusted.pem").toStdString();
}

MakerServer::MakerServer(MakerTls tls)
    : FTls(tls != MakerTls::None)
{
    if (tls == MakerTls::None) {
        FServer = std::make_unique<httplib::Server>();
    } else {
        // Each MakerTls value other than None names a file pair: Trusted picks "trusted",
        // Untrusted "untrusted", and WrongName "wrongname".
        const QString ca = tls == MakerTls::Trusted ? "trusted"
            : tls == MakerTls::Untrusted            ? "untrusted"
                                                    : "wrongname";
        FServer = std::make_unique<httplib::SSLServer>(Pki().Path(ca + "-server.pem").toLocal8Bit().constData(),
            Pki().Path(ca + "-server.key").toLocal8Bit().constData());
        if (!FServer->is_valid())
            throw std::runtime_error("the https test server has no usable certificate");
    }
    // The whole handler runs under FMutex, so reply settings changed by a test apply to the next
    // request whole.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(FMutex);
        RecordedRequest r { req.method, req.path, req.body, req.get_header_value("Content-Type"),
            req.has_header("Connection") ? req.get_header_value("Connection") : std::string() };
        FRequests.push_back(std::move(r));
        // wait_for releases FMutex while waiting and returns early once the destructor sets
        // FStopping; with FDelay 0 it returns at once.
        FStopped.wait_for(lock, FDelay, [this] { return FStopping; });
        // A set redirect wins over the reply until SetReply clears it.
        if (!FLocation.empty()) {
            res.status = 302;
            res.set_header("Location", FLocation);
            return;
        }
        res.status = FStatus;
        res.set_content(FBody, FContentType.c_str());
    };
    FServer->Post(R"(/.*)", handler);
    FServer->Get(R"(/.*)", handler);
    // Returns the chosen port, or a value of zero or less when binding failed.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("the maker server could not listen");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // Waits up to 10 seconds for the listener so a quick destructor does not stop it before it
    // runs; after that it goes on without error.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FServer->is_running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MakerServer::~MakerServer()
{
    {
        std::lock_guard lock(FMutex);
        // Set under the lock and notified before stop(), so a handler held by a delay returns and
        // stop() and join() need not wait it out.
        FStopping = true;
    }
    FStopped.notify_all();
    FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

std::string MakerServer::Host() const
{
    return "127.0.0.1:" + std::to_string(FPort);
}

std::string MakerServer::Url(const std::string& path) const
{
    return std::string(FTls ? "https://" : "http://") + Host() + path;
}

void MakerServer::SetReply(int status, const std::string& body, const std::string& contentType)
{
    std::lock_guard lock(FMutex);
    FStatus = status;
    FBody = body;
    FContentType = contentType;
    // A new reply also ends any redirect set before.
    FLocation.clear();
}

void MakerServer::SetRedirect(const std::string& location)
{
    std::lock_guard lock(FMutex);
    FLocation = location;
}

void MakerServer::SetDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(FMutex);
    FDelay = delay;
}

std::vector<RecordedRequest> MakerServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

} // namespace skerrow::test
