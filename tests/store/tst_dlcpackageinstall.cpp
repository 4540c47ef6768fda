// The verified, all-or-nothing DLC install: every refusal keeps the installed
// version exactly as it was and leaves no staging or backup folder behind; a
// good package replaces the pack's folder as a whole.
#include "dlcfixture.h"
#include "services/dlcpackageinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonValue>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Mutation = std::function<void(DlcPackageFixture &)>;
// Lets a std::function travel through Qt Test's data tables: addColumn<Mutation>() stores it as a
// QVariant and QFETCH takes it out again.
Q_DECLARE_METATYPE(Mutation)

namespace {

// Relative path -> content of every file below folder.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // A QMap keeps its keys sorted, so two snapshots compare equal regardless of the order in
    // which the disk lists the files. Empty folders leave no trace here, and a file that cannot be
    // opened is missing from the result.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Looks only at direct children of the DLC folder whose names start with ".dlc-". QDir::Hidden is
// needed because a leading dot makes a name hidden on Unix; without it this check would pass no
// matter what was left there. A folder that does not exist also gives an empty list.
QStringList leftovers(const QString &dlcFolder)
{
    return QDir(dlcFolder).entryList({QStringLiteral(".dlc-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Only stores the edit; nothing changes until the fixture runs it. The key and value are captured
// by copy because the lambda outlives this call. Each call replaces an earlier editGrant, so two
// calls on one fixture do not add up.
void setGrant(DlcPackageFixture &f, const QString &key, const QJsonValue &value)
{
    f.editGrant = [key, value](QJsonObject &grant) { grant.insert(key, value); };
}

} // namespace

// Runs the real installer against packages built in memory. A test shapes a DlcPackageFixture,
// install() builds it, writes it to disk and passes it with its grant to installDlcPackage(), and
// the test then compares the result message and the files on disk. Tests about keeping the old
// version first call installOldVersion(), which fills m_oldVersion for the later comparison.
// Messages are compared in full, so a refusal by the wrong check fails the test too.
class tst_DlcPackageInstall : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these two slots by name and runs them around each test function, and around
    // each single row of a data-driven one.
    void init();
    void cleanup();

    // Qt Test pairs the slots by the "_data" suffix: this one fills the table, then
    // relativePathRules() runs once per row. Renaming one without the other breaks the pair.
    void relativePathRules_data();
    void relativePathRules();
    void directoryRules();

    void installsIntoAFreshFolder();
    void updateReplacesTheOldVersionWhole();
    void refusalKeepsThePreviousVersion_data();
    void refusalKeepsThePreviousVersion();
    void versionsCompareAsJsonValues_data();
    void versionsCompareAsJsonValues();
    void entryCountLimits();
    void entrySizeLimits();
    void manifestSizeLimit();
    void cancelBeforeOpeningTheArchive();
    void folderBelowALinkIsRefused();
    void commitRenameFailures_data();
    void commitRenameFailures();
    void installedVersionIsReadSafely();

private:
    // Without a cancel flag the install gets a fresh one set to false, so only a test about
    // cancelling has to pass its own.
    InstallResult install(const DlcPackageFixture &fixture, std::shared_ptr<std::atomic_bool> cancel = nullptr);
    void installOldVersion();

    // One temporary folder serves the whole test run; init() empties it, so no test may count on
    // files from an earlier one.
    QTemporaryDir m_dir;
    QString m_dlcFolder;
    QString m_packFolder;
    // Valid only after installOldVersion() has run in the same test. init() does not clear it.
    QMap<QString, QByteArray> m_oldVersion;
};

// removeRecursively() deletes the temporary folder itself as well as its contents, so mkpath() has
// to create it again. The DLC folder is only named here, not created: the installer has to cope
// with a missing one.
void tst_DlcPackageInstall::init()
{
    QVERIFY(m_dir.isValid());
    m_dlcFolder = m_dir.filePath(QStringLiteral("game/PowerKestrafenData/DLC"));
    m_packFolder = m_dlcFolder + QStringLiteral("/starter-pack");
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
    DlcInstallTestHooks::setRenameHook({});
}

// The hook set by commitRenameFailures() refers to local variables of that test. Qt Test calls
// cleanup() even when a check made the test return early, so the hook cannot be called later with
// those variables gone.
void tst_DlcPackageInstall::cleanup()
{
    DlcInstallTestHooks::setRenameHook({});
}

// Builds the zip and its grant together, so both come from the same edits. If the package cannot
// be written, the English message matches no expected installer message, and a refusal test fails
// instead of mistaking a disk problem for a refusal.
InstallResult tst_DlcPackageInstall::install(const DlcPackageFixture &fixture, std::shared_ptr<std::atomic_bool> cancel)
{
    const DlcPackageFixture::Built built = fixture.build();
    const QString package = m_dir.filePath(QStringLiteral("package.zip"));
    QFile file(package);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(built.zip) != built.zip.size())
        return InstallResult::failure(QStringLiteral("test could not write the package"));
    // Closing flushes the buffered bytes; otherwise the installer could read a shorter package
    // than the grant describes.
    file.close();
    if (!cancel)
        cancel = std::make_shared<std::atomic_bool>(false);
    return installDlcPackage(package, m_dlcFolder, built.grant, cancel);
}

// Puts a version 1.0.0 on disk by hand, without the installer, so the tests that need an old
// version do not rest on a first install working.
void tst_DlcPackageInstall::installOldVersion()
{
    QVERIFY(QDir().mkpath(m_packFolder + QStringLiteral("/missions")));
    // The file missions/old.json does not occur in the fixture's package. That is how the update
    // test tells a replaced folder from a merged one.
    const QMap<QString, QByteArray> files{{QStringLiteral("pack.json"), "{\"contentVersion\":\"1.0.0\"}"},
                                          {QStringLiteral("missions/old.json"), "old mission"}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The file object lives for one loop pass, so its destructor has written and closed each
        // file before the snapshot below reads them.
        QFile file(m_packFolder + QLatin1Char('/') + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    // The reference is read back from disk rather than taken from the map, so it goes through the
    // same code as the later comparison. The count of 2 proves that both files could be read.
    m_oldVersion = snapshot(m_packFolder);
    QCOMPARE(m_oldVersion.size(), 2);
}

// Each row pairs a path with the expected verdict. Near misses stand beside the refused forms, so
// a rule that becomes too strict is noticed as well as one that becomes too loose.
void tst_DlcPackageInstall::relativePathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "missions/a.json" << true;
    // One trailing slash marks a folder entry in a zip and is allowed. In "a//" below, an empty
    // part remains once that slash is taken off.
    QTest::newRow("folder entry") << "missions/" << true;
    QTest::newRow("unicode") << QStringLiteral("关卡/第一关.json") << true;
    // The length limit is exact: 220 passes and 221 does not. QString counts UTF-16 units, not
    // bytes.
    QTest::newRow("220 units") << QString(220, QLatin1Char('a')) << true;
    QTest::newRow("221 units") << QString(221, QLatin1Char('a')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("climbs") << "../evil" << false;
    QTest::newRow("climbs inside") << "a/../../evil" << false;
    QTest::newRow("dot part") << "a/./b" << false;
    QTest::newRow("empty part") << "a//b" << false;
    QTest::newRow("two trailing slashes") << "a//" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive") << "C:/x" << false;
    QTest::newRow("colon stream") << "a.txt:stream" << false;
    QTest::newRow("part ends in dot") << "dir./x" << false;
    QTest::newRow("part ends in blank") << "dir /x" << false;
    // Windows reserves these device names in any letter case, in any folder and also with an
    // extension. Only the whole name before the dot counts, so "console.txt" passes, and "com10"
    // passes because the reserved names end in a single digit.
    QTest::newRow("device con") << "con" << false;
    QTest::newRow("device Aux") << "a/Aux" << false;
    QTest::newRow("device with suffix") << "nul.txt" << false;
    QTest::newRow("device COM1") << "COM1" << false;
    QTest::newRow("device lpt9 ext") << "x/lpt9.json" << false;
    QTest::newRow("not a device") << "console.txt" << true;
    QTest::newRow("com10 is a name") << "com10" << true;
    // The literal is split on purpose. A hex escape takes every hex digit that follows, so "\x01b"
    // would be read as one character instead of a control character and a "b".
    QTest::newRow("control char") << QStringLiteral("a\x01" "b") << false;
    QTest::newRow("newline") << "a\nb" << false;
    QTest::newRow("wildcard") << "a*b" << false;
    QTest::newRow("question") << "a?b" << false;
    QTest::newRow("pipe") << "a|b" << false;
    QTest::newRow("quote") << "a\"b" << false;
    QTest::newRow("angle") << "a<b" << false;
}

void tst_DlcPackageInstall::relativePathRules()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeDlcRelativePath(path), safe);
}

void tst_DlcPackageInstall::directoryRules()
{
    const QString real = m_dir.filePath(QStringLiteral("real/DLC"));
    QVERIFY(QDir().mkpath(real));
    QVERIFY(isSafeDlcDirectory(real));
    // The missing tail of a path is acceptable, since the installer may have to create the folder.
    QVERIFY(isSafeDlcDirectory(m_dir.filePath(QStringLiteral("real/DLC/not/yet/there"))));
    QVERIFY(!isSafeDlcDirectory(QStringLiteral("relative/DLC")));
    QVERIFY(!isSafeDlcDirectory(QStringLiteral("//server/share/DLC")));
    QVERIFY(!isSafeDlcDirectory(QStringLiteral("\\\\server\\share\\DLC")));

    // The link sits above the folder that is asked about. It must be noticed both when the rest of
    // the path exists (linked/DLC) and when its last part does not (linked/DLC/pack).
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("real")), m_dir.filePath(QStringLiteral("linked"))));
    QVERIFY(!isSafeDlcDirectory(m_dir.filePath(QStringLiteral("linked/DLC"))));
    QVERIFY(!isSafeDlcDirectory(m_dir.filePath(QStringLiteral("linked/DLC/pack"))));
    // ".." is resolved first: the link is not on the way.
    QVERIFY(isSafeDlcDirectory(m_dir.filePath(QStringLiteral("linked/../real/DLC"))));

    // An ordinary file in the middle of the path means the folder below it could never be created.
    QFile plain(m_dir.filePath(QStringLiteral("real/file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!isSafeDlcDirectory(m_dir.filePath(QStringLiteral("real/file/DLC"))));
}

void tst_DlcPackageInstall::installsIntoAFreshFolder()
{
    DlcPackageFixture fixture;
    // The extra folder is not listed in the manifest and is still accepted. As snapshot() shows
    // only files, it gets its own isDir() check below.
    fixture.editArchive = [](ZipFixtureBuilder &b) { b.addDirectory("empty-folder"); };
    const InstallResult result = install(fixture);
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());

    const QMap<QString, QByteArray> installed = snapshot(m_packFolder);
    // The sorted keys of the map allow a direct comparison with a list in alphabetical order. It
    // fails on a surplus file as well as on a missing one.
    QCOMPARE(installed.keys(), (QStringList{"maps/grid.txt", "missions/first.json", "pack.json"}));
    QCOMPARE(installed.value(QStringLiteral("maps/grid.txt")), QByteArray("grid layout\n"));
    QCOMPARE(installed.value(QStringLiteral("pack.json")), fixture.manifestBytes());
    QVERIFY(QFileInfo(m_packFolder + QStringLiteral("/empty-folder")).isDir());
    QCOMPARE(leftovers(m_dlcFolder), QStringList());
    // installedDlcVersion() takes the game folder and finds PowerKestrafenData/DLC below it
    // itself, whereas the install call is given the DLC folder directly.
    QCOMPARE(installedDlcVersion(m_dir.filePath(QStringLiteral("game")), fixture.packId), QStringLiteral("1.2.0"));
}

void tst_DlcPackageInstall::updateReplacesTheOldVersionWhole()
{
    installOldVersion();
    const InstallResult result = install(DlcPackageFixture());
    QVERIFY2(result.success, qPrintable(result.message));
    const QMap<QString, QByteArray> installed = snapshot(m_packFolder);
    // The old version has 2 files and the new one 3, with pack.json in both. Merging them would
    // leave 4 files, so the missing old.json and the count of 3 together show that the folder was
    // replaced.
    QVERIFY(!installed.contains(QStringLiteral("missions/old.json")));
    QCOMPARE(installed.size(), 3);
    QCOMPARE(leftovers(m_dlcFolder), QStringList());
}

// Each row spoils one thing in an otherwise good package and names the message of the check that
// must catch it. Rows are grouped by message. Rows that edit the archive or manifest expect a
// later message than the size and hash mismatch, so the fixture's grant has to describe the
// package as edited.
void tst_DlcPackageInstall::refusalKeepsThePreviousVersion_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QString>("message");

    const QString badGrant = QStringLiteral("DLC 发行信息无效");
    QTest::newRow("size zero") << Mutation([](auto &f) { setGrant(f, "packageSize", 0); }) << badGrant;
    QTest::newRow("size negative") << Mutation([](auto &f) { setGrant(f, "packageSize", -5); }) << badGrant;
    QTest::newRow("size as text") << Mutation([](auto &f) { setGrant(f, "packageSize", "120"); }) << badGrant;
    QTest::newRow("size fractional") << Mutation([](auto &f) { setGrant(f, "packageSize", 120.5); }) << badGrant;
    // 2 GiB is 2147483648 bytes, so this is one byte more. It is written as a double because it
    // does not fit into a 32-bit int.
    QTest::newRow("size over 2 GiB") << Mutation([](auto &f) { setGrant(f, "packageSize", 2147483649.0); }) << badGrant;
    QTest::newRow("pack id leading dash") << Mutation([](auto &f) { setGrant(f, "packId", "-pack"); }) << badGrant;
    QTest::newRow("pack id device") << Mutation([](auto &f) { setGrant(f, "packId", "LPT1"); }) << badGrant;
    QTest::newRow("pack id 97") << Mutation([](auto &f) { setGrant(f, "packId", QString(97, 'p')); }) << badGrant;
    // In many regular expressions "$" also matches before a final newline, so a pattern anchored
    // that way would let this id through.
    QTest::newRow("pack id newline") << Mutation([](auto &f) { setGrant(f, "packId", "pack\n"); }) << badGrant;
    QTest::newRow("pack id climbs") << Mutation([](auto &f) { setGrant(f, "packId", ".."); }) << badGrant;
    // The digest still has the right value and only its letter case changes. It is therefore
    // refused as a malformed grant and not as a mismatch.
    QTest::newRow("hash upper case") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.insert("packageHash", g.value("packageHash").toString().toUpper()); };
    }) << badGrant;
    QTest::newRow("manifest hash short") << Mutation([](auto &f) { setGrant(f, "manifestHash", "abc"); }) << badGrant;

    const QString mismatch = QStringLiteral("DLC ZIP 大小或哈希不匹配");
    QTest::newRow("package digest differs") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.insert("packageHash", QString(64, QLatin1Char('0'))); };
    }) << mismatch;
    // The hash in the grant stays correct, so only the comparison of sizes can refuse this
    // package.
    QTest::newRow("package one byte shorter than granted") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.insert("packageSize", g.value("packageSize").toInt() + 1); };
    }) << mismatch;

    // Both manifest lists keep one entry, so neither is refused for being empty. What remains
    // wrong is that the zip holds nothing but pack.json.
    QTest::newRow("only the manifest") << Mutation([](auto &f) { f.files.clear(); f.editManifest = [](QJsonObject &m) {
        m.insert("files", QJsonArray{QJsonObject{{"path", "x"}}}); m.insert("missions", QJsonArray{QJsonObject{}}); }; })
                                        << QStringLiteral("DLC ZIP 内容无效");

    const QString unsafe = QStringLiteral("DLC ZIP 含有不安全条目或超大文件");
    QTest::newRow("entry climbs") << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("../evil", "x"); }; })
                                  << unsafe;
    QTest::newRow("entry backslash") << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("a\\b", "x"); }; })
                                     << unsafe;
    QTest::newRow("entry colon") << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("a:b", "x"); }; })
                                 << unsafe;
    QTest::newRow("entry device") << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("maps/nul.txt", "x"); }; })
                                  << unsafe;
    QTest::newRow("entry part ends in dot")
        << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("maps./x", "x"); }; }) << unsafe;
    // The package already has maps/grid.txt. On a file system that ignores case, both entries
    // would land in the same file and one would overwrite the other.
    QTest::newRow("names differ in case only")
        << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addFile("MAPS/grid.txt", "x"); }; }) << unsafe;
    QTest::newRow("symbolic link")
        << Mutation([](auto &f) { f.editArchive = [](auto &b) { b.addSymlink("maps/link", "/etc/passwd"); }; }) << unsafe;
    // In the octal Unix mode 0010644, the leading 0010000 marks a named pipe and 0644 holds the
    // permissions.
    QTest::newRow("named pipe") << Mutation([](auto &f) {
        f.editArchive = [](auto &b) { b.addFile("maps/fifo", "").withUnixMode(0010644); };
    }) << unsafe;

    QTest::newRow("manifest only in a sub-folder") << Mutation([](auto &f) {
        f.omitManifest = true;
        f.editArchive = [](auto &b) { b.addFile("sub/pack.json", "{}"); };
    }) << QStringLiteral("DLC ZIP 根目录缺少 pack.json");
    QTest::newRow("manifest in other case only") << Mutation([](auto &f) {
        f.omitManifest = true;
        f.editArchive = [](auto &b) { b.addFile("Pack.json", "{}"); };
    }) << QStringLiteral("DLC ZIP 根目录缺少 pack.json");
    QTest::newRow("manifest digest differs") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.insert("manifestHash", QString(64, QLatin1Char('a'))); };
    }) << QStringLiteral("DLC 清单哈希不匹配");

    const QString disagree = QStringLiteral("DLC 清单与授权版本不一致");
    QTest::newRow("schema as text") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) { m.insert("schemaVersion", "1"); };
    }) << disagree;
    QTest::newRow("schema 2") << Mutation([](auto &f) { f.editManifest = [](QJsonObject &m) { m.insert("schemaVersion", 2); }; })
                              << disagree;
    QTest::newRow("pack id case") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) { m.insert("packId", "Starter-Pack"); };
    }) << disagree;
    // The manifest carries its version as text, so a number in the grant can never equal it.
    QTest::newRow("version type differs") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.insert("version", 120); };
    }) << disagree;
    QTest::newRow("version missing from grant") << Mutation([](auto &f) {
        f.editGrant = [](QJsonObject &g) { g.remove("version"); };
    }) << disagree;
    QTest::newRow("no missions") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) { m.insert("missions", QJsonArray()); };
    }) << disagree;
    QTest::newRow("files not a list") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) { m.insert("files", QJsonObject()); };
    }) << disagree;
    QTest::newRow("manifest not JSON") << Mutation([](auto &f) { f.rawManifest = "not json"; }) << disagree;

    const QString badList = QStringLiteral("DLC 文件清单无效");
    // The copy keeps a valid digest and size, so the path, which differs from maps/grid.txt only
    // in letter case, is the sole reason to refuse it.
    QTest::newRow("declared twice in other case") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            QJsonArray files = m.value("files").toArray();
            QJsonObject copy = files.at(1).toObject();
            copy.insert("path", "Maps/Grid.txt");
            files.append(copy);
            m.insert("files", files);
        };
    }) << badList;
    // A manifest cannot contain its own digest, since writing it in would change the digest. The
    // grant's manifestHash covers pack.json instead.
    QTest::newRow("manifest declares itself") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            QJsonArray files = m.value("files").toArray();
            files.append(QJsonObject{{"path", "pack.json"}, {"sha256", QString(64, 'a')}, {"bytes", 1}});
            m.insert("files", files);
        };
    }) << badList;
    // The length of 64 is right, but "g" is the first letter that is not a hex digit.
    QTest::newRow("digest not hex") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            QJsonArray files = m.value("files").toArray();
            QJsonObject first = files.at(0).toObject();
            first.insert("sha256", QString(64, 'g'));
            files.replace(0, first);
            m.insert("files", files);
        };
    }) << badList;
    QTest::newRow("declared path unsafe") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            QJsonArray files = m.value("files").toArray();
            files.append(QJsonObject{{"path", "../x"}, {"sha256", QString(64, 'a')}, {"bytes", 1}});
            m.insert("files", files);
        };
    }) << badList;

    // Makes a mutation that changes one field of the first declared file, missions/first.json.
    // Qt's JSON classes are values, so the changed object has to go back into the array and the
    // array back into the manifest; otherwise the edit would touch only copies. Key and value are
    // captured by copy at both levels because the row runs long after this function has returned.
    const auto editFirst = [](const QString &key, const QJsonValue &value) {
        return Mutation([key, value](DlcPackageFixture &f) {
            f.editManifest = [key, value](QJsonObject &m) {
                QJsonArray files = m.value("files").toArray();
                QJsonObject first = files.at(0).toObject();
                first.insert(key, value);
                files.replace(0, first);
                m.insert("files", files);
            };
        });
    };
    const QString firstFailed = QStringLiteral("DLC 文件校验失败：missions/first.json");
    QTest::newRow("file digest differs") << editFirst("sha256", QString(64, 'b')) << firstFailed;
    // Upper-case hex is accepted as a form here, unlike in the grant's packageHash. The refusal
    // must come from comparing the content, so the message is the file check's and not the one for
    // a bad list.
    QTest::newRow("file digest in upper case still checked")
        << editFirst("sha256", QString(64, 'B')) << firstFailed;
    QTest::newRow("file size differs") << editFirst("bytes", 3) << firstFailed;
    // A default QJsonValue is null, so the key stays in the object with a null value.
    QTest::newRow("file size missing") << editFirst("bytes", QJsonValue()) << firstFailed;
    QTest::newRow("declared file absent") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            QJsonArray files = m.value("files").toArray();
            files.append(QJsonObject{{"path", "missions/ghost.json"}, {"sha256", QString(64, 'a')}, {"bytes", 1}});
            m.insert("files", files);
        };
    }) << QStringLiteral("DLC 文件校验失败：missions/ghost.json");

    QTest::newRow("undeclared file") << Mutation([](auto &f) {
        f.editArchive = [](auto &b) { b.addFile("maps/extra.txt", "not in the manifest"); };
    }) << QStringLiteral("DLC ZIP 含有清单外文件");
    QTest::newRow("mission names an undeclared file") << Mutation([](auto &f) {
        f.editManifest = [](QJsonObject &m) {
            m.insert("missions", QJsonArray{QJsonObject{{"file", "missions/ghost.json"}}});
        };
    }) << QStringLiteral("DLC 关卡定义未声明");

    // A folder entry and a file entry of the same name: the file cannot be
    // written once the folder exists.
    QTest::newRow("file cannot be written") << Mutation([](auto &f) {
        f.files.append(qMakePair(QByteArray("maps/blocked"), QByteArray("content")));
        f.editArchive = [](auto &b) { b.addDirectory("maps/blocked/"); };
    }) << QStringLiteral("无法写入解压文件：maps/blocked");
}

void tst_DlcPackageInstall::refusalKeepsThePreviousVersion()
{
    QFETCH(Mutation, mutation);
    QFETCH(QString, message);
    installOldVersion();
    DlcPackageFixture fixture;
    // The mutation only installs edits on the fixture. It has to run before install(), which is
    // where the package gets built.
    mutation(fixture);

    const InstallResult result = install(fixture);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    // Compares names and contents of all files, so a refusal that came after part of the folder
    // had been touched would show up.
    QCOMPARE(snapshot(m_packFolder), m_oldVersion);
    QCOMPARE(leftovers(m_dlcFolder), QStringList());
}

// Versions are compared by JSON type and value, not by their spelling: 2.0 equals 2 because JSON
// numbers are read as numbers, while 2 and "2" differ. A null QByteArray and an Undefined value
// both mean that the field is left out, which is not the same as a field holding null.
void tst_DlcPackageInstall::versionsCompareAsJsonValues_data()
{
    // The manifest's "contentVersion" as written in "pack.json", and the
    // grant's "version".
    QTest::addColumn<QByteArray>("manifestVersion");
    QTest::addColumn<QJsonValue>("grantVersion");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same text") << QByteArray("\"1.2.0\"") << QJsonValue("1.2.0") << true;
    QTest::newRow("number written with a fraction") << QByteArray("2.0") << QJsonValue(2) << true;
    QTest::newRow("whole number against a fraction") << QByteArray("2") << QJsonValue(2.0) << true;
    QTest::newRow("different numbers") << QByteArray("2") << QJsonValue(3) << false;
    QTest::newRow("number against text") << QByteArray("2") << QJsonValue("2") << false;
    QTest::newRow("absent on both sides") << QByteArray() << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("null against absent") << QByteArray("null") << QJsonValue(QJsonValue::Undefined) << false;
}

void tst_DlcPackageInstall::versionsCompareAsJsonValues()
{
    QFETCH(QByteArray, manifestVersion);
    QFETCH(QJsonValue, grantVersion);
    QFETCH(bool, accepted);
    DlcPackageFixture fixture;
    QJsonObject manifest = fixture.manifest();
    manifest.remove(QStringLiteral("contentVersion"));
    // Compact output starts with "{" and no blank, so position 1 lies right behind the brace. For
    // 2.0 the text becomes {"contentVersion":2.0, followed by the remaining keys, which make the
    // trailing comma valid.
    QByteArray raw = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
    // Written by hand so the number keeps its textual form.
    if (!manifestVersion.isNull())
        raw.insert(1, "\"contentVersion\":" + manifestVersion + ',');
    // The raw bytes must reach the package unchanged. Going through QJsonDocument again could turn
    // 2.0 into 2, and the row would no longer test what its name says.
    fixture.rawManifest = raw;
    fixture.editGrant = [grantVersion](QJsonObject &grant) {
        grant.remove(QStringLiteral("version"));
        if (!grantVersion.isUndefined())
            grant.insert(QStringLiteral("version"), grantVersion);
    };
    const InstallResult result = install(fixture);
    if (accepted)
        QVERIFY2(result.success, qPrintable(result.message));
    else
        QCOMPARE(result.message, QStringLiteral("DLC 清单与授权版本不一致"));
}

void tst_DlcPackageInstall::entryCountLimits()
{
    // 20000 entries pass the count check (and stop at the missing manifest);
    // 20001 do not.
    for (const int count : {20000, 20001}) {
        DlcPackageFixture fixture;
        fixture.omitManifest = true;
        // This single file counts as an entry, so the archive gets count - 1 more: 1 + 19999 =
        // 20000 passes and 1 + 20000 = 20001 does not. The manifest is left out so that the
        // accepted case stops early instead of unpacking thousands of files.
        fixture.files = {{"a", "x"}};
        fixture.editArchive = [count](ZipFixtureBuilder &b) { b.addManyFiles(count - 1, "many/f-"); };
        const InstallResult result = install(fixture);
        QCOMPARE(result.message, count == 20000 ? QStringLiteral("DLC ZIP 根目录缺少 pack.json")
                                                : QStringLiteral("DLC ZIP 内容无效"));
    }
}

void tst_DlcPackageInstall::entrySizeLimits()
{
    // Sizes as listed in the archive: 512 MiB passes and one byte more does
    // not; eight entries of 512 MiB reach the 4 GiB total exactly.
    using Corruption = ZipFixtureBuilder::Corruption;
    // One size fits into 32 bits but the sum does not: 8 * 536870912 is 4294967296, which would
    // wrap to 0 in a quint32. The 8 and 9 entry cases therefore also guard the width of the
    // installer's total.
    struct Case { quint32 size; int entries; QString message; };
    const QList<Case> cases{
        {536870912u, 1, QStringLiteral("DLC ZIP 根目录缺少 pack.json")},
        {536870913u, 1, QStringLiteral("DLC ZIP 含有不安全条目或超大文件")},
        {536870912u, 8, QStringLiteral("DLC ZIP 根目录缺少 pack.json")},
        {536870912u, 9, QStringLiteral("DLC ZIP 含有不安全条目或超大文件")},
    };
    for (const Case &c : cases) {
        DlcPackageFixture fixture;
        fixture.omitManifest = true;
        // This entry is empty on purpose. A single byte here would push the eight large entries
        // past the 4 GiB total, and the case meant to pass would fail.
        fixture.files = {{"a", ""}};
        fixture.editArchive = [c](ZipFixtureBuilder &b) {
            for (int i = 0; i < c.entries; ++i)
                b.addFile("big-" + QByteArray::number(i), "small", ZipFixtureBuilder::Method::Stored)
                    .withCorruption(Corruption::DeclaredSize, c.size);
        };
        QCOMPARE(install(fixture).message, c.message);
    }
}

void tst_DlcPackageInstall::manifestSizeLimit()
{
    for (const qsizetype size : {qsizetype(1048576), qsizetype(1048577)}) {
        DlcPackageFixture fixture;
        QByteArray manifest = fixture.manifestBytes();
        // Blanks after the closing brace are valid JSON whitespace, so the manifest grows to
        // exactly 1048576 or 1048577 bytes without changing its meaning. The first size must
        // install completely, which proves the limit of 1 MiB is inclusive.
        manifest.append(QByteArray(size - manifest.size(), ' '));
        fixture.rawManifest = manifest;
        const InstallResult result = install(fixture);
        if (size == 1048576)
            QVERIFY2(result.success, qPrintable(result.message));
        else
            QCOMPARE(result.message, QStringLiteral("DLC 清单过大"));
    }
}

void tst_DlcPackageInstall::cancelBeforeOpeningTheArchive()
{
    installOldVersion();
    // The flag is already set when the install begins, so the outcome does not depend on timing
    // between threads.
    const InstallResult result = install(DlcPackageFixture(), std::make_shared<std::atomic_bool>(true));
    QCOMPARE(result.message, QStringLiteral("已取消 DLC 安装"));
    QCOMPARE(snapshot(m_packFolder), m_oldVersion);
}

void tst_DlcPackageInstall::folderBelowALinkIsRefused()
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // init() leaves the temporary folder empty, so the parent of the link has to be created first.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("game"))));
    QVERIFY(QFile::link(elsewhere, m_dir.filePath(QStringLiteral("game/PowerKestrafenData"))));
    const InstallResult result = install(DlcPackageFixture());
    QCOMPARE(result.message, QStringLiteral("DLC 安装目录不安全或无法创建"));
    // Not even a DLC folder may appear behind the link, so the check has to come before the
    // installer creates its folders.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The two rows fail different steps of the commit, which moves the old folder aside, moves the
// staging folder into its place and, if that fails, moves the old folder back.
void tst_DlcPackageInstall::commitRenameFailures_data()
{
    QTest::addColumn<bool>("oldAside");
    QTest::addColumn<QString>("message");
    // The game holds the old version open: it cannot be moved aside.
    QTest::newRow("old version in use") << false << QStringLiteral("DLC 正在被使用，请关闭游戏");
    // The new version cannot be put in place: the old one comes back.
    QTest::newRow("new version not placed") << true << QStringLiteral("无法提交 DLC 安装，已保留旧版本");
}

void tst_DlcPackageInstall::commitRenameFailures()
{
    QFETCH(bool, oldAside);
    QFETCH(QString, message);
    installOldVersion();
    const QString packFolder = m_packFolder;
    QStringList renames;
    // The hook sees each rename before it happens, and returning false makes that rename fail.
    // With oldAside false it blocks moving the pack folder away; with true it blocks only the
    // staging folder, so moving the old version aside and back still works.
    DlcInstallTestHooks::setRenameHook([&](const QString &from, const QString &to) {
        renames.append(QFileInfo(from).fileName().left(12) + QStringLiteral(" -> ") + QFileInfo(to).fileName().left(12));
        if (!oldAside)
            return from != packFolder;
        // Only the staging folder's move fails.
        return !QFileInfo(from).fileName().startsWith(QStringLiteral(".dlc-stage-"));
    });
    const InstallResult result = install(DlcPackageFixture());
    QCOMPARE(result.message, message);
    QCOMPARE(snapshot(m_packFolder), m_oldVersion);
    QCOMPARE(leftovers(m_dlcFolder), QStringList());
    // One rename is tried when the old version cannot be moved. Otherwise there are three: the old
    // folder aside, the staging folder into place, which fails, and the old folder back.
    QCOMPARE(renames.size(), oldAside ? 3 : 1);
}

void tst_DlcPackageInstall::installedVersionIsReadSafely()
{
    const QString game = m_dir.filePath(QStringLiteral("game"));
    const auto writeManifest = [&](const QString &packId, const QByteArray &content) {
        const QString folder = game + QStringLiteral("/PowerKestrafenData/DLC/") + packId;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/pack.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    writeManifest(QStringLiteral("good"), "{\"contentVersion\":\"2.0\"}");
    writeManifest(QStringLiteral("number"), "{\"contentVersion\":2}");
    // Valid JSON with a valid version, but the padding takes it past 1 MiB. An empty result must
    // therefore come from the size limit and not from a parsing error.
    writeManifest(QStringLiteral("big"), "{\"contentVersion\":\"9\"}" + QByteArray(1048576, ' '));
    QVERIFY(QFile::link(game + QStringLiteral("/PowerKestrafenData/DLC/good"),
                        game + QStringLiteral("/PowerKestrafenData/DLC/linked")));

    QCOMPARE(installedDlcVersion(game, QStringLiteral("good")), QStringLiteral("2.0"));
    // A numeric version is not converted to "2"; only text counts. An empty string stands for "no
    // readable version" in this and the following cases.
    QCOMPARE(installedDlcVersion(game, QStringLiteral("number")), QString());
    QCOMPARE(installedDlcVersion(game, QStringLiteral("big")), QString());
    QCOMPARE(installedDlcVersion(game, QStringLiteral("linked")), QString());
    QCOMPARE(installedDlcVersion(game, QStringLiteral("missing")), QString());
    // Simply joined to the DLC folder, this id and "good/" would both lead to the existing good
    // pack and return 2.0. The empty result shows that the id itself is checked.
    QCOMPARE(installedDlcVersion(game, QStringLiteral("../DLC/good")), QString());
    QCOMPARE(installedDlcVersion(game, QStringLiteral("good/")), QString());
    QCOMPARE(installedDlcVersion(QString(), QStringLiteral("good")), QString());
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_DlcPackageInstall)
#include "tst_dlcpackageinstall.moc"
