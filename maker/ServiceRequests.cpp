/*
 * Builds and sends the maker's form POST. Each "name=value" string is form-encoded into one body,
 * sent with settings chosen by the address scheme, and the reply is decoded to text through
 * DecodeReply. Also supplies the locale and machine-id fields of a request.
 */
#include "maker/ServiceRequests.h"

#include "maker/ServiceReply.h"
#include "platform/net/HttpPost.h"
#include "platform/os/Locale.h"
#include "platform/os/MachineId.h"

#include <exception>

namespace
{

// Appends the UTF-8 bytes of Text in form encoding. For example, "a b/é" becomes "a+b%2F%C3%A9".
void AppendFormEncoded(QByteArray& Out, const QString& Text)
{
    static const char digits[] = "0123456789ABCDEF";
    for (const char ch : Text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-'
            || b == '.' || b == '_') {
            Out.append(ch);
        } else if (b == ' ') {
            Out.append('+');
        } else {
            // The high nibble comes first, then the low one, so byte 0x2F gives "%2F".
            Out.append('%').append(digits[b >> 4]).append(digits[b & 0x0F]);
        }
    }
}

} // namespace

QByteArray EncodeForm(const QStringList& Fields)
{
    QByteArray out;
    for (const QString& line : Fields) {
        // Only the first "=" splits the line, so "k=a=b" sends key k with value "a=b"; a line
        // without "=" adds nothing, not even an "&".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (!out.isEmpty())
            out.append('&');
        AppendFormEncoded(out, line.left(eq));
        out.append('=');
        AppendFormEncoded(out, line.mid(eq + 1));
    }
    return out;
}

QString PostForm(const QString& Address, const QStringList& Fields, int TimeoutMs, const std::atomic<bool>* Abort)
{
    net::THttpPostRequest request;
    request.Url = Address;
    request.Body = EncodeForm(Fields);
    request.TimeoutMs = TimeoutMs;
    request.Abort = Abort;
    if (Address.toLower().startsWith("https://")) {
        request.ContentType = "application/x-www-form-urlencoded; charset=utf-8";
        request.ConnectionClose = true;
        request.HttpsOnly = true;
    } else {
        request.ContentType = "application/x-www-form-urlencoded";
        request.FailOnHttpError = true;
    }
    const net::THttpReply reply = net::HttpPost(request);
    return DecodeReply(reply.Body, reply.ContentType);
}

QString GetUserLocaleName()
{
    try {
        const QString name = os::GetUserLocaleName();
        // An empty name and any std::exception from the lookup both give "xx".
        return name.isEmpty() ? QStringLiteral("xx") : name;
    } catch (const std::exception&) {
        return QStringLiteral("xx");
    }
}

QString GetMachineGuid()
{
    return os::CheckedMachineGuid();
}
