// The catalogue's file tasks: the all-or-nothing install of a package into
// its table folder, and the removal of an application folder with its
// refusals (outside the root, wrong depth, links).
#include "install/catalogueinstall.h"
#include "platform/replacejournal.h"
#include "tests/support/zipfixturebuilder.h"
#include "tests/updater/treefixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

// The result of mkpath is not checked, since a missing folder makes open fail and the function
// return false. Comparing the written count with the size also reports a short write.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that is missing or unreadable gives the same empty result as an empty one. The tests
// therefore compare with non-empty content, which proves that the file exists as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries of the table folder other than application folders: staging and
// backup folders an install must never leave behind.
QStringList leftovers(const QString &tableFolder)
{
    // QDir::Hidden is essential: the names looked for start with a dot, and without the flag the
    // list would be empty whatever an install left there.
    return QDir(tableFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.(installing|backup)-")));
}

// Builds a two-file archive in which both files depend on content: "v1" gives a program holding
// "v1" and a data/level0 holding "level v1". A mix of two versions therefore shows up in the
// bytes. withUnixMode follows the program's addFile, so the executable mode belongs to that entry.
QByteArray package(const QByteArray &top, const QByteArray &programName, const QByteArray &content)
{
    return ZipFixtureBuilder()
        .addFile(top + "/" + programName, content)
        .withUnixMode(0755)
        .addFile(top + "/data/level0", "level " + content)
        .build();
}

} // namespace

// Each test builds a small tree under a temporary folder, calls the install or uninstall function
// on it, and then reads the disk back. The returned result alone is not enough: failure cases also
// check that the earlier files are still there, and install cases that no staging or backup folder
// remains.
class CatalogueInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstInstallWritesProgramAndMarker();
    void updateKeepsWhatTheArchiveDoesNotName();
    void updateLeavesTheOldOrTheNewCopyAtEveryStep_data();
    void updateLeavesTheOldOrTheNewCopyAtEveryStep();
    void updateThatWouldBuryAPlayerFolderFails_data();
    void updateThatWouldBuryAPlayerFolderFails();
    void failedInstallKeepsThePreviousVersion_data();
    void failedInstallKeepsThePreviousVersion();
    void uninstallRefusals_data();
    void uninstallRefusals();
    void uninstallRemovesOnlyTheFolder();

private:
    QString archive(const QByteArray &bytes);
    // Held by pointer so that init can replace it; the replaced QTemporaryDir removes its folder
    // and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_table;
};

// Qt Test calls this before every test function and every data row, so no row sees files from
// another.
void CatalogueInstallTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is formed here. The folder does not exist yet, so the first install has to
    // create it.
    m_table = m_dir->filePath(QStringLiteral("SamplingPacket/application"));
}

// Each call overwrites the same zip, so an archive must be installed before the next one is made.
// It lies outside the table folder and cannot turn up among the leftovers.
QString CatalogueInstallTest::archive(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("dow/GridLab.zip"));
    writeFile(path, bytes);
    return path;
}

// Starts with no table folder at all, so it also covers creating the parents.
void CatalogueInstallTest::firstInstallWritesProgramAndMarker()
{
    const InstallResult result =
        installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v1")), m_table, "GridLab", "1.0.0");
    QVERIFY2(result.success, qPrintable(result.message));
    const QString folder = QDir(m_table).filePath("GridLab");
    QCOMPARE(readFile(folder + "/GridLab.exe"), QByteArray("v1"));
    // The execute permission comes from the archive entry's mode 0755; a file merely created and
    // written would lack it.
    QVERIFY(QFileInfo(folder + "/GridLab.exe").isExecutable());
    // The archive has no versions folder. The installer writes this marker itself, from the
    // version argument.
    QCOMPARE(readFile(folder + "/versions/GridLab_versions.dll"), QByteArray("1.0.0"));
    QVERIFY(leftovers(m_table).isEmpty());
}

// Like an extraction in place: the files the archive names are replaced,
// everything else of the installed folder (the player's saves and settings,
// files an older version had, links as links) stays.
void CatalogueInstallTest::updateKeepsWhatTheArchiveDoesNotName()
{
    // The first install supplies data/level0, which the second archive leaves out, so it stands
    // for a file that only an older version had.
    QVERIFY(installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v1")), m_table, "GridLab", "1.0.0")
                .success);
    const QString folder = QDir(m_table).filePath("GridLab");
    QVERIFY(writeFile(folder + "/saves/slot1.dat", "slot one"));
    QVERIFY(writeFile(folder + "/config.ini", "volume=3"));
    QVERIFY(writeFile(m_dir->filePath("outside/keep.txt"), "keep"));
    QVERIFY(QFile::link(m_dir->filePath("outside"), folder + "/shortcut"));
    // saves/readme.txt goes into a folder that already holds slot1.dat. The update has to merge at
    // file level here: replacing the whole saves folder would lose the slot.
    const QByteArray next = ZipFixtureBuilder()
                                .addFile("GridLab/GridLab.exe", "v2")
                                .withUnixMode(0755)
                                .addFile("GridLab/saves/readme.txt", "how saves work")
                                .build();
    const InstallResult result = installCatalogueApplication(archive(next), m_table, "GridLab", "2.0.0");
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(readFile(folder + "/GridLab.exe"), QByteArray("v2"));
    QVERIFY(QFileInfo(folder + "/GridLab.exe").isExecutable());
    QCOMPARE(readFile(folder + "/versions/GridLab_versions.dll"), QByteArray("2.0.0"));
    QCOMPARE(readFile(folder + "/saves/readme.txt"), QByteArray("how saves work"));
    QCOMPARE(readFile(folder + "/saves/slot1.dat"), QByteArray("slot one"));
    QCOMPARE(readFile(folder + "/config.ini"), QByteArray("volume=3"));
    QCOMPARE(readFile(folder + "/data/level0"), QByteArray("level v1"));
    // Following the link while carrying files over would leave a real folder here, so both its
    // kind and its target are checked, then the file behind it.
    QVERIFY(QFileInfo(folder + "/shortcut").isSymLink());
    QCOMPARE(QFileInfo(folder + "/shortcut").symLinkTarget(), m_dir->filePath("outside"));
    QCOMPARE(readFile(m_dir->filePath("outside/keep.txt")), QByteArray("keep"));
    QVERIFY(leftovers(m_table).isEmpty());

    // The kept files are the folder's own again, not shared with anything
    // left behind.
    struct stat kept {};
    // A kept file that was hard linked into the new copy would have a link count of 2 for as long
    // as its other name existed. A count of 1 shows that no second name remains, so writing to the
    // save changes no other path.
    QCOMPARE(::stat(QFile::encodeName(folder + "/saves/slot1.dat").constData(), &kept), 0);
    QCOMPARE(kept.st_nlink, nlink_t(1));
}

// A kill may come between any two steps of an install over an earlier
// copy: at every one of them the application folder is the old copy or the
// new one, never missing or half of each.
void CatalogueInstallTest::updateLeavesTheOldOrTheNewCopyAtEveryStep_data()
{
    // The two rows give the update different starting copies, one with its version marker and one
    // without. Both must pass through the same two permitted states.
    QTest::addColumn<bool>("withMarker");
    QTest::newRow("intact copy with the player's saves") << true;
    QTest::newRow("copy without its version marker") << false;
}

void CatalogueInstallTest::updateLeavesTheOldOrTheNewCopyAtEveryStep()
{
    QFETCH(bool, withMarker);
    QVERIFY(installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v1")), m_table, "GridLab", "1.0.0")
                .success);
    const QString folder = QDir(m_table).filePath("GridLab");
    QVERIFY(writeFile(folder + "/saves/slot1.dat", "slot one"));
    if (!withMarker)
        QVERIFY(QFile::remove(folder + "/versions/GridLab_versions.dll"));
    // Taken only after the save is added and the marker possibly removed, so that it is exactly
    // the state the update starts from.
    const QMap<QString, QString> before = fixture::snapshot(folder);

    QList<QMap<QString, QString>> seen;
    // The hook records the application folder at each step the journal reports; which step it was
    // does not matter to the check.
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) { seen.append(fixture::snapshot(folder)); });
    const InstallResult result =
        installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v2")), m_table, "GridLab", "2.0.0");
    // The hook is cleared before any check, since a failing QVERIFY2 returns at once. Left in
    // place, it would hold references to locals that no longer exist and be called by a later
    // install.
    ReplaceJournal::setStepHook({});
    QVERIFY2(result.success, qPrintable(result.message));
    const QMap<QString, QString> after = fixture::snapshot(folder);
    // If the two snapshots were equal, the loop below could not tell old from new.
    QVERIFY(after != before);
    QCOMPARE(readFile(folder + "/saves/slot1.dat"), QByteArray("slot one"));
    // Without this, a hook that was never called would leave the loop with nothing to check and
    // the test would pass.
    QVERIFY(!seen.isEmpty());
    // A missing folder or a blend of v1 and v2 files equals neither snapshot. On failure the
    // message lists the paths present at that step.
    for (const QMap<QString, QString> &state : std::as_const(seen))
        QVERIFY2(state == before || state == after, qPrintable(QStringList(state.keys()).join(u' ')));
    QVERIFY(leftovers(m_table).isEmpty());
}

// A folder of the installed copy where the new one has a file, or a file
// where it has a folder, fails as an extraction in place would, and the
// installed copy with the player's files stays as it was.
void CatalogueInstallTest::updateThatWouldBuryAPlayerFolderFails_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("playerPath");
    QTest::addColumn<QString>("message");
    // The player's slot1.dat makes saves a folder, while the archive brings a plain file of that
    // name, so the error names the file that cannot be written.
    QTest::newRow("file over the player's folder") << QByteArray("GridLab/saves") << "saves/slot1.dat"
                                                   << "无法写入解压文件：GridLab/saves";
    // The reverse clash: config.ini is a file, and the entry needs it as a parent folder. The
    // error names that folder, GridLab/config.ini, and not the whole entry.
    QTest::newRow("folder over the player's file") << QByteArray("GridLab/config.ini/default") << "config.ini"
                                                   << "无法创建解压目录：GridLab/config.ini";
}

void CatalogueInstallTest::updateThatWouldBuryAPlayerFolderFails()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, playerPath);
    QVERIFY(installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v1")), m_table, "GridLab", "1.0.0")
                .success);
    const QString folder = QDir(m_table).filePath("GridLab");
    QVERIFY(writeFile(folder + "/" + playerPath, "the player's"));
    // The archive also carries a good v2 program ahead of the clashing entry. Finding v1
    // afterwards shows that the part which could be unpacked was not applied either.
    const QByteArray next =
        ZipFixtureBuilder().addFile("GridLab/GridLab.exe", "v2").withUnixMode(0755).addFile(entry, "new").build();
    const InstallResult result = installCatalogueApplication(archive(next), m_table, "GridLab", "2.0.0");
    QVERIFY(!result.success);
    // QTEST compares with the current row's "message" column, so that column needs no QFETCH.
    QTEST(result.message, "message");
    QCOMPARE(readFile(folder + "/" + playerPath), QByteArray("the player's"));
    QCOMPARE(readFile(folder + "/GridLab.exe"), QByteArray("v1"));
    QCOMPARE(readFile(folder + "/versions/GridLab_versions.dll"), QByteArray("1.0.0"));
    QVERIFY(leftovers(m_table).isEmpty());
}

void CatalogueInstallTest::failedInstallKeepsThePreviousVersion_data()
{
    QTest::addColumn<QByteArray>("archive");
    // An empty message means that the exact wording is left open; the test then only requires some
    // text.
    QTest::addColumn<QString>("message");
    QTest::newRow("not an archive") << QByteArray("this is not a zip file") << "";
    // The program is present but under Other/, so this row gives the same error as a missing
    // program: the file is looked for under the application's own folder name.
    QTest::newRow("wrong top folder") << package("Other", "GridLab.exe", "v2") << "未找到 GridLab.exe，资源包目录结构不正确";
    QTest::newRow("program missing") << package("GridLab", "Other.exe", "v2")
                                     << "未找到 GridLab.exe，资源包目录结构不正确";
    QTest::newRow("entry climbing out") << ZipFixtureBuilder()
                                               .addFile("GridLab/GridLab.exe", "v2")
                                               .addFile("../../escape.txt", "x")
                                               .build()
                                        << "";
    // A stored entry has no compressed stream that could fail to decode, so changed content has to
    // be noticed through the entry's checksum.
    QTest::newRow("damaged entry") << ZipFixtureBuilder()
                                          .addFile("GridLab/GridLab.exe", "v2", ZipFixtureBuilder::Method::Stored)
                                          .withCorruption(ZipFixtureBuilder::Corruption::Data)
                                          .build()
                                   << "";
}

void CatalogueInstallTest::failedInstallKeepsThePreviousVersion()
{
    // A working v1 has to be in place first, as the checks at the end are about what survives the
    // failed update.
    QVERIFY(installCatalogueApplication(archive(package("GridLab", "GridLab.exe", "v1")), m_table, "GridLab", "1.0.0")
                .success);
    QFETCH(QByteArray, archive);
    QFETCH(QString, message);
    // The fetched column hides the helper of the same name from here on, hence this->.
    const InstallResult result = installCatalogueApplication(this->archive(archive), m_table, "GridLab", "2.0.0");
    QVERIFY(!result.success);
    QVERIFY(!result.message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(result.message, message);
    const QString folder = QDir(m_table).filePath("GridLab");
    QCOMPARE(readFile(folder + "/GridLab.exe"), QByteArray("v1"));
    // level0 is checked besides the program because most of the archives bring their own data or
    // program bytes, and neither may replace part of v1.
    QCOMPARE(readFile(folder + "/data/level0"), QByteArray("level v1"));
    QCOMPARE(readFile(folder + "/versions/GridLab_versions.dll"), QByteArray("1.0.0"));
    QVERIFY(leftovers(m_table).isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath("escape.txt")));
    // The archive with the wrong top folder must not leave that folder beside the applications.
    QVERIFY(!QFile::exists(QDir(m_table).filePath("Other")));
}

// Folder and root are relative to the temporary folder, and the trees they name are built in
// uninstallRefusals. The accepted shape is root/table/application, exactly two levels below the
// root; each row departs from it or fails at a link or a missing folder.
void CatalogueInstallTest::uninstallRefusals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("message");
    // Neither path exists here, so the expected message also fixes the order: the root is checked
    // before the application folder.
    QTest::newRow("root missing") << "missing/application/GridLab" << "missing" << "启动器应用管理目录不存在";
    QTest::newRow("outside the root") << "elsewhere/GridLab" << "SamplingPacket"
                                      << "拒绝删除启动器应用管理目录之外的路径";
    // "SamplingPacket2/..." begins with the text "SamplingPacket", so a bare prefix comparison
    // would accept it. The match has to end at a path separator.
    QTest::newRow("sibling sharing the prefix") << "SamplingPacket2/application/GridLab" << "SamplingPacket"
                                                << "拒绝删除启动器应用管理目录之外的路径";
    // The root counts as outside itself, so it gets this message and not the one about depth.
    QTest::newRow("the root itself") << "SamplingPacket" << "SamplingPacket" << "拒绝删除启动器应用管理目录之外的路径";
    // As text this starts inside the root, but the two ".." steps cancel application and
    // SamplingPacket and leave elsewhere. The path must be normalised before it is compared.
    QTest::newRow("climbing out") << "SamplingPacket/application/../../elsewhere" << "SamplingPacket"
                                  << "拒绝删除启动器应用管理目录之外的路径";
    // One level below the root is a whole table with all its applications; the next row, at three
    // levels, is only a part of one application.
    QTest::newRow("table folder") << "SamplingPacket/application" << "SamplingPacket" << "应用目录层级无效，已取消卸载";
    QTest::newRow("three levels") << "SamplingPacket/application/GridLab/data" << "SamplingPacket"
                                  << "应用目录层级无效，已取消卸载";
    QTest::newRow("not there") << "SamplingPacket/application/Missing" << "SamplingPacket" << "本地应用目录不存在";
    // The link sits at the right depth and its target exists, so only a check for the link itself
    // can refuse it.
    QTest::newRow("linked folder") << "SamplingPacket/application/Linked" << "SamplingPacket"
                                   << "应用目录是符号链接，已取消卸载";
    // Victim is a real folder; the link is its parent, linkedtable. Testing the last component
    // alone would miss it, so the path has to be resolved, which leads to elsewhere/Victim.
    QTest::newRow("through a linked table") << "SamplingPacket/linkedtable/Victim" << "SamplingPacket"
                                            << "应用目录实际位置不安全，已取消卸载";
}

// Every row gets the same full tree, so a refusal that still deleted something, even under a path
// the row does not name, is caught below.
void CatalogueInstallTest::uninstallRefusals()
{
    // An installed application, a folder outside the root that links point
    // to, and the two links.
    QVERIFY(writeFile(m_dir->filePath("SamplingPacket/application/GridLab/GridLab.exe"), "v1"));
    QVERIFY(writeFile(m_dir->filePath("SamplingPacket/application/GridLab/data/level0"), "d"));
    QVERIFY(writeFile(m_dir->filePath("elsewhere/GridLab/keep.txt"), "keep"));
    QVERIFY(writeFile(m_dir->filePath("elsewhere/Victim/keep.txt"), "keep"));
    QVERIFY(writeFile(m_dir->filePath("SamplingPacket2/application/GridLab/keep.txt"), "keep"));
    // QFile::link does not create parent folders, so the links come after the writes that made
    // SamplingPacket/application.
    QVERIFY(QFile::link(m_dir->filePath("elsewhere/GridLab"), m_dir->filePath("SamplingPacket/application/Linked")));
    QVERIFY(QFile::link(m_dir->filePath("elsewhere"), m_dir->filePath("SamplingPacket/linkedtable")));

    QFETCH(QString, folder);
    QFETCH(QString, root);
    const InstallResult result = uninstallApplicationFolder(m_dir->filePath(folder), m_dir->filePath(root));
    QVERIFY(!result.success);
    QTEST(result.message, "message");
    // Nothing was deleted anywhere.
    QVERIFY(QFile::exists(m_dir->filePath("SamplingPacket/application/GridLab/GridLab.exe")));
    QVERIFY(QFile::exists(m_dir->filePath("SamplingPacket/application/GridLab/data/level0")));
    QVERIFY(QFile::exists(m_dir->filePath("elsewhere/GridLab/keep.txt")));
    QVERIFY(QFile::exists(m_dir->filePath("elsewhere/Victim/keep.txt")));
    QVERIFY(QFile::exists(m_dir->filePath("SamplingPacket2/application/GridLab/keep.txt")));
}

// The counterpart to the refusals: a valid two-level path, with a neighbouring application and a
// link target that both have to survive.
void CatalogueInstallTest::uninstallRemovesOnlyTheFolder()
{
    QVERIFY(writeFile(m_dir->filePath("SamplingPacket/application/GridLab/GridLab.exe"), "v1"));
    QVERIFY(writeFile(m_dir->filePath("SamplingPacket/application/Other/Other.exe"), "o"));
    QVERIFY(writeFile(m_dir->filePath("outside/keep.txt"), "keep"));
    // A link inside the folder goes with it; its target stays.
    QVERIFY(QFile::link(m_dir->filePath("outside"), m_dir->filePath("SamplingPacket/application/GridLab/shortcut")));
    const InstallResult result = uninstallApplicationFolder(m_dir->filePath("SamplingPacket/application/GridLab"),
                                                            m_dir->filePath("SamplingPacket"));
    QVERIFY2(result.success, qPrintable(result.message));
    // The folder itself must be gone, not just emptied.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("SamplingPacket/application/GridLab")));
    QVERIFY(QFile::exists(m_dir->filePath("SamplingPacket/application/Other/Other.exe")));
    QVERIFY(QFile::exists(m_dir->filePath("outside/keep.txt")));
}

// Only file operations are tested, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(CatalogueInstallTest)
#include "tst_catalogueinstall.moc"
