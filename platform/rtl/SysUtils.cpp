/*
 * Parses signed 32-bit integers from text. TryStrToInt does all the work, StrToInt turns its
 * failure into EConvertError, and StrToIntDef turns it into the fallback value.
 */
#include "platform/rtl/SysUtils.h"

namespace rtl
{

namespace
{

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t i = 0;
    // Only spaces are skipped, and only in front, so a trailing blank makes the text invalid.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    // The sign must come before the hex marker: "-$10" gives -16, while "$-10" fails.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // An empty text, or one holding only blanks, a sign or a marker, has no digits and fails.
    if (i == text.size())
        return false;

    // Decimal is limited to the signed range; hexadecimal takes all 32 bits.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t acc = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], hex);
        if (d < 0)
            return false;
        acc = acc * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // The check runs after each digit, so acc stays below 2^36 and cannot overflow 64 bits.
        if (acc > limit)
            return false;
    }
    const auto bits = static_cast<uint32_t>(acc);
    // The negation is done in unsigned arithmetic. "-2147483648" gives 0x80000000, the lowest
    // int32, and "$FFFFFFFF" gives -1.
    value = static_cast<int32_t>(negative ? (0u - bits) : bits);
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

} // namespace rtl
