#include "maker/ServiceReply.h"

#include "platform/rtl/StrUtils.h"

#include <QStringDecoder>

namespace
{

QByteArray CharsetOf(const QByteArray& ContentType)
{
    for (const QByteArray& Param : ContentType.split(';')) {
        const QByteArray P = Param.trimmed();
        if (!P.toLower().startsWith("charset="))
            continue;
        QByteArray Name = P.mid(8).trimmed();
        if (Name.size() >= 2 && Name.startsWith('"') && Name.endsWith('"'))
            Name = Name.mid(1, Name.size() - 2);
        return Name;
    }
    return {};
}

} // namespace

QString DecodeReply(const QByteArray& Body, const QByteArray& ContentType)
{
    const QByteArray Charset = CharsetOf(ContentType);
    if (!Charset.isEmpty()) {
        QStringDecoder Decoder(Charset.constData());
        if (Decoder.isValid())
            return Decoder.decode(Body);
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
    const QString Name = Tag.toLower();
    const QString Open = "<" + Name + ">";
    const QString Close = "</" + Name + ">";
    if (Line.size() < Open.size() + Close.size() || !Line.startsWith(Open) || !Line.endsWith(Close))
        return {};
    return Line.mid(Open.size(), Line.size() - Open.size() - Close.size());
}
