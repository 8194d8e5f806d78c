/*
 * The single inline function builds the whole image in one zero-filled buffer and writes it with
 * one call. It returns false when the file cannot be opened or when fewer bytes than the buffer
 * holds were written.
 */
#pragma once
// Writes a minimal ELF file whose only content is one section, so tests can give the
// version reader any block they like.

#include <QFile>
#include <QString>

#include <cstring>
#include <elf.h>
#include <string>
#include <vector>

inline bool WriteElfWithSection(const QString& path, const std::string& sectionName, const std::vector<uint8_t>& data)
{
    // Layout: header, the section's bytes, the name table, then three section headers.
    const std::string names = std::string("\0", 1) + sectionName + std::string("\0.shstrtab\0", 11);
    const size_t dataOffset = sizeof(Elf64_Ehdr);
    const size_t namesOffset = dataOffset + data.size();
    // Rounds up to a multiple of 8 so the section headers start aligned. For example, a 64-byte
    // header, 5 data bytes and a 15-byte table end at 84, so the headers start at 88.
    const size_t headersOffset = (namesOffset + names.size() + 7) & ~size_t(7);

    Elf64_Ehdr eh {};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_shoff = headersOffset;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    // Section 2 is the name table, so tools resolve the sh_name offsets through it.
    eh.e_shstrndx = 2;

    // Entry 0 stays all zero, as ELF requires for the null section. Only entries 1 and 2 are
    // filled.
    Elf64_Shdr sh[3] {};
    sh[1].sh_name = 1;
    sh[1].sh_type = SHT_PROGBITS;
    sh[1].sh_flags = SHF_ALLOC;
    sh[1].sh_offset = dataOffset;
    sh[1].sh_size = data.size();
    sh[1].sh_addralign = 1;
    sh[2].sh_name = static_cast<Elf64_Word>(1 + sectionName.size() + 1);
    sh[2].sh_type = SHT_STRTAB;
    sh[2].sh_offset = namesOffset;
    sh[2].sh_size = names.size();
    sh[2].sh_addralign = 1;

    // Zero-filling makes the alignment gap before the headers all zero bytes.
    std::vector<char> file(headersOffset + sizeof sh, '\0');
    std::memcpy(file.data(), &eh, sizeof eh);
    // The copy is skipped for an empty block, so an empty vector's data pointer is never used as a
    // source.
    if (!data.empty())
        std::memcpy(file.data() + dataOffset, data.data(), data.size());
    std::memcpy(file.data() + namesOffset, names.data(), names.size());
    std::memcpy(file.data() + headersOffset, sh, sizeof sh);

    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && f.write(file.data(), qint64(file.size())) == qint64(file.size());
}
