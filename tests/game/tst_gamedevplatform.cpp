// The game's road against the development server, as a newcomer tries it by
// hand: the demo account installs the sample game from its package, starts
// it (the sample program checks the launch data's key), and after the server
// offers the next release updates it incrementally.
#include "tests/contentupdate/contenttestsupport.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tools/localtls/localtls.h"

#include "platform/packagedinstall.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class GameDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installStartAndUpdateTheSampleGame();

private:
    bool offerRelease(const QString &version);
    bool waitIdle(LauncherController &c);
    ContentTest::Tree installedTree(const LauncherController &c) const;

    DevPlatformFixture m_fixture;
};

void GameDevPlatformTest::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    // The data root lies in a folder with a space in its name, as under
    // "Program Files": the sample program checks that the root it is given
    // is that folder.
    m_fixture.setEnvironment("XDG_DATA_HOME", QFile::encodeName(m_fixture.filePath(QStringLiteral("player data"))));
    // The sample game stays open only briefly.
    m_fixture.setEnvironment("TARSENN_SAMPLE_GAME_SECONDS", "1");
    PackagedInstall::setOverride(true);
    QVERIFY2(m_fixture.start(QStringLiteral("server")), qPrintable(m_fixture.errorString()));
}

bool GameDevPlatformTest::offerRelease(const QString &version)
{
    QNetworkAccessManager network;
    QNetworkRequest request(m_fixture.origin().resolved(QUrl(QStringLiteral("/wp-json/tarsenn-dev/v1/game-release"))));
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QStringLiteral(R"({"version":"%1"})").arg(version).toUtf8()));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    return done.wait(TestSupport::kEventWaitMs) && reply->error() == QNetworkReply::NoError;
}

bool GameDevPlatformTest::waitIdle(LauncherController &c)
{
    return QTest::qWaitFor(
        [&c] {
            return !c.busy() && !c.downloading() && !LauncherControllerProbe::installTaskRunning(c)
                && c.gameState() != LauncherController::Syncing;
        },
        TestSupport::kEventWaitMs);
}

ContentTest::Tree GameDevPlatformTest::installedTree(const LauncherController &c) const
{
    ContentTest::Tree tree = ContentTest::readTree(LauncherControllerProbe::gameDirectory(c));
    tree.remove(QStringLiteral(".tarsenn-game-content.json"));
    return tree;
}

void GameDevPlatformTest::installStartAndUpdateTheSampleGame()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return c.loggedIn(); }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle(c));
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));
    QVERIFY2(c.statusText().startsWith(QStringLiteral("未安装本地游戏，点击下载 v1.0.0（")), qPrintable(c.statusText()));
    QCOMPARE(c.appDescription(), QStringLiteral("变电站模拟经营游戏（开发服务器示例）。"));
    // The table "application" holds the game's row and the seed's other one.
    QCOMPARE(c.catalogRows().size(), 2);

    // Install from the full package.
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    QCOMPARE(c.localVersion(), QStringLiteral("1.0.0"));
    const QString sampleRoot = m_fixture.filePath(QStringLiteral("server/sample-game"));
    const ContentTest::Tree first = ContentTest::readTree(sampleRoot + QStringLiteral("/1.0.0/tree"));
    QVERIFY(!first.isEmpty());
    QString difference = ContentTest::describeDifference(installedTree(c), first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The system check finds the installed game's program, player library
    // and player data folder.
    c.checkSystemRequirements();
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentBusy() && !c.environmentItems().isEmpty(); }, TestSupport::kEventWaitMs));
    QVariantMap gameFiles;
    for (const QVariant &item : c.environmentItems()) {
        if (item.toMap().value(QStringLiteral("id")) == QStringLiteral("game_files"))
            gameFiles = item.toMap();
    }
    QCOMPARE(gameFiles.value(QStringLiteral("value")).toString(), QStringLiteral("文件完整"));
    QCOMPARE(gameFiles.value(QStringLiteral("status")).toString(), QStringLiteral("pass"));

    QVERIFY2(LauncherControllerProbe::gameDirectory(c).contains(QStringLiteral("/player data/")),
             qPrintable(LauncherControllerProbe::gameDirectory(c)));

    // Start it: the sample program accepts the launch data (its key and the
    // data root) and exits after a second.
    bool sawRunning = false;
    connect(&c, &LauncherController::stateChanged, this, [&] { sawRunning = sawRunning || c.gameRunning(); });
    c.primaryAction();
    QVERIFY(QTest::qWaitFor([&] { return sawRunning; }, TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return !c.gameRunning() && !c.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.statusText(), QStringLiteral("游戏已退出，可以再次启动"));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));

    // The server offers the next release; the update fetches a few chunks.
    QVERIFY(offerRelease(QStringLiteral("1.1.0")));
    c.refreshAll();
    QVERIFY(waitIdle(c));
    QCOMPARE(int(c.gameState()), int(LauncherController::UpdateAvailable));
    QCOMPARE(c.latestVersion(), QStringLiteral("1.1.0"));
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    QCOMPARE(c.localVersion(), QStringLiteral("1.1.0"));
    const ContentTest::Tree second = ContentTest::readTree(sampleRoot + QStringLiteral("/1.1.0/tree"));
    difference = ContentTest::describeDifference(installedTree(c), second);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(GameDevPlatformTest)
#include "tst_gamedevplatform.moc"
