// Version notes: the game's published updates, public data that every
// online-data refresh reloads and that is applied whenever it arrives.
#include "controller/versionnotes.h"

#include "controller/launchercontroller.h"
#include "controller/playercentrejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

using PlayerCentreJson::stringOr;

QVariantList parseVersionNotes(const QByteArray &body)
{
    QVariantList rows;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return rows;
    const QJsonArray documents =
        document.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("updateDocuments")).toArray();
    for (const QJsonValue &element : documents) {
        const QJsonObject item = element.toObject();
        rows.append(QVariantMap{
            {QStringLiteral("version"), stringOr(item.value(QStringLiteral("version")))},
            {QStringLiteral("title"), stringOr(item.value(QStringLiteral("updateTitle")))},
            {QStringLiteral("time"), stringOr(item.value(QStringLiteral("updateTime")))},
            {QStringLiteral("description"), stringOr(item.value(QStringLiteral("updateDescription")))},
        });
    }
    return rows;
}

void LauncherController::applyVersionsReply(QNetworkReply *reply)
{
    // Status and errors are not looked at: a failed request reads as no notes.
    m_versions = PlatformRequests::isReplyBodyTooLarge(reply) ? QVariantList() : parseVersionNotes(reply->readAll());
    reply->deleteLater();
    emit onlineDataChanged();
}
