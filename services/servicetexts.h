#pragma once

#include <QString>

namespace ServiceTexts {

// Shown by a service whose features are not available in this build yet.
inline QString notAvailable()
{
    return QStringLiteral("此功能尚未开放");
}

} // namespace ServiceTexts
