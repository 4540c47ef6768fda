/*
 * Drives a UsageEvents object through the life of launcher, game, catalogue and lumvex sessions
 * and inspects the events it queues. Each test builds its own Bench, which supplies the login,
 * clocks, catalogue and sender through callbacks and writes to a temporary settings file. A test
 * changes the bench, moves the clocks, calls the method a timer or process signal would lead to,
 * and reads the last event or the whole queue. Since the callbacks read the bench when called, a
 * changed login or clock takes effect without rebuilding the object.
 */
#include "controller/usageevents.h"
#include "platform/settingsfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

// A running usage-session test bench: a player, clocks the test moves by hand,
// and a sender that accepts nothing, so every event stays in the queue.
struct Bench
{
    // Members are destroyed in reverse order: usage goes first, while the timers and settings it
    // points to still exist, and the directory goes last, after the settings file object.
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> settings;
    // Signed in as user 42 by default; tests change single fields to imitate signing out, another
    // player or a new login.
    PlatformSession session{true, "42", "player", "TOKEN-1", QByteArray(64, 'c')};
    // The starting value is arbitrary, as only differences matter for durations. It is kept apart
    // from the wall clock, which provides event times.
    qint64 monotonic = 1000000;
    QDateTime wall = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0), QTimeZone::UTC);
    QJsonArray catalogue;
    QString runningName;
    // Holds each body handed to the sender, so a test can count send attempts and see what was
    // added for sending.
    QList<QJsonObject> sent;
    // The bench owns the timers and UsageEvents only gets pointers. The tests do not wait for them
    // to fire but call the matching methods directly.
    QTimer heartbeat;
    QTimer retry;
    QTimer expiry;
    std::unique_ptr<UsageEvents> usage;

    // The settings must exist before make(), which passes their raw pointer on.
    Bench()
    {
        settings = std::make_unique<SettingsFile>(dir.filePath("settings.ini"));
        usage = make();
    }

    // Separate from the constructor so that a test can create a second object on the same
    // settings, as after a restart. The callbacks capture this, so the bench has to stay in place
    // and outlive the object.
    std::unique_ptr<UsageEvents> make()
    {
        auto events = std::make_unique<UsageEvents>(
            settings.get(), [this] { return session; },
            [this](const QString &, const QJsonObject &body) -> QNetworkReply * {
                sent.append(body);
                // A null reply tells the caller that no request was started.
                return nullptr;
            });
        events->setClocks([this] { return monotonic; }, [this] { return wall; });
        events->setCatalogueLookup([this] { return catalogue; }, [this] { return runningName; });
        events->attachTimers(&heartbeat, &retry, &expiry);
        return events;
    }

    // Moves both clocks by the same amount, so durations and event times stay in step.
    void advance(qint64 msecs)
    {
        monotonic += msecs;
        wall = wall.addMSecs(msecs);
    }

    QJsonArray queue() const { return usage->pendingUsageEvents(); }
    // Gives an empty object for an empty queue, so a failed expectation appears as an empty value
    // instead of an access past the end.
    QJsonObject last() const { return queue().isEmpty() ? QJsonObject() : queue().last().toObject(); }
};

// Shortens each event to kind and type, such as "launcher:start", so one comparison covers number,
// order and origin.
QStringList summary(const QJsonArray &queue)
{
    QStringList result;
    for (const QJsonValue &value : queue) {
        const QJsonObject e = value.toObject();
        result << e.value("app_kind").toString() + QLatin1Char(':') + e.value("event_type").toString();
    }
    return result;
}

} // namespace

// The slots need no init or cleanup, because each one's Bench brings a fresh directory, login and
// queue.
class TestUsageSessions : public QObject
{
    Q_OBJECT

private slots:
    void timersAreConfigured();
    void nothingIsRecordedSignedOut();
    void eventCarriesElevenMembers();
    void eventTimeIsUtc();
    void launcherHeartbeatReportsElapsedSeconds();
    void validationContinuesTheLauncherSession();
    void launcherEndAndDiscard();
    void gameReportsFromProcessStart();
    void gameOfAnotherPlayerReportsNothing();
    void gamePreparedWithoutVersionIsCleared();
    void gameStartFailureClearsTheRecord();
    void catalogueHeartbeatFindsTheEntry();
    void catalogueEndWithoutEntryStillClears();
    void lumvexHeartbeatAndUnknownIds();
    void lumvexExpiryAfterIdleLimit();
    void quitEndsEverythingAndPersists();
    void persistTrimsToTheLoadCap();
};

void TestUsageSessions::timersAreConfigured()
{
    Bench bench;
    // Five minutes for heartbeats and one minute for the expiry check. Attaching sets both, as the
    // bench itself sets no interval.
    QCOMPARE(bench.heartbeat.interval(), 300000);
    QVERIFY(!bench.heartbeat.isSingleShot());
    QVERIFY(!bench.heartbeat.isActive());
    QVERIFY(bench.retry.isSingleShot());
    QCOMPARE(bench.expiry.interval(), 60000);
    // The expiry check runs from the start, whereas the heartbeat timer runs only between the
    // start and end of the launcher session.
    QVERIFY(bench.expiry.isActive());
    bench.usage->startLauncherUsageSession();
    QVERIFY(bench.heartbeat.isActive());
    bench.usage->endLauncherUsageSession();
    QVERIFY(!bench.heartbeat.isActive());
}

void TestUsageSessions::nothingIsRecordedSignedOut()
{
    Bench bench;
    // A default session is signed out. Starting must then not even create a session id, or later
    // heartbeats would have something to report.
    bench.session = PlatformSession();
    bench.usage->startLauncherUsageSession();
    QVERIFY(bench.usage->launcherUsageSessionId().isEmpty());
    bench.usage->recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "1", QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  "start", 0, QDateTime());
    bench.session.loggedIn = true; // signed in but no user id
    bench.usage->recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "1", QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  "start", 0, QDateTime());
    // The login is now complete, so only the empty usage session id is left as a reason to refuse
    // the event.
    bench.session.userId = "42";
    bench.usage->recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "1", QString(), "start", 0, QDateTime());
    QVERIFY(bench.queue().isEmpty());
    // A refused event must not write the settings key at all, not even with an empty queue.
    QVERIFY(!bench.settings->contains(UsageEvents::kSettingsKey));
}

void TestUsageSessions::eventCarriesElevenMembers()
{
    Bench bench;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The invalid QDateTime stands for now, so the event time below is the bench's wall clock. The
    // duration of -4 tests the lower bound.
    bench.usage->recordUsageEvent("catalog", "Gridder", "tool", "网格", "2.0", id, "heartbeat", -4, QDateTime());
    const QJsonObject e = bench.last();
    QCOMPARE(e.value("user_id").toString(), QStringLiteral("42"));
    QCOMPARE(e.value("app_kind").toString(), QStringLiteral("catalog"));
    QCOMPARE(e.value("app_identifier").toString(), QStringLiteral("Gridder"));
    QCOMPARE(e.value("category").toString(), QStringLiteral("tool"));
    QCOMPARE(e.value("display_name").toString(), QStringLiteral("网格"));
    QCOMPARE(e.value("app_version").toString(), QStringLiteral("2.0"));
    QCOMPARE(e.value("launcher_version").toString(), QStringLiteral(TARSENN_VERSION));
    QCOMPARE(e.value("usage_session_id").toString(), id);
    QCOMPARE(e.value("event_type").toString(), QStringLiteral("heartbeat"));
    QCOMPARE(e.value("duration_seconds"), QJsonValue(0)); // below 1 becomes 0
    QCOMPARE(e.value("event_time").toString(), QStringLiteral("2025-03-01T10:00:00.000Z"));
    // 11 event members plus the three bookkeeping members that queueing adds.
    QCOMPARE(e.size(), 11 + 3);
    // Recording persisted it and tried to send it.
    QVERIFY(bench.settings->contains(UsageEvents::kSettingsKey));
    // One attempt was made although the event is still queued: sending does not remove an event by
    // itself.
    QCOMPARE(bench.sent.size(), 1);
    QCOMPARE(bench.sent.first().value("launcher_session_token").toString(), QStringLiteral("TOKEN-1"));
}

void TestUsageSessions::eventTimeIsUtc()
{
    Bench bench;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // 18:30:05.007 at eight hours ahead of UTC is 10:30:05.007 UTC. The given time must win over
    // the bench's clock, which stands at 10:00.
    const QDateTime beijing(QDate(2025, 3, 1), QTime(18, 30, 5, 7), QTimeZone::fromSecondsAheadOfUtc(8 * 3600));
    bench.usage->recordUsageEvent("lumvex", "a", "lumvex", "A", "1", id, "end", 5, beijing);
    QCOMPARE(bench.last().value("event_time").toString(), QStringLiteral("2025-03-01T10:30:05.007Z"));
}

void TestUsageSessions::launcherHeartbeatReportsElapsedSeconds()
{
    Bench bench;
    bench.usage->startLauncherUsageSession();
    const QString id = bench.usage->launcherUsageSessionId();
    // QUuid::Random is version 4, one of the versions event validation accepts.
    QVERIFY(QUuid::fromString(id).version() == QUuid::Random);
    QCOMPARE(id, id.toLower());
    QJsonObject start = bench.last();
    QCOMPARE(start.value("event_type").toString(), QStringLiteral("start"));
    QCOMPARE(start.value("app_identifier").toString(), QStringLiteral("Tarsenn"));
    QCOMPARE(start.value("display_name").toString(), QStringLiteral("Tarsenn Launcher"));
    QCOMPARE(start.value("app_version").toString(), QStringLiteral(TARSENN_VERSION));

    // 300999 ms must give 300 whole seconds: the remainder is cut off, not rounded up.
    bench.advance(300000 + 999);
    bench.usage->sendUsageHeartbeats();
    const QJsonObject beat = bench.last();
    QCOMPARE(beat.value("event_type").toString(), QStringLiteral("heartbeat"));
    QCOMPARE(beat.value("duration_seconds").toInteger(), 300);
    QCOMPARE(beat.value("app_kind").toString(), QStringLiteral("launcher"));
    QCOMPARE(beat.value("category").toString(), QString());
    QCOMPARE(beat.value("usage_session_id").toString(), id);
    QCOMPARE(summary(bench.queue()), (QStringList{"launcher:start", "launcher:heartbeat"}));
}

void TestUsageSessions::validationContinuesTheLauncherSession()
{
    Bench bench;
    bench.usage->startLauncherUsageSession();
    const QString id = bench.usage->launcherUsageSessionId();
    // Taken after the first start, so the check at the end counts only the attempt made by the
    // second one.
    const int sentBefore = bench.sent.size();
    bench.advance(45000);
    bench.usage->startLauncherUsageSession(); // a successful validation
    // Starting while a session is running keeps its id and records no second start. Otherwise each
    // validation would split one launcher run into several sessions.
    QCOMPARE(bench.usage->launcherUsageSessionId(), id);
    QCOMPARE(summary(bench.queue()), QStringList{"launcher:start"});
    QCOMPARE(bench.sent.size(), sentBefore + 1); // it flushed first
}

void TestUsageSessions::launcherEndAndDiscard()
{
    Bench bench;
    bench.usage->startLauncherUsageSession();
    bench.advance(61500);
    bench.usage->endLauncherUsageSession();
    QCOMPARE(bench.last().value("event_type").toString(), QStringLiteral("end"));
    // 61500 ms is cut to 61 seconds.
    QCOMPARE(bench.last().value("duration_seconds").toInteger(), 61);
    QVERIFY(bench.usage->launcherUsageSessionId().isEmpty());
    bench.usage->endLauncherUsageSession(); // nothing more
    // The second end finds no session and adds nothing, which leaves one start and one end.
    QCOMPARE(bench.queue().size(), 2);

    // A rejected session stops the launcher session without an end event.
    bench.usage->startLauncherUsageSession();
    QVERIFY(bench.heartbeat.isActive());
    bench.usage->discardLauncherUsageSession();
    QVERIFY(!bench.heartbeat.isActive());
    QVERIFY(bench.usage->launcherUsageSessionId().isEmpty());
    // The last start stays without an end, because discarding only clears the session and does not
    // touch events already queued.
    QCOMPARE(summary(bench.queue()), (QStringList{"launcher:start", "launcher:end", "launcher:start"}));
}

void TestUsageSessions::gameReportsFromProcessStart()
{
    Bench bench;
    // Preparing only remembers the version and the current login; the start event is recorded once
    // the process reports that it runs.
    bench.usage->prepareGameUsageSession("1.4.2");
    QVERIFY(bench.usage->gameUsageSession().startPending);
    bench.advance(20000); // launch to process start is not counted
    bench.usage->gameProcessStarted();
    QVERIFY(!bench.usage->gameUsageSession().startPending);
    const QJsonObject start = bench.last();
    QCOMPARE(start.value("event_type").toString(), QStringLiteral("start"));
    QCOMPARE(start.value("app_kind").toString(), QStringLiteral("catalog"));
    QCOMPARE(start.value("app_identifier").toString(), QStringLiteral("PowerKestrafen"));
    QCOMPARE(start.value("category").toString(), QStringLiteral("application"));
    QCOMPARE(start.value("display_name").toString(), QStringLiteral("Kestrafen"));
    QCOMPARE(start.value("app_version").toString(), QStringLiteral("1.4.2"));

    bench.advance(300000);
    bench.usage->sendUsageHeartbeats();
    QCOMPARE(bench.last().value("duration_seconds").toInteger(), 300);
    // The end counts from process start: 300 + 45 = 345 seconds. The 20 seconds before it are left
    // out, and the heartbeat in between does not reset the count.
    bench.advance(45000);
    bench.usage->gameProcessExited();
    const QJsonObject end = bench.last();
    QCOMPARE(end.value("event_type").toString(), QStringLiteral("end"));
    QCOMPARE(end.value("duration_seconds").toInteger(), 345);
    QCOMPARE(end.value("usage_session_id"), start.value("usage_session_id"));
    QVERIFY(bench.usage->gameUsageSession().usageSessionId.isEmpty());

    // Ended: further heartbeats and exits record nothing.
    const int count = bench.queue().size();
    bench.usage->sendUsageHeartbeats();
    bench.usage->gameProcessExited();
    QCOMPARE(bench.queue().size(), count);
}

void TestUsageSessions::gameOfAnotherPlayerReportsNothing()
{
    Bench bench;
    bench.usage->prepareGameUsageSession("1.4.2");
    // The login changes between preparing and process start. The record belongs to the login it
    // was prepared under, so it is cleared instead of being reported for user 43.
    bench.session.userId = "43";
    bench.session.sessionToken = "TOKEN-2";
    bench.usage->gameProcessStarted();
    QVERIFY(bench.queue().isEmpty());
    QVERIFY(bench.usage->gameUsageSession().usageSessionId.isEmpty());
    QVERIFY(!bench.usage->gameUsageSession().startPending);

    // Started for one session, the player signs in again: no reports for the new one.
    bench.usage->prepareGameUsageSession("1.4.2");
    bench.usage->gameProcessStarted();
    QCOMPARE(bench.queue().size(), 1);
    // Only the token changes, the user stays 43. That is enough to silence heartbeat and end, so
    // the queue keeps just the start.
    bench.session.sessionToken = "TOKEN-3";
    bench.usage->sendUsageHeartbeats();
    bench.usage->gameProcessExited();
    QCOMPARE(bench.queue().size(), 1);
}

void TestUsageSessions::gamePreparedWithoutVersionIsCleared()
{
    Bench bench;
    // Without a version no record is kept, so the process start that follows finds nothing
    // pending.
    bench.usage->prepareGameUsageSession(QString());
    QVERIFY(!bench.usage->gameUsageSession().startPending);
    QVERIFY(bench.usage->gameUsageSession().usageSessionId.isEmpty());
    bench.usage->gameProcessStarted();
    QVERIFY(bench.queue().isEmpty());
}

void TestUsageSessions::gameStartFailureClearsTheRecord()
{
    Bench bench;
    bench.usage->prepareGameUsageSession("2.0");
    bench.usage->gameStartFailed();
    QVERIFY(bench.usage->gameUsageSession().usageSessionId.isEmpty());
    // After a failed start neither a late process start nor the quit step may bring the record
    // back.
    bench.usage->gameProcessStarted();
    bench.usage->endApplicationUsageSessions();
    QVERIFY(bench.queue().isEmpty());
}

void TestUsageSessions::catalogueHeartbeatFindsTheEntry()
{
    Bench bench;
    // The three Chinese keys supply the identifier, display name and version of the event. A
    // category that is a number, like 3 here, is reported as "application".
    const QJsonObject entry{{"英文名", "GridPlanner"}, {"中文名", "电网规划"}, {"应用版本", "1.2"}, {"_menuCategoryTable", 3}};
    // The lookup has to pass over an entry of another name and an element that is no object before
    // it reaches the right one.
    bench.catalogue = QJsonArray{QJsonObject{{"英文名", "Other"}}, "not an object", entry};
    // The running name differs in case only: it must still match, and the event must carry the
    // spelling of the entry.
    bench.runningName = "gridplanner";
    bench.usage->startCatalogueUsageSession(entry);
    const QString id = bench.usage->catalogueUsageSessionId();
    QVERIFY(!id.isEmpty());
    QCOMPARE(bench.last().value("event_type").toString(), QStringLiteral("start"));
    bench.advance(300000);
    bench.usage->sendUsageHeartbeats();
    const QJsonObject beat = bench.last();
    QCOMPARE(beat.value("event_type").toString(), QStringLiteral("heartbeat"));
    QCOMPARE(beat.value("app_kind").toString(), QStringLiteral("catalog"));
    QCOMPARE(beat.value("app_identifier").toString(), QStringLiteral("GridPlanner"));
    QCOMPARE(beat.value("category").toString(), QStringLiteral("application"));
    QCOMPARE(beat.value("display_name").toString(), QStringLiteral("电网规划"));
    QCOMPARE(beat.value("app_version").toString(), QStringLiteral("1.2"));
    QCOMPARE(beat.value("duration_seconds").toInteger(), 300);
    QCOMPARE(beat.value("usage_session_id").toString(), id);

    // A text category is used as it is; the process exit ends the session.
    QJsonObject tool = entry;
    tool.insert("_menuCategoryTable", "tool");
    // The end reports 310 seconds, 300 + 10, because the duration runs from the session start and
    // not from the last heartbeat.
    bench.advance(10000);
    bench.usage->endCatalogueUsageSession(tool);
    QCOMPARE(bench.last().value("event_type").toString(), QStringLiteral("end"));
    QCOMPARE(bench.last().value("category").toString(), QStringLiteral("tool"));
    QCOMPARE(bench.last().value("duration_seconds").toInteger(), 310);
    QVERIFY(bench.usage->catalogueUsageSessionId().isEmpty());
}

void TestUsageSessions::catalogueEndWithoutEntryStillClears()
{
    Bench bench;
    bench.usage->startCatalogueUsageSession(QJsonObject{{"英文名", "Gone"}});
    bench.runningName = "Gone";
    bench.catalogue = QJsonArray(); // the catalogue was refreshed without it
    // With no entry to describe the application, neither heartbeat nor end can be recorded. The id
    // must be cleared all the same, or a finished session would look as if it were still running.
    bench.usage->sendUsageHeartbeats();
    bench.usage->endApplicationUsageSessions();
    QCOMPARE(summary(bench.queue()), QStringList{"catalog:start"});
    QVERIFY(bench.usage->catalogueUsageSessionId().isEmpty());
}

void TestUsageSessions::lumvexHeartbeatAndUnknownIds()
{
    Bench bench;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 startMs = bench.wall.toMSecsSinceEpoch();
    bench.usage->startLumvexUsageSession(id, "calc", "计算器", "0.9");
    // Times are kept as decimal text, so they are compared as strings here.
    QCOMPARE(bench.usage->lumvexUsageSessions().value(id).value("started_at_msecs").toString(), QString::number(startMs));
    QCOMPARE(bench.last().value("app_kind").toString(), QStringLiteral("lumvex"));
    QCOMPARE(bench.last().value("category").toString(), QStringLiteral("lumvex"));

    bench.advance(42500);
    // 42500 ms give 42 seconds. The heartbeat also moves last_seen_msecs forward, which the idle
    // expiry depends on.
    bench.usage->recordLumvexHeartbeat(id);
    const QJsonObject beat = bench.last();
    QCOMPARE(beat.value("event_type").toString(), QStringLiteral("heartbeat"));
    QCOMPARE(beat.value("duration_seconds").toInteger(), 42);
    QCOMPARE(beat.value("display_name").toString(), QStringLiteral("计算器"));
    QCOMPARE(bench.usage->lumvexUsageSessions().value(id).value("last_seen_msecs").toString(),
             QString::number(startMs + 42500));

    const int count = bench.queue().size();
    // An id that was never started is ignored, whether it is well formed or not; no session is
    // created on the way.
    bench.usage->recordLumvexHeartbeat(QUuid::createUuid().toString(QUuid::WithoutBraces));
    bench.usage->endLumvexUsageSession(QStringLiteral("not-there"));
    QCOMPARE(bench.queue().size(), count);

    // The page reports its end; the entry goes.
    bench.advance(1000);
    // The total is 43500 ms, reported as 43 seconds.
    bench.usage->endLumvexUsageSession(id);
    QCOMPARE(bench.last().value("event_type").toString(), QStringLiteral("end"));
    QCOMPARE(bench.last().value("duration_seconds").toInteger(), 43);
    QVERIFY(bench.usage->lumvexUsageSessions().isEmpty());
}

void TestUsageSessions::lumvexExpiryAfterIdleLimit()
{
    Bench bench;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bench.usage->startLumvexUsageSession(id, "calc", "计算器", "0.9");
    bench.advance(30000);
    bench.usage->recordLumvexHeartbeat(id);
    // Remembered because an expired session is dated back to its last sign of life.
    const QString lastBeatTime = bench.last().value("event_time").toString();

    // Exactly 150000 ms of silence is still within the limit, so the session stays and nothing is
    // recorded.
    bench.advance(150000);
    bench.usage->expireLumvexUsageSessions();
    QVERIFY(bench.usage->lumvexUsageSessions().contains(id));
    QCOMPARE(bench.last().value("event_type").toString(), QStringLiteral("heartbeat"));

    // One millisecond more passes the limit and ends the session.
    bench.advance(1);
    bench.usage->expireLumvexUsageSessions();
    QVERIFY(!bench.usage->lumvexUsageSessions().contains(id));
    const QJsonObject end = bench.last();
    QCOMPARE(end.value("event_type").toString(), QStringLiteral("end"));
    QCOMPARE(end.value("event_time").toString(), lastBeatTime);
    // 30 seconds run from the start to the last heartbeat. The idle time of 150001 ms is not
    // counted as use.
    QCOMPARE(end.value("duration_seconds").toInteger(), 30);
}

void TestUsageSessions::quitEndsEverythingAndPersists()
{
    Bench bench;
    bench.usage->startLauncherUsageSession();
    // A second lumvex session under another id runs beside the first, so the quit step has to end
    // both.
    bench.usage->startLumvexUsageSession(QUuid::createUuid().toString(QUuid::WithoutBraces), "a", "A", "1");
    bench.usage->startLumvexUsageSession(QUuid::createUuid().toString(QUuid::WithoutBraces), "b", "B", "1");
    bench.advance(5000);

    // The application's quit sequence.
    bench.usage->endApplicationUsageSessions();
    bench.usage->endLumvexUsageSessions();
    bench.usage->endLauncherUsageSession();
    bench.usage->persistUsageQueue();
    // Destroys the old object before make() builds the next one, so that two of them are never
    // attached to the same timers.
    bench.usage.reset();

    bench.usage = bench.make();
    bench.usage->loadPendingEvents();
    // Both lumvex sessions look alike in the summary, so this checks that their ends come before
    // the launcher's, not which of the two ends first.
    QCOMPARE(summary(bench.queue()), (QStringList{"launcher:start", "lumvex:start", "lumvex:start", "lumvex:end",
                                                  "lumvex:end", "launcher:end"}));
    QCOMPARE(bench.queue().last().toObject().value("duration_seconds").toInteger(), 5);

    // Reads the file directly instead of through the settings object, to see what really reached
    // the disk.
    QFile ini(bench.dir.filePath("settings.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    QVERIFY(stored.contains("pendingEvents"));
    // The login token and device id are added to a copy when an event is sent, so the stored queue
    // must contain neither their names nor the token's value.
    QVERIFY(!stored.contains("launcher_session_token"));
    QVERIFY(!stored.contains("launcher_device_id"));
    QVERIFY(!stored.contains("TOKEN-1"));
}

void TestUsageSessions::persistTrimsToTheLoadCap()
{
    Bench bench;
    bench.usage->startLauncherUsageSession();
    // Names from the catalogue are outside data; a queue of them must still load.
    const QString hugeName(400 * 1024, QLatin1Char('x'));
    // Twelve names of 409600 characters come to 4915200 bytes. Even numbers become ends and odd
    // ones heartbeats, six of each.
    for (int i = 0; i < 12; ++i)
        bench.usage->recordUsageEvent("catalog", "big", "application", hugeName, "1",
                                      QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      i % 2 ? "heartbeat" : "end", i, QDateTime());
    // Reads what the last recording stored, without a separate call to persist, since each
    // recording writes the queue.
    const QByteArray stored = bench.settings->value(UsageEvents::kSettingsKey).toByteArray();
    QVERIFY(stored.size() <= kMaxStoredUsageQueueBytes);
    const QJsonArray reloaded = loadUsageQueue(stored);
    // The queue in memory must be trimmed along with the stored one, or the two would differ until
    // the next restart.
    QCOMPARE(reloaded, bench.queue());
    QVERIFY(!reloaded.isEmpty());
    // Heartbeats went first: the start and every end are still there.
    QStringList kept = summary(reloaded);
    QCOMPARE(kept.count("catalog:end"), 6);
    QCOMPARE(kept.first(), QStringLiteral("launcher:start"));
}

// Each test source defines its own main() this way, so this one has to be built as a separate
// program from the queue tests.
QTEST_GUILESS_MAIN(TestUsageSessions)
#include "tst_usagesessions.moc"
