#include "platform/os/MachineId.h"

#include <QFile>
#include <QMessageAuthenticationCode>

namespace os
{

namespace
{

QByteArray parseMachineId(const QByteArray& text)
{
    // The file holds 32 hex digits and a line end; "uninitialized" and all-zero ids are not ids.
    QByteArray digits = text;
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
    if (bytes.count('\0') == bytes.size())
        return {};
    return bytes;
}

QByteArray readIdFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMachineId(f.read(64));
}

} // namespace

QByteArray MachineId()
{
    const QByteArray over = qgetenv("SKERROW_MACHINE_ID_FILE");
    if (!over.isEmpty())
        return readIdFile(QFile::decodeName(over));
    QByteArray id = readIdFile(QStringLiteral("/etc/machine-id"));
    if (id.isEmpty())
        id = readIdFile(QStringLiteral("/var/lib/dbus/machine-id"));
    return id;
}

QString MachineGuid()
{
    const QByteArray id = MachineId();
    if (id.isEmpty())
        return {};
    // HMAC-SHA256 keyed by the machine id over this program's own fixed id, shaped as a
    // version 4 UUID, in the way systemd derives application-specific machine ids.
    static const QByteArray appId = QByteArray::fromHex("6b1f3c0ea2d94e57b8c4215f9d07e3a1");
    QByteArray h = QMessageAuthenticationCode::hash(appId, id, QCryptographicHash::Sha256).left(16);
    h[6] = char((h[6] & 0x0F) | 0x40);
    h[8] = char((h[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(h.toHex());
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20, 12);
}

} // namespace os
