// The full game package install over an installed game: it keeps what the
// package does not hold, leaves the previous game whole on any failure, a
// cancel or an interruption, and keeps a second launcher out.

#include "install/gamecontentupdate.h"
#include "install/gamepackageinstall.h"
#include "platform/replacejournal.h"
#include "tests/support/zipfixturebuilder.h"
#include "tests/updater/treefixture.h"

#include <QTemporaryDir>
#include <QTest>

using Method = ZipFixtureBuilder::Method;

namespace {

// Both paths start at the folder that holds the game, so one constant serves as the entry name
// inside the archive and as the argument to the install.
const QString GameExe = QStringLiteral("PowerKestrafen/PowerKestrafen.exe");
const QString GameVersion = QStringLiteral("PowerKestrafen/versions/PowerKestrafen_versions.dll");

// Thrown by the step hook to break off an install at a chosen journal boundary. It carries
// nothing, and the install has to turn it into a failed result, since the test reads one.
struct StoppedHere
{
};

// An installed game at 1.0.0 with player files and a neighbouring application, built anew by each
// test in its own temporary folder.
struct Fixture
{
    // Members initialise in declaration order and each path below is built from an earlier one, so
    // this order must stay.
    QTemporaryDir dir;
    QString parent = dir.path() + "/application";
    QString game = parent + "/PowerKestrafen";
    QString state = GameContentUpdate::contentStateDirectory(game);
    int archives = 0;

    Fixture()
    {
        // Modes are part of what the snapshots compare: 0755 here and 0600 on the save differ from
        // the 644 of plain files, so a lost mode fails a test as lost bytes would.
        fixture::writeFile(game + "/PowerKestrafen.exe", "MZ old", 0755);
        fixture::writeFile(game + "/versions/PowerKestrafen_versions.dll", "1.0.0");
        fixture::writeFile(game + "/PowerKestrafenData/level0", "old level");
        fixture::writeFile(game + "/PowerKestrafenData/Mods/mine/mod.json", "player's mod");
        fixture::writeFile(game + "/saves/slot1.dat", "player data", 0600);
        fixture::writeFile(game + "/.tarsenn-game-content.json", "manifest of 1.0.0");
        fixture::writeFile(parent + "/OtherApp/app.exe", "another catalogue application");
    }

    // Covers a replaced file (level0), a new one (level1) and an empty folder (Logs), and leaves
    // out Mods, saves and the content manifest. The default version equals the one install() asks
    // for.
    static ZipFixtureBuilder package(const QByteArray &version = "1.2.3")
    {
        ZipFixtureBuilder zip;
        zip.addDirectory("PowerKestrafen/")
            .addFile(GameExe.toUtf8(), "MZ new")
            .withUnixMode(0755)
            .addFile("PowerKestrafen/PowerKestrafenData/level0", "new level")
            .addFile("PowerKestrafen/PowerKestrafenData/level1", QByteArray(300000, 'x'), Method::Stored)
            .addDirectory("PowerKestrafen/Logs/")
            .addFile(GameVersion.toUtf8(), version);
        return zip;
    }

    // Archives go beside "application", not into it, so they never show up in tree(). The counter
    // gives each its own name, as a test may install twice. QVERIFY returns without a value and
    // can't be used here, hence qFatal.
    QString write(const ZipFixtureBuilder &zip)
    {
        const QString path = dir.path() + QStringLiteral("/package-%1.zip").arg(++archives);
        QString error;
        if (!zip.writeTo(path, &error))
            qFatal("fixture: %s", qPrintable(error));
        return path;
    }

    InstallResult install(const QString &archive, const GamePackageInstallOptions &options = {})
    {
        return installGamePackage(archive, parent, GameExe, GameVersion, "1.2.3", options);
    }

    // Taken from the parent, so the neighbour and anything left beside the game are compared too.
    QMap<QString, QString> tree() const { return fixture::snapshot(parent); }
};

} // namespace

class TestGamePackageInstall : public QObject
{
    Q_OBJECT

private slots:
    void installKeepsWhatThePackageDoesNotHold();
    void cancelStopsBetweenEntriesAndKeepsTheOldGame();
    void interruptedInstallIsUndoneAtTheNextStart_data();
    void interruptedInstallIsUndoneAtTheNextStart();
    void secondLauncherIsKeptOut();
    void packageConflictingWithTheGameChangesNothing();
    void entryInTheStateFolderIsRefused();
};

void TestGamePackageInstall::installKeepsWhatThePackageDoesNotHold()
{
    Fixture f;
    const auto before = f.tree();
    const InstallResult result = f.install(f.write(Fixture::package()));
    QVERIFY2(result.success, qPrintable(result.message));

    // Starting from the old tree makes the comparison strict both ways: a kept file that changed
    // fails it, and so does a stray extra entry.
    QMap<QString, QString> expected = before;
    // An entry reads kind, octal mode, then content in hex: "MZ new" becomes
    // file:755:4d5a206e6577.
    expected.insert("PowerKestrafen/PowerKestrafen.exe", "file:755:" + QByteArray("MZ new").toHex());
    expected.insert("PowerKestrafen/PowerKestrafenData/level0", "file:644:" + QByteArray("new level").toHex());
    expected.insert("PowerKestrafen/PowerKestrafenData/level1", "file:644:" + QByteArray(300000, 'x').toHex());
    // An empty folder of the package, made with the default folder mode.
    expected.insert("PowerKestrafen/Logs", before.value("PowerKestrafen/PowerKestrafenData"));
    expected.insert("PowerKestrafen/versions/PowerKestrafen_versions.dll", "file:644:" + QByteArray("1.2.3").toHex());
    // Mods, saves, the content marker and the neighbour stay; no state folder
    // or staging is left beside the game.
    QCOMPARE(f.tree(), expected);
    QVERIFY(!GameContentUpdate::isRecoveryPending(f.game));
}

void TestGamePackageInstall::cancelStopsBetweenEntriesAndKeepsTheOldGame()
{
    Fixture f;
    const auto before = f.tree();
    std::atomic<bool> cancelled{false};
    GamePackageInstallOptions options;
    options.control.cancelled = &cancelled;
    int filesWritten = 0;
    options.control.afterFile = [&](int done) {
        filesWritten = done;
        cancelled = true; // as when the launcher quits during the unpacking
    };
    const InstallResult result = f.install(f.write(Fixture::package()), options);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("安装已取消"));
    // The package holds four files. The flag is raised after the first, so a higher count would
    // mean the install went on writing after the cancel.
    QCOMPARE(filesWritten, 1);
    QCOMPARE(f.tree(), before);
}

void TestGamePackageInstall::interruptedInstallIsUndoneAtTheNextStart_data()
{
    QTest::addColumn<int>("stopAt");
    // Each stop lies before the commit point, so the old game must come back every time.
    for (int stop : {1, 2, 4, 7, 9}) // 10 is the commit point
        QTest::addRow("stopped at boundary %d", stop) << stop;
}

void TestGamePackageInstall::interruptedInstallIsUndoneAtTheNextStart()
{
    QFETCH(int, stopAt);
    Fixture f;
    const auto before = f.tree();
    int seen = 0;
    // The hook is static and captures locals of this test. The equality test makes it throw once
    // only, at step stopAt.
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) {
        if (++seen == stopAt)
            throw StoppedHere{};
    });
    const InstallResult stopped = f.install(f.write(Fixture::package()));
    // Cleared before the first check, because a failing QVERIFY returns at once and would leave a
    // hook pointing at dead locals.
    ReplaceJournal::setStepHook({});
    QVERIFY(!stopped.success);
    QVERIFY(GameContentUpdate::isRecoveryPending(f.game));
    QVERIFY(isPackageInstallPending(f.game));

    const InstallResult recovered = recoverGameFolder(f.game);
    QVERIFY2(recovered.success, qPrintable(recovered.message));
    QCOMPARE(f.tree(), before);
    QVERIFY(!GameContentUpdate::isRecoveryPending(f.game));
    // And the next install goes through.
    QVERIFY(f.install(f.write(Fixture::package())).success);
    QCOMPARE(fixture::readFile(f.game + "/PowerKestrafen.exe"), QByteArray("MZ new"));
}

void TestGamePackageInstall::secondLauncherIsKeptOut()
{
    Fixture f;
    QVERIFY(QDir().mkpath(f.state));
    ReplaceJournal::Lock other(f.state + "/update.lock");
    QVERIFY(other.tryAcquire());
    // Taken with the lock held, so the state folder and whatever the lock put there count as
    // unchanged.
    const auto before = f.tree();
    const InstallResult result = f.install(f.write(Fixture::package()));
    QCOMPARE(result.message, QStringLiteral("游戏更新正在由另一个启动器处理"));
    QCOMPARE(f.tree(), before);
    QCOMPARE(recoverGameFolder(f.game).message, QStringLiteral("游戏更新正在由另一个启动器处理"));
    // Recovery can succeed only once the lock is free; with nothing to undo it still removes the
    // state folder.
    other.release();
    QVERIFY(recoverGameFolder(f.game).success);
    QVERIFY(!QFileInfo::exists(f.state)); // an empty state folder is not left behind
}

void TestGamePackageInstall::packageConflictingWithTheGameChangesNothing()
{
    Fixture f;
    // The package puts a file where the game has a folder.
    ZipFixtureBuilder zip = Fixture::package();
    // The archive is consistent in itself; the clash appears only against the folder on disk, so
    // the install has to check the installed tree before it changes anything.
    zip.addFile("PowerKestrafen/saves", "a file where the player's folder is");
    const auto before = f.tree();
    const InstallResult result = f.install(f.write(zip));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("游戏目录中的路径与安装包冲突或不安全：PowerKestrafen/saves"));
    QCOMPARE(f.tree(), before);
}

void TestGamePackageInstall::entryInTheStateFolderIsRefused()
{
    Fixture f;
    ZipFixtureBuilder zip = Fixture::package();
    // This entry lies outside the game's top folder, as a sibling of it, and is refused for its
    // path alone, although nothing exists there yet.
    zip.addFile(".PowerKestrafen.tarsenn-content/install.json", "[]");
    const auto before = f.tree();
    const InstallResult result = f.install(f.write(zip));
    QCOMPARE(result.message, QStringLiteral("压缩包包含不安全路径：.PowerKestrafen.tarsenn-content/install.json"));
    QCOMPARE(f.tree(), before);
}

QTEST_GUILESS_MAIN(TestGamePackageInstall)
#include "tst_gamepackageinstall.moc"
