// Replacing the launcher's files: backups, the skipped folders, retries and
// the rollback that must leave the install folder exactly as it was.

#include "treefixture.h"

#include "platform/launcherupdatejournal.h"
#include "updater/payloadinstaller.h"
#include "updater/updatelog.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace updater;

namespace {

// An install folder, a staging folder with its payload, and the log.
struct Fixture
{
    // Must stay the first member: the paths below are initialised from it in declaration order.
    // Its destructor removes the whole tree.
    QTemporaryDir dir;
    QString install = dir.path() + "/install";
    QString staging = dir.path() + "/staging";
    QString payload = staging + "/payload";
    // Lies beside the payload, not inside it, because an overlapping backup folder is refused.
    QString backup = staging + "/backup";
    // Kept outside the install folder, so snapshots of that folder never contain it. Snapshots of
    // the whole temporary folder have to ignore "update.log" by name.
    QString logPath = dir.path() + "/update.log";

    // Makes the install and payload folders but not the backup folder, so a test can tell whether
    // a run created it.
    Fixture()
    {
        QDir().mkpath(install);
        QDir().mkpath(payload);
    }

    // The log object lives only for this call, so it is destroyed before log() reads the file.
    // Calling run() again reuses the same folders, which is how the tests repeat a run after a
    // failure.
    bool run(const InstallSettings &settings = fastSettings())
    {
        UpdateLog log(logPath);
        return installPayload(payload, install, backup, log, settings);
    }

    QStringList log() const { return fixture::logLines(logPath); }

    // Two attempts one millisecond apart keep failing runs short. Settings not named here keep
    // their defaults.
    static InstallSettings fastSettings()
    {
        InstallSettings settings;
        settings.replaceAttempts = 2;
        settings.retryDelay = std::chrono::milliseconds(1);
        return settings;
    }
};

} // namespace

// Each slot builds its own Fixture, so the slots share no folders. What they could share is the
// step hook of ReplaceJournal, which is static and must be cleared by the slot that sets it. A
// slot whose name ends in _data supplies the rows for the slot of the same name, which then runs
// once per row with a new Fixture. The usual pattern is to take a snapshot, run the installer and
// compare with a second snapshot, so stray files count as failures as well as wrong content.
class TestPayloadInstaller : public QObject
{
    Q_OBJECT

private slots:
    void replacesFilesAndSavesOldOnes();
    void emptyPayloadChangesNothing();
    void missingPayloadFailsBeforeAnyChange();
    void payloadLinksNeverReachOutside();
    void failureInTheMiddleRestoresTheOldTree_data();
    void failureInTheMiddleRestoresTheOldTree();
    void linkInInstallFolderIsRestoredAsLink();
    void refusesToWriteThroughLinkedFolder();
    void backupOverlappingPayloadOrInstallIsRefused_data();
    void backupOverlappingPayloadOrInstallIsRefused();
    void busyTargetIsRetried();
    void targetThatStaysBusyFailsAndLeavesNoTemporaryFile();
    void secondRunOverwritesOldBackupAndLeftoverTemporary();
    void interruptedRunIsUndoneByTheNextRun();
    void runWaitsForAnotherHolderOfTheFolder();
    void forgedJournalNeverReachesOutside_data();
    void forgedJournalNeverReachesOutside();
    void failedRestoreLeavesOneLineAndTheRestRestored();
    void unknownTargetStateEndsWithoutALine();
};

void TestPayloadInstaller::replacesFilesAndSavesOldOnes()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "old launcher", 0755));
    QVERIFY(fixture::writeFile(f.install + "/lib/core.so", "old core"));
    QVERIFY(fixture::writeFile(f.install + "/user.ini", "keep me"));
    // Stands for user data in a preserved folder. The payload below carries the same path in lower
    // case, and neither spelling may be written.
    QVERIFY(fixture::writeFile(f.install + "/SamplingPacket/game.bin", "installed game"));

    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new launcher", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/lib/core.so", "new core"));
    QVERIFY(fixture::writeFile(f.payload + "/plugins/deep/new.so", "brand new"));
    // Two dots inside a name are harmless, so this file must be installed, while "..hidden" below
    // is skipped.
    QVERIFY(fixture::writeFile(f.payload + "/a..b.txt", "dots in the middle"));
    QVERIFY(fixture::writeFile(f.payload + "/LumvexTarsenn/shell.js", "shell"));
    // Download is installed although DOWNLOADS is skipped, so a name that merely resembles a
    // preserved one must not match.
    QVERIFY(fixture::writeFile(f.payload + "/Download/readme", "not a preserved name"));
    // Skipped: preserved folders, and a top-level name beginning with two dots.
    QVERIFY(fixture::writeFile(f.payload + "/samplingpacket/game.bin", "must not overwrite the game"));
    QVERIFY(fixture::writeFile(f.payload + "/DOWNLOADS/x.zip", "x"));
    QVERIFY(fixture::writeFile(f.payload + "/Quellan/q", "q"));
    // A plain file this time: the name alone is enough to leave it out.
    QVERIFY(fixture::writeFile(f.payload + "/manage", "m"));
    // The skip also works below the top level: ABDATA is left out while shell.js beside it is
    // installed.
    QVERIFY(fixture::writeFile(f.payload + "/LumvexTarsenn/ABDATA/app.html", "a"));
    QVERIFY(fixture::writeFile(f.payload + "/..hidden", "h"));
    // Does not appear in the expected tree, since a folder is created only when a file needs it.
    QVERIFY(QDir().mkpath(f.payload + "/emptyfolder"));

    QVERIFY(f.run());

    const QMap<QString, QString> installed = fixture::snapshot(f.install);
    // The comparison is exact, so it also proves that no temporary file or journal folder stays
    // behind. The 755 of the folders assumes the usual umask of 022, because mkpath() creates them
    // with 0777 less the umask.
    const QMap<QString, QString> expected{
        {"Tarsenn", "file:755:" + QByteArray("new launcher").toHex()},
        {"lib", "dir:755"},
        {"lib/core.so", "file:644:" + QByteArray("new core").toHex()},
        {"user.ini", "file:644:" + QByteArray("keep me").toHex()},
        {"SamplingPacket", "dir:755"},
        {"SamplingPacket/game.bin", "file:644:" + QByteArray("installed game").toHex()},
        {"plugins", "dir:755"},
        {"plugins/deep", "dir:755"},
        {"plugins/deep/new.so", "file:644:" + QByteArray("brand new").toHex()},
        {"a..b.txt", "file:644:" + QByteArray("dots in the middle").toHex()},
        {"LumvexTarsenn", "dir:755"},
        {"LumvexTarsenn/shell.js", "file:644:" + QByteArray("shell").toHex()},
        {"Download", "dir:755"},
        {"Download/readme", "file:644:" + QByteArray("not a preserved name").toHex()},
    };
    QCOMPARE(installed, expected);

    // Only files that stood there before are saved, with their permissions.
    const QMap<QString, QString> saved = fixture::snapshot(f.backup);
    const QMap<QString, QString> expectedBackup{
        {"Tarsenn", "file:755:" + QByteArray("old launcher").toHex()},
        {"lib", "dir:755"},
        {"lib/core.so", "file:644:" + QByteArray("old core").toHex()},
    };
    QCOMPARE(saved, expectedBackup);
    // A successful run writes no line at all.
    QCOMPARE(f.log(), QStringList());
}

void TestPayloadInstaller::emptyPayloadChangesNothing()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "launcher", 0755));
    const auto before = fixture::snapshot(f.install);
    // An empty payload is a success with nothing to do; a payload folder that does not exist is an
    // error, as the next test shows.
    QVERIFY(f.run());
    QCOMPARE(fixture::snapshot(f.install), before);
    QCOMPARE(f.log(), QStringList());
}

void TestPayloadInstaller::missingPayloadFailsBeforeAnyChange()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "launcher", 0755));
    QVERIFY(QDir(f.payload).removeRecursively());
    // Taken over the whole temporary folder, because a backup folder would appear under staging
    // and not under install. The log is ignored since the failing run is expected to write it.
    const auto before = fixture::snapshot(f.dir.path(), {"update.log"});

    QVERIFY(!f.run());
    const QStringList lines = f.log();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("Payload traversal failed: No such file or directory"));
    // Not even the backup folder is made for a payload that cannot be read.
    QCOMPARE(fixture::snapshot(f.dir.path(), {"update.log"}), before);
}

void TestPayloadInstaller::payloadLinksNeverReachOutside()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.dir.path() + "/secret/key", "outside the payload"));
    // One link leads to a file and one to a folder, since following either would copy outside
    // content into the install folder.
    QVERIFY(fixture::makeLink(f.dir.path() + "/secret/key", f.payload + "/stolen.txt"));
    QVERIFY(fixture::makeLink(f.dir.path() + "/secret", f.payload + "/linkedfolder"));
    QVERIFY(fixture::writeFile(f.payload + "/real.txt", "real"));

    // Links in the payload are passed over without making the run fail.
    QVERIFY(f.run());
    QCOMPARE(fixture::snapshot(f.install).keys(), QStringList{"real.txt"});
}

void TestPayloadInstaller::failureInTheMiddleRestoresTheOldTree_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<QStringList>("restoredFiles"); // newest first, below the install folder
    // The payload is walked in name order: a.txt, b/new.txt, c..., d.txt,
    // e.txt. The third file fails: during the commit, after the first two
    // were replaced (and, when refused, after the old c.txt was moved aside);
    // or while the files are prepared, before anything changed.
    QTest::newRow("replace refused") << "hook" << "Replace failed for "
                                     << QStringList{"c.txt", "b/new.txt", "a.txt"};
    // The list is empty because this failure comes during preparation, when no file has been
    // replaced and so no Restore step may be reported.
    QTest::newRow("old file is a folder") << "folder" << "Backup failed for " << QStringList{};
    // The failing file is absent from this list, unlike in the first row: c is a file, so no old
    // file could stand at c/inner.txt and be moved aside.
    QTest::newRow("target's parent is a file") << "parent" << "Replace failed for "
                                               << QStringList{"b/new.txt", "a.txt"};
}

void TestPayloadInstaller::failureInTheMiddleRestoresTheOldTree()
{
    QFETCH(QString, fault);
    QFETCH(QString, failureLine);
    QFETCH(QStringList, restoredFiles);
    Fixture f;

    // The mode differs from the 0644 of the new a.txt, so the rollback has to bring back
    // permissions as well as content.
    QVERIFY(fixture::writeFile(f.install + "/a.txt", "old a", 0600));
    QVERIFY(fixture::writeFile(f.install + "/d.txt", "old d"));
    QVERIFY(fixture::writeFile(f.install + "/e.txt", "old e", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/a.txt", "new a", 0644));
    QVERIFY(fixture::writeFile(f.payload + "/b/new.txt", "new b"));
    QVERIFY(fixture::writeFile(f.payload + "/d.txt", "new d"));
    QVERIFY(fixture::writeFile(f.payload + "/e.txt", "new e"));

    InstallSettings settings = Fixture::fastSettings();
    QStringList restored;
    QString failingTarget;
    if (fault == "hook") {
        QVERIFY(fixture::writeFile(f.install + "/c.txt", "old c"));
        QVERIFY(fixture::writeFile(f.payload + "/c.txt", "new c"));
        failingTarget = f.install + "/c.txt";
    } else if (fault == "folder") {
        QVERIFY(fixture::writeFile(f.install + "/c.txt/inside", "a folder where a file is expected"));
        QVERIFY(fixture::writeFile(f.payload + "/c.txt", "new c"));
        failingTarget = f.install + "/c.txt";
    } else {
        QVERIFY(fixture::writeFile(f.install + "/c", "a file where a folder is expected"));
        QVERIFY(fixture::writeFile(f.payload + "/c/inner.txt", "new c"));
        failingTarget = f.install + "/c/inner.txt";
    }
    // The hook returns an errno value to make a step fail, or 0 to let it go ahead. It records the
    // Restore steps in every row but injects an error only in the "hook" row; the other two fail
    // because of the tree built above. It captures locals by reference, so they must outlive the
    // run.
    settings.faultHook = [&](InstallStep step, const QString &path) {
        if (step == InstallStep::Restore)
            restored.append(path);
        // The same error comes back on every attempt for this path, so retrying cannot get past
        // it.
        if (fault == "hook" && step == InstallStep::Move && path == failingTarget)
            return EACCES;
        return 0;
    };

    const auto before = fixture::snapshot(f.install);
    QVERIFY(!f.run(settings));
    // Equality also requires that the folder b, which the install folder did not have before, is
    // gone again along with b/new.txt.
    QCOMPARE(fixture::snapshot(f.install), before);

    // Newest first: the new file goes before the first file is restored.
    QStringList expectedRestored;
    // For the first row this gives c.txt, b/new.txt and a.txt below the install folder, in that
    // order.
    for (const QString &file : restoredFiles)
        expectedRestored << f.install + "/" + file;
    QCOMPARE(restored, expectedRestored);

    // At most one line, and only on the failing path: the rollback is silent.
    const QStringList lines = f.log();
    QCOMPARE(lines.size(), 1);
    // Only the beginning is compared, because the cause after the last colon differs from row to
    // row.
    QVERIFY2(lines.at(0).startsWith(failureLine + updater::quotedPath(failingTarget) + ": "), qPrintable(lines.at(0)));

    // The saved copies stay for a person to inspect.
    QCOMPARE(fixture::readFile(f.backup + "/a.txt"), QByteArray("old a"));
}

void TestPayloadInstaller::linkInInstallFolderIsRestoredAsLink()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/libfoo.so.1", "library"));
    QVERIFY(fixture::makeLink("libfoo.so.1", f.install + "/libfoo.so"));
    // A dangling link is the hard case: a check that follows links would report that nothing
    // stands here, and the rollback would then lose it.
    QVERIFY(fixture::makeLink("nowhere", f.install + "/broken"));
    QVERIFY(fixture::writeFile(f.payload + "/broken", "new"));
    QVERIFY(fixture::writeFile(f.payload + "/libfoo.so", "new library"));
    QVERIFY(fixture::writeFile(f.payload + "/zz.txt", "fails"));

    InstallSettings settings = Fixture::fastSettings();
    settings.faultHook = [&](InstallStep step, const QString &path) {
        // zz.txt comes last in name order, so both links have already been replaced by regular
        // files when the run fails.
        return step == InstallStep::Move && path.endsWith("/zz.txt") ? EIO : 0;
    };
    const auto before = fixture::snapshot(f.install);
    QVERIFY(!f.run(settings));
    QCOMPARE(fixture::snapshot(f.install), before);
    // The library behind the link must not have received the content meant for libfoo.so.
    QCOMPARE(fixture::readFile(f.install + "/libfoo.so.1"), QByteArray("library"));
}

void TestPayloadInstaller::refusesToWriteThroughLinkedFolder()
{
    Fixture f;
    const QString elsewhere = f.dir.path() + "/elsewhere";
    QVERIFY(fixture::writeFile(elsewhere + "/plugin.so", "not ours"));
    // Writing to plugins/plugin.so by its plain path would change the file in the other folder, so
    // the run has to fail instead.
    QVERIFY(fixture::makeLink(elsewhere, f.install + "/plugins"));
    QVERIFY(fixture::writeFile(f.payload + "/plugins/plugin.so", "new plugin"));
    const auto outside = fixture::snapshot(elsewhere);

    QVERIFY(!f.run());
    QCOMPARE(fixture::snapshot(elsewhere), outside);
    const QStringList lines = f.log();
    // first() needs a list that is not empty, so this check has to come before it.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), "Replace failed for " + quotedPath(f.install + "/plugins/plugin.so")
                                + ": the path leads through a symbolic link");
}

void TestPayloadInstaller::backupOverlappingPayloadOrInstallIsRefused_data()
{
    QTest::addColumn<QString>("backup"); // relative to the fixture folder
    QTest::newRow("the payload itself") << "staging/payload";
    QTest::newRow("inside the payload") << "staging/payload/backup";
    QTest::newRow("around the payload") << "staging";
    QTest::newRow("the install folder") << "install";
    // The dot stands for the temporary folder itself, which contains both the install folder and
    // the payload.
    QTest::newRow("around the install folder") << ".";
}

void TestPayloadInstaller::backupOverlappingPayloadOrInstallIsRefused()
{
    Fixture f;
    QFETCH(QString, backup);
    QVERIFY(fixture::writeFile(f.install + "/a.txt", "old"));
    QVERIFY(fixture::writeFile(f.payload + "/a.txt", "new"));
    // cleanPath() turns "<dir>/." into "<dir>". The log line is compared in full further down, so
    // the path has to be in its plain form.
    f.backup = QDir::cleanPath(f.dir.path() + "/" + backup);
    // Covers staging as well as install, because some rows place the backup inside the payload or
    // around it.
    const auto before = fixture::snapshot(f.dir.path(), {"update.log"});

    QVERIFY(!f.run());
    QCOMPARE(fixture::snapshot(f.dir.path(), {"update.log"}), before);
    QCOMPARE(f.log(), QStringList{"Backup directory overlaps the payload or install folder: " + quotedPath(f.backup)});
}

void TestPayloadInstaller::busyTargetIsRetried()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "old", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new", 0755));
    InstallSettings settings;
    // Far more attempts than the three refusals below, so the limit plays no part in the result.
    settings.replaceAttempts = 20;
    settings.retryDelay = std::chrono::milliseconds(1);
    int moves = 0;
    settings.faultHook = [&](InstallStep step, const QString &) {
        if (step != InstallStep::Move)
            return 0;
        // Moves 1, 2 and 3 are refused with EBUSY and move 4 goes through, so the counter ends at
        // 4.
        return ++moves <= 3 ? EBUSY : 0;
    };
    QVERIFY(f.run(settings));
    QCOMPARE(moves, 4);
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("new"));
    QCOMPARE(fixture::snapshot(f.install).keys(), QStringList{"Tarsenn"}); // no journal or temporary left
    QCOMPARE(f.log(), QStringList());
}

void TestPayloadInstaller::targetThatStaysBusyFailsAndLeavesNoTemporaryFile()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "old", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new", 0755));
    const auto before = fixture::snapshot(f.install);
    InstallSettings settings;
    settings.replaceAttempts = 5;
    settings.retryDelay = std::chrono::milliseconds(1);
    int moves = 0;
    settings.faultHook = [&](InstallStep step, const QString &) {
        if (step == InstallStep::Move)
            ++moves;
        // Refuses every move, so the run uses up its attempts. The first try counts as one of
        // them: replaceAttempts = 5 gives exactly five moves, not six.
        return step == InstallStep::Move ? EBUSY : 0;
    };
    QVERIFY(!f.run(settings));
    QCOMPARE(moves, 5);
    QCOMPARE(fixture::snapshot(f.install), before);
    // value(0) yields an empty string for an empty log, so a missing line fails the comparison
    // instead of reading past the end.
    QCOMPARE(f.log().value(0),
             "Replace failed for " + quotedPath(f.install + "/Tarsenn") + ": Device or resource busy");
}

void TestPayloadInstaller::secondRunOverwritesOldBackupAndLeftoverTemporary()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "current", 0755));
    // Must be overwritten: the backup has to hold what this run replaced, which is "current".
    QVERIFY(fixture::writeFile(f.backup + "/Tarsenn", "stale backup of an earlier run"));
    // A leftover temporary name that is a link must be replaced, not written through.
    const QString decoy = f.dir.path() + "/decoy";
    QVERIFY(fixture::writeFile(decoy, "must stay"));
    QVERIFY(fixture::makeLink(decoy, f.install + "/Tarsenn.update-new"));
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "next", 0755));

    QVERIFY(f.run());
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("next"));
    QCOMPARE(fixture::readFile(f.backup + "/Tarsenn"), QByteArray("current"));
    QCOMPARE(fixture::readFile(decoy), QByteArray("must stay"));
    // exists() follows links and isSymLink() looks at the link itself. Both are needed to show
    // that neither a file nor a dangling link is left under the temporary name.
    QVERIFY(!QFileInfo(f.install + "/Tarsenn.update-new").exists());
    QVERIFY(!QFileInfo(f.install + "/Tarsenn.update-new").isSymLink());
}

void TestPayloadInstaller::interruptedRunIsUndoneByTheNextRun()
{
    // A run killed half-way (simulated by a hook that never returns) left the
    // install folder mixed; the next run first restores the old launcher, so
    // its backups are copies of the old files, and then installs.
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "old launcher", 0755));
    QVERIFY(fixture::writeFile(f.install + "/lib/core.so", "old core"));
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new launcher", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/lib/core.so", "new core"));
    QVERIFY(fixture::writeFile(f.payload + "/lib/extra.so", "new extra"));
    const auto before = fixture::snapshot(f.install);

    // Thrown from the hook to leave run() at a chosen step. It is a type of its own, so the
    // handlers below catch nothing else.
    struct Killed
    {
    };
    // The hook is static and outlasts this run, so it has to be cleared before anything else uses
    // the journal.
    ReplaceJournal::setStepHook([](ReplaceJournal::Step step, int count) {
        if (step == ReplaceJournal::Step::MovedIn && count == 4)
            throw Killed{};
    });
    try {
        f.run();
        // Without this a run that never reached the chosen step would pass for an interrupted one.
        QFAIL("the run was not stopped");
    } catch (const Killed &) {
    }
    ReplaceJournal::setStepHook({});
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("new launcher")); // mixed now
    QCOMPARE(fixture::readFile(f.install + "/lib/core.so"), QByteArray("new core"));

    // What the launcher's start does: the old launcher is whole again.
    const LauncherUpdateJournal::RecoveryResult recovered = LauncherUpdateJournal::recover(f.install);
    QCOMPARE(recovered.state, LauncherUpdateJournal::Recovery::RolledBack);
    // The earlier tree had no lib/extra.so and no journal, so both must be gone as well.
    QCOMPARE(fixture::snapshot(f.install), before);
    // A second recovery finds nothing to do, which shows that the first one also closed its
    // record.
    QCOMPARE(LauncherUpdateJournal::recover(f.install).state, LauncherUpdateJournal::Recovery::Nothing);

    // Killed again, and this time the next run itself finds the journal.
    ReplaceJournal::setStepHook([](ReplaceJournal::Step step, int count) {
        // Stops at a lower count than before, so recovery is tried from a different point of the
        // replacement.
        if (step == ReplaceJournal::Step::MovedIn && count == 2)
            throw Killed{};
    });
    try {
        f.run();
    } catch (const Killed &) {
    }
    ReplaceJournal::setStepHook({});
    // No recover() call comes before this one, so the run has to undo the interrupted one by
    // itself.
    QVERIFY(f.run());
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("new launcher"));
    QCOMPARE(fixture::readFile(f.install + "/lib/core.so"), QByteArray("new core"));
    QCOMPARE(fixture::readFile(f.install + "/lib/extra.so"), QByteArray("new extra"));
    // Shows the order of work: had the run saved its backups before undoing the interrupted one, a
    // file already replaced would be saved here as "new launcher".
    QCOMPARE(fixture::readFile(f.backup + "/Tarsenn"), QByteArray("old launcher"));
    QCOMPARE(fixture::readFile(f.backup + "/lib/core.so"), QByteArray("old core"));
    // A run that succeeds writes nothing, even when it first undid another.
    QCOMPARE(f.log(), QStringList());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(fixture::snapshot(f.install).keys(), (QStringList{"Tarsenn", "lib", "lib/core.so", "lib/extra.so"}));
}

void TestPayloadInstaller::runWaitsForAnotherHolderOfTheFolder()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/Tarsenn", "old", 0755));
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new", 0755));
    // Held by this same process through a second lock object, so the lock must also exclude
    // holders within one process.
    ReplaceJournal::Lock other(LauncherUpdateJournal::lockPath(f.install));
    QVERIFY(other.tryAcquire());
    InstallSettings settings = Fixture::fastSettings();
    // Limits how long the run waits for the lock. It gives up afterwards, with a line in the log
    // and the old file untouched.
    settings.lockWait = std::chrono::milliseconds(200);
    QVERIFY(!f.run(settings));
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("old"));
    QCOMPARE(f.log(), QStringList{"Another process is updating " + quotedPath(f.install)});
    // Recovery respects the same lock and reports Busy instead of touching a folder that is being
    // updated.
    QCOMPARE(LauncherUpdateJournal::recover(f.install).state, LauncherUpdateJournal::Recovery::Busy);
    other.release();
    // The same settings succeed once the lock is released, so the refusal left nothing behind that
    // blocks a later run.
    QVERIFY(f.run(settings));
    QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("new"));
}

void TestPayloadInstaller::forgedJournalNeverReachesOutside_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("refused"); // the whole record is refused
    // With "existed" false, undoing means removing the path, so following this record would delete
    // a file next to the install folder.
    QTest::newRow("climbs out") << QByteArray(R"([{"path":"../outside.txt","existed":false}])") << true;
    // A path through a link is never followed: a new file cannot be there,
    // so there is nothing to undo.
    QTest::newRow("through a linked folder") << QByteArray(R"([{"path":"linked/x.txt","existed":false}])") << false;
    QTest::newRow("an old file back through a linked folder")
        << QByteArray(R"([{"path":"linked/x.txt","existed":true}])") << false;
    // This path stays inside the install folder, yet it lies in a preserved folder that the
    // updater never writes, so no genuine record can name it.
    QTest::newRow("the installed game") << QByteArray(R"([{"path":"SamplingPacket/game.bin","existed":false}])")
                                        << true;
    // Undoing this entry would make the journal delete its own record.
    QTest::newRow("the journal itself") << QByteArray(R"([{"path":".tarsenn-update/pending.json","existed":false}])")
                                        << true;
}

void TestPayloadInstaller::forgedJournalNeverReachesOutside()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, refused);
    Fixture f;
    QVERIFY(fixture::writeFile(f.dir.path() + "/outside.txt", "not ours"));
    QVERIFY(fixture::writeFile(f.dir.path() + "/elsewhere/x.txt", "also not ours"));
    QVERIFY(fixture::makeLink(f.dir.path() + "/elsewhere", f.install + "/linked"));
    QVERIFY(fixture::writeFile(f.install + "/SamplingPacket/game.bin", "the game"));
    const ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(f.install);
    // Written straight to the place where the journal keeps its record, so recovery takes it for
    // an interrupted run.
    QVERIFY(fixture::writeFile(journal.record, record));
    // An old file moved aside, for the record that says one existed.
    if (record.contains("true"))
        QVERIFY(fixture::writeFile(journal.backup + "/linked/x.txt", "planted"));
    const auto outside = fixture::snapshot(f.dir.path() + "/elsewhere");
    const auto before = fixture::snapshot(f.dir.path());

    const LauncherUpdateJournal::RecoveryResult recovered = LauncherUpdateJournal::recover(f.install);
    QCOMPARE(fixture::snapshot(f.dir.path() + "/elsewhere"), outside);
    QCOMPARE(fixture::readFile(f.dir.path() + "/outside.txt"), QByteArray("not ours"));
    QCOMPARE(fixture::readFile(f.install + "/SamplingPacket/game.bin"), QByteArray("the game"));
    // Only a refused record must leave the whole tree as it was. In the other rows recovery may
    // tidy up its own journal files, so just the outside files and the game are compared.
    if (refused)
        QCOMPARE(fixture::snapshot(f.dir.path()), before);
    QVERIFY(fixture::writeFile(f.payload + "/Tarsenn", "new", 0755));
    // Three outcomes meet here. A refused record gives Failed. linked/x.txt with "existed" true is
    // accepted as a record but also ends in Failed, because its old file cannot go back through
    // the link. The same path with "existed" false has nothing to undo, so it ends in RolledBack
    // and the next run installs normally.
    if (refused || record.contains("true")) {
        // Refused, or an old file that cannot go back: the record stays, and
        // the updater refuses to work on top of it as well.
        QCOMPARE(recovered.state, LauncherUpdateJournal::Recovery::Failed);
        QVERIFY(!f.run());
        QVERIFY(!QFileInfo::exists(f.install + "/Tarsenn"));
    } else {
        QCOMPARE(recovered.state, LauncherUpdateJournal::Recovery::RolledBack);
        QVERIFY(f.run());
        QCOMPARE(fixture::readFile(f.install + "/Tarsenn"), QByteArray("new"));
    }
    // Compared once more because run() handles a pending record too, and must not reach outside
    // either.
    QCOMPARE(fixture::snapshot(f.dir.path() + "/elsewhere"), outside);
    QCOMPARE(fixture::readFile(f.dir.path() + "/outside.txt"), QByteArray("not ours"));
}

void TestPayloadInstaller::failedRestoreLeavesOneLineAndTheRestRestored()
{
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/a.txt", "old a"));
    QVERIFY(fixture::writeFile(f.install + "/b.txt", "old b"));
    QVERIFY(fixture::writeFile(f.payload + "/a.txt", "new a"));
    QVERIFY(fixture::writeFile(f.payload + "/b.txt", "new b"));
    QVERIFY(fixture::writeFile(f.payload + "/c.txt", "new c"));

    InstallSettings settings = Fixture::fastSettings();
    // a.txt and b.txt are already replaced when c.txt fails with ENOSPC. The rollback goes newest
    // first, so b.txt is refused with EIO before a.txt gets its turn.
    settings.faultHook = [&](InstallStep step, const QString &path) {
        if (step == InstallStep::Move && path.endsWith("/c.txt"))
            return ENOSPC;
        if (step == InstallStep::Restore && path.endsWith("/b.txt"))
            return EIO;
        return 0;
    };
    QVERIFY(!f.run(settings));
    // One failed restore must not stop the others: a.txt comes after b.txt in the rollback and
    // still gets its old content back.
    QCOMPARE(fixture::readFile(f.install + "/a.txt"), QByteArray("old a"));
    QCOMPARE(fixture::readFile(f.backup + "/b.txt"), QByteArray("old b")); // still saved for a manual fix
    QVERIFY(!QFileInfo::exists(f.install + "/c.txt"));

    // One line, the cause; the record left for the next start says the rest.
    QCOMPARE(f.log(), QStringList{"Replace failed for " + quotedPath(f.install + "/c.txt") + ": No space left on device"});
    QVERIFY(ReplaceJournal::isPending(LauncherUpdateJournal::layout(f.install)));
}

void TestPayloadInstaller::unknownTargetStateEndsWithoutALine()
{
    // Whether something stands at a target cannot be found out: the run ends
    // before anything changed, and without a line.
    Fixture f;
    QVERIFY(fixture::writeFile(f.install + "/a.txt", "old a"));
    QVERIFY(fixture::writeFile(f.install + "/b.txt", "old b"));
    QVERIFY(fixture::writeFile(f.payload + "/a.txt", "new a"));
    QVERIFY(fixture::writeFile(f.payload + "/b.txt", "new b"));
    InstallSettings settings = Fixture::fastSettings();
    settings.faultHook = [](InstallStep step, const QString &path) {
        // a.txt comes first in name order and passes this step. As the tree must stay unchanged,
        // every target has to be inspected before the first one is replaced.
        return step == InstallStep::Inspect && path.endsWith("/b.txt") ? EIO : 0;
    };
    const auto before = fixture::snapshot(f.install);
    QVERIFY(!f.run(settings));
    // The return value of run() is the only sign of this failure.
    QCOMPARE(f.log(), QStringList());
    QCOMPARE(fixture::snapshot(f.install), before);
}

// Runs the slots without creating a QCoreApplication, so code under test must not depend on an
// application object or its event loop.
QTEST_APPLESS_MAIN(TestPayloadInstaller)
#include "tst_payloadinstaller.moc"
