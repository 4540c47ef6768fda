// A downloaded workshop mod package installed into a Mods folder. The first
// line of the input is the mod id the download grant names; the rest are the
// package's entries (see FuzzSupport::archiveRecords), stored in a ZIP.
#include "fuzztarget.h"

#include "controller/installedmods.h"
#include "creator/packagearchive.h"
#include "install/modpackageinstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

void fuzzModPackage(const QByteArray &input)
{
    const auto [line, rest] = FuzzSupport::firstLine(input);
    const QString root = FuzzSupport::scratchFolder() + QStringLiteral("/mod");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    const QString package = root + QStringLiteral("/package.kstfmod");
    if (!writeStoredZip(package, FuzzSupport::archiveRecords(rest)))
        return;

    WorkshopInstallJob job;
    job.packagePath = package;
    job.modsDirectory = root + QStringLiteral("/Mods");
    job.modId = QString::fromUtf8(line);
    job.displayName = QStringLiteral("Fuzz");
    job.version = QStringLiteral("1.0.0");
    job.catalogId = 7;

    // Twice: the second install replaces the first one's folder.
    for (int round = 0; round < 2; ++round) {
        const InstallResult result = installModPackage(job);
        const QString folder = modFolderName(job.modId);
        if (result.success) {
            FUZZ_CHECK(!folder.isEmpty());
            const QString target = job.modsDirectory + QLatin1Char('/') + folder;
            FUZZ_CHECK(QFileInfo(target).isDir() && !QFileInfo(target).isSymLink());
            FUZZ_CHECK(!loadJsonObject(target + QStringLiteral("/mod.manifest.json")).isEmpty());
        } else {
            FUZZ_CHECK(!result.message.isEmpty());
        }
        // No staging or backup folder outlives an install, and nothing lands
        // beside the Mods folder.
        for (const QString &path : FuzzSupport::treeBelow(root)) {
            FUZZ_CHECK(path == QLatin1String("package.kstfmod") || path == QLatin1String("Mods")
                       || path.startsWith(QLatin1String("Mods/")));
            const QString top = path.section(QLatin1Char('/'), 1, 1);
            FUZZ_CHECK(!top.startsWith(QLatin1String(".install-")) && !top.startsWith(QLatin1String(".backup-")));
        }
    }

    for (const InstalledMod &mod : scanInstalledMods(job.modsDirectory)) {
        FUZZ_CHECK(!mod.modId.isEmpty());
        installedModIconPath(mod.localFolder, loadJsonObject(mod.localFolder + QStringLiteral("/mod.manifest.json")));
    }
    expectedModPackageDigest(job.modId);
    QDir(root).removeRecursively();
}

} // namespace

TARSENN_FUZZ_TARGET("modpackage", fuzzModPackage)
