/*
 * Exercises JsonFirewall on a JSON store in a temporary directory, then a scripted FakeFirewall
 * through the shared Firewall instance. init() makes a new directory for each test function and
 * data row, while store() points into a "var" folder that does not exist yet, so tests that write
 * the store by hand create the folder first and the others leave that to addRule(). Rules get
 * their ids when they are added, so tests read the list back before they rename or compare. The
 * store's contents, not the object, carry the state between calls.
 */
#include "platform/fakefirewall.h"
#include "platform/jsonfirewall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Enabled state, action, profiles and protocol keep the defaults of FirewallRule. The name is the
// same for both directions, which the tests on repeated names build on.
FirewallRule gameRule(FirewallDirection direction)
{
    FirewallRule r;
    r.name = QStringLiteral("PowerKestrafen Network");
    r.description = QStringLiteral("Kestrafen联网放行（由启动器添加）");
    r.applicationName = QStringLiteral("/games/PowerKestrafen/PowerKestrafen.exe");
    r.grouping = QStringLiteral("Tarsenn");
    r.direction = direction;
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives the same empty array as an empty one, so compare the
    // result with content that is not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The data reaches the disk when f is closed at the end of the function, before the caller
    // reads the store.
    f.write(data);
}

} // namespace

class FirewallTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingStoreBlocksNothing();
    void rulesRoundTrip();
    void renameAndRemoveByName();
    void profilesCanBeScripted();
    void storeIsSharedBetweenObjects();
    void handWrittenRulesReadWithDefaults();
    void damagedStoreIsReportedAndKept();
    void elevationIsRoot();
    void elevatedRunOutcomes();
    void fakeFirewallScriptsAndRecords();
    void leftoverAtTheLockIsTakenOverOrNamed_data();
    void leftoverAtTheLockIsTakenOverOrNamed();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString store() const { return m_dir->filePath("var/firewall-rules.json"); }
};

void FirewallTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void FirewallTest::missingStoreBlocksNothing()
{
    const JsonFirewall fw(store());
    // 7 is the three profile bits together, Public being 4. A missing store counts as a readable,
    // empty one, not as an error.
    QCOMPARE(fw.currentProfileTypes(), std::optional<int>(7));
    for (int profile : { FirewallProfile::Domain, FirewallProfile::Private, FirewallProfile::Public }) {
        QCOMPARE(fw.isFirewallEnabled(profile), std::optional<bool>(false));
        QCOMPARE(fw.defaultOutboundAction(profile), std::optional<FirewallAction>(FirewallAction::Allow));
    }
    // 3 combines two profile bits, and the two could disagree, so there is no single answer to
    // give.
    QVERIFY(!fw.isFirewallEnabled(3).has_value());  // not a single profile
    const FirewallRuleList rules = fw.rules();
    QVERIFY(rules.ok);
    QVERIFY(rules.rules.isEmpty());
    QVERIFY(!QFile::exists(store()));  // reading creates nothing
}

void FirewallTest::rulesRoundTrip()
{
    JsonFirewall fw(store());
    // The second rule moves away from the defaults in many fields, so a field lost on the way to
    // the file or back shows up in the comparison.
    FirewallRule block = gameRule(FirewallDirection::Inbound);
    block.name = QStringLiteral("Block it");
    block.action = FirewallAction::Block;
    block.profiles = FirewallProfile::Public;
    block.protocol = 6;
    block.enabled = false;
    block.interfaceTypes = QStringLiteral("Wireless");
    QString error;
    QVERIFY2(fw.addRule(gameRule(FirewallDirection::Outbound), &error), qPrintable(error));
    QVERIFY2(fw.addRule(block, &error), qPrintable(error));

    const FirewallRuleList list = fw.rules();
    QVERIFY(list.ok);
    QCOMPARE(list.rules.size(), 2);
    QVERIFY(!list.rules[0].id.isEmpty());
    QVERIFY(list.rules[0].id != list.rules[1].id);
    FirewallRule expectedFirst = gameRule(FirewallDirection::Outbound);
    // The id is assigned by the store, so it is copied into the expected rule before the two are
    // compared as a whole.
    expectedFirst.id = list.rules[0].id;
    QCOMPARE(list.rules[0], expectedFirst);
    block.id = list.rules[1].id;
    QCOMPARE(list.rules[1], block);
}

void FirewallTest::renameAndRemoveByName()
{
    JsonFirewall fw(store());
    // Three rules with one name: only the id can single out the middle one.
    for (int i = 0; i < 3; ++i)
        QVERIFY(fw.addRule(gameRule(FirewallDirection::Outbound)));
    const QList<FirewallRule> before = fw.rules().rules;
    // Removal goes by name, so a certain rule is removed in two steps: give it a unique name
    // through its id, then remove that name.
    QVERIFY(fw.renameRule(before[1].id, QStringLiteral("Tarsenn-remove-{1}")));
    QString error;
    QVERIFY(!fw.renameRule(QStringLiteral("no-such-id"), QStringLiteral("x"), &error));
    QVERIFY(!error.isEmpty());

    QVERIFY(fw.removeRule(QStringLiteral("Tarsenn-remove-{1}")));
    QList<FirewallRule> after = fw.rules().rules;
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0].id, before[0].id);
    QCOMPARE(after[1].id, before[2].id);

    // Names are not unique: one removal takes the first of them.
    QVERIFY(fw.removeRule(QStringLiteral("PowerKestrafen Network")));
    after = fw.rules().rules;
    QCOMPARE(after.size(), 1);
    // Of the two rules still sharing the name, the earlier one went, so the last one added is
    // left.
    QCOMPARE(after[0].id, before[2].id);
    QVERIFY(!fw.removeRule(QStringLiteral("Tarsenn-remove-{1}"), &error));
}

void FirewallTest::profilesCanBeScripted()
{
    JsonFirewall fw(store());
    QVERIFY(fw.setProfile(FirewallProfile::Private, true, FirewallAction::Block));
    QVERIFY(fw.setCurrentProfileTypes(FirewallProfile::Private));
    QCOMPARE(fw.currentProfileTypes(), std::optional<int>(FirewallProfile::Private));
    QCOMPARE(fw.isFirewallEnabled(FirewallProfile::Private), std::optional<bool>(true));
    QCOMPARE(fw.defaultOutboundAction(FirewallProfile::Private), std::optional<FirewallAction>(FirewallAction::Block));
    // Setting Private leaves Public at its default.
    QCOMPARE(fw.isFirewallEnabled(FirewallProfile::Public), std::optional<bool>(false));
    // All stands for several profiles at once, and settings are accepted for one profile at a
    // time.
    QVERIFY(!fw.setProfile(FirewallProfile::All, true, FirewallAction::Allow));
}

void FirewallTest::storeIsSharedBetweenObjects()
{
    JsonFirewall writer(store());
    // Created before the rule is added, so it finds the rule only if rules() reads the file at the
    // time of the call.
    const JsonFirewall reader(store());
    QVERIFY(writer.addRule(gameRule(FirewallDirection::Inbound)));
    QCOMPARE(reader.rules().rules.size(), 1);
    QCOMPARE(reader.rules().rules[0].direction, FirewallDirection::Inbound);
}

void FirewallTest::handWrittenRulesReadWithDefaults()
{
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    writeAll(store(), R"({"rules":[{"name":"bare","applicationName":"/x"}, 42, "text",
                                    {"name":"in","direction":"in","action":"block","enabled":true,"profiles":4}]})");
    const FirewallRuleList list = JsonFirewall(store()).rules();
    QVERIFY(list.ok);
    // The array has four elements; the number and the text drop out, so the list's second rule is
    // the array's fourth element.
    QCOMPARE(list.rules.size(), 2);  // elements that are not objects are skipped
    // Properties that cannot be read: disabled, allow, outbound, no profile.
    QCOMPARE(list.rules[0].enabled, false);
    QCOMPARE(list.rules[0].action, FirewallAction::Allow);
    QCOMPARE(list.rules[0].direction, FirewallDirection::Outbound);
    QCOMPARE(list.rules[0].profiles, 0);
    QCOMPARE(list.rules[1].direction, FirewallDirection::Inbound);
    QCOMPARE(list.rules[1].action, FirewallAction::Block);
    QCOMPARE(list.rules[1].profiles, FirewallProfile::Public);
}

void FirewallTest::damagedStoreIsReportedAndKept()
{
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    // Cut off in the middle of a rule, so it does not parse as JSON.
    const QByteArray damaged = R"({"rules":[{"name":)";
    writeAll(store(), damaged);
    JsonFirewall fw(store());
    const FirewallRuleList list = fw.rules();
    QVERIFY(!list.ok);
    QVERIFY(!list.error.isEmpty());
    // No value, where a missing store gives 7: damage must not pass for a firewall that blocks
    // nothing.
    QVERIFY(!fw.currentProfileTypes().has_value());
    QString error;
    QVERIFY(!fw.addRule(gameRule(FirewallDirection::Outbound), &error));
    QVERIFY(!error.isEmpty());
    // Starting a new store on top of a damaged one would lose the rules still in it, so the file
    // has to stay the same byte for byte.
    QCOMPARE(readAll(store()), damaged);

    // This parses, but "rules" has the wrong type; it must be reported too, not read as an empty
    // list.
    writeAll(store(), R"({"rules":{"not":"an array"}})");
    QVERIFY(!fw.rules().ok);
}

void FirewallTest::elevationIsRoot()
{
    // The result is optional, so an answer of "unknown" fails this comparison as well.
    QCOMPARE(JsonFirewall(store()).isProcessElevated(), std::optional<bool>(::geteuid() == 0));
}

void FirewallTest::elevatedRunOutcomes()
{
    if (::geteuid() != 0)
        QSKIP("without root the run would ask for a password through pkexec");
    JsonFirewall fw(store());
    ElevatedRun run = fw.runElevated(QStringLiteral("/bin/sh"), { "-c", "exit 3" }, 10000);
    // A nonzero exit code still counts as Finished; whether the program succeeded is for the
    // caller to read from exitCode.
    QCOMPARE(run.outcome, ElevatedRun::Outcome::Finished);
    QCOMPARE(run.exitCode, 3);

    run = fw.runElevated(QStringLiteral("/bin/sh"), { "-c", "exit 0" }, 10000);
    QCOMPARE(run.outcome, ElevatedRun::Outcome::Finished);
    QCOMPARE(run.exitCode, 0);

    // Sleeps 3 seconds against a limit of 100 ms. The shell first points its output at /dev/null,
    // so a sleep that outlives the call does not hold the test's own output open.
    run = fw.runElevated(QStringLiteral("/bin/sh"), { "-c", "exec >/dev/null 2>&1; sleep 3" }, 100);
    QCOMPARE(run.outcome, ElevatedRun::Outcome::TimedOut);

    run = fw.runElevated(m_dir->filePath("no-such-program"), {}, 1000);
    QCOMPARE(run.outcome, ElevatedRun::Outcome::StartFailed);
    QVERIFY(!run.error.isEmpty());
}

void FirewallTest::fakeFirewallScriptsAndRecords()
{
    FakeFirewall fake;
    // The instance is a pointer to an object on the stack, so it has to be reset before this
    // function ends.
    Firewall::setInstance(&fake);
    Firewall &fw = Firewall::instance();
    QCOMPARE(&fw, static_cast<Firewall *>(&fake));

    fake.setProfile(FirewallProfile::Public, true, FirewallAction::Block);
    // Clears the current profiles only; what was set for Public stays readable.
    fake.setCurrentProfileTypes(std::nullopt);
    QVERIFY(!fw.currentProfileTypes().has_value());
    QCOMPARE(fw.isFirewallEnabled(FirewallProfile::Public), std::optional<bool>(true));
    QCOMPARE(fw.defaultOutboundAction(FirewallProfile::Public), std::optional<FirewallAction>(FirewallAction::Block));

    // Puts a rule in place without addRule() and returns its id, so tests can start from existing
    // rules.
    const QString id = fake.seedRule(gameRule(FirewallDirection::Outbound));
    QVERIFY(fw.renameRule(id, QStringLiteral("renamed")));
    QCOMPARE(fake.storedRules().at(0).name, QStringLiteral("renamed"));
    fake.setAddFails(true);
    QVERIFY(!fw.addRule(gameRule(FirewallDirection::Inbound)));
    fake.setRulesReadable(false, QStringLiteral("Cannot read firewall rules"));
    QCOMPARE(fw.rules().error, QStringLiteral("Cannot read firewall rules"));

    // A declined request normally takes a person at a password prompt, so the outcome is scripted
    // here.
    ElevatedRun declined;
    declined.outcome = ElevatedRun::Outcome::Declined;
    fake.setElevatedRunResult(declined);
    QCOMPARE(fw.runElevated(QStringLiteral("/opt/Tarsenn"), { "--configure-firewall", "/g/PowerKestrafen.exe" }, 120000).outcome,
             ElevatedRun::Outcome::Declined);
    QCOMPARE(fake.elevatedCalls().size(), 1);
    // Arguments and time limit are recorded as passed, so a test can check the request itself as
    // well as its outcome.
    QCOMPARE(fake.elevatedCalls()[0].arguments, (QStringList { "--configure-firewall", "/g/PowerKestrafen.exe" }));
    QCOMPARE(fake.elevatedCalls()[0].timeoutMs, 120000);

    fake.setElevated(false);
    QCOMPARE(fw.isProcessElevated(), std::optional<bool>(false));

    Firewall::setInstance(nullptr);
    // Without a set instance, instance() falls back to a JsonFirewall; the cast gives null for
    // another type.
    QVERIFY(dynamic_cast<JsonFirewall *>(&Firewall::instance()));
}

void FirewallTest::leftoverAtTheLockIsTakenOverOrNamed_data()
{
    QTest::addColumn<QString>("kind");
    // Whether addRule() is expected to succeed despite the leftover.
    QTest::addColumn<bool>("written");
    QTest::newRow("empty folder") << "empty folder" << true;
    QTest::newRow("dangling link") << "dangling link" << true;
    QTest::newRow("folder with a file") << "folder with a file" << false;
}

// Another program's leftover at the store's lock path never refuses every
// change for good: what holds nothing is taken over, the rest is named.
void FirewallTest::leftoverAtTheLockIsTakenOverOrNamed()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    const QString lock = store() + QStringLiteral(".lock");
    if (kind == QLatin1String("dangling link")) {
        // The target does not exist, so the link occupies the lock path although an existence
        // check finds nothing there.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/elsewhere"), lock));
    } else {
        QVERIFY(QDir().mkpath(lock));
        if (kind == QLatin1String("folder with a file"))
            writeAll(lock + QStringLiteral("/note.txt"), "keep");
    }
    JsonFirewall fw(store());
    QString error;
    QCOMPARE(fw.addRule(gameRule(FirewallDirection::Outbound), &error), written);
    if (written) {
        QCOMPARE(fw.rules().rules.size(), 1);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to show
        // that the link itself is gone.
        QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
    } else {
        // The message has to name the lock path, so that the user knows what to move away.
        QVERIFY2(error.contains(lock), qPrintable(error));
        // The refusal comes before anything is written: no store appears, and the other program's
        // file keeps its content.
        QVERIFY(!QFile::exists(store()));
        QCOMPARE(readAll(lock + QStringLiteral("/note.txt")), QByteArray("keep"));
    }
}

QTEST_GUILESS_MAIN(FirewallTest)
#include "tst_firewall.moc"
