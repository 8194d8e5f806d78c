#include "maker/MakerAddress.h"
#include "tests/support/MakerServer.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{

using skerrow::test::MakerServer;
using skerrow::test::MakerTls;

TEST(MakerAddress, EveryAddressOnTheHostSettingWithItsOwnScheme)
{
    qputenv("SKERROW_MAKER_HOST", "www.maker.test:8443");
    const struct {
        QString Address;
        const char* Expected;
    } cases[] = {
        { MakerSiteName(), "www.maker.test:8443" },
        { MakerHomePage(), "https://www.maker.test:8443" },
        { MakerCreditsPage(), "https://www.maker.test:8443/blog/credits-and-acknowledgements/" },
        { MakerUninstallPage(), "http://www.maker.test:8443/blog/how-to-uninstall-quelbar-software/" },
        { MakerHelpPage("skerrow-pro"), "http://www.maker.test:8443/help/skerrow-pro/" },
        { TranslationPageAddress(), "https://www.maker.test:8443/translation/" },
        { MakerDownloadFallbackPage(), "http://www.maker.test:8443/" },
        { CheckEndpoint(), "www.maker.test:8443/php/check2.php" },
        { FeedbackEndpoint(), "www.maker.test:8443/php/feedback.php" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Address.toStdString(), c.Expected);
    qunsetenv("SKERROW_MAKER_HOST");
    EXPECT_FALSE(CheckEndpoint().contains("://"));
    EXPECT_TRUE(CheckEndpoint().endsWith("/php/check2.php"));
}

class MakerPost : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile())); }
    void TearDown() override
    {
        qunsetenv("SKERROW_CA_FILE");
        qunsetenv("SKERROW_MAKER_HOST");
    }

    // The endpoint "/php/check2.php" on a server.
    static QString Endpoint(const MakerServer& server)
    {
        return QString::fromStdString(server.Host()) + QStringLiteral("/php/check2.php");
    }
};

TEST_F(MakerPost, ASecureAnswerIsTheOnlyAttempt)
{
    MakerServer https(MakerTls::Trusted);
    https.SetReply(200, "secure");
    const TMakerReply reply = PostHttpsThenHttp(Endpoint(https), { "cmd=check" }, 5000);
    EXPECT_EQ(reply.Body, "secure");
    EXPECT_TRUE(reply.Https.Made);
    EXPECT_FALSE(reply.Https.Failed);
    EXPECT_FALSE(reply.Http.Made);
    ASSERT_EQ(https.Requests().size(), 1U);
    EXPECT_EQ(https.Requests()[0].Path, "/php/check2.php");
}

TEST_F(MakerPost, PlainHttpAfterAFailedSecureAttempt)
{
    // A plain server: the TLS handshake fails, the plain request on the same address answers.
    MakerServer http;
    http.SetReply(200, "plain");
    const TMakerReply reply = PostHttpsThenHttp(Endpoint(http), { "cmd=feedback", "feedback=a b" }, 5000);
    EXPECT_TRUE(reply.Https.Failed);
    EXPECT_FALSE(reply.Https.Error.isEmpty());
    EXPECT_TRUE(reply.Http.Made);
    EXPECT_FALSE(reply.Http.Failed);
    EXPECT_EQ(reply.Body, "plain");
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].Body, "cmd=feedback&feedback=a+b");
}

TEST_F(MakerPost, BothFailedLeaveNoBodyAndAnAbortLeavesNoPlainAttempt)
{
    std::string closed;
    {
        const MakerServer gone;
        closed = gone.Host();
    }
    const QString endpoint = QString::fromStdString(closed) + QStringLiteral("/php/check2.php");
    const TMakerReply failed = PostHttpsThenHttp(endpoint, { "cmd=check" }, 5000);
    EXPECT_TRUE(failed.Https.Failed);
    EXPECT_TRUE(failed.Http.Failed);
    EXPECT_FALSE(failed.Http.Error.isEmpty());
    EXPECT_EQ(failed.Body, "");

    MakerServer http;
    const std::atomic<bool> abort { true };
    const TMakerReply aborted = PostHttpsThenHttp(Endpoint(http), { "cmd=check" }, 5000, &abort);
    EXPECT_TRUE(aborted.Https.Failed);
    EXPECT_FALSE(aborted.Http.Made);
    EXPECT_TRUE(http.Requests().empty());
}

} // namespace
