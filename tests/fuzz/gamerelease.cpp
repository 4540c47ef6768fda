// The game release reply and the version and id helpers it uses.
#include "fuzztarget.h"

#include "install/gamecontentupdate.h"
#include "install/gamerelease.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

void checkReleaseId(const QJsonValue &value)
{
    const QString id = normalizeReleaseId(value);
    if (id.isEmpty())
        return;
    // The \z is needed because $ would also match before a final line break.
    static const QRegularExpression digits(QStringLiteral("\\A[1-9][0-9]*\\z"));
    FUZZ_CHECK(digits.match(id).hasMatch());
    bool ok = false;
    // Digits alone do not prove the id fits: 9223372036854775808 matches the pattern but is one
    // past the 64-bit maximum, so toLongLong clears ok. The call stands left of && so that ok is
    // set before it is read.
    FUZZ_CHECK(id.toLongLong(&ok) >= 1 && ok);
}

// Newer must behave as a strict order on any text: two versions may be such that neither is newer,
// as when they are equal, but never such that each is newer than the other.
void checkVersions(const QString &a, const QString &b)
{
    FUZZ_CHECK(!(isVersionNewer(a, b) && isVersionNewer(b, a)));
    FUZZ_CHECK(!isVersionNewer(a, a));
}

void fuzzGameRelease(const QByteArray &input)
{
    const QJsonObject body = QJsonDocument::fromJson(input).object();
    const GameRelease release = parseGameRelease(body);
    if (release.error.isEmpty()) {
        FUZZ_CHECK(release.isValid());
        FUZZ_CHECK(!release.package.sha256.isEmpty() && release.package.size > 0);
        FUZZ_CHECK(!releaseChannelLabel(release.channel).isEmpty());
    } else {
        FUZZ_CHECK(!release.isValid());
    }

    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    for (const char *key : {"releaseId", "release_id", "version", "channel"})
        checkReleaseId(data.value(QLatin1String(key)));
    const QString version = firstNonEmptyText(data, {QStringLiteral("version"), QStringLiteral("previousVersion")});
    const QString installed = firstNonEmptyText(data, {QStringLiteral("installedVersion"), QStringLiteral("notes")});
    checkVersions(version, installed);
    checkVersions(release.version, version);

    const QUrl base(QStringLiteral("https://platform.example.com/"));
    for (const char *key : {"content", "previousContent"})
        GameContentUpdate::parseContentSource(data.value(QLatin1String(key)).toObject(), base);
    // An element that is no string compares as an empty text, so the order must hold for that too.
    for (const QJsonValue &element : body.value(QStringLiteral("versions")).toArray())
        checkVersions(element.toString(), version);
}

} // namespace

TARSENN_FUZZ_TARGET("gamerelease", fuzzGameRelease)
