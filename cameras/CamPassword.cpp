/*
 * Wraps the platform's per-user data protection for the list file's password field: passwords are
 * encoded as UTF-8 before protecting and decoded from UTF-8 after unprotecting.
 */
#include "cameras/CamPassword.h"

#include "platform/os/DataProtection.h"

QString ProtectPassword(const QString& password)
{
    if (password.isEmpty())
        return {};
    return os::ProtectData(password.toUtf8());
}

QString UnprotectPassword(const QString& stored)
{
    if (!os::IsProtectedData(stored))
        return stored;
    const auto secret = os::UnprotectData(stored);
    return secret ? QString::fromUtf8(*secret) : QString();
}

bool IsProtectedPassword(const QString& stored)
{
    return os::IsProtectedData(stored);
}
