#pragma once

#include "net/platformrequests.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkReply;
class SettingsFile;
class QTimer;

// --- The queue: pure functions, a changed queue is returned as a new one ---

// "user_id" and "app_kind" non-empty, "usage_session_id" a version 1-5 UUID,
// "event_type" one of "start", "heartbeat", "end".
bool isValidUsageEvent(const QJsonObject &event);

// Adds a valid event with fresh bookkeeping; when the queue is full the oldest
// heartbeat makes room, or the oldest event when there is no heartbeat.
QJsonArray enqueueUsageEvent(const QJsonArray &queue, const QJsonObject &event, int limit);

// The valid events of a stored JSON array, each with a queue id; anything else
// (or more than kMaxStoredUsageQueueBytes) gives an empty queue.
QJsonArray loadUsageQueue(const QByteArray &bytes);
QByteArray serializeUsageQueue(const QJsonArray &queue);

QJsonObject firstQueuedEventForUser(const QJsonArray &queue, const QString &userId);
QJsonArray removeQueuedUsageEvent(const QJsonArray &queue, const QString &queueId);
QJsonArray incrementUsageAttempts(const QJsonArray &queue, const QString &queueId, int *attempts = nullptr);

// The event as sent: bookkeeping removed, session token and device id added.
QJsonObject prepareUsageEventForSend(const QJsonObject &event, const QString &sessionToken, const QString &deviceId);

// Back-off after the n-th failed delivery of one event.
int usageRetryDelayMs(int attempts);

// Largest stored queue text that is read back; persisting trims to it.
inline constexpr qint64 kMaxStoredUsageQueueBytes = 4 * 1024 * 1024;

// The game's usage session, prepared at launch and reported once the process runs.
struct GameUsageSession
{
    QString userId;
    QString sessionToken;
    QString gameVersion;
    QString usageSessionId;
    bool startPending = false;
};

// Usage sessions of the launcher, the game, the catalogue application and the
// Lumvex applications, and the persistent queue that delivers their events one
// at a time, in order, to the platform.
class UsageEvents : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQueueLimit = 2048;
    static constexpr int kHeartbeatIntervalMs = 300000;
    static constexpr int kLumvexExpiryIntervalMs = 60000;
    static constexpr qint64 kLumvexIdleLimitMs = 150000;
    static constexpr const char *kSettingsKey = "usage/pendingEvents";
    static constexpr const char *kEventsPath = "/wp-json/tarsenn/v2/usage/events";

    // settings: where the queue is kept; session: the signed-in player;
    // postAccountApi: sends one event (the account API builder).
    UsageEvents(SettingsFile *settings, PlatformSessionProvider session, PlatformRequester postAccountApi,
                QObject *parent = nullptr);

    // Configures, connects and (the expiry timer) starts the three timers.
    // Without them no heartbeat ticks and no retry is scheduled.
    void attachTimers(QTimer *usageHeartbeatTimer, QTimer *usageRetryTimer, QTimer *lumvexUsageExpiryTimer);

    // The catalogue's application list and the English name of the running one.
    void setCatalogueLookup(std::function<QJsonArray()> applications, std::function<QString()> runningEnglishName);

    // Monotonic milliseconds for the usage clocks and the wall clock for event
    // times; tests pass their own.
    void setClocks(std::function<qint64()> monotonicMsecs, std::function<QDateTime()> utcNow);

    // --- Queue and delivery ---
    void loadPendingEvents();
    void persistUsageQueue();
    QJsonArray pendingUsageEvents() const { return m_queue; }
    bool isDeliveryInFlight() const { return m_inFlight; }
    QString inFlightQueueId() const { return m_inFlightQueueId; }

    // --- Sessions ---
    void recordUsageEvent(const QString &appKind, const QString &appIdentifier, const QString &category,
                          const QString &displayName, const QString &appVersion, const QString &usageSessionId,
                          const QString &eventType, qint64 durationSeconds, const QDateTime &eventTime);

    void startLauncherUsageSession();
    void endLauncherUsageSession();
    // The session clear after sign-out or a rejected session: stop without an end event.
    void discardLauncherUsageSession();
    QString launcherUsageSessionId() const { return m_launcherSessionId; }

    // Game: prepared at launch, started once the process runs, ended at exit.
    void prepareGameUsageSession(const QString &gameVersion);
    void gameProcessStarted();
    void gameProcessExited();
    void gameStartFailed();
    void recordGameUsage(const QString &eventType, bool end);
    GameUsageSession gameUsageSession() const { return m_game; }

    // Catalogue application: entry is its catalogue object.
    void startCatalogueUsageSession(const QJsonObject &entry);
    void endCatalogueUsageSession(const QJsonObject &entry);
    QString catalogueUsageSessionId() const { return m_catalogueSessionId; }

    // Lumvex applications opened in the browser.
    void startLumvexUsageSession(const QString &usageSessionId, const QString &appIdentifier,
                                 const QString &displayName, const QString &appVersion);
    QHash<QString, QJsonObject> lumvexUsageSessions() const { return m_lumvex; }

    void endApplicationUsageSessions();
    void endLumvexUsageSessions();

public slots:
    void flushUsageEvents();
    void handleUsageEventReply(QNetworkReply *reply, const QString &queueId);
    void sendUsageHeartbeats();
    void recordLumvexHeartbeat(const QString &usageSessionId);
    void endLumvexUsageSession(const QString &usageSessionId, const QDateTime &endTime = QDateTime());
    void expireLumvexUsageSessions();

private:
    qint64 monotonicNow() const;
    QDateTime utcNow() const;
    qint64 clockSeconds(const std::optional<qint64> &startedAt) const;
    QJsonObject runningCatalogueEntry() const;
    void recordCatalogueEvent(const QJsonObject &entry, const QString &eventType, qint64 seconds);
    void recordLumvexEvent(const QString &usageSessionId, const QJsonObject &entry, const QString &eventType,
                           qint64 endMsecs);

    SettingsFile *m_settings = nullptr;
    PlatformSessionProvider m_session;
    PlatformRequester m_post;
    std::function<QJsonArray()> m_catalogueApplications;
    std::function<QString()> m_runningCatalogueName;
    std::function<qint64()> m_monotonic;
    std::function<QDateTime()> m_wallClock;

    QTimer *m_heartbeatTimer = nullptr;
    QTimer *m_retryTimer = nullptr;

    QJsonArray m_queue;
    bool m_inFlight = false;
    QString m_inFlightQueueId;

    QString m_launcherSessionId;
    std::optional<qint64> m_launcherClock;
    GameUsageSession m_game;
    std::optional<qint64> m_gameClock;
    QString m_catalogueSessionId;
    std::optional<qint64> m_catalogueClock;
    QHash<QString, QJsonObject> m_lumvex;
};
