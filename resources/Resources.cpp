/*
 * Returns fixed Qt resource paths; AppIcon builds a new icon from AppIconPath on each call.
 */
#include "resources/Resources.h"

namespace resources
{

QString IconFolder()
{
    return QStringLiteral(":/icons");
}

QString AppIconPath()
{
    return QStringLiteral(":/app/skerrow.svg");
}

QIcon AppIcon()
{
    return QIcon(AppIconPath());
}

QString LanguagePictureFolder()
{
    return QStringLiteral(":/language");
}

QString AboutFolder()
{
    return QStringLiteral(":/about");
}

} // namespace resources
