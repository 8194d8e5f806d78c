#include "resources/Resources.h"

namespace resources
{

QString IconFolder()
{
    return QStringLiteral(":/icons");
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
