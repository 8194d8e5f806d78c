#pragma once
// Where the program's own pictures live among the Qt resources.

#include <QIcon>
#include <QString>

namespace resources
{

// The folder of the named icons: ":/icons".
QString IconFolder();

// The program's own icon (the windows' icon, and the application icon the service
// windows show): ":/app/skerrow.svg", also installed for the desktop as "skerrow".
QString AppIconPath();
QIcon AppIcon();

// The folder of the language window's own pictures: ":/language".
QString LanguagePictureFolder();
// The folder of the about box's pictures ("logo", "cat", "arrow"): ":/about".
QString AboutFolder();

} // namespace resources
