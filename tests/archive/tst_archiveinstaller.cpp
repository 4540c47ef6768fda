/*
 * Builds ZIP archives on the fly, runs installArchive, installGamePackage and the version-reading
 * helpers on them, and checks both the returned message and what is then on disk. init() hands
 * each test row a fresh destination path, archivePath() writes the fixture into the shared
 * temporary folder, and tree() or snapshot() reads the destination back for comparison. A single
 * counter numbers archives, destinations and other scratch paths, so rows cannot meet each other's
 * files. Messages are compared word for word, so new wording in the installer has to be carried
 * over here. The tests need Linux, since they use /proc, renameat2 and /dev/zero.
 */
#include "install/archiveinstaller.h"
#include "install/gamepackageinstall.h"
#include "tests/support/eventwait.h"
#include "tests/support/zipfixturebuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Method = ZipFixtureBuilder::Method;
using Corruption = ZipFixtureBuilder::Corruption;

namespace {

// These two paths are passed to installGamePackage as the required executable and version file.
// Their case matters: gameContract expects a refusal when the package spells the executable in
// another case.
const QString GameExe = QStringLiteral("PowerKestrafen/PowerKestrafen.exe");
const QString GameVersion = QStringLiteral("PowerKestrafen/versions/PowerKestrafen_versions.dll");

// A file that cannot be opened yields a marker text, not an empty array, so a missing file cannot
// pass for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Creates the parent folders as well, so tests can place a file deep inside a destination that
// does not exist yet. The result of mkpath is not looked at, because a missing folder makes the
// open fail. A short write also returns false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Every path below root, relative, sorted; folders end with "/".
QStringList tree(const QString &root)
{
    QStringList result;
    // Hidden is needed because the installer's part files start with a dot; without it a leftover
    // would not show up in the comparisons. System adds entries such as broken links and pipes.
    // Links to folders are listed but not entered, as FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isDir() follows links, so the isSymLink() test keeps a link to a folder from being
        // listed with a slash as if it were a real folder.
        result.append(QDir(root).relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : ""));
    }
    // Sorting is by character code, and the expected lists must be written in that order: a folder
    // comes before its content, "PowerKestrafen.exe" before "PowerKestrafenData/" because "." is
    // lower than "D", and capitals before small letters.
    result.sort();
    return result;
}

// The generator is seeded, so a test can produce the same block again instead of keeping it:
// leftoversOfAKilledRunAreRemoved builds its 64 KiB a second time to check the installed file.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// A package that satisfies the game contract, to which tests add their twist.
ZipFixtureBuilder gamePackage(const QByteArray &version = "1.2.3")
{
    // withUnixMode applies to the entry added just before it, so its place in the chain matters.
    // Callers go on adding to the returned builder, which puts their entries behind a complete and
    // valid package.
    ZipFixtureBuilder zip;
    zip.addDirectory("PowerKestrafen/")
        .addFile(GameExe.toUtf8(), "MZ game")
        .withUnixMode(0755)
        .addFile(GameVersion.toUtf8(), version)
        .addFile("PowerKestrafen/PowerKestrafenData/level0", "level data");
    return zip;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// fills the table for the slot of the same name, which then runs once for each row, with init()
// called before each of them.
class TestArchiveInstaller : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void unsafeEntryNames_data();
    void unsafeEntryNames();
    void unsafeEntryStopsBothInstallsBeforeWriting_data();
    void unsafeEntryStopsBothInstallsBeforeWriting();
    void dotDotInsideNameIsWrittenAtCleanedPath();

    void archiveRefusals_data();
    void archiveRefusals();
    void destinationCannotBeCreated();

    void installsFilesFoldersAndPermissions();
    void directoryOnlyArchive();
    void legacyCodePageNameDecoded();
    void backslashNamesBecomeFolders();
    void replacesExistingFileWholly();
    void largeEntryStreamsThroughSeveralBlocks();

    void sizeTestedBeforeCrc_data();
    void sizeTestedBeforeCrc();
    void badCrcKeepsEarlierFilesAndNeverReachesTarget();
    void damagedDataRefused();
    void oversizedEntryRefusedBeforeAnythingIsWritten();
    void extractionStopsWhenCancelled();
    void workersWriteWhatOneWriterWrites_data();
    void workersWriteWhatOneWriterWrites();
    void workerFailureLeavesWhatOneWriterLeaves_data();
    void workerFailureLeavesWhatOneWriterLeaves();
    void cancelStopsEveryWorker();
    void linkInsideDestinationRefused();
    void fileOverFolderRefused();
    void leftoversOfAKilledRunAreRemoved();
    void leftoverWhoseNumberWasTakenAgainIsRemoved();

    void gameContract_data();
    void gameContract();
    void gamePackageInstalls();
    void gamePackageRefusalWritesNothing();
    void failedGameExtractionKeepsPreviousGame_data();
    void failedGameExtractionKeepsPreviousGame();

    void readPackageGameVersion_data();
    void readPackageGameVersion();

    void stripVersionPrefix_data();
    void stripVersionPrefix();
    void readVersionFile_data();
    void readVersionFile();
    void versionFileSwappedForAPipeNeverBlocks();

private:
    QString archivePath(const ZipFixtureBuilder &zip);
    // Path -> content and mode of every file below root ("/" for folders).
    static QMap<QString, QByteArray> snapshot(const QString &root);
    // Lives as long as the test object, so the files of all rows gather in it and are removed
    // together at the end.
    QTemporaryDir m_dir;
    // Only a path: init() does not create the folder, so a test can prove that a refused install
    // wrote nothing by checking that it still does not exist.
    QString m_dest;
    // Shared by archives, destinations and other scratch names; it only ever goes up, so a number
    // is not used twice.
    int m_archives = 0;
};

// A fixture that cannot be written ends the whole program through qFatal. QVERIFY is no choice
// here, because on failure it returns without a value, which a function returning QString does not
// allow.
QString TestArchiveInstaller::archivePath(const ZipFixtureBuilder &zip)
{
    const QString path = m_dir.filePath(QStringLiteral("archive-%1.zip").arg(++m_archives));
    QString error;
    if (!zip.writeTo(path, &error))
        qFatal("fixture: %s", qPrintable(error));
    return path;
}

// Turns a folder into a map that one QCOMPARE can check for names, modes and content at once. A
// folder has an empty value; a file has its mode in octal, a colon and its bytes, so a regular
// file of mode 0600 holding "the end" becomes "100600:the end".
QMap<QString, QByteArray> TestArchiveInstaller::snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    for (const QString &path : tree(root)) {
        if (path.endsWith(u'/')) {
            files.insert(path, {});
            continue;
        }
        // lstat describes a link itself, not its target, so a link in place of a file changes the
        // recorded mode. The structure starts zeroed, so a failed call records mode 0 instead of
        // stray memory.
        struct stat st {};
        ::lstat(QFile::encodeName(root + u'/' + path).constData(), &st);
        files.insert(path, QByteArray::number(st.st_mode, 8) + ':' + readAll(root + u'/' + path));
    }
    return files;
}

// Runs before each row, not just once for each test function. Tests that need something in the
// destination beforehand create it themselves, mostly through writeFile.
void TestArchiveInstaller::init()
{
    QVERIFY(m_dir.isValid());
    m_dest = m_dir.filePath(QStringLiteral("dest-%1").arg(++m_archives));
}

// The rows fix how a name is judged: backslashes count as separators and dot segments are resolved
// first. "a/../../x" becomes "../x" and leaves the destination, while "a/../b.txt" becomes "b.txt"
// and stays. A colon counts only after a single leading letter, as in "C:x"; "ab:c" is an ordinary
// name. Two dots matter only as a whole segment, so "..b" and "...x" pass.
void TestArchiveInstaller::unsafeEntryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("symLink");
    QTest::addColumn<bool>("unsafe");

    QTest::newRow("parent") << "../x" << false << true;
    QTest::newRow("parent with backslash") << "..\\evil.dll" << false << true;
    QTest::newRow("only parent") << ".." << false << true;
    QTest::newRow("climbs after cleaning") << "a/../../x" << false << true;
    QTest::newRow("absolute") << "/x" << false << true;
    QTest::newRow("absolute with backslash") << "\\x" << false << true;
    QTest::newRow("drive") << "C:/x" << false << true;
    QTest::newRow("drive with backslash") << "C:\\x" << false << true;
    QTest::newRow("drive relative") << "C:x" << false << true;
    QTest::newRow("UNC") << "\\\\server\\share\\x" << false << true;
    QTest::newRow("empty") << "" << false << true;
    // The name is harmless here; the link flag alone makes the entry unsafe.
    QTest::newRow("symbolic link") << "link" << true << true;
    QTest::newRow("dot dot inside") << "a/../b.txt" << false << false;
    QTest::newRow("plain") << "a/b.txt" << false << false;
    QTest::newRow("dots in name") << "a/..b/c..d" << false << false;
    QTest::newRow("three dots is a name") << "...x" << false << false;
    QTest::newRow("colon later") << "ab:c" << false << false;
    QTest::newRow("current folder") << "./a" << false << false;
}

// Asks the predicate directly, without an archive, so that names can be tried which a ZIP writer
// might not store as given.
void TestArchiveInstaller::unsafeEntryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, symLink);
    QFETCH(bool, unsafe);

    ArchiveEntry entry;
    entry.path = name;
    entry.isSymLink = symLink;
    // The two flags are kept opposite, so an entry never claims to be a file and a link at once.
    entry.isFile = !symLink;
    QCOMPARE(isUnsafeArchiveEntry(entry), unsafe);
}

void TestArchiveInstaller::unsafeEntryStopsBothInstallsBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("symLink");

    QTest::newRow("parent with backslash") << QByteArray("..\\evil.dll") << false;
    QTest::newRow("parent") << QByteArray("../evil.dll") << false;
    QTest::newRow("absolute") << QByteArray("/x") << false;
    QTest::newRow("drive") << QByteArray("C:/x") << false;
    QTest::newRow("drive relative") << QByteArray("C:x") << false;
    QTest::newRow("symbolic link") << QByteArray("PowerKestrafen/link") << true;
}

// The package is valid apart from one entry, and valid entries stand on both sides of it. That the
// destination does not even exist afterwards shows that the whole list is judged before the first
// folder is made. Both installs can share m_dest because the first one must leave nothing there.
void TestArchiveInstaller::unsafeEntryStopsBothInstallsBeforeWriting()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, symLink);

    ZipFixtureBuilder zip = gamePackage();
    if (symLink)
        zip.addSymlink(name, "/etc/passwd");
    else
        zip.addFile(name, "evil");
    zip.addFile("PowerKestrafen/after.txt", "after");
    const QString archive = archivePath(zip);
    // The message quotes the name as the archive stores it, so the backslash in "..\evil.dll" is
    // kept and not turned into a slash.
    const QString expected = QStringLiteral("压缩包包含不安全路径：%1").arg(QString::fromUtf8(name));

    InstallResult result = installArchive(archive, m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, expected);
    QVERIFY(!QFileInfo::exists(m_dest));

    result = installGamePackage(archive, m_dest, GameExe, GameVersion, QStringLiteral("1.2.3"));
    QVERIFY(!result.success);
    QCOMPARE(result.message, expected);
    QVERIFY(!QFileInfo::exists(m_dest));
    // m_dest lies directly in m_dir, so this is where "../evil.dll" would have landed.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("evil.dll"))));
}

// The name is resolved before folders are made: only b.txt appears, and no empty folder "a" is
// left from the segment that was cancelled.
void TestArchiveInstaller::dotDotInsideNameIsWrittenAtCleanedPath()
{
    const QString archive = archivePath(ZipFixtureBuilder().addFile("a/../b.txt", "bee"));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), QStringList{QStringLiteral("b.txt")});
    QCOMPARE(readAll(m_dest + "/b.txt"), QByteArray("bee"));
}

// Both installs must give these messages, so archiveRefusals runs them one after the other. The
// last row is the smallest valid ZIP: a 4-byte signature and 18 zero bytes make the 22-byte end
// record, which can be read but lists nothing.
void TestArchiveInstaller::archiveRefusals_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << QByteArray() << QStringLiteral("下载的压缩包不存在");
    // QByteArray("") is empty but not null, so this row writes a file of zero bytes, while the
    // default-constructed array above writes no file.
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("压缩包无法读取或格式不正确");
    QTest::newRow("not a zip") << QByteArray("this is not an archive at all, just text")
                               << QStringLiteral("压缩包无法读取或格式不正确");
    // End of central directory record with no entries.
    QTest::newRow("no entries") << QByteArray("PK\x05\x06" + QByteArray(18, '\0'))
                                << QStringLiteral("压缩包内容为空");
}

void TestArchiveInstaller::archiveRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QString archive = m_dir.filePath(QStringLiteral("refused-%1.zip").arg(++m_archives));
    if (!content.isNull())
        QVERIFY(writeFile(archive, content));

    InstallResult result = installArchive(archive, m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    // The game install reports the general fault and not a breach of the game contract, so an
    // empty or unreadable archive must be refused before the contract is looked at.
    result = installGamePackage(archive, m_dest, GameExe, GameVersion, QStringLiteral("1.2.3"));
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    QVERIFY(!QFileInfo::exists(m_dest));
}

void TestArchiveInstaller::destinationCannotBeCreated()
{
    const QString archive = archivePath(ZipFixtureBuilder().addFile("a.txt", "a"));
    // A plain file in the middle of the path makes creating the folder fail for each user, root
    // included, which a folder without write permission would not do.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QVERIFY(writeFile(blocker, "a file where a folder should be"));

    const InstallResult result = installArchive(archive, blocker + "/sub");
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("无法创建安装目录"));

    const InstallResult game = installGamePackage(archivePath(gamePackage()), blocker + "/sub", GameExe, GameVersion,
                                                  QStringLiteral("1.2.3"));
    QCOMPARE(game.message, QStringLiteral("无法创建安装目录"));
}

// Folders come about in two ways here: "bin" and "empty/nested" have entries of their own, while
// "deep/er" exists only as part of a file's path and must be created for it. "zero.bin" has no
// data and must still appear.
void TestArchiveInstaller::installsFilesFoldersAndPermissions()
{
    ZipFixtureBuilder zip;
    zip.addDirectory("bin")
        .addDirectory("empty/nested")
        .addFile("bin/tool", "#!/bin/sh\n")
        .withUnixMode(0755)
        .addFile("bin/setid", "x")
        .withUnixMode(06755)
        .addFile("readme.txt", "hello", Method::Stored)
        .withUnixMode(0644)
        .addFile("deep/er/file.dat", "deep")
        .addFile("zero.bin", "");
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());

    QCOMPARE(tree(m_dest), (QStringList{"bin/", "bin/setid", "bin/tool", "deep/", "deep/er/", "deep/er/file.dat",
                                        "empty/", "empty/nested/", "readme.txt", "zero.bin"}));
    QCOMPARE(readAll(m_dest + "/bin/tool"), QByteArray("#!/bin/sh\n"));
    QCOMPARE(readAll(m_dest + "/readme.txt"), QByteArray("hello"));
    QCOMPARE(readAll(m_dest + "/deep/er/file.dat"), QByteArray("deep"));
    QCOMPARE(QFileInfo(m_dest + "/zero.bin").size(), 0);

    QVERIFY(QFileInfo(m_dest + "/bin/tool").isExecutable());
    QVERIFY(!QFileInfo(m_dest + "/readme.txt").isExecutable());
    QVERIFY(QFileInfo(m_dest + "/readme.txt").permission(QFileDevice::WriteOwner));
    struct stat st;
    // Qt's permission flags do not include the set-id bits, so plain stat is needed. The entry
    // asks for 06755; the mask 07000 must give 0 while the owner's execute bit from 0755 is kept.
    QCOMPARE(::stat(QFile::encodeName(m_dest + "/bin/setid").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07000, 0u); // set-id bits never come from an archive
    QVERIFY(st.st_mode & S_IXUSR);
}

// An archive with folders but no files counts as having content and succeeds, unlike the archive
// without entries in archiveRefusals. "c" is given without a slash and must still become a folder.
void TestArchiveInstaller::directoryOnlyArchive()
{
    const QString archive = archivePath(ZipFixtureBuilder().addDirectory("a/").addDirectory("a/b/").addDirectory("c"));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), (QStringList{"a/", "a/b/", "c/"}));
}

void TestArchiveInstaller::legacyCodePageNameDecoded()
{
    // "测试.txt" in GB18030, as Chinese Windows tools store names.
    const QByteArray gbName = QByteArray::fromHex("b2e2cad4") + ".txt";
    // The entry is marked as CP437, the ZIP default for names not declared as UTF-8, yet its bytes
    // are GB18030. Decoding them as marked would give a different file name.
    const QString archive = archivePath(ZipFixtureBuilder().addFile(gbName, "gb").withNameEncoding(
        ZipFixtureBuilder::NameEncoding::Cp437));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), QStringList{QStringLiteral("测试.txt")});
}

// On Linux a backslash is a legal character in a file name, so without conversion this would
// install as one file with a strange name and no folders.
void TestArchiveInstaller::backslashNamesBecomeFolders()
{
    const QString archive = archivePath(ZipFixtureBuilder().addFile("dir\\sub\\file.txt", "w"));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), (QStringList{"dir/", "dir/sub/", "dir/sub/file.txt"}));
}

void TestArchiveInstaller::replacesExistingFileWholly()
{
    // The old file is much longer than the new one: 1000 bytes against 3. Writing over it without
    // truncating or replacing it would leave 997 old bytes behind the new text.
    QVERIFY(writeFile(m_dest + "/data.txt", QByteArray(1000, 'o')));
    const QString archive = archivePath(ZipFixtureBuilder().addFile("data.txt", "new"));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(readAll(m_dest + "/data.txt"), QByteArray("new"));
    QCOMPARE(tree(m_dest), QStringList{QStringLiteral("data.txt")}); // no temporary file left behind
}

// The first entry holds 40 blocks of 65536 bytes and a 4-byte tail, 2621444 bytes in all, so its
// end does not fall on a 64 KiB boundary. The small files at the end would come out wrong if the
// reader lost its place in the archive after the large ones.
void TestArchiveInstaller::largeEntryStreamsThroughSeveralBlocks()
{
    // Repeated noise: well past one extraction block, yet small once deflated.
    const QByteArray block = noise(64 * 1024, 7);
    QByteArray deflated;
    for (int i = 0; i < 40; ++i)
        deflated += block;
    deflated += "tail";
    // Stored noise spans several blocks of the archive itself, and the small
    // entries after it lie beyond them.
    const QByteArray stored = noise(2 * 1024 * 1024 + 12345, 8);
    ZipFixtureBuilder zip;
    zip.addFile("big.bin", deflated).addFile("stored.bin", stored, Method::Stored);
    for (int i = 0; i < 5; ++i)
        zip.addFile(QByteArray("after/") + QByteArray::number(i), QByteArray::number(i * 7));
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(readAll(m_dest + "/big.bin") == deflated);
    QVERIFY(readAll(m_dest + "/stored.bin") == stored);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(readAll(m_dest + "/after/" + QString::number(i)), QByteArray::number(i * 7));
}

// The message takes the name, the listed size and the real size, in that order. The entry really
// holds 10 bytes, so a listed 20 must be reported as 20 against 10, and a listed 4 as 4 against
// 10. The second case needs the real length, so reporting just the first surplus byte, as 5, would
// fail.
void TestArchiveInstaller::sizeTestedBeforeCrc_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<QString>("expected");

    const QString message = QStringLiteral("解压文件大小不正确：%1（应为 %2 字节，实际为 %3 字节）");
    // The CRC-32 still describes the real bytes; only the listed size is off.
    QTest::newRow("listed larger, deflated") << int(Method::Deflated) << 20u << message.arg("b.txt").arg(20).arg(10);
    QTest::newRow("listed smaller, deflated") << int(Method::Deflated) << 4u << message.arg("b.txt").arg(4).arg(10);
}

void TestArchiveInstaller::sizeTestedBeforeCrc()
{
    QFETCH(int, method);
    QFETCH(quint32, declared);
    QFETCH(QString, expected);

    ZipFixtureBuilder zip;
    zip.addFile("a.txt", "first")
        .addFile("b.txt", "0123456789", Method(method))
        .withCorruption(Corruption::DeclaredSize, declared)
        .addFile("c.txt", "third");
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, expected);
    // The failure stops the run at the bad entry: a.txt before it stays, b.txt is not put in place
    // and c.txt behind it is not reached.
    QCOMPARE(tree(m_dest), QStringList{QStringLiteral("a.txt")});
}

// The checksum can only be judged once the data has been read, so the old bad.bin survives only if
// new data is kept apart from the target until then. Files finished earlier stay, which is the
// rule for installArchive alone; failedGameExtractionKeepsPreviousGame expects more of a game
// install.
void TestArchiveInstaller::badCrcKeepsEarlierFilesAndNeverReachesTarget()
{
    // An old copy at the bad entry's place must survive untouched.
    QVERIFY(writeFile(m_dest + "/sub/bad.bin", "old content"));

    ZipFixtureBuilder zip;
    zip.addFile("first.txt", "one")
        .addFile("sub/second.txt", "two")
        .addFile("sub/bad.bin", noise(3000, 1), Method::Stored)
        .withCorruption(Corruption::Crc)
        .addFile("sub/later.txt", "never");
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("解压文件校验失败：sub/bad.bin"));
    QCOMPARE(tree(m_dest), (QStringList{"first.txt", "sub/", "sub/bad.bin", "sub/second.txt"}));
    QCOMPARE(readAll(m_dest + "/first.txt"), QByteArray("one"));
    QCOMPARE(readAll(m_dest + "/sub/second.txt"), QByteArray("two"));
    QCOMPARE(readAll(m_dest + "/sub/bad.bin"), QByteArray("old content"));
}

// Stored data has no compressed stream that could break first, so finding the damage is left to
// the checksum, and the message must be the one for a failed check.
void TestArchiveInstaller::damagedDataRefused()
{
    ZipFixtureBuilder zip;
    zip.addFile("good.txt", "ok").addFile("bad.bin", noise(4000, 2), Method::Stored).withCorruption(Corruption::Data);
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("解压文件校验失败：bad.bin"));
    QCOMPARE(tree(m_dest), QStringList{QStringLiteral("good.txt")});
}

// The listed 3000000000 fits the 32-bit size field of a ZIP but is above 2147483647, so code that
// held it as a signed 32-bit number would see a negative size and might let it pass. The data
// itself is 12 bytes long, so the test stays small.
void TestArchiveInstaller::oversizedEntryRefusedBeforeAnythingIsWritten()
{
    // Every listed size is judged before the first entry is written, in both
    // installs; the game already installed stays as it was.
    ZipFixtureBuilder zip;
    zip.addDirectory("folder")
        .addFile("before.txt", "before")
        .addFile("huge.bin", "small really")
        .withCorruption(Corruption::DeclaredSize, 3000000000u)
        .addDirectory("late-folder")
        .addFile("after.txt", "after");
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("压缩包中的单个文件过大：huge.bin"));
    QVERIFY(!QFileInfo::exists(m_dest));

    // The first half has just shown that m_dest does not exist, so the old game placed here is its
    // whole content and the tree taken below is exact.
    QVERIFY(writeFile(m_dest + "/" + GameExe, "MZ old"));
    QVERIFY(writeFile(m_dest + "/" + GameVersion, "1.0.0"));
    const QStringList installed = tree(m_dest);
    ZipFixtureBuilder game = gamePackage();
    game.addFile("PowerKestrafen/PowerKestrafenData/huge.assets", "small really")
        .withCorruption(Corruption::DeclaredSize, 3000000000u);
    const InstallResult gameResult = installGamePackage(archivePath(game), m_dest, GameExe, GameVersion, "1.2.3");
    QCOMPARE(gameResult.message, QStringLiteral("压缩包中的单个文件过大：PowerKestrafen/PowerKestrafenData/huge.assets"));
    QCOMPARE(tree(m_dest), installed);
    QCOMPARE(readAll(m_dest + "/" + GameExe), QByteArray("MZ old"));
}

// The flag is set from inside the callback for the second file, so the run has to look at it again
// before the third. Cancelling is reported as a failure, yet the two finished files stay. The
// control holds only a pointer to the flag, so the flag must outlive the install.
void TestArchiveInstaller::extractionStopsWhenCancelled()
{
    ZipFixtureBuilder zip;
    zip.addFile("first.txt", "one").addFile("second.txt", "two").addFile("third.txt", "three");
    std::atomic<bool> cancelled{false};
    ExtractionControl control;
    control.cancelled = &cancelled;
    QList<int> finished;
    control.afterFile = [&](int done) {
        finished.append(done);
        if (done == 2)
            cancelled = true;
    };
    const InstallResult result = installArchive(archivePath(zip), m_dest, control);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("安装已取消"));
    QCOMPARE(finished, (QList<int>{1, 2}));
    QCOMPARE(tree(m_dest), (QStringList{"first.txt", "second.txt"}));
}

namespace {

// Archives whose files outnumber the workers, with large entries that take
// several blocks between small ones, folders, empty files and modes.
ZipFixtureBuilder mixedArchive(int smallFiles, quint32 seed)
{
    // Adds four files besides the small ones: big-first, big-middle, empty.txt and last.txt.
    // workersWriteWhatOneWriterWrites counts on exactly that number, so a file added here has to
    // be added to its sum as well.
    ZipFixtureBuilder zip;
    zip.addDirectory("game/").addDirectory("game/empty-folder/");
    zip.addFile("game/big-first.bin", noise(3 * 1024 * 1024 + 17, seed), Method::Deflated).withUnixMode(0755);
    for (int i = 0; i < smallFiles; ++i) {
        // The remainder spreads the files over the folders 0 to 6, which have no entries of their
        // own, so several workers may need the same new folder at once. Sizes run from 1 to 5000
        // bytes: file 0 gets 1 byte, file 6 gets 1 + 5862 % 5000 = 863. Files whose number divides
        // by three are stored, the others deflated.
        const QByteArray name = "game/" + QByteArray::number(i % 7) + "/item-" + QByteArray::number(i) + ".txt";
        zip.addFile(name, noise(1 + (i * 977) % 5000, seed + quint32(i)), i % 3 ? Method::Deflated : Method::Stored);
        if (i == smallFiles / 2)
            zip.addFile("game/big-middle.bin", noise(2 * 1024 * 1024 + 3, seed + 99999), Method::Stored);
    }
    zip.addFile("game/empty.txt", QByteArray()).addFile("last.txt", "the end").withUnixMode(0600);
    return zip;
}

} // namespace

// The first row makes 2 + 4 = 6 files for 8 workers, so some workers have nothing to do; the other
// rows give 304 files to 2 or 4 workers.
void TestArchiveInstaller::workersWriteWhatOneWriterWrites_data()
{
    QTest::addColumn<int>("smallFiles");
    QTest::addColumn<int>("workers");
    QTest::addRow("few files, many workers") << 2 << 8;
    QTest::addRow("many files, two workers") << 300 << 2;
    QTest::addRow("many files, four workers") << 300 << 4;
}

// The run with one worker serves as the reference: both runs read the same archive, and names,
// modes and content must agree. Whatever both get wrong in the same way goes unnoticed here, which
// is why the empty folder is checked once more by name.
void TestArchiveInstaller::workersWriteWhatOneWriterWrites()
{
    QFETCH(int, smallFiles);
    QFETCH(int, workers);
    const QString archive = archivePath(mixedArchive(smallFiles, 7));
    ExtractionControl one;
    one.workers = 1;
    ExtractionControl many;
    many.workers = workers;
    QList<int> counts;
    // The list has no lock, so the test relies on the installer making these calls one at a time,
    // whichever worker finished the file. The numbers must then read 1, 2, 3 and so on without a
    // gap.
    many.afterFile = [&counts](int done) { counts.append(done); };

    const QString serial = m_dest + "-serial";
    const InstallResult first = installArchive(archive, serial, one);
    QVERIFY2(first.success, qPrintable(first.message));
    const InstallResult second = installArchive(archive, m_dest, many);
    QVERIFY2(second.success, qPrintable(second.message));
    QCOMPARE(snapshot(m_dest), snapshot(serial));
    QVERIFY(snapshot(m_dest).contains("game/empty-folder/"));
    // Every file announced once, counting up.
    QCOMPARE(counts.size(), smallFiles + 4);
    for (int i = 0; i < counts.size(); ++i)
        QCOMPARE(counts.at(i), i + 1);
}

// The folder in each message is the file number modulo 7, as the test builds its names: 150 % 7 =
// 3, 299 % 7 = 5 and 40 % 7 = 5.
void TestArchiveInstaller::workerFailureLeavesWhatOneWriterLeaves_data()
{
    QTest::addColumn<QList<int>>("damaged"); // small files with a wrong CRC-32
    QTest::addColumn<QString>("message");
    QTest::addRow("first file") << QList<int>{0} << QStringLiteral("解压文件校验失败：game/0/item-0.txt");
    QTest::addRow("middle file") << QList<int>{150} << QStringLiteral("解压文件校验失败：game/3/item-150.txt");
    QTest::addRow("last small file") << QList<int>{299} << QStringLiteral("解压文件校验失败：game/5/item-299.txt");
    // A later damaged file can finish first; the earlier one is reported.
    QTest::addRow("two damaged") << QList<int>{40, 260} << QStringLiteral("解压文件校验失败：game/5/item-40.txt");
}

// With several workers, files behind the damaged one may be written before the damage is found.
// The result must still look as if one worker had gone through the archive in order, so the run
// with one worker again provides the expected state.
void TestArchiveInstaller::workerFailureLeavesWhatOneWriterLeaves()
{
    QFETCH(QList<int>, damaged);
    QFETCH(QString, message);
    ZipFixtureBuilder zip;
    zip.addFile("game/big-first.bin", noise(3 * 1024 * 1024, 3));
    for (int i = 0; i < 300; ++i) {
        zip.addFile("game/" + QByteArray::number(i % 7) + "/item-" + QByteArray::number(i) + ".txt",
                    noise(200 + i, quint32(i)), Method::Stored);
        if (damaged.contains(i))
            zip.withCorruption(Corruption::Crc);
    }
    const QString archive = archivePath(zip);
    const QString serial = m_dest + "-serial";
    // Old copies everywhere: what is not replaced must keep its content.
    for (const QString &root : {serial, m_dest}) {
        // Every tenth file gets an old copy, in both roots so that the snapshots stay comparable.
        // The damaged files 0, 40, 150 and 260 are among them and must keep the old text; 299 is
        // not, so nothing may appear at its place.
        for (int i = 0; i < 300; i += 10)
            QVERIFY(writeFile(root + "/game/" + QString::number(i % 7) + "/item-" + QString::number(i) + ".txt", "old"));
    }
    ExtractionControl one;
    one.workers = 1;
    ExtractionControl many;
    many.workers = 4;
    const InstallResult first = installArchive(archive, serial, one);
    const InstallResult second = installArchive(archive, m_dest, many);
    // The reference run is held against the fixed message as well; otherwise two runs that were
    // wrong in the same way would agree.
    QCOMPARE(first.message, message);
    QVERIFY(!second.success);
    QCOMPARE(second.message, message);
    // Files before the failure in place, none after it, no temporary files.
    QCOMPARE(snapshot(m_dest), snapshot(serial));
}

// Stricter than a mere stop: the five files in place must be the first five of the archive, not
// the five that happened to finish first. That holds only if files are put in place in archive
// order and the next one waits until the callback has returned, because the callback sets the
// flag.
void TestArchiveInstaller::cancelStopsEveryWorker()
{
    ZipFixtureBuilder zip;
    for (int i = 0; i < 400; ++i)
        zip.addFile("f/" + QByteArray::number(i), noise(3000, quint32(i)));
    std::atomic<bool> cancelled{false};
    ExtractionControl control;
    control.cancelled = &cancelled;
    control.workers = 4;
    QList<int> finished;
    control.afterFile = [&](int done) {
        finished.append(done);
        if (done == 5)
            cancelled = true;
    };
    const InstallResult result = installArchive(archivePath(zip), m_dest, control);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("安装已取消"));
    QCOMPARE(finished, (QList<int>{1, 2, 3, 4, 5}));
    // Exactly the first five in place; whatever the other workers had written
    // meanwhile is gone.
    QCOMPARE(tree(m_dest), (QStringList{"f/", "f/0", "f/1", "f/2", "f/3", "f/4"}));
}

// Here the link is already on disk, so the archive's names are harmless and a check of the entries
// finds nothing. A file and a folder entry are both tried, since each leads to a folder being
// created; the message names the parent "sub" for the file and the entry itself for the folder.
// The outside folder must stay empty.
void TestArchiveInstaller::linkInsideDestinationRefused()
{
    // A link already inside the destination must not carry files out of it.
    const QString outside = m_dir.filePath(QStringLiteral("outside-%1").arg(++m_archives));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(m_dest));
    QVERIFY(QFile::link(outside, m_dest + "/sub"));

    InstallResult result = installArchive(archivePath(ZipFixtureBuilder().addFile("sub/x.txt", "x")), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("无法创建解压目录：sub"));

    result = installArchive(archivePath(ZipFixtureBuilder().addDirectory("sub/inner/")), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("无法创建解压目录：sub/inner/"));
    QCOMPARE(tree(outside), QStringList());
}

// Both entries are valid by themselves and collide only on disk: the folder is made first, and the
// file of the same name cannot take its place.
void TestArchiveInstaller::fileOverFolderRefused()
{
    ZipFixtureBuilder zip;
    zip.addDirectory("thing/").addFile("thing", "file where a folder is");
    const InstallResult result = installArchive(archivePath(zip), m_dest);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("无法写入解压文件：thing"));
}

void TestArchiveInstaller::leftoversOfAKilledRunAreRemoved()
{
    // A run killed while it wrote into its destination left part files of
    // half-written entries beside their targets. The next run into the same
    // folders removes them; a part file whose writer still runs, and a link
    // that only looks like one, stay.
    QProcess ended;
    // Starts a program that ends at once, to get a process number that was real and no longer is.
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted(TestSupport::kEventWaitMs));
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished(TestSupport::kEventWaitMs));
    // Signal 0 sends nothing and only tests whether the process can be reached. An ended process
    // still counts until its parent has collected it, which is why the test waits for the finish
    // before this check.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(deadPid), 0) != 0, TestSupport::kEventWaitMs);

    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(outside, "not ours"));
    const auto part = [](qint64 pid, int n) {
        return QStringLiteral(".tarsenn-extract-%1-00000000deadbeef-%2.part").arg(pid).arg(n);
    };
    const QString killed = m_dest + "/" + part(deadPid, 1);
    const QString killedDeeper = m_dest + "/data/" + part(deadPid, 2);
    const QString olderForm = m_dest + "/data/.tarsenn-extract-00000000deadbeef-3.part";
    // The parent of the test is used as the writer that still runs: it has a real number and is a
    // different process from the one installing.
    const QString live = m_dest + "/data/" + part(::getppid(), 4);
    const QString planted = m_dest + "/" + part(deadPid, 5);
    // Only the ending matches here, so this file must stay: ".part" alone does not make a file one
    // of the installer's.
    const QString unrelated = m_dest + "/data/notes.part";
    for (const QString &path : {killed, killedDeeper, olderForm, live, unrelated})
        QVERIFY(writeFile(path, "half written"));
    QVERIFY(QFile::link(outside, planted));

    // The archive writes both at the top and in "data", the two folders that hold leftovers, so
    // both are folders this run works in.
    const QString archive = archivePath(ZipFixtureBuilder()
                                            .addFile("top.bin", noise(64 * 1024, 1))
                                            .addFile("data/level.bin", noise(64 * 1024, 2)));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    // Three of the six files set out must survive: the link, the part file of the running parent
    // and notes.part. The older name without a process number must go, although nothing in it
    // tells whether its writer still runs.
    QCOMPARE(tree(m_dest), (QStringList{part(deadPid, 5), "data/", "data/" + part(::getppid(), 4),
                                        "data/level.bin", "data/notes.part", "top.bin"}));
    // Shows that the link was not followed: the file it points to still has its text.
    QCOMPARE(readAll(outside), QByteArray("not ours"));
    QCOMPARE(readAll(m_dest + "/top.bin"), noise(64 * 1024, 1));
}

// The start time of a running process as the kernel counts it (clock ticks
// since boot), read from /proc; -1 when it cannot be read.
static qint64 startTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The second field of the line is the program's name in parentheses, which may itself contain
    // spaces and parentheses, so counting starts behind the last ")". What follows begins with
    // field 3, which makes index 19 field 22, the start time.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : -1;
}

void TestArchiveInstaller::leftoverWhoseNumberWasTakenAgainIsRemoved()
{
    // A run killed (or cut by a power loss) leaves its part files, and by the
    // next run its process number may belong to another program that runs for
    // days. The part files say when their writer started, so they go all the
    // same; those of a writer that still runs stay.
    const qint64 other = ::getppid();
    // The number together with the start time identifies one process, even after the system has
    // given the number out again. Without a real start time the names below would not describe a
    // running writer, hence the check.
    const qint64 started = startTicksOf(other);
    QVERIFY(started > 0);
    const auto part = [](qint64 pid, qint64 start, int n) {
        return QStringLiteral(".tarsenn-extract-%1s%2-00000000deadbeef-%3.part").arg(pid).arg(start).arg(n);
    };
    // Three names cover the cases. The parent's number with a start time one tick off belongs to a
    // process that is gone, so the file goes. The parent's number with its true start time belongs
    // to a running writer, so it stays.
    const QString taken = m_dest + "/data/" + part(other, started + 1, 1);
    const QString running = m_dest + "/data/" + part(other, started, 2);
    // This very number, used by an earlier process.
    const qint64 self = QCoreApplication::applicationPid();
    // The installer must not spare a file merely because it carries its own process number: the
    // start time is off by one, so an earlier process wrote it.
    const QString ownNumber = m_dest + "/data/" + part(self, startTicksOf(self) + 1, 3);
    for (const QString &path : {taken, running, ownNumber})
        QVERIFY(writeFile(path, "half written"));

    const QString archive = archivePath(ZipFixtureBuilder().addFile("data/level.bin", noise(64 * 1024, 2)));
    const InstallResult result = installArchive(archive, m_dest);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), (QStringList{"data/", "data/" + part(other, started, 2), "data/level.bin"}));
}

// An empty message stands for a successful install; in the other rows gameContract expects that
// text and no destination folder. The two path rules count matches without regard to case but
// accept only the exact spelling, so a second copy in other letters is refused, and so is a single
// one.
void TestArchiveInstaller::gameContract_data()
{
    QTest::addColumn<QList<QByteArray>>("executables");
    QTest::addColumn<QList<QByteArray>>("versionFiles");
    QTest::addColumn<QByteArray>("versionContent");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    const QList<QByteArray> exe{GameExe.toUtf8()};
    const QList<QByteArray> ver{GameVersion.toUtf8()};
    const QString exact = QStringLiteral("游戏包必须且只能包含一个精确路径：%1；未开始安装").arg(GameExe);
    const QString oneVersion = QStringLiteral("游戏包必须且只能包含一个版本文件：%1；未开始安装").arg(GameVersion);
    const QString sizeRule = QStringLiteral("游戏包版本文件大小无效；未开始安装");
    const QString content = QStringLiteral("游戏包版本文件内容无效；未开始安装");
    const QString targetInvalid = QStringLiteral("游戏包版本校验失败：目标版本格式无效");

    QTest::newRow("BOM, v and line break") << exe << ver << QByteArray("\xEF\xBB\xBFv1.2.3\r\n") << "1.2.3"
                                           << QString();
    QTest::newRow("target with V") << exe << ver << QByteArray("\xEF\xBB\xBFv1.2.3\n") << "V1.2.3" << QString();
    QTest::newRow("two parts") << exe << ver << QByteArray("1.2") << "1.2" << QString();
    QTest::newRow("four parts") << exe << ver << QByteArray("1.2.3.4") << "1.2.3.4" << QString();
    QTest::newRow("executable twice by case")
        << QList<QByteArray>{"PowerKestrafen/PowerKestrafen.exe", "powerkestrafen/POWERKESTRAFEN.EXE"} << ver
        << QByteArray("1.2.3") << "1.2.3" << exact;
    QTest::newRow("executable only in other case")
        << QList<QByteArray>{"powerkestrafen/powerkestrafen.exe"} << ver << QByteArray("1.2.3") << "1.2.3" << exact;
    QTest::newRow("no executable") << QList<QByteArray>{} << ver << QByteArray("1.2.3") << "1.2.3" << exact;
    QTest::newRow("executable with backslashes counts")
        << QList<QByteArray>{"PowerKestrafen\\PowerKestrafen.exe"} << ver << QByteArray("1.2.3") << "1.2.3"
        << QString();
    QTest::newRow("version file twice by case")
        << exe << QList<QByteArray>{GameVersion.toUtf8(), GameVersion.toLower().toUtf8()} << QByteArray("1.2.3")
        << "1.2.3" << oneVersion;
    QTest::newRow("no version file") << exe << QList<QByteArray>{} << QByteArray("1.2.3") << "1.2.3" << oneVersion;
    QTest::newRow("version file empty") << exe << ver << QByteArray("") << "1.2.3" << sizeRule;
    // "1.2.3" has 5 bytes, so 252 blanks make 257 and the row below with 251 makes 256, the
    // largest size accepted. The blanks are trimmed before the versions are compared.
    QTest::newRow("version file 257 bytes") << exe << ver << QByteArray("1.2.3") + QByteArray(252, ' ') << "1.2.3"
                                            << sizeRule;
    QTest::newRow("version file 256 bytes") << exe << ver << QByteArray("1.2.3") + QByteArray(251, ' ') << "1.2.3"
                                            << QString();
    QTest::newRow("one part in file") << exe << ver << QByteArray("1") << "1.2" << content;
    QTest::newRow("five parts in file") << exe << ver << QByteArray("1.2.3.4.5") << "1.2.3" << content;
    // Only one leading "v" is dropped, so "v1.2" remains, which is not a version of two to four
    // numbers.
    QTest::newRow("vv in file") << exe << ver << QByteArray("vv1.2") << "1.2" << content;
    QTest::newRow("not UTF-8 in file") << exe << ver << QByteArray("1.2\xff") << "1.2" << content;
    QTest::newRow("other version")
        << exe << ver << QByteArray("1.2.4") << "1.2.3"
        << QStringLiteral("游戏包版本校验失败：包内版本 1.2.4，目标版本 1.2.3；未开始安装");
    // The file's content is invalid here as well, yet the message is about the target, so the
    // target must be judged before the content.
    QTest::newRow("target one part") << exe << ver << QByteArray("1") << "1" << targetInvalid;
    QTest::newRow("target empty") << exe << ver << QByteArray("1.2") << "" << targetInvalid;
    QTest::newRow("target text") << exe << ver << QByteArray("1.2") << "latest" << targetInvalid;
}

void TestArchiveInstaller::gameContract()
{
    QFETCH(QList<QByteArray>, executables);
    QFETCH(QList<QByteArray>, versionFiles);
    QFETCH(QByteArray, versionContent);
    QFETCH(QString, target);
    QFETCH(QString, message);

    ZipFixtureBuilder zip;
    zip.addFile("PowerKestrafen/PowerKestrafenData/level0", "data");
    for (const QByteArray &name : executables)
        zip.addFile(name, "MZ");
    for (const QByteArray &name : versionFiles)
        zip.addFile(name, versionContent);

    const InstallResult result = installGamePackage(archivePath(zip), m_dest, GameExe, GameVersion, target);
    QCOMPARE(result.message, message);
    // Ties the two results together: a success may not carry a message, and a refusal may not come
    // without one.
    QCOMPARE(result.success, message.isEmpty());
    if (message.isEmpty())
        QVERIFY(QFileInfo(m_dest + "/" + GameExe).isFile());
    else
        QVERIFY(!QFileInfo::exists(m_dest));
}

// The target version has blanks around it and the file has a "v" and a line break, so both sides
// must be reduced to the bare number before they are compared. The save file is not in the package
// and must still be there afterwards: the install adds and replaces but does not empty the folder.
void TestArchiveInstaller::gamePackageInstalls()
{
    // The contract paths may come with backslashes and stray segments.
    QVERIFY(writeFile(m_dest + "/PowerKestrafen/save.dat", "player file"));
    const InstallResult result =
        installGamePackage(archivePath(gamePackage("v1.4.2\n")), m_dest, QStringLiteral("PowerKestrafen\\.\\PowerKestrafen.exe"),
                           QStringLiteral("PowerKestrafen//versions/PowerKestrafen_versions.dll"), QStringLiteral(" 1.4.2 "));
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(tree(m_dest), (QStringList{"PowerKestrafen/", "PowerKestrafen/PowerKestrafen.exe",
                                        "PowerKestrafen/PowerKestrafenData/", "PowerKestrafen/PowerKestrafenData/level0",
                                        "PowerKestrafen/save.dat", "PowerKestrafen/versions/",
                                        "PowerKestrafen/versions/PowerKestrafen_versions.dll"}));
    QVERIFY(QFileInfo(m_dest + "/" + GameExe).isExecutable());
    // The leading "::" is needed: the class has a slot of the same name, which an unqualified call
    // would find first.
    QCOMPARE(::readVersionFile(m_dest + "/" + GameVersion), QStringLiteral("1.4.2"));
}

// gamePackage() already contains a version file, so the one added here is the second. The other
// package has just one, but with a bad checksum, so it passes the count and fails when the file is
// read. m_dest is checked once at the end for both refusals.
void TestArchiveInstaller::gamePackageRefusalWritesNothing()
{
    ZipFixtureBuilder zip = gamePackage();
    zip.addFile(GameVersion.toUtf8(), "1.2.3").withCorruption(Corruption::Crc);
    // Two version files: refused on the count, not on the data.
    InstallResult result = installGamePackage(archivePath(zip), m_dest, GameExe, GameVersion, "1.2.3");
    QVERIFY(result.message.startsWith(QStringLiteral("游戏包必须且只能包含一个版本文件")));

    ZipFixtureBuilder corrupt;
    corrupt.addFile(GameExe.toUtf8(), "MZ").addFile(GameVersion.toUtf8(), "1.2.3", Method::Stored).withCorruption(
        Corruption::Crc);
    result = installGamePackage(archivePath(corrupt), m_dest, GameExe, GameVersion, "1.2.3");
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("游戏包版本文件读取或校验失败；未开始安装"));
    QVERIFY(!QFileInfo::exists(m_dest));
}

void TestArchiveInstaller::failedGameExtractionKeepsPreviousGame_data()
{
    QTest::addColumn<bool>("damagedBeforeVersionFile");
    QTest::newRow("damaged entry listed after the version file") << false;
    QTest::newRow("damaged entry listed before the version file") << true;
}

void TestArchiveInstaller::failedGameExtractionKeepsPreviousGame()
{
    // An installed game of an older version: a failed extraction of the new
    // package leaves exactly the old game, whatever the entry order.
    QFETCH(bool, damagedBeforeVersionFile);
    QVERIFY(writeFile(m_dest + "/" + GameExe, "MZ old"));
    QVERIFY(writeFile(m_dest + "/" + GameVersion, "1.0.0"));
    QVERIFY(writeFile(m_dest + "/PowerKestrafen/PowerKestrafenData/level0", "old level"));
    const QStringList installed = tree(m_dest);

    ZipFixtureBuilder zip;
    // The new executable comes before the damage in both orders, so it has been extracted by the
    // time the run fails. Finding "MZ old" afterwards shows that the new files do not reach the
    // game folder one by one.
    zip.addFile(GameExe.toUtf8(), "MZ new").withUnixMode(0755);
    if (damagedBeforeVersionFile)
        zip.addFile("PowerKestrafen/PowerKestrafenData/level0", noise(2000, 3), Method::Stored)
            .withCorruption(Corruption::Crc);
    zip.addFile(GameVersion.toUtf8(), "1.2.3");
    if (!damagedBeforeVersionFile)
        zip.addFile("PowerKestrafen/PowerKestrafenData/level0", noise(2000, 3), Method::Stored)
            .withCorruption(Corruption::Crc);

    const InstallResult result = installGamePackage(archivePath(zip), m_dest, GameExe, GameVersion, "1.2.3");
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("解压文件校验失败：PowerKestrafen/PowerKestrafenData/level0"));
    QCOMPARE(tree(m_dest), installed); // no staging or state folder left either
    QCOMPARE(readAll(m_dest + "/" + GameExe), QByteArray("MZ old"));
    QCOMPARE(::readVersionFile(m_dest + "/" + GameVersion), QStringLiteral("1.0.0"));
    QCOMPARE(readAll(m_dest + "/PowerKestrafen/PowerKestrafenData/level0"), QByteArray("old level"));

    // The same package without the damage installs and names its version.
    ZipFixtureBuilder good = gamePackage("1.2.3");
    // Repeats the install over the same old game, so the refusal above was due to the damage and
    // left nothing that blocks a later attempt.
    QVERIFY(installGamePackage(archivePath(good), m_dest, GameExe, GameVersion, "1.2.3").success);
    QCOMPARE(::readVersionFile(m_dest + "/" + GameVersion), QStringLiteral("1.2.3"));
}

// The archive always holds version 1.4.2 while the disk may hold another, so the rows show which
// one decides: with 1.4.1 on disk the check fails, although archive and target agree. The archive
// only has to contain the file.
void TestArchiveInstaller::readPackageGameVersion_data()
{
    QTest::addColumn<bool>("archiveHasCandidate");
    QTest::addColumn<QByteArray>("installed"); // null: no file on disk
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("message");

    const QString missing = QStringLiteral("游戏包版本校验失败：安装包未提供有效的游戏版本文件");
    QTest::newRow("match") << true << QByteArray("1.4.2") << "1.4.2" << true << "1.4.2" << QString();
    QTest::newRow("marker with BOM and v") << true << QByteArray("\xEF\xBB\xBFv1.4.2\n") << "1.4.2" << true << "1.4.2"
                                           << QString();
    // The versions are compared without the "v" and without regard to case, but the returned text
    // is the one from disk. "1.0-RC" also shows that this check does not ask for a purely numeric
    // version, as the contract of installGamePackage does.
    QTest::newRow("case ignored, installed text kept") << true << QByteArray("1.0-RC") << "v1.0-rc" << true << "1.0-RC"
                                                       << QString();
    QTest::newRow("archive lacks candidate") << false << QByteArray("1.4.2") << "1.4.2" << false << QString()
                                             << missing;
    QTest::newRow("file missing on disk") << true << QByteArray() << "1.4.2" << false << QString() << missing;
    QTest::newRow("file empty on disk") << true << QByteArray(" \n") << "1.4.2" << false << QString() << missing;
    QTest::newRow("other version on disk")
        << true << QByteArray("1.4.1") << "1.4.2" << false << QString()
        << QStringLiteral("游戏包版本校验失败：包内版本 1.4.1，目标版本 1.4.2");
    // The target is not empty as written; it becomes empty once the blanks and the "v" are gone.
    QTest::newRow("target empty") << true << QByteArray("1.4.2") << " v " << false << QString()
                                  << QStringLiteral("游戏包版本校验失败：目标版本为空");
}

void TestArchiveInstaller::readPackageGameVersion()
{
    QFETCH(bool, archiveHasCandidate);
    QFETCH(QByteArray, installed);
    QFETCH(QString, target);
    QFETCH(bool, ok);
    QFETCH(QString, version);
    QFETCH(QString, message);

    ZipFixtureBuilder zip;
    zip.addFile(GameExe.toUtf8(), "MZ");
    // The candidate is stored with backslashes but looked up with slashes, so the match has to be
    // made on the converted name.
    zip.addFile(archiveHasCandidate ? "PowerKestrafen\\versions\\PowerKestrafen_versions.dll" : "elsewhere/v.dll",
                "1.4.2");
    const QString marker = m_dest + "/" + GameVersion;
    if (!installed.isNull())
        QVERIFY(writeFile(marker, installed));

    const GamePackageVersionCheck check = ::readPackageGameVersion(archivePath(zip), marker, target, {GameVersion});
    QCOMPARE(check.ok, ok);
    QCOMPARE(check.version, version);
    QCOMPARE(check.message, message);
}

// The order of the steps shows in "  v 2.0 ": the blanks must go first so that the "v" is at the
// front, and again after it to leave "2.0". A "v" elsewhere is kept.
void TestArchiveInstaller::stripVersionPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("v") << "v1.2.3" << "1.2.3";
    QTest::newRow("V with line break") << "V1.2.3\n" << "1.2.3";
    QTest::newRow("only one v") << "vv1" << "v1";
    // The NUL is appended as a QChar because it would end the text if it stood inside the literal.
    // The byte order mark is dropped even between the digits and the dot.
    QTest::newRow("BOM anywhere and NUL") << QStringLiteral("\uFEFF 1.2\uFEFF.3") + QChar(0) << "1.2.3";
    QTest::newRow("blank after v") << "  v 2.0 \r\n" << "2.0";
    QTest::newRow("v inside kept") << "1.2v" << "1.2v";
    QTest::newRow("empty") << "" << "";
}

void TestArchiveInstaller::stripVersionPrefix()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::stripVersionPrefix(text), expected);
}

// An empty result stands for a file that gives no version, whatever the reason; no row expects a
// message.
void TestArchiveInstaller::readVersionFile_data()
{
    QTest::addColumn<int>("kind"); // 0 file, 1 missing, 2 folder, 3 oversized, 4 pipe, 5 link to a device
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("BOM, v, CRLF") << 0 << QByteArray("\xEF\xBB\xBFv1.4.2\r\n") << "1.4.2";
    // 303 bytes are above the 256 that installGamePackage accepts for the version file, yet
    // reading an installed file has to work.
    QTest::newRow("no size rule of the package") << 0 << QByteArray(300, ' ') + "1.0" << "1.0";
    QTest::newRow("missing") << 1 << QByteArray() << "";
    QTest::newRow("folder") << 2 << QByteArray() << "";
    QTest::newRow("larger than 4 MiB") << 3 << QByteArray() << "";
    QTest::newRow("pipe") << 4 << QByteArray() << "";
    QTest::newRow("link to a device") << 5 << QByteArray() << "";
}

void TestArchiveInstaller::readVersionFile()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    const QString path = m_dest + "/versions/marker.dll";
    switch (kind) {
    case 0:
        QVERIFY(writeFile(path, content));
        break;
    case 2:
        QVERIFY(QDir().mkpath(path));
        break;
    case 3: {
        QVERIFY(writeFile(path, "1.0"));
        QFile file(path);
        // 4 MiB is 4194304 bytes, so this is one byte over. The file still begins with "1.0"; the
        // empty result therefore shows that it was refused for its size and not cut short.
        QVERIFY(file.resize(4 * 1024 * 1024 + 1)); // sparse, costs no disk
        break;
    }
    case 4:
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader
        // that opened it in the plain way would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case 5:
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // This device reports a size of 0 and never ends, so a size limit checked before reading
        // would let it through. The reader has to notice that the link does not lead to a regular
        // file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    // Kind 1 lands here: nothing is created, not even the folder around the file.
    default:
        break;
    }
    QCOMPARE(::readVersionFile(path), expected);
}

void TestArchiveInstaller::versionFileSwappedForAPipeNeverBlocks()
{
    // The launcher reads the installed version on its window's thread. Another
    // program that swaps the file for a pipe between the look at it and the
    // open must not leave that read waiting for a writer that never comes.
    const QString path = m_dest + "/version.txt";
    const QString other = m_dest + "/other";
    QVERIFY(writeFile(path, "1.2.3"));
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    // Both names are encoded before the threads start, and they outlive them, so the loop does
    // nothing but the system call and hits the short gap in the reader more often.
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray nativeOther = QFile::encodeName(other);

    std::atomic<bool> swapping{true};
    std::atomic<bool> readerDone{false};
    // The reader only counts, and the check comes after it has ended: a failing check macro inside
    // the thread would leave the lambda, not the test.
    std::atomic<int> unexpected{0};
    std::thread reader([&] {
        while (swapping.load()) {
            const QString version = ::readVersionFile(path);
            // Two answers are right: the version when the file was at the name, and an empty text
            // when the pipe was.
            if (version != QLatin1String("1.2.3") && !version.isEmpty())
                ++unexpected;
        }
        readerDone = true;
    });
    // RENAME_EXCHANGE swaps the two names in one step, so the path is never missing in between and
    // the reader always finds either the file or the pipe.
    std::thread swapper([&] {
        // An even number of exchanges: the file is back at its name at the end.
        for (int i = 0; i < 200000; ++i)
            ::renameat2(AT_FDCWD, nativePath.constData(), AT_FDCWD, nativeOther.constData(), RENAME_EXCHANGE);
        swapping = false;
    });
    // The swapper ends by itself after its loop and then clears the flag, so from here on the
    // reader needs only to finish the read it is in.
    swapper.join();

    // The reads end by themselves. One still waiting would wait in the pipe,
    // which stays at the other name, until a writer came and went.
    const bool endedAlone = QTest::qWaitFor([&] { return readerDone.load(); }, TestSupport::kEventWaitMs);
    // Frees a reader that is stuck, so that the test can report the failure instead of hanging.
    // Opening the pipe for writing lets the waiting open return, and closing it gives the reader
    // the end of the data. With O_NONBLOCK the open fails at once when nobody is reading, so the
    // loop does not get stuck itself.
    while (!readerDone.load()) {
        const int fd = ::open(nativeOther.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        QTest::qWait(50);
    }
    // Must come before the checks: a failing check returns from the function, and destroying a
    // thread that has not been joined ends the whole program.
    reader.join();
    QVERIFY2(endedAlone, "a read waited in the pipe for a writer");
    QCOMPARE(unexpected.load(), 0);
    QCOMPARE(::readVersionFile(path), QStringLiteral("1.2.3"));
}

// Supplies main() with a QCoreApplication, which the process, event and wait functions used above
// need, and without a window system, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestArchiveInstaller)
#include "tst_archiveinstaller.moc"
