#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantList>

// Reading the platform's replies to the community scenario calls: the
// envelope, the failure texts, page bodies and mission facets. Pure functions,
// so the rules can be checked without a server.
namespace CommunityLevelsReply {

// Outcome of one call as the service's callbacks see it.
struct Outcome
{
    QJsonObject data; // the reply's "data" object, also on failure
    QString message;  // empty on success, never empty on failure
    bool ok = false;
    bool uncertain = false; // on failure: the platform may have carried the call out
};

// What the transport delivered for one call.
struct Transport
{
    int httpStatus = 0;  // 0 when the reply has none
    QByteArray body;     // at most the cap
    bool networkError = false;
    bool tooLarge = false;
    bool timedOut = false;
};

Outcome evaluate(const Transport &transport);

// The platform's own failure text: "data"."messageZh", else "message",
// trimmed and cut to 500 UTF-16 units; empty when there is none.
QString platformErrorMessage(const QJsonObject &reply);

// A JSON number that is finite, whole, at least minimum and at most 2^53 - 1.
bool isSafeInteger(const QJsonValue &value, double minimum);

// A page body: "items" (at most 100), "page" 1..100000, "perPage" 1..100 and
// "total" 0..2147483647.
bool isValidPageData(const QJsonObject &data);

// Pages for count entries at perPage a page, held within 1..100000.
int pageCount(qint64 count, qint64 perPage);

bool isMissionType(const QString &type);
// The facets worth offering: at most 1000, each with a known mission type, a
// key of 1..120 and a title of 1..500 UTF-16 units, the first of each key.
QVariantList parseFacets(const QJsonValue &value);
bool facetsContain(const QVariantList &facets, const QString &type, const QString &key);

// "community/scenes/<id>" followed by the suffix.
QString scenePath(qlonglong sceneId, const QString &suffix = QString());

// The first maxCodePoints code points of text (a surrogate pair counts once).
QString leftCodePoints(const QString &text, int maxCodePoints);
// Number of code points in text.
qsizetype codePointCount(const QString &text);

} // namespace CommunityLevelsReply
