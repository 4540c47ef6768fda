// The shared reading of feature replies: envelope, acceptance tests and the
// two message fallbacks.
#include "controller/featurereply.h"

#include "net/platformrequests.h"
#include "install/transferguard.h"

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
    result.parsed = error.error == QJsonParseError::NoError && document.isObject();
    result.body = document.object();
    return result;
}

int FeatureReply::code() const
{
    return body.value(QStringLiteral("code")).toVariant().toInt();
}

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

bool FeatureReply::passesStrict() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    return passes() && value.isDouble() && value.toDouble() == 0.0;
}

QJsonObject FeatureReply::data() const
{
    return body.value(QStringLiteral("data")).toObject();
}

bool FeatureReply::claimsSuccess() const
{
    const QJsonValue value = body.value(QStringLiteral("code"));
    if (!value.isDouble() && !value.isString())
        return false;
    bool numeric = false;
    const int number = value.toVariant().toInt(&numeric);
    return numeric && number == 0;
}

QString FeatureReply::nonEmptyMessage(const QString &fallback) const
{
    if (claimsSuccess())
        return fallback;
    // A message that is not a string counts as empty.
    const QString message = body.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

QString FeatureReply::stringMessage(const QString &fallback) const
{
    if (claimsSuccess())
        return fallback;
    const QJsonValue message = body.value(QStringLiteral("message"));
    return message.isString() ? message.toString() : fallback;
}
