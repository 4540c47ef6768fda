// The real TarsennUpdater and a launcher that starts while it works. The
// updater holds its staging folder in use from its start: a launcher that
// starts meanwhile (the player double-clicks it while the old one is still
// ending) leaves the update's payload alone, and once the updater is done
// the next start removes what earlier updates left. Both run as the player,
// from copies outside the checkout.

#include "crashfixtures.h"
#include "tests/support/asplayer.h"
#include "tests/support/eventwait.h"

#include "tests/updater/treefixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace CrashFixture;

namespace {

TestSupport::PlayerArea &player()
{
    static TestSupport::PlayerArea area;
    return area;
}

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    QString message;
};

// The launcher's start (its own folder, then its updates folder) in the kill
// child, run by the player.
ChildResult startLauncher(const QString &install, const QString &updates)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player().prepare(process);
    process.start(player().copyOf(QStringLiteral(KILL_CHILD)),
                  {QStringLiteral("start-launcher"), install, updates});
    ChildResult result;
    if (!process.waitForStarted(TestSupport::kEventWaitMs))
        return result;
    if (!process.waitForFinished(TestSupport::kEventWaitMs)) {
        process.kill();
        process.waitForFinished(TestSupport::kEventWaitMs);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = output.indexOf(QLatin1String("result "));
    result.message = at < 0 ? QString() : output.mid(at + 7).section(u' ', 1).trimmed();
    return result;
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(TestSupport::kEventWaitMs);
}

} // namespace

class TestUpdaterLocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void launcherStartedWhileTheUpdaterWaitsLeavesTheUpdate();
};

void TestUpdaterLocks::initTestCase()
{
    QVERIFY2(player().isValid(), qPrintable(player().errorString()));
    QString error;
    QVERIFY2(!player().copyOf(QStringLiteral(KILL_CHILD), &error).isEmpty(), qPrintable(error));
    QVERIFY2(!player().copyOf(QStringLiteral(TARSENN_UPDATER_PATH), &error).isEmpty(), qPrintable(error));
    qputenv("TMPDIR", QFile::encodeName(player().workFolder()));
}

void TestUpdaterLocks::launcherStartedWhileTheUpdaterWaitsLeavesTheUpdate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path() + QStringLiteral("/玩家 的 文件");
    const QString install = base + QStringLiteral("/Tarsenn app");
    const QString updates = base + QStringLiteral("/updates");
    const QString staging = updates + QStringLiteral("/3.4.0-5f0c2a64");
    const QString payload = staging + QStringLiteral("/payload");
    QVERIFY(fixture::writeFile(install + "/Tarsenn", "old launcher", 0755));
    QVERIFY(fixture::writeFile(install + "/lib/core.so", "old core"));
    QVERIFY(fixture::writeFile(install + "/settings.ini", "the player's settings", 0600));
    QVERIFY(fixture::writeFile(payload + "/Tarsenn", "new launcher", 0755));
    QVERIFY(fixture::writeFile(payload + "/lib/core.so", "new core"));
    QVERIFY(fixture::writeFile(payload + "/lib/extra/new.so", "new library"));
    QVERIFY(fixture::writeFile(staging + "/Tarsenn.zip", "the verified package"));
    // What an earlier, killed update left.
    QVERIFY(fixture::writeFile(updates + "/3.3.9-0d1e/Tarsenn.zip.part", "half a download"));
    QVERIFY(player().give(dir.path()));
    const Snapshot staged = snapshot(updates);

    // The launcher that started the update is still ending.
    QProcess oldLauncher;
    player().prepare(oldLauncher);
    oldLauncher.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(oldLauncher.waitForStarted(TestSupport::kEventWaitMs));

    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARSENN_UPDATER_NO_DIALOG"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    updater.setProcessEnvironment(environment);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    player().prepare(updater);
    updater.start(player().copyOf(QStringLiteral(TARSENN_UPDATER_PATH)),
                  {QStringLiteral("--wait-pid"), QString::number(oldLauncher.processId()), QStringLiteral("--source"),
                   payload, QStringLiteral("--target"), install, QStringLiteral("--restart"),
                   install + QStringLiteral("/Tarsenn"), QStringLiteral("--cleanup"), staging,
                   QStringLiteral("--skip-restart"), QStringLiteral("1")});
    QVERIFY(updater.waitForStarted(TestSupport::kEventWaitMs));
    // Its log's first line comes once its staging folder is in use.
    const bool waiting = QTest::qWaitFor(
        [&] {
            return fixture::readFile(install + QStringLiteral("/TarsennUpdate.log")).contains("Starting update from")
                || updater.state() == QProcess::NotRunning;
        },
        TestSupport::kEventWaitMs);
    if (!waiting || updater.state() == QProcess::NotRunning) {
        endProcess(updater);
        endProcess(oldLauncher);
        QFAIL("the updater did not start its update");
    }

    // A launcher starts meanwhile: the update stays as it is.
    const ChildResult beside = startLauncher(install, updates);
    const Snapshot besideUpdater = snapshot(updates);
    endProcess(oldLauncher);
    const bool ended = updater.waitForFinished(TestSupport::kEventWaitMs);
    if (!ended)
        endProcess(updater);
    QVERIFY2(beside.finished, "the launcher's start hung");
    QVERIFY2(beside.exitCode == 0, qPrintable(beside.message));
    QVERIFY2(besideUpdater == staged, qPrintable(describeDifference(besideUpdater, staged)));

    // The old launcher ended: the update goes through.
    QVERIFY(ended);
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QCOMPARE(fixture::readFile(install + "/Tarsenn"), QByteArray("new launcher"));
    // Put there by the player.
    QCOMPARE(QFileInfo(install + "/Tarsenn").ownerId(), uint(TestSupport::playerIds().uid));
    QCOMPARE(fixture::readFile(install + "/lib/core.so"), QByteArray("new core"));
    QCOMPARE(fixture::readFile(install + "/lib/extra/new.so"), QByteArray("new library"));
    QCOMPARE(fixture::readFile(install + "/settings.ini"), QByteArray("the player's settings"));
    QVERIFY(!QFileInfo::exists(staging));

    // Nothing uses the updates folder any more: the next start clears it.
    const ChildResult next = startLauncher(install, updates);
    QVERIFY2(next.finished, "the launcher's next start hung");
    QVERIFY2(next.exitCode == 0, qPrintable(next.message));
    const QStringList left =
        QDir(updates).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

QTEST_GUILESS_MAIN(TestUpdaterLocks)
#include "tst_updaterlocks.moc"
