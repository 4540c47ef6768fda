// The controller's firewall check and repair: statuses, the remembered refusal
// of the elevation prompt, and continuations that always run.
#include "platform/fakefirewall.h"
#include "platform/fakehardwareprobe.h"
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// The stored value is the path of the game executable the refusal applies to, not a flag; the
// tests read an empty string as no refusal.
const QString kDeclinedKey = QStringLiteral("network/firewallDeclinedExecutable");

// What the launcher's settings hold (written on the next turn of the event loop).
QString storedDeclined()
{
    // Opens the settings anew on each call, so the result is what was stored, not a value the
    // controller holds in memory. Call it after idle(), once the event loop has turned.
    return SettingsFile().value(kDeclinedKey).toString();
}

} // namespace

// Runs the real controller against a fake firewall and fake hardware probe, so no rule is changed
// and no prompt appears. A test sets the fake's answer, creates a controller, puts the game file
// in place or removes it, starts a repair or check, and waits with idle() before it reads the
// status, the recorded elevated calls and the stored refusal. The game file stays on disk between
// tests, which is why each test sets it explicitly.
class tst_FirewallController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function and every data row, so each row starts with cleared settings
    // and a new fake.
    void init();
    void cleanupTestCase();

    void repairWithoutGame();
    void repairOutcomes_data();
    void repairOutcomes();
    void checkOutcomes_data();
    void checkOutcomes();
    void refusalIsRememberedUntilAnInstall();
    void busyCheckRunsTheContinuationAtOnce();
    void noGameRunsTheContinuationAtOnce();

private:
    std::unique_ptr<LauncherController> makeController();
    void installGame(const LauncherController &c, bool installed);
    // Runs the event loop until the controller is no longer busy; false means the time ran out.
    // Results of a check may only be read after this.
    static bool idle(const LauncherController &c)
    {
        return QTest::qWaitFor([&c] { return !c.firewallBusy(); }, TestSupport::kEventWaitMs);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    // Owned here, while Firewall gets the bare pointer. The fake therefore has to outlive any
    // controller that uses it; the tests' controllers are locals and are gone before init()
    // replaces it.
    std::unique_ptr<FakeFirewall> m_firewall;
    const QString m_program = QStringLiteral("/opt/Tarsenn/Tarsenn");
};

void tst_FirewallController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A packaged install keeps its data, and so the game, below this folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
    PackagedInstall::setOverride(true);
    ControllerTest::isolateSettings(m_settings);
    HardwareProbe::setInstance(&m_probe);
}

void tst_FirewallController::cleanupTestCase()
{
    // Takes back the bare pointer before the fake is destroyed together with this object.
    Firewall::setInstance(nullptr);
    PackagedInstall::setOverride(std::nullopt);
}

void tst_FirewallController::init()
{
    ControllerTest::clearSettings();
    // No automatic update check: nothing but the firewall runs.
    RegistryStore registry;
    // Written and synced before a test creates its controller, which would otherwise not find the
    // value.
    registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    QVERIFY(registry.sync());
    m_firewall = std::make_unique<FakeFirewall>();
    Firewall::setInstance(m_firewall.get());
}

std::unique_ptr<LauncherController> tst_FirewallController::makeController()
{
    auto c = std::make_unique<LauncherController>(nullptr, nullptr, false);
    // Replaces the launcher's own path with a known one, so the test can tell which program an
    // elevated run was started with.
    LauncherControllerProbe::setLauncherProgram(*c, m_program);
    return c;
}

void tst_FirewallController::installGame(const LauncherController &c, bool installed)
{
    // Asks the controller for the path, so the folder layout is not repeated here. The content is
    // only a placeholder.
    const QString exe = LauncherControllerProbe::gameExecutablePath(c);
    if (!installed) {
        // The result is ignored, since a file that was not there is just as good.
        QFile::remove(exe);
        return;
    }
    QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("game");
}

void tst_FirewallController::repairWithoutGame()
{
    auto c = makeController();
    installGame(*c, false);
    QCOMPARE(c->firewallStatus(), QString());
    QSignalSpy changes(c.get(), &LauncherController::firewallChanged);
    c->repairGameFirewall();
    QCOMPARE(c->firewallStatus(), QStringLiteral("未检测到本地游戏，请先下载安装Kestrafen"));
    QVERIFY(!c->firewallBusy());
    // One signal for the message alone. Without a game there is no busy phase, so the start and
    // end signals of a real repair do not occur.
    QCOMPARE(changes.count(), 1);
    QVERIFY(m_firewall->elevatedCalls().isEmpty());
}

void tst_FirewallController::repairOutcomes_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("declinedStored");

    QTest::newRow("rules replaced") << int(ElevatedRun::Outcome::Finished) << 0
                                    << "已为Kestrafen添加 Windows 防火墙放行规则" << false;
    // Only this row keeps a refusal. The exit code of -1 goes with runs that did not finish and
    // does not appear in the message.
    QTest::newRow("prompt refused") << int(ElevatedRun::Outcome::Declined) << -1
                                    << "已取消防火墙授权；如游戏内无法同步供电市场，可在「运行环境」中点「修复游戏联网」"
                                    << true;
    // The run finished, but a code other than 0 is a failure, and the message has to name that
    // code.
    QTest::newRow("helper failed") << int(ElevatedRun::Outcome::Finished) << 4
                                   << "防火墙规则写入失败：Elevated helper failed (exit code 4)" << false;
    QTest::newRow("helper timed out") << int(ElevatedRun::Outcome::TimedOut) << -1
                                      << "防火墙规则写入失败：Elevated helper timed out" << false;
}

void tst_FirewallController::repairOutcomes()
{
    QFETCH(int, outcome);
    QFETCH(int, exitCode);
    QFETCH(bool, declinedStored);
    // Starts with a refusal stored for another path. A refused prompt has to replace it with the
    // current path, and the other outcomes have to clear it, even the failed ones.
    ControllerTest::writeSettings({{kDeclinedKey, "/some/older/PowerKestrafen.exe"}});
    ElevatedRun run;
    run.outcome = ElevatedRun::Outcome(outcome);
    run.exitCode = exitCode;
    m_firewall->setElevatedRunResult(run);

    auto c = makeController();
    installGame(*c, true);
    QSignalSpy changes(c.get(), &LauncherController::firewallChanged);
    // Nothing blocks, yet a repair always asks for the elevated run.
    c->repairGameFirewall();
    // Still busy right after the call: the result arrives through the event loop, so the interim
    // message can be seen here.
    QVERIFY(c->firewallBusy());
    QCOMPARE(c->firewallStatus(), QStringLiteral("正在检查 Windows 防火墙…"));
    c->repairGameFirewall(); // ignored while busy
    QVERIFY(idle(*c));
    QTEST(c->firewallStatus(), "status");
    // One signal for the start and one for the result. The second repair call adds none, just as
    // it adds no elevated call below.
    QCOMPARE(changes.count(), 2);

    const QList<FakeFirewall::ElevatedCall> calls = m_firewall->elevatedCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().program, m_program);
    const QString exe = LauncherControllerProbe::gameExecutablePath(*c);
    QCOMPARE(calls.first().arguments, (QStringList{"--configure-firewall", exe}));
    QCOMPARE(calls.first().timeoutMs, 120000);
    // Compares with the full path, so a leftover of the older one would fail in every row.
    QCOMPARE(storedDeclined(), declinedStored ? exe : QString());
}

void tst_FirewallController::checkOutcomes_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("status");
    QTest::newRow("firewall off") << false << true << "Windows 防火墙未拦截Kestrafen";
    QTest::newRow("rules unreadable")
        << true << false
        << "无法读取 Windows 防火墙（服务可能已关闭或由第三方安全软件接管）；如游戏无法联网，请在安全软件中放行 PowerKestrafen.exe";
}

void tst_FirewallController::checkOutcomes()
{
    QFETCH(bool, enabled);
    QFETCH(bool, readable);
    // The default action is to block in both rows, so they differ only in whether the firewall is
    // on and whether its rules can be read.
    m_firewall->setProfile(FirewallProfile::Private, enabled, FirewallAction::Block);
    m_firewall->setRulesReadable(readable);
    auto c = makeController();
    installGame(*c, true);
    int continued = 0;
    // Passing false is the check before a launch; true, used further down, is the one after an
    // install.
    LauncherControllerProbe::ensureGameFirewallAccess(*c, false, [&continued] { ++continued; });
    QVERIFY(idle(*c));
    QTEST(c->firewallStatus(), "status");
    // Exactly once: a launch waiting on the check must neither hang nor start twice.
    QCOMPARE(continued, 1);
    // Neither a firewall that is off nor unreadable rules may lead to an elevation prompt.
    QVERIFY(m_firewall->elevatedCalls().isEmpty());
}

void tst_FirewallController::refusalIsRememberedUntilAnInstall()
{
    m_firewall->setProfile(FirewallProfile::Public, true, FirewallAction::Block);
    ElevatedRun declined;
    declined.outcome = ElevatedRun::Outcome::Declined;
    m_firewall->setElevatedRunResult(declined);
    auto c = makeController();
    installGame(*c, true);
    int continued = 0;
    const auto next = [&continued] { ++continued; };

    // Before a launch: blocked, the prompt is refused.
    LauncherControllerProbe::ensureGameFirewallAccess(*c, false, next);
    QVERIFY(idle(*c));
    QCOMPARE(m_firewall->elevatedCalls().size(), 1);
    QCOMPARE(storedDeclined(), LauncherControllerProbe::gameExecutablePath(*c));
    QCOMPARE(continued, 1);

    // The next launch does not ask again.
    LauncherControllerProbe::ensureGameFirewallAccess(*c, false, next);
    QVERIFY(idle(*c));
    // Still one call although the firewall blocks as before: the stored path matches this game, so
    // the user only gets the hint in the status.
    QCOMPARE(m_firewall->elevatedCalls().size(), 1);
    QCOMPARE(c->firewallStatus(), QStringLiteral("Windows 防火墙拦截了Kestrafen，可在「运行环境」中点「修复游戏联网」"));
    QCOMPARE(continued, 2);

    // A successful install forgets the refusal and asks once more.
    ElevatedRun done;
    done.outcome = ElevatedRun::Outcome::Finished;
    done.exitCode = 0;
    m_firewall->setElevatedRunResult(done);
    // The empty function shows that a caller may leave out the continuation.
    LauncherControllerProbe::ensureGameFirewallAccess(*c, true, {});
    QVERIFY(idle(*c));
    QCOMPARE(m_firewall->elevatedCalls().size(), 2);
    QCOMPARE(c->firewallStatus(), QStringLiteral("已为Kestrafen添加 Windows 防火墙放行规则"));
    QCOMPARE(storedDeclined(), QString());
}

void tst_FirewallController::busyCheckRunsTheContinuationAtOnce()
{
    auto c = makeController();
    installGame(*c, true);
    int first = 0;
    int second = 0;
    // The lambda refers to a local counter, so the test has to wait for idle before it returns.
    LauncherControllerProbe::ensureGameFirewallAccess(*c, false, [&first] { ++first; });
    QVERIFY(c->firewallBusy());
    LauncherControllerProbe::ensureGameFirewallAccess(*c, false, [&second] { ++second; });
    // The second continuation has already run inside the call, while the first still waits for its
    // check.
    QCOMPARE(second, 1);
    QCOMPARE(first, 0);
    QVERIFY(idle(*c));
    QCOMPARE(first, 1);
    // Checked again after the first check has ended, to show that the second continuation was not
    // queued as well.
    QCOMPARE(second, 1);
}

void tst_FirewallController::noGameRunsTheContinuationAtOnce()
{
    auto c = makeController();
    installGame(*c, false);
    QSignalSpy changes(c.get(), &LauncherController::firewallChanged);
    int continued = 0;
    LauncherControllerProbe::ensureGameFirewallAccess(*c, true, [&continued] { ++continued; });
    QCOMPARE(continued, 1);
    QVERIFY(!c->firewallBusy());
    // Unlike a repair, which reports the missing game, this check stays silent: no busy phase and
    // no new status.
    QCOMPARE(changes.count(), 0);
}

QTEST_MAIN(tst_FirewallController)
#include "tst_firewallcontroller.moc"
