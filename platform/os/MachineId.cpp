/*
 * Reads the system's machine id and derives a program-specific identifier from it. Every entry
 * point walks the same candidate list from idFiles, so the override variable replaces the defaults
 * for all of them. MachineId and MachineGuid treat any failure as empty; CheckedMachineGuid skips
 * files that do not exist but throws when files exist and none is valid.
 */
#include "platform/os/MachineId.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QStringList>

#include <stdexcept>

namespace os
{

namespace
{

QByteArray parseMachineId(const QByteArray& text)
{
    // The file holds 32 hex digits and a line end; "uninitialized" and all-zero ids are not ids.
    QByteArray digits = text;
    // Only one "\n" is dropped; "\r\n" or trailing spaces leave the size off 32 and reject the id.
    if (digits.endsWith('\n'))
        digits.chop(1);
    if (digits.size() != 32)
        return {};
    for (char c : digits) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return {};
    }
    const QByteArray bytes = QByteArray::fromHex(digits);
    // Sixteen zero bytes count 16 of '\0', equal to the size.
    if (bytes.count('\0') == bytes.size())
        return {};
    return bytes;
}

QByteArray readIdFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A valid file is 33 bytes; the 64-byte cap keeps longer junk failing the size check.
    return parseMachineId(f.read(64));
}

QStringList idFiles()
{
    const QByteArray over = qgetenv("SKERROW_MACHINE_ID_FILE");
    // The override replaces both defaults.
    if (!over.isEmpty())
        return { QFile::decodeName(over) };
    return { QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id") };
}

QString guidOf(const QByteArray& id)
{
    // HMAC-SHA256 keyed by the machine id over this program's own fixed id, shaped as a
    // version 4 UUID, in the way systemd derives application-specific machine ids.
    static const QByteArray appId = QByteArray::fromHex("6b1f3c0ea2d94e57b8c4215f9d07e3a1");
    QByteArray h = QMessageAuthenticationCode::hash(appId, id, QCryptographicHash::Sha256).left(16);
    // Sets the version nibble to 4 and the variant bits to 10: 0xA7 becomes 0x47.
    h[6] = char((h[6] & 0x0F) | 0x40);
    h[8] = char((h[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(h.toHex());
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20, 12);
}

} // namespace

QByteArray MachineId()
{
    for (const QString& path : idFiles()) {
        QByteArray id = readIdFile(path);
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString MachineGuid()
{
    const QByteArray id = MachineId();
    return id.isEmpty() ? QString() : guidOf(id);
}

QString CheckedMachineGuid()
{
    QString unusable;
    for (const QString& path : idFiles()) {
        if (!QFileInfo::exists(path))
            continue;
        const QByteArray id = readIdFile(path);
        if (!id.isEmpty())
            return guidOf(id);
        // The first unusable file is the one named in the error.
        if (unusable.isEmpty())
            unusable = path;
    }
    if (!unusable.isEmpty())
        throw std::runtime_error(("The machine id in " + unusable + " cannot be read").toStdString());
    return {};
}

} // namespace os
