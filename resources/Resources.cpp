#include "resources/Resources.h"

namespace resources
{

QString IconFolder()
{
    return QStringLiteral(":/icons");
}

} // namespace resources
