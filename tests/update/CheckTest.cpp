// The update check, each run on its own thread against the maker's server on 127.0.0.1
// (HTTPS with the test CA, plain HTTP for the retry), on a store in a test folder and a
// day the test sets.

#include "update/check.h"
#include "maker/ServiceRequests.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/DataFile.h"
#include "platform/os/Locale.h"
#include "platform/os/MachineId.h"
#include "platform/os/OsVersion.h"
#include "tests/support/MakerServer.h"
#include "tests/support/WaitUntil.h"
#include "update/CheckSettings.h"
#include "update/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using skerrow::test::MakerServer;
using skerrow::test::MakerTls;
using Fields = std::vector<std::pair<QString, QString>>;

// Day the test clock returns unless a test changes Today; stored day texts are derived from it.
const QDate Day(2026, 3, 10);
// Marker returned by Stored for a missing value, so expectations can tell absent from empty.
const QString Absent = QStringLiteral("(absent)");
const QString Url = QStringLiteral("https://dl.test.example/skerrow-1.1.tar.gz");

// Builds a reply of four CRLF-ended lines with version, url, info and result tags. Cases vary one
// part to reach one parsing rule.
QString ReplyOf(const QString& Version, const QString& Link = Url, const QString& Result = "1")
{
    return "<version>" + Version + "</version>\r\n<url>" + Link + "</url>\r\n<info>x</info>\r\n<result>" + Result
        + "</result>\r\n";
}

// The pairs of a form-encoded body, in order.
Fields DecodeForm(const std::string& Body)
{
    // Splits on '&', then at the first '='. '+' is turned into a space before percent-decoding, as
    // form encoding requires.
    Fields pairs;
    for (const QByteArray& pair : QByteArray::fromStdString(Body).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        pairs.emplace_back(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return pairs;
}

// Each test gets a temp folder holding its own config home, the test CA and a machine-id file. It
// also sets the global title and version the check sends and makes the check's clock return Today.
// TearDown restores the environment, including locale variables saved by SetLocales.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        QDir(Folder.path()).mkdir("config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder.path() + "/config"));
        qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile()));
        // A well-formed id. Two tests overwrite it with text that is not an id to trigger the GUID
        // error.
        WriteFile("machine-id", "0123456789abcdef0123456789abcdef\n");
        qputenv("SKERROW_MACHINE_ID_FILE", QFile::encodeName(Folder.path() + "/machine-id"));
        AppTitle = "Quelbar - Skerrow";
        AppVersion = "1.0";
        // The clock reads Today on each call, so a test can move the day between CheckToday calls.
        SetCheckClock([this] { return Today; });
    }
    void TearDown() override
    {
        SetCheckClock(nullptr);
        for (const char* v : { "XDG_CONFIG_HOME", "SKERROW_CA_FILE", "SKERROW_MACHINE_ID_FILE", "SKERROW_MAKER_HOST" })
            qunsetenv(v);
        // Puts each changed locale variable back to its earlier value, or unsets it if it was
        // unset before.
        for (const auto& [name, value] : Locales)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    // Sets the locale's categories for this test only.
    void SetLocales(const std::map<const char*, QByteArray>& Values)
    {
        for (const auto& [name, value] : Values) {
            // Only the first change of a name records its original, so repeated calls still
            // restore the value from before the test.
            if (!Locales.count(name))
                Locales[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
            qputenv(name, value);
        }
    }

    void WriteFile(const QString& Name, const QByteArray& Bytes)
    {
        QFile f(Folder.path() + "/" + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }

    // One whole check against Host, on the checker's own thread.
    void RunCheck(const std::string& Host)
    {
        // Tests point the checker at a server through this variable.
        qputenv("SKERROW_MAKER_HOST", QByteArray::fromStdString(Host));
        TChecker checker;
        checker.Start();
        // Polls CheckFinished with acquire loads, up to 60 s; the checker object is destroyed only
        // after this wait ends.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!CheckFinished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(CheckFinished.load(std::memory_order_acquire));
    }

    // Opens a new store object on the check's key. Each call opens the file anew, so it sees what
    // the check wrote.
    static TCheckSettings Store()
    {
        TCheckSettings store(Md5Hex("Quelbar - Skerrow"));
        EXPECT_TRUE(store.Open());
        return store;
    }
    // Reads a Settings value as text, or Absent when it is missing.
    static QString Stored(const QString& Name) { return Store().ReadString("Settings", Name, Absent); }
    // Seeds values as text before a run, through a store of its own.
    static void Put(const std::map<QString, QString>& Values)
    {
        TCheckSettings store = Store();
        for (const auto& [name, value] : Values)
            store.WriteString("Settings", name, value);
    }

    QTemporaryDir Folder;
    QDate Today = Day;
    // Original values of locale variables changed by SetLocales; nullopt means the variable was
    // unset.
    std::map<const char*, std::optional<QByteArray>> Locales;
};

// Each run starts on a fresh store holding Before, at the day Day, with AppVersion 1.0.
TEST_F(UpdateCheck, RunsAgainstTheMakersServer)
{
    // Computes today's and yesterday's day text through the clock. They must differ for the
    // day-change cases to mean anything.
    const QString today = CheckToday();
    Today = Day.addDays(-1);
    const QString yesterday = CheckToday();
    Today = Day;
    ASSERT_NE(today, yesterday);

    // Asks is whether a request reaches the server; Notice is the expected UpdateAvailable;
    // ShowUpdate is the expected ShowUpdateValue. After lists stored values to check, HowManySent
    // is the last form field, and Error is the expected CheckErrorLog.
    struct Case {
        const char* Name;
        std::map<QString, QString> Before;
        QString Reply; // empty: a valid reply naming 1.1
        bool Asks;
        bool Notice;
        int ShowUpdate;
        std::map<QString, QString> After;
        const char* HowManySent = "1";
        const char* Error = "";
    };
    // The server is asked while today's count is below 5, but only a new count of 1 to 3 gives a
    // notice. A count from another day restarts at 1. ShowUpdate 0 skips asking yet still counts
    // HowMany up (4 to 5). HowMany counts starts of one installed version; it restarts at 1 on a
    // new version or a negative value and stays at 2147483647.
    const Case cases[] = {
        { "first run", {}, {}, true, true, 1,
            { { "ShowUpdate", Absent }, { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "1" },
                { "InstalledVersion", "1.0" }, { "HowMany", "1" }, { "CurrentVersion", "1.1" },
                { "CurrentURL", ScrambleToHex(Url, DownloadUrlKey) } } },
        { "switched off", { { "ShowUpdate", "0" }, { "InstalledVersion", "1.0" }, { "HowMany", "4" } }, {}, false,
            false, 0,
            { { "HowMany", "5" }, { "InstalledVersion", "1.0" }, { "LastUpdateCheck", Absent },
                { "CurrentVersion", Absent } } },
        { "ShowUpdate 2 asks but shows nothing", { { "ShowUpdate", "2" } }, {}, true, false, 2,
            { { "CurrentVersion", "1.1" }, { "ShowUpdate", "2" } } },
        { "ShowUpdate not a number reads as 1", { { "ShowUpdate", "yes" } }, {}, true, true, 1, {} },
        { "sixth start of the day", { { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "5" } }, {}, false, false,
            1, { { "LastUpdateCheckCount", "5" }, { "CurrentVersion", Absent } } },
        { "first start of the next day", { { "LastUpdateCheck", yesterday }, { "LastUpdateCheckCount", "5" } }, {},
            true, true, 1, { { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "1" } } },
        { "third check of the day", { { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "2" } }, {}, true, true,
            1, { { "LastUpdateCheckCount", "3" } } },
        { "fourth check of the day", { { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "3" } }, {}, true, false,
            1, { { "LastUpdateCheckCount", "4" }, { "CurrentVersion", "1.1" } } },
        { "fifth check of the day", { { "LastUpdateCheck", today }, { "LastUpdateCheckCount", "4" } }, {}, true, false,
            1,
            { { "LastUpdateCheckCount", "5" }, { "CurrentVersion", "1.1" },
                { "CurrentURL", ScrambleToHex(Url, DownloadUrlKey) } } },
        { "a new version counts its starts afresh", { { "InstalledVersion", "0.9" }, { "HowMany", "7" } }, {}, true,
            true, 1, { { "InstalledVersion", "1.0" }, { "HowMany", "1" } }, "1" },
        { "the same version counts on", { { "InstalledVersion", "1.0" }, { "HowMany", "7" } }, {}, true, true, 1,
            { { "HowMany", "8" } }, "8" },
        { "a negative count starts again", { { "InstalledVersion", "1.0" }, { "HowMany", "-3" } }, {}, true, true, 1,
            { { "HowMany", "1" } }, "1" },
        { "the count stops at its largest value", { { "InstalledVersion", "1.0" }, { "HowMany", "2147483647" } }, {},
            true, true, 1, { { "HowMany", "2147483647" } }, "2147483647" },
        { "the running version", {}, ReplyOf("1.0"), true, false, 1, { { "CurrentVersion", "1.0" } } },
        { "a lower version", {}, ReplyOf("0.9"), true, true, 1, { { "CurrentVersion", "0.9" } } },
        { "a version with a word", {}, ReplyOf("2.0 beta"), true, false, 1, { { "CurrentVersion", "2.0 beta" } } },
        { "an empty version", {}, ReplyOf(""), true, false, 1, { { "CurrentVersion", "" } } },
        { "a version out of range", {}, ReplyOf("1.2.3.4.5.6.7.8.9.0.1"), true, false, 1, {} },
        { "a hexadecimal version", {}, ReplyOf("0x1.F"), true, true, 1, { { "CurrentVersion", "0x1.F" } } },
        { "a version of 64 characters", {}, ReplyOf("1" + QString(63, '.')), true, true, 1,
            { { "CurrentVersion", "1" + QString(63, '.') } } },
        { "a version of 65 characters", {}, ReplyOf("1" + QString(64, '.')), true, false, 1,
            { { "CurrentVersion", Absent }, { "CurrentURL", Absent } }, "1", "INVALIDSERVERRESPONSE" },
        { "a digit and a million dots", {}, ReplyOf("1" + QString(1000000, '.')), true, false, 1,
            { { "CurrentVersion", Absent } }, "1", "INVALIDSERVERRESPONSE" },
        { "capitalised tags", {}, "<VERSION>1.1</VERSION>\n<url>" + Url + "</url>\n\n<result>1</result>", true, false,
            1, { { "CurrentVersion", "" } } },
        { "result 0 is valid too", {}, ReplyOf("1.1", Url, "0"), true, true, 1, { { "CurrentVersion", "1.1" } } },
        { "three lines", {}, "<version>1.1</version>\n<url>" + Url + "</url>\n\n", true, false, 1,
            { { "CurrentVersion", Absent }, { "CurrentURL", Absent }, { "LastUpdateCheckCount", "1" } }, "1",
            "INVALIDSERVERRESPONSE" },
        { "a result other than 0 or 1", {}, ReplyOf("1.1", Url, "2"), true, false, 1, { { "CurrentVersion", Absent } },
            "1", "INVALIDSERVERRESPONSE" },
        { "an ERROR reply", {}, "ERROR<version>1.1</version>\n<url>x</url>\n\n<result>1</result>", true, false, 1,
            { { "CurrentVersion", Absent } }, "1", "INVALIDSERVERRESPONSE" },
    };

    MakerServer maker(MakerTls::Trusted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deleting the config folder gives each case a missing store before Put seeds Before.
        QDir(Folder.path() + "/config").removeRecursively();
        Put(c.Before);
        // In these cases a numeric version other than 1.0 gives a notice, even a lower one. '2.0
        // beta', an empty version or one with too many parts is stored without a notice, and tags
        // are matched case-sensitively. A version over 64 characters, a missing line, a result
        // other than 0 or 1, or a leading ERROR is rejected with INVALIDSERVERRESPONSE.
        maker.SetReply(200, (c.Reply.isEmpty() ? ReplyOf("1.1") : c.Reply).toStdString());
        // One server serves all cases, so requests are counted from here.
        const size_t asked = maker.Requests().size();
        RunCheck(maker.Host());

        EXPECT_EQ(maker.Requests().size(), asked + (c.Asks ? 1 : 0));
        EXPECT_EQ(UpdateAvailable, c.Notice);
        EXPECT_EQ(ShowUpdateValue, c.ShowUpdate);
        EXPECT_TRUE(UpdateMenuEnabled);
        for (const auto& [name, value] : c.After)
            EXPECT_EQ(Stored(name), value) << name.toStdString();
        EXPECT_EQ(CheckErrorLog, c.Error);
        // Of the seven form fields, the last is howmany.
        if (c.Asks && !maker.Requests().empty()) {
            const Fields sent = DecodeForm(maker.Requests().back().Body);
            ASSERT_EQ(sent.size(), 7u);
            EXPECT_EQ(sent[6].second, c.HowManySent);
        }
    }
}

// A single request goes to /php/check2.php with seven form fields in a fixed order. Afterwards
// DownloadURL and LatestVersion hold the reply's url and version.
TEST_F(UpdateCheck, SendsItsFieldsInOrder)
{
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    const auto requests = maker.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/php/check2.php");
    const Fields expected { { "cmd", "check" }, { "appname", "Quelbar - Skerrow" }, { "version", "1.0" },
        { "os", os::OsDescription() }, { "local", GetUserLocaleName() }, { "guid", os::MachineGuid() },
        { "howmany", "1" } };
    EXPECT_EQ(DecodeForm(requests[0].Body), expected);
    EXPECT_FALSE(os::MachineGuid().isEmpty());
    // The OS field ends with version, build and bitness in the form FormatOsDescription produces.
    EXPECT_TRUE(
        os::OsDescription().contains(QRegularExpression(R"( \(Version \d+\.\d+, Build \d+, 64-bit Edition\)$)")));
    EXPECT_EQ(DownloadURL, Url);
    EXPECT_EQ(LatestVersion, "1.1");
}

// The user's default locale is the one dates are written in, whatever the messages use.
TEST_F(UpdateCheck, TheLocaleSentAndTheDayStoredFollowTheSameCategory)
{
    // An empty LC_ALL counts as unset, so the per-category variables decide. The sent locale and
    // the stored day both follow LC_TIME, not LANG or LC_MESSAGES.
    SetLocales({ { "LC_ALL", "" }, { "LANG", "en_US.UTF-8" }, { "LC_MESSAGES", "fr_FR.UTF-8" },
        { "LC_TIME", "de_DE.UTF-8" } });
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    const auto requests = maker.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fifth field carries the locale with a hyphen where the variable had an underscore.
    EXPECT_EQ(DecodeForm(requests[0].Body)[4], std::make_pair(QString("local"), QString("de-DE")));
    EXPECT_EQ(Stored("LastUpdateCheck"), "10.03.26");
}

// The stored ShowUpdate 0 holds for both runs, so neither asks. DownloadURL comes from the stored
// CurrentURL, unscrambled, and text that is not hex gives an empty address.
TEST_F(UpdateCheck, TheStoredLinkIsTheDownloadAddressUntilAReplyNamesAnother)
{
    Put({ { "ShowUpdate", "0" }, { "CurrentURL", ScrambleToHex("https://old.test.example/", DownloadUrlKey) } });
    RunCheck("127.0.0.1:9");
    EXPECT_EQ(DownloadURL, "https://old.test.example/");
    Put({ { "CurrentURL", "not hex" } });
    RunCheck("127.0.0.1:9");
    EXPECT_EQ(DownloadURL, "");
}

// A machine-id that is not an id sends guid empty and logs the GUID error. HTTPS to a plain server
// fails, and the successful HTTP retry clears all earlier errors, so the reply is used.
TEST_F(UpdateCheck, PlainHttpAfterAFailedHttpsClearsEarlierErrors)
{
    WriteFile("machine-id", "not an id\n");
    MakerServer plain; // https to a plain server fails; the retry over http works
    plain.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(plain.Host());
    const auto requests = plain.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Fields sent = DecodeForm(requests[0].Body);
    EXPECT_EQ(sent[5], std::make_pair(QString("guid"), QString()));
    EXPECT_EQ(CheckErrorLog, "");
    EXPECT_TRUE(UpdateAvailable);
    EXPECT_EQ(Stored("CurrentVersion"), "1.1");
}

// Over HTTPS the same GUID error stays logged and the reply goes unused. There is no notice and no
// stored version, though today's check is still counted.
TEST_F(UpdateCheck, AnEarlierErrorKeepsAnHttpsReplyFromUse)
{
    WriteFile("machine-id", "not an id\n");
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    EXPECT_EQ(maker.Requests().size(), 1u);
    EXPECT_EQ(CheckErrorLog, "Error: GUID generate problem!");
    EXPECT_FALSE(UpdateAvailable);
    EXPECT_EQ(Stored("CurrentVersion"), Absent);
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "1");
}

// XDG_CONFIG_HOME is a regular file, so the store cannot open. The request is still sent, but the
// error is logged, the reply is ignored and ShowUpdateValue stays at its default of 1.
TEST_F(UpdateCheck, AStoreThatCannotBeOpenedStillAsksButUsesNothing)
{
    WriteFile("not-a-folder", "x");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder.path() + "/not-a-folder"));
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    EXPECT_EQ(maker.Requests().size(), 1u);
    EXPECT_EQ(CheckErrorLog, "Error: Registry open problem!");
    EXPECT_FALSE(UpdateAvailable);
    EXPECT_EQ(ShowUpdateValue, 1);
}

// The host comes from a server already destroyed, so nothing listens on its port. Both the HTTPS
// attempt and the HTTP retry fail, each adding a section to the log, and today's count still goes
// from 1 to 2.
TEST_F(UpdateCheck, WithNoServerAtAllBothAttemptsFailAndTheDayStillCounts)
{
    std::string closed;
    {
        const MakerServer gone;
        closed = gone.Host();
    }
    Put({ { "LastUpdateCheck", CheckToday() }, { "LastUpdateCheckCount", "1" } });
    RunCheck(closed);
    // Each section opens with its protocol label and a carriage return; sections are joined by two
    // carriage returns.
    EXPECT_TRUE(CheckErrorLog.startsWith("HTTPS Response:\r")) << CheckErrorLog.toStdString();
    EXPECT_TRUE(CheckErrorLog.contains("\r\rHTTP Response:\r")) << CheckErrorLog.toStdString();
    EXPECT_FALSE(UpdateAvailable);
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "2");
    EXPECT_EQ(Stored("CurrentVersion"), Absent);
}

// A line without '=' loses neither ShowUpdate 0 nor HowMany: no request is sent and the count goes
// from 41 to 42.
TEST_F(UpdateCheck, AStrayLineInTheStoreKeepsTheSwitchAndTheCount)
{
    QDir().mkpath(Folder.path() + "/config/QB/ServiceModules");
    WriteFile("config/QB/ServiceModules/" + Md5Hex("Quelbar - Skerrow") + ".ini",
        "[Settings]\nShowUpdate=\"0\"\nnot a value\nInstalledVersion=\"1.0\"\nHowMany=\"41\"\n");
    MakerServer maker(MakerTls::Trusted);
    RunCheck(maker.Host());
    EXPECT_TRUE(maker.Requests().empty());
    EXPECT_EQ(Stored("ShowUpdate"), "0");
    EXPECT_EQ(Stored("HowMany"), "42");
}

// How often a file of a folder is read (closed after an open for reading) and written
// (renamed into place), as the kernel saw it.
class FileWatch
{
public:
    // Watches the folder for closes after read-only opens and for files moved into it. Throws if
    // no inotify watch can be made.
    FileWatch(const QString& Folder, const QString& Name)
        : FName(QFile::encodeName(Name))
    {
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd < 0
            || ::inotify_add_watch(FFd, QFile::encodeName(Folder).constData(), IN_CLOSE_NOWRITE | IN_MOVED_TO) < 0)
            throw std::runtime_error("no inotify watch");
    }
    ~FileWatch() { ::close(FFd); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    // The events so far.
    void Collect()
    {
        // The buffer is aligned for inotify_event so records are read in place. The descriptor is
        // non-blocking, so read returns -1 once the queue is empty and the loop ends.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Only events naming the store file count; len 0 means the event concerns the
                // watched folder itself.
                if (e->len > 0 && FName == e->name) {
                    Reads += (e->mask & IN_CLOSE_NOWRITE) != 0;
                    Writes += (e->mask & IN_MOVED_TO) != 0;
                }
                // Each record is the fixed header plus len bytes of padded name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    int Reads = 0;
    int Writes = 0;

private:
    int FFd = -1;
    QByteArray FName;
};

// A store of 20000 extra keys must be read once per run. It is written once when switched off and
// twice when asking; every key survives and HowMany goes from 6 to 7.
TEST_F(UpdateCheck, ALargeStoreIsReadOnceAndWrittenOncePerChangeSet)
{
    const QString folder = Folder.path() + "/config/QB/ServiceModules";
    const QString name = Md5Hex("Quelbar - Skerrow") + ".ini";
    constexpr int keys = 20000;
    QByteArray text = "[Settings]\nInstalledVersion=\"1.0\"\nHowMany=\"6\"\n";
    for (int i = 0; i < keys; ++i)
        text += "K" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"\n";
    const struct {
        const char* Name;
        QByteArray ShowUpdate;
        int Writes; // before the request and after the reply
    } cases[] = { { "switched off", "ShowUpdate=0\n", 1 }, { "asking the server", "", 2 } };

    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Folder.path() + "/config").removeRecursively();
        QDir().mkpath(folder);
        WriteFile("config/QB/ServiceModules/" + name, text + c.ShowUpdate);
        // The watch starts after the seed file is written, so only the check's own reads and
        // writes are counted.
        FileWatch watch(folder, name);
        RunCheck(maker.Host());
        watch.Collect();
        EXPECT_EQ(watch.Reads, 1);
        EXPECT_EQ(watch.Writes, c.Writes);

        // Parses the result with the INI text parser rather than the store: one section holding at
        // least every seeded key.
        const TIniContent stored = ParseIniText(os::ReadDataFile(folder + "/" + name));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_GE(stored[0].Values.size(), size_t(keys));
        EXPECT_EQ(IniValue(stored, "Settings", "K0"), "0");
        EXPECT_EQ(IniValue(stored, "Settings", "K19999"), "19999");
        EXPECT_EQ(IniValue(stored, "Settings", "HowMany"), "7");
        EXPECT_EQ(UpdateAvailable, c.Writes == 2);
    }
}

// The file exceeds the limit by its header, since the filler alone equals DataFileLimit. It reads
// as no store: ShowUpdate 0 is not seen, the server is asked, and the rewritten file keeps none of
// the filler.
TEST_F(UpdateCheck, AStoreOverTheDataFileLimitReadsAsDefaultsAndIsReplaced)
{
    QDir().mkpath(Folder.path() + "/config/QB/ServiceModules");
    const QString file = "config/QB/ServiceModules/" + Md5Hex("Quelbar - Skerrow") + ".ini";
    WriteFile(file, "[Settings]\nShowUpdate=\"0\"\nFiller=\"" + QByteArray(os::DataFileLimit, 'x') + "\"\n");
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    EXPECT_EQ(ShowUpdateValue, 1);
    EXPECT_EQ(maker.Requests().size(), 1u);
    EXPECT_EQ(Stored("Filler"), Absent);
    EXPECT_LT(QFileInfo(Folder.path() + "/" + file).size(), 4096);
}

// A stored day in another format does not match today's text. The count restarts at 1 and the day
// is rewritten in the check's format.
TEST_F(UpdateCheck, ANewDayFormatCountsAsANewDay)
{
    Put({ { "LastUpdateCheck", "2026-03-10" }, { "LastUpdateCheckCount", "5" } });
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(200, ReplyOf("1.1").toStdString());
    RunCheck(maker.Host());
    EXPECT_EQ(maker.Requests().size(), 1u);
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "1");
    EXPECT_EQ(Stored("LastUpdateCheck"), CheckToday());
}

// A peer that takes connections and never says a word.
class SilentPeer
{
public:
    // Binding port 0 lets the kernel pick a free loopback port, read back through getsockname.
    SilentPeer()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(FSocket, 4) != 0
            || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no listening socket");
        FPort = ntohs(a.sin_port);
    }
    ~SilentPeer()
    {
        // Accepted connections stay open until destruction, so the checker keeps waiting for a
        // reply that never comes.
        for (int c : FAccepted)
            ::close(c);
        ::close(FSocket);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    // Waits up to the limit for one more connection.
    bool Accept(std::chrono::milliseconds Limit)
    {
        // SO_RCVTIMEO on a listening socket bounds accept on Linux. For example, 200 ms becomes 0
        // s and 200000 µs.
        timeval tv { static_cast<time_t>(Limit.count() / 1000), static_cast<suseconds_t>(Limit.count() % 1000 * 1000) };
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const int c = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            FAccepted.push_back(c);
        return c >= 0;
    }

private:
    int FSocket = -1;
    int FPort = 0;
    std::vector<int> FAccepted;
};

// The checker connects and waits on the silent peer. Stop must return within 5 s and leave only
// the HTTPS section in the log, and no retry connection may follow.
TEST_F(UpdateCheck, StoppingEndsATransferAtOnceWithoutARetry)
{
    SilentPeer peer;
    qputenv("SKERROW_MAKER_HOST", QByteArray::fromStdString(peer.Host()));
    TChecker checker;
    checker.Start();
    ASSERT_TRUE(peer.Accept(20s));
    const auto asked = std::chrono::steady_clock::now();
    checker.Stop();
    // Far below the 10 s the attempt would otherwise wait before the retry.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_TRUE(CheckFinished.load(std::memory_order_acquire));
    EXPECT_TRUE(CheckErrorLog.startsWith("HTTPS Response:\r"));
    EXPECT_FALSE(CheckErrorLog.contains("HTTP Response:"));
    // A second connection within 200 ms would be the HTTP retry.
    EXPECT_FALSE(peer.Accept(200ms));
}

TEST_F(UpdateCheck, StoppingWaitsAtMostASecondForAStoreWriteThatHangs)
{
    // The first write of the store stalls, as on a disk that stopped answering.
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    // Every write through the hook waits until release, not only the first; the 30 s bound keeps a
    // stuck test from hanging forever.
    os::SetWriteCallForTests([&](int fd, const void* data, size_t size) {
        entered = true;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!release && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        return ::write(fd, data, size);
    });
    qputenv("SKERROW_MAKER_HOST", "127.0.0.1:9");
    auto checker = std::make_unique<TChecker>();
    checker->Start();
    ASSERT_TRUE(testenv::WaitUntil([&] { return entered.load(); }, 20s));
    const auto stopping = std::chrono::steady_clock::now();
    // Resetting the pointer runs TChecker's destructor, which is what is timed here.
    checker.reset();
    // Exit waits for the check's thread no more than a second.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);

    // Let go, the check ends by itself without asking the server.
    release = true;
    EXPECT_TRUE(testenv::WaitUntil([] { return CheckFinished.load(std::memory_order_acquire); }, 20s));
    // Removes the hook so later tests write directly.
    os::SetWriteCallForTests(nullptr);
    // No HTTPS or HTTP response section shows the server was never contacted.
    EXPECT_FALSE(CheckErrorLog.contains("Response:")) << CheckErrorLog.toStdString();
}

// Messages that are blank (whitespace, control characters or empty) are dropped. Others keep their
// own surrounding blanks and are joined by two carriage returns, and CheckHasErrors tells whether
// any were kept.
TEST(CheckErrors, EntriesJoinedByTwoCarriageReturnsAndBlankMessagesIgnored)
{
    ClearCheckErrors();
    AddCheckError("   ");
    AddCheckError(QString("\t\r\n") + QChar(0) + " ");
    AddCheckError("");
    EXPECT_FALSE(CheckHasErrors);
    EXPECT_EQ(CheckErrorLog, "");

    AddCheckError("Error: GUID generate problem!");
    EXPECT_TRUE(CheckHasErrors);
    AddCheckError(" HTTPS Response:\rtimed out ");
    AddCheckError(" ");
    EXPECT_EQ(CheckErrorLog, "Error: GUID generate problem!\r\r HTTPS Response:\rtimed out ");

    ClearCheckErrors();
    EXPECT_FALSE(CheckHasErrors);
    EXPECT_EQ(CheckErrorLog, "");
}

// IsNumericVersion accepts leading blanks, a sign, '$'-prefixed hex and a trailing dot. It rejects
// words, empty text and values above 2147483647. FormatOsDescription takes major.minor from the
// kernel release with build 0, and keeps '%2' in the name as written.
TEST(UpdateCheckParts, VersionsAndTheSystemsDescription)
{
    const struct {
        const char* Version;
        bool Numeric;
    } versions[] = { { "1.1", true }, { "  2.0", true }, { "-1", true }, { "$1F", true }, { "2.0 beta", false },
        { "", false }, { "1.0.", true }, { "2147483647", true }, { "2147483648", false }, { "1.1a", false } };
    for (const auto& v : versions)
        EXPECT_EQ(IsNumericVersion(v.Version), v.Numeric) << v.Version;
    EXPECT_EQ(os::FormatOsDescription("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", 64),
        "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)");
    EXPECT_EQ(os::FormatOsDescription("%2 Linux", "5.10", 32), "%2 Linux (Version 5.10, Build 0, 32-bit Edition)");
    EXPECT_EQ(os::FormatOsDescription("Linux", "", 64), "Linux (Version 0.0, Build 0, 64-bit Edition)");
}

} // namespace
