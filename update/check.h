#pragma once
// The update check: once per start, on a thread of its own, it asks the maker's server
// which version is current (at most five server checks a day, none while notifications
// are switched off), stores what a valid reply names and decides whether the new-version
// notice is shown. The check's thread writes the results below and then sets
// CheckFinished (release); the user-interface thread reads them, and uses CheckSettings,
// only after it has seen CheckFinished set (acquire).

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// User-interface thread only: 1 once the timer has started the check.
extern int CheckStarted;
extern std::atomic<bool> CheckFinished;
extern bool UpdateMenuEnabled;
// The stored ShowUpdate of this run (1 when absent or unreadable).
extern int ShowUpdateValue;
// The notice is to be shown.
extern bool UpdateAvailable;
// The version and download link of the last valid reply; DownloadURL starts each run as
// the stored link.
extern QString LatestVersion;
extern QString DownloadURL;

// The error entries of the current check, joined by two CR characters.
extern QString CheckErrorLog;
extern bool CheckHasErrors;

// A message of blanks and control characters only changes nothing.
void AddCheckError(const QString& Message);
void ClearCheckErrors();

// The day the daily limit counts by. Tests set it; nullptr restores the local date.
using TCheckClock = std::function<QDate()>;
void SetCheckClock(TCheckClock Clock);
// Today as the check stores and compares it: the date in the short date format of the
// user's default locale (os::UserDefaultLocale, the category the request's locale name
// follows too).
QString CheckToday();

// The version text, every "." removed, reads as a signed 32-bit integer.
bool IsNumericVersion(const QString& Version);

class TChecker
{
public:
    TChecker();
    // Stops the check as Stop does.
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    // Runs Execute on the checker's own thread.
    void Start();
    // Clears CheckFinished and runs CheckNow.
    void Execute();
    // One whole check; lets no failure escape and sets CheckFinished as its last step.
    void CheckNow();
    // Ends a transfer or a read of the store under way at once (no retry and no further
    // write follows) and waits for the thread, at most a second: a thread still held up
    // then (by a write to a disk that stopped answering) is left to end by itself.
    void Stop();

private:
    struct TRun;
    std::shared_ptr<TRun> FRun;
    std::thread FThread;
};

// The one check of a run, started by the main window's timer; StopUpdateCheck ends it
// at exit, before anything it uses goes away. Both on the user-interface thread.
void StartUpdateCheck();
void StopUpdateCheck();
