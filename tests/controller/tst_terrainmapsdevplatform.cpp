// The terrain maps against the development server: the demo player's maps
// load with the open session, and a session the server does not know gets
// the server's refusal in the status line.
#include "controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QTest>

// Signs launcher controllers in to a development platform and checks what their terrain map list
// and status show afterwards. Qt Test runs initTestCase first, and if it fails the other slots are
// skipped, so both tests can count on the one running fixture. Each test clears the settings and
// builds its own controller, then starts a refresh and waits for the busy flag to drop before
// reading the result. One session comes from a real login, the other is planted through the probe.
class TerrainMapsDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoPlayerSeesTheSeedMaps();
    void unknownSessionIsRefused();

private:
    DevPlatformFixture m_fixture;
};

void TerrainMapsDevPlatformTest::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void TerrainMapsDevPlatformTest::demoPlayerSeesTheSeedMaps()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    // An error text ends the wait as well, so a failed login is reported at once by the next check
    // instead of running into the timeout.
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));

    c.refreshTerrainMaps();
    QVERIFY(QTest::qWaitFor([&c] { return !c.terrainMapsBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("已加载 3 张地图"));
    QCOMPARE(c.terrainMapsLimit(), 12);
    // QCOMPARE returns on a mismatch, so first() is reached only once the status has reported
    // three maps.
    const QVariantMap first = c.terrainMaps().first().toMap();
    QCOMPARE(first.value(QStringLiteral("mapKey")).toString(), QStringLiteral("qd-harbour-2025"));
    QCOMPARE(first.value(QStringLiteral("hasGameSave")).toBool(), true);

    c.logout();
    // Logging out must drop the loaded list and put the status back to its not-loaded text.
    QVERIFY(c.terrainMaps().isEmpty());
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("尚未加载我的地图"));
}

void TerrainMapsDevPlatformTest::unknownSessionIsRefused()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    // No login request is made here; the refusal has to come from the refresh itself.
    LauncherControllerProbe::signIn(c, QStringLiteral("1001"), QStringLiteral("demo"), QStringLiteral("not-a-session"));
    c.refreshTerrainMaps();
    QVERIFY(QTest::qWaitFor([&c] { return !c.terrainMapsBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.terrainMapsStatus(), QStringLiteral("我的地图加载失败：请先登录地图平台"));
    QVERIFY(c.terrainMaps().isEmpty());
}

QTEST_GUILESS_MAIN(TerrainMapsDevPlatformTest)

#include "tst_terrainmapsdevplatform.moc"
