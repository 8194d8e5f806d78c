/*
 * Maps language names to picture indexes and indexes to icons. The flag table gives a name its
 * index, LanguagePictureNames gives that index a base file name, and LanguagePictureIcon turns the
 * name into an SVG icon, taking the language pictures' folder before the general icon folder.
 */
#include "language/LanguagePictures.h"

#include "resources/Resources.h"

#include <QFileInfo>

namespace
{

// One language name with the index of its picture in LanguagePictureNames: "German" gives 2, which
// names "de" and so "de.svg".
struct TFlagRow {
    const char* Name;
    int Picture;
};

// Looked up in this order; the first equal name counts.
const TFlagRow FlagTable[] = {
    { "English", 1 },
    { "German", 2 },
    { "French", 3 },
    { "Turkish", 4 },
    { "Albanian", 5 },
    { "Arabic", 6 },
    { "Bulgarian", 7 },
    { "ChineseSimplified", 8 },
    { "ChineseTraditional", 9 },
    { "Czech", 10 },
    { "Dutch", 11 },
    { "Finnish", 12 },
    { "Greek", 13 },
    { "Hebrew", 14 },
    { "Hungarian", 15 },
    { "Italian", 16 },
    { "Japanese", 17 },
    { "Korean", 18 },
    { "Persian", 19 },
    { "Polish", 20 },
    { "PortugueseBrazil", 21 },
    { "PortuguesePortugal", 22 },
    { "Romanian", 23 },
    { "Russian", 24 },
    { "Slovenian", 25 },
    { "Spanish", 26 },
    { "Swedish", 27 },
    { "Ukrainian", 28 },
    { "Vietnamese", 29 },
    { "Slovak", 30 },
    { "Abkhazian", 35 },
    { "Norwegian", 36 },
    { "Catalan", 37 },
    { "Hindi", 38 },
};

} // namespace

const QStringList& LanguagePictureNames()
{
    // A name's position in this list is its index, matching FlagTable's numbers and the
    // LanguagePicture constants: 32 is "tick_button" and 34 is "flag".
    static const QStringList names = { "xx", "english", "de", "fr", "tr", "al", "sa", "bg", "cn", "tw", "cz", "nl",
        "fi", "gr", "il", "hu", "it", "jp", "kr", "ir", "pl", "br", "pt", "ro", "ru", "si", "es", "se", "ua", "vi",
        "sk", "us", "tick_button", "copy", "flag", "ab", "no", "ca", "in" };
    return names;
}

// A linear scan with an exact, case-sensitive comparison, so "german" falls through to Unknown (0,
// "xx").
int LanguagePictureIndex(const QString& LanguageName)
{
    for (const TFlagRow& row : FlagTable)
        if (LanguageName == QLatin1String(row.Name))
            return row.Picture;
    return LanguagePicture::Unknown;
}

QIcon LanguagePictureIcon(int Index)
{
    const QStringList& names = LanguagePictureNames();
    // With 39 names, index 39 is already outside the list and gives a null icon.
    if (Index < 0 || Index >= names.size())
        return {};
    const QString file = names[Index] + QStringLiteral(".svg");
    // The menu's "flag" is the main window's picture; the rest are the window's own.
    const QString own = resources::LanguagePictureFolder() + u'/' + file;
    return QIcon(QFileInfo::exists(own) ? own : resources::IconFolder() + u'/' + file);
}
