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

} // namespace resources
