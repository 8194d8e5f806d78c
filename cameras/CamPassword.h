#pragma once
// The two directions of the password field of the camera list file.

#include <QString>

// The stored form of a camera password: empty for an empty password, else one line in
// the per-user protected form. Raises os::EDataProtection when no key can be had.
QString ProtectPassword(const QString& password);

// The password of a stored value. A value not in the protected form is a plain password
// and comes back unchanged. A protected value that cannot be turned back here (written
// by another user or on another machine, or damaged) gives an empty password, never
// the protected text itself.
QString UnprotectPassword(const QString& stored);

// Whether a stored value is in the protected form (whether or not it can be turned back here).
bool IsProtectedPassword(const QString& stored);
