#pragma once
// Protection of small secrets at rest: only the same user on the same machine can turn
// a protected text back. A random 32-byte key lives in an owner-only file under the
// per-user data root; the key actually used is derived from it, the machine id and the
// user id, and seals the secret with an authenticated cipher (secretbox).

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace os
{

// A key that cannot be made or read; what() is the text shown to the user.
class EDataProtection : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "<UserDataRoot>/skerrow/data-protection.key".
QString DataProtectionKeyPath();

// The mark that starts every protected text.
inline constexpr char ProtectedDataMarker[] = "skerrow-protected:v1:";

// The marker followed by URL-safe base64 of nonce and sealed secret: one line with no
// "|", "=" or blank. Creates the key file on first use; raises EDataProtection when the
// key file cannot be made, is not the user's own, or others may read it.
QString ProtectData(const QByteArray& secret);

// Whether text carries the protected form's marker.
bool IsProtectedData(const QString& text);

// The secret of a text made by ProtectData; nullopt when the text is not in that form
// or cannot be turned back here (another user's or machine's, damaged, no usable key).
// Never creates a key.
std::optional<QByteArray> UnprotectData(const QString& text);

} // namespace os
