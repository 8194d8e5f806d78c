#pragma once
// Lines of a text as the program's files have them: a line ends at CR LF, LF or CR, and a
// line end after the last line adds no empty line. And the trimming those files use.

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

// The text without the characters of codes 0 to 32 (blanks and controls) at either end.
inline std::u16string_view TrimControls(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] <= 0x20)
        ++begin;
    while (end > begin && text[end - 1] <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

} // namespace rtl
