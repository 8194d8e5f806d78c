#pragma once
// Lines of a text as the program's files have them: a line ends at CR LF, LF or CR, and a
// line end after the last line adds no empty line.

#include <string_view>
#include <vector>

namespace rtl
{

// Views into text, in order; linear in the length of the text.
inline std::vector<std::u16string_view> SplitLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        ++i;
        if (c == u'\r' && i < text.size() && text[i] == u'\n')
            ++i;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace rtl
