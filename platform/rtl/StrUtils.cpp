/*
 * Adapts the TextLines.h helpers to QString: each call views the string's UTF-16 storage directly
 * and copies every resulting piece back into a new QString. The file also provides two character
 * helpers that act on ASCII only.
 */
#include "platform/rtl/StrUtils.h"

#include "platform/rtl/TextLines.h"

namespace rtl
{

namespace
{

std::u16string_view view(const QString& text)
{
    // The view borrows text's buffer, so it must not outlive text; each caller here uses it only
    // within the call.
    return { QStringView(text).utf16(), static_cast<size_t>(text.size()) };
}

QString fromView(std::u16string_view part)
{
    return QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size()));
}

} // namespace

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    for (const std::u16string_view line : SplitLines(view(text)))
        lines.append(fromView(line));
    return lines;
}

QString TrimControls(const QString& text)
{
    return fromView(TrimControls(view(text)));
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // ASCII letters only: a wider case mapping would read some ligatures as digits.
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString LowerAscii(QString text)
{
    // text was taken by value, so changing its characters leaves the caller's string unchanged.
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

} // namespace rtl
