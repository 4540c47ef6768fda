#pragma once

#include "tools/devplatform/devplatform.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

// Helpers for the feature family "/wp-json/calder/v1/": the player is named by
// the query item "launcherUserId" and proves it with the session token as a
// bearer token; replies use the envelope {"code", "message", "data"}.
namespace FeatureRequest {

inline QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = request.value("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7)).trimmed();
}

// The signed-in player's id, or empty when the session is not open.
inline QString authenticatedUser(const DevPlatform &platform, const QHttpServerRequest &request)
{
    const QString userId = request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
    return platform.isSessionOpen(userId, bearerToken(request)) ? userId : QString();
}

inline QHttpServerResponse ok(const QJsonObject &data)
{
    return DevPlatform::json(QJsonObject{
        {QStringLiteral("code"), 0}, {QStringLiteral("message"), QStringLiteral("ok")}, {QStringLiteral("data"), data}});
}

// A refusal with a numeric code, the text in "message" and in
// "data"."messageZh", as the platform's feature family answers.
inline QHttpServerResponse refuse(int code, const QString &message, QHttpServerResponse::StatusCode status)
{
    return DevPlatform::json(
        QJsonObject{{QStringLiteral("code"), code},
                    {QStringLiteral("message"), message},
                    {QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("status"), int(status)}, {QStringLiteral("messageZh"), message}}}},
        status);
}

inline QHttpServerResponse sessionRequired()
{
    return refuse(401, QStringLiteral("请先登录启动器账号"), QHttpServerResponse::StatusCode::Unauthorized);
}

inline int queryInt(const QHttpServerRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = request.query().queryItemValue(key, QUrl::FullyDecoded).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace FeatureRequest
