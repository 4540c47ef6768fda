// The journaled replace that the content update, the full game install and
// the updater share: a stop at any step is undone exactly (files, folders,
// permission bits, links), a record is trusted only whole, and nothing ever
// leaves the tree.

#include "platform/replacejournal.h"
#include "tests/updater/treefixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ReplaceJournal;

namespace {

// Carries no data on purpose: each test that catches it knows only that the journal was left
// partway. Being a type of its own, it can't be confused with another exception, which would pass
// the catch blocks and fail the test.
struct StoppedHere
{
};

// Throws out of the journal at the n-th step boundary, the way a kill stops
// the process there.
class StopAtStep
{
public:
    // Steps count from 1, and with a step given only boundaries of that kind count. StopAtStep(3,
    // Step::MovedIn) lets two finished moves pass and throws at the third, whatever other steps
    // lie between them.
    explicit StopAtStep(int stopAt, std::optional<Step> only = std::nullopt)
    {
        // The hook is one setting for the whole journal and captures this, so the object has to
        // outlive every journal call made while it is set.
        setStepHook([this, stopAt, only](Step step, int) {
            if (only && step != *only)
                return;
            // Equality, not "at least": after the one throw later boundaries pass unhindered, so a
            // journal call made while the object still lives would run on to its end.
            if (++m_seen == stopAt)
                throw StoppedHere{};
        });
    }
    // Clearing the hook here covers both ways out of a test's block, the caught exception and a
    // failed check that returns early. Otherwise the next journal call would run a hook whose
    // object is gone.
    ~StopAtStep() { setStepHook({}); }
    int seen() const { return m_seen; }

private:
    int m_seen = 0;
};

// Repeatable bytes from a linear congruential generator: the same size and seed give the same
// content on each run, while other seeds give other content, so old bytes, new bytes and shifted
// pieces can be told apart in a comparison. The arithmetic is unsigned and wraps by rule.
QByteArray patternBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // cycles; a piece written at a wrong offset could then go unnoticed.
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// A staged file for a patch: the new bytes inside the ranges, zeros outside,
// so that a patch copying more than its ranges shows.
QByteArray stagedPatch(const QByteArray &newContent, const QList<ByteRange> &ranges)
{
    // As long as the whole new file, not just its ranges, since offsets are the same in both. For
    // grow.pak with the range {5, 15} the result is five zero bytes followed by "ABCDEFGHIJKLMNO",
    // 20 bytes in all.
    QByteArray staged(newContent.size(), '\0');
    for (const ByteRange &range : ranges)
        staged.replace(range.offset, range.length, newContent.mid(range.offset, range.length));
    return staged;
}

// Small pieces keep the patched files small while a range still spans
// several of them.
constexpr qint64 Piece = 4096;

// With pieces of 4096 bytes, the 6144-byte range in big.pak goes in as 4096 and then 2048 bytes,
// so a test can stop the commit between the two, with the file half patched.
Options smallPieces()
{
    Options options;
    options.patchPiece = Piece;
    return options;
}

// An installed tree, its staged replacement, and the change list between them:
// a replaced program, a replaced link, a new file in new nested folders (the
// new build's folder mode 0750), a deletion that empties two folders (0700 and
// 0711), a deletion beside a kept file, an unrelated empty folder, and two
// files patched in place: a large one whose middle (more than one piece) and
// end change while it shrinks, and a small one (mode 0600) that grows.
struct Fixture
{
    // Must stay the first member: members are initialised in order of declaration, and root, state
    // and layout are all built from its path. It also removes the whole set of trees when the
    // fixture goes.
    QTemporaryDir dir;
    QString root = dir.path() + "/game";
    // Beside the game folder, not inside it, so that a snapshot of the root never shows staging,
    // backup or record.
    QString state = dir.path() + "/.game.state";
    Layout layout{root, state + "/new", state + "/old", state + "/pending.json"};
    QList<Change> changes;
    Options options = smallPieces();
    QByteArray bigNew;
    QByteArray growNew = "01234ABCDEFGHIJKLMNO";

    Fixture()
    {
        // The old tree comes first. Modes differ from file to file (0755, 0600, the default), so a
        // restore that brings back only the bytes shows up in the snapshot.
        fixture::writeFile(root + "/game.bin", "old program", 0755);
        fixture::writeFile(root + "/lib/core.so.1", "old core");
        // The link text is relative and its target, core.so.1, is not in the change list.
        // Replacing the link must therefore leave the target as it is, and a rollback must bring
        // back a link, not a copy of the file.
        fixture::makeLink("core.so.1", root + "/lib/core.so");
        fixture::writeFile(root + "/gone/deeper/only.dat", "old only", 0600);
        ::chmod(QFile::encodeName(root + "/gone").constData(), 0711);
        ::chmod(QFile::encodeName(root + "/gone/deeper").constData(), 0700);
        fixture::writeFile(root + "/data/obsolete.dat", "old obsolete");
        fixture::writeFile(root + "/data/saves.dat", "player's own");
        // Already empty before the commit, so it must still be there afterwards: only folders that
        // the commit itself empties may be tidied away.
        QDir().mkpath(root + "/empty-before");
        fixture::writeFile(root + "/version", "1.0");

        fixture::writeFile(layout.staging + "/game.bin", "new program", 0755);
        fixture::writeFile(layout.staging + "/lib/core.so", "new core as a file");
        fixture::writeFile(layout.staging + "/added/inner/new.dat", "new data", 0640);
        ::chmod(QFile::encodeName(layout.staging + "/added").constData(), 0750);
        fixture::writeFile(layout.staging + "/version", "1.1");

        // 10240 bytes: two whole pieces and a half one.
        const QByteArray bigOld = patternBytes(2 * Piece + Piece / 2, 1);
        fixture::writeFile(root + "/data/big.pak", bigOld);
        // Offset and length. The first range covers bytes 100 to 6243 and so starts off any piece
        // boundary; the second covers 8192 to 8291, which ends exactly at the new size.
        const QList<ByteRange> bigRanges{{100, Piece + Piece / 2}, {2 * Piece, 100}};
        // The new size is 8292, so 1948 old bytes fall off the end. To undo the patch the journal
        // has to keep these as well as the bytes the ranges overwrite.
        bigNew = bigOld.left(2 * Piece + 100);
        bigNew.replace(100, Piece + Piece / 2, patternBytes(Piece + Piece / 2, 2));
        bigNew.replace(2 * Piece, 100, patternBytes(100, 3));
        // The staged file holds zeros at bytes 0 to 99 and 6244 to 8191, where the installed file
        // already has the right content. A patch that copied the staged file whole would wipe
        // those.
        fixture::writeFile(layout.staging + "/data/big.pak", stagedPatch(bigNew, bigRanges));
        // Ten bytes become twenty: the range from 5 overwrites "56789" and runs on past the old
        // end. Only five old bytes need keeping here, and undoing it means cutting the file back
        // to 10.
        fixture::writeFile(root + "/data/grow.pak", "0123456789", 0600);
        fixture::writeFile(layout.staging + "/data/grow.pak", stagedPatch(growNew, {{5, 15}}));

        // The first flag says whether the path exists in the old tree, the second whether a staged
        // file takes its place; true and false together mean a deletion. Patched files add their
        // ranges and new size. Tests reach entries by position (2 is big.pak, 3 is grow.pak, the
        // first is game.bin), and the stop counts lean on the order too, so append new entries
        // with care.
        changes = {{"game.bin", true, true},
                   {"lib/core.so", true, true},
                   {"data/big.pak", true, true, false, bigRanges, bigNew.size()},
                   {"data/grow.pak", true, true, false, {{5, 15}}, growNew.size()},
                   {"added/inner/new.dat", false, true},
                   {"gone/deeper/only.dat", true, false},
                   {"data/obsolete.dat", true, false},
                   {"version", true, true}};
        QDir().mkpath(state);
    }

    // Maps each path below the root to its kind, mode and content, such as "file:755:" and the
    // bytes in hex. Comparing two of these maps therefore catches a changed mode, a link turned
    // into a file and a leftover folder as well as wrong bytes.
    QMap<QString, QString> tree() const { return fixture::snapshot(root); }
};

// The staged folders' modes come with them; new files keep their own.
QMap<QString, QString> expectedNewTree(const Fixture &f, const QMap<QString, QString> &old)
{
    // Needed only for added/inner, whose mode the fixture does not set itself; it is read from the
    // staged folder instead of being written down here as a fixed number.
    const QMap<QString, QString> staged = fixture::snapshot(f.layout.staging);
    QMap<QString, QString> tree = old;
    tree.insert("game.bin", "file:755:" + QByteArray("new program").toHex());
    // Replaces the entry that described the link. The one for lib/core.so.1 stays as copied from
    // the old tree.
    tree.insert("lib/core.so", "file:644:" + QByteArray("new core as a file").toHex());
    tree.insert("added", "dir:750");
    tree.insert("added/inner", staged.value("added/inner"));
    tree.insert("added/inner/new.dat", "file:640:" + QByteArray("new data").toHex());
    // The map is flat, so taking out "gone" does not take out what lies below it; each path is
    // removed by itself.
    tree.remove("gone");
    tree.remove("gone/deeper");
    tree.remove("gone/deeper/only.dat");
    tree.remove("data/obsolete.dat");
    tree.insert("version", "file:644:" + QByteArray("1.1").toHex());
    tree.insert("data/big.pak", "file:644:" + f.bigNew.toHex());
    // Mode 600 is that of the installed file. The staged file was written with the default mode,
    // but a file patched in place lends only its bytes.
    tree.insert("data/grow.pak", "file:600:" + f.growNew.toHex());
    return tree;
}

// Files, folders and links, with their modes.
bool copyTree(const QString &from, const QString &to)
{
    // lstat and not stat, so that a link is seen as a link. With stat the copy would hold the
    // target's content, or would fail on a link that leads nowhere.
    struct stat st {};
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return fixture::makeLink(fixture::linkText(from), to);
    // The mask drops the file type and keeps the permission bits, including set-id and sticky.
    if (S_ISREG(st.st_mode))
        return fixture::writeFile(to, fixture::readFile(from), st.st_mode & 07777);
    if (!QDir().mkpath(to))
        return false;
    // Hidden and System have to be asked for: without them names starting with a dot and links
    // with no target would be left out, and the copy would silently differ.
    for (const QString &name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!copyTree(from + "/" + name, to + "/" + name))
            return false;
    }
    // The folder's mode is set only after its children are in, since a mode without write
    // permission would keep them from being created. A failure anywhere returns false and leaves
    // the partial copy where it is.
    return ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777) == 0;
}

// Builds record content by hand, in the array form the journal reads, so that a test can put
// entries in it that no commit would write.
QByteArray record(const QJsonArray &entries)
{
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot ending in _data first, to fill the
// rows for its namesake. Each test builds its own trees in a temporary folder. What they do share
// is the step hook, so a test that sets it has to clear it again.
class TestReplaceJournal : public QObject
{
    Q_OBJECT

private slots:
    void commitReplacesAddsDeletesAndTidiesFolders();
    void stopAtAnyStepRollsBackExactly();
    void stopAfterCommitPointKeepsNewTree();
    void interruptedRollbackIsRepeated();
    void failedMoveRollsBackBeforeReporting_data();
    void failedMoveRollsBackBeforeReporting();
    void failedVerificationRollsBack();
    void failedRestoreKeepsRecordAndBackup();
    void planThatNoLongerMatchesTouchesNothing_data();
    void planThatNoLongerMatchesTouchesNothing();
    void pendingRecordIsNotOverwritten();
    void recordIsTrustedOnlyWhole_data();
    void recordIsTrustedOnlyWhole();
    void damagedSavedBytesAreNeverWrittenBack();
    void entriesGoneForGoodEndWithRepairMark_data();
    void entriesGoneForGoodEndWithRepairMark();
    void recoveryNeverFollowsLinksPlantedSince_data();
    void recoveryNeverFollowsLinksPlantedSince();
    void commitNeverLooksItsFoldersUpAgain();
    void fileGivenSecondNameMidCommitIsNotPatched();
    void savedBytesWithoutRecordAreDropped();
    void folderEmptiedByOthersStaysWhenNotEmpty();
    void removeTreeRemovesLinksNotTargets();
    void lockKeepsSecondHolderOut();
    void spaceHelpers();
};

void TestReplaceJournal::commitReplacesAddsDeletesAndTidiesFolders()
{
    Fixture f;
    // Leftovers of an earlier finished commit must not leak into this one.
    fixture::writeFile(f.layout.backup + "/game.bin", "stale backup");
    // Worked out before the commit, from the tree as it still is.
    const auto expected = expectedNewTree(f, f.tree());
    struct stat before {};
    // Only the inode number can tell a patched file from a new one moved into its place; the tree
    // comparison would accept either.
    QCOMPARE(::stat(QFile::encodeName(f.root + "/data/big.pak").constData(), &before), 0);
    const Outcome outcome = commit(f.layout, f.changes, f.options);
    QVERIFY2(outcome.ok(), qPrintable(outcome.problem.path));
    QCOMPARE(f.tree(), expected);
    // Patched where it lay: the same file, not a new one.
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(f.root + "/data/big.pak").constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // The old bytes of patched files lie in a file of their own beside the record, so a finished
    // commit has three things to clear away: these bytes, the record and the backup folder.
    QVERIFY(!QFileInfo::exists(f.layout.record + ".saved"));
    QVERIFY(!QFileInfo::exists(f.layout.record));
    QVERIFY(!QFileInfo::exists(f.layout.backup));
    QVERIFY(!isPending(f.layout));
}

void TestReplaceJournal::stopAtAnyStepRollsBackExactly()
{
    // Count the boundaries of one whole commit first.
    int total = 0;
    {
        Fixture f;
        setStepHook([&](Step, int) { ++total; });
        QVERIFY(commit(f.layout, f.changes, f.options).ok());
        setStepHook({});
    }
    // Guards the loop below: if the hook were no longer called, total would be 0, the loop would
    // not run once and the test would pass without trying anything.
    QVERIFY(total >= 12);

    for (int stop = 1; stop < total; ++stop) { // the last boundary is the commit point
        // A fresh fixture for every stop, because a stopped commit has already used up part of the
        // staged files.
        Fixture f;
        const auto before = f.tree();
        {
            StopAtStep crash(stop);
            try {
                commit(f.layout, f.changes, f.options);
                QFAIL("the commit was not stopped");
            } catch (const StoppedHere &) {
            }
        }
        // This holds for stop 1 too, so the record is on disk before the first boundary is
        // reported, and no file has been touched without one.
        QVERIFY(isPending(f.layout));
        for (int round = 0; round < 2; ++round) { // a second rollback is harmless
            // The first round does the undoing. The second finds neither record nor backup and
            // still has to report success without changing the tree.
            const Outcome undone = rollback(f.layout, f.options);
            QVERIFY2(undone.ok(), qPrintable(QString("stop %1: %2").arg(stop).arg(undone.problem.path)));
            const auto after = f.tree();
            QVERIFY2(after == before, qPrintable(QString("stop %1").arg(stop)));
            QVERIFY(!QFileInfo::exists(f.layout.record));
            QVERIFY(!QFileInfo::exists(f.layout.record + ".saved"));
            QVERIFY(!QFileInfo::exists(f.layout.backup));
        }
    }
}

void TestReplaceJournal::stopAfterCommitPointKeepsNewTree()
{
    Fixture f;
    const auto expected = expectedNewTree(f, f.tree());
    {
        // Limited to this one step, so the count of 1 means the commit point itself, however many
        // boundaries come before it.
        StopAtStep crash(1, Step::CommitPoint);
        try {
            commit(f.layout, f.changes, f.options);
            QFAIL("the commit was not stopped");
        } catch (const StoppedHere &) {
        }
    }
    // The record is already gone here. Its removal is what decides: while it exists a recovery
    // goes back to the old tree, and without it the new tree stands.
    QVERIFY(!isPending(f.layout));
    QVERIFY(QFileInfo::exists(f.layout.backup)); // the old files, not yet removed
    QVERIFY(rollback(f.layout, f.options).ok());             // finishes: only the backups go
    QCOMPARE(f.tree(), expected);
    QVERIFY(!QFileInfo::exists(f.layout.backup));
}

void TestReplaceJournal::interruptedRollbackIsRepeated()
{
    int commitSteps = 0;
    {
        Fixture f;
        // Counts the boundaries before the commit point, because beyond it there is nothing left
        // to roll back.
        setStepHook([&](Step step, int) { commitSteps += step != Step::CommitPoint; });
        QVERIFY(commit(f.layout, f.changes, f.options).ok());
        setStepHook({});
    }
    // Tries the stops 2, 5, 8 and so on. Each of them costs a whole series of interrupted
    // rollbacks, so every third one is taken.
    for (int stop = 2; stop < commitSteps; stop += 3) {
        // Stops the rollback one restored entry later each time, until a round gets through
        // without being stopped. If a rollback reports four restored entries, rounds 1 to 4 are
        // cut off and round 5 ends the loop.
        for (int restoreStop = 1;; ++restoreStop) {
            Fixture f;
            const auto before = f.tree();
            {
                StopAtStep crash(stop);
                try {
                    commit(f.layout, f.changes, f.options);
                } catch (const StoppedHere &) {
                }
            }
            bool stopped = false;
            {
                StopAtStep crash(restoreStop, Step::Restored);
                try {
                    rollback(f.layout, f.options);
                } catch (const StoppedHere &) {
                    stopped = true;
                }
            }
            // Starts over from the same record after the cut. Entries the first attempt put back
            // must be recognised as done, or the second attempt would fail on them or undo them
            // wrongly.
            QVERIFY(rollback(f.layout, f.options).ok());
            QVERIFY2(f.tree() == before, qPrintable(QString("stop %1, restore stop %2").arg(stop).arg(restoreStop)));
            if (!stopped)
                break;
        }
    }
}

void TestReplaceJournal::failedMoveRollsBackBeforeReporting_data()
{
    // The step and the path (below the root) choose where the fault strikes; the last column is
    // the failure the commit must report. Making a folder and patching a file both count as
    // MoveIn, since they are part of bringing new content in.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failure");
    QTest::newRow("moving an old file aside") << int(Step::MovedAside) << "version" << int(Failure::MoveAside);
    QTest::newRow("moving a new file in") << int(Step::MovedIn) << "added/inner/new.dat" << int(Failure::MoveIn);
    QTest::newRow("making a folder") << int(Step::FolderMade) << "added/inner" << int(Failure::MoveIn);
    QTest::newRow("removing an emptied folder") << int(Step::FolderRemoved) << "gone" << int(Failure::Remove);
    QTest::newRow("patching a file in place") << int(Step::Patched) << "data/big.pak" << int(Failure::MoveIn);
}

void TestReplaceJournal::failedMoveRollsBackBeforeReporting()
{
    QFETCH(int, step);
    QFETCH(QString, path);
    QFETCH(int, failure);
    Fixture f;
    const auto before = f.tree();
    Options options = f.options;
    int asked = 0;
    options.moveAttempts = 3;
    // The fault hook is asked at each step it covers: 0 lets the real operation go ahead, another
    // value is taken as the errno it failed with. The path it gets is absolute, hence the root in
    // front.
    options.fault = [&](Step s, const QString &p) {
        if (int(s) != step || p != f.root + "/" + path)
            return 0;
        ++asked;
        return EACCES;
    };
    const Outcome outcome = commit(f.layout, f.changes, options);
    QCOMPARE(int(outcome.problem.failure), failure);
    QCOMPARE(outcome.problem.error, EACCES);
    // The fault answers only to the commit's own step, so the rollback that follows meets no
    // obstacle and must finish.
    QVERIFY(!outcome.rollbackProblem);
    QVERIFY(outcome.restored > 0);
    // Renames are tried again; folder steps are not.
    QCOMPARE(asked, step == int(Step::MovedAside) || step == int(Step::MovedIn) ? 3 : 1);
    QCOMPARE(f.tree(), before);
    QVERIFY(!isPending(f.layout));
    QVERIFY(!QFileInfo::exists(f.layout.backup));
}

void TestReplaceJournal::failedVerificationRollsBack()
{
    Fixture f;
    const auto before = f.tree();
    Options options = f.options;
    bool sawNewTree = false;
    // Called with the new tree fully in place but while everything can still be undone. Reading
    // the version file shows the first half of that; the rollback after the false shows the
    // second.
    options.verify = [&](const HeldFolder &) {
        sawNewTree = fixture::readFile(f.root + "/version") == "1.1";
        return false;
    };
    const Outcome outcome = commit(f.layout, f.changes, options);
    QVERIFY(sawNewTree);
    QCOMPARE(outcome.problem.failure, Failure::Verify);
    QCOMPARE(f.tree(), before);
    QVERIFY(!isPending(f.layout));
}

void TestReplaceJournal::failedRestoreKeepsRecordAndBackup()
{
    Fixture f;
    const auto before = f.tree();
    Options options = f.options;
    // Two faults in one run: the first makes the commit turn back, the second then hinders the
    // turning back. The outcome has to report both, each in its own field, and the restore failure
    // must not hide the original reason.
    options.fault = [&](Step s, const QString &p) {
        if (s == Step::MovedIn && p == f.root + "/version")
            return ENOSPC;
        if (s == Step::Restored && p == f.root + "/game.bin")
            return EIO;
        return 0;
    };
    const Outcome outcome = commit(f.layout, f.changes, options);
    QCOMPARE(outcome.problem.failure, Failure::MoveIn);
    QCOMPARE(outcome.rollbackProblem.failure, Failure::Restore);
    QCOMPARE(outcome.unrestored.size(), 1);
    QCOMPARE(outcome.unrestored.first().path, f.root + "/game.bin");
    // Everything else went back; the record and the saved file stay for the
    // next attempt, which then finishes the job.
    QVERIFY(isPending(f.layout));
    QCOMPARE(fixture::readFile(f.layout.backup + "/game.bin"), QByteArray("old program"));
    // Uses the fixture's own options, which have no fault, as if the disk worked again.
    QVERIFY(rollback(f.layout, f.options).ok());
    QCOMPARE(f.tree(), before);
}

void TestReplaceJournal::planThatNoLongerMatchesTouchesNothing_data()
{
    // The twist picks a branch in the test below, which changes the tree or the list after the
    // plan was made. In each case the refusal must come before the first change.
    QTest::addColumn<QString>("twist");
    QTest::addColumn<int>("failure");
    QTest::newRow("a file said to exist is gone") << "gone" << int(Failure::PlanChanged);
    QTest::newRow("a new file appeared") << "appeared" << int(Failure::PlanChanged);
    QTest::newRow("a staged file is missing") << "unstaged" << int(Failure::PlanChanged);
    QTest::newRow("a folder stands where a file goes") << "folder" << int(Failure::UnsafePath);
    QTest::newRow("a link on the way") << "link" << int(Failure::UnsafePath);
    QTest::newRow("a path that climbs out") << "climb" << int(Failure::UnsafePath);
    QTest::newRow("the same path twice") << "twice" << int(Failure::PlanChanged);
    QTest::newRow("a file to patch has a second name") << "hardlink" << int(Failure::PlanChanged);
    QTest::newRow("a patch's staged file has another size") << "patchsize" << int(Failure::PlanChanged);
    QTest::newRow("a patch reaches past its new size") << "patchrange" << int(Failure::PlanChanged);
    QTest::newRow("a file to patch was written since, times set back") << "patchwritten" << int(Failure::PlanChanged);
    QTest::newRow("a file to patch was swapped for a copy") << "patchswapped" << int(Failure::PlanChanged);
}

void TestReplaceJournal::planThatNoLongerMatchesTouchesNothing()
{
    QFETCH(QString, twist);
    QFETCH(int, failure);
    Fixture f;
    const QString outside = f.dir.path() + "/outside";
    // Named like the file in lib, so that with lib turned into a link the path lib/core.so leads
    // to an existing file. Only a check of the folders on the way, not of the file alone, can
    // refuse it.
    fixture::writeFile(outside + "/core.so", "not ours");
    if (twist == "gone") {
        QFile::remove(f.root + "/data/obsolete.dat");
    } else if (twist == "appeared") {
        fixture::writeFile(f.root + "/added/inner/new.dat", "someone else's");
    } else if (twist == "unstaged") {
        QFile::remove(f.layout.staging + "/version");
    } else if (twist == "folder") {
        QFile::remove(f.root + "/version");
        QDir().mkpath(f.root + "/version");
    } else if (twist == "link") {
        QDir(f.root + "/lib").removeRecursively();
        fixture::makeLink(outside, f.root + "/lib");
    } else if (twist == "hardlink") {
        // Patching it would change the other name too.
        QVERIFY(::link(QFile::encodeName(f.root + "/data/big.pak").constData(),
                       QFile::encodeName(f.root + "/big-again.pak").constData()) == 0);
    } else if (twist == "patchsize") {
        fixture::writeFile(f.layout.staging + "/data/grow.pak", "short");
    } else if (twist == "patchrange") {
        // Bytes 5 to 20 make an end at 21, one more than the new size of 20.
        f.changes[3].patch = {{5, 16}};
    } else if (twist == "patchwritten" || twist == "patchswapped") {
        // The patch names the file its kept bytes were checked in; another
        // program then writes to it (or puts a copy in its place), keeping
        // its size and times.
        const QByteArray big = QFile::encodeName(f.root + "/data/big.pak");
        struct stat st {};
        QCOMPARE(::stat(big.constData(), &st), 0);
        // Inode and change time together identify the file and its state. A copy put in its place
        // has another inode, and a write in place moves the change time.
        f.changes[2].patchInode = quint64(st.st_ino);
        // The seconds are widened before the multiplication, so that the product can't overflow a
        // narrower type: 3 s and 5 ns give 3000000005.
        f.changes[2].patchChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec);
        QByteArray bytes = fixture::readFile(f.root + "/data/big.pak");
        if (twist == "patchwritten") {
            bytes.replace(0, 7, "foreign");
            // Opened without O_TRUNC and written with as many bytes as are replaced, so inode and
            // size stay the same and only the content differs.
            const int fd = ::open(big.constData(), O_WRONLY);
            QCOMPARE(::pwrite(fd, bytes.constData(), 7, 0), 7);
            ::close(fd);
        } else {
            QVERIFY(fixture::writeFile(f.dir.path() + "/copy.pak", bytes));
            QCOMPARE(::rename(QFile::encodeName(f.dir.path() + "/copy.pak").constData(), big.constData()), 0);
        }
        // Puts access and modification time back, after which size and times look untouched. The
        // change time can't be set this way; the call itself moves it forward, and that is what
        // gives the write away.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, big.constData(), times, 0), 0);
    } else if (twist == "climb") {
        // From the root this leads to the file in the outside folder, and as a deletion: if the
        // path were followed, that file would be gone.
        f.changes.append({"../outside/core.so", true, false});
    } else {
        f.changes.append(f.changes.first());
    }
    // Taken after the twist, since the twist is itself a change to the tree.
    const auto before = f.tree();
    const Outcome outcome = commit(f.layout, f.changes, f.options);
    QCOMPARE(int(outcome.problem.failure), failure);
    QCOMPARE(f.tree(), before);
    QVERIFY(!isPending(f.layout));
    QCOMPARE(fixture::readFile(outside + "/core.so"), QByteArray("not ours"));
}

void TestReplaceJournal::pendingRecordIsNotOverwritten()
{
    Fixture f;
    {
        StopAtStep crash(3);
        try {
            commit(f.layout, f.changes, f.options);
        } catch (const StoppedHere &) {
        }
    }
    const QByteArray pending = fixture::readFile(f.layout.record);
    const auto midway = f.tree();
    // Writing a new record now would lose the only account of how to undo the first commit. So the
    // call must be refused, and the record and the half-changed tree must both stay as they are.
    QCOMPARE(commit(f.layout, f.changes, f.options).problem.failure, Failure::RecordPending);
    QCOMPARE(fixture::readFile(f.layout.record), pending);
    QCOMPARE(f.tree(), midway);
}

void TestReplaceJournal::recordIsTrustedOnlyWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("failure");
    // A valid entry placed before the bad one in most rows. A rollback that undid entries while
    // still reading them would put game.bin back before it met the fault, and the tree comparison
    // would show it.
    const QJsonObject good{{"path", "game.bin"}, {"existed", true}};
    QTest::newRow("not an array") << QByteArray(R"({"path":"game.bin","existed":true})") << int(Failure::RecordDamaged);
    QTest::newRow("cut short") << QByteArray(R"([{"path":"game.bin","exis)") << int(Failure::RecordDamaged);
    // An entry that did not exist before is undone by deleting it, so accepting one of these paths
    // would delete a file the commit never made.
    QTest::newRow("climbs out") << record({good, QJsonObject{{"path", "../outside/x"}, {"existed", false}}})
                                << int(Failure::RecordInvalid);
    QTest::newRow("absolute") << record({good, QJsonObject{{"path", "/etc/x"}, {"existed", false}}})
                              << int(Failure::RecordInvalid);
    QTest::newRow("refused by the caller") << record({good, QJsonObject{{"path", "saves/x"}, {"existed", false}}})
                                           << int(Failure::RecordInvalid);
    QTest::newRow("same path twice") << record({good, good}) << int(Failure::RecordInvalid);
    QTest::newRow("existed as text") << record({good, QJsonObject{{"path", "x"}, {"existed", "no"}}})
                                     << int(Failure::RecordInvalid);
    QTest::newRow("folder without mode")
        << record({good, QJsonObject{{"path", "x"}, {"existed", true}, {"folder", true}}}) << int(Failure::RecordInvalid);
    // Permission bits go up to octal 7777, which is 4095.
    QTest::newRow("folder with odd mode")
        << record({good, QJsonObject{{"path", "x"}, {"existed", true}, {"folder", true}, {"mode", 70000}}})
        << int(Failure::RecordInvalid);
    QTest::newRow("not an object") << record({good, 3}) << int(Failure::RecordInvalid);
    // Has the 64 hex digits of a SHA-256 digest, so rows that use it are refused for the field
    // they break and not for the digest's form.
    const QString digest(64, u'0');
    const auto patched = [&](const QJsonArray &saved, const QJsonValue &size, const QJsonValue &sha, bool existed) {
        return record({good, QJsonObject{{"path", "data/big.pak"}, {"existed", existed}, {"saved", saved},
                                         {"size", size}, {"sha256", sha}}});
    };
    QTest::newRow("saved bytes past the old size")
        << patched({QJsonArray{0, 10}}, 5, digest, true) << int(Failure::RecordInvalid);
    // Pairs of offset and length: the first range ends at 10 while the second already starts at 5.
    QTest::newRow("saved ranges overlap")
        << patched({QJsonArray{0, 10}, QJsonArray{5, 10}}, 100, digest, true) << int(Failure::RecordInvalid);
    QTest::newRow("saved range of no bytes")
        << patched({QJsonArray{0, 0}}, 100, digest, true) << int(Failure::RecordInvalid);
    QTest::newRow("saved range not a pair")
        << patched({QJsonArray{0, 10, 20}}, 100, digest, true) << int(Failure::RecordInvalid);
    QTest::newRow("saved size negative")
        << patched({QJsonArray{0, 10}}, -1, digest, true) << int(Failure::RecordInvalid);
    QTest::newRow("saved digest malformed")
        << patched({QJsonArray{0, 10}}, 100, "xyz", true) << int(Failure::RecordInvalid);
    QTest::newRow("saved bytes of a file that did not exist")
        << patched({QJsonArray{0, 10}}, 100, digest, false) << int(Failure::RecordInvalid);
}

void TestReplaceJournal::recordIsTrustedOnlyWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(int, failure);
    Fixture f;
    const QString outside = f.dir.path() + "/outside";
    fixture::writeFile(outside + "/core.so", "not ours");
    fixture::makeLink(outside, f.root + "/linked");
    {
        StopAtStep crash(2); // game.bin now lies in the backup folder
        try {
            commit(f.layout, f.changes, f.options);
        } catch (const StoppedHere &) {
        }
    }
    const auto midway = f.tree();
    fixture::writeFile(f.layout.record, content);

    Options options = f.options;
    // The caller's own veto, here on everything below saves/. Only the row with saves/x depends on
    // it.
    options.acceptPath = [](const QString &path) { return !path.startsWith("saves/"); };
    const Outcome outcome = rollback(f.layout, options);
    // The layout has no repair mark yet, so a record that can't be believed has to stay and keep
    // reporting its failure.
    QCOMPARE(int(outcome.problem.failure), failure);
    QCOMPARE(f.tree(), midway); // nothing restored, nothing deleted
    QVERIFY(isPending(f.layout));
    QVERIFY(QFileInfo::exists(f.layout.backup + "/game.bin"));
    QCOMPARE(fixture::readFile(outside + "/core.so"), QByteArray("not ours"));

    // With a repair mark it does not block for good: still nothing is undone
    // on its word, but the record goes and the mark names it.
    Layout marked = f.layout;
    marked.repairMark = f.state + "/repair.json";
    const Outcome repaired = rollback(marked, options);
    QVERIFY(repaired.ok());
    // What counts as lost is the record itself, not a file of the tree: since it can't be
    // believed, no entry in it can be named as damaged.
    QCOMPARE(repaired.lost.size(), 1);
    QCOMPARE(int(repaired.lost.constFirst().failure), failure);
    QCOMPARE(f.tree(), midway);
    QVERIFY(!isPending(marked));
    const QJsonArray lost = QJsonDocument::fromJson(fixture::readFile(marked.repairMark)).object().value("lost").toArray();
    QCOMPARE(lost, QJsonArray{f.layout.record});
    QCOMPARE(fixture::readFile(outside + "/core.so"), QByteArray("not ours"));
}

void TestReplaceJournal::damagedSavedBytesAreNeverWrittenBack()
{
    Fixture f;
    const auto before = f.tree();
    const QByteArray original = fixture::readFile(f.root + "/data/big.pak");
    // Stopped right after the first piece of the large file went in.
    {
        StopAtStep crash(1, Step::Patched);
        try {
            commit(f.layout, f.changes, f.options);
            QFAIL("the commit was not stopped");
        } catch (const StoppedHere &) {
        }
    }
    const QByteArray midway = fixture::readFile(f.root + "/data/big.pak");
    QVERIFY(midway != original);
    const QString saved = f.layout.record + ".saved";
    // The size below is 6144 + 2048 + 5 = 8197 bytes. The bytes of grow.pak are among them
    // although only big.pak has been touched so far, so all old bytes are saved before the first
    // patch starts.
    QByteArray damaged = fixture::readFile(saved);
    // big.pak's middle and cut tail, then the five bytes grow.pak overwrites.
    QCOMPARE(damaged.size(), qsizetype(Piece + Piece / 2 + Piece / 2 + 5));
    // Flips a single bit among the bytes saved for big.pak. Doing the same again later restores
    // the exact original.
    damaged[7] = char(damaged.at(7) ^ 1);
    QVERIFY(fixture::writeFile(saved, damaged, 0600));

    const Outcome outcome = rollback(f.layout, f.options);
    QCOMPARE(outcome.problem.failure, Failure::Restore);
    QCOMPARE(outcome.unrestored.size(), 1);
    QCOMPARE(outcome.unrestored.first().path, f.root + "/data/big.pak");
    // Not even partly written: the saved bytes have to be checked before the first of them goes
    // into the file, or a mix of old, new and damaged content would result.
    QCOMPARE(fixture::readFile(f.root + "/data/big.pak"), midway);
    QVERIFY(isPending(f.layout));

    // With the saved bytes whole again the next attempt finishes the job.
    damaged[7] = char(damaged.at(7) ^ 1);
    QVERIFY(fixture::writeFile(saved, damaged, 0600));
    QVERIFY(rollback(f.layout, f.options).ok());
    QCOMPARE(f.tree(), before);
}

void TestReplaceJournal::entriesGoneForGoodEndWithRepairMark_data()
{
    QTest::addColumn<QString>("twist");
    QTest::addColumn<QStringList>("lost"); // below the root
    QTest::addColumn<bool>("marked");      // the layout names a repair mark
    // Each twist runs with and without a repair mark. What is lost is the same; whether the record
    // may go depends on the mark.
    for (const bool marked : {true, false}) {
        const char *suffix = marked ? "" : ", no repair mark";
        QTest::addRow("patched file deleted%s", suffix) << "deleted" << QStringList{"data/big.pak"} << marked;
        QTest::addRow("patched file replaced by a link%s", suffix) << "link" << QStringList{"data/big.pak"} << marked;
        QTest::addRow("patched file replaced by a folder%s", suffix) << "folder" << QStringList{"data/big.pak"}
                                                                     << marked;
        // The order matters, as the test compares lists: grow.pak comes before big.pak, the
        // reverse of the change list, because the rollback works from the last entry back to the
        // first.
        QTest::addRow("its folder replaced by a link to an outside folder%s", suffix)
            << "parent" << QStringList{"data/grow.pak", "data/big.pak"} << marked;
    }
}

void TestReplaceJournal::entriesGoneForGoodEndWithRepairMark()
{
    // Another program changes the tree right after the record is written. A
    // link is never followed; what can be undone is undone; what cannot ends
    // in the repair mark instead of a record that blocks for good.
    QFETCH(QString, twist);
    QFETCH(QStringList, lost);
    QFETCH(bool, marked);
    Fixture f;
    if (marked)
        f.layout.repairMark = f.state + "/repair.json";
    const QString outside = f.dir.path() + "/outside";
    // Named like the files in data, so that a step following the planted link would find a real
    // file to change, and the snapshot of the outside folder would show it.
    for (const QString &name : {"big.pak", "grow.pak", "obsolete.dat", "saves.dat"})
        fixture::writeFile(outside + "/" + name, "outside " + name.toUtf8());
    const auto outsideBefore = fixture::snapshot(outside);
    auto expected = f.tree();

    // Strikes between the plan, which found everything in order, and the first change. So the
    // checks made while planning can't catch it; those at the moment of use must.
    setStepHook([&](Step step, int) {
        if (step != Step::RecordWritten)
            return;
        const QString big = f.root + "/data/big.pak";
        if (twist == "deleted") {
            QFile::remove(big);
        } else if (twist == "link") {
            QFile::remove(big);
            fixture::makeLink(outside + "/big.pak", big);
        } else if (twist == "folder") {
            QFile::remove(big);
            QDir().mkpath(big);
        } else {
            QDir().rename(f.root + "/data", f.dir.path() + "/data-moved-away");
            fixture::makeLink(outside, f.root + "/data");
        }
    });
    const Outcome outcome = commit(f.layout, f.changes, f.options);
    // Cleared before the first check, since a failing check returns from the test at once and
    // would leave a hook that refers to local variables already gone.
    setStepHook({});

    QCOMPARE(outcome.problem.failure, Failure::MoveIn);
    QCOMPARE(outcome.problem.path, f.root + "/data/big.pak");
    QStringList lostPaths;
    for (const Problem &problem : outcome.lost)
        lostPaths << problem.path.mid(f.root.size() + 1);
    QCOMPARE(lostPaths, lost);
    QCOMPARE(fixture::snapshot(outside), outsideBefore);

    // Everything else is as it was.
    const auto now = f.tree();
    // Drops data and all below it from the comparison, because the twist changed that part itself.
    // The slash in the prefix keeps a name like "database" in, and erase already returns the next
    // entry, so only the other branch advances.
    for (auto it = expected.begin(); it != expected.end();) {
        if (it.key() == "data" || it.key().startsWith("data/"))
            it = expected.erase(it);
        else
            ++it;
    }
    auto others = now;
    for (auto it = others.begin(); it != others.end();) {
        if (it.key() == "data" || it.key().startsWith("data/"))
            it = others.erase(it);
        else
            ++it;
    }
    QCOMPARE(others, expected);

    // With a mark the loss is written down for a later repair, and record, saved bytes and backup
    // can go. Without one the record is the only trace of the loss, so it has to stay.
    if (marked) {
        QVERIFY(!outcome.rollbackProblem);
        QVERIFY(!isPending(f.layout));
        QVERIFY(!QFileInfo::exists(f.layout.record + ".saved"));
        QVERIFY(!QFileInfo::exists(f.layout.backup));
        const QJsonArray listed =
            QJsonDocument::fromJson(fixture::readFile(f.layout.repairMark)).object().value("lost").toArray();
        QStringList marks;
        for (const QJsonValue &value : listed)
            marks << value.toString();
        QCOMPARE(marks, lost);
        // The next commit is not held up.
        QVERIFY(rollback(f.layout, f.options).ok());
    } else {
        // Nobody to repair it: the record stays, and says why.
        QCOMPARE(outcome.rollbackProblem.failure, Failure::Restore);
        QVERIFY(isPending(f.layout));
        // Fails each time until the tree can be restored, and the repeated attempt must not touch
        // the outside folder either.
        QVERIFY(!rollback(f.layout, f.options).ok());
        QCOMPARE(fixture::snapshot(outside), outsideBefore);
    }
}

void TestReplaceJournal::recoveryNeverFollowsLinksPlantedSince_data()
{
    QTest::addColumn<bool>("forged");
    QTest::newRow("a folder swapped for a link while the process was down") << false;
    QTest::newRow("a forged record naming a path through a link") << true;
}

void TestReplaceJournal::recoveryNeverFollowsLinksPlantedSince()
{
    // The process died mid-commit; before the next start a folder of the
    // tree became a link to an outside folder. The recovery restores what it
    // can reach and writes, moves and deletes nothing through the link.
    QFETCH(bool, forged);
    Fixture f;
    f.layout.repairMark = f.state + "/repair.json";
    const QString outside = f.dir.path() + "/outside";
    // Both names that lib holds also exist outside, so a restore or a deletion going through the
    // link would have something to hit.
    fixture::writeFile(outside + "/core.so", "not ours");
    fixture::writeFile(outside + "/core.so.1", "not ours either");
    const auto before = f.tree();
    {
        StopAtStep crash(3, Step::MovedIn); // game.bin, lib/core.so and data/big.pak's first piece done
        try {
            commit(f.layout, f.changes, f.options);
        } catch (const StoppedHere &) {
        }
    }
    QVERIFY(isPending(f.layout));
    if (forged) {
        fixture::makeLink(outside, f.root + "/linked");
        QJsonArray entries = QJsonDocument::fromJson(fixture::readFile(f.layout.record)).array();
        // Claims that linked/core.so is new, which asks the rollback to delete it. Through the
        // link that would be the outside file.
        entries.append(QJsonObject{{"path", "linked/core.so"}, {"existed", false}});
        fixture::writeFile(f.layout.record, QJsonDocument(entries).toJson(QJsonDocument::Compact));
    } else {
        // By now lib/core.so has been replaced, so there really is an old link to put back, but
        // its folder has moved elsewhere.
        QVERIFY(QDir().rename(f.root + "/lib", f.dir.path() + "/lib-moved-away"));
        fixture::makeLink(outside, f.root + "/lib");
    }
    const auto outsideBefore = fixture::snapshot(outside);

    const Outcome outcome = rollback(f.layout, f.options);
    QVERIFY2(outcome.ok(), qPrintable(outcome.problem.path));
    QCOMPARE(fixture::snapshot(outside), outsideBefore);
    QVERIFY(!isPending(f.layout));
    if (forged) {
        // A new file whose place lies behind a link was never put there:
        // nothing to undo, nothing lost.
        QVERIFY(outcome.lost.isEmpty());
        QVERIFY(!QFileInfo::exists(f.layout.repairMark));
    } else {
        // The old file cannot go back through the link.
        QCOMPARE(outcome.lost.size(), 1);
        QCOMPARE(outcome.lost.first().path, f.root + "/lib/core.so");
        // ELOOP is what opening a path gives when links are not to be followed and one stands
        // there, so the loss is put down to the link and not to a missing file.
        QCOMPARE(outcome.lost.first().error, ELOOP);
        QVERIFY(QFileInfo::exists(f.layout.repairMark));
        QVERIFY(QFileInfo::exists(f.dir.path() + "/lib-moved-away/core.so.1"));
    }
    // The rest is the old tree again.
    QCOMPARE(fixture::readFile(f.root + "/game.bin"), QByteArray("old program"));
    auto now = f.tree();
    auto expected = before;
    // Goes over pointers so that the same entries are dropped from both maps themselves, not from
    // copies.
    for (auto *tree : {&now, &expected}) {
        for (auto it = tree->begin(); it != tree->end();) {
            if (it.key() == "lib" || it.key().startsWith("lib/") || it.key() == "linked")
                it = tree->erase(it);
            else
                ++it;
        }
    }
    QCOMPARE(now, expected);
}

void TestReplaceJournal::commitNeverLooksItsFoldersUpAgain()
{
    // The tree itself and the work folder are swapped for links to outside
    // copies right after the record: the commit goes on in the folders it
    // planned in, and the copies stay as they were.
    Fixture f;
    const QString decoy = f.dir.path() + "/decoy";
    // The copies match the originals in names, content and modes. A commit that looked a path up
    // again would therefore run without any error, and only the changed copy would betray it.
    QVERIFY(copyTree(f.root, decoy + "/game"));
    QVERIFY(copyTree(f.state, decoy + "/state"));
    const auto decoyBefore = fixture::snapshot(decoy);
    // Has to be worked out before the swap, as f.root leads to the copy afterwards.
    const auto expected = expectedNewTree(f, f.tree());
    setStepHook([&](Step step, int) {
        if (step != Step::RecordWritten)
            return;
        QDir().rename(f.root, f.dir.path() + "/game-held");
        fixture::makeLink(decoy + "/game", f.root);
        QDir().rename(f.state, f.dir.path() + "/state-held");
        fixture::makeLink(decoy + "/state", f.state);
    });
    const Outcome outcome = commit(f.layout, f.changes, f.options);
    setStepHook({});
    QVERIFY2(outcome.ok(), qPrintable(outcome.problem.path));
    QCOMPARE(fixture::snapshot(decoy), decoyBefore);
    // The new content has arrived in the folder that was the root when the commit began, although
    // it now has another name. Its record has gone from the renamed work folder in the same way.
    QCOMPARE(fixture::snapshot(f.dir.path() + "/game-held"), expected);
    QVERIFY(!QFileInfo::exists(f.dir.path() + "/state-held/pending.json"));
}

void TestReplaceJournal::fileGivenSecondNameMidCommitIsNotPatched()
{
    // A second name appears after the plan: patching would change it too, so
    // the commit stops and rolls back.
    Fixture f;
    const auto before = f.tree();
    // Lies outside the root, so the second name doesn't appear in the tree snapshot and only the
    // link count of big.pak tells of it.
    const QByteArray twin = QFile::encodeName(f.dir.path() + "/twin.pak");
    setStepHook([&](Step step, int) {
        if (step == Step::RecordWritten)
            ::link(QFile::encodeName(f.root + "/data/big.pak").constData(), twin.constData());
    });
    const Outcome outcome = commit(f.layout, f.changes, f.options);
    setStepHook({});
    // The plan had already accepted the file with one name, so the count must be looked at again
    // just before patching. That is why this ends as MoveIn, while a second name found during
    // planning gives PlanChanged.
    QCOMPARE(outcome.problem.failure, Failure::MoveIn);
    QCOMPARE(outcome.problem.path, f.root + "/data/big.pak");
    QVERIFY(!outcome.rollbackProblem);
    QCOMPARE(f.tree(), before);
    QCOMPARE(fixture::readFile(QFile::decodeName(twin)), fixture::readFile(f.root + "/data/big.pak"));
    QVERIFY(!isPending(f.layout));
}

void TestReplaceJournal::savedBytesWithoutRecordAreDropped()
{
    // A kill after the old bytes were saved but before the record was
    // written: nothing was touched, and the saved bytes are of no use.
    Fixture f;
    const auto before = f.tree();
    fixture::writeFile(f.layout.record + ".saved", "left by a killed commit", 0600);
    // A record still being written has this other name and may be cut short. It must never be read
    // as a record, only cleared away.
    fixture::writeFile(f.layout.record + ".tmp", "[{\"path\":", 0600);
    QVERIFY(rollback(f.layout, f.options).ok());
    QCOMPARE(f.tree(), before);
    QVERIFY(!QFileInfo::exists(f.layout.record + ".saved"));
    QVERIFY(!QFileInfo::exists(f.layout.record + ".tmp"));

    // A commit finding them starts afresh.
    fixture::writeFile(f.layout.record + ".saved", "left by a killed commit", 0600);
    QVERIFY(commit(f.layout, f.changes, f.options).ok());
    QCOMPARE(f.tree(), expectedNewTree(f, before));
    QVERIFY(!QFileInfo::exists(f.layout.record + ".saved"));
}

void TestReplaceJournal::folderEmptiedByOthersStaysWhenNotEmpty()
{
    // A folder whose listed files all go but that holds something else (or a
    // new file) stays; so does the root.
    QTemporaryDir dir;
    const QString root = dir.path() + "/root";
    Layout layout{root, dir.path() + "/new", dir.path() + "/old", dir.path() + "/record.json"};
    fixture::writeFile(root + "/a/old.dat", "old");
    fixture::writeFile(root + "/a/b/player.dat", "not listed");
    fixture::writeFile(root + "/c/old.dat", "old");
    fixture::writeFile(root + "/top.dat", "old");
    fixture::writeFile(layout.staging + "/c/new.dat", "new");
    // Folder a loses its only listed file but still holds b, c loses one file and gains another,
    // and the root loses the last file directly in it. None of the three may be removed.
    const QList<Change> changes{{"a/old.dat", true, false}, {"c/old.dat", true, false}, {"c/new.dat", false, true},
                                {"top.dat", true, false}};
    QVERIFY(commit(layout, changes).ok());
    // The keys come sorted from the map, so the expected list has to be in that order too. The
    // root has no key of its own; its entries being found shows that it is still there.
    QCOMPARE(fixture::snapshot(root).keys(), (QStringList{"a", "a/b", "a/b/player.dat", "c", "c/new.dat"}));
}

void TestReplaceJournal::removeTreeRemovesLinksNotTargets()
{
    QTemporaryDir dir;
    fixture::writeFile(dir.path() + "/outside/keep.txt", "keep");
    // Read-only, which must not stop the removal: deleting a name needs write permission on the
    // folder, not on the file.
    fixture::writeFile(dir.path() + "/tree/a/b/file", "x", 0400);
    fixture::makeLink(dir.path() + "/outside", dir.path() + "/tree/a/folderlink");
    fixture::makeLink(dir.path() + "/outside/keep.txt", dir.path() + "/tree/filelink");
    // The result converts to true when there is a problem, so the negation means success. A folder
    // that never existed counts as success too, as the check further down shows.
    QVERIFY(!removeTree(dir.path() + "/tree"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/tree"));
    QCOMPARE(fixture::readFile(dir.path() + "/outside/keep.txt"), QByteArray("keep"));
    QVERIFY(!removeTree(dir.path() + "/never-was"));
    // A link given as the folder itself goes as a link.
    fixture::makeLink(dir.path() + "/outside", dir.path() + "/linked");
    QVERIFY(!removeTree(dir.path() + "/linked"));
    QVERIFY(!QFileInfo(dir.path() + "/linked").isSymLink());
    QCOMPARE(fixture::readFile(dir.path() + "/outside/keep.txt"), QByteArray("keep"));
}

void TestReplaceJournal::lockKeepsSecondHolderOut()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/work.lock";
    Lock first(path);
    QVERIFY(first.tryAcquire());
    Lock second(path);
    // The second holder belongs to the same process, so the lock must not count its own process as
    // already entitled.
    QVERIFY(!second.tryAcquire());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!second.acquire(std::chrono::milliseconds(300)));
    // Shows that acquire kept trying and did not give up at the first refusal. The bound lies 50
    // ms below the timeout to allow for coarse timers.
    QVERIFY(clock.elapsed() >= 250);
    first.release();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(second.tryAcquire());
    second.release();

    // A file left by a holder killed while creating it, with no owner inside,
    // is taken over once it is a moment old.
    fixture::writeFile(path, "");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Sets the file's age to ten seconds instead of waiting. Age matters because an empty file
    // that is quite new may belong to a holder who has created it but not yet written its name.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    file.close();
    Lock third(path);
    QVERIFY(third.tryAcquire());
}

void TestReplaceJournal::spaceHelpers()
{
    // Sizes are rounded up to whole blocks of 4096 bytes: one byte takes a full block, 4097 bytes
    // take two, and an empty file takes none.
    QCOMPARE(diskUsageOf(0), 0);
    QCOMPARE(diskUsageOf(1), 4096);
    QCOMPARE(diskUsageOf(4096), 4096);
    QCOMPARE(diskUsageOf(4097), 8192);
    QTemporaryDir dir;
    // A folder that does not exist yet is measured on the nearest one above it.
    const FreeSpace space = freeSpace(dir.path() + "/not/yet/there");
    QVERIFY(space.bytes > 0);
    QVERIFY(isOutOfSpace(ENOSPC));
    // A used-up quota counts like a full disk, since in both cases freeing space helps. A refused
    // permission does not, and must not be reported as lack of space.
    QVERIFY(isOutOfSpace(EDQUOT));
    QVERIFY(!isOutOfSpace(EACCES));
}

// Runs the tests under QCoreApplication, so no display is needed. The moc file has to be included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReplaceJournal)
#include "tst_replacejournal.moc"
