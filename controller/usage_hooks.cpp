// Stand-ins for the usage event members that the usage work provides. They
// keep the stored queue untouched and record nothing, so no event is lost or
// invented; the usage work replaces this file.
#include "controller/launchercontroller.h"

#include <QJsonDocument>
#include <QTimeZone>

QJsonArray LauncherController::loadUsageQueue(const QByteArray &bytes)
{
    QJsonArray queue;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    for (const QJsonValue &event : document.array()) {
        if (event.isObject())
            queue.append(event);
    }
    return queue;
}

void LauncherController::recordUsageEvent(const QString &appKind, const QString &appIdentifier,
                                          const QString &category, const QString &displayName,
                                          const QString &appVersion, const QString &usageSessionId,
                                          const QString &eventType, qint64 durationSeconds,
                                          const QDateTime &eventTime)
{
    Q_UNUSED(appKind);
    Q_UNUSED(appIdentifier);
    Q_UNUSED(category);
    Q_UNUSED(displayName);
    Q_UNUSED(appVersion);
    Q_UNUSED(usageSessionId);
    Q_UNUSED(eventType);
    Q_UNUSED(durationSeconds);
    Q_UNUSED(eventTime);
    // Events are queued and delivered by the usage work; none is kept yet.
}

void LauncherController::persistUsageQueue()
{
    // Nothing is ever added to the loaded queue here, so the stored copy is
    // already current and is left as it is.
}

void LauncherController::flushUsageEvents()
{
}

void LauncherController::sendUsageHeartbeats()
{
}

void LauncherController::recordLumvexHeartbeat(const QString &usageSessionId)
{
    auto it = m_lumvexUsageSessions.find(usageSessionId);
    if (it == m_lumvexUsageSessions.end())
        return;
    it->insert(QStringLiteral("last_seen_msecs"), QString::number(QDateTime::currentMSecsSinceEpoch()));
}

void LauncherController::endLumvexUsageSession(const QString &usageSessionId, const QDateTime &endTime)
{
    Q_UNUSED(endTime);
    m_lumvexUsageSessions.remove(usageSessionId);
}

void LauncherController::expireLumvexUsageSessions()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto ids = m_lumvexUsageSessions.keys();
    for (const QString &id : ids) {
        const qint64 lastSeen = m_lumvexUsageSessions.value(id).value(QStringLiteral("last_seen_msecs")).toString().toLongLong();
        if (lastSeen > 0 && now - lastSeen > 150000)
            endLumvexUsageSession(id, QDateTime::fromMSecsSinceEpoch(lastSeen, QTimeZone::UTC));
    }
}

void LauncherController::endLumvexUsageSessions()
{
    const auto ids = m_lumvexUsageSessions.keys();
    for (const QString &id : ids)
        endLumvexUsageSession(id, QDateTime());
}

void LauncherController::endApplicationUsageSessions()
{
}

void LauncherController::endLauncherUsageSession()
{
    m_usageHeartbeatTimer.stop();
}
