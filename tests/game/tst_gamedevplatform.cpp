// The game's road against the development server, as a newcomer tries it by
// hand: the demo account installs the sample game from its package, starts
// it (the sample program checks the launch data's key), and after the server
// offers the next release updates it incrementally.
#include "tests/controller/controllertestsupport.h"
#include "tests/contentupdate/contenttestsupport.h"
#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include "platform/dataprotection.h"
#include "platform/fakehardwareprobe.h"
#include "platform/packagedinstall.h"
#include "platform/registrystore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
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

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    std::unique_ptr<DevPlatform> m_platform;
};

void GameDevPlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("USERPROFILE", m_dir.filePath(QStringLiteral("profile")).toUtf8());
    // The sample game stays open only briefly.
    qputenv("TARSENN_SAMPLE_GAME_SECONDS", "1");
    ControllerTest::isolateSettings(m_settings);
    DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
    RegistryStore::setDefaultFilePath(m_dir.filePath(QStringLiteral("registry.ini")));
    HardwareProbe::setInstance(&m_probe);
    PackagedInstall::setOverride(true);

    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    m_platform = std::make_unique<DevPlatform>(std::move(seed), m_dir.filePath(QStringLiteral("server")));
    QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));
    const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(LocalTls::processBundle().writeCaFile(ca));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
    qputenv("TARSENN_PLATFORM_CA", ca.toUtf8());
}

bool GameDevPlatformTest::offerRelease(const QString &version)
{
    QNetworkAccessManager network;
    QNetworkRequest request(m_platform->origin().resolved(QUrl(QStringLiteral("/wp-json/tarsenn-dev/v1/game-release"))));
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QStringLiteral(R"({"version":"%1"})").arg(version).toUtf8()));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    return done.wait(20000) && reply->error() == QNetworkReply::NoError;
}

bool GameDevPlatformTest::waitIdle(LauncherController &c)
{
    return QTest::qWaitFor(
        [&c] {
            return !c.busy() && !c.downloading() && !LauncherControllerProbe::installTaskRunning(c)
                && c.gameState() != LauncherController::Syncing;
        },
        30000);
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
    c.login(m_platform->seed().demoUsername(), m_platform->seed().demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return c.loggedIn(); }, 20000));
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
    const QString sampleRoot = m_dir.filePath(QStringLiteral("server/sample-game"));
    const ContentTest::Tree first = ContentTest::readTree(sampleRoot + QStringLiteral("/1.0.0/tree"));
    QVERIFY(!first.isEmpty());
    QString difference = ContentTest::describeDifference(installedTree(c), first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Start it: the sample program accepts the launch data and exits after a second.
    bool sawRunning = false;
    connect(&c, &LauncherController::stateChanged, this, [&] { sawRunning = sawRunning || c.gameRunning(); });
    c.primaryAction();
    QVERIFY(QTest::qWaitFor([&] { return sawRunning; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return !c.gameRunning() && !c.busy(); }, 20000));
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
