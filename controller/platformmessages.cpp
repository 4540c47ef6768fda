// Platform messages: the summary that arrives inside the player dashboard,
// the latest unread message with its one-time announcement, and marking a
// message read.
#include "controller/launchercontroller.h"

#include "controller/playercentrejson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using PlayerCentreJson::intOr;

// Takes the message the server names as latest unread; when it names none but still counts unread
// ones, the first unread entry of the item list stands in. An empty result clears the stored
// message.
void LauncherController::applyPlatformMessageSummary(const QJsonObject &data)
{
    const QJsonObject summary = data.value(QStringLiteral("messageSummary")).toObject();
    QJsonObject latest = summary.value(QStringLiteral("latestUnreadMessage")).toObject();
    const int count = intOr(summary.value(QStringLiteral("unreadCount")), 0);
    if (latest.isEmpty() && count > 0) {
        const QJsonArray items = summary.value(QStringLiteral("items")).toArray();
        for (const QJsonValue &item : items) {
            const QJsonObject message = item.toObject();
            const QJsonValue unread = message.value(QStringLiteral("isUnread"));
            // An entry without the flag counts as unread, while null, false or a number does not.
            // The search goes by list order, not by id.
            if (unread.isUndefined() || unread == QJsonValue(true)) {
                latest = message;
                break;
            }
        }
    }
    m_platformLatestUnread = latest.toVariantMap();
    const int id = intOr(latest.value(QStringLiteral("id")), 0);
    emit platformMessageChanged();
    // The stored id keeps repeated refreshes quiet: 7, 7, 8 announces twice. Only the last id is
    // remembered, and it is set before the signal so that a handler leading back here does not
    // announce it again.
    if (id > 0 && id != m_lastAnnouncedPlatformMessageId) {
        m_lastAnnouncedPlatformMessageId = id;
        emit platformMessageAvailable();
    }
}

// Local state changes only after the server accepts. One request runs at a time; a call made
// meanwhile is dropped, not queued.
void LauncherController::markPlatformMessageRead(int messageId)
{
    if (!isOnlineSession() || messageId <= 0 || m_platformMessageReadBusy)
        return;
    m_platformMessageReadBusy = true;
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("messageId"), messageId},
    };
    // Copied because m_userId may belong to another account by the time the reply arrives.
    const QString userId = m_userId;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/platform-messages/read"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId, messageId] {
        reply->deleteLater();
        if (!isOnlineSession() || m_userId != userId)
            return;
        m_platformMessageReadBusy = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool networkError =
            reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
        const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
        // A missing code reads as 0, so a 2xx reply with an empty body is accepted and messageId
        // alone sets the read mark.
        const bool accepted = !networkError && status >= 200 && status <= 299
            && intOr(envelope.value(QStringLiteral("code")), 0) == 0;
        if (!accepted) {
            const QJsonValue message = envelope.value(QStringLiteral("message"));
            setErrorText(message.isString() && !message.toString().isEmpty()
                             ? message.toString()
                             : QStringLiteral("同步平台消息已读状态失败：%1").arg(reply->errorString()));
            emit platformMessageChanged();
            return;
        }

        const QJsonObject data = envelope.value(QStringLiteral("data")).toObject();
        // The mark never falls below the message just read: with messageId 12, a reply of 9 gives
        // 12 and a reply of 15 gives 15.
        const int lastRead = qMax(messageId, intOr(data.value(QStringLiteral("lastReadMessageId")), messageId));
        // QVariant hands out copies of nested maps and lists, so each level is changed as a copy
        // and put back into its parent, from the item up to the dashboard.
        QVariantMap dashboard = m_gameDashboard;
        QVariantMap summary = dashboard.value(QStringLiteral("messageSummary")).toMap();
        QVariantList items = summary.value(QStringLiteral("items")).toList();
        for (QVariant &item : items) {
            QVariantMap message = item.toMap();
            // A number or text holding a number; 0 when it is none (a
            // fraction is no id).
            const qint64 id = readJsonInteger(QJsonValue::fromVariant(message.value(QStringLiteral("id"))),
                                              std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                              JsonNumber::Whole | JsonNumber::NumberText)
                                  .valueOr(0);
            // Reading one message also marks the older ones: with lastRead 12, items 9 and 12
            // become read and 13 keeps its flag. An id that became 0 falls under the mark too.
            if (id <= lastRead)
                message.insert(QStringLiteral("isUnread"), false);
            item = message;
        }
        summary.insert(QStringLiteral("items"), items);
        summary.insert(QStringLiteral("unreadCount"), 0);
        summary.insert(QStringLiteral("lastReadMessageId"), lastRead);
        summary.insert(QStringLiteral("latestUnreadMessage"), QVariantMap());
        dashboard.insert(QStringLiteral("messageSummary"), summary);
        m_gameDashboard = dashboard;
        // The last announced id stays, so a later dashboard that still reports this message does
        // not announce it again.
        m_platformLatestUnread.clear();
        emit platformMessageChanged();
        emit onlineDataChanged();
    });
}

// Zero is never a valid message id, so the next message is announced even when its id equals the
// last one announced before the reset.
void LauncherController::resetPlatformMessageState()
{
    m_platformMessageReadBusy = false;
    m_platformLatestUnread.clear();
    m_lastAnnouncedPlatformMessageId = 0;
}
