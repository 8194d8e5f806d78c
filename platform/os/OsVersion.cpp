/*
 * Builds the operating-system description from an os-release name, uname's kernel release and the
 * pointer width. systemName tries two os-release files in turn, preferring PRETTY_NAME to NAME in
 * each; FormatOsDescription turns up to three leading kernel numbers into version, minor and
 * build, with 0 for any missing.
 */
#include "platform/os/OsVersion.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace os
{

namespace
{

constexpr qint64 MaxOsReleaseBytes = qint64 { 64 } * 1024;

// One value of an os-release file, its quotes removed.
QString osReleaseValue(const QByteArray& text, const QString& key)
{
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The first line with exactly this key and "=" wins.
        if (!line.startsWith(key + u'='))
            continue;
        QString value = line.mid(key.size() + 1);
        // Quotes go only as a matching pair: "\"Debian 12\"" gives Debian 12, while a lone quote
        // stays.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

QString systemName()
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Capped so a huge file is never read whole.
        const QByteArray text = f.read(MaxOsReleaseBytes);
        for (const char* key : { "PRETTY_NAME", "NAME" }) {
            // An empty value falls through to the next key, then to the next file.
            QString value = osReleaseValue(text, QString::fromLatin1(key));
            if (!value.isEmpty())
                return value;
        }
    }
    return QStringLiteral("Linux");
}

} // namespace

QString FormatOsDescription(const QString& Name, std::string_view KernelRelease, int PointerBits)
{
    // "6.1.0-18-amd64" captures 6, 1 and 0; "5" captures only 5, and the empty groups read as 0.
    static const QRegularExpression numbers(QStringLiteral(R"(^(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
    const auto m = numbers.match(QString::fromUtf8(KernelRelease.data(), static_cast<qsizetype>(KernelRelease.size())));
    auto number = [&m](int i) { return m.hasMatch() ? m.captured(i).toInt() : 0; };
    // One pass, so a name holding "%2" stays as it is.
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5-bit Edition)")
        .arg(Name, QString::number(number(1)), QString::number(number(2)), QString::number(number(3)),
            QString::number(PointerBits));
}

QString OsDescription()
{
    struct utsname u {
    };
    // A failed uname gives an empty release, so every number is 0.
    const std::string_view release = ::uname(&u) == 0 ? std::string_view(u.release) : std::string_view();
    return FormatOsDescription(systemName(), release, static_cast<int>(sizeof(void*) * 8));
}

} // namespace os
