// The commit with its recovery record: interruption after every move,
// idempotent rollback, refused records, failed moves and verification.

#include "contenttestsupport.h"

#include "install/gamecontenttesthooks.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ContentTest;
using Step = GameContentTestHooks::Step;

namespace {

// Not a GameContentError, so messageOf() lets it through instead of taking it for a reported
// failure.
struct SimulatedCrash
{
};

// Stops the commit or rollback at the given step and count, as a crash would.
struct CrashAt
{
    CrashAt(Step step, int count)
    {
        GameContentTestHooks::setHook([step, count](Step s, int n) {
            if (s == step && n == count)
                throw SimulatedCrash{};
        });
    }
    // Clearing the hook matters as much as setting it: a recovery run after the crash would
    // otherwise still call it and could be stopped too.
    ~CrashAt() { GameContentTestHooks::setHook({}); }
};

// Empty when the call went through without a GameContentError, so comparing with QString() checks
// for success.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const GameContentError &error) {
        return error.message();
    }
    return {};
}

const QString kMarker = QStringLiteral(".tarsenn-game-content.json");

// A game at 1.0 and a staged update to 1.1 that replaces, adds and deletes.
class Fixture
{
public:
    Fixture()
    {
        game = dir.path() + QLatin1String("/PowerKestrafen");
        state = GameContentUpdate::contentStateDirectory(game);
        staging = state + QLatin1String("/new");
        oldTree = gameTree(QStringLiteral("1.0"), {{QStringLiteral("a.txt"), "old a"},
                                                  {QStringLiteral("sub/b.txt"), "unchanged b"},
                                                  {QStringLiteral("gone.txt"), "to be deleted"},
                                                  {QStringLiteral("saves/slot1.dat"), "player data"}});
        newTree = gameTree(QStringLiteral("1.1"), {{QStringLiteral("a.txt"), "new a"},
                                                  {QStringLiteral("sub/b.txt"), "unchanged b"},
                                                  {QStringLiteral("sub/deeper/c.txt"), "added c"},
                                                  {QStringLiteral("saves/slot1.dat"), "player data"},
                                                  {kMarker, "manifest 1.1"}});
        writeTree(game, oldTree);
        // Only files that differ are staged. The unchanged b.txt and the save are absent here and
        // from the change list, so no move may touch them.
        writeTree(staging, {{QStringLiteral("PowerKestrafen.exe"), newTree.value(QStringLiteral("PowerKestrafen.exe"))},
                            {QStringLiteral("a.txt"), "new a"},
                            {QStringLiteral("sub/deeper/c.txt"), "added c"},
                            {kMarker, "manifest 1.1"},
                            {QStringLiteral("versions/PowerKestrafen_versions.dll"), "1.1"}});
        // Path, whether the file exists in the old game, and whether a staged file takes its
        // place: true and true replaces, false and true adds, true and false deletes. The order
        // fixes the move numbers that the tests below use.
        changes = {{QStringLiteral("PowerKestrafen.exe"), true, true},
                   {QStringLiteral("a.txt"), true, true},
                   {QStringLiteral("sub/deeper/c.txt"), false, true},
                   {QStringLiteral("gone.txt"), true, false},
                   {kMarker, false, true},
                   {QStringLiteral("versions/PowerKestrafen_versions.dll"), true, true}};
        GameContentUpdate::prepareStateDirectory(game, state);
    }

    // Replacing takes two moves, the old file to the backup folder and the new one into place;
    // adding and deleting take one. In list order: executable 1 and 2, a.txt 3 and 4, c.txt 5,
    // gone.txt 6, marker 7, version file 8 and 9. A change to the list needs a new total here and
    // new numbers in the tests that stop at a fixed move.
    static constexpr int TotalMoves = 9; // 2 + 2 + 1 + 1 + 1 + 2

    void commit() const
    {
        GameContentUpdate::commitPreparedFiles(game, state, staging, changes, QStringLiteral("1.1"));
    }
    void crashCommitAt(Step step, int count) const
    {
        CrashAt crash(step, count);
        try {
            commit();
            QFAIL("the commit was not interrupted");
        } catch (const SimulatedCrash &) {
        }
    }
    Tree gameFiles() const { return readTree(game); }
    bool recordExists() const { return QFileInfo::exists(state + QLatin1String("/pending.json")); }
    bool backupExists() const { return QFileInfo::exists(state + QLatin1String("/old")); }

    QTemporaryDir dir;
    QString game, state, staging;
    Tree oldTree, newTree;
    QList<ContentChange> changes;
};

// Each argument appears twice, so gameFiles() may read the disk again for the message; pass
// nothing that has side effects.
#define COMPARE_TREE(actual, expected)                                                                              \
    QVERIFY2((actual) == (expected), qPrintable(describeDifference((actual), (expected))))

} // namespace

class TestContentCommit : public QObject
{
    Q_OBJECT

private slots:
    void commitReplacesAddsAndDeletes();
    void interruptedCommitRollsBackToOldTree_data();
    void interruptedCommitRollsBackToOldTree();
    void interruptionAfterCommitPointKeepsNewTree();
    void interruptedRollbackIsRepeated();
    void failedMoveRollsBackBeforeReporting();
    void failedVerificationRollsBack_data();
    void failedVerificationRollsBack();
    void planThatNoLongerMatchesTouchesNothing();
    void oversizedRecordTouchesNothing();
    void unusableRecordUndoesNothing_data();
    void unusableRecordUndoesNothing();
    void recoveryWithoutRecordTouchesNothing();
    void recoveryRespectsLock();
};

void TestContentCommit::commitReplacesAddsAndDeletes()
{
    Fixture f;
    // Leftovers of an earlier finished commit must not leak into this one.
    writeTree(f.state + QLatin1String("/old"), {{QStringLiteral("gone.txt"), "stale backup"}});
    f.commit();
    COMPARE_TREE(f.gameFiles(), f.newTree);
    QVERIFY(!f.recordExists());
    QVERIFY(!f.backupExists());
    QVERIFY(!GameContentUpdate::isRecoveryPending(f.game));
}

void TestContentCommit::interruptedCommitRollsBackToOldTree_data()
{
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("viaRecovery");
    // Count 0 stops before the first move with the record already written. Count 9 stops with
    // every new file in place but before the commit point, and must still go back to the old tree.
    // With both ways of undoing, that makes 20 rows.
    for (int k = 0; k <= Fixture::TotalMoves; ++k) {
        QTest::addRow("after %d moves, rollback", k) << k << false;
        QTest::addRow("after %d moves, recovery", k) << k << true;
    }
}

void TestContentCommit::interruptedCommitRollsBackToOldTree()
{
    QFETCH(int, moves);
    QFETCH(bool, viaRecovery);
    Fixture f;
    f.crashCommitAt(Step::CommitMove, moves);
    QVERIFY(GameContentUpdate::isRecoveryPending(f.game));

    for (int round = 0; round < 2; ++round) { // the second round must be harmless
        if (viaRecovery) {
            const InstallResult result = GameContentUpdate::recoverInterruptedUpdate(f.game);
            QVERIFY2(result.success, qPrintable(result.message));
        } else {
            GameContentUpdate::rollbackFromRecoveryRecord(f.game, f.state);
        }
        COMPARE_TREE(f.gameFiles(), f.oldTree);
        QVERIFY(!f.recordExists());
        QVERIFY(!f.backupExists());
        QVERIFY(!QFileInfo::exists(f.state + QLatin1String("/update.lock")));
    }
    if (viaRecovery)
        QVERIFY(!QFileInfo::exists(f.staging)); // the recovery empties the staging folder too
}

void TestContentCommit::interruptionAfterCommitPointKeepsNewTree()
{
    Fixture f;
    f.crashCommitAt(Step::CommitPoint, Fixture::TotalMoves);
    // The new tree stands from the commit point on. The record, not the backup folder, tells that
    // a commit is unfinished, so backups still lying in old must not be put back.
    QVERIFY(!GameContentUpdate::isRecoveryPending(f.game));
    QVERIFY(f.backupExists());
    const InstallResult result = GameContentUpdate::recoverInterruptedUpdate(f.game);
    QVERIFY(result.success);
    COMPARE_TREE(f.gameFiles(), f.newTree);
    // A later rollback (the next run's first step) only clears the backups.
    GameContentUpdate::rollbackFromRecoveryRecord(f.game, f.state);
    COMPARE_TREE(f.gameFiles(), f.newTree);
    QVERIFY(!f.backupExists());
}

void TestContentCommit::interruptedRollbackIsRepeated()
{
    // One for each entry of the change list. The rollback reports a step per entry, even when k is
    // 1 and only the executable had been moved. With j up to 5 at least one entry is left, which
    // makes 9 times 5, or 45, interrupted rollbacks.
    const int entries = 6;
    for (int k = 1; k <= Fixture::TotalMoves; ++k) {
        for (int j = 1; j < entries; ++j) {
            Fixture f;
            f.crashCommitAt(Step::CommitMove, k);
            {
                CrashAt crash(Step::RollbackMove, j);
                try {
                    GameContentUpdate::rollbackFromRecoveryRecord(f.game, f.state);
                    QFAIL("the rollback was not interrupted");
                } catch (const SimulatedCrash &) {
                }
            }
            // The record has to outlast a broken rollback, since the next attempt learns from it
            // what to undo.
            QVERIFY(GameContentUpdate::isRecoveryPending(f.game));
            // Works from the same record again, so entries the first attempt already undid must
            // come through a second pass unchanged.
            GameContentUpdate::rollbackFromRecoveryRecord(f.game, f.state);
            const Tree actual = f.gameFiles();
            QVERIFY2(actual == f.oldTree,
                     qPrintable(QStringLiteral("k=%1 j=%2: %3").arg(k).arg(j).arg(describeDifference(actual, f.oldTree))));
            QVERIFY(!f.recordExists());
        }
    }
}

void TestContentCommit::failedMoveRollsBackBeforeReporting()
{
    Fixture f;
    // The prepared c.txt vanishes before its move, as when a scanner holds it.
    const QString target = f.game + QLatin1String("/sub/deeper/c.txt");
    // Acts after move 4, when the new a.txt is in place and c.txt is next, so move 5 finds nothing
    // to move.
    GameContentTestHooks::setHook([&](Step step, int count) {
        if (step == Step::CommitMove && count == 4)
            QFile::remove(f.staging + QLatin1String("/sub/deeper/c.txt"));
    });
    const QString message = messageOf([&] { f.commit(); });
    // The lambda refers to the local fixture, so it must be gone before that is destroyed.
    GameContentTestHooks::setHook({});
    QCOMPARE(message, QStringLiteral("无法替换游戏文件，请确认游戏已关闭：%1").arg(target));
    // The four finished moves were undone inside commit(), as nothing here calls the rollback.
    COMPARE_TREE(f.gameFiles(), f.oldTree);
    QVERIFY(!f.recordExists());
    QVERIFY(!f.backupExists());
}

void TestContentCommit::failedVerificationRollsBack_data()
{
    QTest::addColumn<QString>("stagedVersion");
    QTest::addColumn<bool>("deleteExecutable");
    QTest::newRow("other version") << QStringLiteral("1.2") << false;
    // 1.10 begins with 1.1, so a comparison of the start alone would let it pass.
    QTest::newRow("version with prefix is normalised but 1.10 is not 1.1") << QStringLiteral("v1.10") << false;
    QTest::newRow("executable deleted") << QStringLiteral("1.1") << true;
}

void TestContentCommit::failedVerificationRollsBack()
{
    QFETCH(QString, stagedVersion);
    QFETCH(bool, deleteExecutable);
    Fixture f;
    writeTree(f.staging, {{QStringLiteral("versions/PowerKestrafen_versions.dll"), stagedVersion.toUtf8()}});
    if (deleteExecutable) {
        // Entry 0 is the executable. It still counts as existing, so this turns its replacement
        // into a deletion, and the staged file goes too so that plan and folder agree.
        f.changes[0].staged = false;
        QFile::remove(f.staging + QLatin1String("/PowerKestrafen.exe"));
    }
    // The check looks at the game after the moves, so the old tree below proves a full rollback.
    QCOMPARE(messageOf([&] { f.commit(); }), QStringLiteral("安装后无法验证游戏主程序和版本"));
    COMPARE_TREE(f.gameFiles(), f.oldTree);
    QVERIFY(!f.recordExists());
}

void TestContentCommit::planThatNoLongerMatchesTouchesNothing()
{
    Fixture f;
    QFile::remove(f.game + QLatin1String("/gone.txt")); // the plan says it exists
    Tree expected = f.oldTree;
    expected.remove(QStringLiteral("gone.txt"));
    // The mismatch has to be found before the first file moves and must leave no record, or this
    // error would leave work to undo.
    QCOMPARE(messageOf([&] { f.commit(); }), QStringLiteral("准备安装后游戏文件发生变化，请重试"));
    COMPARE_TREE(f.gameFiles(), expected);
    QVERIFY(!f.recordExists());

    Fixture g;
    QFile::remove(g.staging + QLatin1String("/a.txt")); // staged file missing
    QCOMPARE(messageOf([&] { g.commit(); }), QStringLiteral("准备安装后游戏文件发生变化，请重试"));
    COMPARE_TREE(g.gameFiles(), g.oldTree);
}

void TestContentCommit::oversizedRecordTouchesNothing()
{
    Fixture f;
    // Deletions of files that do not exist pass the plan check and only grow
    // the record: about 530 bytes each.
    const QString longName = QString(480, QLatin1Char('n'));
    // 26000 entries of about 530 bytes make a record of some 13.8 million bytes. The number at the
    // end keeps the paths distinct.
    for (int i = 0; i < 26000; ++i)
        f.changes.append({longName + QString::number(i), false, false});
    QCOMPARE(messageOf([&] { f.commit(); }), QStringLiteral("游戏更新恢复记录过大"));
    COMPARE_TREE(f.gameFiles(), f.oldTree);
    QVERIFY(!f.recordExists());
}

void TestContentCommit::unusableRecordUndoesNothing_data()
{
    QTest::addColumn<QByteArray>("record");
    // A valid entry for a.txt, whose old copy lies in the backup folder during the test. Placed
    // before the bad entry, it would be restored by a reader that acts on entries before it has
    // checked them all.
    const QByteArray good = R"({"path":"a.txt","existed":true})";

    // The entry itself is valid, but a record has to be an array.
    QTest::newRow("object") << QByteArray(R"({"path":"a.txt","existed":true})");
    QTest::newRow("garbage") << QByteArray("[{\"path\":");
    // Where file names ignore case, both entries mean one file, and they disagree on whether it
    // existed.
    QTest::newRow("same path twice in other case") << "[" + good + R"(,{"path":"A.TXT","existed":false}])";
    // An entry with existed false asks the rollback to delete the file, so this one would remove
    // something from the player's saves.
    QTest::newRow("protected path") << "[" + good + R"(,{"path":"saves/x","existed":false}])";
    QTest::newRow("existed as text") << "[" + good + R"(,{"path":"b.txt","existed":"yes"}])";
    QTest::newRow("climbs out") << "[" + good + R"(,{"path":"../x","existed":false}])";
    QTest::newRow("no path") << "[" + good + R"(,{"existed":false}])";
    QTest::newRow("not an object") << "[" + good + ",3]";
}

void TestContentCommit::unusableRecordUndoesNothing()
{
    // A record that cannot be trusted is refused whole: nothing is restored
    // or deleted on its word. It does not block for good either: it goes,
    // and the game is marked for the full package to mend it.
    QFETCH(QByteArray, record);
    Fixture f;
    f.crashCommitAt(Step::CommitMove, 3); // a.txt is in the backup folder now
    // After move 3 the executable is new, a.txt is absent and the rest is still old.
    const Tree midway = f.gameFiles();
    writeTree(f.state, {{QStringLiteral("pending.json"), record}});

    QCOMPARE(messageOf([&] { GameContentUpdate::rollbackFromRecoveryRecord(f.game, f.state); }), QString());
    COMPARE_TREE(f.gameFiles(), midway); // nothing restored, nothing deleted
    QVERIFY(!f.recordExists());
    QVERIFY(GameContentUpdate::isRepairNeeded(f.game));
    QVERIFY(!GameContentUpdate::isRecoveryPending(f.game));
    QVERIFY(GameContentUpdate::recoverInterruptedUpdate(f.game).success);
    COMPARE_TREE(f.gameFiles(), midway);
}

void TestContentCommit::recoveryWithoutRecordTouchesNothing()
{
    // No Fixture here: it creates the state folder, whose absence is checked at the end.
    QTemporaryDir dir;
    const QString game = dir.path() + QLatin1String("/PowerKestrafen");
    writeTree(game, gameTree(QStringLiteral("1.0"), {}));
    QVERIFY(!GameContentUpdate::isRecoveryPending(game));
    const InstallResult result = GameContentUpdate::recoverInterruptedUpdate(game);
    QVERIFY(result.success);
    QVERIFY(result.message.isEmpty());
    QVERIFY(!QFileInfo::exists(GameContentUpdate::contentStateDirectory(game)));
}

void TestContentCommit::recoveryRespectsLock()
{
    Fixture f;
    f.crashCommitAt(Step::CommitMove, 4);
    const Tree midway = f.gameFiles();
    {
        QLockFile lock(f.state + QLatin1String("/update.lock"));
        // Zero means that age alone never makes the lock stale.
        lock.setStaleLockTime(0);
        QVERIFY(lock.tryLock(0));
        QCOMPARE(GameContentUpdate::recoverInterruptedUpdate(f.game).message,
                 QStringLiteral("游戏更新正在由另一个启动器处理"));
        COMPARE_TREE(f.gameFiles(), midway);
    }
    // The lock ended with the block above, and the refused attempt must have left record and
    // backups whole for this one.
    QVERIFY(GameContentUpdate::recoverInterruptedUpdate(f.game).success);
    COMPARE_TREE(f.gameFiles(), f.oldTree);
}

QTEST_GUILESS_MAIN(TestContentCommit)
#include "tst_contentcommit.moc"
