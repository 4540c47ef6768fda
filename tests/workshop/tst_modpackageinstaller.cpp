// The mod package installer: the package is checked against its grant (size,
// SHA-256, archive limits) before anything is unpacked, installs all or
// nothing into its folder under the Mods folder with the launcher's sidecar
// files, and never replaces another mod's folder. Whatever fails, the previous
// install stays and no staging or backup folder is left behind.
#include "install/modpackageinstaller.h"
#include "platform/sha256.h"
#include "tests/support/zipfixturebuilder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Corruption = ZipFixtureBuilder::Corruption;

namespace {

// The version here is 1.0 while job() asks for 1.1, so a "1.1" found in the catalogue record can
// only have come from the job. freshInstallWritesSidecars compares the installed file with these
// bytes, so a package's own manifest has to be installed without being reformatted.
const QByteArray kManifest = R"({"modId":"grid.pack","displayName":"Grid pack","version":"1.0"})";

// A file that cannot be opened yields marker text instead of an empty array, so a missing file is
// never mistaken for an empty one. The marker is not JSON either, so readObject() turns it into an
// empty object.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// QFile::open does not create folders, so the parents are made first; if that fails, the open
// fails too and the result is false. A short or failed write (-1) differs from data.size() and
// also gives false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Text that does not parse, or whose top level is not an object, gives an empty object. Values
// read from it are then empty or 0, so a comparison with real content fails instead of crashing.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Every path below root, relative, sorted; folders end with "/".
QStringList tree(const QString &root)
{
    QStringList result;
    // Hidden brings in dot files such as .package_hash, and System brings in links whose target is
    // gone. Without FollowSymlinks the iterator lists a link to a folder but does not descend into
    // it.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // fileInfo() describes the entry that next() last stepped to, so the step has to come
        // first.
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder gets no slash, so "grid.pack" as a link and "grid.pack/" as a real
        // folder compare as different trees.
        result.append(QDir(root).relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : ""));
    }
    // The iterator promises no order. Sorting by code unit makes two snapshots comparable and puts
    // "." before capitals and capitals before small letters, the order freshInstallWritesSidecars
    // spells out.
    result.sort();
    return result;
}

// Returns the builder and not the finished bytes, so a refusal row can append one bad entry to an
// otherwise acceptable archive and have a single cause for the refusal. The nested file makes the
// installer create a subfolder as well.
ZipFixtureBuilder goodPackage()
{
    ZipFixtureBuilder zip;
    zip.addFile("mod.manifest.json", kManifest).addFile("devices/a.device.json", "{}").addFile("README.txt", "hi");
    return zip;
}

// The end-of-central-directory record alone: a valid archive without entries.
const QByteArray kEmptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

} // namespace

// A slot ending in _data fills the table for the slot of the same name, and Qt Test calls init()
// before each row, so rows share the temporary folder but not a Mods folder or package.
// folderNames and expectedDigest call the two helper functions directly. The other tests take a
// job from job(), adjust it, pass it to installModPackage and judge the outcome by the returned
// message and by what tree() or a folder listing finds under Mods.
class tst_ModPackageInstaller : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void folderNames_data();
    void folderNames();
    void expectedDigest_data();
    void expectedDigest();

    void refusedPackageLeavesPreviousInstall_data();
    void refusedPackageLeavesPreviousInstall();
    void freshInstallWritesSidecars();
    void hashCheck_data();
    void hashCheck();
    void grantManifest_data();
    void grantManifest();
    void entryCountLimit_data();
    void entryCountLimit();
    void ownershipOfAnExistingFolder_data();
    void ownershipOfAnExistingFolder();
    void reinstallReplacesAndDropsTheBackup();
    void linkInPlaceOfTheTargetIsNotFollowed();

private:
    WorkshopInstallJob job(const QByteArray &package);
    // The previous install of grid.pack (catalogue id 7).
    void installPrevious();
    // init() removes this folder and does not create it again, so a test without a previous
    // install also proves that the installer makes it. tree() of a missing folder is an empty
    // list.
    QString mods() const { return m_dir.filePath(QStringLiteral("Mods")); }
    // The fixed name works because modFolderName leaves "grid.pack" unchanged, as the first row of
    // folderNames_data shows.
    QString target() const { return mods() + QStringLiteral("/grid.pack"); }

    // Lives as long as the test object and is deleted with it. Anything a test puts here outside
    // Mods and the package file stays for later tests unless that test removes it.
    QTemporaryDir m_dir;
};

// Either path may be absent, as before the first row, so the results of the removals are not
// checked.
void tst_ModPackageInstaller::init()
{
    QVERIFY(m_dir.isValid());
    QDir(mods()).removeRecursively();
    QFile::remove(m_dir.filePath(QStringLiteral("package.kstfmod")));
}

// The file name is fixed, so a second call overwrites the first package. Hash, size, manifest and
// format version keep their defaults; the tests concerned with them set them on the returned job.
WorkshopInstallJob tst_ModPackageInstaller::job(const QByteArray &package)
{
    const QString path = m_dir.filePath(QStringLiteral("package.kstfmod"));
    writeFile(path, package);
    WorkshopInstallJob job;
    job.packagePath = path;
    job.modsDirectory = mods();
    job.modId = QStringLiteral("grid.pack");
    job.displayName = QStringLiteral("Grid pack");
    job.version = QStringLiteral("1.1");
    // The same id as in the record written by installPrevious(), which makes that folder count as
    // an earlier install of this mod.
    job.catalogId = 7;
    job.releaseId = QStringLiteral("rel-7");
    return job;
}

// old.txt is not in goodPackage(), so its presence tells the old install from the new one. A
// failing QVERIFY returns from this helper only: the test is marked as failed but its next lines
// still run.
void tst_ModPackageInstaller::installPrevious()
{
    QVERIFY(writeFile(target() + QStringLiteral("/mod.manifest.json"), kManifest));
    QVERIFY(writeFile(target() + QStringLiteral("/old.txt"), "previous"));
    QVERIFY(writeFile(target() + QStringLiteral("/.launcher_catalog.json"), R"({"catalogId":7,"modId":"grid.pack"})"));
}

void tst_ModPackageInstaller::folderNames_data()
{
    QTest::addColumn<QString>("modId");
    QTest::addColumn<QString>("folder");

    QTest::newRow("plain") << "grid.pack" << "grid.pack";
    // The blanks go first, leaving "con.test". The part before the dot is a Windows device name,
    // in whatever case and with whatever extension, so the whole name gets a "_" in front.
    QTest::newRow("reserved name with extension, padded") << " con.test " << "_con.test";
    QTest::newRow("reserved name alone") << "LPT1" << "_LPT1";
    QTest::newRow("reserved name in lower case") << "aux" << "_aux";
    // Windows reserves COM1 to COM9. COM10 merely starts like one, so the comparison has to cover
    // the whole part before the dot and not a prefix.
    QTest::newRow("not reserved") << "COM10" << "COM10";
    // Each forbidden character becomes its own underscore and runs are not merged: "<" gives one,
    // ">:" gives two.
    QTest::newRow("forbidden characters") << "a<b>:c" << "a_b__c";
    QTest::newRow("every forbidden character") << "a\"/\\|?*b" << "a______b";
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01") << "a_b_";
    // Dots and blanks alternate at the end, so they have to be stripped together until neither is
    // left. Removing the blanks once and then the dots once would leave "name. ".
    QTest::newRow("trailing dots and blanks") << "name. . " << "name";
    // An empty result means that the id yields no folder name; installModPackage refuses such a
    // job, as the ". . ." row further down shows.
    QTest::newRow("dots only") << "..." << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("parent step") << ".." << "";
    // With the slash replaced, the two leading dots are part of one ordinary name and no longer a
    // step to the parent folder.
    QTest::newRow("climbing path") << "../x" << ".._x";
    // Names are cut at 96 characters, here from 200.
    QTest::newRow("long id") << QString(200, QLatin1Char('m')) << QString(96, QLatin1Char('m'));
}

void tst_ModPackageInstaller::folderNames()
{
    QFETCH(QString, modId);
    QFETCH(QString, folder);
    QCOMPARE(modFolderName(modId), folder);
}

void tst_ModPackageInstaller::expectedDigest_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("digest");

    // A SHA-256 digest has 32 bytes, hence 64 hexadecimal digits. An empty result from
    // expectedModPackageDigest stands for "nothing to compare with".
    const QString hex(64, QLatin1Char('a'));
    QTest::newRow("plain") << hex << hex;
    // The prefix is recognised in either case and the digits are lowered, so "SHA256:AAAA..." and
    // "aaaa..." name the same digest.
    QTest::newRow("upper case with prefix") << "SHA256:" + hex.toUpper() << hex;
    QTest::newRow("equals prefix, padded") << "  sha256=" + hex + " " << hex;
    // After the first "sha256:" is dropped, 7 + 64 = 71 characters remain, which is not a digest.
    QTest::newRow("prefix dropped once only") << "sha256:sha256:" + hex << "";
    QTest::newRow("40 digits") << QString(40, QLatin1Char('b')) << "";
    QTest::newRow("hyphen") << "-" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not hexadecimal") << QString(64, QLatin1Char('g')) << "";
}

void tst_ModPackageInstaller::expectedDigest()
{
    QFETCH(QString, hash);
    QFETCH(QString, digest);
    QCOMPARE(expectedModPackageDigest(hash), digest);
}

// The expected messages are compared whole, so a row proves not only that the package was refused
// but also which check refused it.
void tst_ModPackageInstaller::refusedPackageLeavesPreviousInstall_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<qint64>("sizeAdjustment"); // added to the real size; 0: no size in the grant
    QTest::addColumn<QString>("modId");
    QTest::addColumn<QString>("message");

    const QByteArray good = goodPackage().build();
    QTest::newRow("size differs from the grant") << good << qint64(1) << "grid.pack"
                                                << "Mod 包字节数与服务器授权不一致";
    // Stripping dots and blanks leaves nothing of this id. The package itself is fine, so the
    // refusal comes from the id alone.
    QTest::newRow("mod id gives no folder name") << good << qint64(0) << ". . ."
                                                 << "服务器返回的 Mod ID 无效";
    QTest::newRow("not an archive") << QByteArray("not a zip at all") << qint64(0) << "grid.pack"
                                    << "Mod 包无法读取或内容为空";
    QTest::newRow("archive without entries") << kEmptyArchive << qint64(0) << "grid.pack"
                                             << "Mod 包无法读取或内容为空";
    // 0x80000001 is 2 GiB plus one byte, while the entry really holds one byte. The limit
    // therefore has to be applied to the size the archive declares.
    QTest::newRow("entry above 2 GiB")
        << ZipFixtureBuilder()
               .addFile("mod.manifest.json", kManifest)
               .addFile("big.bin", "x")
               .withCorruption(Corruption::DeclaredSize, 0x80000001u)
               .build()
        << qint64(0) << "grid.pack" << "Mod 包解压大小超过安全限制";
    {
        ZipFixtureBuilder zip;
        zip.addFile("mod.manifest.json", kManifest);
        // Five entries of exactly 2 GiB: each passes, the sum does not.
        for (int i = 0; i < 5; ++i)
            zip.addFile("part" + QByteArray::number(i), "x").withCorruption(Corruption::DeclaredSize, 0x80000000u);
        // The parts declare 5 x 2 GiB = 10 GiB, so the limit needs a running sum over the entries
        // in 64 bits; 10 GiB does not fit in 32.
        QTest::newRow("more than 8 GiB in all") << zip.build() << qint64(0) << "grid.pack"
                                                << "Mod 包解压大小超过安全限制";
    }
    QTest::newRow("entry climbing out")
        << goodPackage().addFile("../escape.txt", "x").build() << qint64(0) << "grid.pack"
        << "压缩包包含不安全路径：../escape.txt";
    QTest::newRow("absolute entry") << goodPackage().addFile("/etc/escape", "x").build() << qint64(0) << "grid.pack"
                                    << "压缩包包含不安全路径：/etc/escape";
    // On Unix a backslash is an ordinary character in a file name, on Windows it separates
    // folders. The entry is refused either way, and the message shows the name as the archive has
    // it.
    QTest::newRow("backslash climbing out")
        << goodPackage().addFile("..\\escape.txt", "x").build() << qint64(0) << "grid.pack"
        << "压缩包包含不安全路径：..\\escape.txt";
    // A relative path on Unix but an absolute one on Windows, so asking the running platform
    // whether the path is absolute would not be enough.
    QTest::newRow("drive path") << goodPackage().addFile("C:/escape", "x").build() << qint64(0) << "grid.pack"
                                << "压缩包包含不安全路径：C:/escape";
    // The name of the entry is harmless; its type is the reason. Once unpacked, a link could lead
    // later entries out of the folder.
    QTest::newRow("symbolic link") << goodPackage().addSymlink("link", "/etc/passwd").build() << qint64(0)
                                   << "grid.pack" << "压缩包包含不安全路径：link";
    // A checksum can only be compared after the data has been unpacked, so this row fails when
    // work on disk has begun and proves that the partial result is removed.
    QTest::newRow("damaged entry")
        << goodPackage().addFile("broken.bin", "payload").withCorruption(Corruption::Crc).build() << qint64(0)
        << "grid.pack" << "解压文件校验失败：broken.bin";
    QTest::newRow("no manifest") << ZipFixtureBuilder().addFile("README.txt", "hi").build() << qint64(0)
                                 << "grid.pack" << "Mod 包缺少有效的 mod.manifest.json";
    QTest::newRow("manifest not JSON") << ZipFixtureBuilder().addFile("mod.manifest.json", "{oops").build()
                                       << qint64(0) << "grid.pack" << "Mod 包缺少有效的 mod.manifest.json";
    // Valid JSON, but an object without members counts as no manifest.
    QTest::newRow("manifest an empty object") << ZipFixtureBuilder().addFile("mod.manifest.json", "{}").build()
                                              << qint64(0) << "grid.pack" << "Mod 包缺少有效的 mod.manifest.json";
    // A path of the right name would exist after unpacking, so an existence test alone would let
    // this package through.
    QTest::newRow("manifest a folder") << ZipFixtureBuilder().addDirectory("mod.manifest.json").build() << qint64(0)
                                       << "grid.pack" << "Mod 包缺少有效的 mod.manifest.json";
}

void tst_ModPackageInstaller::refusedPackageLeavesPreviousInstall()
{
    QFETCH(QByteArray, package);
    QFETCH(qint64, sizeAdjustment);
    QFETCH(QString, modId);
    QFETCH(QString, message);

    installPrevious();
    // Taken after the old install is in place. The package file that job() writes lies beside Mods
    // and not in it, so it cannot disturb the comparison.
    const QStringList before = tree(mods());
    WorkshopInstallJob j = job(package);
    j.modId = modId;
    // With an adjustment of 1, a package of N bytes meets a grant of N + 1. For the other rows the
    // size stays unset and the refusal has to come from a later check.
    if (sizeAdjustment != 0)
        j.packageSizeBytes = package.size() + sizeAdjustment;

    const InstallResult result = installModPackage(j);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    // tree() lists hidden entries too, so a staging or backup folder left beside the target fails
    // here. The next line adds the content, which names alone do not show.
    QCOMPARE(tree(mods()), before);
    QCOMPARE(readAll(target() + QStringLiteral("/old.txt")), QByteArray("previous"));
    // An entry "../escape.txt" resolved against Mods would land here, outside the tree compared
    // above.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("escape.txt"))));
    // The package belongs to the caller, who removes it.
    QVERIFY(QFileInfo::exists(j.packagePath));
}

void tst_ModPackageInstaller::freshInstallWritesSidecars()
{
    const QByteArray package = goodPackage().build();
    WorkshopInstallJob j = job(package);
    // The folder name is trimmed, while the catalogue record must keep the id with its blanks, as
    // the check of "modId" below expects.
    j.modId = QStringLiteral("  grid.pack ");
    // Blanks, prefix and capitals at once: the comparison has to normalise the text, yet both
    // sidecar files store it close to how it was received.
    j.packageHash = QStringLiteral("  SHA256:") + QString::fromLatin1(Sha256::hashHex(package)).toUpper() + "  ";
    j.packageSizeBytes = package.size();
    j.formatVersion = 2;
    // One millisecond of slack, since the recorded time has no finer resolution than that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

    const InstallResult result = installModPackage(j);
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());

    // The whole tree is compared, so a file too many fails as surely as a missing one.
    QCOMPARE(tree(mods()), (QStringList{"grid.pack/", "grid.pack/.launcher_catalog.json", "grid.pack/.package_hash",
                                        "grid.pack/README.txt", "grid.pack/devices/", "grid.pack/devices/a.device.json",
                                        "grid.pack/mod.manifest.json"}));
    QCOMPARE(readAll(target() + QStringLiteral("/mod.manifest.json")), kManifest);
    // The hash as received, only trimmed; the record keeps it untrimmed.
    QCOMPARE(readAll(target() + QStringLiteral("/.package_hash")), j.packageHash.trimmed().toUtf8());

    const QByteArray recordBytes = readAll(target() + QStringLiteral("/.launcher_catalog.json"));
    const QJsonObject record = QJsonDocument::fromJson(recordBytes).object();
    // QJsonObject returns its keys sorted, which is why the expected list is alphabetical. An
    // added or dropped member fails here.
    QCOMPARE(record.keys(), (QStringList{"catalogId", "displayName", "formatVersion", "installedAt", "modId",
                                         "packageHash", "releaseId", "version"}));
    QCOMPARE(record.value("catalogId").toInt(), 7);
    QCOMPARE(record.value("modId").toString(), j.modId);
    QCOMPARE(record.value("packageHash").toString(), j.packageHash);
    QCOMPARE(record.value("version").toString(), "1.1");
    QCOMPARE(record.value("displayName").toString(), "Grid pack");
    QCOMPARE(record.value("formatVersion").toInt(), 2);
    QCOMPARE(record.value("releaseId").toString(), "rel-7");
    const QString installedAt = record.value("installedAt").toString();
    // Exactly three digits of milliseconds and a final Z are required, so the time is in UTC and
    // parses back with Qt::ISODateWithMs below.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").match(installedAt).hasMatch(),
             qPrintable(installedAt));
    const QDateTime time = QDateTime::fromString(installedAt, Qt::ISODateWithMs);
    QVERIFY(time >= before && time <= QDateTime::currentDateTimeUtc());
    // Parsing would hide the layout, so the bytes are searched: the record is indented by four
    // spaces and the id is a number, not text.
    QVERIFY(recordBytes.contains("\n    \"catalogId\": 7"));
}

void tst_ModPackageInstaller::hashCheck_data()
{
    QTest::addColumn<QString>("hash"); // "<good>" stands for the package's real digest
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hashFileWritten");

    QTest::newRow("matching digest") << "<good>" << "" << true;
    QTest::newRow("matching digest, upper case, prefixed") << "SHA256=<GOOD>" << "" << true;
    // 64 zeros are a well-formed digest, so they are compared and do not match. The last column
    // has no effect in a refused row.
    QTest::newRow("other digest") << QString(64, QLatin1Char('0'))
                                  << "Mod 包 SHA-256 校验失败，下载内容可能已损坏" << true;
    // expectedModPackageDigest gives an empty result for this text, so nothing is compared, yet
    // the text still goes into .package_hash. Only an empty hash leaves that file out.
    QTest::newRow("40 digits: not checked") << QString(40, QLatin1Char('1')) << "" << true;
    QTest::newRow("hyphen: not checked") << "-" << "" << true;
    QTest::newRow("empty: not checked") << "" << "" << false;
}

void tst_ModPackageInstaller::hashCheck()
{
    QFETCH(QString, hash);
    QFETCH(QString, message);
    QFETCH(bool, hashFileWritten);

    const QByteArray package = goodPackage().build();
    const QString digest = QString::fromLatin1(Sha256::hashHex(package));
    WorkshopInstallJob j = job(package);
    // QString::replace respects case, so the two placeholders stay apart. The digest is computed
    // here because it depends on the bytes the builder produced.
    j.packageHash = QString(hash).replace("<good>", digest).replace("<GOOD>", digest.toUpper());

    const InstallResult result = installModPackage(j);
    QCOMPARE(result.message, message);
    QCOMPARE(result.success, message.isEmpty());
    if (result.success)
        QCOMPARE(QFileInfo::exists(target() + QStringLiteral("/.package_hash")), hashFileWritten);
    else
        QVERIFY(tree(mods()).isEmpty());
}

void tst_ModPackageInstaller::grantManifest_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QJsonObject>("grantManifest");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("installedModId");

    const QByteArray withoutManifest = ZipFixtureBuilder().addFile("README.txt", "hi").build();
    const QJsonObject grant{{"modId", "from.grant"}, {"displayName", "Granted"}};
    QTest::newRow("package manifest kept") << goodPackage().build() << QJsonObject() << "" << "grid.pack";
    // A manifest in the job wins even when the package has one of its own; an empty object in the
    // job counts as none.
    QTest::newRow("grant manifest replaces the package's") << goodPackage().build() << grant << "" << "from.grant";
    QTest::newRow("grant manifest fills a missing one") << withoutManifest << grant << "" << "from.grant";
    QTest::newRow("neither") << withoutManifest << QJsonObject() << "Mod 包缺少有效的 mod.manifest.json" << "";
}

void tst_ModPackageInstaller::grantManifest()
{
    QFETCH(QByteArray, package);
    QFETCH(QJsonObject, grantManifest);
    QFETCH(QString, message);
    QFETCH(QString, installedModId);

    WorkshopInstallJob j = job(package);
    j.manifest = grantManifest;
    const InstallResult result = installModPackage(j);
    QCOMPARE(result.message, message);
    if (!result.success) {
        QVERIFY(tree(mods()).isEmpty());
        return;
    }
    // The file is looked for under grid.pack although it may say "from.grant": the folder follows
    // the job's mod id and not the manifest.
    QCOMPARE(readObject(target() + QStringLiteral("/mod.manifest.json")).value("modId").toString(), installedModId);
}

void tst_ModPackageInstaller::entryCountLimit_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("message");

    // The limit includes 8192 itself; one more entry is refused.
    QTest::newRow("8192 entries") << 8192 << "";
    QTest::newRow("8193 entries") << 8193 << "Mod 包文件数量超过安全限制";
}

void tst_ModPackageInstaller::entryCountLimit()
{
    QFETCH(int, entries);
    QFETCH(QString, message);

    ZipFixtureBuilder zip;
    // The manifest is an entry too, so one generated file fewer is added: 1 + 8191 = 8192.
    zip.addFile("mod.manifest.json", kManifest).addManyFiles(entries - 1, "files/f-", "");
    const InstallResult result = installModPackage(job(zip.build()));
    QCOMPARE(result.message, message);
    if (result.success)
        QCOMPARE(QDir(target() + QStringLiteral("/files")).entryList(QDir::Files).size(), entries - 1);
    else
        QVERIFY(tree(mods()).isEmpty());
}

void tst_ModPackageInstaller::ownershipOfAnExistingFolder_data()
{
    QTest::addColumn<QByteArray>("existingRecord");   // empty: no file
    QTest::addColumn<QByteArray>("existingManifest"); // empty: no file
    QTest::addColumn<bool>("replaced");

    // Either id is enough to recognise the mod. Here the catalogue id 7 matches although the mod
    // id differs; in the next row it is the other way round, with the mod id compared trimmed and
    // without regard to case.
    QTest::newRow("same catalogue id") << QByteArray(R"({"catalogId":7,"modId":"other"})") << QByteArray() << true;
    QTest::newRow("same mod id, other case") << QByteArray(R"({"catalogId":99,"modId":" GRID.Pack "})") << QByteArray()
                                             << true;
    QTest::newRow("mod id from the manifest") << QByteArray() << QByteArray(R"({"modId":"grid.pack"})") << true;
    // The manifest is consulted only when the record gives no mod id. Here the record names
    // someone else, so the matching manifest does not help.
    QTest::newRow("record mod id wins over the manifest")
        << QByteArray(R"({"modId":"someone.else"})") << QByteArray(R"({"modId":"grid.pack"})") << false;
    QTest::newRow("another mod") << QByteArray(R"({"catalogId":99,"modId":"grid-pack"})") << QByteArray() << false;
    // A folder whose owner cannot be told counts as somebody else's and stays.
    QTest::newRow("no sidecar files") << QByteArray() << QByteArray() << false;
}

void tst_ModPackageInstaller::ownershipOfAnExistingFolder()
{
    QFETCH(QByteArray, existingRecord);
    QFETCH(QByteArray, existingManifest);
    QFETCH(bool, replaced);

    QVERIFY(writeFile(target() + QStringLiteral("/own.txt"), "theirs"));
    if (!existingRecord.isEmpty())
        QVERIFY(writeFile(target() + QStringLiteral("/.launcher_catalog.json"), existingRecord));
    if (!existingManifest.isEmpty())
        QVERIFY(writeFile(target() + QStringLiteral("/mod.manifest.json"), existingManifest));
    const QStringList before = tree(mods());

    const InstallResult result = installModPackage(job(goodPackage().build()));
    if (replaced) {
        QVERIFY2(result.success, qPrintable(result.message));
        // The old folder is replaced and not merged: a file the new package lacks must be gone.
        QVERIFY(!QFileInfo::exists(target() + QStringLiteral("/own.txt")));
        QVERIFY(QFileInfo::exists(target() + QStringLiteral("/README.txt")));
    } else {
        QCOMPARE(result.message, QStringLiteral("Mod ID 清洗后与另一个已安装 Mod 的目录冲突，已拒绝覆盖"));
        QCOMPARE(tree(mods()), before);
    }
    QCOMPARE(QDir(mods()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"grid.pack"});
}

void tst_ModPackageInstaller::reinstallReplacesAndDropsTheBackup()
{
    installPrevious();
    // A neighbouring mod, to show that replacing one folder leaves the others in Mods alone.
    QVERIFY(writeFile(mods() + QStringLiteral("/other.mod/mod.manifest.json"), R"({"modId":"other.mod"})"));

    const InstallResult result = installModPackage(job(goodPackage().build()));
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(QDir(mods()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"grid.pack", "other.mod"}));
    QVERIFY(!QFileInfo::exists(target() + QStringLiteral("/old.txt")));
    QCOMPARE(readObject(target() + QStringLiteral("/.launcher_catalog.json")).value("version").toString(), "1.1");
}

void tst_ModPackageInstaller::linkInPlaceOfTheTargetIsNotFollowed()
{
    // A link named like the mod that leads to a folder elsewhere: at most the
    // link goes, never what it points at.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(elsewhere + QStringLiteral("/keep.txt"), "keep"));
    // The record behind the link carries the job's own catalogue id. An installer that followed
    // the link would take the folder for its earlier install and could empty it.
    QVERIFY(writeFile(elsewhere + QStringLiteral("/.launcher_catalog.json"), R"({"catalogId":7})"));
    // QFile::link does not create the parent folder, and init() has removed it.
    QVERIFY(QDir().mkpath(mods()));
    QVERIFY(QFile::link(elsewhere, target()));

    const InstallResult result = installModPackage(job(goodPackage().build()));
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(readAll(elsewhere + QStringLiteral("/keep.txt")), QByteArray("keep"));
    QVERIFY(QFileInfo(target()).isDir() && !QFileInfo(target()).isSymLink());
    // System is added here so that a link left behind without a target would be listed too.
    QCOMPARE(QDir(mods()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"grid.pack"});
    // init() clears only Mods and the package file, so this folder has to be removed here.
    QDir(elsewhere).removeRecursively();
}

// Needs no window system: this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(tst_ModPackageInstaller)
#include "tst_modpackageinstaller.moc"
