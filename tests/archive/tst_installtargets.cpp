// Every install that puts a new folder in place of an old one (a Lumvex
// application, a catalogue application, a DLC pack) tells its own earlier
// copy from anything else at the target. Its own copy gives way even when
// damaged (a cut-short or empty marker, a missing marker, a version record
// below the top), as each install replaces it: the catalogue keeps what its
// archive does not name, the DLC pack and the Lumvex application are
// swapped whole. Whatever it cannot tie to itself (the category folder of
// other applications, an application holding another, the player's own
// files, another pack's folder, a file, a link) ends the install refused
// with a message that says what to do, and not a byte below the target's
// parent moves.
#include "install/catalogueinstall.h"
#include "install/installtarget.h"
#include "install/lumvexpackage.h"
#include "services/dlcpackageinstall.h"
#include "tests/lumvex/lumvextestsupport.h"
#include "tests/store/dlcfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

enum class Site { Lumvex, Catalogue, Dlc };
enum class Standing {
    Nothing,               // the target does not exist
    EmptyFolder,           // an empty folder
    OwnCopy,               // the install's own earlier copy
    CutShortMarker,        // its own copy whose marker or manifest was cut short
    EmptyMarker,           // its own copy whose marker or manifest is empty
    MissingMarker,         // its own copy whose marker or manifest is gone
    RecordBelowTop,        // a Lumvex copy whose version record sits in a sub-folder
    OwnCopyAndPlayerFiles, // its own copy with files the player added
    OtherApplication,      // a folder holding another application below it
    OwnCopyHoldingAnother, // its own copy with another application inside
    AnotherPack,           // a DLC folder whose manifest names another pack
    InsideAnotherApplication, // the target lies inside an installed application
    PlayerFiles,           // files that belong to no install
    File,                  // a file where the folder would go
    Link,                  // a link to a folder elsewhere
};
enum class Outcome {
    Replaced,     // the new version stands there, and nothing else
    ReplacedKeeping, // the new version stands there with the player's files
    Refused,
};

const QString kName = QStringLiteral("GridLab");
const QString kPackId = QStringLiteral("starter-pack");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    return LumvexTest::writeFile(path, bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below root (links as links), with file contents.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            entries.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(relative + QLatin1Char('/'), {});
        } else {
            entries.insert(relative, readFile(info.filePath()));
        }
    }
    return entries;
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    const QMap<QString, QByteArray> entries = snapshot(root);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it.key().endsWith(QLatin1Char('/')))
            files.append(it.key());
    }
    return files;
}

QByteArray lumvexPackage(bool recordBelowTop)
{
    if (!recordBelowTop)
        return LumvexTest::validPackage(QStringLiteral("2.0"));
    const QByteArray bundle = "bundle-bytes";
    return ZipFixtureBuilder()
        .addFile("Viewer/version.json",
                 LumvexTest::versionJson({LumvexTest::bundle(QStringLiteral("scene.ostrelabc"), bundle.size())},
                                         QStringLiteral("2.0")))
        .addFile("Viewer/scene.ostrelabc", bundle)
        .build();
}

} // namespace

Q_DECLARE_METATYPE(Site)
Q_DECLARE_METATYPE(Standing)
Q_DECLARE_METATYPE(Outcome)

class tst_InstallTargets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ownCopyGivesWayForeignContentIsRefused_data();
    void ownCopyGivesWayForeignContentIsRefused();

private:
    // The folder that holds the target, the target, and the install's own
    // earlier copy written into a folder.
    QString parentFolder(Site site) const;
    QString target(Site site) const;
    bool writeOwnCopy(Site site, const QString &folder) const;
    bool writeStanding(Site site, Standing standing) const;
    QString packagePath() const { return m_dir->filePath(QStringLiteral("download/package.zip")); }
    bool writePackage(Site site, Standing standing) const;
    InstallResult install(Site site) const;
    void verifyNewVersion(Site site, Standing standing, Outcome outcome) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_InstallTargets::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("elsewhere"))));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("elsewhere/keep.txt")), "elsewhere"));
}

QString tst_InstallTargets::parentFolder(Site site) const
{
    switch (site) {
    case Site::Lumvex:
        return m_dir->filePath(QStringLiteral("abdata/Tools"));
    case Site::Catalogue:
        return m_dir->filePath(QStringLiteral("SamplingPacket/application"));
    case Site::Dlc:
        return m_dir->filePath(QStringLiteral("PowerKestrafenData/DLC"));
    }
    return {};
}

QString tst_InstallTargets::target(Site site) const
{
    switch (site) {
    case Site::Lumvex:
        return QDir(parentFolder(site)).filePath(QStringLiteral("Viewer"));
    case Site::Catalogue:
        return QDir(parentFolder(site)).filePath(kName);
    case Site::Dlc:
        return QDir(parentFolder(site)).filePath(kPackId);
    }
    return {};
}

bool tst_InstallTargets::writeOwnCopy(Site site, const QString &folder) const
{
    switch (site) {
    case Site::Lumvex:
        return LumvexTest::writeApplication(folder);
    case Site::Catalogue:
        return writeFile(QDir(folder).filePath(kName + QStringLiteral(".exe")), "old program")
            && writeFile(QDir(folder).filePath(QStringLiteral("versions/%1_versions.dll").arg(kName)), "1.0")
            && writeFile(QDir(folder).filePath(QStringLiteral("data/level0")), "old level");
    case Site::Dlc: {
        DlcPackageFixture old;
        old.version = QStringLiteral("1.0.0");
        return writeFile(QDir(folder).filePath(QStringLiteral("pack.json")), old.manifestBytes())
            && writeFile(QDir(folder).filePath(QStringLiteral("missions/first.json")), "old mission");
    }
    }
    return false;
}

// The marker of each install: a Lumvex application's version record, the
// catalogue application's version marker (with its program gone), a pack's
// manifest.
bool tst_InstallTargets::writeStanding(Site site, Standing standing) const
{
    const QString folder = target(site);
    const QDir dir(folder);
    const auto damagedMarker = [&](const QByteArray &bytes) {
        switch (site) {
        case Site::Lumvex:
            return writeFile(dir.filePath(QStringLiteral("version.json")), bytes)
                && writeFile(dir.filePath(QStringLiteral("scene.ostrelabc")), "old bundle");
        case Site::Catalogue:
            return writeFile(dir.filePath(QStringLiteral("versions/%1_versions.dll").arg(kName)), bytes)
                && writeFile(dir.filePath(QStringLiteral("data/level0")), "old level");
        case Site::Dlc:
            return writeFile(dir.filePath(QStringLiteral("pack.json")), bytes)
                && writeFile(dir.filePath(QStringLiteral("missions/first.json")), "old mission");
        }
        return false;
    };
    switch (standing) {
    case Standing::Nothing:
        return true;
    case Standing::EmptyFolder:
        return QDir().mkpath(folder);
    case Standing::OwnCopy:
        return writeOwnCopy(site, folder);
    case Standing::CutShortMarker:
        return damagedMarker(site == Site::Catalogue ? QByteArray("1.") : QByteArray("{\"packId\": \"star"));
    case Standing::EmptyMarker:
        return damagedMarker(QByteArray());
    case Standing::MissingMarker:
        switch (site) {
        case Site::Lumvex:
            return writeFile(dir.filePath(QStringLiteral("scene.ostrelabc")), "old bundle");
        case Site::Catalogue:
            return writeFile(dir.filePath(QStringLiteral("data/level0")), "old level");
        case Site::Dlc:
            return writeFile(dir.filePath(QStringLiteral("missions/first.json")), "old mission")
                && writeFile(dir.filePath(QStringLiteral("maps/grid.txt")), "old grid");
        }
        return false;
    case Standing::RecordBelowTop:
        return LumvexTest::writeApplication(dir.filePath(QStringLiteral("Viewer")));
    case Standing::OwnCopyAndPlayerFiles:
        return writeOwnCopy(site, folder) && writeFile(dir.filePath(QStringLiteral("saves/slot1.dat")), "slot one")
            && writeFile(dir.filePath(QStringLiteral("config.ini")), "volume=3");
    case Standing::OtherApplication:
        // What each library lists as an installed application of its own.
        return LumvexTest::writeApplication(dir.filePath(QStringLiteral("Inner")))
            && writeOwnCopy(site, dir.filePath(QStringLiteral("Inner")));
    case Standing::OwnCopyHoldingAnother:
        return writeOwnCopy(site, folder) && writeOwnCopy(site, dir.filePath(QStringLiteral("Inner/Nested")));
    case Standing::AnotherPack: {
        DlcPackageFixture other;
        other.packId = QStringLiteral("other-pack");
        return writeFile(dir.filePath(QStringLiteral("pack.json")), other.manifestBytes())
            && writeFile(dir.filePath(QStringLiteral("missions/first.json")), "other mission");
    }
    case Standing::InsideAnotherApplication:
        // The parent is an installed application; the target is new.
        return LumvexTest::writeApplication(parentFolder(site));
    case Standing::PlayerFiles:
        return writeFile(dir.filePath(QStringLiteral("notes/plan.txt")), "the player's own plan");
    case Standing::File:
        return writeFile(folder, "a file");
    case Standing::Link:
        return QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), folder);
    }
    return false;
}

bool tst_InstallTargets::writePackage(Site site, Standing standing) const
{
    switch (site) {
    case Site::Lumvex:
        return writeFile(packagePath(), lumvexPackage(standing == Standing::RecordBelowTop));
    case Site::Catalogue:
        return writeFile(packagePath(), ZipFixtureBuilder()
                                            .addFile(kName.toUtf8() + "/" + kName.toUtf8() + ".exe", "new program")
                                            .withUnixMode(0755)
                                            .addFile(kName.toUtf8() + "/data/level0", "new level")
                                            .build());
    case Site::Dlc:
        return writeFile(packagePath(), DlcPackageFixture().build().zip);
    }
    return false;
}

InstallResult tst_InstallTargets::install(Site site) const
{
    switch (site) {
    case Site::Lumvex:
        return installLumvexPackage(packagePath(), target(site), m_dir->filePath(QStringLiteral("abdata")));
    case Site::Catalogue:
        return installCatalogueApplication(packagePath(), parentFolder(site), kName, QStringLiteral("2.0"));
    case Site::Dlc:
        return installDlcPackage(packagePath(), parentFolder(site), DlcPackageFixture().build().grant,
                                 std::make_shared<std::atomic_bool>(false));
    }
    return InstallResult::failure(QStringLiteral("no site"));
}

void tst_InstallTargets::verifyNewVersion(Site site, Standing standing, Outcome outcome) const
{
    const QDir folder(target(site));
    QStringList expected;
    switch (site) {
    case Site::Lumvex:
        // Swapped whole: exactly what the package holds.
        expected = standing == Standing::RecordBelowTop
            ? QStringList{QStringLiteral("Viewer/scene.ostrelabc"), QStringLiteral("Viewer/version.json")}
            : QStringList{QStringLiteral("scene.ostrelabc"), QStringLiteral("thumbnail.png"),
                          QStringLiteral("version.json")};
        QVERIFY(readFile(folder.filePath(expected.constLast())).contains("\"2.0\""));
        break;
    case Site::Catalogue: {
        QCOMPARE(readFile(folder.filePath(kName + QStringLiteral(".exe"))), QByteArray("new program"));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("data/level0"))), QByteArray("new level"));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("versions/%1_versions.dll").arg(kName))), QByteArray("2.0"));
        expected = {kName + QStringLiteral(".exe"), QStringLiteral("data/level0"),
                    QStringLiteral("versions/%1_versions.dll").arg(kName)};
        break;
    }
    case Site::Dlc: {
        const DlcPackageFixture fresh;
        QCOMPARE(readFile(folder.filePath(QStringLiteral("pack.json"))), fresh.manifestBytes());
        QCOMPARE(readFile(folder.filePath(QStringLiteral("missions/first.json"))), fresh.files.at(0).second);
        expected = {QStringLiteral("maps/grid.txt"), QStringLiteral("missions/first.json"), QStringLiteral("pack.json")};
        break;
    }
    }
    if (outcome == Outcome::ReplacedKeeping) {
        QCOMPARE(readFile(folder.filePath(QStringLiteral("saves/slot1.dat"))), QByteArray("slot one"));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("config.ini"))), QByteArray("volume=3"));
        expected += {QStringLiteral("config.ini"), QStringLiteral("saves/slot1.dat")};
    }
    expected.sort();
    QCOMPARE(filesBelow(folder.path()), expected);
}

void tst_InstallTargets::ownCopyGivesWayForeignContentIsRefused_data()
{
    QTest::addColumn<Site>("site");
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("refusal"); // empty: the foreign target's message; "nested": inside another

    // Refused before (by the checks of unsafe places) with their own texts.
    const QString lumvexLink = QStringLiteral("Lumvex 安装目标不在受控数据目录内");
    const QString catalogueLink = QStringLiteral("应用目录位置不安全，已取消安装");
    const QString dlcUnsafe = QStringLiteral("DLC 安装已取消或目标路径不安全");
    const QList<QPair<Site, QByteArray>> sites{
        {Site::Lumvex, "Lumvex"}, {Site::Catalogue, "catalogue"}, {Site::Dlc, "DLC"}};
    for (const auto &[site, name] : sites) {
        const auto row = [&](const char *label, Standing standing, Outcome outcome, const QString &refusal = {}) {
            QTest::newRow(name + ": " + label) << site << standing << outcome << refusal;
        };
        row("nothing there", Standing::Nothing, Outcome::Replaced);
        row("empty folder", Standing::EmptyFolder, Outcome::Replaced);
        row("its own copy", Standing::OwnCopy, Outcome::Replaced);
        row("marker cut short", Standing::CutShortMarker, Outcome::Replaced);
        row("marker missing", Standing::MissingMarker, Outcome::Replaced);
        // The catalogue keeps what its archive does not name; a pack and a
        // Lumvex application are exactly what their package holds.
        row("its own copy and the player's files", Standing::OwnCopyAndPlayerFiles,
            site == Site::Catalogue ? Outcome::ReplacedKeeping : Outcome::Replaced);
        row("another application below", Standing::OtherApplication, Outcome::Refused);
        row("the player's files", Standing::PlayerFiles, Outcome::Refused);
        row("a file", Standing::File, Outcome::Refused, site == Site::Dlc ? dlcUnsafe : QString());
        row("a link", Standing::Link, Outcome::Refused,
            site == Site::Lumvex ? lumvexLink : site == Site::Catalogue ? catalogueLink : dlcUnsafe);
    }
    QTest::newRow("Lumvex: version record empty") << Site::Lumvex << Standing::EmptyMarker << Outcome::Replaced
                                                  << QString();
    QTest::newRow("DLC: manifest empty") << Site::Dlc << Standing::EmptyMarker << Outcome::Replaced << QString();
    QTest::newRow("Lumvex: version record below the top")
        << Site::Lumvex << Standing::RecordBelowTop << Outcome::Replaced << QString();
    // Lumvex applications nest in category folders of any depth; a pack holds
    // no other pack.
    QTest::newRow("Lumvex: its own copy holding another")
        << Site::Lumvex << Standing::OwnCopyHoldingAnother << Outcome::Refused << QString();
    QTest::newRow("DLC: its own copy holding another pack")
        << Site::Dlc << Standing::OwnCopyHoldingAnother << Outcome::Refused << QString();
    QTest::newRow("DLC: another pack's manifest") << Site::Dlc << Standing::AnotherPack << Outcome::Refused << QString();
    QTest::newRow("Lumvex: inside another application")
        << Site::Lumvex << Standing::InsideAnotherApplication << Outcome::Refused << QStringLiteral("nested");
}

void tst_InstallTargets::ownCopyGivesWayForeignContentIsRefused()
{
    QFETCH(Site, site);
    QFETCH(Standing, standing);
    QFETCH(Outcome, outcome);
    QFETCH(QString, refusal);

    const QString folder = target(site);
    QVERIFY(writePackage(site, standing));
    QVERIFY(QDir().mkpath(parentFolder(site)));
    QVERIFY(writeFile(QDir(parentFolder(site)).filePath(QStringLiteral("neighbour.txt")), "neighbour"));
    QVERIFY(writeStanding(site, standing));
    const QMap<QString, QByteArray> before = snapshot(m_dir->path());

    const InstallResult result = install(site);
    if (outcome != Outcome::Refused) {
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        verifyNewVersion(site, standing, outcome);
        // Nothing beside the target moved, and no staging or backup folder
        // is left behind.
        QStringList beside = QDir(parentFolder(site)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        beside.removeOne(QFileInfo(folder).fileName());
        QCOMPARE(beside, QStringList{QStringLiteral("neighbour.txt")});
        QCOMPARE(snapshot(m_dir->filePath(QStringLiteral("elsewhere"))).value(QStringLiteral("keep.txt")),
                 QByteArray("elsewhere"));
        return;
    }
    QVERIFY(!result.success);
    if (refusal.isEmpty()) {
        QCOMPARE(result.message, foreignInstallTargetMessage(folder));
        QVERIFY2(result.message.contains(QDir::toNativeSeparators(folder)), qPrintable(result.message));
        // The player is told what to do about it.
        QVERIFY2(result.message.contains(QStringLiteral("请将该文件夹移走或改名后重试")), qPrintable(result.message));
    } else if (refusal == QLatin1String("nested")) {
        QCOMPARE(result.message,
                 QStringLiteral("目标文件夹 %1 位于已安装的 Lumvex 应用 %2 之内，已拒绝安装，未删除任何文件；"
                                "请先删除或移走该应用后重试")
                     .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(parentFolder(site))));
    } else {
        QCOMPARE(result.message, refusal);
    }
    // Nothing moved, nothing deleted, nothing left behind.
    QCOMPARE(snapshot(m_dir->path()), before);
}

QTEST_MAIN(tst_InstallTargets)
#include "tst_installtargets.moc"
