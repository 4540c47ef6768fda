/*
 * Turns the JSON description of a content build into a GameContentSource, or an empty one as soon
 * as a check fails; nothing is raised. The hash is checked first, then the address on its own,
 * then against the platform's base URL, whose scheme, host and port it must share. The path must
 * also contain the hash, which ties the folder to its manifest. Callers tell the two outcomes
 * apart with isValidContentSource.
 */
#include "install/gamecontentupdate.h"

#include "net/platformorigin.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// A build folder address needs no dot segments, empty segments or escaped
// separators; refusing them keeps "contains the build path" from being
// satisfied by a path that resolves somewhere else.
bool hasPlainSegments(const QUrl &url)
{
    // Checked in encoded form, because decoding would turn %2F into a slash like any real
    // separator.
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (encoded.contains(QLatin1String("%2f"), Qt::CaseInsensitive)
        || encoded.contains(QLatin1String("%5c"), Qt::CaseInsensitive))
        return false;
    const QString decoded = url.path(QUrl::FullyDecoded);
    if (!decoded.startsWith(QLatin1Char('/')) || !decoded.endsWith(QLatin1Char('/'))
        || decoded.contains(QLatin1Char('\\')))
        return false;
    // Drops the outer slashes: "/a/b/" gives "a" and "b", while a bare "/" gives one empty segment
    // and is refused.
    const QStringList segments = decoded.mid(1, decoded.size() - 2).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

GameContentSource GameContentUpdate::parseContentSource(const QJsonObject &object, const QUrl &platformBaseUrl)
{
    const QString sha = object.value(QLatin1String("sha256")).toString();
    const QString baseText = object.value(QLatin1String("baseUrl")).toString();
    const QByteArray shaBytes = sha.toLatin1();
    // A missing or non-string value reads as empty and fails here.
    if (sha.size() != 64 || !isSha256Hex(shaBytes))
        return {};

    const QUrl url(baseText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};

    // https always; plain http only against a loopback platform of the same
    // scheme, as for the platform origin itself.
    const QString scheme = url.scheme();
    const bool https = baseText.startsWith(QLatin1String("https://"));
    const bool loopbackHttp = baseText.startsWith(QLatin1String("http://"))
        && PlatformOrigin::isLoopbackHost(url.host());
    if (!(https && scheme == QLatin1String("https")) && !(loopbackHttp && scheme == QLatin1String("http")))
        return {};
    if (platformBaseUrl.scheme().toLower() != scheme)
        return {};

    if (url.host(QUrl::FullyDecoded) != platformBaseUrl.host(QUrl::FullyDecoded))
        return {};
    // An omitted port counts as the scheme's default, so https with no port equals https with
    // :443.
    if (url.port(defaultPort(scheme)) != platformBaseUrl.port(defaultPort(scheme)))
        return {};
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (!hasPlainSegments(url))
        return {};

    const QString path = url.path(QUrl::FullyDecoded);
    const QString buildFolder = QLatin1String(ContentPath) + sha + QLatin1Char('/');
    if (!path.endsWith(QLatin1Char('/')) || !path.contains(buildFolder))
        return {};

    GameContentSource source;
    source.baseUrl = url;
    source.sha256 = shaBytes;
    return source;
}

// Presence is enough for a parsed source: parseContentSource fills both fields or neither.
bool GameContentUpdate::isValidContentSource(const GameContentSource &source)
{
    return source.baseUrl.isValid() && !source.baseUrl.isEmpty() && !source.sha256.isEmpty();
}
