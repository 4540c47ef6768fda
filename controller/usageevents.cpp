/*
 * Records usage sessions of the launcher, the game, catalogue applications and Lumvex as start,
 * heartbeat and end events, and delivers them to the platform. The free functions work on a JSON
 * array and return changed copies; the UsageEvents class holds the current queue and the running
 * sessions. Each recorded event is checked, queued, written to the settings and then offered for
 * sending. One event is in flight at a time, and its reply either removes it and triggers the next
 * or leaves it for a later retry. Durations come from a monotonic clock, except for Lumvex
 * sessions, which use wall-clock times.
 */
#include "controller/usageevents.h"
#include "controller/utilities.h"
#include "platform/settingsfile.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QTimeZone>
#include <QUuid>

namespace {

// The underscore names are local bookkeeping, stripped before an event is sent. The token and
// device id go the other way: they are added for sending and kept out of the stored queue.
const QString kQueueId = QStringLiteral("_queue_id");
const QString kQueuedAt = QStringLiteral("_queued_at");
const QString kAttempts = QStringLiteral("_attempts");
const QString kSessionToken = QStringLiteral("launcher_session_token");
const QString kDeviceId = QStringLiteral("launcher_device_id");

// Gives the lower-case form without braces. A random UUID from Qt fits the pattern
// isValidUsageEvent() demands of session ids.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Catalogue entries carry their texts as JSON strings, versions sometimes as numbers.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Fifteen digits hide binary rounding: 1.1 gives "1.1", where seventeen would give
    // "1.1000000000000001". A whole number such as 2 gives "2".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

// Accepts a decimal string or a number. Zero stands for missing or unreadable, and
// expireLumvexUsageSessions() passes over such entries.
qint64 msecsMember(const QJsonObject &entry, const QString &key)
{
    const QJsonValue value = entry.value(key);
    if (value.isString()) {
        bool ok = false;
        const qint64 msecs = value.toString().toLongLong(&ok);
        return ok ? msecs : 0;
    }
    if (value.isDouble())
        return value.toInteger();
    return 0;
}

// Events are appended at the end, so the first match is the oldest heartbeat; -1 means there is
// none.
qsizetype firstHeartbeat(const QJsonArray &queue)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).toObject().value(QLatin1String("event_type")).toString() == QLatin1String("heartbeat"))
            return i;
    }
    return -1;
}

// Heartbeats go first when room is needed; start and end events carry the totals.
void evictOne(QJsonArray &queue)
{
    // Without a heartbeat the oldest event goes. The queue must not be empty, which both callers
    // ensure before calling.
    const qsizetype heartbeat = firstHeartbeat(queue);
    queue.removeAt(heartbeat >= 0 ? heartbeat : 0);
}

const QString kLauncherKind = QStringLiteral("launcher");
const QString kLauncherIdentifier = QStringLiteral("Tarsenn");
const QString kLauncherDisplayName = QStringLiteral("Tarsenn Launcher");
const QString kCatalogKind = QStringLiteral("catalog");
const QString kGameIdentifier = QStringLiteral("PowerKestrafen");
const QString kGameCategory = QStringLiteral("application");
const QString kGameDisplayName = QStringLiteral("Kestrafen");
const QString kLumvexKind = QStringLiteral("lumvex");

} // namespace

// The entry rule for the queue, applied both to new events and to those read from disk. It needs a
// user, an application kind, a UUID as session id and one of the three event types; other members
// are not checked.
bool isValidUsageEvent(const QJsonObject &event)
{
    static const QRegularExpression uuidPattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    const QJsonValue userId = event.value(QLatin1String("user_id"));
    const QJsonValue appKind = event.value(QLatin1String("app_kind"));
    const QJsonValue sessionId = event.value(QLatin1String("usage_session_id"));
    const QJsonValue type = event.value(QLatin1String("event_type"));
    if (!userId.isString() || userId.toString().isEmpty() || !appKind.isString() || appKind.toString().isEmpty())
        return false;
    if (!sessionId.isString() || !uuidPattern.match(sessionId.toString()).hasMatch())
        return false;
    const QString typeText = type.toString();
    return type.isString()
        && (typeText == QLatin1String("start") || typeText == QLatin1String("heartbeat")
            || typeText == QLatin1String("end"));
}

// Returns a new array and leaves the given one alone. An invalid event is dropped silently: the
// queue comes back unchanged.
QJsonArray enqueueUsageEvent(const QJsonArray &queue, const QJsonObject &event, int limit)
{
    if (!isValidUsageEvent(event))
        return queue;
    QJsonObject queued = event;
    // The queue is written to disk, so neither the token nor the device id may enter it; both are
    // taken from the current session on sending.
    queued.remove(kSessionToken);
    queued.remove(kDeviceId);
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    queued.insert(kQueueId, newId());
    queued.insert(kQueuedAt, now);
    queued.insert(kAttempts, 0);
    if (queued.value(QLatin1String("event_time")).toString().isEmpty())
        queued.insert(QStringLiteral("event_time"), now);

    QJsonArray result = queue;
    // At least one place is kept, so the new event fits even with a limit of 0. With a limit of 3
    // and three events queued, one is evicted and the append brings the count back to 3.
    const int bound = qMax(1, limit);
    while (result.size() >= bound)
        evictOne(result);
    result.append(queued);
    return result;
}

// Text that is too long, malformed or not an array gives an empty queue, while a single bad
// element is skipped and the rest kept.
QJsonArray loadUsageQueue(const QByteArray &bytes)
{
    // Tested before parsing, so oversized text costs no parsing work. persistUsageQueue() trims to
    // the same cap.
    if (bytes.size() > kMaxStoredUsageQueueBytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QJsonArray queue;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            continue;
        QJsonObject event = value.toObject();
        if (!isValidUsageEvent(event))
            continue;
        // Older files may hold them; the stored queue never keeps secrets.
        event.remove(kSessionToken);
        event.remove(kDeviceId);
        // Removal and attempt counting find an event by its id, so an event without one gets it
        // here.
        if (event.value(kQueueId).toString().isEmpty())
            event.insert(kQueueId, newId());
        queue.append(event);
    }
    return queue;
}

QByteArray serializeUsageQueue(const QJsonArray &queue)
{
    return QJsonDocument(queue).toJson(QJsonDocument::Compact);
}

// The oldest event of this user, or an empty object. Events of other users are passed over and
// stay queued until their owner is signed in.
QJsonObject firstQueuedEventForUser(const QJsonArray &queue, const QString &userId)
{
    for (const QJsonValue &value : queue) {
        const QJsonObject event = value.toObject();
        if (event.value(QLatin1String("user_id")).toString() == userId)
            return event;
    }
    return {};
}

// An id that is not in the queue gives an equal copy, so removing an event that was already
// evicted does no harm.
QJsonArray removeQueuedUsageEvent(const QJsonArray &queue, const QString &queueId)
{
    QJsonArray result;
    for (const QJsonValue &value : queue) {
        if (value.toObject().value(kQueueId).toString() != queueId)
            result.append(value);
    }
    return result;
}

// Raises the counter of the first event with this id. If the event has left the queue meanwhile,
// attempts receives 0 and the copy is unchanged.
QJsonArray incrementUsageAttempts(const QJsonArray &queue, const QString &queueId, int *attempts)
{
    QJsonArray result = queue;
    int newCount = 0;
    for (qsizetype i = 0; i < result.size(); ++i) {
        QJsonObject event = result.at(i).toObject();
        if (event.value(kQueueId).toString() != queueId)
            continue;
        const QJsonValue current = event.value(kAttempts);
        // A missing or non-numeric counter counts as 0, so the first failure gives 1.
        const int count = current.isDouble() ? current.toInt() : 0;
        newCount = count + 1;
        event.insert(kAttempts, newCount);
        // event is a copy of the array element; without this call the new count would be lost.
        result.replace(i, event);
        break;
    }
    if (attempts)
        *attempts = newCount;
    return result;
}

// Builds the body from a copy, so the queued event keeps its bookkeeping for a retry and does not
// pick up the session token.
QJsonObject prepareUsageEventForSend(const QJsonObject &event, const QString &sessionToken, const QString &deviceId)
{
    QJsonObject sent = event;
    sent.remove(kQueueId);
    sent.remove(kQueuedAt);
    sent.remove(kAttempts);
    sent.insert(kSessionToken, sessionToken);
    sent.insert(kDeviceId, deviceId);
    return sent;
}

int usageRetryDelayMs(int attempts)
{
    // The exponent is held between 1 and 8. One attempt waits 5000 << 1 = 10000 ms, two wait 20000
    // and seven 640000; eight would give 1280000 and is cut to 900000. A count of 0 waits as long
    // as a count of 1.
    const int exponent = qMax(1, qMin(attempts, 8));
    return int(qMin<qint64>(qint64(5000) << exponent, 900000));
}

// --- UsageEvents ---

UsageEvents::UsageEvents(SettingsFile *settings, PlatformSessionProvider session, PlatformRequester postAccountApi,
                         QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_session(std::move(session))
    , m_post(std::move(postAccountApi))
{
}

// Each timer may be null, which leaves out its job. Call this once: a second call with the same
// timers would connect them again and run each slot twice per timeout. Only the expiry timer
// starts here; the heartbeat timer waits for a launcher session and the retry timer for a failed
// delivery.
void UsageEvents::attachTimers(QTimer *usageHeartbeatTimer, QTimer *usageRetryTimer, QTimer *lumvexUsageExpiryTimer)
{
    m_heartbeatTimer = usageHeartbeatTimer;
    m_retryTimer = usageRetryTimer;
    if (m_heartbeatTimer) {
        m_heartbeatTimer->setInterval(kHeartbeatIntervalMs);
        m_heartbeatTimer->setSingleShot(false);
        connect(m_heartbeatTimer, &QTimer::timeout, this, &UsageEvents::sendUsageHeartbeats);
    }
    if (m_retryTimer) {
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, &UsageEvents::flushUsageEvents);
    }
    if (lumvexUsageExpiryTimer) {
        lumvexUsageExpiryTimer->setInterval(kLumvexExpiryIntervalMs);
        lumvexUsageExpiryTimer->setSingleShot(false);
        connect(lumvexUsageExpiryTimer, &QTimer::timeout, this, &UsageEvents::expireLumvexUsageSessions);
        lumvexUsageExpiryTimer->start();
    }
}

void UsageEvents::setCatalogueLookup(std::function<QJsonArray()> applications,
                                     std::function<QString()> runningEnglishName)
{
    m_catalogueApplications = std::move(applications);
    m_runningCatalogueName = std::move(runningEnglishName);
}

// Replaces the time sources. Passing an empty function returns that clock to the system's own.
void UsageEvents::setClocks(std::function<qint64()> monotonicMsecs, std::function<QDateTime()> utcNow)
{
    m_monotonic = std::move(monotonicMsecs);
    m_wallClock = std::move(utcNow);
}

// Used for durations because setting the computer's clock does not move it.
qint64 UsageEvents::monotonicNow() const
{
    if (m_monotonic)
        return m_monotonic();
    // Starts at the first call, so a value has meaning only as a difference between two calls. It
    // can be 0, which is why the session clocks are optionals and do not use 0 for "not running".
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QDateTime UsageEvents::utcNow() const
{
    return m_wallClock ? m_wallClock().toUTC() : QDateTime::currentDateTimeUtc();
}

// Whole seconds, rounded down: 1999 ms gives 1. An unset clock or a negative difference gives 0.
qint64 UsageEvents::clockSeconds(const std::optional<qint64> &startedAt) const
{
    if (!startedAt)
        return 0;
    return qMax<qint64>(0, (monotonicNow() - *startedAt) / 1000);
}

// --- Queue and delivery ---

void UsageEvents::loadPendingEvents()
{
    m_queue = m_settings ? loadUsageQueue(m_settings->value(QLatin1String(kSettingsKey)).toByteArray()) : QJsonArray();
}

void UsageEvents::persistUsageQueue()
{
    if (!m_settings)
        return;
    // Keep what is stored readable on the next start: trim by the same rule as
    // the count limit until the text fits the load cap.
    QByteArray text = serializeUsageQueue(m_queue);
    // Each eviction changes the length, so the text is built anew before the next test. An evicted
    // event is gone from memory as well as from the settings.
    while (text.size() > kMaxStoredUsageQueueBytes && !m_queue.isEmpty()) {
        evictOne(m_queue);
        text = serializeUsageQueue(m_queue);
    }
    if (m_queue.isEmpty())
        m_settings->remove(QLatin1String(kSettingsKey));
    else
        m_settings->setValue(QLatin1String(kSettingsKey), text);
    m_settings->sync();
}

// Sends the oldest event of the signed-in user and returns at once; handleUsageEventReply()
// carries the chain on. Safe to call at any time: it does nothing while a request runs, without a
// full session or with nothing to send.
void UsageEvents::flushUsageEvents()
{
    if (m_inFlight || !m_post)
        return;
    const PlatformSession session = m_session();
    if (!session.loggedIn || session.userId.isEmpty() || session.sessionToken.isEmpty())
        return;
    const QJsonObject event = firstQueuedEventForUser(m_queue, session.userId);
    if (event.isEmpty())
        return;
    const QString queueId = event.value(kQueueId).toString();
    if (queueId.isEmpty()) {
        // A round trip through the text form lets loadUsageQueue() give ids to events that lack
        // one. The retry goes through the event loop instead of recursing.
        m_queue = loadUsageQueue(serializeUsageQueue(m_queue));
        persistUsageQueue();
        QTimer::singleShot(0, this, &UsageEvents::flushUsageEvents);
        return;
    }

    // Set before posting, so a flush triggered while the request is being created cannot send the
    // same event twice.
    m_inFlight = true;
    m_inFlightQueueId = queueId;
    QNetworkReply *reply = m_post(QLatin1String(kEventsPath),
                                  prepareUsageEventForSend(event, session.sessionToken,
                                                           QString::fromLatin1(session.deviceId)));
    // No request was made: the slot is freed and the event stays queued with its attempt count
    // unchanged, waiting for the next flush.
    if (!reply) {
        m_inFlight = false;
        m_inFlightQueueId.clear();
        return;
    }
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, queueId] { handleUsageEventReply(reply, queueId); });
}

// Settles the event in flight. It is found by id and not by position, since new events may have
// been queued or old ones evicted during the request.
void UsageEvents::handleUsageEventReply(QNetworkReply *reply, const QString &queueId)
{
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();

    // A good status alone is not enough; the body must also confirm success, or the event stays
    // for a retry.
    const bool accepted = error == QNetworkReply::NoError && status >= 200 && status <= 299
        && jsonValueToBool(object.value(QLatin1String("success")), false);
    // These statuses count as final for the event. Keeping it would block the user's later events,
    // because the flush picks the oldest one first.
    const bool refused = status == 400 || status == 404 || status == 410 || status == 422;
    reply->deleteLater();

    int attempts = 0;
    if (accepted || refused)
        m_queue = removeQueuedUsageEvent(m_queue, queueId);
    else
        m_queue = incrementUsageAttempts(m_queue, queueId, &attempts);
    // Saved before the next send starts, so a delivered event is not read back from the settings
    // and sent again.
    persistUsageQueue();
    m_inFlight = false;
    m_inFlightQueueId.clear();

    if (accepted || refused) {
        // Started from the event loop, after this handler has returned, so a long queue does not
        // nest calls.
        QTimer::singleShot(0, this, &UsageEvents::flushUsageEvents);
    } else if (status == 401 || status == 403) {
        // The session is not accepted: wait for a new event, sign-in or validation.
    } else if (m_retryTimer) {
        // The delay grows with the count just stored; attempts is 0 if the event was evicted
        // during the request, which gives the shortest delay.
        m_retryTimer->start(usageRetryDelayMs(attempts));
    }
}

// --- Sessions ---

void UsageEvents::recordUsageEvent(const QString &appKind, const QString &appIdentifier, const QString &category,
                                   const QString &displayName, const QString &appVersion,
                                   const QString &usageSessionId, const QString &eventType, qint64 durationSeconds,
                                   const QDateTime &eventTime)
{
    // Ignored without a signed-in user or a session id. The event belongs to whoever is signed in
    // now, so a session must be ended before the account changes for its end event to count for
    // the right user.
    const PlatformSession session = m_session();
    if (!session.loggedIn || session.userId.isEmpty() || usageSessionId.isEmpty())
        return;
    const QJsonObject event{
        {QStringLiteral("user_id"), session.userId},
        {QStringLiteral("app_kind"), appKind},
        {QStringLiteral("app_identifier"), appIdentifier},
        {QStringLiteral("category"), category},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("launcher_version"), QStringLiteral(TARSENN_VERSION)},
        {QStringLiteral("usage_session_id"), usageSessionId},
        {QStringLiteral("event_type"), eventType},
        {QStringLiteral("duration_seconds"), durationSeconds < 1 ? qint64(0) : durationSeconds},
        {QStringLiteral("event_time"), isoUtc(eventTime.isValid() ? eventTime : utcNow())},
    };
    m_queue = enqueueUsageEvent(m_queue, event, kQueueLimit);
    // Saving comes before sending, so the event outlasts a launcher that closes during the
    // request.
    persistUsageQueue();
    flushUsageEvents();
}

void UsageEvents::startLauncherUsageSession()
{
    const PlatformSession session = m_session();
    if (!session.loggedIn || session.userId.isEmpty())
        return;
    // Runs even when a session is already open, so a repeated call still delivers events left from
    // earlier.
    flushUsageEvents();
    if (!m_launcherSessionId.isEmpty())
        return;
    // The id and the clock must be set first: the start event carries this id, and later events
    // measure from this clock.
    m_launcherSessionId = newId();
    m_launcherClock = monotonicNow();
    recordUsageEvent(kLauncherKind, kLauncherIdentifier, QString(), kLauncherDisplayName,
                     QStringLiteral(TARSENN_VERSION), m_launcherSessionId, QStringLiteral("start"), 0, utcNow());
    if (m_heartbeatTimer)
        m_heartbeatTimer->start();
}

// Records the end while the id and the clock still exist, then drops both. A second call finds no
// id and does nothing.
void UsageEvents::endLauncherUsageSession()
{
    if (m_launcherSessionId.isEmpty())
        return;
    if (m_launcherClock)
        recordUsageEvent(kLauncherKind, kLauncherIdentifier, QString(), kLauncherDisplayName,
                         QStringLiteral(TARSENN_VERSION), m_launcherSessionId, QStringLiteral("end"),
                         clockSeconds(m_launcherClock), utcNow());
    discardLauncherUsageSession();
}

// Drops the session without an end event. Stopping this timer also stops the periodic heartbeats
// of the game and the catalogue application, since sendUsageHeartbeats() serves all three.
void UsageEvents::discardLauncherUsageSession()
{
    if (m_heartbeatTimer)
        m_heartbeatTimer->stop();
    m_launcherSessionId.clear();
    m_launcherClock.reset();
}

// Fixes the account, token and version before the game process exists. The start event is held
// back until gameProcessStarted(); gameStartFailed() drops it without a trace in the queue.
void UsageEvents::prepareGameUsageSession(const QString &gameVersion)
{
    const PlatformSession session = m_session();
    GameUsageSession game{session.userId, session.sessionToken, gameVersion, newId(), false};
    // If any of the three is missing the session is left blank. startPending is then false, and
    // gameProcessStarted() sends no start event.
    if (game.userId.isEmpty() || game.sessionToken.isEmpty() || game.gameVersion.isEmpty())
        game = GameUsageSession();
    else
        game.startPending = true;
    m_game = game;
}

void UsageEvents::gameProcessStarted()
{
    m_gameClock = monotonicNow();
    if (!m_game.startPending)
        return;
    const PlatformSession session = m_session();
    // The account or token may have changed while the game was starting; the session is then
    // dropped and not charged to another sign-in.
    if (m_game.userId == session.userId && m_game.sessionToken == session.sessionToken) {
        // Must be cleared before the call below, because recordGameUsage() refuses a session whose
        // start is still pending.
        m_game.startPending = false;
        recordGameUsage(QStringLiteral("start"), false);
    } else {
        m_game = GameUsageSession();
    }
}

void UsageEvents::gameProcessExited()
{
    recordGameUsage(QStringLiteral("end"), true);
}

void UsageEvents::gameStartFailed()
{
    m_game = GameUsageSession();
}

// Records a game event only if the session has started and still belongs to the current account
// and token. With end set, the session is dropped whether or not an event was recorded.
void UsageEvents::recordGameUsage(const QString &eventType, bool end)
{
    const PlatformSession session = m_session();
    const bool counts = !m_game.startPending && !m_game.usageSessionId.isEmpty()
        && m_game.userId == session.userId && m_game.sessionToken == session.sessionToken;
    // A copy is taken because the member may be cleared before the event is built. Clearing it
    // first means a repeated end finds no session and records nothing.
    const GameUsageSession taken = counts ? m_game : GameUsageSession();
    if (end)
        m_game = GameUsageSession();
    if (counts && m_gameClock) {
        const qint64 seconds = eventType == QLatin1String("start") ? 0 : clockSeconds(m_gameClock);
        recordUsageEvent(kCatalogKind, kGameIdentifier, kGameCategory, kGameDisplayName, taken.gameVersion,
                         taken.usageSessionId, eventType, seconds, utcNow());
    }
    // Reset last, since the duration of the end event is measured from it.
    if (end)
        m_gameClock.reset();
}

// Finds the catalogue entry whose English name equals that of the running application, ignoring
// case. Missing lookups or no match give an empty object.
QJsonObject UsageEvents::runningCatalogueEntry() const
{
    if (!m_catalogueApplications || !m_runningCatalogueName)
        return {};
    const QString running = m_runningCatalogueName();
    for (const QJsonValue &value : m_catalogueApplications()) {
        const QJsonObject entry = value.toObject();
        if (value.isObject()
            && entry.value(QStringLiteral("英文名")).toString().compare(running, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

// Uses the current catalogue session id, so it must be called before that id is cleared. An entry
// without a text category is filed under "application".
void UsageEvents::recordCatalogueEvent(const QJsonObject &entry, const QString &eventType, qint64 seconds)
{
    const QJsonValue category = entry.value(QStringLiteral("_menuCategoryTable"));
    recordUsageEvent(kCatalogKind, jsonText(entry.value(QStringLiteral("英文名"))),
                     category.isString() ? category.toString() : QStringLiteral("application"),
                     jsonText(entry.value(QStringLiteral("中文名"))), jsonText(entry.value(QStringLiteral("应用版本"))),
                     m_catalogueSessionId, eventType, seconds, utcNow());
}

void UsageEvents::startCatalogueUsageSession(const QJsonObject &entry)
{
    m_catalogueSessionId = newId();
    m_catalogueClock = monotonicNow();
    recordCatalogueEvent(entry, QStringLiteral("start"), 0);
}

// The caller supplies the entry, so the end is recorded even when the application no longer counts
// as running. endApplicationUsageSessions() has to look the entry up instead.
void UsageEvents::endCatalogueUsageSession(const QJsonObject &entry)
{
    if (!m_catalogueSessionId.isEmpty() && m_catalogueClock)
        recordCatalogueEvent(entry, QStringLiteral("end"), clockSeconds(m_catalogueClock));
    m_catalogueSessionId.clear();
    m_catalogueClock.reset();
}

// Covers the launcher, the game and the catalogue application. Lumvex heartbeats arrive through
// recordLumvexHeartbeat().
void UsageEvents::sendUsageHeartbeats()
{
    if (!m_launcherSessionId.isEmpty() && m_launcherClock)
        recordUsageEvent(kLauncherKind, kLauncherIdentifier, QString(), kLauncherDisplayName,
                         QStringLiteral(TARSENN_VERSION), m_launcherSessionId, QStringLiteral("heartbeat"),
                         clockSeconds(m_launcherClock), utcNow());
    recordGameUsage(QStringLiteral("heartbeat"), false);
    if (!m_catalogueSessionId.isEmpty() && m_catalogueClock) {
        const QJsonObject entry = runningCatalogueEntry();
        // Without a matching entry this heartbeat is skipped, but the session stays open and the
        // next one may succeed.
        if (!entry.isEmpty())
            recordCatalogueEvent(entry, QStringLiteral("heartbeat"), clockSeconds(m_catalogueClock));
    }
}

// Ends the game and the catalogue application; the launcher's own session and the Lumvex sessions
// go on. If the catalogue entry cannot be found, its session closes without an end event.
void UsageEvents::endApplicationUsageSessions()
{
    recordGameUsage(QStringLiteral("end"), true);
    if (m_catalogueSessionId.isEmpty() || !m_catalogueClock)
        return;
    const QJsonObject entry = runningCatalogueEntry();
    if (!entry.isEmpty())
        recordCatalogueEvent(entry, QStringLiteral("end"), clockSeconds(m_catalogueClock));
    m_catalogueSessionId.clear();
    m_catalogueClock.reset();
}

void UsageEvents::startLumvexUsageSession(const QString &usageSessionId, const QString &appIdentifier,
                                          const QString &displayName, const QString &appVersion)
{
    if (usageSessionId.isEmpty())
        return;
    const QDateTime startedAt = utcNow();
    // Times are kept as decimal strings, which msecsMember() reads back. A new session counts as
    // last seen at its start, so it can expire even if no heartbeat follows.
    const QString now = QString::number(startedAt.toMSecsSinceEpoch());
    const QJsonObject entry{
        {QStringLiteral("app_identifier"), appIdentifier},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("started_at_msecs"), now},
        {QStringLiteral("last_seen_msecs"), now},
    };
    // Stored even when nobody is signed in; recordUsageEvent() then skips the event itself. An id
    // already in use has its entry replaced.
    m_lumvex.insert(usageSessionId, entry);
    recordUsageEvent(kLumvexKind, appIdentifier, kLumvexKind, displayName, appVersion, usageSessionId,
                     QStringLiteral("start"), 0, startedAt);
}

void UsageEvents::recordLumvexEvent(const QString &usageSessionId, const QJsonObject &entry,
                                    const QString &eventType, qint64 endMsecs)
{
    const qint64 started = msecsMember(entry, QStringLiteral("started_at_msecs"));
    // Wall-clock times can run backwards, so a negative span becomes 0. A start at 10000 and an
    // end at 12500 give 2 seconds.
    const qint64 seconds = endMsecs - started > 0 ? (endMsecs - started) / 1000 : 0;
    recordUsageEvent(kLumvexKind, entry.value(QLatin1String("app_identifier")).toString(), kLumvexKind,
                     entry.value(QLatin1String("display_name")).toString(),
                     entry.value(QLatin1String("app_version")).toString(), usageSessionId, eventType, seconds,
                     QDateTime::fromMSecsSinceEpoch(endMsecs, QTimeZone::UTC));
}

void UsageEvents::recordLumvexHeartbeat(const QString &usageSessionId)
{
    auto it = m_lumvex.find(usageSessionId);
    if (it == m_lumvex.end())
        return;
    const qint64 now = utcNow().toMSecsSinceEpoch();
    // This is the time the expiry check compares with, so each heartbeat prolongs the session even
    // if its event is not recorded.
    it->insert(QStringLiteral("last_seen_msecs"), QString::number(now));
    const QJsonObject entry = *it;
    recordLumvexEvent(usageSessionId, entry, QStringLiteral("heartbeat"), now);
}

void UsageEvents::endLumvexUsageSession(const QString &usageSessionId, const QDateTime &endTime)
{
    const auto it = m_lumvex.constFind(usageSessionId);
    if (it == m_lumvex.constEnd())
        return;
    const QJsonObject entry = *it;
    // Removed before the event is recorded, so a repeated call for this id finds nothing and the
    // end is counted once. The copy above supplies the names and start time.
    m_lumvex.remove(usageSessionId);
    // Without a valid end time the session ends now.
    const qint64 end = endTime.isValid() ? endTime.toUTC().toMSecsSinceEpoch() : utcNow().toMSecsSinceEpoch();
    recordLumvexEvent(usageSessionId, entry, QStringLiteral("end"), end);
}

void UsageEvents::endLumvexUsageSessions()
{
    // The ids are copied first, because each call in the loop removes an entry from the map.
    const QStringList ids = m_lumvex.keys();
    for (const QString &id : ids)
        endLumvexUsageSession(id);
}

void UsageEvents::expireLumvexUsageSessions()
{
    const qint64 now = utcNow().toMSecsSinceEpoch();
    // Collected first and ended afterwards, as removing entries during the walk would invalidate
    // the iterator.
    QList<QPair<QString, qint64>> expired;
    for (auto it = m_lumvex.cbegin(); it != m_lumvex.cend(); ++it) {
        const qint64 lastSeen = msecsMember(*it, QStringLiteral("last_seen_msecs"));
        if (lastSeen > 0 && now - lastSeen > kLumvexIdleLimitMs)
            expired.append({it.key(), lastSeen});
    }
    for (const auto &[id, lastSeen] : expired)
        endLumvexUsageSession(id, QDateTime::fromMSecsSinceEpoch(lastSeen, QTimeZone::UTC));
}
