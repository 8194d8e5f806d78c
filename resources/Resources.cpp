#include "resources/Resources.h"

namespace resources
{

QString IconFolder()
{
    return QStringLiteral(":/icons");
}

QString AboutFolder()
{
    return QStringLiteral(":/about");
}

} // namespace resources
