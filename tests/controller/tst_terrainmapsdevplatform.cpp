// The terrain maps against the development server: the demo player's maps
// load with the open session, and a session the server does not know gets
// the server's refusal in the status line.
#include "controllertestsupport.h"
#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include "platform/dataprotection.h"
#include "platform/fakehardwareprobe.h"

#include <QTest>

class TerrainMapsDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoPlayerSeesTheSeedMaps();
    void unknownSessionIsRefused();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    std::unique_ptr<DevPlatform> m_platform;
};

void TerrainMapsDevPlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("USERPROFILE", m_dir.filePath(QStringLiteral("profile")).toUtf8());
    ControllerTest::isolateSettings(m_settings);
    DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
    HardwareProbe::setInstance(&m_probe);

    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    m_platform = std::make_unique<DevPlatform>(std::move(seed), m_dir.path());
    QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));
    const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(LocalTls::processBundle().writeCaFile(ca));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
    qputenv("TARSENN_PLATFORM_CA", ca.toUtf8());
}

void TerrainMapsDevPlatformTest::demoPlayerSeesTheSeedMaps()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.login(m_platform->seed().demoUsername(), m_platform->seed().demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, 20000));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));

    c.refreshTerrainMaps();
    QVERIFY(QTest::qWaitFor([&c] { return !c.terrainMapsBusy(); }, 20000));
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("已加载 3 张地图"));
    QCOMPARE(c.terrainMapsLimit(), 12);
    const QVariantMap first = c.terrainMaps().first().toMap();
    QCOMPARE(first.value(QStringLiteral("mapKey")).toString(), QStringLiteral("qd-harbour-2025"));
    QCOMPARE(first.value(QStringLiteral("hasGameSave")).toBool(), true);

    c.logout();
    QVERIFY(c.terrainMaps().isEmpty());
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("尚未加载我的地图"));
}

void TerrainMapsDevPlatformTest::unknownSessionIsRefused()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(c, QStringLiteral("1001"), QStringLiteral("demo"), QStringLiteral("not-a-session"));
    c.refreshTerrainMaps();
    QVERIFY(QTest::qWaitFor([&c] { return !c.terrainMapsBusy(); }, 20000));
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("我的地图加载失败：请先登录地图平台"));
    QVERIFY(c.terrainMaps().isEmpty());
}

QTEST_GUILESS_MAIN(TerrainMapsDevPlatformTest)

#include "tst_terrainmapsdevplatform.moc"
