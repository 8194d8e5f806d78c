/*
 * Implements Format for string arguments with a single-pass parser over the format text.
 * TParser::Run copies plain characters and hands each '%' to Specifier. Specifier reads the index,
 * alignment, width and precision, takes the next argument, and pads or cuts it. FPos is the read
 * position in the format and FNext the next argument to use; an explicit index moves FNext, so
 * later specifiers continue from there. Errors are raised as EConvertError, with the format turned
 * into UTF-8 for the message.
 */
#include "platform/rtl/Format.h"

#include <cstddef>

namespace rtl
{

namespace
{

// A pair of surrogates combines into one code point, and a lone surrogate becomes U+FFFD, so every
// UTF-16 unit maps to encodable output.
std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD; // a lone surrogate
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

class TParser
{
public:
    TParser(std::u16string_view format, const std::vector<std::u16string>& args)
        : FFormat(format)
        , FArgs(args)
    {
    }

    std::u16string Run()
    {
        std::u16string out;
        while (FPos < FFormat.size()) {
            const char16_t c = FFormat[FPos++];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (peek() == u'%') {
                ++FPos;
                out += u'%';
                continue;
            }
            out += Specifier();
        }
        return out;
    }

private:
    // Returns zero at the end of the format, which no specifier character matches.
    char16_t peek() const { return FPos < FFormat.size() ? FFormat[FPos] : u'\0'; }

    [[noreturn]] void invalid() const
    {
        throw EConvertError("Format '" + toUtf8(FFormat) + "' invalid or incompatible with argument");
    }

    [[noreturn]] void missing() const { throw EConvertError("No argument for format '" + toUtf8(FFormat) + "'"); }

    // Digits, or "*" (which takes an integer argument, never a string here); -1 when absent.
    int number()
    {
        // A "*" never succeeds. With no argument left it reports a missing argument; otherwise it
        // reports an incompatible one.
        if (peek() == u'*') {
            ++FPos;
            if (FNext >= FArgs.size())
                missing();
            invalid();
        }
        if (!isDigit(peek()))
            return -1;
        int n = 0;
        while (isDigit(peek())) {
            // Digits past the cap are still consumed, so a huge width stays below ten million
            // instead of overflowing int.
            if (n < 1'000'000)
                n = n * 10 + (FFormat[FPos] - u'0');
            ++FPos;
        }
        return n;
    }

    std::u16string Specifier()
    {
        int width = number();
        // A number followed by ':' is an index, not a width: "%1:s" sets FNext to 1, and "%:s"
        // sets it to 0.
        if (peek() == u':') {
            ++FPos;
            FNext = width < 0 ? 0 : static_cast<size_t>(width);
            width = -1;
        }
        bool left = false;
        if (peek() == u'-') {
            ++FPos;
            left = true;
        }
        // The width is read again after an index or a '-'. In "%-8s" the first number() found
        // nothing and this one reads 8; in "%1:8s" it reads the 8 after the index.
        if (width < 0 || left)
            width = number();
        int precision = -1;
        if (peek() == u'.') {
            ++FPos;
            precision = number();
            // A bare '.' means precision 0, which cuts the value to nothing.
            if (precision < 0)
                precision = 0;
        }
        if (FPos >= FFormat.size())
            invalid();
        const char16_t type = FFormat[FPos++];
        // The type letter is checked before the argument is taken, yet a missing argument is
        // reported first, as it is for "*".
        if (type != u's' && type != u'S') {
            if (FNext >= FArgs.size())
                missing();
            invalid();
        }
        if (FNext >= FArgs.size())
            missing();
        std::u16string value = FArgs[FNext++];
        // Precision cuts the value to that many UTF-16 units, then width pads it with blanks:
        // "%5.2s" on "abcd" gives "   ab", and "%-5.2s" gives "ab   ".
        if (precision >= 0 && static_cast<size_t>(precision) < value.size())
            value.resize(static_cast<size_t>(precision));
        if (width > 0 && static_cast<size_t>(width) > value.size()) {
            const std::u16string pad(static_cast<size_t>(width) - value.size(), u' ');
            value = left ? value + pad : pad + value;
        }
        return value;
    }

    std::u16string_view FFormat;
    // FArgs is a reference to the caller's vector, and the parser lasts only for the one Format
    // call that creates it.
    const std::vector<std::u16string>& FArgs;
    size_t FPos = 0;
    size_t FNext = 0;
};

} // namespace

std::u16string Format(std::u16string_view format, const std::vector<std::u16string>& args)
{
    return TParser(format, args).Run();
}

} // namespace rtl
