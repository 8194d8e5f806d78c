#pragma once
// The language window's pictures: flags of the languages and its button pictures, by
// index, and the flag table that gives each language name its picture.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace LanguagePicture
{
constexpr int Unknown = 0; // "xx": any name outside the flag table
constexpr int English = 1;
constexpr int TickButton = 32;
constexpr int Copy = 33;
constexpr int Flag = 34;
} // namespace LanguagePicture

// The names of the 39 pictures in index order ("xx", "english", "de", ...).
const QStringList& LanguagePictureNames();

// The picture of a language name: exactly equal to a name of the flag table (letter
// case counts), else LanguagePicture::Unknown.
int LanguagePictureIndex(const QString& LanguageName);

// The picture at that index; a null icon outside the list.
QIcon LanguagePictureIcon(int Index);
