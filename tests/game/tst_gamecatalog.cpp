// The game's catalogue entry and application state: the content table after
// sign-in, its caches when the platform does not answer, the first-run
// category, stale replies, and the offline catalogue.
#include "tests/game/gametestsupport.h"
#include "tests/support/eventwait.h"

#include <QJsonDocument>

using namespace GameTest;

namespace {

// Runs a LauncherController against the fake server and checks both what it shows and what it
// leaves in the settings. Before each test the settings and routes are cleared and a working
// release is scripted, so the tests differ in the content table, the caches and the sign-in state.
// Caches are written before the controller is built, because it lists the cached catalogue before
// any sign-in. Stored values are read back as JSON; a missing key gives an empty document, so its
// array has size 0.
QJsonDocument storedJson(const QString &key)
{
    QSettings settings;
    return QJsonDocument::fromJson(settings.value(key).toByteArray());
}

} // namespace

class GameCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableRowsAreCachedAndListed();
    void failedTableFallsBackToTheCaches();
    void gameRowReplacesTheCachedOneInPlace();
    void staleTableReplyIsIgnored();
    void offlineCatalogue_data();
    void offlineCatalogue();

private:
    // Shared by all tests of the class, so whatever a test scripts or writes must be cleared by
    // reset() in init().
    Environment m_env;
};

// Runs once, before the first init(). If the set-up fails here, Qt Test runs none of the tests.
void GameCatalogTest::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void GameCatalogTest::init()
{
    // Must come first: it drops the routes, so a reply scripted before it would be lost.
    m_env.reset();
    // A zip with one tiny file is enough, since only its digest and size go into the release reply
    // and no test here starts a download.
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", packageOf({{"a", "b"}})));
    m_env.server.setResponse("HEAD", kPackagePath, ScriptedResponse::status(200));
}

void GameCatalogTest::tableRowsAreCachedAndListed()
{
    // This row comes first in the reply, so the game is at index 1, and the game must be found by
    // name and not by position.
    const QJsonObject other{{"中文名", "电网实验室"}, {"英文名", "GridLab"}};
    // The success member is the text "1" here, not a boolean, and the reply must still be
    // accepted.
    m_env.server.setResponse("POST", kContentTablePath,
                             ScriptedResponse::json(QJsonObject{{"success", "1"},
                                                                {"data", QJsonArray{other, gameRow()}}}));
    LauncherController c(nullptr, nullptr, false);
    // Attached before the sign-in, so that signals sent during the refresh are counted.
    QSignalSpy listed(&c, &LauncherController::applicationCatalogChanged);
    QVERIFY(signInAndSettle(m_env, c));

    // A first run without a cached catalogue lists the table at once, under
    // the single category of the table.
    QVERIFY(listed.count() >= 1);
    QCOMPARE(c.catalogRows().size(), 2);
    QCOMPARE(c.catalogRows().at(0).toObject().value("_menuCategoryTable").toString(), QStringLiteral("application"));
    QCOMPARE(c.catalogRows().at(1).toObject().value("_menuCategoryName").toString(), QStringLiteral("应用"));
    QCOMPARE(c.applicationCategories().size(), 1);
    QCOMPARE(c.applicationCategories().first().toMap().value("table").toString(), QStringLiteral("application"));

    QCOMPARE(storedJson("catalog/gridApplications").array().size(), 2);
    // Holds the game's row alone, as an object, while the two other keys hold the whole list.
    QCOMPARE(storedJson("catalog/app").object().value("英文名").toString(), QStringLiteral("PowerKestrafen"));
    QCOMPARE(storedJson("catalog/allApplications").array().size(), 2);
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前账号的游戏版本已同步 · 其他应用可在应用切换器中刷新"));
}

void GameCatalogTest::failedTableFallsBackToTheCaches()
{
    // Both caches carry the same description, but only catalog/app has the maintenance switch on.
    // The Unavailable state below therefore shows that this row was applied.
    ControllerTest::writeSettings(
        {{"catalog/gridApplications", QJsonDocument(QJsonArray{gameRow({{"软件说明", "缓存的说明"}})}).toJson()},
         {"catalog/app", QJsonDocument(gameRow({{"软件说明", "缓存的说明"}, {"维护开关", true}})).toJson()}});
    // Only the table fails; the release route from init() still answers, which is why the status
    // text further down reports the game's version as synced.
    m_env.server.setResponse("POST", kContentTablePath, ScriptedResponse::status(502));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    // The cached game row applies: its maintenance switch holds the game.
    QCOMPARE(c.appDescription(), QStringLiteral("缓存的说明"));
    QVERIFY(!c.applicationAvailable());
    QCOMPARE(int(c.gameState()), int(LauncherController::Unavailable));
    QCOMPARE(c.statusText(), QStringLiteral("应用维护中，暂时无法启动"));
    QCOMPARE(c.primaryActionSubtitle(), QStringLiteral("应用维护期间暂停下载与启动"));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前账号的游戏版本已同步 · 其他应用可在应用切换器中刷新"));
    // A failed request writes no cache.
    QCOMPARE(storedJson("catalog/gridApplications").array().size(), 1);
}

void GameCatalogTest::gameRowReplacesTheCachedOneInPlace()
{
    const QJsonObject other{{"中文名", "电网实验室"}, {"英文名", "GridLab"}, {"_menuCategoryTable", "projects"},
                            {"_menuCategoryName", "案例"}, {"_menuCategoryType", "案例"}};
    // The cached game row has a category, while the row in the reply has none. The category found
    // after the refresh can thus only have been carried over from the cache.
    QJsonObject cachedGame = gameRow({{"软件说明", "旧说明"}});
    cachedGame.insert("_menuCategoryTable", "games");
    cachedGame.insert("_menuCategoryName", "游戏");
    ControllerTest::writeSettings({{"catalog/allApplications", QJsonDocument(QJsonArray{other, cachedGame}).toJson()}});
    // The reply lists the game alone. GridLab must survive at index 0, so the refresh may replace
    // one row but not the whole list.
    scriptCatalogue(m_env.server, gameRow({{"软件说明", "新说明"}, {"数据API", "games.example.test"}, {"根目录", "r2"}}));

    LauncherController c(nullptr, nullptr, false);
    // The cache gives the catalogue before any sign-in.
    QCOMPARE(c.catalogRows().size(), 2);
    QVERIFY(signInAndSettle(m_env, c));
    QCOMPARE(c.catalogRows().size(), 2);
    const QJsonObject game = c.catalogRows().at(1).toObject();
    QCOMPARE(game.value("软件说明").toString(), QStringLiteral("新说明"));
    QCOMPARE(game.value("_menuCategoryTable").toString(), QStringLiteral("games"));
    QCOMPARE(game.value("_menuCategoryName").toString(), QStringLiteral("游戏"));
    QCOMPARE(c.catalogRows().at(0).toObject().value("英文名").toString(), QStringLiteral("GridLab"));
    // Both parts come from the new row: 数据API gives the host, and r2 stands where the default row
    // would put root.
    QCOMPARE(c.webVersionUrl(), QStringLiteral("https://games.example.test/OSTREL/r2/application/PowerKestrafen/index.html"));
}

void GameCatalogTest::staleTableReplyIsIgnored()
{
    // The delay keeps the reply under way while the test logs out; without it the row could be
    // applied before the logout.
    m_env.server.setResponse("POST", kContentTablePath,
                             ScriptedResponse::json(QJsonObject{{"success", true}, {"data", QJsonArray{gameRow({{"软件说明", "迟到"}})}}})
                                 .withDelay(400));
    LauncherController c(nullptr, nullptr, false);
    m_env.server.setResponse("POST", AccountTest::kLoginPath, ScriptedResponse::json(AccountTest::loginReply()));
    // Signs in directly, because signInAndSettle would wait for the very refresh that has to be
    // interrupted.
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), false, false);
    QVERIFY(QTest::qWaitFor([this] { return m_env.server.requestCount(kContentTablePath) == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(c.applicationsBusy());
    c.logout();
    // The refresh ended with the session; the catalogue's actions work again.
    QVERIFY(!c.applicationsBusy());
    // Without this wait the checks below would pass merely because the late reply had not arrived
    // yet.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QVERIFY(!c.applicationsBusy());
    // The late row changed nothing: the description is still the built-in one.
    QCOMPARE(c.appDescription(), QStringLiteral("变电站模拟经营游戏。"));
    QCOMPARE(m_env.server.requestCount(kReleasePath), 0);
    QVERIFY(!AccountTest::settingsContain(QStringLiteral("catalog/app")));
}

void GameCatalogTest::offlineCatalogue_data()
{
    QTest::addColumn<bool>("maintenance");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("state");
    QTest::newRow("installed") << false << true << int(LauncherController::Ready);
    QTest::newRow("not installed") << false << false << int(LauncherController::Unavailable);
    // The game is installed in this row too, so maintenance alone accounts for the state.
    QTest::newRow("in maintenance") << true << true << int(LauncherController::Unavailable);
}

void GameCatalogTest::offlineCatalogue()
{
    QFETCH(bool, maintenance);
    QFETCH(bool, installed);
    ControllerTest::writeSettings({{"catalog/app", QJsonDocument(gameRow({{"维护开关", maintenance}})).toJson()}});
    if (installed)
        ContentTest::writeTree(m_env.gameFolder(), {{"PowerKestrafen.exe", "program"}});
    LauncherController c(nullptr, nullptr, false);
    // The probe sets the session without a login request, so the count of all requests can be
    // compared with 0 below.
    LauncherControllerProbe::signIn(c, "42", "demo", "token-42");
    // Has to precede refreshAll(), which would otherwise ask the server.
    LauncherControllerProbe::setOfflineMode(c, true);
    c.refreshAll();
    // Checked without waiting: an offline refresh must have set the state by the time refreshAll()
    // returns.
    QTEST(int(c.gameState()), "state");
    QCOMPARE(c.applicationsStatus(), QStringLiteral("离线模式 · 显示本机缓存的应用目录"));
    QCOMPARE(m_env.server.requestCount(), 0);
    if (c.gameState() == LauncherController::Ready) {
        // Starting needs the server's player data.
        QCOMPARE(c.primaryActionText(), QStringLiteral("需要联网登录"));
        QCOMPARE(c.primaryActionSubtitle(), QStringLiteral("获取服务器玩家数据后才能启动"));
        QVERIFY(!c.primaryEnabled());
        QVERIFY(!c.reinstallEnabled());
    }
    if (maintenance)
        QCOMPARE(c.statusText(), QStringLiteral("应用维护中，暂时无法启动"));
}

QTEST_MAIN(GameCatalogTest)
#include "tst_gamecatalog.moc"
