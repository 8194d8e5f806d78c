#pragma once
// Where the program's own pictures live among the Qt resources.

#include <QString>

namespace resources
{

// The folder of the named icons: ":/icons".
QString IconFolder();

// The folder of the language window's own pictures: ":/language".
QString LanguagePictureFolder();
// The folder of the about box's pictures ("logo", "cat", "arrow"): ":/about".
QString AboutFolder();

} // namespace resources
