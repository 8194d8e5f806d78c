#pragma once
// The program file's version block, read the way the Windows version API reads a
// version resource: the block lives in the ELF section VersionSectionName, written by
// the build in the VS_VERSIONINFO layout (see VersionBlockWriter.h).
// Failures return 0 / false and leave the reason in errno.

#include <QString>

#include <cstdint>

namespace os
{

inline constexpr char VersionSectionName[] = ".skerrow_version";

// The size in bytes of the file's version block; 0 on failure (errno: the open's error,
// ENOEXEC for a file that is not ELF, ENODATA for a file without a block).
uint32_t GetFileVersionInfoSize(const QString& fileName);

// Copies up to size bytes of the file's version block into data.
bool GetFileVersionInfo(const QString& fileName, uint32_t size, void* data);

// Looks subBlock up in a block of blockSize bytes: "\" names the fixed part, and each
// further "\Name" a child, matched without regard to case; empty names are skipped, so a
// trailing "\" changes nothing. On success value points into the block and length counts
// characters for a text value, bytes for a binary one. On failure errno is ENODATA.
bool VerQueryValue(
    const void* block, uint32_t blockSize, const QString& subBlock, const void** value, uint32_t* length);

} // namespace os
