// Reading and replacing the game's firewall rules through the platform
// firewall: when the game counts as blocked, which rules the configuration run
// writes, and its exit codes.
#include "install/firewallcheck.h"
#include "platform/fakefirewall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// No test creates a file at this path, so the tests that use it work on rules and strings alone.
// Tests that need real programs on disk build them in a temporary folder with touch().
const QString kGame = QStringLiteral("/games/Kestrafen/PowerKestrafen.exe");

// Builds a rule that differs from the launcher's own in as few fields as a test needs. The name is
// the same for every application, so a rule for another program made here still carries the game's
// rule name. Fields not set below keep the defaults of FirewallRule.
FirewallRule rule(FirewallDirection direction, FirewallAction action, int profiles = FirewallProfile::All,
                  bool enabled = true, const QString &application = kGame)
{
    FirewallRule r;
    r.name = QStringLiteral("PowerKestrafen Network");
    r.applicationName = application;
    r.direction = direction;
    r.action = action;
    r.profiles = profiles;
    r.enabled = enabled;
    return r;
}

// Creates the parent folders and a small regular file. The result of mkpath is not tested
// separately because open() fails when the folder is absent; 7 is the length of "program", so a
// short write also counts as failure. The file is closed when the local QFile goes out of scope.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("program") == 7;
}

} // namespace

// Tests that need a firewall build their own FakeFirewall, so seeded rules and profile switches do
// not carry over from one test or data row to the next. A slot ending in _data fills the table for
// the slot of the same name, and QFETCH and QTEST find a column by the exact name and type given
// there.
class tst_FirewallRules : public QObject
{
    Q_OBJECT

private slots:
    void blocking_data();
    void blocking();
    void unreadableRules();
    void helperResultMapping_data();
    void helperResultMapping();
    void replaceRemovesEveryOldRuleAndAddsTwo();
    void replaceReportsAFailedAdd();
    void configurationRun_data();
    void configurationRun();
    void pathNormalisation_data();
    void pathNormalisation();
};

// The rows separate the two ways the game can count as blocked: an enabled block rule in a profile
// that is switched on, or a default outbound block with no outbound allow rule for the game. The
// last row adds the forced flag, which wins over both.
void tst_FirewallRules::blocking_data()
{
    QTest::addColumn<int>("enabledProfiles");  // profiles switched on
    QTest::addColumn<int>("blockingProfiles"); // of those, default outbound block
    QTest::addColumn<QList<FirewallRule>>("rules");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("blocking");

    using D = FirewallDirection;
    using A = FirewallAction;
    const int priv = FirewallProfile::Private;
    const int pub = FirewallProfile::Public;
    // The block rule covers all profiles here, yet with no profile switched on it must have no
    // effect.
    QTest::newRow("firewall off everywhere") << 0 << 0 << QList<FirewallRule>{rule(D::Inbound, A::Block)} << false
                                             << false;
    QTest::newRow("on, nothing about the game") << priv << 0 << QList<FirewallRule>{} << false << false;
    QTest::newRow("inbound block rule in an active profile")
        << priv << 0 << QList<FirewallRule>{rule(D::Inbound, A::Block, priv)} << false << true;
    // Inactive here means switched off: the public profile is among the current ones set in
    // blocking(), but this row enables private alone.
    QTest::newRow("block rule only in an inactive profile")
        << priv << 0 << QList<FirewallRule>{rule(D::Inbound, A::Block, pub)} << false << false;
    QTest::newRow("disabled block rule") << priv << 0 << QList<FirewallRule>{rule(D::Inbound, A::Block, priv, false)}
                                         << false << false;
    // The rule has the same name and even the same file name as the game's, so the full program
    // path has to decide whether it applies.
    QTest::newRow("block rule of another program")
        << priv << 0 << QList<FirewallRule>{rule(D::Outbound, A::Block, priv, true, "/other/PowerKestrafen.exe")}
        << false << false;
    QTest::newRow("outbound blocked by default, no allow rule") << priv << priv << QList<FirewallRule>{} << false
                                                                << true;
    QTest::newRow("outbound blocked by default, allow rule")
        << priv << priv << QList<FirewallRule>{rule(D::Outbound, A::Allow, priv)} << false << false;
    // An inbound allow rule does not lift an outbound default, so the direction has to be compared
    // as well as the action.
    QTest::newRow("outbound blocked by default, only an inbound allow")
        << priv << priv << QList<FirewallRule>{rule(D::Inbound, A::Allow, priv)} << false << true;
    QTest::newRow("forced") << 0 << 0 << QList<FirewallRule>{} << true << true;
}

// Turns a row's bit masks into profile settings of the fake, seeds the rules, then checks in two
// steps: checkGameFirewallRules() gathers the state and isFirewallBlocking() judges it together
// with the forced flag.
void tst_FirewallRules::blocking()
{
    QFETCH(int, enabledProfiles);
    QFETCH(int, blockingProfiles);
    QFETCH(QList<FirewallRule>, rules);
    QFETCH(bool, forced);

    FakeFirewall firewall;
    // Sets all three profiles explicitly, so a row does not depend on the fake's defaults. With
    // both masks equal to Private, private is on with outbound Block, while domain and public are
    // off with outbound Allow.
    for (const int bit : {FirewallProfile::Domain, FirewallProfile::Private, FirewallProfile::Public})
        firewall.setProfile(bit, enabledProfiles & bit,
                            (blockingProfiles & bit) ? FirewallAction::Block : FirewallAction::Allow);
    // The domain profile is not in force: only private and public count.
    firewall.setCurrentProfileTypes(FirewallProfile::Private | FirewallProfile::Public);
    for (const FirewallRule &r : rules)
        firewall.seedRule(r);

    const FirewallCheckResult check = checkGameFirewallRules(kGame, firewall);
    QVERIFY(check.queried);
    QCOMPARE(check.firewallEnabled, enabledProfiles != 0);
    QTEST(isFirewallBlocking(check, forced), "blocking");
}

// Unreadable rules must not be reported as a block, even though the public profile is on and
// blocks outbound by default. The enabled state is still known, because it comes from the profiles
// and not from the rules. Forcing gives true regardless of the failed query.
void tst_FirewallRules::unreadableRules()
{
    FakeFirewall firewall;
    firewall.setProfile(FirewallProfile::Public, true, FirewallAction::Block);
    firewall.setRulesReadable(false, QStringLiteral("the rule store is damaged"));
    firewall.setCurrentProfileTypes(std::nullopt); // all profiles then count
    const FirewallCheckResult check = checkGameFirewallRules(kGame, firewall);
    QVERIFY(!check.queried);
    QVERIFY(check.firewallEnabled);
    QCOMPARE(check.error, QStringLiteral("Cannot read firewall rules: the rule store is damaged"));
    QVERIFY(!isFirewallBlocking(check, false));
    QVERIFY(isFirewallBlocking(check, true));
}

// Result 0 stands for success, 1 for a declined request and 2 for every failure. Declining leaves
// the error empty, since it is the user's choice and not a fault. The exit code is -1 in the rows
// where the helper did not finish.
void tst_FirewallRules::helperResultMapping_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::newRow("done") << int(ElevatedRun::Outcome::Finished) << 0 << 0 << QString();
    QTest::newRow("declined") << int(ElevatedRun::Outcome::Declined) << -1 << 1 << QString();
    QTest::newRow("helper failed") << int(ElevatedRun::Outcome::Finished) << 4 << 2
                                   << "Elevated helper failed (exit code 4)";
    QTest::newRow("timed out") << int(ElevatedRun::Outcome::TimedOut) << -1 << 2 << "Elevated helper timed out";
    QTest::newRow("not started") << int(ElevatedRun::Outcome::StartFailed) << -1 << 2
                                 << "Cannot start elevated helper: pkexec is not available";
}

// Feeds a prepared ElevatedRun through runElevatedFirewallHelper() and checks both the mapped
// result and the call that was recorded.
void tst_FirewallRules::helperResultMapping()
{
    QFETCH(int, outcome);
    QFETCH(int, exitCode);
    FakeFirewall firewall;
    ElevatedRun run;
    run.outcome = ElevatedRun::Outcome(outcome);
    run.exitCode = exitCode;
    // Set for all rows, though the text may surface only when the start failed. The other rows
    // thereby check that it does not leak into their messages.
    run.error = QStringLiteral("pkexec is not available");
    firewall.setElevatedRunResult(run);

    QString error;
    // This call fills error, so it has to come before the comparison of the "error" column.
    QTEST(runElevatedFirewallHelper(firewall, "/opt/Tarsenn/Tarsenn", {kGame}, 120000, &error), "result");
    QTEST(error, "error");
    const QList<FakeFirewall::ElevatedCall> calls = firewall.elevatedCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().program, QStringLiteral("/opt/Tarsenn/Tarsenn"));
    // The caller passes paths alone; the function under test puts the switch in front.
    // runFirewallConfiguration() looks for the same switch on the other side.
    QCOMPARE(calls.first().arguments, (QStringList{"--configure-firewall", kGame}));
    QCOMPARE(calls.first().timeoutMs, 120000);
}

// The three seeded game rules differ in direction, action, profiles and enabled state, so removal
// may not depend on any of these. The rule of the other program has to survive.
void tst_FirewallRules::replaceRemovesEveryOldRuleAndAddsTwo()
{
    FakeFirewall firewall;
    firewall.seedRule(rule(FirewallDirection::Inbound, FirewallAction::Block));
    firewall.seedRule(rule(FirewallDirection::Outbound, FirewallAction::Allow, FirewallProfile::Public));
    firewall.seedRule(rule(FirewallDirection::Outbound, FirewallAction::Block, FirewallProfile::Domain, false));
    FirewallRule other = rule(FirewallDirection::Inbound, FirewallAction::Allow, FirewallProfile::All, true,
                              "/other/program");
    other.name = QStringLiteral("Other program");
    firewall.seedRule(other);

    QString error;
    QVERIFY(replaceGameFirewallRules(firewall, {kGame}, &error));
    QCOMPARE(error, QString());

    const QList<FirewallRule> stored = firewall.storedRules();
    // Four rules were seeded: three for the game go, one stays and two are added, which makes 1 +
    // 2 = 3.
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).name, QStringLiteral("Other program"));
    // The kept rule holds index 0, so the new ones sit at i + 1: outbound at 1, inbound at 2.
    const FirewallDirection order[] = {FirewallDirection::Outbound, FirewallDirection::Inbound};
    for (int i = 0; i < 2; ++i) {
        const FirewallRule &r = stored.at(i + 1);
        QCOMPARE(r.name, QStringLiteral("PowerKestrafen Network"));
        QCOMPARE(r.description, QStringLiteral("Kestrafen联网放行（由启动器添加）"));
        QCOMPARE(r.applicationName, kGame);
        QCOMPARE(r.grouping, QStringLiteral("Tarsenn"));
        QCOMPARE(r.protocol, 256);
        QCOMPARE(r.direction, order[i]);
        QCOMPARE(r.action, FirewallAction::Allow);
        QCOMPARE(r.profiles, FirewallProfile::All);
        QCOMPARE(r.interfaceTypes, QStringLiteral("All"));
        QVERIFY(r.enabled);
    }
    // The new rules let the game through where the default blocks.
    firewall.setProfile(FirewallProfile::Private, true, FirewallAction::Block);
    QVERIFY(!isFirewallBlocking(checkGameFirewallRules(kGame, firewall), false));
}

// Covers the two failures of a replacement: an add that the firewall refuses, whose reason is
// appended to the message, and an empty list of programs. Both return false.
void tst_FirewallRules::replaceReportsAFailedAdd()
{
    FakeFirewall firewall;
    firewall.setAddFails(true);
    QString error;
    QVERIFY(!replaceGameFirewallRules(firewall, {kGame}, &error));
    QCOMPARE(error, QStringLiteral("Cannot add inbound allow rule: adding firewall rules fails in this test"));
    // The same error string is passed again with the earlier message still in it, so the exact
    // comparison also shows that the text is replaced and not appended to.
    QVERIFY(!replaceGameFirewallRules(firewall, {}, &error));
    QCOMPARE(error, QStringLiteral("No executable"));
}

// Exit codes expected here: 0 when rules were written, 2 when no usable game program was named, 3
// without elevation and 4 when writing fails.
void tst_FirewallRules::configurationRun_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" is the test folder
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<bool>("addFails");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("ruleTargets"); // every rule's program afterwards; empty: unchanged

    const QString game = "@/game/PowerKestrafen.exe";
    QTest::newRow("game program") << QStringList{"prog", "--configure-firewall", game} << true << false << 0
                                  << QStringList{game, game};
    // The seeded rule for game/PowerKestrafen.exe stays first, although it has the launcher's rule
    // name, because that path is not among the arguments. Two rules for each of the two named
    // programs follow, so 1 + 2 + 2 = 5 targets.
    QTest::newRow("name ignoring case, own program too")
        << QStringList{"prog", "--configure-firewall", "@/x/powerkestrafen.EXE", "@/own/Tarsenn"} << true << false << 0
        << QStringList{game, "@/x/powerkestrafen.EXE", "@/x/powerkestrafen.EXE", "@/own/Tarsenn", "@/own/Tarsenn"};
    QTest::newRow("paths before the switch are ignored")
        << QStringList{"prog", game, "--configure-firewall"} << true << false << 2 << QStringList{};
    QTest::newRow("other programs only") << QStringList{"prog", "--configure-firewall", "@/x/other.exe"} << true
                                         << false << 2 << QStringList{};
    QTest::newRow("missing game program") << QStringList{"prog", "--configure-firewall", "@/none/PowerKestrafen.exe"}
                                          << true << false << 2 << QStringList{};
    QTest::newRow("a folder named like the game")
        << QStringList{"prog", "--configure-firewall", "@/dir/PowerKestrafen.exe"} << true << false << 2
        << QStringList{};
    QTest::newRow("not elevated") << QStringList{"prog", "--configure-firewall", game} << false << false << 3
                                  << QStringList{};
    // An empty list has another meaning in this row: the store must really end up empty, because
    // the old rule is already removed when the add fails.
    QTest::newRow("rules cannot be written") << QStringList{"prog", "--configure-firewall", game} << true << true << 4
                                             << QStringList{};
}

// Runs the configuration in this process against real files and a fake firewall. The folder tree
// has to exist before the run, since missing paths and folders are to be refused.
void tst_FirewallRules::configurationRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, elevated);
    QFETCH(bool, addFails);
    QFETCH(QStringList, ruleTargets);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("game/PowerKestrafen.exe")));
    QVERIFY(touch(dir.filePath("x/powerkestrafen.EXE")));
    QVERIFY(touch(dir.filePath("x/other.exe")));
    QVERIFY(touch(dir.filePath("own/Tarsenn")));
    // A folder with the game's name, so that a match on the name alone is not enough.
    QVERIFY(QDir().mkpath(dir.filePath("dir/PowerKestrafen.exe")));
    arguments.replaceInStrings("@", dir.path());
    ruleTargets.replaceInStrings("@", dir.path());

    FakeFirewall firewall;
    firewall.setElevated(elevated);
    firewall.setAddFails(addFails);
    // This one block rule gives each row something to replace or to leave alone, so rulesBefore is
    // 1.
    firewall.seedRule(rule(FirewallDirection::Inbound, FirewallAction::Block, FirewallProfile::All, true,
                           dir.filePath("game/PowerKestrafen.exe")));
    const int rulesBefore = int(firewall.storedRules().size());

    QTEST(runFirewallConfiguration(firewall, arguments, dir.filePath("own/Tarsenn")), "exitCode");
    QStringList targets;
    for (const FirewallRule &r : firewall.storedRules())
        targets << r.applicationName;
    // Refused runs are checked by the number of rules. The other rows, including the one with
    // failing adds, compare the full list of programs in stored order.
    if (ruleTargets.isEmpty() && !addFails)
        QCOMPARE(firewall.storedRules().size(), rulesBefore); // nothing changed
    else
        QCOMPARE(targets, ruleTargets);
}

void tst_FirewallRules::pathNormalisation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalised");
    // Has to be set before pathNormalisation() expands the path; the data slot runs first. The
    // variable stays set for the rest of the process.
    qputenv("TARSENN_TEST_GAMES", "/srv/games");
    // An empty path stays empty instead of becoming the current folder, as a relative path would.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("dot elements") << "/a/./b/../c/PowerKestrafen.exe" << "/a/c/PowerKestrafen.exe";
    QTest::newRow("variable") << "%TARSENN_TEST_GAMES%/PowerKestrafen.exe" << "/srv/games/PowerKestrafen.exe";
    QTest::newRow("unknown variable kept") << "/x/%TARSENN_NOT_SET_ANYWHERE%/p" << "/x/%TARSENN_NOT_SET_ANYWHERE%/p";
    QTest::newRow("relative") << "game/p.exe" << QDir::currentPath() + "/game/p.exe";
}

// Compares the whole string, so a stray separator or a leftover dot element would fail the row.
void tst_FirewallRules::pathNormalisation()
{
    QFETCH(QString, path);
    QTEST(normalizeFirewallPath(path), "normalised");
}

QTEST_GUILESS_MAIN(tst_FirewallRules)
#include "tst_firewallrules.moc"
