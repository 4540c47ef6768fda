// One run of the updater driven in-process: waiting for the launcher, the
// order of the steps, the message boxes, the restart and the clean-up.

#include "tests/support/eventwait.h"
#include "treefixture.h"

#include "updater/processwait.h"
#include "updater/updatelog.h"
#include "updater/updaterrun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace updater;
using namespace std::chrono_literals;

namespace {

// One message box as the updater asked for it. The log is read at the moment of the call, so a
// test can prove which lines were already in the file when the user was told.
struct Box
{
    MessageKind kind;
    QString text;
    QStringList logAtThatTime;
};

// One request to start a program, recorded instead of carried out. Whether the updater sees it as
// a success is set by Run::startSucceeds.
struct Start
{
    QString program;
    QStringList arguments;
    QString workingFolder;
};

// A launcher install, its staged update, and recorders for boxes and starts.
struct Run
{
    // The order of these members matters: they are initialised from top to bottom and the paths
    // build on each other, so dir comes first, install before logPath, and staging before payload.
    // The folder on disk goes away together with the Run.
    QTemporaryDir dir;
    QString install = dir.path() + "/install";
    QString staging = dir.path() + "/updates/staging";
    QString payload = staging + "/payload";
    QString logPath = install + "/TarsennUpdate.log";
    QList<Box> boxes;
    QList<Start> starts;
    // What the recorder for starts returns and the errno it hands back. Both are read when the
    // start is requested, so a test can set them at any point before run().
    bool startSucceeds = true;
    int startError = 0;
    RunSettings settings;

    // Both lambdas hold this, so a Run has to stay where it was built; the settings of a moved one
    // would go on recording into the old object.
    Run()
    {
        // Each payload file has an older counterpart with other contents, so reading one file back
        // tells which version is in place. The package lies beside the payload, not in it, and so
        // belongs to the clean-up and not to the install.
        fixture::writeFile(install + "/Tarsenn", "old launcher", 0755);
        fixture::writeFile(install + "/lib/core.so", "old core");
        fixture::writeFile(payload + "/Tarsenn", "new launcher", 0755);
        fixture::writeFile(payload + "/lib/core.so", "new core");
        fixture::writeFile(staging + "/Tarsenn.zip", "the verified package");
        // No pause, two attempts and a 1 ms delay keep failing runs short. A test that is about
        // timing sets its own value before run().
        settings.settlePause = 0ms;
        settings.install.replaceAttempts = 2;
        settings.install.retryDelay = 1ms;
        settings.showMessage = [this](MessageKind kind, const QString &text) {
            boxes.append({kind, text, fixture::logLines(logPath)});
        };
        settings.startProgram = [this](const QString &program, const QStringList &arguments, const QString &folder,
                                       int &error) {
            starts.append({program, arguments, folder});
            error = startError;
            return startSucceeds;
        };
    }

    // The first entry takes the place of argv[0]. The clean-up folder is the parent of the
    // payload, so a successful run is expected to remove both. Extra options go last.
    QStringList arguments(const QStringList &extra = {}) const
    {
        return QStringList{"/tmp/TarsennUpdater/copy/TarsennUpdater", "--source", payload, "--target", install,
                           "--restart", install + "/Tarsenn", "--cleanup", staging}
            + extra;
    }

    int run(const QStringList &extra = {}) { return runUpdater(arguments(extra), settings); }
    QStringList log() const { return fixture::logLines(logPath); }
    // The line expected first in the log. It uses the updater's own quotedPath, so a test does not
    // depend on how paths are quoted.
    QString startLine() const
    {
        return "Starting update from " + quotedPath(payload) + " to " + quotedPath(install);
    }
};

// Linux hands out process ids below pid_max, so one above it belongs to no process: 32768 in the
// file gives 32769. An unreadable file gives 0 and unreadable text gives 0 + 1 = 1; the caller's
// check for pid > 1 turns both into a failed test.
quint32 pidBeyondPidMax()
{
    QFile file("/proc/sys/kernel/pid_max");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toUInt() + 1;
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which then runs once per
// row. The class has no fields: a test builds its own Run, folder or process, so none relies on
// what another left behind.
class TestUpdaterRun : public QObject
{
    Q_OBJECT

private slots:
    void waitEndsWhenTheProcessEnds();
    void waitTimesOutForARunningProcess();
    void unreapedProcessCountsAsEnded();
    void missingProcessCountsAsEnded_data();
    void missingProcessCountsAsEnded();
    void launcherThatDoesNotEndStopsTheRun();
    void successfulRunRestartsTheLauncher_data();
    void successfulRunRestartsTheLauncher();
    void failedInstallIsLoggedBeforeTheBoxAndStartsNothing();
    void fullDiskSaysSoInTheBox();
    void failedRestartKeepsTheUpdate();
    void restartErrorNamesTheCause_data();
    void restartErrorNamesTheCause();
    void backupNeverLandsInThePayload_data();
    void backupNeverLandsInThePayload();
    void stagingFolderIsRemovedOnlyWhenItIsThisUpdates_data();
    void stagingFolderIsRemovedOnlyWhenItIsThisUpdates();
    void unrelatedCleanupFolderIsKeptAndLogged();
    void unwritableLogDoesNotStopTheUpdate_data();
    void unwritableLogDoesNotStopTheUpdate();
};

void TestUpdaterRun::waitEndsWhenTheProcessEnds()
{
    QProcess child;
    child.start("sleep", {"0.6"});
    QVERIFY(child.waitForStarted(TestSupport::kEventWaitMs));
    QElapsedTimer timer;
    timer.start();
    // No time limit that the process's end could lose to: only its end ends the wait.
    QCOMPARE(waitForProcessExit(quint32(child.processId()), 24h), WaitOutcome::Ended);
    // The outcome alone would also fit a wait that returned at once. The timer starts only after
    // the child does, so a little less than 600 ms may be left; 400 allows 200 ms for that gap.
    QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
    child.waitForFinished(TestSupport::kEventWaitMs);
}

// The child sleeps for 30 s against a limit of 300 ms, so only the limit can end this wait.
void TestUpdaterRun::waitTimesOutForARunningProcess()
{
    QProcess child;
    child.start("sleep", {"30"});
    QVERIFY(child.waitForStarted(TestSupport::kEventWaitMs));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(waitForProcessExit(quint32(child.processId()), 300ms), WaitOutcome::StillRunning);
    // The lower bound is 10 ms under the limit, to allow for rounding between two clocks.
    QVERIFY(timer.elapsed() >= 290);
    // Ended here because QProcess would otherwise have to kill a running child in its destructor,
    // with a warning in the test output.
    child.kill();
    child.waitForFinished(TestSupport::kEventWaitMs);
}

// Uses fork() directly because QProcess would reap the child by itself. A zombie keeps its process
// id, and signal 0 can still be sent to it, so finding that the id exists is not enough to call
// the process alive.
void TestUpdaterRun::unreapedProcessCountsAsEnded()
{
    const pid_t pid = ::fork();
    // _exit leaves the child without running exit handlers or flushing output buffers copied from
    // the test process.
    if (pid == 0)
        ::_exit(0);
    QVERIFY(pid > 0);
    // The child stays a zombie until it is reaped below.
    // Without a time limit: a zombie taken for a live process would never end the wait.
    const WaitOutcome outcome = waitForProcessExit(quint32(pid), 24h);
    ::waitpid(pid, nullptr, 0);
    // Compared only after waitpid, because a failing QCOMPARE returns from the function and would
    // leave the zombie behind.
    QCOMPARE(outcome, WaitOutcome::Ended);
}

// Ids that no process can have. Cast to a signed 32-bit pid_t, 4294967295 becomes -1 and
// 2147483648 becomes -2147483648. System calls such as kill() read negative ids as groups or as
// all processes, so these rows fail if the cast value is simply passed on and believed.
void TestUpdaterRun::missingProcessCountsAsEnded_data()
{
    QTest::addColumn<quint32>("pid");
    QTest::newRow("beyond the highest process id") << pidBeyondPidMax();
    QTest::newRow("wrapped negative id") << 4294967295u;
    QTest::newRow("just above the signed range") << 2147483648u;
}

void TestUpdaterRun::missingProcessCountsAsEnded()
{
    QFETCH(quint32, pid);
    // Stops the row when pid_max could not be read. Process 1 is alive, so waiting for it without
    // a limit would hang the test.
    QVERIFY(pid > 1);
    // Without a time limit: an id taken for a live process would never end the wait.
    QCOMPARE(waitForProcessExit(pid, 24h), WaitOutcome::Ended);
}

// A sleeping process plays the launcher. When it outlasts the limit the run has to stop before the
// install step: both folders keep their contents, one error box appears and nothing is started.
void TestUpdaterRun::launcherThatDoesNotEndStopsTheRun()
{
    Run r;
    QProcess launcher;
    launcher.start("sleep", {"30"});
    QVERIFY(launcher.waitForStarted(TestSupport::kEventWaitMs));
    r.settings.waitTimeout = 300ms;
    const auto installBefore = fixture::snapshot(r.install);
    const auto stagingBefore = fixture::snapshot(r.staging);

    const int code = r.run({"--wait-pid", QString::number(launcher.processId())});
    // The process is ended before the first comparison, since a failing one returns at once and
    // would skip this.
    launcher.kill();
    launcher.waitForFinished(TestSupport::kEventWaitMs);

    QCOMPARE(code, int(ExitWaitTimedOut));
    QCOMPARE(r.log(), (QStringList{r.startLine(), "Timed out waiting for Tarsenn to exit."}));
    // The run creates the log inside the install folder, so that name is left out of the
    // comparison. Staging is compared whole, as the update has to remain available for a later
    // run.
    QCOMPARE(fixture::snapshot(r.install, {"TarsennUpdate.log"}), installBefore);
    QCOMPARE(fixture::snapshot(r.staging), stagingBefore);
    QCOMPARE(r.boxes.size(), 1);
    QCOMPARE(r.boxes.first().kind, MessageKind::Error);
    QCOMPARE(r.boxes.first().text, QStringLiteral("等待 Tarsenn 退出超时，更新未安装。"));
    QVERIFY(r.starts.isEmpty());
}

// Only the value 1 is expected to suppress the restart; "true" does not count. A process id of 0
// has to behave as if the option were absent.
void TestUpdaterRun::successfulRunRestartsTheLauncher_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("restart") << QStringList{} << true;
    QTest::newRow("skip restart") << QStringList{"--skip-restart", "1"} << false;
    QTest::newRow("skip value other than 1") << QStringList{"--skip-restart", "true"} << true;
    QTest::newRow("process id 0 means no wait") << QStringList{"--wait-pid", "0"} << true;
}

void TestUpdaterRun::successfulRunRestartsTheLauncher()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, restarted);
    Run r;
    // Replaces the fixture's pause of 0 ms. No row here has a process to wait for, and the pause
    // is expected all the same.
    r.settings.settlePause = 400ms;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(r.run(extra), int(ExitSuccess));
    QVERIFY2(timer.elapsed() >= 390, "the pause after the launcher ended was skipped");

    QCOMPARE(fixture::readFile(r.install + "/Tarsenn"), QByteArray("new launcher"));
    QCOMPARE(fixture::readFile(r.install + "/lib/core.so"), QByteArray("new core"));
    // Holds for the skipped restart too: the clean-up does not depend on the launcher being
    // started.
    QVERIFY(!QFileInfo::exists(r.staging));
    // Success adds no line of its own, so the start line is all the log holds.
    QCOMPARE(r.log(), QStringList{r.startLine()});
    QVERIFY(r.boxes.isEmpty());
    if (restarted) {
        QCOMPARE(r.starts.size(), 1);
        QCOMPARE(r.starts.first().program, r.install + "/Tarsenn");
        QCOMPARE(r.starts.first().arguments, QStringList{"--updated"});
        QCOMPARE(r.starts.first().workingFolder, r.install);
    } else {
        QVERIFY(r.starts.isEmpty());
    }
}

void TestUpdaterRun::failedInstallIsLoggedBeforeTheBoxAndStartsNothing()
{
    Run r;
    // This file has no counterpart in the install folder, so undoing the update must not leave it
    // there.
    QVERIFY(fixture::writeFile(r.payload + "/zz/last.so", "fails"));
    // The hook is asked about a step and a path; a non-zero result is taken as the errno of that
    // step, and 0 lets it go ahead. EACCES is what becomes "Permission denied" in the log.
    r.settings.install.faultHook = [](InstallStep step, const QString &path) {
        return step == InstallStep::Move && path.endsWith("/zz/last.so") ? EACCES : 0;
    };
    const auto installBefore = fixture::snapshot(r.install);

    QCOMPARE(r.run(), int(ExitInstallFailed));
    QCOMPARE(fixture::snapshot(r.install, {"TarsennUpdate.log"}), installBefore);
    QVERIFY(QFileInfo::exists(r.payload + "/Tarsenn")); // staging stays for another try
    QVERIFY(r.starts.isEmpty());

    // One line for the failed install; the rollback is silent.
    const QStringList expectedLog{
        r.startLine(),
        "Replace failed for " + quotedPath(r.install + "/zz/last.so") + ": Permission denied",
    };
    QCOMPARE(r.log(), expectedLog);
    QCOMPARE(r.boxes.size(), 1);
    QCOMPARE(r.boxes.first().kind, MessageKind::Error);
    QCOMPARE(r.boxes.first().text, QStringLiteral("启动器更新安装失败，原有文件已尝试恢复。请查看 TarsennUpdate.log。"));
    // The box sends the user to the log file, so both lines have to be in it before the box opens.
    QCOMPARE(r.boxes.first().logAtThatTime, expectedLog);
}

// Like the test above, but the error comes while a temporary copy is made and is ENOSPC. The box
// then names the full disk and says the old files are unchanged, instead of saying that a restore
// was tried. The log line keeps its usual form.
void TestUpdaterRun::fullDiskSaysSoInTheBox()
{
    Run r;
    r.settings.install.faultHook = [](InstallStep step, const QString &path) {
        return step == InstallStep::CopyTemporary && path.endsWith("/lib/core.so") ? ENOSPC : 0;
    };
    const auto installBefore = fixture::snapshot(r.install);
    QCOMPARE(r.run(), int(ExitInstallFailed));
    QCOMPARE(fixture::snapshot(r.install, {"TarsennUpdate.log"}), installBefore);
    QCOMPARE(r.log(), (QStringList{r.startLine(),
                                   "Replace failed for " + quotedPath(r.install + "/lib/core.so")
                                       + ": No space left on device"}));
    QCOMPARE(r.boxes.size(), 1);
    QCOMPARE(r.boxes.first().kind, MessageKind::Error);
    QCOMPARE(r.boxes.first().text, QStringLiteral("磁盘空间不足，启动器更新未安装，原有文件保持不变。"));
    QVERIFY(r.starts.isEmpty());
}

// A restart that fails does not undo anything: the new files stay, staging is still removed, and
// the user gets a warning, not an error. The exit code differs from that of a failed install.
void TestUpdaterRun::failedRestartKeepsTheUpdate()
{
    Run r;
    r.startSucceeds = false;
    r.startError = ENOENT;
    QCOMPARE(r.run(), int(ExitRestartFailed));
    QCOMPARE(fixture::readFile(r.install + "/Tarsenn"), QByteArray("new launcher"));
    QVERIFY(!QFileInfo::exists(r.staging));
    // The 2 is ENOENT, handed back through startError; this line carries the number and not its
    // text.
    QCOMPARE(r.log(), (QStringList{r.startLine(), "Update installed, but restart failed: 2"}));
    QCOMPARE(r.boxes.size(), 1);
    QCOMPARE(r.boxes.first().kind, MessageKind::Warning);
    QCOMPARE(r.boxes.first().text, QStringLiteral("更新已安装，但无法自动重新启动，请手动打开 Tarsenn。"));
}

// The names are relative to the test's folder. The first four rows use a working folder that
// exists, so the program is the only possible cause; the last one has a good program and a missing
// folder.
void TestUpdaterRun::restartErrorNamesTheCause_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("error");
    QTest::newRow("missing program") << "missing" << "." << ENOENT;
    QTest::newRow("program is a folder") << "folder" << "." << EACCES;
    QTest::newRow("program not executable") << "plain.txt" << "." << EACCES;
    QTest::newRow("not a program") << "garbage" << "." << ENOEXEC;
    QTest::newRow("missing working folder") << "ok.sh" << "gone" << ENOENT;
}

// Calls the real startDetachedProgram, not the recorder in Run. The error has to come back to the
// caller although the program is to run detached.
void TestUpdaterRun::restartErrorNamesTheCause()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/folder"));
    QVERIFY(fixture::writeFile(dir.path() + "/plain.txt", "text", 0644));
    // The execute bit is set, so permission is granted, but the bytes are neither a known binary
    // format nor a #! line, which makes exec fail with ENOEXEC.
    QVERIFY(fixture::writeFile(dir.path() + "/garbage", QByteArray(64, '\x01'), 0755));
    QVERIFY(fixture::writeFile(dir.path() + "/ok.sh", "#!/bin/sh\nexit 0\n", 0755));
    QFETCH(QString, program);
    QFETCH(QString, folder);
    // Starts at 0, which no row expects, so the comparison passes only if the call reports an
    // error.
    int error = 0;
    QVERIFY(!startDetachedProgram(dir.path() + "/" + program, {"--updated"}, dir.path() + "/" + folder, error));
    QTEST(error, "error");
}

// With a clean-up folder the backup belongs in it; without one it goes beside the payload. The
// fixture gives staging/backup for both. The trailing slash matters because cutting "payload/" at
// its last slash yields the payload folder itself, and the backup would land in payload/backup.
void TestUpdaterRun::backupNeverLandsInThePayload_data()
{
    QTest::addColumn<bool>("withCleanup");
    QTest::addColumn<QString>("sourceSuffix");
    QTest::newRow("in the staging folder") << true << "";
    QTest::newRow("beside the payload") << false << "";
    QTest::newRow("beside a payload given with a trailing slash") << false << "/";
}

void TestUpdaterRun::backupNeverLandsInThePayload()
{
    QFETCH(bool, withCleanup);
    QFETCH(QString, sourceSuffix);
    Run r;
    // Fail on the last file so the backups stay to be looked at.
    QVERIFY(fixture::writeFile(r.payload + "/zz.txt", "fails"));
    r.settings.install.faultHook = [](InstallStep step, const QString &path) {
        return step == InstallStep::Move && path.endsWith("/zz.txt") ? EIO : 0;
    };
    const auto payloadBefore = fixture::snapshot(r.payload);
    // Written out here because Run::arguments always passes a clean-up folder and a source without
    // a trailing slash.
    QStringList arguments{"updater", "--source", r.payload + sourceSuffix, "--target", r.install, "--restart",
                          r.install + "/Tarsenn"};
    if (withCleanup)
        arguments += QStringList{"--cleanup", r.staging};

    QCOMPARE(runUpdater(arguments, r.settings), int(ExitInstallFailed));
    QCOMPARE(fixture::snapshot(r.payload), payloadBefore);
    QCOMPARE(fixture::readFile(r.staging + "/backup/Tarsenn"), QByteArray("old launcher"));
    QCOMPARE(fixture::readFile(r.staging + "/backup/lib/core.so"), QByteArray("old core"));
}

void TestUpdaterRun::stagingFolderIsRemovedOnlyWhenItIsThisUpdates_data()
{
    QTest::addColumn<QString>("staging"); // relative to the fixture folder
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("install");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("stagingGone");

    // The one row in which an existing folder may go: updates/v2 lies above the payload and has
    // nothing to do with app. The rows after it break one condition or another, and the last one
    // has nothing left to delete.
    QTest::newRow("holds the payload") << "updates/v2" << "updates/v2/payload/root" << "app"
                                       << int(CleanupOutcome::Removed) << true;
    QTest::newRow("does not hold the payload") << "updates/v2" << "elsewhere/payload" << "app"
                                               << int(CleanupOutcome::Refused) << false;
    QTest::newRow("is the payload itself") << "updates/v2/payload/root" << "updates/v2/payload/root" << "app"
                                           << int(CleanupOutcome::Refused) << false;
    QTest::newRow("holds the install folder") << "updates" << "updates/v2/payload/root" << "updates/app"
                                              << int(CleanupOutcome::Refused) << false;
    QTest::newRow("is the install folder") << "app" << "app/payload" << "app" << int(CleanupOutcome::Refused)
                                           << false;
    // The link leads to updates/v2, which would be accepted under its own name. Given as a link it
    // is refused, and both link and folder stay.
    QTest::newRow("is a link to the real folder") << "linked" << "linked/payload/root" << "app"
                                                  << int(CleanupOutcome::Refused) << false;
    // The text begins with updates/v2, but each dot-dot goes up one level: first to updates, then
    // to the fixture folder, which also holds app.
    QTest::newRow("dot-dot leading out") << "updates/v2/../.." << "updates/v2/payload/root" << "app"
                                         << int(CleanupOutcome::Refused) << false;
    // A folder that does not exist counts as removed, so repeating a clean-up is not an error.
    QTest::newRow("already gone") << "updates/v9" << "updates/v9/payload" << "app" << int(CleanupOutcome::Removed)
                                  << true;
}

void TestUpdaterRun::stagingFolderIsRemovedOnlyWhenItIsThisUpdates()
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    QVERIFY(fixture::writeFile(base + "updates/v2/payload/root/Tarsenn", "x", 0755));
    QVERIFY(fixture::writeFile(base + "updates/v2/backup/Tarsenn", "y"));
    QVERIFY(fixture::writeFile(base + "updates/v2/Tarsenn.zip", "z"));
    QVERIFY(fixture::writeFile(base + "app/Tarsenn", "installed", 0755));
    QVERIFY(fixture::writeFile(base + "outside/keep.txt", "not ours"));
    // Links inside the staging folder go with it; what they point at stays.
    QVERIFY(fixture::makeLink(base + "outside", base + "updates/v2/payload/linkdir"));
    QVERIFY(fixture::makeLink(base + "outside/keep.txt", base + "updates/v2/linkfile"));
    QVERIFY(fixture::makeLink(base + "updates/v2", base + "linked"));

    QFETCH(QString, staging);
    QFETCH(QString, payload);
    QFETCH(QString, install);
    QFETCH(bool, stagingGone);
    // Taken after the files and links are made, so a refused row can show that nothing at all
    // changed.
    const auto before = fixture::snapshot(dir.path());

    const CleanupOutcome outcome = removeStagingFolder(base + staging, base + payload, base + install);
    QTEST(int(outcome), "outcome");
    QCOMPARE(fixture::readFile(base + "outside/keep.txt"), QByteArray("not ours"));
    QCOMPARE(fixture::readFile(base + "app/Tarsenn"), QByteArray("installed"));
    if (stagingGone) {
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(base + staging)));
        // exists() follows links and is false for a dangling one, so a link left behind needs its
        // own check.
        QVERIFY(!QFileInfo(QDir::cleanPath(base + staging)).isSymLink());
    } else {
        QCOMPARE(fixture::snapshot(dir.path()), before);
    }
}

// A refused clean-up costs only a log line: the exit code is still success, the new files are in
// place and the launcher is started.
void TestUpdaterRun::unrelatedCleanupFolderIsKeptAndLogged()
{
    Run r;
    const QString unrelated = r.dir.path() + "/documents";
    QVERIFY(fixture::writeFile(unrelated + "/thesis.txt", "precious"));
    QStringList arguments{"updater", "--source", r.payload, "--target", r.install, "--restart",
                          r.install + "/Tarsenn", "--cleanup", unrelated};

    QCOMPARE(runUpdater(arguments, r.settings), int(ExitSuccess));
    QCOMPARE(fixture::readFile(unrelated + "/thesis.txt"), QByteArray("precious"));
    QCOMPARE(fixture::readFile(r.install + "/Tarsenn"), QByteArray("new launcher"));
    QCOMPARE(r.log(), (QStringList{r.startLine(), "Cleanup skipped for " + quotedPath(unrelated)
                                                      + ": not the staging folder of this update"}));
    QCOMPARE(r.starts.size(), 1);
}

// Each kind is something that already stands at the log's path before the run; the last two are
// the folder cases of the final else branch.
void TestUpdaterRun::unwritableLogDoesNotStopTheUpdate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("link to a file elsewhere") << "link";
    QTest::newRow("second hard link of a file elsewhere") << "hard link";
    QTest::newRow("another user's file") << "other user";
    QTest::newRow("empty folder") << "empty folder";
    QTest::newRow("folder with a file") << "folder with a file";
}

// What stands where the log goes and cannot take its lines safely never
// holds the update up, never receives them, and is never deleted or cut:
// it stays exactly as it was and the lines are dropped.
void TestUpdaterRun::unwritableLogDoesNotStopTheUpdate()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("other user") && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    Run r;
    const QByteArray native = QFile::encodeName(r.logPath);
    const QString elsewhere = r.dir.path() + "/elsewhere.txt";
    fixture::writeFile(elsewhere, "someone else's");
    if (kind == QLatin1String("pipe")) {
        // Opening a pipe for writing normally blocks until someone opens it for reading. That is
        // why the run happens on its own thread below.
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, r.logPath));
    } else if (kind == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    } else if (kind == QLatin1String("other user")) {
        fixture::writeFile(r.logPath, "an earlier run's lines\r\n");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        // Everyone may write to the file, so its permission bits give no reason to leave it alone;
        // only the owner does.
        QCOMPARE(::chmod(native.constData(), 0666), 0);
    } else {
        QVERIFY(QDir().mkpath(r.logPath));
        if (kind == QLatin1String("folder with a file"))
            fixture::writeFile(r.logPath + "/note.txt", "keep");
    }
    // lstat looks at the entry itself. With stat, the link row would describe the file it points
    // at.
    struct stat before {};
    QCOMPARE(::lstat(native.constData(), &before), 0);

    // The thread works on r by reference, so the test does not touch r again until after the join.
    std::packaged_task<int()> task([&] { return r.run(); });
    std::future<int> done = task.get_future();
    std::thread thread(std::move(task));
    // An updater stuck on the pipe is let go by a reader, kept open until it
    // ends, so the test ends either way.
    const bool waited = done.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
    // With O_NONBLOCK a pipe opens for reading at once, even without a writer, and that releases a
    // writer stuck in its own open. If the run finished in time, reader stays -1 and nothing is
    // opened.
    const int reader = waited ? ::open(native.constData(), O_RDONLY | O_NONBLOCK) : -1;
    thread.join();
    if (reader >= 0)
        ::close(reader);
    // Checked only after the join: a failing QVERIFY returns, and destroying a thread that is
    // still joinable ends the whole program.
    QVERIFY2(!waited, "the update waited on what stands at the log's place");
    QCOMPARE(done.get(), int(ExitSuccess));
    QCOMPARE(fixture::readFile(r.install + "/Tarsenn"), QByteArray("new launcher"));
    QCOMPARE(r.starts.size(), 1);

    struct stat after {};
    QCOMPARE(::lstat(native.constData(), &after), 0);
    // The same inode, type, owner and link count show that the entry was not deleted, replaced or
    // made anew. The contents are checked separately below.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(fixture::readFile(elsewhere), QByteArray("someone else's"));
    if (kind == QLatin1String("other user"))
        QCOMPARE(fixture::readFile(r.logPath), QByteArray("an earlier run's lines\r\n"));
    if (kind == QLatin1String("link"))
        QCOMPARE(QFileInfo(r.logPath).symLinkTarget(), elsewhere);
    if (kind == QLatin1String("folder with a file"))
        QCOMPARE(fixture::readFile(r.logPath + "/note.txt"), QByteArray("keep"));
}

// Needs no display, as the boxes go to a recorder. The .moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUpdaterRun)
#include "tst_updaterrun.moc"
