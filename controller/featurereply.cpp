// The shared reading of feature replies: envelope, acceptance tests and the
// two message fallbacks.
#include "controller/featurereply.h"

#include "net/platformrequests.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QVariant>

FeatureReply FeatureReply::read(QNetworkReply *reply)
{
    FeatureReply result = fromParts(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                    reply->error() != QNetworkReply::NoError
                                        || PlatformRequests::isReplyBodyTooLarge(reply),
                                    reply->readAll());
    if (reply->error() != QNetworkReply::NoError)
        result.networkErrorText = reply->errorString();
    return result;
}

FeatureReply FeatureReply::fromParts(int httpStatus, bool networkError, const QByteArray &bytes)
{
    FeatureReply result;
    result.httpStatus = httpStatus;
    result.networkError = networkError;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    result.parsed = error.error == QJsonParseError::NoError;
    result.body = document.object();
    return result;
}

int FeatureReply::code() const
{
    return body.value(QStringLiteral("code")).toVariant().toInt();
}

bool FeatureReply::passesComplete() const
{
    return !networkError && statusOk() && parsed && code() == 0;
}

bool FeatureReply::passesStatus() const
{
    return !networkError && statusOk() && code() == 0;
}

bool FeatureReply::passesTransport() const
{
    return !networkError && code() == 0;
}

bool FeatureReply::passesStrict() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    return passesComplete() && value.isDouble() && value.toDouble() == 0.0
        && body.value(QStringLiteral("data")).isObject();
}

QJsonObject FeatureReply::data() const
{
    return body.value(QStringLiteral("data")).toObject();
}

QString FeatureReply::nonEmptyMessage(const QString &fallback) const
{
    // A message that is not a string counts as empty.
    const QString message = body.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

QString FeatureReply::stringMessage(const QString &fallback) const
{
    const QJsonValue message = body.value(QStringLiteral("message"));
    return message.isString() ? message.toString() : fallback;
}
