// Safe joins, link refusal, bounded and atomic file I/O, tree removal, the
// installed version and the update lock.

#include "contenttestsupport.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ContentTest;

namespace {

// Turns a thrown GameContentError into its text so a test can compare one string. An empty result
// means the call returned normally, and exceptions of other types pass straight through.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const GameContentError &error) {
        return error.message();
    }
    return {};
}

// The target comes first and need not exist, which the dangling-link case relies on. A failing
// QVERIFY2 returns from this helper alone: the test is marked as failed, but the caller runs on
// without the link.
void makeLink(const QString &target, const QString &link)
{
    QVERIFY2(QFile::link(target, link), qPrintable(link));
}

} // namespace

// The file tests call GameContentUpdate directly on small trees in temporary folders and check
// both the exact message and what is left on disk. The lock tests add a real second process,
// because a lock has to be seen from outside its holder.
class TestContentFiles : public QObject
{
    Q_OBJECT

private slots:
    void joinSafePathRefusesLinksAndEscapes_data();
    void joinSafePathRefusesLinksAndEscapes();
    void readFileBoundedHonoursLimit();
    void writeFileAtomicallyReplacesWhole();
    void removeTreeStopsAtLinks();
    void removeTreeRemovesEverythingElse();
    void installedVersionIsNormalisedAndBounded_data();
    void installedVersionIsNormalisedAndBounded();
    void prepareStateDirectoryRefusesLinkedAncestors();
    void liveLockHolderIsNeverBroken();
    void deadLockHolderIsTakenOver();
    void lockFileNobodyHoldsIsTakenAtOnce();

private:
    // Shared by all slots and data rows, so files left by one test are still there for the next.
    // Tests that use it keep to their own names: outside, bounded.bin and atomic.txt. Tests that
    // need an empty folder create their own.
    QTemporaryDir m_dir;
};

// An empty message means the path is accepted. A bad folder on the way is reported by its absolute
// path, hence the %1, while a bad last part or a malformed path is reported by the relative path
// as it was given.
void TestContentFiles::joinSafePathRefusesLinksAndEscapes_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("message"); // %1 = base folder

    QTest::newRow("plain file") << QStringLiteral("dir/file.txt") << QString();
    // Neither dir/new nor the file exists, so parts that are not there yet must be accepted, or no
    // new file could ever be placed.
    QTest::newRow("missing file") << QStringLiteral("dir/new/file.txt") << QString();
    QTest::newRow("linked folder") << QStringLiteral("linkdir/file.txt")
                                   << QStringLiteral("游戏更新目录不安全：%1/linkdir");
    // The message stops at the link itself and leaves out the trailing x, so the walk has to check
    // folder by folder from the base downwards.
    QTest::newRow("linked folder deeper") << QStringLiteral("dir/inner/linkdir/x")
                                          << QStringLiteral("游戏更新目录不安全：%1/dir/inner/linkdir");
    QTest::newRow("file as folder") << QStringLiteral("dir/file.txt/x")
                                    << QStringLiteral("游戏更新目录不安全：%1/dir/file.txt");
    // This link leads to a file inside the same base folder, so it is refused for being a link and
    // not for where it points.
    QTest::newRow("linked file") << QStringLiteral("dir/linkfile")
                                 << QStringLiteral("游戏更新文件不安全：dir/linkfile");
    // QFileInfo::exists() follows links and reports false here, so a check built on it alone would
    // take the dangling link for a missing file and accept it.
    QTest::newRow("dangling link") << QStringLiteral("dir/dangling")
                                   << QStringLiteral("游戏更新文件不安全：dir/dangling");
    QTest::newRow("folder as file") << QStringLiteral("dir/inner") << QStringLiteral("游戏更新文件不安全：dir/inner");
    // One step down and two up ends one level above the base folder.
    QTest::newRow("parent segment") << QStringLiteral("dir/../../x") << QStringLiteral("游戏更新文件不安全：dir/../../x");
    QTest::newRow("empty segment") << QStringLiteral("dir//x") << QStringLiteral("游戏更新文件不安全：dir//x");
}

void TestContentFiles::joinSafePathRefusesLinksAndEscapes()
{
    QFETCH(QString, relative);
    QFETCH(QString, message);

    // Each row gets a fresh base folder, because the links below could not be created a second
    // time under the same names. The outside folder lives in m_dir, so a link to it really leaves
    // the base.
    QTemporaryDir dir;
    const QString base = dir.path();
    const QString outside = m_dir.path() + QLatin1String("/outside");
    QDir().mkpath(outside);
    writeTree(base, {{QStringLiteral("dir/file.txt"), "x"}, {QStringLiteral("dir/inner/keep"), "y"}});
    makeLink(outside, base + QLatin1String("/linkdir"));
    makeLink(outside, base + QLatin1String("/dir/inner/linkdir"));
    makeLink(base + QLatin1String("/dir/file.txt"), base + QLatin1String("/dir/linkfile"));
    makeLink(base + QLatin1String("/nowhere"), base + QLatin1String("/dir/dangling"));

    QString joined;
    const QString actual = messageOf([&] { joined = GameContentUpdate::joinSafePath(base, relative); });
    // Only messages that name the base folder carry the marker.
    QCOMPARE(actual, message.contains(QLatin1String("%1")) ? message.arg(base) : message);
    // The lambda assigns joined only when nothing was thrown. The accepted result is the plain
    // concatenation, with no links resolved or segments rewritten.
    if (message.isEmpty())
        QCOMPARE(joined, base + QLatin1Char('/') + relative);
}

// The limit is inclusive: 100 bytes pass with a limit of 100. With 99 the call fails as a whole
// instead of returning the first 99 bytes, and a missing file gives the same message.
void TestContentFiles::readFileBoundedHonoursLimit()
{
    const QString path = m_dir.path() + QLatin1String("/bounded.bin");
    writeTree(m_dir.path(), {{QStringLiteral("bounded.bin"), pattern(100, 1)}});
    QCOMPARE(GameContentUpdate::readFileBounded(path, 100), pattern(100, 1));
    QCOMPARE(messageOf([&] { GameContentUpdate::readFileBounded(path, 99); }),
             QStringLiteral("无法读取游戏更新文件：%1").arg(path));
    const QString missing = m_dir.path() + QLatin1String("/missing.bin");
    QCOMPARE(messageOf([&] { GameContentUpdate::readFileBounded(missing, 99); }),
             QStringLiteral("无法读取游戏更新文件：%1").arg(missing));
}

// The first text has 21 bytes and the second 6, so overwriting in place without truncating would
// leave 15 old bytes behind and fail the comparison.
void TestContentFiles::writeFileAtomicallyReplacesWhole()
{
    const QString path = m_dir.path() + QLatin1String("/atomic.txt");
    GameContentUpdate::writeFileAtomically(path, "first version, longer");
    GameContentUpdate::writeFileAtomically(path, "second");
    QCOMPARE(readTree(m_dir.path()).value(QStringLiteral("atomic.txt")), QByteArray("second"));
    // No temporary file stays behind.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("atomic.txt*")}, QDir::Files | QDir::Hidden).size(), 1);

    // The parent folders do not exist: the write must report this and not create them.
    const QString unwritable = m_dir.path() + QLatin1String("/no/such/folder/file");
    QCOMPARE(messageOf([&] { GameContentUpdate::writeFileAtomically(unwritable, "x"); }),
             QStringLiteral("无法写入游戏更新文件：%1").arg(unwritable));
}

void TestContentFiles::removeTreeStopsAtLinks()
{
    QTemporaryDir dir;
    const QString victim = dir.path() + QLatin1String("/victim");
    writeTree(victim, {{QStringLiteral("precious.txt"), "keep me"}});
    const QString tree = dir.path() + QLatin1String("/tree");
    // The link sits one level down, so it is found only once the removal has descended into sub.
    writeTree(tree, {{QStringLiteral("sub/a.txt"), "a"}});
    makeLink(victim, tree + QLatin1String("/sub/link"));

    QCOMPARE(messageOf([&] { GameContentUpdate::removeTreeWithoutLinks(tree); }),
             QStringLiteral("游戏暂存目录含有链接"));
    // The link was neither followed nor deleted.
    QCOMPARE(readTree(victim).value(QStringLiteral("precious.txt")), QByteArray("keep me"));
    // isSymLink() looks at the link itself, whereas an existence check would follow it and say
    // nothing about the link.
    QVERIFY(QFileInfo(tree + QLatin1String("/sub/link")).isSymLink());

    // A linked folder itself is refused before anything is listed.
    makeLink(victim, dir.path() + QLatin1String("/linked"));
    // A link at the top gives the folder message with its path, unlike a link found inside the
    // tree, which gives the staging message without one.
    QCOMPARE(messageOf([&] { GameContentUpdate::removeTreeWithoutLinks(dir.path() + QLatin1String("/linked")); }),
             QStringLiteral("游戏更新目录不安全：%1/linked").arg(dir.path()));
    QVERIFY(QFile::exists(victim + QLatin1String("/precious.txt")));

    // The quiet form swallows the failure and leaves the link alone too.
    GameContentUpdate::removeTreeQuietly(tree);
    QVERIFY(QFile::exists(victim + QLatin1String("/precious.txt")));
}

// The tree holds a hidden folder, nested folders and an empty file. A listing that skipped hidden
// names would leave .hidden behind, and the top folder could then not be removed.
void TestContentFiles::removeTreeRemovesEverythingElse()
{
    QTemporaryDir dir;
    const QString tree = dir.path() + QLatin1String("/tree");
    writeTree(tree, {{QStringLiteral(".hidden/a"), "a"}, {QStringLiteral("b/c/d"), "d"}, {QStringLiteral("e"), ""}});
    GameContentUpdate::removeTreeWithoutLinks(tree);
    QVERIFY(!QFileInfo::exists(tree));
    // A missing folder is fine.
    GameContentUpdate::removeTreeWithoutLinks(tree);
}

void TestContentFiles::installedVersionIsNormalisedAndBounded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("version");

    QTest::newRow("plain") << QByteArray("1.2.3") << QStringLiteral("1.2.3");
    // The upper-case prefix and both line-end bytes go, which leaves 5 of the 8 bytes.
    QTest::newRow("prefix and newline") << QByteArray("V1.4.2\r\n") << QStringLiteral("1.4.2");
    // The byte order mark stands before the v, so it has to be dropped first or the prefix would
    // not be found at the start.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFv2.0") << QStringLiteral("2.0");
    QTest::newRow("64 bytes") << QByteArray(64, '1') << QString(64, QLatin1Char('1'));
    // One byte over the limit gives an empty version, not the first 64 digits.
    QTest::newRow("65 bytes") << QByteArray(65, '1') << QString();
}

void TestContentFiles::installedVersionIsNormalisedAndBounded()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    QTemporaryDir dir;
    writeTree(dir.path(), {{QStringLiteral("versions/PowerKestrafen_versions.dll"), content}});
    QCOMPARE(GameContentUpdate::installedGameVersion(dir.path()), version);

    // Without a version file the result is the same empty string as for an oversized one, so
    // callers cannot tell the two cases apart by it.
    QTemporaryDir empty;
    QCOMPARE(GameContentUpdate::installedGameVersion(empty.path()), QString());
}

// The game folder itself is real, but the path to it runs through a link. Checking just the last
// folder would miss that, so the ancestors have to be checked too.
void TestContentFiles::prepareStateDirectoryRefusesLinkedAncestors()
{
    QTemporaryDir dir;
    const QString real = dir.path() + QLatin1String("/real");
    QDir().mkpath(real + QLatin1String("/PowerKestrafen"));
    makeLink(real, dir.path() + QLatin1String("/linked"));

    const QString viaLink = dir.path() + QLatin1String("/linked/PowerKestrafen");
    QCOMPARE(messageOf([&] {
                 GameContentUpdate::prepareStateDirectory(viaLink, GameContentUpdate::contentStateDirectory(viaLink));
             }),
             QStringLiteral("游戏更新目录不安全：%1/linked").arg(dir.path()));
    // Looked up through the real path, since a state folder created by way of the link would have
    // landed here.
    QVERIFY(!QFileInfo::exists(real + QLatin1String("/.PowerKestrafen.tarsenn-content")));

    // A state folder that is a file is refused, not replaced, and named for the
    // player to remove.
    const QString game = real + QLatin1String("/PowerKestrafen");
    const QString state = GameContentUpdate::contentStateDirectory(game);
    writeTree(real, {{QStringLiteral(".PowerKestrafen.tarsenn-content"), "not a folder"}});
    QCOMPARE(messageOf([&] { GameContentUpdate::prepareStateDirectory(game, state); }),
             QStringLiteral("%1 不是启动器可以安全使用的位置，请删除它后重试").arg(state));
    QFile::remove(state);
    GameContentUpdate::prepareStateDirectory(game, state);
    QVERIFY(QFileInfo(state).isDir());
}

void TestContentFiles::liveLockHolderIsNeverBroken()
{
    QTemporaryDir dir;
    const QString game = dir.path() + QLatin1String("/PowerKestrafen");
    writeTree(game, gameTree(QStringLiteral("1.0"), {}));
    const QString state = GameContentUpdate::contentStateDirectory(game);
    QDir().mkpath(state);
    // This record is what makes a recovery pending. Its list is empty, so the test concerns the
    // lock and not the moving of files.
    writeTree(state, {{QStringLiteral("pending.json"), "[]"}});

    // Another process holds the lock, and has held it for a long time.
    auto holder = startLockHolder(state + QLatin1String("/update.lock"));
    QVERIFY(holder);
    // An hour-old modification time would make a lock that expires by age look abandoned. The
    // holder is still running, so age must not count.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    QFile lockFile(state + QLatin1String("/update.lock"));
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    QVERIFY(lockFile.setFileTime(longAgo, QFileDevice::FileModificationTime));
    lockFile.close();

    // Stays false, so cancelling cannot be the reason the install stops. The two empty sources do
    // not matter either, as the busy lock has to end the run first.
    const std::atomic<bool> cancelled{false};
    const QString busy = QStringLiteral("游戏更新正在由另一个启动器处理");
    const InstallResult update = GameContentUpdate::install(game, QStringLiteral("1.1"), {}, {}, cancelled);
    QCOMPARE(update.message, busy);
    const InstallResult recovery = GameContentUpdate::recoverInterruptedUpdate(game);
    QCOMPARE(recovery.message, busy);
    QVERIFY(GameContentUpdate::isRecoveryPending(game)); // the record stays for the holder
    QVERIFY(QFileInfo::exists(state + QLatin1String("/update.lock")));

    // A lock held inside this process counts the same.
    holder->kill();
    holder->waitForFinished(TestSupport::kEventWaitMs);
    // The killed holder's lock file is still there and QLockFile takes it over because its process
    // is gone. A stale time of 0 keeps this new lock from expiring by age, and tryLock(0) does not
    // wait.
    QLockFile own(state + QLatin1String("/update.lock"));
    own.setStaleLockTime(0);
    QVERIFY(own.tryLock(0));
    QCOMPARE(GameContentUpdate::recoverInterruptedUpdate(game).message, busy);
}

void TestContentFiles::deadLockHolderIsTakenOver()
{
    QTemporaryDir dir;
    const QString game = dir.path() + QLatin1String("/PowerKestrafen");
    writeTree(game, gameTree(QStringLiteral("1.0"), {}));
    const QString state = GameContentUpdate::contentStateDirectory(game);
    QDir().mkpath(state);
    writeTree(state, {{QStringLiteral("pending.json"), "[]"}});

    auto holder = startLockHolder(state + QLatin1String("/update.lock"));
    QVERIFY(holder);
    holder->kill(); // SIGKILL: the lock file stays behind
    // The process must be gone before recovery tries the lock, otherwise the test would race
    // against the dying holder.
    QVERIFY(holder->waitForFinished(TestSupport::kEventWaitMs));
    // Confirms the setup: without a leftover lock file there would be nothing to take over.
    QVERIFY(QFileInfo::exists(state + QLatin1String("/update.lock")));

    const InstallResult recovery = GameContentUpdate::recoverInterruptedUpdate(game);
    QVERIFY2(recovery.success, qPrintable(recovery.message));
    QVERIFY(!GameContentUpdate::isRecoveryPending(game));
    QVERIFY(!QFileInfo::exists(state + QLatin1String("/update.lock"))); // released afterwards
}

void TestContentFiles::lockFileNobodyHoldsIsTakenAtOnce()
{
    // The lock is the holder's flock, which ends with the holder: a lock
    // file left empty by a process killed while creating it, or one naming
    // a process, is no reason to wait.
    QTemporaryDir dir;
    const QString game = dir.path() + QLatin1String("/PowerKestrafen");
    writeTree(game, gameTree(QStringLiteral("1.0"), {}));
    const QString state = GameContentUpdate::contentStateDirectory(game);
    QDir().mkpath(state);
    writeTree(state, {{QStringLiteral("pending.json"), "[]"}, {QStringLiteral("update.lock"), ""}});

    // Called once, with no retry loop, so an implementation that waits for an empty lock file to
    // age would fail here.
    const InstallResult recovery = GameContentUpdate::recoverInterruptedUpdate(game);
    QVERIFY2(recovery.success, qPrintable(recovery.message));
    QVERIFY(!GameContentUpdate::isRecoveryPending(game));
    QVERIFY(!QFileInfo::exists(state + QLatin1String("/update.lock")));
}

// The guiless main creates a QCoreApplication, so no display is needed. The test class is declared
// in this .cpp, which is why its moc file has to be included after it.
QTEST_GUILESS_MAIN(TestContentFiles)
#include "tst_contentfiles.moc"
