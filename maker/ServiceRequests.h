#pragma once
// Talking to the maker's web server: the form POST of the update check and the
// feedback window, and the locale and machine fields of a request. The addresses are in
// MakerAddress.h. Nothing here shows anything to the user.

#include <QString>
#include <QStringList>

#include <atomic>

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

// The user's locale as "ll-CC", "xx" when it is not known.
QString GetUserLocaleName();

// This machine's identifier for this program; empty when the machine has no id. Raises
// when an id file exists but cannot be read or holds no valid id.
QString GetMachineGuid();
