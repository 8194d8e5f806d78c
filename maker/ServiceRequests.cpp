#include "maker/ServiceRequests.h"

#include "maker/ServiceReply.h"
#include "platform/net/HttpPost.h"
#include "platform/os/Locale.h"
#include "platform/os/MachineId.h"

#include <exception>

namespace
{

void AppendFormEncoded(QByteArray& Out, const QString& Text)
{
    static const char Digits[] = "0123456789ABCDEF";
    for (const char Ch : Text.toUtf8()) {
        const auto B = static_cast<unsigned char>(Ch);
        if ((B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z') || (B >= '0' && B <= '9') || B == '*' || B == '-'
            || B == '.' || B == '_') {
            Out.append(Ch);
        } else if (B == ' ') {
            Out.append('+');
        } else {
            Out.append('%').append(Digits[B >> 4]).append(Digits[B & 0x0F]);
        }
    }
}

} // namespace

QByteArray EncodeForm(const QStringList& Fields)
{
    QByteArray Out;
    for (const QString& Line : Fields) {
        const qsizetype Eq = Line.indexOf('=');
        if (Eq < 0)
            continue;
        if (!Out.isEmpty())
            Out.append('&');
        AppendFormEncoded(Out, Line.left(Eq));
        Out.append('=');
        AppendFormEncoded(Out, Line.mid(Eq + 1));
    }
    return Out;
}

QString PostForm(const QString& Address, const QStringList& Fields, int TimeoutMs, const std::atomic<bool>* Abort)
{
    net::THttpPostRequest Request;
    Request.Url = Address;
    Request.Body = EncodeForm(Fields);
    Request.TimeoutMs = TimeoutMs;
    Request.Abort = Abort;
    if (Address.toLower().startsWith("https://")) {
        Request.ContentType = "application/x-www-form-urlencoded; charset=utf-8";
        Request.ConnectionClose = true;
        Request.HttpsOnly = true;
    } else {
        Request.ContentType = "application/x-www-form-urlencoded";
        Request.FailOnHttpError = true;
    }
    const net::THttpReply Reply = net::HttpPost(Request);
    return DecodeReply(Reply.Body, Reply.ContentType);
}

QString GetUserLocaleName()
{
    try {
        const QString Name = os::GetUserLocaleName();
        return Name.isEmpty() ? QStringLiteral("xx") : Name;
    } catch (const std::exception&) {
        return QStringLiteral("xx");
    }
}

QString GetMachineGuid()
{
    return os::CheckedMachineGuid();
}
