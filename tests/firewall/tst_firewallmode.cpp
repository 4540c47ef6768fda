// The launcher binary in its firewall-configuration mode, started the way the
// elevated helper starts it, against a rule store of its own.
#include "platform/jsonfirewall.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLauncher = QStringLiteral(TARSENN_LAUNCHER_PATH);
const QString kBuildRoot = QStringLiteral(TARSENN_BUILD_ROOT);

// The launcher and the libraries it loads from the build folder, copied into
// a folder of their own that every user can enter: another user cannot reach
// the build folder when the checkout lies below a private folder (a home
// folder, mode 0700). Returns the copy's program; its libraries are found
// through LD_LIBRARY_PATH, which the loader reads before the build folder's
// run path.
QString copyLauncherForOtherUsers(const QString &folder, QString *error)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {kLauncher});
    if (!ldd.waitForFinished(TestSupport::kEventWaitMs) || ldd.exitStatus() != QProcess::NormalExit
        || ldd.exitCode() != 0) {
        *error = QStringLiteral("ldd failed: ") + QString::fromLocal8Bit(ldd.readAllStandardError());
        return {};
    }
    QStringList files{kLauncher};
    // The path runs to the load address: it may hold blanks.
    static const QRegularExpression resolved(QStringLiteral("=> (/.*) \\(0x[0-9a-f]+\\)$"));
    const QString prefix = QDir::cleanPath(kBuildRoot) + QLatin1Char('/');
    for (const QString &line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = resolved.match(line);
        if (match.hasMatch() && QDir::cleanPath(match.captured(1)).startsWith(prefix))
            files << match.captured(1);
    }
    for (const QString &file : std::as_const(files)) {
        const QString copy = QDir(folder).filePath(QFileInfo(file).fileName());
        if (!QFile::copy(file, copy) || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
            *error = QStringLiteral("cannot copy ") + file;
            return {};
        }
    }
    if (::chmod(QFile::encodeName(folder).constData(), 0755) != 0) {
        *error = QStringLiteral("cannot open ") + folder;
        return {};
    }
    return QDir(folder).filePath(QFileInfo(kLauncher).fileName());
}

} // namespace

class tst_FirewallMode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exitCodes_data();
    void exitCodes();
    void unelevatedRunChangesNothing();

private:
    // Exit code of the launcher, or -1 when it did not end normally.
    int runLauncher(const QStringList &arguments, const QStringList &prefix = {}, const QString &launcher = kLauncher,
                    const QString &libraries = {});
    QString gamePath() const { return m_dir.filePath("Kestrafen/PowerKestrafen.exe"); }

    QTemporaryDir m_dir;
    QString m_store;
};

void tst_FirewallMode::init()
{
    QVERIFY(m_dir.isValid());
    m_store = m_dir.filePath("firewall-rules.json");
    QFile::remove(m_store);
    QDir().mkpath(m_dir.filePath("Kestrafen"));
    QFile game(gamePath());
    QVERIFY(game.open(QIODevice::WriteOnly));
    game.write("game");
    game.close();
    QDir().mkpath(m_dir.filePath("Kestrafen/folder/PowerKestrafen.exe"));
    // Readable for an unprivileged run too.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(m_dir.filePath("Kestrafen")).constData(), 0755);
}

int tst_FirewallMode::runLauncher(const QStringList &arguments, const QStringList &prefix, const QString &launcher,
                                  const QString &libraries)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARSENN_FIREWALL_RULES_FILE", m_store);
    // The mode must not need a display; make sure none is used.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (!libraries.isEmpty())
        environment.insert("LD_LIBRARY_PATH", libraries);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (prefix.isEmpty())
        process.start(launcher, arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{launcher} + arguments);
    if (!process.waitForFinished(TestSupport::kEventWaitMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(TestSupport::kEventWaitMs);
        return -1;
    }
    return process.exitCode();
}

void tst_FirewallMode::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" is the game program
    QTest::addColumn<QByteArray>("store");      // initial content; empty: no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rules");             // rules in the store afterwards; -1: not read

    QTest::newRow("game program") << QStringList{"--configure-firewall", "@"} << QByteArray() << 0 << 2;
    QTest::newRow("old rules replaced")
        << QStringList{"--configure-firewall", "@"}
        << QByteArray(R"({"rules":[{"id":"r1","name":"PowerKestrafen Network","applicationName":"@",)"
                      R"("direction":"in","action":"block","enabled":true,"profiles":2147483647},)"
                      R"({"id":"r2","name":"Keep","applicationName":"/usr/bin/other","direction":"out",)"
                      R"("action":"allow","enabled":true,"profiles":1}]})")
        << 0 << 3;
    QTest::newRow("no path") << QStringList{"--configure-firewall"} << QByteArray() << 2 << 0;
    QTest::newRow("another program") << QStringList{"--configure-firewall", "/usr/bin/env"} << QByteArray() << 2 << 0;
    QTest::newRow("a folder named like the game")
        << QStringList{"--configure-firewall", "@/../folder/PowerKestrafen.exe"} << QByteArray() << 2 << 0;
    QTest::newRow("damaged rule store") << QStringList{"--configure-firewall", "@"} << QByteArray("{not json")
                                        << 4 << -1;
}

void tst_FirewallMode::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, store);
    QFETCH(int, exitCode);
    QFETCH(int, rules);
    if (::geteuid() != 0 && exitCode != 2)
        QSKIP("changing the firewall needs root");
    arguments.replaceInStrings("@", gamePath());
    store.replace("@", QFile::encodeName(gamePath()));
    if (!store.isEmpty()) {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(store);
    }

    QCOMPARE(runLauncher(arguments), exitCode);
    if (rules < 0) {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), store); // a damaged store is never overwritten
        return;
    }
    JsonFirewall firewall(m_store);
    const FirewallRuleList list = firewall.rules();
    QVERIFY(list.ok);
    QCOMPARE(list.rules.size(), qsizetype(rules));
    int gameRules = 0;
    for (const FirewallRule &rule : list.rules) {
        if (rule.applicationName != gamePath())
            continue;
        ++gameRules;
        QCOMPARE(rule.name, QStringLiteral("PowerKestrafen Network"));
        QCOMPARE(rule.action, FirewallAction::Allow);
        QCOMPARE(rule.grouping, QStringLiteral("Tarsenn"));
    }
    QCOMPARE(gameRules, exitCode == 0 ? 2 : 0);
}

void tst_FirewallMode::unelevatedRunChangesNothing()
{
    QStringList prefix;
    QString launcher = kLauncher;
    QTemporaryDir programs;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("setpriv is needed to drop root rights");
        prefix = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
        QVERIFY(programs.isValid());
        QString error;
        launcher = copyLauncherForOtherUsers(programs.path(), &error);
        QVERIFY2(!launcher.isEmpty(), qPrintable(error));
    }
    QCOMPARE(runLauncher({"--configure-firewall", gamePath()}, prefix, launcher, programs.path()), 3);
    QVERIFY(!QFileInfo::exists(m_store));
}

QTEST_GUILESS_MAIN(tst_FirewallMode)
#include "tst_firewallmode.moc"
