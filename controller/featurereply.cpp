// The shared reading of feature replies: envelope, acceptance tests and the
// two message fallbacks.
#include "controller/featurereply.h"

#include "install/transferguard.h"
#include "json/jsoninteger.h"
#include "net/platformrequests.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QVariant>

#include <limits>

// readAll() drains the reply, so a second read would find no body. An oversized body counts as a
// network error even when Qt reports none, and in that case networkErrorText is not set here.
// Without an HTTP response the status is 0.
FeatureReply FeatureReply::read(QNetworkReply *reply)
{
    FeatureReply result = fromParts(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                    reply->error() != QNetworkReply::NoError
                                        || PlatformRequests::isReplyBodyTooLarge(reply),
                                    reply->readAll());
    if (reply->error() != QNetworkReply::NoError)
        result.networkErrorText = TransferGuard::errorText(reply);
    return result;
}

FeatureReply FeatureReply::fromParts(int httpStatus, bool networkError, const QByteArray &bytes)
{
    FeatureReply result;
    result.httpStatus = httpStatus;
    result.networkError = networkError;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON that is not an object, such as an array, counts as unparsed. The body is then
    // empty, so later lookups find nothing instead of failing.
    result.parsed = error.error == QJsonParseError::NoError && document.isObject();
    result.body = document.object();
    return result;
}

// A missing code, null or a boolean reads as 0, and so does text that is no number. A fraction
// such as 1.5 gives -1.
int FeatureReply::code() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    if (value.isString())
        return value.toString().toInt();
    if (!value.isDouble())
        return 0;
    // A number that is no whole 32-bit value is no code that means success.
    return jsonIntOr(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1);
}

// data must be an object even when no fields are expected. A missing field has type Undefined, so
// it fails a test for any real type.
bool FeatureReply::passes(std::initializer_list<Field> expected) const
{
    if (networkError || !statusOk() || !parsed || code() != 0)
        return false;
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isObject())
        return false;
    const QJsonObject object = data.toObject();
    for (const Field &field : expected) {
        if (object.value(field.name).type() != field.type)
            return false;
    }
    return true;
}

// Narrower than passes(): the code must be present as the number 0, so a missing code or the
// string "0" is refused.
bool FeatureReply::passesStrict() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    return passes() && value.isDouble() && value.toDouble() == 0.0;
}

QJsonObject FeatureReply::data() const
{
    return body.value(QStringLiteral("data")).toObject();
}

// Judges the code alone, ignoring HTTP status and network errors. Unlike code(), it takes a
// missing code or non-numeric text as no success.
bool FeatureReply::claimsSuccess() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    if (!value.isDouble() && !value.isString())
        return false;
    if (value.isString()) {
        bool numeric = false;
        const int number = value.toString().toInt(&numeric);
        return numeric && number == 0;
    }
    qint64 number = 0;
    return jsonToBoundedInteger(value, 0, 0, number);
}

QString FeatureReply::nonEmptyMessage(const QString &fallback) const
{
    // A failed reply can still carry code 0, for example with an HTTP error; its message would
    // then describe a success, so the fallback is used.
    if (claimsSuccess())
        return fallback;
    // A message that is not a string counts as empty.
    const QString message = body.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

// Differs from nonEmptyMessage in one case: an empty message string is returned as it is, not
// replaced by the fallback.
QString FeatureReply::stringMessage(const QString &fallback) const
{
    if (claimsSuccess())
        return fallback;
    const QJsonValue message = body.value(QStringLiteral("message"));
    return message.isString() ? message.toString() : fallback;
}
