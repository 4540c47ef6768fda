#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// Reading the platform's replies to the store's calls and judging the
// addresses that a reply hands the store. Pure functions.
namespace DlcStoreReply {

struct Outcome
{
    QJsonObject data; // the reply's "data" object on success, else empty
    QString error;    // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Success needs a body within the cap, no network error, a 2xx status and a
// numeric "code" of 0; the failure text is the reply's non-empty "message" or
// a fixed text.
Outcome evaluate(int httpStatus, const QByteArray &body, bool networkError, bool tooLarge);

// A pack id from the page, as the catalogue sent it: a whole number from 1
// to 2^53 - 1 (or its digits as text); 0 for anything else.
qint64 packIdOf(const QVariant &id);

// The text that ties a purchase to its idempotency key.
QString purchaseFingerprint(qint64 id, const QString &method, qlonglong expectedAmount, const QString &manifestHash);

// An order number that can stand as one path segment of the order query:
// no separator, query, fragment, escape or control character, and not "." or
// "..". Anything else is not taken from a reply or the settings.
bool isSafeOrderNumber(const QString &orderNo);

// A package address from a download grant: https, the platform's host and
// port, no user information, below the feature base path's "dlc/" folder and
// without dot segments that could climb out of it.
bool isAcceptablePackageUrl(const QUrl &packageUrl, const QUrl &baseUrl);

// A checkout page address: https on the platform's host, no user information.
bool isAcceptableCheckoutUrl(const QUrl &checkoutUrl, const QUrl &baseUrl);

} // namespace DlcStoreReply
