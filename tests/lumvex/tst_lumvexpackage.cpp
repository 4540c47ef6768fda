// Lumvex packages: names, versions, the content check, the atomic install
// and removal, and the scan of installed applications.
#include "install/lumvexpackage.h"
#include "platform/replacejournal.h"
#include "tests/lumvex/lumvextestsupport.h"
#include "tests/updater/treefixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace LumvexTest;

using FileList = QList<QPair<QString, QByteArray>>;
// The alias is needed because the macro would take the comma inside QPair as a separator between
// two arguments. The declaration lets addColumn and QFETCH carry whole file lists as test data.
Q_DECLARE_METATYPE(FileList)

class TestLumvexPackage : public QObject
{
    Q_OBJECT

private:
    // The data folder sits one level below the temporary folder. Tests can therefore put packages,
    // link targets and would-be escapes beside it, outside the data folder but still cleaned up
    // with m_dir.
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("abdata")); }
    // Looks for work folders directly inside the given folder, without descending, so callers pass
    // the folder that holds the install target and not the target itself. Hidden folders count
    // too; plain files with such names do not.
    QStringList leftovers(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.installing-*"), QStringLiteral("*.backup-*")},
                                      QDir::Dirs | QDir::Hidden);
    }

    // One temporary folder serves the whole run. Whatever a test writes beside the data folder is
    // still there for the next one, unless the test removes it.
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an empty data folder. It clears nothing else below m_dir.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(dataFolder()));
    }

    void sanitizesNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The outer blanks and the dot behind them are dropped and each angle bracket becomes an
        // underscore: "  a<b>.  " gives "a_b_".
        QTest::newRow("reserved characters and trailing dots") << "  a<b>.  " << "a_b_";
        QTest::newRow("separators") << "x/y\\z" << "x_y_z";
        QTest::newRow("control character") << QStringLiteral("a\u0001b") << "a_b";
        // Windows device names get a leading underscore. The match ignores case, while the letters
        // keep the case they came with.
        QTest::newRow("device name") << "lpt1" << "_lpt1";
        QTest::newRow("device name upper") << "CON" << "_CON";
        QTest::newRow("device name with suffix kept") << "CON.txt" << "CON.txt";
        // A name of dots alone comes out empty, so that neither "..." nor the parent folder ".."
        // can survive as a path step.
        QTest::newRow("only dots") << "..." << "";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("long name cut") << QString(200, QLatin1Char('n')) << QString(120, QLatin1Char('n'));
        QTest::newRow("chinese kept") << "  演示 应用 " << "演示 应用";
    }
    void sanitizesNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeFileName(input), expected);
    }

    void comparesVersionTags_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // Parts compare as numbers and a leading v is ignored: 10 is above 9, whereas a text
        // comparison would put "1.10" before "1.9".
        QTest::newRow("numeric not text") << "v1.10" << "1.9" << true;
        QTest::newRow("trailing zero equal") << "1.0" << "1.0.0" << false;
        // The last part "0-beta" counts as 0, which makes the two tags equal, and equal is not
        // newer.
        QTest::newRow("suffix counts as zero") << "2.0-beta" << "2.0" << false;
        QTest::newRow("prefix") << "v2" << "2" << false;
        QTest::newRow("older") << "1.2" << "1.3" << false;
        // A part that one side lacks counts as 0, so this compares 1.2.1 with 1.2.0. The same rule
        // makes "1.0" and "1.0.0" equal above.
        QTest::newRow("newer patch") << "1.2.1" << "1.2" << true;
        QTest::newRow("empty never newer") << "" << "0.1" << false;
        QTest::newRow("newer than empty") << "0.1" << "" << true;
    }
    void comparesVersionTags()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersionTag(candidate, current), newer);
    }

    void checksPackageContent_data()
    {
        // Each row gives the files to lay out and the message expected from the check; an empty
        // message means the package must pass.
        QTest::addColumn<FileList>("files");
        QTest::addColumn<QString>("message");
        const QByteArray one = versionJson({bundle("a.ostrelabc", 4)});
        QTest::newRow("valid") << FileList{{"version.json", one}, {"a.ostrelabc", "abcd"}} << QString();
        // The version record may lie below the top folder. Bundle names are then looked up beside
        // the record, not at the top of the package.
        QTest::newRow("nested content folder")
            << FileList{{"App/Data/version.json", one}, {"App/Data/a.ostrelabc", "abcd"}} << QString();
        QTest::newRow("no version record") << FileList{{"a.ostrelabc", "abcd"}} << "缺少 version.json";
        QTest::newRow("no bundle declared or present")
            << FileList{{"version.json", "{}"}} << "version.json 未声明有效的 Bundle 文件";
        QTest::newRow("declared bundle missing")
            << FileList{{"version.json", one}} << "缺少 Bundle 文件：a.ostrelabc";
        // The file does exist, one level above the record's folder, so simply joining the paths
        // would find it. The row proves that a declared name cannot reach out of the folder of
        // version.json; it is reported as missing instead. The declared size of 0 keeps the size
        // check from being the cause.
        QTest::newRow("bundle outside its folder")
            << FileList{{"app/version.json", versionJson({bundle("../x.ostrelabc", 0)})}, {"x.ostrelabc", "x"}}
            << "缺少 Bundle 文件：../x.ostrelabc";
        QTest::newRow("declared size differs")
            << FileList{{"version.json", versionJson({bundle("a.ostrelabc", 10)})}, {"a.ostrelabc", "abcd"}}
            << "Bundle 文件不完整：a.ostrelabc（应为 10 字节，实际 4 字节）";
        // A size given as a string of digits is read like a number, so "5" is compared with the 4
        // bytes on disk and fails.
        QTest::newRow("size as digit string")
            << FileList{{"version.json", R"({"bundles":[{"name":"a.ostrelabc","size":"5"}]})"}, {"a.ostrelabc", "abcd"}}
            << "Bundle 文件不完整：a.ostrelabc（应为 5 字节，实际 4 字节）";
        // A size of zero or below means that no size is known, so the 4 bytes pass although -4
        // matches nothing.
        QTest::newRow("negative size accepts any")
            << FileList{{"version.json", R"({"bundles":[{"name":"a.ostrelabc","size":-4}]})"}, {"a.ostrelabc", "abcd"}}
            << QString();
        // A size that is there but cannot be read is no declaration a file
        // can match.
        QTest::newRow("size with a fraction")
            << FileList{{"version.json", R"({"bundles":[{"name":"a.ostrelabc","size":4.5}]})"}, {"a.ostrelabc", "abcd"}}
            << "version.json 未声明有效的 Bundle 文件";
        // The bundle lies on disk in this row as well, yet the check does not fall back to
        // searching the folder: an entry with an unreadable size makes the declaration invalid and
        // is not treated as absent.
        QTest::newRow("size as words")
            << FileList{{"version.json", R"({"bundles":[{"name":"a.ostrelabc","size":"four"}]})"},
                        {"a.ostrelabc", "abcd"}}
            << "version.json 未声明有效的 Bundle 文件";
        QTest::newRow("size zero accepts any")
            << FileList{{"version.json", versionJson({bundle("a.ostrelabc", 0)})}, {"a.ostrelabc", "abcd"}} << QString();
        // With an empty list the bundle files found in the folder are checked instead. The 4 bytes
        // of a.ostrelabc pass, then the 0 bytes of b.ostrelabc fail, so one empty file is enough
        // to refuse the package.
        QTest::newRow("fallback finds empty bundle")
            << FileList{{"version.json", R"({"bundles":[]})"}, {"a.ostrelabc", "abcd"}, {"b.ostrelabc", ""}}
            << "Bundle 文件为空：b.ostrelabc";
        QTest::newRow("invalid json uses fallback")
            << FileList{{"version.json", "{oops"}, {"a.ostrelabc", "abcd"}} << QString();
        // A bare string declares a name without a size. There is nothing to compare the length
        // with, but an empty file is still refused.
        QTest::newRow("string declaration")
            << FileList{{"version.json", R"({"bundles":["a.ostrelabc"]})"}, {"a.ostrelabc", ""}}
            << "Bundle 文件为空：a.ostrelabc";
    }
    void checksPackageContent()
    {
        QFETCH(FileList, files);
        QFETCH(QString, message);
        // The row's tag names the folder, so rows cannot see each other's files. Removing the
        // folder first also drops what an earlier pass over the same row left behind.
        const QString folder = m_dir.filePath(QStringLiteral("content-") + QString::fromLatin1(QTest::currentDataTag()));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        for (const auto &[name, data] : files)
            QVERIFY(writeFile(QDir(folder).filePath(name), data));
        const LumvexCheck check = verifyLumvexPackageContent(folder);
        QCOMPARE(check.message, message);
        // The flag and the message have to agree: a passing check carries no text, and a failing
        // one always explains itself.
        QCOMPARE(check.ok, message.isEmpty());
    }

    void refusesBadPackagesAndKeepsTheInstalledOne_data()
    {
        QTest::addColumn<QByteArray>("package");
        // Only the start of the message is compared, and it tells the two stages apart: "安装失败"
        // stands for a package that could not be unpacked, "完整性校验失败" for one that was unpacked but
        // failed the content check.
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("damaged entry digest")
            << ZipFixtureBuilder()
                   .addFile("version.json", versionJson({bundle("scene.ostrelabc", 8)}))
                   .addFile("scene.ostrelabc", "12345678", ZipFixtureBuilder::Method::Stored)
                   .withCorruption(ZipFixtureBuilder::Corruption::Data)
                   .build()
            << "Lumvex 应用包安装失败：";
        // Record and bundle agree here, 3 bytes declared and 3 present, so the entry with ".." in
        // its path is the only reason for the refusal.
        QTest::newRow("entry climbing out")
            << ZipFixtureBuilder()
                   .addFile("version.json", versionJson({bundle("scene.ostrelabc", 3)}))
                   .addFile("scene.ostrelabc", "abc")
                   .addFile("../escape.js", "x")
                   .build()
            << "Lumvex 应用包安装失败：";
        QTest::newRow("link entry")
            << ZipFixtureBuilder()
                   .addFile("version.json", versionJson({bundle("scene.ostrelabc", 3)}))
                   .addSymlink("scene.ostrelabc", "/etc/passwd")
                   .build()
            << "Lumvex 应用包安装失败：";
        QTest::newRow("missing version record")
            << ZipFixtureBuilder().addFile("scene.ostrelabc", "abc").build()
            << "Lumvex 应用包完整性校验失败：缺少 version.json";
        // 99 bytes are declared and 3 are packed. The archive itself is sound, so only the content
        // check can notice the difference.
        QTest::newRow("bundle shorter than declared")
            << ZipFixtureBuilder()
                   .addFile("version.json", versionJson({bundle("scene.ostrelabc", 99)}))
                   .addFile("scene.ostrelabc", "abc")
                   .build()
            << "Lumvex 应用包完整性校验失败：Bundle 文件不完整";
        QTest::newRow("not an archive") << QByteArray("plain text") << "Lumvex 应用包安装失败：";
    }
    void refusesBadPackagesAndKeepsTheInstalledOne()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, messageStart);
        const QString target = QDir(dataFolder()).filePath(QStringLiteral("Tools/Viewer"));
        QVERIFY(writeApplication(target));
        // No package in the rows contains keep.txt, so finding it after the failed install proves
        // that the old folder is still in place.
        QVERIFY(writeFile(QDir(target).filePath(QStringLiteral("keep.txt")), "old"));
        const QString packagePath = m_dir.filePath(QStringLiteral("bad.3dlumvex"));
        QVERIFY(writeFile(packagePath, package));

        const InstallResult result = installLumvexPackage(packagePath, target, dataFolder());
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(messageStart), qPrintable(result.message));
        QVERIFY(QFile::exists(QDir(target).filePath(QStringLiteral("keep.txt"))));
        // Work folders would lie next to the target, so its parent is searched; a refused package
        // must not leave any there.
        QVERIFY(leftovers(QFileInfo(target).absolutePath()).isEmpty());
        // The climbing entry could land in two places: one level above the data folder, or in
        // Tools, one level above a folder beside the target. Both are checked.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("escape.js"))));
        QVERIFY(!QFile::exists(QDir(dataFolder()).filePath(QStringLiteral("Tools/escape.js"))));
    }

    void installReplacesTheFolderWhole()
    {
        const QString target = QDir(dataFolder()).filePath(QStringLiteral("Viewer"));
        QVERIFY(writeApplication(target));
        // The new package lacks this file. If the install merged into the old folder instead of
        // replacing it, the file would still be there afterwards.
        QVERIFY(writeFile(QDir(target).filePath(QStringLiteral("stale.txt")), "old"));
        const QString packagePath = m_dir.filePath(QStringLiteral("Viewer.3dlumvex"));
        QVERIFY(writeFile(packagePath, validPackage(QStringLiteral("2.0"))));

        const InstallResult result = installLumvexPackage(packagePath, target, dataFolder());
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(!QFile::exists(QDir(target).filePath(QStringLiteral("stale.txt"))));
        QVERIFY(QFile::exists(QDir(target).filePath(QStringLiteral("scene.ostrelabc"))));
        QVERIFY(leftovers(dataFolder()).isEmpty());
        QVERIFY(QFile::exists(packagePath)); // the chosen file is never touched
    }

    // A kill may come between any two steps of an install over an earlier
    // copy: at every one of them the application folder is the old copy or
    // the new one, never missing or half of each.
    void installLeavesTheOldOrTheNewCopyAtEveryStep_data()
    {
        // The value is put directly in front of the entry names, so it has to end with a slash or
        // be empty.
        QTest::addColumn<QString>("contentFolder");
        QTest::newRow("version record at the top") << QString();
        QTest::newRow("version record below the top") << QStringLiteral("content/");
    }
    void installLeavesTheOldOrTheNewCopyAtEveryStep()
    {
        QFETCH(QString, contentFolder);
        const QString target = QDir(dataFolder()).filePath(QStringLiteral("Tools/Viewer"));
        QVERIFY(writeApplication(target + QLatin1Char('/') + contentFolder));
        // Taken before the install as the reference for the old state; the one for the new state
        // can only be taken once the install is done. That is why the hook merely collects
        // snapshots and the comparison comes last.
        const QMap<QString, QString> before = fixture::snapshot(target);
        const QString packagePath = m_dir.filePath(QStringLiteral("Viewer.3dlumvex"));
        // The declared size is taken from this data, 14 bytes, so the content check passes and the
        // install runs through all its steps.
        const QByteArray bundleData = "bundle-bytes-2";
        QVERIFY(writeFile(packagePath,
                          ZipFixtureBuilder()
                              .addFile(contentFolder.toUtf8() + "version.json",
                                       versionJson({bundle(QStringLiteral("scene.ostrelabc"), bundleData.size())},
                                                   QStringLiteral("2.0")))
                              .addFile(contentFolder.toUtf8() + "scene.ostrelabc", bundleData)
                              .build()));

        QList<QMap<QString, QString>> seen;
        // The journal calls the hook during the install, and each call records what a kill at that
        // moment would leave in the target.
        ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) { seen.append(fixture::snapshot(target)); });
        const InstallResult result = installLumvexPackage(packagePath, target, dataFolder());
        // The hook refers to local variables of this function. It has to be cleared before the
        // first check that can return early, or a later install would call into variables that are
        // gone.
        ReplaceJournal::setStepHook({});
        QVERIFY2(result.success, qPrintable(result.message));
        const QMap<QString, QString> after = fixture::snapshot(target);
        // These two checks keep the loop below from passing for no reason: with equal copies a mix
        // could not be told apart, and without any snapshot nothing would be compared.
        QVERIFY(after != before);
        QVERIFY(!seen.isEmpty());
        // Whole snapshots are compared, so a missing folder or a mix of old and new files matches
        // neither side. On failure the message lists the files that were present at that step.
        for (const QMap<QString, QString> &state : std::as_const(seen))
            QVERIFY2(state == before || state == after, qPrintable(QStringList(state.keys()).join(u' ')));
        QVERIFY(leftovers(QFileInfo(target).absolutePath()).isEmpty());
    }

    void installRefusesTargetsOutsideTheDataFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("data folder itself") << QString();
        QTest::newRow("sibling") << QStringLiteral("../elsewhere");
        // Starts inside the data folder but resolves to x beside it: "a" goes one level down and
        // the two ".." go two levels up. A check on the start of the path text alone would accept
        // it.
        QTest::newRow("climbing") << QStringLiteral("a/../../x");
    }
    void installRefusesTargetsOutsideTheDataFolder()
    {
        QFETCH(QString, target);
        const QString packagePath = m_dir.filePath(QStringLiteral("ok.3dlumvex"));
        // The package is valid, so the refusal can only come from the target.
        QVERIFY(writeFile(packagePath, validPackage()));
        // The empty row names the data folder itself, which must not be replaced as if it were an
        // application.
        const QString path = target.isEmpty() ? dataFolder() : dataFolder() + QLatin1Char('/') + target;
        const InstallResult result = installLumvexPackage(packagePath, path, dataFolder());
        QCOMPARE(result.message, QStringLiteral("Lumvex 安装目标不在受控数据目录内"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("elsewhere"))));
    }

    void batchInstallsEachPackageOnItsOwn()
    {
        const QString tools = QDir(dataFolder()).filePath(QStringLiteral("Tools"));
        const QString good = QDir(tools).filePath(QStringLiteral("Viewer.3dlumvex"));
        const QString bad = QDir(dataFolder()).filePath(QStringLiteral("Broken.3dlumvex"));
        // Three dots followed by the extension: without the extension no usable folder name
        // remains. The content is valid, so only the name can fail.
        const QString unnamed = QDir(dataFolder()).filePath(QStringLiteral("....3dlumvex"));
        QVERIFY(writeFile(good, validPackage()));
        QVERIFY(writeFile(bad, ZipFixtureBuilder().addFile("readme.txt", "x").build()));
        QVERIFY(writeFile(unnamed, validPackage()));

        const QStringList pending = listLumvexPackages(dataFolder());
        // The listing descends into subfolders, includes names that start with a dot and has a
        // fixed order. The good package comes last, after both failing ones, so its install proves
        // that a failure does not end the batch.
        QCOMPARE(pending, (QStringList{unnamed, bad, good}));
        const InstallResult result = installLumvexPackageBatch(pending, dataFolder());
        QVERIFY(!result.success);
        // One failure makes the whole result a failure. The message names each failed package with
        // its reason, in the order of the list.
        QCOMPARE(result.message, QStringLiteral("部分 Lumvex 应用包安装失败：....3dlumvex：Lumvex 应用包文件名无效；"
                                                "Broken.3dlumvex：Lumvex 应用包完整性校验失败：缺少 version.json"));
        // The application goes into a folder named after the package and next to it, here
        // Tools/Viewer.
        QVERIFY(QFile::exists(QDir(tools).filePath(QStringLiteral("Viewer/scene.ostrelabc"))));
        // Unlike a single install, which keeps the chosen file, the batch deletes a package once
        // it is installed. Failed packages stay and are listed again the next time.
        QVERIFY(!QFile::exists(good));
        QVERIFY(QFile::exists(bad));
        QCOMPARE(listLumvexPackages(dataFolder()), (QStringList{unnamed, bad}));
    }

    void removalStaysInsideTheDataFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("application") << "Tools/Viewer" << QString();
        QTest::newRow("data folder") << "" << "拒绝删除 Lumvex 数据目录之外的路径";
        QTest::newRow("outside") << "../outside" << "拒绝删除 Lumvex 数据目录之外的路径";
        QTest::newRow("missing") << "Tools/Nothing" << "Lumvex 应用目录不存在";
        // As text this path lies inside the data folder, but the link leads to the folder beside
        // it. The check has to follow links before it decides.
        QTest::newRow("through a link") << "link/victim" << "拒绝删除 Lumvex 数据目录之外的路径";
    }
    void removalStaysInsideTheDataFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QVERIFY(writeApplication(QDir(dataFolder()).filePath(QStringLiteral("Tools/Viewer"))));
        // Lies beside the data folder, where init() does not clean up, so the test removes it
        // itself at the end.
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        QVERIFY(writeFile(QDir(outside).filePath(QStringLiteral("victim/file")), "keep"));
        QFile::link(outside, QDir(dataFolder()).filePath(QStringLiteral("link")));

        const QString target = path.isEmpty() ? dataFolder() : dataFolder() + QLatin1Char('/') + path;
        const LumvexCheck removed = removeLumvexApplicationFolder(target, dataFolder());
        QCOMPARE(removed.message, message);
        QCOMPARE(removed.ok, message.isEmpty());
        // Holds for every row: whatever path was asked for, the file behind the link survives.
        QVERIFY(QFile::exists(QDir(outside).filePath(QStringLiteral("victim/file"))));
        QVERIFY(QFileInfo(dataFolder()).isDir());
        // Only the row with an empty message removes the application; after each refusal it must
        // still be there.
        QCOMPARE(QFileInfo::exists(QDir(dataFolder()).filePath(QStringLiteral("Tools/Viewer"))), !message.isEmpty());
        QFile::remove(QDir(dataFolder()).filePath(QStringLiteral("link")));
        QDir(outside).removeRecursively();
    }

    void scanReportsApplicationsAndTheirState()
    {
        // The bundle gets 90 bytes while the record declares 100. The scan still lists the
        // application, but marks its bundle as invalid and gives both numbers.
        QVERIFY(writeApplication(QDir(dataFolder()).filePath(QStringLiteral("Tools/Viewers/Scene")),
                                 QStringLiteral("scene.ostrelabc"), 90, QStringLiteral("1.1"), 100));
        QVERIFY(writeApplication(QDir(dataFolder()).filePath(QStringLiteral("Plain"))));
        QVERIFY(writeFile(QDir(dataFolder()).filePath(QStringLiteral("Plain/preview.png")), "img"));
        QVERIFY(writeFile(QDir(dataFolder()).filePath(QStringLiteral("Plain/.lumvex-launch.json")),
                          R"({"asset_name":"Asset","prefab_name":"Prefab","resource_id":"42"})"));
        // Both folders hold complete applications, so only their names can keep them out of the
        // result. Five folders are written and three records are expected.
        QVERIFY(writeApplication(QDir(dataFolder()).filePath(QStringLiteral("Scene.installing-1234"))));
        QVERIFY(writeApplication(QDir(dataFolder()).filePath(QStringLiteral("Scene.backup-1234"))));
        QVERIFY(writeFile(QDir(dataFolder()).filePath(QStringLiteral("Fallback/version.json")), R"({"version":3})"));
        // The record declares no bundle, so the scan picks one itself. It takes a.ostrelabc,
        // although b.ostrelabc was written first, and the empty b.ostrelabc does not make the
        // application invalid as it would in the package check.
        QVERIFY(writeFile(QDir(dataFolder()).filePath(QStringLiteral("Fallback/b.ostrelabc")), ""));
        QVERIFY(writeFile(QDir(dataFolder()).filePath(QStringLiteral("Fallback/a.ostrelabc")), "aa"));

        const QList<LocalLumvexRecord> records = scanLocalLumvexApplications(dataFolder());
        QCOMPARE(records.size(), 3);
        // Looking records up by folder name keeps the test independent of the order in which the
        // scan returns them.
        QHash<QString, LocalLumvexRecord> byName;
        for (const LocalLumvexRecord &record : records)
            byName.insert(record.folderName, record);

        const LocalLumvexRecord scene = byName.value(QStringLiteral("Scene"));
        // The category is the path between the data folder and the application's own folder. It is
        // empty for Plain, which lies directly in the data folder.
        QCOMPARE(scene.categoryPath, QStringLiteral("Tools/Viewers"));
        QCOMPARE(scene.version, QStringLiteral("1.1"));
        QCOMPARE(scene.bundleName, QStringLiteral("scene"));
        QVERIFY(!scene.bundleValid);
        QCOMPARE(scene.integrityError, QStringLiteral("Bundle 文件大小不完整（应为 100，实际 90）"));

        const LocalLumvexRecord plain = byName.value(QStringLiteral("Plain"));
        QCOMPARE(plain.categoryPath, QString());
        QVERIFY(plain.bundleValid);
        QCOMPARE(plain.launchAssetName, QStringLiteral("Asset"));
        QCOMPARE(plain.launchPrefabName, QStringLiteral("Prefab"));
        QCOMPARE(plain.resourceId, 42);
        QVERIFY(plain.thumbnailPath.endsWith(QLatin1String("Plain/preview.png")));
        QVERIFY(plain.totalSize > 64);

        const LocalLumvexRecord fallback = byName.value(QStringLiteral("Fallback"));
        QCOMPARE(fallback.version, QStringLiteral("1.0")); // a number is not a version text
        QCOMPARE(fallback.bundleFileName, QStringLiteral("a.ostrelabc"));
        QVERIFY(fallback.bundleValid);
    }

    void launchMetadataIsWrittenInsideTheDataFolderOnly()
    {
        const QString app = QDir(dataFolder()).filePath(QStringLiteral("App"));
        QVERIFY(writeApplication(app));
        // The empty prefab name is replaced by the bundle name, with its blanks trimmed: " scene "
        // is written as "scene".
        const QJsonObject record{{"id", 7}, {"bundle_name", " scene "}, {"prefab_name", ""}, {"asset_name", "Asset"}};
        QVERIFY(writeLumvexLaunchMetadata(app, record, dataFolder()).ok);
        QFile file(QDir(app).filePath(QStringLiteral(".lumvex-launch.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(written.value("prefab_name").toString(), QStringLiteral("scene"));
        QCOMPARE(written.value("resource_id").toInt(), 7);
        QCOMPARE(written.value("schema").toInt(), 1);

        // The data folder itself is no application folder, so the otherwise valid record is
        // refused there.
        QCOMPARE(writeLumvexLaunchMetadata(dataFolder(), record, dataFolder()).message,
                 QStringLiteral("Lumvex 启动元数据目标目录无效"));
        // With neither a prefab nor a bundle name there is nothing to launch, and an id alone does
        // not help.
        QCOMPARE(writeLumvexLaunchMetadata(app, QJsonObject{{"id", 7}}, dataFolder()).message,
                 QStringLiteral("Lumvex 云资源未提供 Prefab 或 Bundle 名称"));
    }

    void resourceIdIsReadAtItsBounds_data()
    {
        // A number, or a string of digits, of the ids a resource can have;
        // anything else is 0.
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<int>("expected");
        QTest::newRow("the first id as digits") << QJsonValue("1") << 1;
        QTest::newRow("the first id as a number") << QJsonValue(1) << 1;
        QTest::newRow("the first id as digits with blanks") << QJsonValue(" 1 ") << 1;
        QTest::newRow("0 as digits") << QJsonValue("0") << 0;
        QTest::newRow("0 as a number") << QJsonValue(0) << 0;
        QTest::newRow("below 0 as digits") << QJsonValue("-1") << 0;
        // The largest value an int can hold. One more has to give 0 and must not wrap round to a
        // negative id.
        QTest::newRow("the last id as digits") << QJsonValue("2147483647") << 2147483647;
        QTest::newRow("the last id as a number") << QJsonValue(2147483647) << 2147483647;
        QTest::newRow("past the last id as digits") << QJsonValue("2147483648") << 0;
        // Written as a double because the value no longer fits an int.
        QTest::newRow("past the last id as a number") << QJsonValue(2147483648.0) << 0;
        QTest::newRow("a fraction in text") << QJsonValue("1.0") << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void resourceIdIsReadAtItsBounds()
    {
        // The cloud record's id goes into the launch file, and the library
        // scan reads the launch file's id back.
        QFETCH(QJsonValue, id);
        QFETCH(int, expected);
        const QString app = QDir(dataFolder()).filePath(QStringLiteral("App"));
        QVERIFY(writeApplication(app));
        QJsonObject record{{"bundle_name", "scene"}, {"asset_name", "Asset"}};
        // The undefined value stands for a missing key, so the key is left out here and again in
        // the launch file below.
        if (!id.isUndefined())
            record.insert("id", id);
        QVERIFY(writeLumvexLaunchMetadata(app, record, dataFolder()).ok);
        QFile written(QDir(app).filePath(QStringLiteral(".lumvex-launch.json")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The default of -1 tells a written 0 from a key that is missing or not a number: the file
        // must hold the number 0 even when the record has no usable id.
        QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value("resource_id").toInt(-1), expected);
        written.close();

        // Replaces the file just written with one that holds the raw id. The scan is thus tested
        // on the same inputs by itself, not on values the writer has already normalised.
        QJsonObject launch{{"asset_name", "Asset"}, {"prefab_name", "Prefab"}};
        if (!id.isUndefined())
            launch.insert("resource_id", id);
        QVERIFY(writeFile(QDir(app).filePath(QStringLiteral(".lumvex-launch.json")),
                          QJsonDocument(launch).toJson(QJsonDocument::Compact)));
        const QList<LocalLumvexRecord> records = scanLocalLumvexApplications(dataFolder());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().resourceId, expected);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLumvexPackage)
#include "tst_lumvexpackage.moc"
