#pragma once
// Talking to the maker's web server: the form POST of the update check and the
// feedback window, the check's error text, the reader of one tagged reply line, and the
// locale and machine fields of a request. Nothing here shows anything to the user.

#include <QString>
#include <QStringList>

#include <atomic>

// The maker's host followed by "/php/check2.php", without scheme.
QString CheckEndpoint();

// POSTs the "name=value" lines (lines without "=" are skipped) to the address and
// returns the body of the response. "https://" addresses send "Connection: close" and
// return the body whatever the status; other addresses raise on a 4xx or 5xx status.
// Bounded by TimeoutMs for the connection and TimeoutMs for the response, counted from
// the moment the request is sent. When Abort is given and becomes
// true the transfer ends at once and raises. Every failure raises std::runtime_error
// with the text of the failure.
QString PostForm(
    const QString& Address, const QStringList& Fields, int TimeoutMs, const std::atomic<bool>* Abort = nullptr);

// The form encoding of the fields: UTF-8, a blank as "+", ASCII letters, digits and
// "*-._" as they are, everything else "%XX"; pairs joined by "&".
QByteArray EncodeForm(const QStringList& Fields);

// The error entries of the current update check, joined by two CR characters.
extern QString CheckErrorLog;
extern bool CheckHasErrors;

// A message of blanks and control characters only changes nothing.
void AddCheckError(const QString& Message);
void ClearCheckErrors();

// The text between "<tag>" and "</tag>" (the tag lower-cased) when the untrimmed line
// begins and ends with them; otherwise empty.
QString ExtractTagValue(const QString& Line, const QString& Tag);

// The user's locale as "ll-CC", "xx" when it is not known.
QString GetUserLocaleName();

// This machine's identifier for this program; empty when the machine has no id. Raises
// when an id file exists but cannot be read or holds no valid id.
QString GetMachineGuid();
