// Build step: writes a C++ source file that places the program's version block in
// its own ELF section. Arguments: <output.cpp> <section> <version> then KEY=VALUE
// pairs for the string table, in the order they are to be stored.

#include "platform/os/VersionBlockWriter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace
{

// The pairs come from the build script in UTF-8; the block holds UTF-16.
std::u16string toUtf16(const std::string& s)
{
    std::u16string out;
    // The lead byte alone sets how many bytes follow. A sequence cut short by the end of the text
    // keeps the bits read so far.
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        size_t extra = 0;
        // Bytes from 0xF0 start four-byte sequences, from 0xE0 three-byte ones and from 0xC0
        // two-byte ones. Any other byte, a stray continuation byte included, is taken as a code of
        // its own.
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        ++i;
        for (size_t k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        // Code points above U+FFFF become a surrogate pair. For U+1F600, the subtraction leaves
        // 0xF600, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The tool exits with 2 for a usage error and with 1 for a failure while building or writing.
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " OUTPUT.cpp SECTION VERSION [KEY=VALUE]...\n";
        return 2;
    }
    try {
        os::VersionBlockSpec spec;
        spec.Fixed = os::FixedInfoFromVersion(argv[3]);
        os::VersionStringTable table;
        // The table key and the Translation pair below name the same language and code page, so a
        // reader that finds the table through the translation needs the two to agree.
        table.Key = u"040904B0";
        for (int i = 4; i < argc; ++i) {
            const std::string pair = argv[i];
            const auto eq = pair.find('=');
            // An empty key is refused, but an empty value is allowed. Only the first '=' splits,
            // so a value may itself contain '='.
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "not KEY=VALUE: " << pair << "\n";
                return 2;
            }
            table.Strings.emplace_back(toUtf16(pair.substr(0, eq)), toUtf16(pair.substr(eq + 1)));
        }
        spec.Tables.push_back(table);
        spec.Translations.emplace_back(0x0409, 0x04B0);
        const std::vector<uint8_t> block = os::BuildVersionBlock(spec);

        const std::string output = argv[1];
        // Output goes to a .tmp file that is renamed at the end, so a failed run leaves any
        // earlier output file as it was.
        std::ofstream out(output + ".tmp", std::ios::binary | std::ios::trunc);
        // The array is placed in the section named on the command line. The used attribute keeps
        // it in the object although nothing refers to it, and aligned(4) gives the block the
        // 4-byte alignment its layout is built on.
        out << "// Generated at build time: the program's version block.\n"
            << "extern const unsigned char skerrow_version_block[];\n"
            << "__attribute__((section(\"" << argv[2] << "\"), used, aligned(4)))\n"
            << "const unsigned char skerrow_version_block[" << block.size() << "] = {";
        for (size_t i = 0; i < block.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << unsigned(block[i]) << ",";
        out << "\n};\n";
        out.close();
        if (!out || std::rename((output + ".tmp").c_str(), output.c_str()) != 0) {
            std::cerr << "cannot write " << output << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
