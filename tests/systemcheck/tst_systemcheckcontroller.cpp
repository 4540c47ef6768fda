// The controller's system requirements check: the worker task's life as the
// interface sees it, the rows as maps, and the hardware summary it fills.
#include "platform/fakehardwareprobe.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/eventwait.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

// Holds the check at its first hardware question until released.
class GatedProbe : public FakeHardwareProbe
{
public:
    // Runs on the worker thread. The arrival is announced before the wait, otherwise the test
    // could not tell a check that is held from one that has not begun. The method is const, hence
    // the mutable semaphores.
    QString processorName() const override
    {
        entered.release();
        gate.acquire();
        return FakeHardwareProbe::processorName();
    }
    // Gains one permit per arrival; the test takes it.
    mutable QSemaphore entered;
    // One permit lets one call pass; with none left the worker waits.
    mutable QSemaphore gate;
};

} // namespace

class tst_SystemCheckController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsUnchecked();
    void startsByItselfOnlyInTheLauncherMode_data();
    void startsByItselfOnlyInTheLauncherMode();
    void runningCheckKeepsThePreviousResult();
    void resultFillsRowsAndHardware();
    void freshCheckIsNotRepeatedBeforeAStart();

private:
    QTemporaryDir m_settings;
    // Shared by the tests and installed by pointer, so it must outlive each controller made in
    // them.
    GatedProbe m_probe;
};

void tst_SystemCheckController::initTestCase()
{
    ControllerTest::isolateSettings(m_settings);
    m_probe.processor = QStringLiteral("AMD Ryzen 5 3600 6-Core Processor");
    m_probe.adapters = {GraphicsAdapter{QStringLiteral("Radeon RX 6600"), 0x1002, 0x73ff, QStringLiteral("amdgpu"),
                                        8ull << 30, false, QStringLiteral("/dev/dri/renderD128")}};
    HardwareProbe::setInstance(&m_probe);
}

// The probe is a member of this object, so the pointer to it is withdrawn before it goes away.
void tst_SystemCheckController::cleanupTestCase()
{
    HardwareProbe::setInstance(nullptr);
}

// Runs before each test and each data row, so unused permits pile up in the gate from one to the
// next.
void tst_SystemCheckController::init()
{
    ControllerTest::clearSettings();
    RegistryStore registry;
    registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    QVERIFY(registry.sync());
    // Checks pass the gate unless a test closes it.
    m_probe.gate.release(1000);
}

void tst_SystemCheckController::startsUnchecked()
{
    // The third argument selects the creator tools mode, which schedules no check, so the
    // untouched state can be seen. Until a check has run, the controller does not claim that
    // anything stands in the way.
    LauncherController c(nullptr, nullptr, true);
    QVERIFY(!c.environmentBusy());
    QVERIFY(c.environmentCanRun());
    QCOMPARE(c.environmentStatus(), QStringLiteral("尚未检测运行环境"));
    QCOMPARE(c.environmentItems(), QVariantList());
    QCOMPARE(c.environmentCheckedAt(), QStringLiteral("尚未检测"));
    QCOMPARE(c.cpuModel(), QString());
    QCOMPARE(c.cpuPerformanceLevel(), QString());
}

void tst_SystemCheckController::startsByItselfOnlyInTheLauncherMode_data()
{
    QTest::addColumn<bool>("platformTools");
    QTest::newRow("launcher") << false;
    QTest::newRow("creator tools") << true;
}

void tst_SystemCheckController::startsByItselfOnlyInTheLauncherMode()
{
    QFETCH(bool, platformTools);
    LauncherController c(nullptr, nullptr, platformTools);
    // The check starts only after the constructor has returned, so a spy attached here still
    // counts its first signal.
    QSignalSpy changes(&c, &LauncherController::environmentChanged);
    if (platformTools) {
        // Nothing was set to start later, and nothing runs.
        QVERIFY(!LauncherControllerProbe::startUpWorkScheduled(c));
        QVERIFY(!LauncherControllerProbe::environmentRunning(c));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(c.environmentItems().size(), 0);
        return;
    }
    // Waiting for not busy alone would end at once, before the check has begun; the eight rows
    // show that it has finished.
    QVERIFY(QTest::qWaitFor([&c] { return c.environmentItems().size() == 8 && !c.environmentBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(changes.count(), 2); // started, applied
}

void tst_SystemCheckController::runningCheckKeepsThePreviousResult()
{
    LauncherController c(nullptr, nullptr, true);
    // A first full check gives the old result that the second one must leave in place while it
    // runs.
    c.checkSystemRequirements();
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentBusy(); }, TestSupport::kEventWaitMs));
    const QVariantList before = c.environmentItems();
    const bool canRunBefore = c.environmentCanRun();
    const QString checkedBefore = c.environmentCheckedAt();
    QCOMPARE(before.size(), 8);

    // Hold the next check inside the worker.
    m_probe.gate.acquire(m_probe.gate.available());
    m_probe.entered.acquire(m_probe.entered.available());
    QSignalSpy changes(&c, &LauncherController::environmentChanged);
    c.checkSystemRequirements();
    // From here on the worker stands inside processorName, and the state below cannot change until
    // the gate opens.
    QVERIFY(m_probe.entered.tryAcquire(1, 10000));
    QVERIFY(c.environmentBusy());
    QCOMPARE(c.environmentStatus(), QStringLiteral("正在检测当前运行环境…"));
    QCOMPARE(c.environmentItems(), before);
    QCOMPARE(c.environmentCanRun(), canRunBefore);
    QCOMPARE(c.environmentCheckedAt(), checkedBefore);
    QCOMPARE(changes.count(), 1);

    c.checkSystemRequirements(); // one check at a time
    QCOMPARE(changes.count(), 1);

    m_probe.gate.release(1000);
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(changes.count(), 2);
    QVERIFY(!m_probe.entered.tryAcquire(1, 100)); // the second call ran nothing
}

void tst_SystemCheckController::resultFillsRowsAndHardware()
{
    LauncherController c(nullptr, nullptr, true);
    c.checkSystemRequirements();
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentBusy(); }, TestSupport::kEventWaitMs));

    const QVariantList items = c.environmentItems();
    QCOMPARE(items.size(), 8);
    for (const QVariant &value : items) {
        const QVariantMap row = value.toMap();
        // QVariantMap returns its keys sorted, hence the alphabetical list.
        QCOMPARE(row.keys(), (QStringList{"critical", "detail", "id", "status", "title", "value"}));
        QCOMPARE(row.value("critical").typeId(), QMetaType::Bool);
    }
    QCOMPARE(items.at(1).toMap().value("id").toString(), QStringLiteral("cpu"));
    QCOMPARE(items.at(1).toMap().value("status").toString(), QStringLiteral("pass"));
    QVERIFY(QRegularExpression(QStringLiteral("^检测于 \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                .match(c.environmentCheckedAt())
                .hasMatch());
    QVERIFY(c.environmentStatus() != QStringLiteral("正在检测当前运行环境…"));

    QCOMPARE(c.cpuModel(), m_probe.processor);
    QCOMPARE(c.cpuPerformanceLevel(), QStringLiteral("reference"));
    const QJsonObject info = c.clientInfo();
    QCOMPARE(info.value("cpu").toString(), m_probe.processor);
    QCOMPARE(info.value("gpu").toString(), QStringLiteral("Radeon RX 6600"));
    // No test here sets the memory, so these 16 GiB (16 shifted by 30 bits, 17179869184) are the
    // fake probe's default.
    QCOMPARE(info.value("memory_bytes").toInteger(), qint64(16) << 30);
}

void tst_SystemCheckController::freshCheckIsNotRepeatedBeforeAStart()
{
    LauncherController c(nullptr, nullptr, true);
    QSignalSpy changes(&c, &LauncherController::environmentChanged);
    // Never checked: a start asks for a check.
    LauncherControllerProbe::refreshSystemRequirementsIfStale(c);
    QVERIFY(c.environmentBusy());
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(changes.count(), 2);
    // Checked a moment ago: nothing new.
    LauncherControllerProbe::refreshSystemRequirementsIfStale(c);
    // Starting would set busy at once, as in the first half, so no waiting is needed to see that
    // nothing began.
    QVERIFY(!c.environmentBusy());
    QCOMPARE(changes.count(), 2);
}

QTEST_MAIN(tst_SystemCheckController)
#include "tst_systemcheckcontroller.moc"
