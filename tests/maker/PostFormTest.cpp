/*
 * Tests PostForm and PostHttpsThenHttp against local MakerServer instances, some secure and some
 * plain. Each test posts the shared fields kFields and reads back what a server recorded through
 * Requests(). The recorded body is compared, once decoded, with kPairs. The fixture trusts the
 * test CA through SKERROW_CA_FILE before each test and clears both CA variables afterwards, so a
 * test that changes them leaves the next one unaffected. The cases cover status handling, reply
 * charsets, a one-mebibyte reply bound, certificate checks, redirects, time-outs, aborts and the
 * secure-then-plain fallback.
 */
#include "maker/MakerAddress.h"
#include "maker/ServiceRequests.h"
#include "tests/support/MakerServer.h"
#include "tests/support/SceneServer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using skerrow::test::MakerServer;
using skerrow::test::MakerTls;
using Pairs = std::vector<std::pair<QString, QString>>;

// What a server's form decoder makes of a raw body.
Pairs DecodeForm(const std::string& body)
{
    // A plus stands for a space in form bodies, so it is replaced before percent-decoding; a
    // literal plus arrives as %2B and survives.
    auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    Pairs pairs;
    for (const QByteArray& item : QByteArray::fromStdString(body).split('&')) {
        const qsizetype eq = item.indexOf('=');
        pairs.emplace_back(decode(item.left(eq)), decode(eq < 0 ? QByteArray() : item.mid(eq + 1)));
    }
    return pairs;
}

// The fields cover characters the form encoding must escape, an empty name, an empty value, a
// field without '=' and text beyond Latin-1 up to a four-byte UTF-8 character.
const QStringList kFields = { "cmd=check", "text=a b & c = d ~ e", "=empty name", "empty value=", "no equals sign",
    QString::fromUtf8("local=Gr\u00fc\u00dfe \u20ac \U0001F600") };
// One pair per field except "no equals sign", which gets no pair because EncodeForm drops fields
// without '='.
const Pairs kPairs = { { "cmd", "check" }, { "text", "a b & c = d ~ e" }, { "", "empty name" }, { "empty value", "" },
    { "local", QString::fromUtf8("Gr\u00fc\u00dfe \u20ac \U0001F600") } };

// Defaults to the shared fields, a five-second time-out and no abort flag.
QString Post(const std::string& url, const QStringList& fields = kFields, int timeoutMs = 5000,
    const std::atomic<bool>* abort = nullptr)
{
    return PostForm(QString::fromStdString(url), fields, timeoutMs, abort);
}

// The endpoint "/php/check2.php" on a server, without scheme.
QString Endpoint(const MakerServer& server)
{
    // Host() gives host and port without a scheme, so PostHttpsThenHttp adds each scheme itself.
    return QString::fromStdString(server.Host()) + QStringLiteral("/php/check2.php");
}

class PostFormTest : public ::testing::Test
{
protected:
    // Trusted servers are signed by the test CA, which is only trusted through this variable.
    void SetUp() override { qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile())); }
    void TearDown() override
    {
        // Both names are cleared because CertificatesAreAlwaysVerified sets the older
        // SKERROW_EXTRA_CA as well.
        qunsetenv("SKERROW_CA_FILE");
        qunsetenv("SKERROW_EXTRA_CA");
    }
};

TEST_F(PostFormTest, BothBranchesDeliverTheSamePairs)
{
    MakerServer https(MakerTls::Trusted);
    MakerServer http;
    https.SetReply(200, "<version>2.1</version>\r\nline two");
    EXPECT_EQ(Post(https.Url()), "<version>2.1</version>\r\nline two");
    // The plain server is given no reply and answers "OK".
    EXPECT_EQ(Post(http.Url()), "OK");

    const auto s = https.Requests();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Method, "POST");
    EXPECT_EQ(s[0].Path, "/php/check2.php");
    // The body must equal EncodeForm's output for kFields byte for byte, not just decode to the
    // same pairs.
    EXPECT_EQ(s[0].Body, EncodeForm(kFields).toStdString());
    EXPECT_EQ(DecodeForm(s[0].Body), kPairs);
    EXPECT_EQ(s[0].ContentType, "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(s[0].Connection, "close");

    const auto p = http.Requests();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(DecodeForm(p[0].Body), kPairs);
    // The plain path sends the same pairs but names no charset and sends no Connection header,
    // unlike the secure path.
    EXPECT_EQ(p[0].ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(p[0].Connection, "");
}

TEST_F(PostFormTest, HttpsReturnsAnErrorPageAndHttpRaisesOnIt)
{
    MakerServer https(MakerTls::Trusted);
    MakerServer http;
    // On the secure path a 404 or 500 still yields the page's body, while the plain path raises on
    // the same status.
    for (const int status : { 404, 500 }) {
        https.SetReply(status, "the error page");
        http.SetReply(status, "the error page");
        EXPECT_EQ(Post(https.Url()), "the error page");
        EXPECT_THROW(Post(http.Url()), std::runtime_error) << status;
    }
}

TEST_F(PostFormTest, ReplyDecodedByItsCharset)
{
    MakerServer http;
    http.SetReply(200,
        "Gr\xfc\xdf"
        "e",
        "text/plain; charset=ISO-8859-1");
    // The bytes FC DF are read as ü and ß because the reply names ISO-8859-1.
    EXPECT_EQ(Post(http.Url()), QString::fromUtf8("Gr\u00fc\u00dfe"));
    http.SetReply(200,
        "a\xff"
        "b",
        "text/plain");
    // Without a charset the body is read as UTF-8, and the invalid byte FF becomes U+FFFD.
    EXPECT_EQ(Post(http.Url()),
        QString::fromUtf8("a\ufffd"
                          "b"));
}

TEST_F(PostFormTest, ReplyOverOneMebibyteRaises)
{
    MakerServer http;
    http.SetReply(200, std::string(1024 * 1024, 'x'));
    // Exactly 1024 * 1024 bytes are accepted; one byte more raises.
    EXPECT_EQ(Post(http.Url()).size(), 1024 * 1024);
    http.SetReply(200, std::string(1024 * 1024 + 1, 'x'));
    EXPECT_THROW(Post(http.Url()), std::runtime_error);
}

TEST_F(PostFormTest, CertificatesAreAlwaysVerified)
{
    MakerServer untrusted(MakerTls::Untrusted);
    EXPECT_THROW(Post(untrusted.Url()), std::runtime_error);
    // The handshake fails before any request is sent, so the server records none.
    EXPECT_TRUE(untrusted.Requests().empty());

    // Without the test CA the system's store is used, which does not hold it.
    MakerServer trusted(MakerTls::Trusted);
    // With neither CA variable set, the test CA is not trusted and the call raises.
    qunsetenv("SKERROW_CA_FILE");
    EXPECT_THROW(Post(trusted.Url()), std::runtime_error);
    // The older name of the variable still works.
    qputenv("SKERROW_EXTRA_CA", QByteArray::fromStdString(MakerServer::CaFile()));
    EXPECT_EQ(Post(trusted.Url()), "OK");

    // A certificate of the trusted CA for another host.
    qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile()));
    // The certificate chains to the trusted CA, so only the host name check can reject it.
    MakerServer wrongName(MakerTls::WrongName);
    EXPECT_THROW(Post(wrongName.Url()), std::runtime_error);
    EXPECT_TRUE(wrongName.Requests().empty());
}

TEST_F(PostFormTest, NoRedirectLeavesHttpsForHttp)
{
    MakerServer https(MakerTls::Trusted);
    MakerServer http;
    // The redirect points at the plain server, which must receive no request.
    https.SetRedirect(http.Url("/elsewhere"));
    EXPECT_THROW(Post(https.Url()), std::runtime_error);
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(PostFormTest, AnUnansweredRequestEndsOneTimeOutAfterItWasSent)
{
    using namespace std::chrono_literals;
    constexpr auto timeout = 2000ms;
    // Takes the connection, never says a word: no secure connection comes up, and a
    // plain request is sent and never answered.
    skerrow::test::SilentPort silent;
    // SilentPort accepts connections and never writes, so each URL below can only end by the
    // time-out.
    const std::string silentHost = "127.0.0.1:" + std::to_string(silent.Port());
    // Answers a secure request only long after the time-out.
    MakerServer slow(MakerTls::Trusted);
    slow.SetDelay(30s);
    // Three cases: a TLS handshake that never completes, a plain request never answered, and a TLS
    // request answered only after 30 s.
    for (const std::string& url : { "https://" + silentHost + "/", "http://" + silentHost + "/", slow.Url() }) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(Post(url, kFields, int(timeout.count())), std::runtime_error) << url;
        const auto took = std::chrono::steady_clock::now() - start;
        // The connection comes up at once on loopback: what remains is the one time-out
        // counted from the request, never two.
        EXPECT_GE(took, timeout) << url;
        // The 1200 ms margin allows overhead but not a second 2000 ms time-out.
        EXPECT_LT(took, timeout + 1200ms) << url;
    }
    // The slow server did receive the request, so its time-out ran from the send.
    EXPECT_EQ(slow.Requests().size(), 1u);
}

TEST_F(PostFormTest, RefusedConnectionRaises)
{
    std::string url;
    {
        MakerServer gone;
        // The server is destroyed at the end of the block, leaving a port where nothing listens.
        url = gone.Url();
    }
    EXPECT_THROW(Post(url), std::runtime_error);
}

TEST_F(PostFormTest, AbortStopsARunningTransferAtOnce)
{
    skerrow::test::SilentPort silent;
    const std::string url = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    std::atomic<bool> abort { false };
    std::thread stopper([&] {
        // The flag goes up after 100 ms while the call is waiting on the silent port with a 600000
        // ms time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abort.store(true, std::memory_order_release);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Post(url, kFields, 600000, &abort), std::runtime_error);
    stopper.join();
    // 20 s is far below the time-out, so only the abort can end the call this soon.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // Set before the call: nothing is sent.
    MakerServer http;
    // The flag is still true from the first part, so this call raises and sends nothing.
    EXPECT_THROW(Post(http.Url(), kFields, 5000, &abort), std::runtime_error);
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(PostFormTest, HttpsThenHttpStopsAtASecureAnswer)
{
    MakerServer https(MakerTls::Trusted);
    https.SetReply(200, "secure");
    const TMakerReply reply = PostHttpsThenHttp(Endpoint(https), { "cmd=check" }, 5000);
    EXPECT_EQ(reply.Body, "secure");
    // Made and Failed record for each scheme whether an attempt happened and whether it failed; a
    // secure answer leaves the plain attempt unmade.
    EXPECT_TRUE(reply.Https.Made);
    EXPECT_FALSE(reply.Https.Failed);
    EXPECT_FALSE(reply.Http.Made);
    ASSERT_EQ(https.Requests().size(), 1U);
    EXPECT_EQ(https.Requests()[0].Path, "/php/check2.php");
}

TEST_F(PostFormTest, HttpsThenHttpTriesPlainHttpAfterAFailedSecureAttempt)
{
    // A plain server: the TLS handshake fails, the plain request on the same address answers.
    MakerServer http;
    http.SetReply(200, "plain");
    // The plain server fails the TLS handshake, so the function falls back to plain HTTP on the
    // same host and port.
    const TMakerReply reply = PostHttpsThenHttp(Endpoint(http), { "cmd=feedback", "feedback=a b" }, 5000);
    EXPECT_TRUE(reply.Https.Failed);
    EXPECT_FALSE(reply.Https.Error.isEmpty());
    EXPECT_TRUE(reply.Http.Made);
    EXPECT_FALSE(reply.Http.Failed);
    EXPECT_EQ(reply.Body, "plain");
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1U);
    // The space in "a b" is sent as "+".
    EXPECT_EQ(requests[0].Body, "cmd=feedback&feedback=a+b");
}

TEST_F(PostFormTest, HttpsThenHttpWithBothFailedHasNoBodyAndAfterAnAbortNoPlainAttempt)
{
    std::string closed;
    {
        const MakerServer gone;
        closed = gone.Host();
    }
    const QString endpoint = QString::fromStdString(closed) + QStringLiteral("/php/check2.php");
    // Both schemes are refused on the closed port, so both record failure and Body stays empty.
    const TMakerReply failed = PostHttpsThenHttp(endpoint, { "cmd=check" }, 5000);
    EXPECT_TRUE(failed.Https.Failed);
    EXPECT_TRUE(failed.Http.Failed);
    EXPECT_FALSE(failed.Http.Error.isEmpty());
    EXPECT_EQ(failed.Body, "");

    MakerServer http;
    // An abort set before the call marks the secure attempt failed and skips the plain one, so no
    // request reaches the server.
    const std::atomic<bool> abort { true };
    const TMakerReply aborted = PostHttpsThenHttp(Endpoint(http), { "cmd=check" }, 5000, &abort);
    EXPECT_TRUE(aborted.Https.Failed);
    EXPECT_FALSE(aborted.Http.Made);
    EXPECT_TRUE(http.Requests().empty());
}

} // namespace
