/*
 * Turns raw platform replies into checked values. evaluate decides whether a call succeeded,
 * failed for sure or may have been carried out, and picks the text to show. The other functions
 * check page bodies, filter mission facets, build scene paths and measure text in code points.
 * Nothing here changes shared state, and malformed JSON ends in false, an empty result or a
 * failure text.
 */
#include "services/communitylevelsreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <cmath>

namespace CommunityLevelsReply {

namespace {

// 2^53 - 1; beyond it neighbouring whole numbers share a double, as 2^53 and 2^53 + 1 do.
constexpr double MaxSafeInteger = 9007199254740991.0;
constexpr int MaxErrorTextUnits = 500;
constexpr int MaxFacets = 1000;

const QString TextTooLarge = QStringLiteral("平台响应过大，请稍后刷新");
const QString TextTimedOut = QStringLiteral("请求超时，请检查网络后刷新");
const QString TextFailed = QStringLiteral("平台请求失败，请检查网络后刷新");

// Non-numbers and fractions already fail in isSafeInteger, so only the upper bound is left to
// compare.
bool inRange(const QJsonValue &value, double minimum, double maximum)
{
    return isSafeInteger(value, minimum) && value.toDouble() <= maximum;
}

} // namespace

Outcome evaluate(const Transport &transport)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(transport.body, &parseError);
    // Empty when parsing failed or the top level is not an object, so the lookups below need no
    // checks of their own.
    const QJsonObject object = document.object();
    const bool parsed = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonValue code = object.value(QStringLiteral("code"));
    // The code must be the number 0; the string "0" or a missing code fails.
    const bool goodEnvelope = parsed && code.isDouble() && code.toDouble() == 0
        && object.value(QStringLiteral("data")).isObject();
    const int status = transport.httpStatus;
    const bool success2xx = status >= 200 && status <= 299;

    Outcome outcome;
    // Filled before success is decided, so failed calls also hand over what the platform sent.
    outcome.data = object.value(QStringLiteral("data")).toObject();
    outcome.ok = !transport.tooLarge && !transport.timedOut && !transport.networkError && success2xx && goodEnvelope;
    if (outcome.ok)
        return outcome;

    // A timeout, a 503 or a 200 with a broken envelope may hide a completed call. A 404 is a sure
    // refusal: Qt reports such statuses as network errors too, hence the limit to statuses below
    // 400.
    outcome.uncertain = transport.tooLarge || transport.timedOut || status == 0 || status >= 500
        || (success2xx && !goodEnvelope) || (transport.networkError && status < 400);
    if (transport.tooLarge)
        outcome.message = TextTooLarge;
    else if (transport.timedOut)
        outcome.message = TextTimedOut;
    else
        outcome.message = platformErrorMessage(object);
    if (outcome.message.isEmpty())
        outcome.message = TextFailed;
    return outcome;
}

QString platformErrorMessage(const QJsonObject &reply)
{
    // Missing levels turn into empty objects and strings, so the chain ends in an empty text, and
    // "message" is tried next.
    const QString localized =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("messageZh")).toString().trimmed();
    if (!localized.isEmpty())
        return localized.left(MaxErrorTextUnits);
    return reply.value(QStringLiteral("message")).toString().trimmed().left(MaxErrorTextUnits);
}

bool isSafeInteger(const QJsonValue &value, double minimum)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && number >= minimum && number <= MaxSafeInteger;
}

bool isValidPageData(const QJsonObject &data)
{
    const QJsonValue items = data.value(QStringLiteral("items"));
    return items.isArray() && items.toArray().size() <= 100
        && inRange(data.value(QStringLiteral("page")), 1, 100000)
        && inRange(data.value(QStringLiteral("perPage")), 1, 100)
        && inRange(data.value(QStringLiteral("total")), 0, 2147483647.0);
}

int pageCount(qint64 count, qint64 perPage)
{
    if (perPage < 1)
        return 1;
    // Rounds up: 40 entries at 20 a page give 59 / 20 = 2, and 41 give 60 / 20 = 3. No entries
    // give 0, which the clamp raises to 1.
    const qint64 pages = count <= 0 ? 0 : (count + perPage - 1) / perPage;
    return int(std::clamp<qint64>(pages, 1, 100000));
}

bool isMissionType(const QString &type)
{
    return type == QLatin1String("local") || type == QLatin1String("online") || type == QLatin1String("resident");
}

QVariantList parseFacets(const QJsonValue &value)
{
    QVariantList facets;
    QSet<QString> keys;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        // Counts accepted facets, so rejected ones do not use up the limit.
        if (facets.size() >= MaxFacets)
            break;
        const QJsonObject facet = element.toObject();
        const QString key = facet.value(QStringLiteral("missionKey")).toString();
        const QString type = facet.value(QStringLiteral("missionType")).toString();
        const QString title = facet.value(QStringLiteral("missionTitle")).toString();
        // Duplicates are judged by key alone, even when the type differs. A rejected facet does
        // not reserve its key, so a later valid one can still take it.
        if (!isMissionType(type) || key.isEmpty() || key.size() > 120 || title.isEmpty() || title.size() > 500
            || keys.contains(key))
            continue;
        keys.insert(key);
        facets.append(facet.toVariantMap());
    }
    return facets;
}

bool facetsContain(const QVariantList &facets, const QString &type, const QString &key)
{
    for (const QVariant &facet : facets) {
        const QVariantMap map = facet.toMap();
        if (map.value(QStringLiteral("missionType")).toString() == type
            && map.value(QStringLiteral("missionKey")).toString() == key)
            return true;
    }
    return false;
}

QString scenePath(qlonglong sceneId, const QString &suffix)
{
    // The suffix is added after arg(), so a percent sign in it is not read as a placeholder.
    return QStringLiteral("community/scenes/%1").arg(sceneId) + suffix;
}

QString leftCodePoints(const QString &text, int maxCodePoints)
{
    qsizetype index = 0;
    int count = 0;
    while (index < text.size() && count < maxCodePoints) {
        // A lone surrogate counts as one, and a full pair is never split. For "a", an emoji pair
        // and "b" with a limit of 2, the cut falls after 3 units.
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
            && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
        ++count;
    }
    return text.left(index);
}

qsizetype codePointCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // Pairs surrogates by the same rule as leftCodePoints, so a text cut to n code points
        // counts at most n here.
        if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            ++index;
        ++count;
    }
    return count;
}

} // namespace CommunityLevelsReply
