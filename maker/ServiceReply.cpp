/*
 * Turns a reply body into text using the charset its content type names, falling back to UTF-8. It
 * also splits text into lines and takes the value out of a line wrapped in one lower-case tag
 * pair.
 */
#include "maker/ServiceReply.h"

#include "platform/rtl/StrUtils.h"

#include <QStringDecoder>

namespace
{

// Returns the value of the first parameter whose name matches "charset=" in any case, with one
// pair of surrounding quotes removed. For example, text/plain; Charset="ISO-8859-1" gives
// ISO-8859-1. Returns empty when there is no such parameter.
QByteArray CharsetOf(const QByteArray& ContentType)
{
    for (const QByteArray& param : ContentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (!p.toLower().startsWith("charset="))
            continue;
        QByteArray name = p.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        return name;
    }
    return {};
}

} // namespace

QString DecodeReply(const QByteArray& Body, const QByteArray& ContentType)
{
    const QByteArray charset = CharsetOf(ContentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // An unknown charset name gives an invalid decoder, so the body is then read as UTF-8
        // below.
        if (decoder.isValid())
            return decoder.decode(Body);
    }
    return QString::fromUtf8(Body);
}

QStringList SplitReplyLines(const QString& Text)
{
    return rtl::SplitLines(Text);
}

QString ExtractTagValue(const QString& Line, const QString& Tag)
{
    if (Line.isEmpty() || Tag.isEmpty())
        return {};
    const QString name = Tag.toLower();
    const QString open = "<" + name + ">";
    const QString close = "</" + name + ">";
    // Only the tag is lower-cased, not the line, so "<VER>1</VER>" gives nothing for tag "ver".
    // The size check keeps the length passed to mid from going negative.
    if (Line.size() < open.size() + close.size() || !Line.startsWith(open) || !Line.endsWith(close))
        return {};
    return Line.mid(open.size(), Line.size() - open.size() - close.size());
}
