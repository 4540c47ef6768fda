// The main road end to end against the fake platform server: signed in, the
// primary action downloads, verifies and installs the sample package, the
// state becomes ready, and the primary action starts the fake game, which
// receives its launch data; its exit is seen and reported.
#include "tests/game/gametestsupport.h"
#include "platform/programenvironment.h"
#include "tests/support/eventwait.h"

#include <QJsonArray>

using namespace GameTest;

// Each test builds its own LauncherController on the scripted server in m_env, brings it to Ready
// through installSample, and then starts the fake game. What happened is read from three places:
// the controller's own texts and state, the server's list of requests, and the record file the
// game writes. The fake game takes its orders from environment variables of this process, so init
// clears them before each test and each data row.
class GameFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installAndStart_data();
    void installAndStart();
    void startRefusedWithoutTheProgram();
    void startRefusedForAGameMarkedForRepair();
    void sessionEndDuringTheStartReleasesIt();

private:
    bool installSample(LauncherController &c);
    Environment m_env;
};

// Runs once before the other slots. When it fails, QtTest runs none of them.
void GameFlowTest::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void GameFlowTest::init()
{
    m_env.reset();
    // qputenv lasts for the whole process. The crash row sets its variable and installAndStart
    // never sets it back, so without this loop the row after it would crash too.
    for (const char *name : {"TARSENN_FAKE_GAME_DELAY_MS", "TARSENN_FAKE_GAME_EXIT_CODE", "TARSENN_FAKE_GAME_CRASH",
                             "TARSENN_FAKE_GAME_EXPECT_KEY"})
        qunsetenv(name);
    qputenv("TARSENN_FAKE_GAME_RECORD", m_env.path(QStringLiteral("game-record.json")).toUtf8());
    // A missing record is how startRefusedForAGameMarkedForRepair tells that the game never ran,
    // so one from an earlier test must not remain.
    QFile::remove(m_env.path(QStringLiteral("game-record.json")));
}

void GameFlowTest::cleanup()
{
    qunsetenv("TARSENN_FAKE_GAME_RECORD");
}

// Brings a fresh controller to Ready with version 1.4.2 installed. The server is scripted first
// because signing in already asks for the catalogue and the release. The package tree and the
// release name the same version, so the finished install counts as current and not as one to
// update.
bool GameFlowTest::installSample(LauncherController &c)
{
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    m_env.server.setResponse("POST", kUsagePath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    scriptNothingToClaim(m_env.server);
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    // The primary action does whatever the current state offers. Only from NotInstalled is it the
    // download, so another state ends the helper here.
    if (!signInAndSettle(m_env, c) || c.gameState() != LauncherController::NotInstalled)
        return false;
    c.primaryAction();
    return waitIdle(c) && c.gameState() == LauncherController::Ready;
}

// Two rows end in the same rejection: one through a key that does not match while the scripted
// exit code is 0, the other through exit code 1 with the right key.
void GameFlowTest::installAndStart_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<bool>("wrongKey");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("normal exit") << QByteArray("0") << false << false << "游戏已退出，可以再次启动" << "";
    QTest::newRow("launch data rejected") << QByteArray("0") << false << true << "游戏拒绝了启动数据"
                                          << "游戏启动协议校验失败，请重新登录后再试";
    // The scripted exit code stays 0, so the crash text has to come from the abnormal end and not
    // from a code.
    QTest::newRow("crash") << QByteArray("0") << true << false << "游戏进程异常退出"
                           << "Kestrafen发生崩溃，请检查游戏日志或重新安装";
    QTest::newRow("exit code 1 is rejection") << QByteArray("1") << false << false << "游戏拒绝了启动数据"
                                              << "游戏启动协议校验失败，请重新登录后再试";
}

void GameFlowTest::installAndStart()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(bool, crash);
    QFETCH(bool, wrongKey);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installSample(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(c.statusText(), QStringLiteral("已安装 v1.4.2（正式版），可以直接启动"));
    QCOMPARE(c.primaryActionText(), QStringLiteral("启动游戏"));
    QVERIFY(c.primaryEnabled());

    qputenv("TARSENN_FAKE_GAME_EXIT_CODE", exitCode);
    // The || binds tighter than the ?:, so both rejecting rows get 0 and the other two get 400.
    qputenv("TARSENN_FAKE_GAME_DELAY_MS", wrongKey || exitCode == "1" ? "0" : "400");
    // The matching rows take the key from the controller itself, so a changed key needs no change
    // here.
    qputenv("TARSENN_FAKE_GAME_EXPECT_KEY",
            wrongKey ? QByteArrayLiteral("NOT_THE_KEY") : LauncherController::gameLaunchKey().toLatin1());
    if (crash)
        qputenv("TARSENN_FAKE_GAME_CRASH", "1");

    // The flag stays set once the game was seen running. qWaitFor only polls, and a short run
    // could begin and end between two polls. The button's passing texts are collected for the same
    // reason.
    bool sawRunning = false;
    QStringList launchTexts;
    connect(&c, &LauncherController::stateChanged, this, [&] {
        sawRunning = sawRunning || c.gameRunning();
        if (c.gameLaunchBusy())
            launchTexts << c.primaryActionText();
    });
    // A variable the launcher keeps to itself stays out of the game's
    // environment; the user's own (the record's path among them) reach it.
    ProgramEnvironment::setOwn("TARSENN_TEST_LAUNCHER_OWN", "1");
    // Signing in may have checked the session already, so only the difference from this count is
    // compared.
    const int validations = m_env.server.requestCount(AccountTest::kValidatePath);
    c.primaryAction();
    // The start is marked busy inside the call itself, before the event loop runs again.
    QVERIFY(c.gameLaunchBusy());
    QVERIFY(QTest::qWaitFor([&] { return sawRunning; }, TestSupport::kEventWaitMs));
    // A second start while the game runs does nothing and says nothing.
    c.launchGame();
    QVERIFY(c.errorText().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !c.gameRunning() && !c.gameLaunchBusy() && !c.busy(); }, TestSupport::kEventWaitMs));
    QTEST(c.statusText(), "status");
    QTEST(c.errorText(), "error");
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    // Exactly one more check: the second launchGame above must not have asked the server again.
    QCOMPARE(m_env.server.requestCount(AccountTest::kValidatePath), validations + 1);
    QVERIFY(launchTexts.contains(QStringLiteral("正在验证登录状态…")));
    QVERIFY(launchTexts.contains(QStringLiteral("正在拉起本地游戏进程…")));

    // The game got exactly the launch text, with the player's identity.
    QString error;
    const QJsonObject record = TestSupport::readJsonObjectFile(m_env.path(QStringLiteral("game-record.json")), &error);
    QVERIFY2(!record.isEmpty(), qPrintable(error));
    // The controller builds the text afresh here, after the game has ended. A value that changes
    // from call to call, such as a time, would break this comparison.
    QCOMPARE(record.value("decodedText").toString().toUtf8(), c.buildGameLaunchConfiguration());
    // Both sides are made canonical, so a temporary folder reached through a link still compares
    // equal.
    QCOMPARE(QDir(record.value("workingDirectory").toString()).canonicalPath(),
             QDir(m_env.gameFolder()).canonicalPath());
    QVERIFY(record.value("arguments").toArray().isEmpty());
    const QJsonArray names = record.value("environmentNames").toArray();
    QVERIFY(names.contains(QStringLiteral("TARSENN_FAKE_GAME_RECORD")));
    QVERIFY(names.contains(QStringLiteral("OSTREL_APP_DATA")));
    QVERIFY(!names.contains(QStringLiteral("TARSENN_TEST_LAUNCHER_OWN")));
    // The variable is held back from the game only; the launcher's own environment keeps it.
    QCOMPARE(qgetenv("TARSENN_TEST_LAUNCHER_OWN"), QByteArray("1"));
    const QJsonObject data = record.value("launchData").toObject();
    QCOMPARE(data.value("Username").toString(), QStringLiteral("demo"));
    QCOMPARE(data.value("UserId").toString(), QStringLiteral("42"));
    QCOMPARE(data.value("SpaceToken").toString(), QStringLiteral("token-42"));
    QCOMPARE(data.value("SpaceUrl").toString(), m_env.server.originText());
    QCOMPARE(data.value("Version").toString(), QStringLiteral("1.4.2"));
    QCOMPARE(data.value("Appid").toString(), QStringLiteral("1"));
    QCOMPARE(data.value("DisplayName").toString(), QStringLiteral("Grid Keeper"));
    // The literal is one backslash: the root is handed over with a single trailing backslash,
    // while the mods path below uses forward slashes and has none.
    QCOMPARE(data.value("RootPath").toString(), m_env.dataRoot() + QStringLiteral("\\"));
    QCOMPARE(data.value("ModsRootPath").toString(), m_env.gameFolder() + QStringLiteral("/PowerKestrafenData/Mods"));
    QVERIFY(QFileInfo(data.value("ModsRootPath").toString()).isDir());
    QVERIFY(data.value("Alreadyloggedin").toBool());
    // QJsonObject sorts its keys, so the order in which they were sent can only be checked through
    // this separate array. A field added to the launch data changes the count of 29.
    const QJsonArray keys = record.value("keyOrder").toArray();
    QCOMPARE(keys.first().toString(), QStringLiteral("ChineseName"));
    QCOMPARE(keys.last().toString(), QStringLiteral("NodeEditorEnabled"));
    QCOMPARE(keys.size(), 29);

    // The game's usage session: a start at the process start, an end at exit,
    // delivered in that order under one session id.
    const auto gameEvents = [this] {
        QList<QJsonObject> events;
        for (const RecordedRequest &request : m_env.server.requests(kUsagePath)) {
            // Usage events of other applications go to the same path and must not be counted.
            if (request.jsonBody().value("app_identifier").toString() == QLatin1String("PowerKestrafen"))
                events << request.jsonBody();
        }
        return events;
    };
    // Waiting for at least two lets a surplus third event end the wait as well; the exact count
    // after it then reports it.
    QVERIFY(QTest::qWaitFor([&] { return gameEvents().size() >= 2; }, TestSupport::kEventWaitMs));
    const QList<QJsonObject> events = gameEvents();
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).value("event_type").toString(), QStringLiteral("start"));
    QCOMPARE(events.at(1).value("event_type").toString(), QStringLiteral("end"));
    QCOMPARE(events.at(1).value("usage_session_id"), events.at(0).value("usage_session_id"));
    QCOMPARE(events.at(0).value("app_version").toString(), QStringLiteral("1.4.2"));
}

// The program vanishes after the state became Ready. launchGame has to look at the disk again and
// refuse within the call, without a session check: no event loop runs between the call and the
// comparisons.
void GameFlowTest::startRefusedWithoutTheProgram()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installSample(c));
    QVERIFY(QFile::remove(QDir(m_env.gameFolder()).filePath("PowerKestrafen.exe")));
    const int validations = m_env.server.requestCount(AccountTest::kValidatePath);
    c.launchGame();
    QCOMPARE(c.errorText(), QStringLiteral("未检测到本地游戏，请先下载Kestrafen"));
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));
    QCOMPARE(m_env.server.requestCount(AccountTest::kValidatePath), validations);
    QVERIFY(!c.gameLaunchBusy());
}

void GameFlowTest::startRefusedForAGameMarkedForRepair()
{
    // Another launcher's update lost files of the game after this one showed
    // it ready: the start itself finds the repair mark and starts nothing.
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installSample(c));
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    const QString state = GameContentUpdate::contentStateDirectory(m_env.gameFolder());
    // A finished install need not leave this folder behind, so it is made here; mkpath also
    // succeeds when it exists.
    QVERIFY(QDir().mkpath(state));
    QFile mark(QDir(state).filePath(QLatin1String(GameContentUpdate::RepairMarkName)));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    QVERIFY(mark.write(R"({"lost":["PowerKestrafenData/level0"]})") > 0);
    // Closing flushes the mark to disk before the launcher looks for it.
    mark.close();
    qputenv("TARSENN_FAKE_GAME_EXPECT_KEY", LauncherController::gameLaunchKey().toLatin1());

    bool sawRunning = false;
    connect(&c, &LauncherController::stateChanged, this, [&] { sawRunning = sawRunning || c.gameRunning(); });
    const int validations = m_env.server.requestCount(AccountTest::kValidatePath);
    c.launchGame();
    // Unlike a missing program, the mark does not stop the start at once: it becomes busy first,
    // and the refusal follows later.
    QVERIFY(c.gameLaunchBusy());
    QVERIFY(QTest::qWaitFor([&] { return !c.gameLaunchBusy() && !c.busy(); }, TestSupport::kEventWaitMs));
    QVERIFY(!sawRunning);
    QVERIFY(!c.gameRunning());
    QCOMPARE(c.statusText(), QStringLiteral("游戏文件不完整，请先修复游戏"));
    QCOMPARE(int(c.gameState()), int(LauncherController::UpdateAvailable));
    // The start went as far as the program: the session was checked.
    QCOMPARE(m_env.server.requestCount(AccountTest::kValidatePath), validations + 1);
    // The game program never ran.
    QVERIFY(!QFileInfo::exists(m_env.path(QStringLiteral("game-record.json"))));
}

void GameFlowTest::sessionEndDuringTheStartReleasesIt()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installSample(c));
    qputenv("TARSENN_FAKE_GAME_DELAY_MS", "300");
    qputenv("TARSENN_FAKE_GAME_EXPECT_KEY", LauncherController::gameLaunchKey().toLatin1());

    // A background check of the session is under way and comes back refused
    // while the start's own check is still out; that one then answers for a
    // session that is gone.
    m_env.server.enqueueResponse("POST", AccountTest::kValidatePath,
                                 ScriptedResponse::json(QJsonObject{{"message", "已在别处登录"}}, 401).withDelay(300));
    m_env.server.enqueueResponse("POST", AccountTest::kValidatePath,
                                 ScriptedResponse::json(AccountTest::validReply()).withDelay(900));
    // The server hands out queued replies in order, so the calls must stay in this order. The
    // background check takes the 401 after 300 ms, and the start's check takes the valid reply
    // after 900 ms, some 600 ms after the session has ended.
    LauncherControllerProbe::keepAliveTick(c);
    c.launchGame();
    QVERIFY(c.gameLaunchBusy());
    QCOMPARE(c.gameLaunchStatus(), QStringLiteral("正在验证登录状态…"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.loggedIn(); }, TestSupport::kEventWaitMs));
    // Checked at once after the sign-out: the start is released by the end of the session and does
    // not wait for its own late reply.
    QVERIFY(!c.gameLaunchBusy());
    QVERIFY(!c.busy());
    QVERIFY(QTest::qWaitFor([this] { return m_env.server.pendingReplies() == 0; }, TestSupport::kEventWaitMs));
    // The server having sent everything does not mean the controller has dealt with it, so both
    // waits are needed before the late reply can be said to change nothing.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QVERIFY(!c.gameLaunchBusy());
    QVERIFY(c.gameLaunchStatus().isEmpty());

    // Signed in again, nothing of the old start is in the way.
    QVERIFY(signInAndSettle(m_env, c));
    QVERIFY(!c.gameLaunchBusy());
    // Only this one reason is ruled out, as it would show a start still counted as running.
    // Another reason, or none, is fine.
    QVERIFY(LauncherControllerProbe::dlcInstallBlocker(c) != QStringLiteral("请先退出游戏，再安装 DLC"));
    bool sawRunning = false;
    connect(&c, &LauncherController::stateChanged, this, [&] { sawRunning = sawRunning || c.gameRunning(); });
    c.launchGame();
    QVERIFY(c.gameLaunchBusy());
    QVERIFY(QTest::qWaitFor([&] { return sawRunning; }, TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return !c.gameRunning() && !c.gameLaunchBusy() && !c.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.statusText(), QStringLiteral("游戏已退出，可以再次启动"));
}

QTEST_MAIN(GameFlowTest)
#include "tst_gameflow.moc"
