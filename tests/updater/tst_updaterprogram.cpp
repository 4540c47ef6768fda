// The real TarsennUpdater program, started the way the launcher starts it.

#include "tests/support/eventwait.h"
#include "treefixture.h"

#include "updater/updatelog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUpdater = QStringLiteral(TARSENN_UPDATER_PATH);

// A launcher stand-in: records its tag, working folder and arguments, written
// atomically so the test never reads half a record.
QByteArray launcherScript(const QByteArray &tag, const QString &record)
{
    // The path in single quotes, a quote of its own closed, escaped and reopened.
    const QByteArray r = QFile::encodeName(record).replace('\'', "'\\''");
    return "#!/bin/sh\n{ echo '" + tag + "'; pwd; for a in \"$@\"; do echo \"arg:$a\"; done; } > '" + r
        + ".tmp' && mv '" + r + ".tmp' '" + r + "'\n";
}

struct Result
{
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QByteArray standardError;
};

Result runUpdater(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARSENN_UPDATER_NO_DIALOG", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(kUpdater, arguments);
    Result result;
    if (!process.waitForStarted(TestSupport::kEventWaitMs) || !process.waitForFinished(TestSupport::kEventWaitMs)
        || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(TestSupport::kEventWaitMs);
        return result;
    }
    result.exitCode = process.exitCode();
    result.elapsedMs = timer.elapsed();
    result.standardError = process.readAllStandardError();
    return result;
}

// A launcher install and its staged update, in folders whose names hold blanks.
struct Install
{
    QTemporaryDir dir;
    QString base = dir.path() + "/with blank";
    QString install = base + "/Tarsenn app";
    QString staging = base + "/updates/3.3.65-0f4c";
    QString payload = staging + "/payload";
    QString record = base + "/restart record.txt";
    QString logPath = install + "/TarsennUpdate.log";

    Install()
    {
        fixture::writeFile(install + "/Tarsenn", launcherScript("old launcher", record), 0755);
        fixture::writeFile(install + "/TarsennUpdater", "old updater", 0755);
        fixture::writeFile(install + "/lib/core.so", "old core");
        fixture::writeFile(install + "/SamplingPacket/game.bin", "the installed game");
        fixture::writeFile(install + "/settings.ini", "user settings");
        fixture::writeFile(payload + "/Tarsenn", launcherScript("new launcher", record), 0755);
        fixture::writeFile(payload + "/TarsennUpdater", "new updater", 0755);
        fixture::writeFile(payload + "/lib/core.so", "new core");
        fixture::writeFile(payload + "/lib/extra/new.so", "new library");
        fixture::writeFile(payload + "/SamplingPacket/game.bin", "must never replace the game");
        fixture::writeFile(staging + "/Tarsenn.zip", "the verified package");
    }

    // The ten arguments the launcher passes, paths as it holds them.
    QStringList launcherArguments(qint64 pid) const
    {
        return {"--wait-pid", QString::number(pid), "--source", payload, "--target", install,
                "--restart", install + "/Tarsenn", "--cleanup", staging};
    }

    QByteArray waitForRecord(int timeoutMs = TestSupport::kEventWaitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (QFileInfo::exists(record))
                return fixture::readFile(record);
            QTest::qWait(20);
        }
        return QByteArray();
    }

    QString startLine() const
    {
        return "Starting update from " + updater::quotedPath(payload) + " to " + updater::quotedPath(install);
    }
};

} // namespace

class TestUpdaterProgram : public QObject
{
    Q_OBJECT

private slots:
    void badCommandLineChangesNothing_data();
    void badCommandLineChangesNothing();
    void updateWaitsForLauncherThenRestartsTheNewOne();
    void failureInTheMiddleRestoresTheOldInstall_data();
    void failureInTheMiddleRestoresTheOldInstall();
    void failedRestartKeepsTheUpdateAndSaysSo();
    void logKeepsEveryRun();
};

void TestUpdaterProgram::badCommandLineChangesNothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@T" stands for the install folder
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("only the target") << QStringList{"--target", "@T"};
    QTest::newRow("source in other letter case")
        << QStringList{"--Source", "@T/../src", "--target", "@T", "--restart", "@T/Tarsenn"};
    QTest::newRow("empty restart") << QStringList{"--source", "@T/../src", "--target", "@T", "--restart", ""};
    QTest::newRow("restart value missing at the end")
        << QStringList{"--source", "@T/../src", "--target", "@T", "--restart"};
}

void TestUpdaterProgram::badCommandLineChangesNothing()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString install = dir.path() + "/not yet there";
    arguments.replaceInStrings("@T", install);

    const Result result = runUpdater(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!QFileInfo::exists(install)); // nothing written, not even the log
    QVERIFY(result.standardError.isEmpty());
}

void TestUpdaterProgram::updateWaitsForLauncherThenRestartsTheNewOne()
{
    Install t;
    QProcess launcher; // stands in for the quitting launcher
    launcher.start("sleep", {"1"});
    QVERIFY(launcher.waitForStarted(TestSupport::kEventWaitMs));

    const Result result = runUpdater(t.launcherArguments(launcher.processId()));
    QCOMPARE(result.exitCode, 0);
    // One second for the launcher, then the 400 ms pause.
    QVERIFY2(result.elapsedMs >= 1300, qPrintable(QString::number(result.elapsedMs)));

    const QByteArray record = t.waitForRecord(TestSupport::kEventWaitMs);
    QCOMPARE(record, "new launcher\n" + QFile::encodeName(t.install) + "\narg:--updated\n");

    QCOMPARE(fixture::readFile(t.install + "/lib/core.so"), QByteArray("new core"));
    QCOMPARE(fixture::readFile(t.install + "/lib/extra/new.so"), QByteArray("new library"));
    QCOMPARE(fixture::readFile(t.install + "/TarsennUpdater"), QByteArray("new updater"));
    QCOMPARE(fixture::readFile(t.install + "/SamplingPacket/game.bin"), QByteArray("the installed game"));
    QCOMPARE(fixture::readFile(t.install + "/settings.ini"), QByteArray("user settings"));
    QVERIFY(!QFileInfo::exists(t.staging));
    QVERIFY(QFileInfo::exists(t.base + "/updates"));
    QCOMPARE(fixture::logLines(t.logPath), QStringList{t.startLine()});
    launcher.waitForFinished(TestSupport::kEventWaitMs);
}

void TestUpdaterProgram::failureInTheMiddleRestoresTheOldInstall_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failureLine");
    // The first fails in the commit after four files were replaced; the
    // second while the files are prepared, before anything changed. Either
    // way the run adds one line, and the rollback none.
    QTest::newRow("a file stands where a folder must go")
        << "parent is a file" << "Replace failed for %1: Not a directory";
    QTest::newRow("a folder stands where a file must go")
        << "target is a folder" << "Backup failed for %1: Is a directory";
}

void TestUpdaterProgram::failureInTheMiddleRestoresTheOldInstall()
{
    QFETCH(QString, fault);
    QFETCH(QString, failureLine);
    Install t;
    // Payload order by name: Tarsenn, TarsennUpdater, lib/..., plugins/...,
    // zz-last.txt. The plugins entry fails after three files were replaced.
    QString failing;
    if (fault == "parent is a file") {
        QVERIFY(fixture::writeFile(t.install + "/plugins", "a file named like the new folder"));
        QVERIFY(fixture::writeFile(t.payload + "/plugins/render.so", "new plugin"));
        failing = t.install + "/plugins/render.so";
    } else {
        QVERIFY(fixture::writeFile(t.install + "/plugins/inside.txt", "a folder named like the new file"));
        QVERIFY(fixture::writeFile(t.payload + "/plugins", "new plugin file"));
        failing = t.install + "/plugins";
    }
    QVERIFY(fixture::writeFile(t.install + "/zz-last.txt", "old last", 0600));
    QVERIFY(fixture::writeFile(t.payload + "/zz-last.txt", "new last"));
    const auto installBefore = fixture::snapshot(t.install);
    const auto payloadBefore = fixture::snapshot(t.payload);

    const Result result = runUpdater(t.launcherArguments(0));
    QCOMPARE(result.exitCode, 4);
    QCOMPARE(fixture::snapshot(t.install, {"TarsennUpdate.log"}), installBefore);

    const QStringList lines = fixture::logLines(t.logPath);
    QCOMPARE(lines, (QStringList{
                        t.startLine(),
                        failureLine.arg(updater::quotedPath(failing)),
                    }));
    QVERIFY(result.standardError.contains(QStringLiteral("启动器更新安装失败，原有文件已尝试恢复。请查看 TarsennUpdate.log。").toUtf8()));

    // The staging folder stays for another try, with the saved copies beside
    // the payload, never inside it.
    QCOMPARE(fixture::snapshot(t.payload), payloadBefore);
    QCOMPARE(fixture::readFile(t.staging + "/backup/Tarsenn"), launcherScript("old launcher", t.record));
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(t.record)); // nothing was started
}

void TestUpdaterProgram::failedRestartKeepsTheUpdateAndSaysSo()
{
    Install t;
    QStringList arguments = t.launcherArguments(0);
    arguments[7] = t.install + "/Tarsenn-missing";
    const Result result = runUpdater(arguments);
    QCOMPARE(result.exitCode, 5);
    QCOMPARE(fixture::readFile(t.install + "/lib/core.so"), QByteArray("new core"));
    QVERIFY(!QFileInfo::exists(t.staging));
    QCOMPARE(fixture::logLines(t.logPath), (QStringList{t.startLine(), "Update installed, but restart failed: 2"}));
    QVERIFY(result.standardError.contains(QStringLiteral("更新已安装，但无法自动重新启动，请手动打开 Tarsenn。").toUtf8()));
}

void TestUpdaterProgram::logKeepsEveryRun()
{
    Install t;
    QVERIFY(fixture::writeFile(t.logPath, "Earlier line\r\n"));
    const QStringList arguments{"--source", t.payload, "--target", t.install, "--restart", t.install + "/Tarsenn",
                                "--skip-restart", "1"};
    QCOMPARE(runUpdater(arguments).exitCode, 0);
    QCOMPARE(runUpdater(arguments).exitCode, 0);
    QCOMPARE(fixture::logLines(t.logPath), (QStringList{"Earlier line", t.startLine(), t.startLine()}));
    // Without a staging folder nothing is deleted; the saved copies stay beside the payload.
    QCOMPARE(fixture::readFile(t.staging + "/backup/lib/core.so"), QByteArray("new core"));
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(t.record));
}

QTEST_GUILESS_MAIN(TestUpdaterProgram)
#include "tst_updaterprogram.moc"
