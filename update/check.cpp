#include "update/check.h"

#include "maker/MakerAddress.h"
#include "maker/ServiceReply.h"
#include "maker/ServiceRequests.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/Locale.h"
#include "platform/os/OsVersion.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "update/CheckSettings.h"

#include <QLocale>

#include <cxxabi.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

int CheckStarted = 0;
std::atomic<bool> CheckFinished { false };
bool UpdateMenuEnabled = false;
int ShowUpdateValue = 0;
bool UpdateAvailable = false;
QString LatestVersion;
QString DownloadURL;
QString CheckErrorLog;
bool CheckHasErrors = false;

namespace
{

const QString Section = QStringLiteral("Settings");
constexpr int RequestTimeoutMs = 10000;
// The longest Exit waits for the check's thread.
constexpr auto StopWait = std::chrono::seconds(1);
constexpr int DailyServerChecks = 5;
constexpr qsizetype MaxVersionLength = 64;
// Checks of a day beyond this one still ask the server, but show no notice.
constexpr int DailyNotices = 3;
const QChar CR = u'\r';

// Namespace-scope, not function-local: at the very end of the process they outlive the
// checker declared below them, whose destruction joins the thread that uses them.
std::mutex ClockLock;
TCheckClock Clock;
// The store the newest check created; CheckSettings points to it.
std::shared_ptr<TCheckSettings> OwnedSettings;

QString typeName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

QString messageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

void AddCheckError(const QString& Message)
{
    if (rtl::TrimControls(Message).isEmpty())
        return;
    CheckHasErrors = true;
    if (CheckErrorLog.isEmpty())
        CheckErrorLog = Message;
    else
        CheckErrorLog += QStringLiteral("\r\r") + Message;
}

void ClearCheckErrors()
{
    CheckErrorLog.clear();
    CheckHasErrors = false;
}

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
    // Read afresh each time, from the same category as the request's locale name.
    return QLocale(os::UserDefaultLocale()).toString(day, QLocale::ShortFormat);
}

bool IsNumericVersion(const QString& Version)
{
    QString digits = Version;
    digits.remove(u'.');
    int32_t value = 0;
    return rtl::TryStrToInt(digits.toStdString(), value);
}

struct TChecker::TRun {
    std::atomic<bool> Abort { false };
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
};

namespace
{

// A failing write of the store is skipped; the check goes on.
template <class F> void quietly(F write)
{
    try {
        write();
    } catch (const std::exception&) {
    }
}

// The check itself; returns early once Abort is set, writing nothing more.
void checkSteps(const std::atomic<bool>& Abort)
{
    const auto stopped = [&Abort] { return Abort.load(std::memory_order_acquire); };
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
    // This run holds the store too: a thread Exit stopped waiting for still has it.
    CheckSettings = nullptr;
    const auto owned = std::make_shared<TCheckSettings>(keyName);
    OwnedSettings = owned;
    CheckSettings = owned.get();
    TCheckSettings& store = *owned;
    bool opened = false;
    try {
        opened = store.Open(&Abort);
    } catch (const std::exception&) {
    }
    if (stopped())
        return;
    if (!opened)
        AddCheckError(QStringLiteral("Error: Registry open problem!"));

    const QString previousDay = store.ReadString(Section, QStringLiteral("LastUpdateCheck"), QString());
    int dayCount = store.ReadInteger(Section, QStringLiteral("LastUpdateCheckCount"), 0);
    const QString installedVersion = store.ReadString(Section, QStringLiteral("InstalledVersion"), QString());

    // The start's count and, when a request follows, the day's count reach the file in
    // one write, before the request.
    store.BeginChanges();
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

    const bool allowed = ShowUpdateValue != 0 && !(previousDay == CheckToday() && dayCount >= DailyServerChecks);
    if (allowed) {
        if (previousDay != CheckToday())
            dayCount = 1;
        else
            ++dayCount;
        quietly([&] { store.WriteString(Section, QStringLiteral("LastUpdateCheck"), CheckToday()); });
        quietly([&] { store.WriteInteger(Section, QStringLiteral("LastUpdateCheckCount"), dayCount); });
    }
    if (stopped())
        return;
    quietly([&] { store.CommitChanges(); });
    if (!allowed || stopped())
        return;

    try {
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

        // At exit the check ends after the secure attempt: no second one.
        const TMakerReply posted = PostHttpsThenHttp(CheckEndpoint(), fields, RequestTimeoutMs, &Abort);
        if (posted.Https.Failed)
            AddCheckError(QStringLiteral("HTTPS Response:") + CR + posted.Https.Error);
        // A plain answer after a failed secure attempt clears every error so far.
        if (posted.Http.Made && !posted.Http.Failed)
            ClearCheckErrors();
        if (posted.Http.Failed)
            AddCheckError(QStringLiteral("HTTP Response:") + CR + posted.Http.Error);
        const QString& reply = posted.Body;
        const QStringList lines = SplitReplyLines(reply);

        if (reply.startsWith(QStringLiteral("ERROR")))
            AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
        if (!CheckHasErrors) {
            const QString result = lines.size() >= 4 ? ExtractTagValue(lines[3], QStringLiteral("result")) : QString();
            if (result != u"0" && result != u"1")
                AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
        }
        // No real version comes near this; the notice would spend seconds laying out the text.
        if (!CheckHasErrors && ExtractTagValue(lines.value(0), QStringLiteral("version")).size() > MaxVersionLength)
            AddCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));

        if (!CheckHasErrors) {
            LatestVersion = ExtractTagValue(lines.value(0), QStringLiteral("version"));
            DownloadURL = ExtractTagValue(lines.value(1), QStringLiteral("url"));
            store.BeginChanges();
            quietly([&] { store.WriteString(Section, QStringLiteral("CurrentVersion"), LatestVersion); });
            quietly([&] {
                store.WriteString(Section, QStringLiteral("CurrentURL"), ScrambleToHex(DownloadURL, DownloadUrlKey));
            });
            if (stopped())
                return;
            quietly([&] { store.CommitChanges(); });
            UpdateAvailable = LatestVersion != AppVersion && IsNumericVersion(LatestVersion) && ShowUpdateValue == 1
                && (previousDay != CheckToday() || dayCount <= DailyNotices);
        }
    } catch (const std::exception& e) {
        AddCheckError(typeName(e) + QStringLiteral(" Error:") + CR + messageOf(e));
    }
}

// One whole check; CheckFinished is its last step on every road.
void checkOnce(const std::atomic<bool>& Abort)
{
    try {
        checkSteps(Abort);
    } catch (const std::exception& e) {
        AddCheckError(typeName(e) + QStringLiteral(" Error:") + CR + messageOf(e));
    } catch (...) {
        AddCheckError(QStringLiteral("Error:") + CR + QStringLiteral("unknown failure"));
    }
    CheckFinished.store(true, std::memory_order_release);
}

} // namespace

TChecker::TChecker()
    : FRun(std::make_shared<TRun>())
{
}

TChecker::~TChecker()
{
    Stop();
}

void TChecker::Start()
{
    Stop();
    FRun = std::make_shared<TRun>();
    CheckFinished.store(false, std::memory_order_release);
    // The thread holds its own share of the run: it may outlive this object (see Stop).
    FThread = std::thread([run = FRun] {
        CheckFinished.store(false, std::memory_order_release);
        checkOnce(run->Abort);
        {
            const std::lock_guard<std::mutex> guard(run->Lock);
            run->Done = true;
        }
        run->Ended.notify_all();
    });
}

void TChecker::Execute()
{
    CheckFinished.store(false, std::memory_order_release);
    CheckNow();
}

void TChecker::CheckNow()
{
    checkOnce(FRun->Abort);
}

void TChecker::Stop()
{
    FRun->Abort.store(true, std::memory_order_release);
    if (!FThread.joinable())
        return;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(FRun->Lock);
        ended = FRun->Ended.wait_for(lock, StopWait, [this] { return FRun->Done; });
    }
    if (ended) {
        FThread.join();
    } else {
        // Only a system call that hangs (a disk that stopped answering) holds the check
        // this long after the abort; it ends by itself and writes nothing more.
        FThread.detach();
    }
}

namespace
{

// Declared after everything the check uses in this file, so that at the very end of the
// process it is destroyed, and its thread joined, first.
std::unique_ptr<TChecker> RunningChecker;

} // namespace

void StartUpdateCheck()
{
    RunningChecker = std::make_unique<TChecker>();
    RunningChecker->Start();
}

void StopUpdateCheck()
{
    RunningChecker.reset();
}
