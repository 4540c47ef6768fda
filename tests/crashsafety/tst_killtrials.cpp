// Kill trials: each multi-step install path (the content update, the full
// package install, the launcher's updater) runs in a child process that is
// killed with SIGKILL, first at every step boundary and then at random
// moments; sometimes the recovery is killed too. After the recovery that the
// launcher's next start does (or, for the updater, its next run) the whole
// tree (files, folders, permission bits, links) must be exactly the old one
// or exactly the new one, with nothing left over.
//
// The normal suite runs TARSENN_KILL_TRIALS (default 50) trials per path; the
// long form in the README runs 1,000:
//   TARSENN_KILL_TRIALS=1000 ./dev.sh exec build/tests/crashsafety/tst_killtrials

#include "crashfixtures.h"
#include "tests/support/eventwait.h"

#include "tests/updater/treefixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace CrashFixture;

namespace {

struct ChildRun
{
    bool killed = false;
    bool finished = false;
    int exitCode = -1;
    int steps = 0;
    QByteArray output;
};

// stopAt > 0: the child kills itself at that boundary. killAfterMs >= 0: the
// parent kills it after that long.
ChildRun runKillChild(QStringList arguments, int stopAt, int killAfterMs)
{
    if (stopAt > 0)
        arguments.prepend(QStringLiteral("--stop-at=%1").arg(stopAt));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KILL_CHILD), arguments);
    ChildRun run;
    if (!process.waitForStarted(TestSupport::kEventWaitMs))
        return run;
    if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs)) {
        process.kill();
        run.killed = true;
    }
    // waitForFinished(TestSupport::kEventWaitMs) is false for a process that has ended already.
    process.waitForFinished(120000);
    run.finished = process.state() == QProcess::NotRunning;
    run.output = process.readAllStandardOutput();
    run.steps = int(run.output.count("step "));
    if (process.exitStatus() == QProcess::CrashExit)
        run.killed = true;
    else
        run.exitCode = process.exitCode();
    return run;
}

bool isBusy(const QString &message)
{
    return message.contains(QStringLiteral("另一个启动器")) || message == QLatin1String("recovery 3")
        || message == QLatin1String("recovery 4");
}

int trialsPerPath()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("TARSENN_KILL_TRIALS", &ok);
    return ok && wanted > 0 ? wanted : 50;
}

struct Tally
{
    int trials = 0;
    int kills = 0;            // the operation died from SIGKILL
    int boundaryKills = 0;
    int recoveryKills = 0;    // a recovery died from SIGKILL too
    int endedOld = 0;
    int endedNew = 0;
    int mixed = 0;            // neither old nor new after the recovery
    int lost = 0;             // the recovery itself failed
    qint64 elapsedMs = 0;
    QStringList firstProblems;
};

} // namespace

class TestKillTrials : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsRecoverToOneWholeState_data();
    void killedRunsRecoverToOneWholeState();
    void killedSelfUpdatesLeaveNothingAfterAStart();
};

void TestKillTrials::killedRunsRecoverToOneWholeState_data()
{
    QTest::addColumn<int>("path");
    QTest::newRow("content update") << int(Path::Content);
    QTest::newRow("full package install") << int(Path::Package);
    QTest::newRow("launcher updater") << int(Path::Updater);
}

void TestKillTrials::killedRunsRecoverToOneWholeState()
{
    QFETCH(int, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");

    // One whole run gives the new state, the number of step boundaries and
    // the time a run takes on this machine.
    trial.reset();
    const Snapshot oldState = trial.state();
    QElapsedTimer clock;
    clock.start();
    const ChildRun whole = runKillChild(trial.operation(), 0, -1);
    const int runMs = int(clock.elapsed());
    QVERIFY2(whole.finished && whole.exitCode == 0, whole.output.constData());
    const Snapshot newState = trial.state();
    QVERIFY(newState != oldState);
    QVERIFY(whole.steps > 10);
    trial.reset();
    QCOMPARE(trial.state(), oldState);

    // TARSENN_KILL_SEED repeats the moments of an earlier run.
    const quint32 seed = qEnvironmentVariableIsSet("TARSENN_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("TARSENN_KILL_SEED"))
        : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed + quint32(path));
    Tally tally;
    const int trials = trialsPerPath();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < trials; ++i) {
        trial.reset();
        // Every boundary once, then random boundaries and random moments.
        ChildRun run;
        if (i < whole.steps) {
            run = runKillChild(trial.operation(), i + 1, -1);
            ++tally.boundaryKills;
        } else if (i % 2 == 0) {
            run = runKillChild(trial.operation(), 1 + random.bounded(whole.steps), -1);
            ++tally.boundaryKills;
        } else {
            run = runKillChild(trial.operation(), 0, random.bounded(runMs + runMs / 5 + 1));
        }
        QVERIFY2(run.finished, "a trial run hung");
        tally.kills += run.killed ? 1 : 0;

        // Sometimes the recovery is killed half-way as well.
        if (random.bounded(3) == 0) {
            const ChildRun recovery = runKillChild(trial.recovery(), 1 + random.bounded(8), -1);
            tally.recoveryKills += recovery.killed ? 1 : 0;
        }
        // The launcher's next start; for the updater every other trial lets
        // the next updater run find the journal instead.
        // It runs in this process: the code is the same, and a trial costs one
        // process start less.
        // A run that got as far as removing its staging folder had installed
        // everything; there is nothing left to run again.
        const bool rerun = trial.path() == Path::Updater && i % 2 == 1 && trial.stagingIntact();
        CommandResult recovery = runCommand(rerun ? trial.rerun() : trial.recovery());
        // A run killed inside the instant of creating its lock file leaves an
        // empty one that is only taken over once it is a moment old.
        const QDeadlineTimer patience(TestSupport::kEventWaitMs);
        while (isBusy(recovery.message) && !patience.hasExpired()) {
            QThread::msleep(200);
            recovery = runCommand(rerun ? trial.rerun() : trial.recovery());
        }
        if (recovery.exitCode != 0) {
            ++tally.lost;
            if (tally.firstProblems.size() < 5)
                tally.firstProblems << QStringLiteral("trial %1: recovery failed: %2").arg(i).arg(recovery.message.right(1500));
            continue;
        }
        const Snapshot now = trial.state();
        if (now == oldState) {
            ++tally.endedOld;
        } else if (now == newState) {
            ++tally.endedNew;
        } else {
            ++tally.mixed;
            if (tally.firstProblems.size() < 5)
                tally.firstProblems << QStringLiteral("trial %1 (killed %2): against old: %3 / against new: %4")
                                           .arg(i)
                                           .arg(run.killed)
                                           .arg(describeDifference(now, oldState), describeDifference(now, newState));
        }
        ++tally.trials;
    }
    tally.elapsedMs = total.elapsed();

    qInfo("%s (seed %u): %d trials, %d killed (%d at a step boundary of %d), %d recoveries killed; "
          "ended old %d, new %d; mixed %d, lost %d; %.1f s",
          qPrintable(nameOf(Path(path))), seed, trials, tally.kills, tally.boundaryKills, whole.steps,
          tally.recoveryKills, tally.endedOld, tally.endedNew, tally.mixed, tally.lost, tally.elapsedMs / 1000.0);
    QVERIFY2(tally.mixed == 0 && tally.lost == 0, qPrintable(tally.firstProblems.join("\n")));
    // Most runs must really have died, and both ends must have been reached.
    QVERIFY(tally.kills >= trials / 2);
    QVERIFY(tally.endedOld > 0);
    QVERIFY(tally.endedNew > 0);
}

void TestKillTrials::killedSelfUpdatesLeaveNothingAfterAStart()
{
    // A fresh machine: the launcher, and its updates folder, where each
    // update is staged as the launcher stages it (the package, the unpacked
    // payload) and the updater keeps its copies of the old files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(Path::Updater, dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const Snapshot oldState = trial.state();
    const QString launcher = trial.workRoot();
    const QString updates = dir.path() + QStringLiteral("/updates");
    const QString stagingTemplate = dir.path() + QStringLiteral("/material/staging");
    const auto updaterArguments = [&](const QString &staging) {
        return QStringList{QStringLiteral("updater"),   QStringLiteral("--source"), staging + QStringLiteral("/payload"),
                           QStringLiteral("--target"),  launcher,                   QStringLiteral("--restart"),
                           launcher + QStringLiteral("/Tarsenn"), QStringLiteral("--cleanup"), staging,
                           QStringLiteral("--skip-restart"), QStringLiteral("1")};
    };

    // One whole update, for the number of step boundaries and the new state.
    const QString first = updates + QStringLiteral("/3.4.0-whole");
    QVERIFY(copyTree(stagingTemplate, first));
    const ChildRun whole = runKillChild(updaterArguments(first), 0, -1);
    QVERIFY2(whole.finished && whole.exitCode == 0, whole.output.constData());
    const Snapshot newState = trial.state();
    QVERIFY(newState != oldState);
    QVERIFY(!QFileInfo::exists(first));
    trial.reset();

    // Twenty updates killed at moments spread over the whole run, from the
    // first copy to after the new launcher is in place; three downloads
    // killed half-way.
    constexpr int killedUpdates = 20;
    int killed = 0;
    for (int i = 0; i < killedUpdates; ++i) {
        const QString staging = updates + QStringLiteral("/3.4.0-%1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(copyTree(stagingTemplate, staging));
        const int stopAt = 1 + i * (whole.steps - 1) / (killedUpdates - 1);
        const ChildRun run = runKillChild(updaterArguments(staging), stopAt, -1);
        QVERIFY2(run.finished, "an updater run hung");
        killed += run.killed ? 1 : 0;
    }
    QCOMPARE(killed, killedUpdates);
    for (int i = 0; i < 3; ++i)
        QVERIFY(fixture::writeFile(updates + QStringLiteral("/3.4.1-download%1/Tarsenn.zip.part").arg(i),
                                   filler(300000 + i, 40 + quint32(i))));

    // The launcher's next start: its folder is whole, and nothing of those
    // updates is left.
    const CommandResult start = runCommand({QStringLiteral("start-launcher"), launcher, updates});
    QVERIFY2(start.exitCode == 0, qPrintable(start.message));
    const Snapshot now = trial.state();
    QVERIFY2(now == oldState || now == newState,
             qPrintable(describeDifference(now, oldState) + QStringLiteral(" / ") + describeDifference(now, newState)));
    const QStringList left = QDir(updates).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

int main(int argc, char *argv[])
{
    // QtTest stops a test function after five minutes; the long form runs far
    // longer. Each trial takes well under ten seconds even on a busy machine.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qMax(300, trialsPerPath() * 10) * 1000LL));
    QCoreApplication app(argc, argv);
    TestKillTrials test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_killtrials.moc"
