#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <initializer_list>

class QNetworkReply;

// A feature reply as the feature requests read it: HTTP status, network
// error, and the body's top-level object (empty when the body is not an
// object). The acceptance tests and message fallbacks are the ones the
// features share.
struct FeatureReply
{
    // A member a feature reads from "data", with the JSON type it must have.
    struct Field
    {
        QLatin1StringView name;
        QJsonValue::Type type;
    };

    int httpStatus = 0;       // 0 when the request never reached the server
    bool networkError = false;
    QString networkErrorText;
    bool parsed = false;      // the body is a JSON object
    QJsonObject body;

    // Reads the whole reply. A body cut at the size cap, and a reply the
    // transfer guard stopped, count as a network error.
    static FeatureReply read(QNetworkReply *reply);
    static FeatureReply fromParts(int httpStatus, bool networkError, const QByteArray &bytes);

    // "code" through a variant: absent, null or non-numeric read as 0,
    // numeric text as its number.
    int code() const;
    bool statusOk() const { return httpStatus >= 200 && httpStatus <= 299; }

    // No network error, a 2xx status, the body a JSON object whose "code"
    // reads 0 and whose "data" is an object holding every expected member
    // with its type. An error page, a redirect or an empty body never passes:
    // taking one for an answer would show a failed request as done.
    bool passes(std::initializer_list<Field> expected = {}) const;
    // As passes(), with "code" present as the JSON number 0.
    bool passesStrict() const;

    // "data" as an object; empty when absent or not an object.
    QJsonObject data() const;

    // The message as text, or the fallback when that is empty.
    QString nonEmptyMessage(const QString &fallback) const;
    // The message when it is a JSON string, even an empty one; else the fallback.
    QString stringMessage(const QString &fallback) const;
    // Both give the fallback for a body whose "code" says 0: its message
    // ("ok") tells nothing of why the reply was refused.

private:
    bool claimsSuccess() const;
};
