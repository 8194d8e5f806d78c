/*
 * Runs the update check on a background thread and leaves its results in globals that other code
 * reads once CheckFinished is true. CheckNow opens a settings store keyed by the MD5 of the title
 * and updates the use count. It limits server requests per calendar day, posts the form over HTTPS
 * with a plain-HTTP retry, and validates the tagged reply lines. Failures are collected through
 * AddCheckError instead of escaping the thread. The date comes from a replaceable clock guarded by
 * ClockLock.
 */
#include "services/check.h"

#include "platform/os/AppGlobals.h"
#include "platform/os/OsVersion.h"
#include "platform/rtl/SysUtils.h"
#include "services/CheckSettings.h"
#include "services/ServiceReply.h"
#include "services/ServiceRequests.h"

#include <QLocale>

#include <cxxabi.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

int CheckStarted = 0;
// Set to true with release order only after CheckNow has written every result, so a reader that
// loads true with acquire order also sees those results.
std::atomic<bool> CheckFinished { false };
bool UpdateMenuEnabled = false;
int ShowUpdateValue = 0;
bool UpdateAvailable = false;
QString LatestVersion;
QString DownloadURL;

namespace
{

const QString Section = QStringLiteral("Settings");
constexpr int RequestTimeoutMs = 10000;
constexpr int DailyServerChecks = 5;
// Checks of a day beyond this one still ask the server, but show no notice.
constexpr int DailyNotices = 3;
const QChar CR = u'\r';

// Namespace-scope, not function-local: at the very end of the process they outlive the
// checker declared below them, whose destruction joins the thread that uses them.
std::mutex ClockLock;
// Empty by default, so CheckToday uses the real date; a clock set through SetCheckClock supplies
// the date instead.
TCheckClock Clock;
// The store the newest check created; CheckSettings points to it.
std::unique_ptr<TCheckSettings> OwnedSettings;

QString typeName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates the plain name; on failure status is nonzero and the mangled name
    // is used, and std::free of a null pointer does nothing.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

QString messageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// A failing write of the store is skipped; the check goes on.
template <class F> void quietly(F write)
{
    try {
        write();
    } catch (const std::exception&) {
    }
}

} // namespace

void SetCheckClock(TCheckClock NewClock)
{
    const std::lock_guard<std::mutex> guard(ClockLock);
    Clock = std::move(NewClock);
}

QString CheckToday()
{
    QDate day;
    {
        const std::lock_guard<std::mutex> guard(ClockLock);
        day = Clock ? Clock() : QDate::currentDate();
    }
    // Days are compared as this locale's short text, so a stored LastUpdateCheck only matches
    // today while that format stays the same.
    return QLocale().toString(day, QLocale::ShortFormat);
}

bool IsNumericVersion(const QString& Version)
{
    // Dots are dropped before parsing, so "1.2.3" is tested as "123".
    QString digits = Version;
    digits.remove(u'.');
    int32_t value = 0;
    return rtl::TryStrToInt(digits.toStdString(), value);
}

TChecker::~TChecker()
{
    Stop();
}

void TChecker::Start()
{
    // Stop joins any earlier run first, so one checker never has two threads, and FAbort is reset
    // only after that join.
    Stop();
    FAbort = false;
    CheckFinished.store(false, std::memory_order_release);
    FThread = std::thread([this] { Execute(); });
}

void TChecker::Execute()
{
    CheckFinished.store(false, std::memory_order_release);
    CheckNow();
}

void TChecker::Stop()
{
    // FAbort is also handed to PostForm, which ends a transfer in progress when it turns true, so
    // the join does not wait out the request timeouts.
    FAbort = true;
    if (FThread.joinable())
        FThread.join();
}

void TChecker::CheckNow()
{
    try {
        ClearCheckErrors();
        UpdateMenuEnabled = true;
        // Each run decides afresh (a test process runs several).
        UpdateAvailable = false;
        LatestVersion.clear();

        QString keyName;
        try {
            keyName = Md5Hex(AppTitle);
        } catch (const std::exception&) {
            AddCheckError(QStringLiteral("Error: MD5 generate problem!"));
        }
        QString machineGuid;
        try {
            machineGuid = GetMachineGuid();
        } catch (const std::exception&) {
            AddCheckError(QStringLiteral("Error: GUID generate problem!"));
        }

        // A store that cannot be opened reads every value as its default and writes nothing.
        CheckSettings = nullptr;
        OwnedSettings = std::make_unique<TCheckSettings>(keyName);
        CheckSettings = OwnedSettings.get();
        bool opened = false;
        try {
            opened = CheckSettings->Open();
        } catch (const std::exception&) {
        }
        if (!opened)
            AddCheckError(QStringLiteral("Error: Registry open problem!"));
        TCheckSettings& store = *CheckSettings;

        const QString previousDay = store.ReadString(Section, QStringLiteral("LastUpdateCheck"), QString());
        int dayCount = store.ReadInteger(Section, QStringLiteral("LastUpdateCheckCount"), 0);
        const QString installedVersion = store.ReadString(Section, QStringLiteral("InstalledVersion"), QString());

        // HowMany counts runs of the installed version: a negative stored value counts as 0, and a
        // new AppVersion restarts it, so the first run after an upgrade sends 1.
        int howMany = std::max(0, store.ReadInteger(Section, QStringLiteral("HowMany"), 0));
        if (installedVersion != AppVersion)
            howMany = 0;
        // The count stops at the largest value rather than turning negative.
        if (howMany < INT_MAX)
            ++howMany;
        quietly([&] { store.WriteInteger(Section, QStringLiteral("HowMany"), howMany); });
        quietly([&] { store.WriteString(Section, QStringLiteral("InstalledVersion"), AppVersion); });

        const QString storedUrl = store.ReadString(Section, QStringLiteral("CurrentURL"), QString());
        DownloadURL = storedUrl.isEmpty() ? QString() : UnscrambleFromHex(storedUrl, DownloadUrlKey);
        ShowUpdateValue = store.ReadInteger(Section, QStringLiteral("ShowUpdate"), 1);

        // Example: when previousDay is today and dayCount is already 5, no request is sent; a
        // ShowUpdate of 0 disables every request.
        const bool allowed = ShowUpdateValue != 0 && !(previousDay == CheckToday() && dayCount >= DailyServerChecks);
        if (allowed) {
            try {
                // A new day restarts the count at 1, and the count is written before the request,
                // so a failing request still uses up one of the day's checks.
                if (previousDay != CheckToday())
                    dayCount = 1;
                else
                    ++dayCount;
                quietly([&] { store.WriteString(Section, QStringLiteral("LastUpdateCheck"), CheckToday()); });
                quietly([&] { store.WriteInteger(Section, QStringLiteral("LastUpdateCheckCount"), dayCount); });

                QStringList fields;
                fields << QStringLiteral("cmd=check") << QStringLiteral("appname=") + AppTitle
                       << QStringLiteral("version=") + AppVersion << QStringLiteral("os=") + os::OsDescription();
                try {
                    fields << QStringLiteral("local=") + GetUserLocaleName();
                } catch (const std::exception&) {
                    AddCheckError(QStringLiteral("Error: LocaleName2 problem!"));
                }
                fields << QStringLiteral("guid=") + machineGuid;
                try {
                    fields << QStringLiteral("howmany=") + QString::number(howMany);
                } catch (const std::exception&) {
                    AddCheckError(QStringLiteral("Error: HM variable problem!"));
                }

                QString reply;
                try {
                    reply = PostForm(QStringLiteral("https://") + CheckEndpoint(), fields, RequestTimeoutMs, &FAbort);
                } catch (const std::exception& e) {
                    AddCheckError(QStringLiteral("HTTPS Response:") + CR + messageOf(e));
                    // At exit the check ends here: no second attempt.
                    if (!FAbort) {
                        try {
                            reply = PostForm(
                                QStringLiteral("http://") + CheckEndpoint(), fields, RequestTimeoutMs, &FAbort);
                            // A plain-HTTP answer clears the HTTPS error, so the reply is judged
                            // as if the first attempt had worked.
                            ClearCheckErrors();
                        } catch (const std::exception& e2) {
                            AddCheckError(QStringLiteral("HTTP Response:") + CR + messageOf(e2));
                        }
                    }
                }
                const QStringList lines = SplitReplyLines(reply);

                // A reply left empty by two failed attempts still reaches these checks, but
                // CheckHasErrors is already set then, so nothing below is taken from it.
                if (reply.startsWith(QStringLiteral("ERROR")))
                    AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
                if (!CheckHasErrors) {
                    // The reply is used only when it has at least four lines and the fourth
                    // carries a result of exactly "0" or "1"; the version and url lines are read
                    // after that.
                    const QString result
                        = lines.size() >= 4 ? ExtractTagValue(lines[3], QStringLiteral("result")) : QString();
                    if (result != u"0" && result != u"1")
                        AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
                }

                if (!CheckHasErrors) {
                    LatestVersion = ExtractTagValue(lines.value(0), QStringLiteral("version"));
                    quietly([&] { store.WriteString(Section, QStringLiteral("CurrentVersion"), LatestVersion); });
                    DownloadURL = ExtractTagValue(lines.value(1), QStringLiteral("url"));
                    quietly([&] {
                        store.WriteString(
                            Section, QStringLiteral("CurrentURL"), ScrambleToHex(DownloadURL, DownloadUrlKey));
                    });
                    // Needs a different, numeric version and a ShowUpdate of exactly 1. On the
                    // fourth or fifth check of one day, dayCount is above DailyNotices, so the
                    // answer is saved but no update is offered.
                    UpdateAvailable = LatestVersion != AppVersion && IsNumericVersion(LatestVersion)
                        && ShowUpdateValue == 1 && (previousDay != CheckToday() || dayCount <= DailyNotices);
                }
            } catch (const std::exception& e) {
                AddCheckError(typeName(e) + QStringLiteral(" Error:") + CR + messageOf(e));
            }
        }
    } catch (const std::exception& e) {
        AddCheckError(typeName(e) + QStringLiteral(" Error:") + CR + messageOf(e));
    } catch (...) {
        AddCheckError(QStringLiteral("Error:") + CR + QStringLiteral("unknown failure"));
    }
    CheckFinished.store(true, std::memory_order_release);
}

namespace
{

// Declared after everything the check uses in this file, so that at the very end of the
// process it is destroyed, and its thread joined, first.
std::unique_ptr<TChecker> RunningChecker;

} // namespace

void StartUpdateCheck()
{
    // The old checker is destroyed, and its thread joined, when the new one is assigned, before
    // Start launches the new thread.
    RunningChecker = std::make_unique<TChecker>();
    RunningChecker->Start();
}

void StopUpdateCheck()
{
    // Destroying the checker sets its abort flag and waits for its thread to end.
    RunningChecker.reset();
}
