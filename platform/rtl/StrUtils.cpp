#include "platform/rtl/StrUtils.h"

#include "platform/rtl/TextLines.h"

namespace rtl
{

namespace
{

std::u16string_view view(const QString& text)
{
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

QString LowerAscii(QString text)
{
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

} // namespace rtl
