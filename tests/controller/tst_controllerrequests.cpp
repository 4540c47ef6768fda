// Requests the controller sends itself: the child services' requester, the
// creator tools' hand-off sign-in and usage delivery, against the fake
// platform server over TLS.
#include "controllertestsupport.h"
#include "net/platformnetworkaccess.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// One TLS server serves all tests; init() resets it and scripts a default answer, and a test that
// needs another answer replaces it before making requests. Controllers are created per test and
// their inner services reached through LauncherControllerProbe. Since a signed-in controller may
// send requests of its own, tests that sign in pick requests by path instead of counting
// everything the server received.
class tst_ControllerRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requesterStartsFromIdentityFields_data();
    void requesterStartsFromIdentityFields();
    void bothServicesShareTheRequesterRule();
    void accountAndPublicRequests();
    void handoff_data();
    void handoff();
    void handoffSessionExpires();
    void quittingKeepsUndeliveredUsageEvents();
    void sessionClearDropsTheLauncherUsageSession();
    void repliesOfAnEndedSessionAreDropped_data();
    void repliesOfAnEndedSessionAreDropped();

private:
    QJsonObject sendThroughRequester(LauncherController &controller, const QJsonObject &body,
                                     RecordedRequest *request);
    // Every path gets this reply.
    void answerAll(const ScriptedResponse &response) { m_server.setPrefixResponse({}, QStringLiteral("/"), response); }

    // Holds both the redirected settings and the server's CA file, so it has to outlive every
    // request made by the tests.
    QTemporaryDir m_settingsFolder;
    FakePlatformServer m_server;
};

void tst_ControllerRequests::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_settingsFolder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    // Read once per process, before any request is built.
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

void tst_ControllerRequests::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // An empty JSON object for every path, so a request the test didn't plan for still gets an
    // answer.
    answerAll(ScriptedResponse::json(QJsonObject{}));
}

// Sends one request through the wallet's requester and returns the JSON body the server received.
// With no reply, on a timeout, or if the path wasn't hit exactly once, it returns an empty object
// and leaves *request untouched, so the caller's checks on method and path fail.
QJsonObject tst_ControllerRequests::sendThroughRequester(LauncherController &controller, const QJsonObject &body,
                                                         RecordedRequest *request)
{
    PlatformRequester requester = LauncherControllerProbe::wallet(controller).requester();
    // The requester hands back a raw pointer; the unique_ptr makes this function its owner and
    // deletes the reply on each return path.
    std::unique_ptr<QNetworkReply> reply(requester(QStringLiteral("launcher/recruitment/catalog"), body));
    if (!reply)
        return {};
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A signed-in controller checks its session on a timer of its own, which
    // a busy machine lets come first: only the requester's path counts.
    const QString path = QStringLiteral("/wp-json/calder/v1/launcher/recruitment/catalog");
    if (!finished.wait(TestSupport::kEventWaitMs) || m_server.requestCount(path) != 1)
        return {};
    *request = m_server.requests(path).first();
    return request->jsonBody();
}

void tst_ControllerRequests::requesterStartsFromIdentityFields_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QByteArray>("authorization");

    // Shows which side wins when the fields are merged. The caller's "surface" of "game" replaces
    // the default "launcher", but the caller's launcherUserId of "999" is overwritten with the
    // session's value, which is empty when signed out. The authorization header is still sent
    // then, as a bare "Bearer".
    QTest::newRow("signed out: the caller's surface wins, the user fields stay empty")
        << false << QJsonObject{{"limit", 30}, {"surface", "game"}, {"launcherUserId", "999"}}
        << QJsonObject{{"limit", 30},
                       {"surface", "game"},
                       {"launcherUserId", ""},
                       {"launcherUsername", ""},
                       {"launcherSessionToken", ""}}
        << QByteArray("Bearer");
    QTest::newRow("signed in: identity of the session")
        << true << QJsonObject{{"page", 2}}
        << QJsonObject{{"page", 2},
                       {"surface", "launcher"},
                       {"launcherUserId", "42"},
                       {"launcherUsername", "alice"},
                       {"launcherSessionToken", "tok-1"}}
        << QByteArray("Bearer tok-1");
}

void tst_ControllerRequests::requesterStartsFromIdentityFields()
{
    QFETCH(bool, signedIn);
    QFETCH(QJsonObject, body);
    QFETCH(QJsonObject, expected);
    QFETCH(QByteArray, authorization);
    LauncherController controller(nullptr, nullptr, false);
    if (signedIn)
        LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"),
                                        QStringLiteral("tok-1"));

    RecordedRequest request;
    const QJsonObject sent = sendThroughRequester(controller, body, &request);

    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/wp-json/calder/v1/launcher/recruitment/catalog"));
    QCOMPARE(request.header("authorization"), authorization);
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(request.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    // The device id isn't known in advance, so it is checked by its form, 64 lower-case hex
    // digits, and then taken out. What is left must equal the expected object exactly, so an extra
    // field fails the test as well as a missing one.
    const QString deviceId = sent.value("launcherDeviceId").toString();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(deviceId).hasMatch());
    QJsonObject rest = sent;
    rest.remove(QStringLiteral("launcherDeviceId"));
    QCOMPARE(rest, expected);
}

void tst_ControllerRequests::bothServicesShareTheRequesterRule()
{
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("5"), QStringLiteral("eve"), QStringLiteral("t5"));
    PlatformRequester requester = LauncherControllerProbe::recruitment(controller).requester();
    // The body is empty, so the surface and user id found at the server can only have been added
    // by the requester.
    std::unique_ptr<QNetworkReply> reply(requester(QStringLiteral("launcher/recruitment/my"), {}));
    QVERIFY(reply);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(TestSupport::kEventWaitMs));
    // Only the requester's path: the controller's own session check may come too.
    const QString path = QStringLiteral("/wp-json/calder/v1/launcher/recruitment/my");
    QCOMPARE(m_server.requestCount(path), 1);
    const QJsonObject sent = m_server.requests(path).first().jsonBody();
    QCOMPARE(sent.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(sent.value("launcherUserId").toString(), QStringLiteral("5"));
}

void tst_ControllerRequests::accountAndPublicRequests()
{
    LauncherController controller(nullptr, nullptr, false);

    // The GET is finished before the POST is sent, which fixes their order in the recorded list.
    // The controller stays signed out, so exactly two requests can be demanded below.
    std::unique_ptr<QNetworkReply> get(controller.getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions")));
    QSignalSpy getFinished(get.get(), &QNetworkReply::finished);
    QVERIFY(getFinished.wait(TestSupport::kEventWaitMs));
    std::unique_ptr<QNetworkReply> post(controller.postAccountApi(QStringLiteral("/wp-json/tarsenn/api/player_name_status"),
                                                                  QJsonObject{{"user_id", "3"}}));
    QSignalSpy postFinished(post.get(), &QNetworkReply::finished);
    QVERIFY(postFinished.wait(TestSupport::kEventWaitMs));

    const QList<RecordedRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    const RecordedRequest &list = requests.at(0);
    QCOMPARE(list.method, QByteArray("GET"));
    QCOMPARE(list.path, QStringLiteral("/wp-json/calder/v1/versions"));
    QCOMPARE(list.header("accept"), QByteArray("application/json"));
    QVERIFY(!list.hasHeader("authorization"));
    const RecordedRequest &account = requests.at(1);
    QCOMPARE(account.method, QByteArray("POST"));
    QCOMPARE(account.path, QStringLiteral("/wp-json/tarsenn/api/player_name_status"));
    // Nothing is added to an account body.
    QCOMPARE(QJsonDocument::fromJson(account.body).object(), (QJsonObject{{"user_id", "3"}}));
    QCOMPARE(account.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    // A reply that finished in time must not be taken for one that ran out of time.
    QVERIFY(!LauncherController::isRequestDeadlineExpired(post.get()));
}

namespace {

// Builds a hand-off answer that is acceptable as it stands, with an expiry ten minutes ahead. Each
// row then spoils or changes a single field, so a refusal can be traced to that field.
QByteArray handoffReply(const QJsonObject &dataOverrides, int code = 0)
{
    QJsonObject data{{"session_token", "creator-session"},
                     {"user_id", "81"},
                     {"steam_id", "76561198000000001"},
                     {"expires_at", double(QDateTime::currentSecsSinceEpoch() + 600)},
                     {"audience", "creator_tools"},
                     {"username", "maker"},
                     {"display_name", "Maker One"}};
    // insert() replaces the value of a key that is already present: {"user_id", 42} turns the
    // default text "81" into the number 42.
    for (auto it = dataOverrides.begin(); it != dataOverrides.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{"code", code}, {"data", data}}).toJson(QJsonDocument::Compact);
}

} // namespace

void tst_ControllerRequests::handoff_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("location"); // of a redirect
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("userId");

    // Read once for all rows, so some time has passed when a row runs. "Expiry now" can only
    // become older. An expiry 3660 s ahead is accepted and one 3700 s ahead refused; the 40 s
    // between them leave room for slow earlier rows.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("valid") << 200 << handoffReply({}) << QByteArray() << true << "81";
    QTest::newRow("numeric user id") << 200 << handoffReply({{"user_id", 42}}) << QByteArray() << true << "42";
    QTest::newRow("expiry at the one-hour limit")
        << 200 << handoffReply({{"expires_at", double(now + 3660)}}) << QByteArray() << true << "81";
    // A boolean must be refused and not converted to an id, whereas the number 42 above is
    // accepted and becomes "42".
    QTest::newRow("boolean user id") << 200 << handoffReply({{"user_id", true}}) << QByteArray() << false << "";
    QTest::newRow("empty token") << 200 << handoffReply({{"session_token", ""}}) << QByteArray() << false << "";
    QTest::newRow("code not 0") << 200 << handoffReply({}, 1) << QByteArray() << false << "";
    QTest::newRow("audience in other case")
        << 200 << handoffReply({{"audience", "Creator_Tools"}}) << QByteArray() << false << "";
    // The Steam id needs exactly 17 digits, as in the default 76561198000000001. This row has one
    // digit too few and the next one too many.
    QTest::newRow("16-digit Steam id")
        << 200 << handoffReply({{"steam_id", "7656119800000000"}}) << QByteArray() << false << "";
    QTest::newRow("18-digit Steam id")
        << 200 << handoffReply({{"steam_id", "765611980000000012"}}) << QByteArray() << false << "";
    QTest::newRow("expiry now") << 200 << handoffReply({{"expires_at", double(now)}}) << QByteArray() << false << "";
    QTest::newRow("expiry too far ahead")
        << 200 << handoffReply({{"expires_at", double(now + 3700)}}) << QByteArray() << false << "";
    // The body is a valid hand-off here and in the 500 row, so it is the HTTP status alone that
    // makes them fail.
    QTest::newRow("redirect is not followed")
        << 302 << handoffReply({}) << QByteArray("https://127.0.0.1:1/elsewhere") << false << "";
    QTest::newRow("server error") << 500 << handoffReply({}) << QByteArray() << false << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << QByteArray() << false << "";
}

void tst_ControllerRequests::handoff()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, location);
    QFETCH(bool, succeeds);
    QFETCH(QString, userId);
    ScriptedResponse reply = ScriptedResponse::bytes(body, "application/json", status);
    if (!location.isEmpty())
        reply.withHeader("Location", location);
    answerAll(reply);
    // Both hand-off tests pass true as the third argument, while the other tests pass false.
    LauncherController controller(nullptr, nullptr, true);
    // Sixteen characters repeated four times give a 64-character code; the expiry test also uses
    // 64.
    const QString code = QStringLiteral("0123456789abcdef").repeated(4);

    controller.consumeSteamCreatorHandoff(code);
    // Busy state and status text are checked before the event loop runs again, so
    // consumeSteamCreatorHandoff() must set them itself and not wait for the reply.
    QVERIFY(controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("正在连接 Steam 创作身份…"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.busy(), TestSupport::kEventWaitMs);

    // A connected tool asks for its creator status next; only the hand-off is looked at here.
    const QString consumePath = QStringLiteral("/wp-json/calder/v1/steam/creator/handoff/consume");
    QCOMPARE(m_server.requestCount(consumePath), 1);
    const RecordedRequest request = m_server.requests(consumePath).first();
    QCOMPARE(request.path, consumePath);
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    // The code is the only credential: there is no authorization header, and the exact comparison
    // of the body rules out added identity or device fields.
    QVERIFY(!request.hasHeader("authorization"));
    QCOMPARE(request.jsonBody(), (QJsonObject{{"handoff_code", code}}));

    QCOMPARE(LauncherControllerProbe::loggedIn(controller), succeeds);
    // For refused rows the expected id is empty, so this also checks that nothing of a rejected
    // answer was taken over.
    QCOMPARE(LauncherControllerProbe::userId(controller), userId);
    if (succeeds) {
        QCOMPARE(controller.statusText(), QStringLiteral("已连接 Steam 创作身份，正在核实创作者权限…"));
        QVERIFY(controller.errorText().isEmpty());
        QCOMPARE(LauncherControllerProbe::sessionToken(controller), QStringLiteral("creator-session"));
        QCOMPARE(LauncherControllerProbe::handoffSteamId(controller), QStringLiteral("76561198000000001"));
        QVERIFY(LauncherControllerProbe::keepAliveTimer(controller).isActive());
        // A hand-off session runs this timer once a second. The test below checks that it has
        // stopped again once the session expires.
        QCOMPARE(LauncherControllerProbe::keepAliveTimer(controller).interval(), 1000);
        // A second hand-off while signed in does nothing.
        controller.consumeSteamCreatorHandoff(code);
        // Compare the first call, after which busy() was true at once: still being idle here means
        // that no new hand-off was started.
        QVERIFY(!controller.busy());
    } else {
        QCOMPARE(controller.statusText(), QStringLiteral("创作身份未连接"));
        QCOMPARE(controller.errorText(), QStringLiteral("连接已失效，请回 Steam 游戏重新打开创作工具。"));
        QVERIFY(LauncherControllerProbe::sessionToken(controller).isEmpty());
        QVERIFY(!LauncherControllerProbe::keepAliveTimer(controller).isActive());
    }
}

// The session lasts about two seconds from when the answer is built. The test first waits to see
// it signed in, then does nothing but run the event loop until the controller ends the session by
// itself. Without the first wait, the second would pass at once, because the controller also
// starts signed out.
void tst_ControllerRequests::handoffSessionExpires()
{
    answerAll(ScriptedResponse::bytes(handoffReply({{"expires_at", double(QDateTime::currentSecsSinceEpoch() + 2)}}),
                                      "application/json"));
    LauncherController controller(nullptr, nullptr, true);
    controller.consumeSteamCreatorHandoff(QString(64, QLatin1Char('f')));
    QTRY_VERIFY_WITH_TIMEOUT(LauncherControllerProbe::loggedIn(controller), TestSupport::kEventWaitMs);

    QTRY_VERIFY_WITH_TIMEOUT(!LauncherControllerProbe::loggedIn(controller), TestSupport::kEventWaitMs);
    QCOMPARE(controller.errorText(), QStringLiteral("创作连接已到期；请从 Steam 游戏重新打开。本地项目仍保留。"));
    QVERIFY(LauncherControllerProbe::userId(controller).isEmpty());
    QVERIFY(LauncherControllerProbe::sessionToken(controller).isEmpty());
    QVERIFY(!LauncherControllerProbe::keepAliveTimer(controller).isActive());
}

// Two controllers follow each other on the same redirected settings. The first is destroyed before
// the second is created, so the events the second one reports must have come from storage. The
// server answers 503 throughout, so that no event counts as delivered and disappears from the
// queue.
void tst_ControllerRequests::quittingKeepsUndeliveredUsageEvents()
{
    answerAll(ScriptedResponse::json(QJsonObject{}, 503));
    // Declared outside the block because the id is needed after the first controller is gone, to
    // match the restored events to its session.
    QString sessionId;
    {
        LauncherController controller(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"),
                                        QStringLiteral("tok-1"));
        UsageEvents &usage = LauncherControllerProbe::usage(controller);
        usage.startLauncherUsageSession();
        sessionId = usage.launcherUsageSessionId();
        QVERIFY(!sessionId.isEmpty());
        // The start event is refused by the server and waits for a retry.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() > 0 && !usage.isDeliveryInFlight(), TestSupport::kEventWaitMs);

        // As the application does when it quits.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        // The direct connection type runs the quit handlers inside the call above, so the session
        // must already be closed here without the event loop running.
        QVERIFY(usage.launcherUsageSessionId().isEmpty());
    }

    LauncherController restarted(nullptr, nullptr, false);
    QStringList kept;
    for (const QJsonValue &value : LauncherControllerProbe::usage(restarted).pendingUsageEvents()) {
        const QJsonObject event = value.toObject();
        QCOMPARE(event.value("usage_session_id").toString(), sessionId);
        QCOMPARE(event.value("app_kind").toString(), QStringLiteral("launcher"));
        // What is stored never carries the session.
        QVERIFY(!event.contains("launcher_session_token"));
        kept << event.value("event_type").toString();
    }
    // The refused start event was kept and the end event added on quitting, in that order. A lost,
    // repeated or swapped event changes this list.
    QCOMPARE(kept, (QStringList{"start", "end"}));
}

// The counterpart to quitting: when the account session is cleared, the launcher's usage session
// is dropped without an end event. A Lumvex session is started beside it to show that the clearing
// is limited to the launcher's own.
void tst_ControllerRequests::sessionClearDropsTheLauncherUsageSession()
{
    answerAll(ScriptedResponse::json(QJsonObject{}, 503));
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    UsageEvents &usage = LauncherControllerProbe::usage(controller);
    usage.startLauncherUsageSession();
    const QString lumvexId = QStringLiteral("0b5e2c1a-7d4f-4c3b-9a21-5f6e7d8c9b0a");
    usage.startLumvexUsageSession(lumvexId, QStringLiteral("grid.app"), QStringLiteral("Grid"), QStringLiteral("1.0"));
    // Checked while active so that the same check after endSession() proves a change. The timer
    // stops even though the Lumvex session remains registered.
    QVERIFY(LauncherControllerProbe::usageHeartbeatTimer(controller).isActive());

    LauncherControllerProbe::endSession(controller);

    QVERIFY(usage.launcherUsageSessionId().isEmpty());
    QVERIFY(!LauncherControllerProbe::usageHeartbeatTimer(controller).isActive());
    // No end event for the launcher; the Lumvex session is left alone.
    QStringList launcherEvents;
    for (const QJsonValue &value : usage.pendingUsageEvents()) {
        // Pending events of both kinds share one list, so the Lumvex ones are filtered out before
        // the launcher's are compared.
        if (value.toObject().value("app_kind").toString() == QLatin1String("launcher"))
            launcherEvents << value.toObject().value("event_type").toString();
    }
    QCOMPARE(launcherEvents, QStringList{"start"});
    QVERIFY(usage.lumvexUsageSessions().contains(lumvexId));
}

// The test defined below still runs, because Qt Test finds tests through the slots declared in the
// class, not by where their bodies stand.
QTEST_MAIN(tst_ControllerRequests)
#include "tst_controllerrequests.moc"

void tst_ControllerRequests::repliesOfAnEndedSessionAreDropped_data()
{
    QTest::addColumn<QString>("kind");   // how the request is made
    QTest::addColumn<QString>("ending"); // what happens while it is on its way
    QTest::addColumn<bool>("delivered");
    // Gives eleven rows: four each for "public" and "network", and three for "feature". The "kept"
    // row is left out there because the requester takes just a path and a body, which leaves no
    // place to ask for a reply past the session.
    for (const char *kind : {"feature", "public", "network"}) {
        QTest::addRow("%s, session ends", kind) << kind << "end" << false;
        QTest::addRow("%s, session goes on", kind) << kind << "none" << true;
        if (QLatin1String(kind) != QLatin1String("feature"))
            QTest::addRow("%s, kept past the session", kind) << kind << "kept" << true;
        QTest::addRow("%s, sent signed out", kind) << kind << "signedout" << true;
    }
}

// Checks whether a finished handler still runs when the session ends while the request is under
// way. Just the "end" rows expect silence; a request sent signed out, marked as kept, or made in a
// session that goes on must reach its handler.
void tst_ControllerRequests::repliesOfAnEndedSessionAreDropped()
{
    QFETCH(QString, kind);
    QFETCH(QString, ending);
    QFETCH(bool, delivered);
    // The answer comes once the session has ended.
    answerAll(ScriptedResponse::json(QJsonObject{{"code", 0}}).withDelay(300));
    LauncherController controller(nullptr, nullptr, false);
    if (ending != QLatin1String("signedout"))
        LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("tok"));

    const PlatformRequests &requests = LauncherControllerProbe::requests(controller);
    // Built after signing in, and sent only by the "network" rows. The keep mark set on it below
    // therefore matters to those alone; a kept "public" request asks for the same through
    // ReplyScope::Launcher.
    QNetworkRequest plain = requests.apiRequest(requests.apiUrl(QStringLiteral("probe"), true));
    if (ending == QLatin1String("kept"))
        PlatformNetworkAccess::keepPastSessionEnd(plain);
    // Stays a raw pointer, unlike in the other tests: the reply may be deleted while the test
    // waits, and an owner here would then delete it twice.
    QNetworkReply *reply = nullptr;
    if (kind == QLatin1String("feature"))
        reply = LauncherControllerProbe::wallet(controller).requester()(QStringLiteral("probe"), QJsonObject{});
    else if (kind == QLatin1String("public") && ending != QLatin1String("kept"))
        reply = requests.getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions"));
    else if (kind == QLatin1String("public"))
        reply = requests.postAccountApi(QStringLiteral("/wp-json/tarsenn/api/probe"), QJsonObject{},
                                        PlatformRequests::ReplyScope::Launcher);
    else
        reply = LauncherControllerProbe::network(controller).get(plain);
    QVERIFY(reply);
    bool handled = false;
    // Connected before the session ends, as the handler has to be in place when the reply is
    // dropped. With the controller as context object, Qt also removes the connection when the
    // controller is destroyed.
    connect(reply, &QNetworkReply::finished, &controller, [&handled] { handled = true; });
    // Becomes null if the reply is deleted, so the wait below can look at it without touching
    // freed memory.
    const QPointer<QNetworkReply> watched(reply);

    // The server holds its answer back for 300 ms and the event loop hasn't run since the request
    // was made, so the session ends before any reply can arrive.
    if (ending == QLatin1String("end") || ending == QLatin1String("kept"))
        LauncherControllerProbe::endSession(controller);
    // A dropped reply may be deleted without finishing, so either event ends the wait. Waiting for
    // the finished signal alone would leave the "end" rows with nothing to wait for.
    QVERIFY(QTest::qWaitFor([&] { return !watched || watched->isFinished(); }, 60000));
    QCOMPARE(handled, delivered);
}
