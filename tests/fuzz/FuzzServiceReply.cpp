// The maker's reply as the program reads it: a content type and a body (split at the
// first NUL byte), decoded by its charset, broken into lines, each line read for tags.

#include "maker/ServiceReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray contentType = nul < 0 ? QByteArray("text/plain") : input.left(nul);
    const QByteArray body = nul < 0 ? input : input.mid(nul + 1);

    const QString text = DecodeReply(body, contentType);
    const QStringList lines = SplitReplyLines(text);
    qsizetype total = 0;
    for (const QString& line : lines) {
        if (line.contains('\r') || line.contains('\n'))
            std::abort();
        total += line.size();
        for (const char* tag : { "version", "url", "Result" }) {
            const QString value = ExtractTagValue(line, QString::fromLatin1(tag));
            if (value.size() > line.size())
                std::abort();
        }
    }
    if (total > text.size())
        std::abort();
    return 0;
}
