#pragma once
// Reads the string table of a program file's version block.

#include <QString>

#include <cstdint>

struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Fills Data from the first translation's string table of FileName's version block.
// A key the table lacks leaves its field as it was. Raises os::EOSError when the file
// has no block or the block has no translation; no field is set before that.
void ReadExeVersionData(const QString& FileName, TEXEVersionData& Data);

// The same from a block already in memory.
void ReadVersionBlockStrings(const void* block, uint32_t blockSize, TEXEVersionData& Data);

// The file version's high 32 bits (major << 16 | minor) from the block's fixed part;
// all bits set when the file has no block or the block no fixed part.
uint32_t GetFileVersion(const QString& FileName);
