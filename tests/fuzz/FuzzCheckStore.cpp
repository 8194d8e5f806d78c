// The update check's stored text: the INI file's bytes as the store parses them, and a
// stored download link as it is unscrambled. A parsed file written back parses the same.

#include "update/CheckSettings.h"
#include "update/IniText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray again = FormatIniText(ParseIniText(input));
    if (FormatIniText(ParseIniText(again)) != again)
        std::abort();
    const QString link = UnscrambleFromHex(QString::fromUtf8(input), DownloadUrlKey);
    if (UnscrambleFromHex(ScrambleToHex(link, DownloadUrlKey), DownloadUrlKey) != link)
        std::abort();
    return 0;
}
