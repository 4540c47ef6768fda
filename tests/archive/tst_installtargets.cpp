// Every install that puts a new folder in place of an old one (a Lumvex
// application, a catalogue application, a DLC pack) replaces only its own
// earlier copy or an empty folder. Whatever else stands at the target (the
// category folder of other applications, an application holding another, the
// player's own files, a file, a link) ends the install refused with one clear
// message, and not a byte below the target's parent moves.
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
    Nothing,          // the target does not exist
    EmptyFolder,      // an empty folder
    OwnCopy,          // the install's own earlier copy
    OtherApplication, // a folder holding another application below it
    OwnCopyHoldingAnother, // its own copy with another application inside
    PlayerFiles,      // files that belong to no install
    File,             // a file where the folder would go
    Link,             // a link to a folder elsewhere
};

const QString kName = QStringLiteral("GridLab");
const QString kPackId = QStringLiteral("starter-pack");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    return LumvexTest::writeFile(path, bytes);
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
            QFile file(info.filePath());
            entries.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return entries;
}

} // namespace

Q_DECLARE_METATYPE(Site)
Q_DECLARE_METATYPE(Standing)

class tst_InstallTargets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onlyTheOwnCopyGivesWay_data();
    void onlyTheOwnCopyGivesWay();

private:
    // The folder that holds the target, the target, and the install's own
    // earlier copy written into a folder.
    QString parentFolder(Site site) const;
    QString target(Site site) const;
    bool writeOwnCopy(Site site, const QString &folder) const;
    QString packagePath() const { return m_dir->filePath(QStringLiteral("download/package.zip")); }
    bool writePackage(Site site) const;
    InstallResult install(Site site) const;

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
            && writeFile(QDir(folder).filePath(QStringLiteral("versions/%1_versions.dll").arg(kName)), "1.0");
    case Site::Dlc: {
        DlcPackageFixture old;
        old.version = QStringLiteral("1.0.0");
        return writeFile(QDir(folder).filePath(QStringLiteral("pack.json")), old.manifestBytes())
            && writeFile(QDir(folder).filePath(QStringLiteral("missions/first.json")), "old mission");
    }
    }
    return false;
}

bool tst_InstallTargets::writePackage(Site site) const
{
    switch (site) {
    case Site::Lumvex:
        return writeFile(packagePath(), LumvexTest::validPackage(QStringLiteral("2.0")));
    case Site::Catalogue:
        return writeFile(packagePath(), ZipFixtureBuilder()
                                            .addFile(kName.toUtf8() + "/" + kName.toUtf8() + ".exe", "new program")
                                            .withUnixMode(0755)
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

void tst_InstallTargets::onlyTheOwnCopyGivesWay_data()
{
    QTest::addColumn<Site>("site");
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("refusal"); // empty: the foreign target's message

    // Refused before (by the checks of unsafe places) with their own texts.
    const QString lumvexLink = QStringLiteral("Lumvex 安装目标不在受控数据目录内");
    const QString catalogueLink = QStringLiteral("应用目录位置不安全，已取消安装");
    const QString dlcUnsafe = QStringLiteral("DLC 安装已取消或目标路径不安全");
    const QList<QPair<Site, QByteArray>> sites{
        {Site::Lumvex, "Lumvex"}, {Site::Catalogue, "catalogue"}, {Site::Dlc, "DLC"}};
    for (const auto &[site, name] : sites) {
        QTest::newRow(name + ": nothing there") << site << Standing::Nothing << true << QString();
        QTest::newRow(name + ": empty folder") << site << Standing::EmptyFolder << true << QString();
        QTest::newRow(name + ": its own copy") << site << Standing::OwnCopy << true << QString();
        QTest::newRow(name + ": another application below") << site << Standing::OtherApplication << false << QString();
        QTest::newRow(name + ": the player's files") << site << Standing::PlayerFiles << false << QString();
        QTest::newRow(name + ": a file") << site << Standing::File << false
                                        << (site == Site::Dlc ? dlcUnsafe : QString());
        QTest::newRow(name + ": a link")
            << site << Standing::Link << false
            << (site == Site::Lumvex ? lumvexLink : site == Site::Catalogue ? catalogueLink : dlcUnsafe);
    }
    // Lumvex applications nest in category folders of any depth.
    QTest::newRow("Lumvex: its own copy holding another")
        << Site::Lumvex << Standing::OwnCopyHoldingAnother << false << QString();
}

void tst_InstallTargets::onlyTheOwnCopyGivesWay()
{
    QFETCH(Site, site);
    QFETCH(Standing, standing);
    QFETCH(bool, replaced);
    QFETCH(QString, refusal);

    const QString folder = target(site);
    QVERIFY(writePackage(site));
    QVERIFY(QDir().mkpath(parentFolder(site)));
    QVERIFY(writeFile(QDir(parentFolder(site)).filePath(QStringLiteral("neighbour.txt")), "neighbour"));
    switch (standing) {
    case Standing::Nothing:
        break;
    case Standing::EmptyFolder:
        QVERIFY(QDir().mkpath(folder));
        break;
    case Standing::OwnCopy:
        QVERIFY(writeOwnCopy(site, folder));
        break;
    case Standing::OtherApplication:
        // What each library lists as an installed application of its own.
        QVERIFY(LumvexTest::writeApplication(QDir(folder).filePath(QStringLiteral("Inner"))));
        QVERIFY(writeOwnCopy(site, QDir(folder).filePath(QStringLiteral("Inner"))));
        break;
    case Standing::OwnCopyHoldingAnother:
        QVERIFY(writeOwnCopy(site, folder));
        QVERIFY(LumvexTest::writeApplication(QDir(folder).filePath(QStringLiteral("Inner/Nested"))));
        break;
    case Standing::PlayerFiles:
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("notes/plan.txt")), "the player's own plan"));
        break;
    case Standing::File:
        QVERIFY(writeFile(folder, "a file"));
        break;
    case Standing::Link:
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), folder));
        break;
    }
    const QMap<QString, QByteArray> before = snapshot(m_dir->path());

    const InstallResult result = install(site);
    if (replaced) {
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo::exists(QDir(parentFolder(site)).filePath(QStringLiteral("neighbour.txt"))));
        QCOMPARE(snapshot(m_dir->filePath(QStringLiteral("elsewhere"))).value(QStringLiteral("keep.txt")),
                 QByteArray("elsewhere"));
        return;
    }
    QVERIFY(!result.success);
    if (refusal.isEmpty()) {
        QCOMPARE(result.message, foreignInstallTargetMessage(folder));
        QVERIFY2(result.message.contains(QDir::toNativeSeparators(folder)), qPrintable(result.message));
    } else {
        QCOMPARE(result.message, refusal);
    }
    // Nothing moved, nothing deleted, nothing left behind.
    QCOMPARE(snapshot(m_dir->path()), before);
}

QTEST_MAIN(tst_InstallTargets)
#include "tst_installtargets.moc"
