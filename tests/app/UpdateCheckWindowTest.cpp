// The main window's side of the update check, driven by its own timer and menu item,
// against the maker's server on 127.0.0.1.

#include "app/main.h"
#include "tests/support/MakerServer.h"
#include "update/CheckSettings.h"
#include "update/check.h"
#include "update/newversion.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace
{

using namespace std::chrono_literals;
using skerrow::test::MakerServer;
using skerrow::test::MakerTls;

const std::string NewerReply = "<version>1.1</version>\n<url>https://dl.test.example/1.1</url>\n\n<result>1</result>\n";

class UpdateCheckWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        // The check reads these two variables, so they are set before any window in the test is
        // made. The host is taken from Maker only after its reply is set, so the first request
        // already gets the newer version.
        qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile()));
        Maker.SetReply(200, NewerReply);
        qputenv("SKERROW_MAKER_HOST", QByteArray::fromStdString(Maker.Host()));
        // Each window is the first of its run.
        CheckStarted = 0;
        // These globals are shared with the program code and outlive each test. NewVer is cleared
        // so a test can tell whether its own window made a notice, and NoticeCountdown starts
        // again at 11.
        NewVer = nullptr;
        NoticeCountdown = 11;
    }
    void TearDown() override
    {
        // The window is destroyed while Maker and the folders still exist, because fixture members
        // are destroyed only after TearDown returns.
        Form.reset();
        qputenv("SKERROW_MAKER_HOST", "127.0.0.1:9");
        qunsetenv("SKERROW_CA_FILE");
    }

    // A main window, once its timer has seen the check finished.
    void StartAndWaitForTheCheck()
    {
        Form = std::make_unique<TAppForm>();
        // The tests take the timer stopping as the check being done. A timeout is recorded but the
        // test goes on.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->TimerChecker->isActive(); }, 30000));
    }
    static void PutShowUpdate(const char* value)
    {
        TCheckSettings store(Md5Hex("Quelbar - Skerrow"));
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test carries
        // on after a failure here.
        ASSERT_TRUE(store.Open());
        store.WriteString("Settings", "ShowUpdate", value);
    }
    static QString ShowUpdate()
    {
        TCheckSettings store(Md5Hex("Quelbar - Skerrow"));
        // Both fallbacks differ from "0" and "1", so a missing key or an unopenable store never
        // passes a comparison by accident.
        return store.Open() ? store.ReadString("Settings", "ShowUpdate", "(absent)") : "(no store)";
    }

    testenv::TFolders Folders;
    testenv::TDialogRecorder Dialogs;
    // Members are built in declaration order, so the server exists before SetUp reads its Host and
    // sets its reply.
    MakerServer Maker { MakerTls::Trusted };
    std::unique_ptr<TAppForm> Form;
};

TEST_F(UpdateCheckWindow, ANewerVersionEnablesTheItemAndShowsTheNotice)
{
    Form = std::make_unique<TAppForm>();
    // The item stays disabled until the check has run. The EXPECTs after the wait show that a
    // finished check enables and checks it.
    EXPECT_FALSE(Form->UpdateNotifications1->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->TimerChecker->isActive(); }, 30000));
    EXPECT_EQ(Maker.Requests().size(), 1u);
    EXPECT_TRUE(Form->UpdateNotifications1->isEnabled());
    EXPECT_TRUE(Form->UpdateNotifications1->isChecked());
    ASSERT_NE(NewVer, nullptr);
    // As a child of the form, the notice is deleted with it, though it shows as its own top-level
    // window.
    EXPECT_EQ(NewVer->parentWidget(), Form.get());
    EXPECT_TRUE(NewVer->isWindow());
    EXPECT_TRUE(QTest::qWaitFor([] { return NewVer->isVisible(); }, 5000));
    EXPECT_EQ(NewVer->Label2->text(), "Click to download Skerrow 1.1");

    // Clicking twice returns the switch and the mark to what they were.
    Form->UpdateNotifications1->trigger();
    // Each trigger flips the mark and writes the new state to the store at once, as "0" or "1". No
    // dialog is opened along the way.
    EXPECT_FALSE(Form->UpdateNotifications1->isChecked());
    EXPECT_EQ(ShowUpdate(), "0");
    Form->UpdateNotifications1->trigger();
    EXPECT_TRUE(Form->UpdateNotifications1->isChecked());
    EXPECT_EQ(ShowUpdate(), "1");
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(UpdateCheckWindow, SwitchedOffTheItemIsEnabledUncheckedAndNothingIsAsked)
{
    // With "0" stored before the start, no request is made. The item is still enabled so the user
    // can switch the check back on, which stores "1".
    PutShowUpdate("0");
    StartAndWaitForTheCheck();
    EXPECT_TRUE(Maker.Requests().empty());
    EXPECT_TRUE(Form->UpdateNotifications1->isEnabled());
    EXPECT_FALSE(Form->UpdateNotifications1->isChecked());
    EXPECT_EQ(NewVer, nullptr);
    Form->UpdateNotifications1->trigger();
    EXPECT_EQ(ShowUpdate(), "1");
}

TEST_F(UpdateCheckWindow, ShowUpdateTwoKeepsTheMarkAndShowsNoNotice)
{
    // With "2" the request is still sent and the item checked, but no notice appears. One trigger
    // stores "0", just as from "1".
    PutShowUpdate("2");
    StartAndWaitForTheCheck();
    EXPECT_EQ(Maker.Requests().size(), 1u);
    EXPECT_TRUE(Form->UpdateNotifications1->isEnabled());
    EXPECT_TRUE(Form->UpdateNotifications1->isChecked());
    EXPECT_EQ(NewVer, nullptr);
    Form->UpdateNotifications1->trigger();
    EXPECT_EQ(ShowUpdate(), "0");
}

TEST_F(UpdateCheckWindow, ClosingCutsARunningCheckShort)
{
    // A peer that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The zeroed port lets the kernel pick a free one, which getsockname reads back into a.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    // The kernel completes connections into the backlog, so the check's connect succeeds though
    // the test never answers.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    qputenv("SKERROW_MAKER_HOST", "127.0.0.1:" + QByteArray::number(ntohs(a.sin_port)));

    Form = std::make_unique<TAppForm>();
    // The first tick starts the check on its own thread: the event loop runs on meanwhile.
    int peer = -1;
    // The listener is non-blocking, so accept4 returns -1 until the check connects. qWaitFor keeps
    // the event loop running meanwhile so the form's timer can fire.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            return peer >= 0;
        },
        20000));
    // The check is still waiting on the silent peer when closing begins.
    EXPECT_FALSE(CheckFinished.load(std::memory_order_acquire));
    const auto closing = std::chrono::steady_clock::now();
    Form->close();
    Form.reset();
    // Close and destruction together must end within 5 s and leave CheckFinished set, so tearing
    // down the form ends the waiting check itself.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    EXPECT_TRUE(CheckFinished.load(std::memory_order_acquire));
    // The peer socket stays open until now, so the check above could not have ended through the
    // peer hanging up.
    if (peer >= 0)
        ::close(peer);
    ::close(listener);
}

} // namespace
