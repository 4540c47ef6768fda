// Kills real update runs (and recoveries) in a child process with SIGKILL at
// random points, then recovers: the game folder must always be exactly the
// old build or exactly the new one, never a mix, and the next update works.

#include "contenttestsupport.h"
#include "tests/support/eventwait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace ContentTest;

namespace {

constexpr qint64 MiB = GameContentUpdate::ChunkSize;
const QString kMarker = QStringLiteral(".tarsenn-game-content.json");

struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs the child while this thread keeps serving; kills it after `killAfterMs`
// or as soon as it prints `killOnLine` (whichever comes first; negative / empty
// means never).
ChildRun runChild(const QStringList &arguments, int killAfterMs, const QByteArray &killOnLine)
{
    ChildRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    const auto kill = [&] {
        if (process.state() != QProcess::NotRunning && !run.killed) {
            run.killed = true;
            process.kill();
        }
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        run.output += process.readAllStandardOutput();
        if (!killOnLine.isEmpty() && run.output.contains(killOnLine))
            kill();
    });
    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&killTimer, &QTimer::timeout, &loop, kill);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, kill);

    process.start(childProgram(), arguments);
    if (killAfterMs >= 0)
        killTimer.start(killAfterMs);
    guard.start(60000);
    loop.exec();
    process.waitForFinished(TestSupport::kEventWaitMs);
    run.output += process.readAllStandardOutput();
    run.exitCode = process.exitCode();
    if (process.exitStatus() == QProcess::CrashExit)
        run.killed = true;
    return run;
}

} // namespace

class TestContentCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedUpdatesRecoverToOneWholeBuild();
};

void TestContentCrash::killedUpdatesRecoverToOneWholeBuild()
{
    QTemporaryDir dir;
    ContentServer server;

    // Two builds that differ in most files, so a commit has many moves.
    Tree a, b;
    for (int i = 0; i < 12; ++i) {
        const QString path = QStringLiteral("PowerKestrafen_Data/part%1.bin").arg(i);
        a.insert(path, pattern(20000 + i * 1000, 100 + i));
        if (i % 4 != 0)
            b.insert(path, pattern(20000 + i * 1000, 200 + i)); // replaced
        else
            b.insert(path, a.value(path)); // unchanged
    }
    // One chunk in four changes: patched in place, so kills also land between
    // saving its old bytes, writing it and restoring it.
    const QByteArray large = pattern(4 * MiB, 9);
    QByteArray largeB = large;
    largeB.replace(2 * MiB + 5, 10, pattern(10, 10));
    a.insert(QStringLiteral("PowerKestrafen_Data/large.pak"), large);
    b.insert(QStringLiteral("PowerKestrafen_Data/large.pak"), largeB);
    a.insert(QStringLiteral("PowerKestrafen_Data/only-in-a.bin"), pattern(MiB + 10, 7));
    b.insert(QStringLiteral("PowerKestrafen_Data/only-in-b/x.bin"), pattern(30000, 8));
    a = gameTree(QStringLiteral("2.0"), a);
    b = gameTree(QStringLiteral("2.1"), b);
    const Build buildA = makeBuild(dir.path(), QStringLiteral("a"), a);
    const Build buildB = makeBuild(dir.path(), QStringLiteral("b"), b);
    const GameContentSource sourceA = server.addBuild(buildA);
    const GameContentSource sourceB = server.addBuild(buildB);

    Tree wholeA = a, wholeB = b;
    wholeA.insert(kMarker, buildA.manifest);
    wholeB.insert(kMarker, buildB.manifest);
    const QString playerFile = QStringLiteral("saves/slot1.dat");
    wholeA.insert(playerFile, "player data");
    wholeB.insert(playerFile, "player data");

    const QString game = dir.path() + QLatin1String("/game/PowerKestrafen");
    writeTree(game, wholeA);

    const auto installArgs = [&](bool towardsB) {
        const GameContentSource &target = towardsB ? sourceB : sourceA;
        const GameContentSource &previous = towardsB ? sourceA : sourceB;
        return QStringList{QStringLiteral("install"), game, towardsB ? QStringLiteral("2.1") : QStringLiteral("2.0"),
                           target.baseUrl.toString(), QString::fromLatin1(target.sha256),
                           previous.baseUrl.toString(), QString::fromLatin1(previous.sha256)};
    };

    // One whole run tells how long a run takes on this machine.
    QElapsedTimer clock;
    clock.start();
    const ChildRun calibration = runChild(installArgs(true), -1, {});
    const int runMs = int(clock.elapsed());
    QVERIFY2(calibration.exitCode == 0 && !calibration.killed, calibration.output.constData());
    QVERIFY2(readTree(game) == wholeB, qPrintable(describeDifference(readTree(game), wholeB)));
    const int totalMoves = int(calibration.output.count("move ")) - 1; // "move 0" comes first
    QVERIFY(totalMoves > 10);
    qInfo("a whole run takes %d ms with %d moves", runMs, totalMoves);

    QRandomGenerator random(20240611u);
    int killsInCommit = 0;
    int killsInRecovery = 0;
    const int runs = 30;
    for (int i = 0; i < runs; ++i) {
        const bool atB = readTree(game) == wholeB;
        // Half the runs die at a random moment, half on a random move of the
        // commit, so the commit window is always well covered.
        ChildRun run;
        if (i % 2 == 0) {
            run = runChild(installArgs(!atB), random.bounded(runMs + 1), {});
        } else {
            const int move = random.bounded(totalMoves + 1);
            run = runChild(installArgs(!atB), -1, QStringLiteral("move %1\n").arg(move).toLatin1());
        }
        if (GameContentUpdate::isRecoveryPending(game))
            ++killsInCommit;

        // Sometimes the recovery itself is killed half-way.
        if (GameContentUpdate::isRecoveryPending(game) && random.bounded(2) == 0) {
            const QByteArray line = QStringLiteral("restore %1\n").arg(1 + random.bounded(totalMoves)).toLatin1();
            const ChildRun recovery = runChild({QStringLiteral("recover"), game}, -1, line);
            if (recovery.killed)
                ++killsInRecovery;
        }

        // The launcher's recovery before its next release request. A holder
        // killed inside the instant of creating the lock file leaves an empty
        // one that is only taken over once it is a moment old.
        InstallResult recovered = GameContentUpdate::recoverInterruptedUpdate(game);
        const QDeadlineTimer patience(TestSupport::kEventWaitMs);
        while (!recovered.success && !patience.hasExpired()) {
            QThread::msleep(200);
            recovered = GameContentUpdate::recoverInterruptedUpdate(game);
        }
        QVERIFY2(recovered.success, qPrintable(recovered.message));
        QVERIFY(!GameContentUpdate::isRecoveryPending(game));

        const Tree now = readTree(game);
        QVERIFY2(now == wholeA || now == wholeB,
                 qPrintable(QStringLiteral("run %1 (killed=%2): against old: %3 / against new: %4")
                                .arg(i)
                                .arg(run.killed)
                                .arg(describeDifference(now, wholeA), describeDifference(now, wholeB))));
    }
    qInfo("%d of %d runs were killed inside a commit, %d recoveries were killed", killsInCommit, runs,
          killsInRecovery);

    // Whatever was left behind (staging, backups, a dead holder's lock), the
    // next update runs to its end.
    const bool atB = readTree(game) == wholeB;
    const ChildRun last = runChild(installArgs(!atB), -1, {});
    QVERIFY2(last.exitCode == 0 && !last.killed, last.output.constData());
    QVERIFY(readTree(game) == (atB ? wholeA : wholeB));
    const QString state = GameContentUpdate::contentStateDirectory(game);
    QVERIFY(!QFileInfo::exists(state + QLatin1String("/new")));
    QVERIFY(!QFileInfo::exists(state + QLatin1String("/old")));
    QVERIFY(!QFileInfo::exists(state + QLatin1String("/update.lock")));
}

QTEST_GUILESS_MAIN(TestContentCrash)
#include "tst_contentcrash.moc"
