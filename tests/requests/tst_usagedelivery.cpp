/*
 * Runs UsageEvents against a fake platform server over HTTP and checks which queued events are
 * sent, dropped, kept or retried. Events enter the queue through record() or the session calls, go
 * out through PlatformRequests, and the status and body of the reply decide what happens to them.
 * Both classes read m_session through a callback, so a test changes the sign-in state by writing
 * that member, and clearing the token lets it fill the queue without sending. The fixture owns the
 * timers, which lets a test inspect or shorten a back-off. A restart is played by rebuilding the
 * settings object and UsageEvents on the same file.
 */
#include "net/platformrequests.h"
#include "controller/usageevents.h"
#include "platform/settingsfile.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

// A fresh random id per call, so events recorded by one test do not share a usage session by
// accident.
QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const QString kUsagePath = QStringLiteral("/wp-json/tarsenn/v2/usage/events");

ScriptedResponse jsonReply(int status, const QByteArray &body)
{
    return ScriptedResponse::bytes(body, "application/json", status);
}

// Gives an empty string when the body has no such field, so a malformed request fails the
// comparison in the test instead of crashing it.
QString identifierOf(const RecordedRequest &request)
{
    return request.jsonBody().value("app_identifier").toString();
}

} // namespace

class TestUsageDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deliversInOrderOneAtATime();
    void replyDecidesTheEventsFate_data();
    void replyDecidesTheEventsFate();
    void eighthFailureWaitsFifteenMinutes();
    void retryTimerSendsAgain();
    void otherPlayersEventsWait();
    void nothingIsSentWithoutSession();
    void queueSurvivesRestart();
    void endEventsSurviveQuitWithoutNetwork();

private:
    void makeUsage();
    void record(const QString &type, const QString &identifier = QStringLiteral("Tarsenn"));
    bool waitIdle(int timeoutMs = TestSupport::kEventWaitMs);

    // One server per test: a reply held open by one test must not reach into the next.
    std::unique_ptr<FakePlatformServer> m_server;
    QNetworkAccessManager m_network;
    // The callbacks copy this member each time they are called, so a change made by a test counts
    // from the next call on, without rebuilding anything.
    PlatformSession m_session;
    std::unique_ptr<PlatformRequests> m_requests;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsFile> m_settings;
    std::unique_ptr<QTimer> m_heartbeat, m_retry, m_expiry;
    // Declared last and therefore destroyed first, while the timers, the settings and the request
    // object it uses still exist.
    std::unique_ptr<UsageEvents> m_usage;
};

void TestUsageDelivery::initTestCase()
{
    m_network.setProxy(QNetworkProxy::NoProxy);
}

void TestUsageDelivery::init()
{
    // The server has to listen before the request object is built, because the origin passed to
    // that object is taken from the running server.
    m_server = std::make_unique<FakePlatformServer>(FakePlatformServer::Transport::Http);
    QVERIFY2(m_server->listen(), qPrintable(m_server->errorString()));
    // The default answer accepts an event. Tests that need something else replace it or queue a
    // single answer in front of it.
    m_server->setResponse("POST", kUsagePath, jsonReply(200, R"({"success":true})"));
    m_requests = std::make_unique<PlatformRequests>(
        &m_network, [this] { return m_session; },
        PlatformOrigin::fromValues(m_server->originText(), QByteArray(), QByteArray()));
    // A complete session: signed in, with a user id, a token and a device id of 64 characters. The
    // tests take single parts away to see what stops delivery.
    m_session = PlatformSession{true, "42", "player", "TOKEN-42", QByteArray(64, 'd')};
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings.reset();
    m_settings = std::make_unique<SettingsFile>(m_dir->filePath("settings.ini"));
    makeUsage();
}

void TestUsageDelivery::cleanup()
{
    // UsageEvents goes first because it holds plain pointers to the timers and posts through
    // m_requests. The server goes last, so the client side is gone before it closes.
    m_usage.reset();
    m_heartbeat.reset();
    m_retry.reset();
    m_expiry.reset();
    m_requests.reset();
    m_server.reset();
}

// Builds UsageEvents the way a program start does, with new timers and the queue read back from
// the settings. Tests call it again to play a restart or to load a queue they have written
// themselves.
void TestUsageDelivery::makeUsage()
{
    // The old object has to go before its timers are replaced, since it was given raw pointers to
    // them.
    m_usage.reset();
    m_heartbeat = std::make_unique<QTimer>();
    m_retry = std::make_unique<QTimer>();
    m_expiry = std::make_unique<QTimer>();
    m_usage = std::make_unique<UsageEvents>(
        m_settings.get(), [this] { return m_session; },
        [this](const QString &path, const QJsonObject &body) { return m_requests->postAccountApi(path, body); });
    m_usage->attachTimers(m_heartbeat.get(), m_retry.get(), m_expiry.get());
    m_usage->loadPendingEvents();
}

// With a complete session this also starts delivery, so a test that wants events to pile up clears
// the session token first.
void TestUsageDelivery::record(const QString &type, const QString &identifier)
{
    m_usage->recordUsageEvent("launcher", identifier, "", "Tarsenn Launcher", "3.3.64", newSessionId(), type, 1,
                              QDateTime());
}

// Returns true once no delivery is running and none has begun during a further 50 ms. The deadline
// is shared by the passes of the loop, so a chain of follow-up requests cannot stretch the wait
// without end.
bool TestUsageDelivery::waitIdle(int timeoutMs)
{
    // Idle: nothing in flight, and still nothing once zero-delay follow-ups had their turn.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!QTest::qWaitFor([this] { return !m_usage->isDeliveryInFlight(); }, deadline))
            return false;
        // An answered event may lead straight to the next one. Running the event loop for a moment
        // lets that request start, and the loop then waits for it as well.
        QTest::qWait(50);
        if (!m_usage->isDeliveryInFlight())
            return true;
    }
    return false;
}

void TestUsageDelivery::deliversInOrderOneAtATime()
{
    // Each reply is held for a moment; a second request arriving meanwhile
    // would find the first one still open.
    int openBeforeRequest = 0;
    // Records the largest number of replies still held when a request arrives. If the second event
    // were sent during the 100 ms delay of the first, the value would be 1 instead of 0.
    m_server->setHandler("POST", kUsagePath, [this, &openBeforeRequest](const RecordedRequest &) {
        openBeforeRequest = qMax(openBeforeRequest, m_server->pendingReplies());
        return jsonReply(200, R"({"success":1})").withDelay(100);
    });
    // Recorded while the session token is missing: queued, not sent.
    m_session.sessionToken.clear();
    record("start", "a");
    record("heartbeat", "b");
    record("end", "c");
    QCOMPARE(m_usage->pendingUsageEvents().size(), 3);
    QCOMPARE(m_server->requestCount(), 0);

    // Restoring the token does not send anything by itself; the flush does. One flush is enough
    // for the three events, because each accepted reply leads on to the next event.
    m_session.sessionToken = "TOKEN-42";
    m_usage->flushUsageEvents();
    QVERIFY(QTest::qWaitFor([this] { return m_usage->pendingUsageEvents().isEmpty(); }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());

    QCOMPARE(m_server->requestCount(), 3);
    QCOMPARE(openBeforeRequest, 0);
    QStringList order;
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, kUsagePath);
        QVERIFY(request.query.isEmpty());
        // The credentials travel in the JSON body, as the session token and device id checked
        // below, and not in a header.
        QVERIFY(!request.hasHeader("Authorization"));
        const QJsonObject body = request.jsonBody();
        order << body.value("app_identifier").toString();
        QCOMPARE(body.value("launcher_session_token").toString(), QStringLiteral("TOKEN-42"));
        QCOMPARE(body.value("launcher_device_id").toString(), QString(64, QLatin1Char('d')));
        // The names with an underscore are the queue's own bookkeeping. They are stored with the
        // event but must be taken out before it is posted.
        QVERIFY(!body.contains("_queue_id"));
        QVERIFY(!body.contains("_queued_at"));
        QVERIFY(!body.contains("_attempts"));
        QVERIFY(!body.contains("token"));
        // The exact count catches a field that is added or lost without being named in the checks
        // above.
        QCOMPARE(body.size(), 13);
    }
    QCOMPARE(order, (QStringList{"a", "b", "c"}));
    QVERIFY(!m_settings->contains(UsageEvents::kSettingsKey)); // removed when empty
}

// The rows fall into three groups. An accepted or refused event leaves the queue and the next one
// follows at once; 401 and 403 keep the event without scheduling a retry; the remaining replies
// keep it and retry after 10 seconds.
void TestUsageDelivery::replyDecidesTheEventsFate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("nextSent");   // the second event follows at once
    QTest::addColumn<int>("retryMs");     // 0: no retry timer

    QTest::newRow("accepted, success true") << 200 << QByteArray(R"({"success":true})") << true << true << 0;
    QTest::newRow("accepted, success text 1") << 200 << QByteArray(R"({"success":"1"})") << true << true << 0;
    QTest::newRow("201 accepted") << 201 << QByteArray(R"({"success":1})") << true << true << 0;
    // A 200 is not enough by itself: the body has to be JSON with a true success value, so a
    // maintenance page served with 200 does not cost an event.
    QTest::newRow("200 without success") << 200 << QByteArray(R"({"ok":true})") << false << false << 10000;
    QTest::newRow("200 success false") << 200 << QByteArray(R"({"success":false})") << false << false << 10000;
    QTest::newRow("200 HTML page") << 200 << QByteArray("<html>maintenance</html>") << false << false << 10000;
    QTest::newRow("400 refused") << 400 << QByteArray("{}") << true << true << 0;
    QTest::newRow("404 refused") << 404 << QByteArray("not found") << true << true << 0;
    QTest::newRow("410 refused") << 410 << QByteArray("{}") << true << true << 0;
    QTest::newRow("422 refused") << 422 << QByteArray(R"({"success":false})") << true << true << 0;
    QTest::newRow("401 waits") << 401 << QByteArray("{}") << false << false << 0;
    QTest::newRow("403 waits") << 403 << QByteArray("{}") << false << false << 0;
    // The status is judged before the body, so success in a 500 reply does not count as delivery.
    QTest::newRow("500 retried") << 500 << QByteArray(R"({"success":true})") << false << false << 10000;
    QTest::newRow("429 retried") << 429 << QByteArray("{}") << false << false << 10000;
}

void TestUsageDelivery::replyDecidesTheEventsFate()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, removed);
    QFETCH(bool, nextSent);
    QFETCH(int, retryMs);

    // The answer is chosen by identifier and not by arrival order, so the second event is accepted
    // even if it were sent first.
    m_server->setHandler("POST", kUsagePath, [status, body](const RecordedRequest &request) {
        // Only the first event gets the scripted answer.
        if (identifierOf(request) == "first")
            return jsonReply(status, body);
        return jsonReply(200, R"({"success":true})");
    });
    m_session.sessionToken.clear();
    record("start", "first");
    record("end", "second");
    m_session.sessionToken = "TOKEN-42";
    m_usage->flushUsageEvents();
    QVERIFY(QTest::qWaitFor([this] { return !m_usage->isDeliveryInFlight(); }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());

    const QJsonArray queue = m_usage->pendingUsageEvents();
    const bool firstStillQueued =
        !queue.isEmpty() && queue.first().toObject().value("app_identifier").toString() == "first";
    QCOMPARE(firstStillQueued, !removed);
    // The attempt is counted for every kept event, including the 401 and 403 rows that start no
    // timer.
    if (!removed)
        QCOMPARE(queue.first().toObject().value("_attempts").toInt(), 1);
    // A kept event blocks the one behind it: one request when the first stays, two when it leaves
    // the queue.
    QCOMPARE(m_server->requestCount(), nextSent ? 2 : 1);
    QCOMPARE(identifierOf(m_server->requests().first()), QStringLiteral("first"));
    QCOMPARE(m_retry->isActive(), retryMs > 0);
    if (retryMs > 0)
        QCOMPARE(m_retry->interval(), retryMs);
    // The stored queue follows the queue in memory.
    QCOMPARE(loadUsageQueue(m_settings->value(UsageEvents::kSettingsKey).toByteArray()), queue);
}

void TestUsageDelivery::eighthFailureWaitsFifteenMinutes()
{
    // Built with the queue's own function so that the stored event has the form the loader
    // expects.
    QJsonArray stored = enqueueUsageEvent({}, QJsonObject{{"user_id", "42"},
                                                          {"app_kind", "launcher"},
                                                          {"usage_session_id", newSessionId()},
                                                          {"event_type", "end"}},
                                          2048);
    QJsonObject event = stored.at(0).toObject();
    // Seven earlier failures are written into the event, so a single 503 makes the eighth and the
    // test need not go through the shorter waits.
    event.insert("_attempts", 7);
    stored.replace(0, event);
    m_settings->setValue(UsageEvents::kSettingsKey, serializeUsageQueue(stored));
    // The object made by init() read the queue before this event was stored, so a new one is
    // needed to load it.
    makeUsage();
    m_server->setResponse("POST", kUsagePath, jsonReply(503, "busy"));
    m_usage->flushUsageEvents();
    QVERIFY(waitIdle());
    QCOMPARE(m_server->requestCount(kUsagePath), 1);
    QCOMPARE(m_usage->pendingUsageEvents().at(0).toObject().value("_attempts").toInt(), 8);
    QVERIFY(m_retry->isActive());
    // 900000 ms are the fifteen minutes, against 10000 ms after a first failure.
    QCOMPARE(m_retry->interval(), 900000);
}

void TestUsageDelivery::retryTimerSendsAgain()
{
    // Used for one request only; the next one gets the accepting default set in init().
    m_server->enqueueResponse("POST", kUsagePath, jsonReply(502, "bad gateway"));
    record("start");
    QVERIFY(waitIdle());
    QVERIFY(m_retry->isActive());
    QCOMPARE(m_usage->pendingUsageEvents().size(), 1);
    m_retry->start(1); // let the back-off elapse now
    QVERIFY(QTest::qWaitFor([this] { return m_usage->pendingUsageEvents().isEmpty(); }, TestSupport::kEventWaitMs));
    QCOMPARE(m_server->requestCount(), 2);
    // The retry has to repeat the first body byte for byte, although the attempt count stored with
    // the event has changed in between.
    QCOMPARE(m_server->requests().at(0).body, m_server->requests().at(1).body);
}

void TestUsageDelivery::otherPlayersEventsWait()
{
    // The event is recorded under user 7 and keeps that id in the queue, whoever is signed in
    // later.
    m_session.userId = "7";
    m_session.sessionToken.clear();
    record("start", "of-7");
    m_session = PlatformSession{true, "8", "other", "TOKEN-8", QByteArray(64, 'e')};
    m_usage->flushUsageEvents();
    QVERIFY(!m_usage->isDeliveryInFlight()); // sending starts synchronously, so nothing started
    QCOMPARE(m_usage->pendingUsageEvents().size(), 1);

    // Player 8's own event goes; player 7's stays behind it.
    record("start", "of-8");
    QVERIFY(QTest::qWaitFor([this] { return m_usage->pendingUsageEvents().size() == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(identifierOf(m_server->requests().first()), QStringLiteral("of-8"));
    QCOMPARE(m_usage->pendingUsageEvents().at(0).toObject().value("user_id").toString(), QStringLiteral("7"));
}

// Takes away the token, the signed-in flag and the user id one after the other, with the other two
// in place. Each gap alone has to hold the event back, and none may lose it.
void TestUsageDelivery::nothingIsSentWithoutSession()
{
    m_session.sessionToken.clear();
    record("start");
    m_session.sessionToken = "TOKEN-42";
    m_session.loggedIn = false;
    m_usage->flushUsageEvents();
    QVERIFY(!m_usage->isDeliveryInFlight());
    m_session.loggedIn = true;
    m_session.userId.clear();
    m_usage->flushUsageEvents();
    QVERIFY(!m_usage->isDeliveryInFlight());
    QCOMPARE(m_usage->pendingUsageEvents().size(), 1);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestUsageDelivery::queueSurvivesRestart()
{
    // The failing answer keeps the first event at the head, so the later two line up behind it.
    m_server->setResponse("POST", kUsagePath, jsonReply(500, "down"));
    record("start", "one");
    QVERIFY(waitIdle());
    record("heartbeat", "two");
    record("end", "three");
    QVERIFY(waitIdle());
    // This copy includes the bookkeeping fields, so the comparison after the restart also covers
    // the attempt count and the order.
    const QJsonArray before = m_usage->pendingUsageEvents();
    QCOMPARE(before.size(), 3);

    // A new process: a new settings object on the same file.
    m_usage.reset();
    // Released first, because the assignment below builds the new object before it destroys the
    // old one, and two settings objects would then exist on the same file.
    m_settings.reset();
    m_settings = std::make_unique<SettingsFile>(m_dir->filePath("settings.ini"));
    makeUsage();
    QCOMPARE(m_usage->pendingUsageEvents(), before);
    QVERIFY(!m_usage->isDeliveryInFlight()); // loading sends nothing

    m_server->setResponse("POST", kUsagePath, jsonReply(200, R"({"success":true})"));
    // Drops the requests from before the restart, so the order checked below holds only what the
    // new object sent.
    m_server->clearRequests();
    m_usage->startLauncherUsageSession(); // a sign-in flushes and starts the launcher session
    QVERIFY(QTest::qWaitFor([this] { return m_usage->pendingUsageEvents().isEmpty(); }, TestSupport::kEventWaitMs));
    QStringList order;
    for (const RecordedRequest &request : m_server->requests())
        order << identifierOf(request);
    // The restored events go out ahead of the launcher's own start event, which is queued last.
    QCOMPARE(order, (QStringList{"one", "two", "three", "Tarsenn"}));
}

void TestUsageDelivery::endEventsSurviveQuitWithoutNetwork()
{
    // Never answered while the test runs.
    m_server->setResponse("POST", kUsagePath, ScriptedResponse::status(200).withDelay(600000));
    m_usage->startLauncherUsageSession();
    QVERIFY(m_usage->isDeliveryInFlight());
    QVERIFY(m_server->waitForRequests(1)); // the start event is out, its reply held
    m_usage->startLumvexUsageSession(newSessionId(), "calc", "计算器", "1");
    m_usage->prepareGameUsageSession("1.0");
    m_usage->gameProcessStarted();

    // Quit: the shutdown sequence, then the process goes away with the reply open.
    m_usage->endApplicationUsageSessions();
    m_usage->endLumvexUsageSessions();
    m_usage->endLauncherUsageSession();
    // Has to come before the object is destroyed, while the queue still exists in memory.
    m_usage->persistUsageQueue();
    m_usage.reset();

    m_settings.reset();
    m_settings = std::make_unique<SettingsFile>(m_dir->filePath("settings.ini"));
    makeUsage();
    QStringList kinds;
    for (const QJsonValue &value : m_usage->pendingUsageEvents()) {
        const QJsonObject e = value.toObject();
        kinds << e.value("app_identifier").toString() + ':' + e.value("event_type").toString();
    }
    // Six events remain, three starts and three ends. Nothing was confirmed, so the start that had
    // already been sent is kept as well and will be sent again.
    QCOMPARE(kinds, (QStringList{"Tarsenn:start", "calc:start", "PowerKestrafen:start", "PowerKestrafen:end",
                                 "calc:end", "Tarsenn:end"}));
    // The in-flight start was never answered: it is still first and untouched.
    QCOMPARE(m_usage->pendingUsageEvents().at(0).toObject().value("_attempts").toInt(), 0);
}

// Runs with a QCoreApplication, which provides the event loop for network and timers without
// needing a display.
QTEST_GUILESS_MAIN(TestUsageDelivery)
#include "tst_usagedelivery.moc"
