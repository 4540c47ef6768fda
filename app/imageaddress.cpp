/*
 * Checks run from cheap to specific (length, strict parse, scheme), and a passing address comes
 * back re-encoded from the parsed URL; the QVariant form only filters types first.
 */
#include "app/imageaddress.h"

#include "net/platformorigin.h"

#include <QUrl>

namespace {

// Longer texts are no image address a platform would send.
constexpr qsizetype kMaxImageAddressLength = 4096;

} // namespace

QString remoteImageAddress(const QString &value, const PlatformOrigin &origin)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text.size() > kMaxImageAddressLength)
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // No credentials: they would go to whoever serves the image.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url.toString(QUrl::FullyEncoded);
    // Both tests are needed: matching the origin alone would let plain http through for a platform
    // that is not on loopback.
    if (scheme == QLatin1String("http") && origin.isSameOrigin(url)
        && PlatformOrigin::isLoopbackHost(origin.origin().host()))
        return url.toString(QUrl::FullyEncoded);
    return {};
}

QString remoteImageAddress(const QVariant &value, const PlatformOrigin &origin)
{
    // Checked by type because toString() would turn the number 42 into "42"; an invalid QVariant
    // stops here too.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QUrl)
        return {};
    return remoteImageAddress(value.toString(), origin);
}
