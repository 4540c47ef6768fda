#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkReply;

// A feature reply as the feature requests read it: HTTP status, network
// error, and the body's top-level object (empty when the body is not an
// object). The acceptance tests and message fallbacks are the ones the
// features share; each feature names the ones it uses.
struct FeatureReply
{
    int httpStatus = 0;       // 0 when the request never reached the server
    bool networkError = false;
    QString networkErrorText;
    bool parsed = false;      // the body parsed as JSON without error
    QJsonObject body;

    // Reads the whole reply. A body cut at the size cap counts as a network
    // error.
    static FeatureReply read(QNetworkReply *reply);
    static FeatureReply fromParts(int httpStatus, bool networkError, const QByteArray &bytes);

    // "code" through a variant: absent, null or non-numeric read as 0,
    // numeric text as its number.
    int code() const;
    bool statusOk() const { return httpStatus >= 200 && httpStatus <= 299; }

    // No network error, 2xx, parsed, code 0.
    bool passesComplete() const;
    // No network error, 2xx, code 0 (an unparsable body reads as empty).
    bool passesStatus() const;
    // No network error, code 0; the status is not looked at.
    bool passesTransport() const;
    // As complete, with "code" the JSON number 0 and "data" an object.
    bool passesStrict() const;

    // "data" as an object; empty when absent or not an object.
    QJsonObject data() const;

    // The message as text, or the fallback when that is empty.
    QString nonEmptyMessage(const QString &fallback) const;
    // The message when it is a JSON string, even an empty one; else the fallback.
    QString stringMessage(const QString &fallback) const;
};
