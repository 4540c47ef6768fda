// A Lumvex application package installed into the Lumvex data folder, checked,
// scanned and removed again. The first line of the input is the package's
// file name (without ".3dlumvex"); the rest are its entries (see
// FuzzSupport::archiveRecords), stored in a ZIP. An entry named
// "cloud.json" also serves as the cloud record of the launch metadata.
#include "fuzztarget.h"

#include "creator/packagearchive.h"
#include "install/lumvexpackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

void fuzzLumvexPackage(const QByteArray &input)
{
    const auto [line, rest] = FuzzSupport::firstLine(input);
    const QList<QPair<QString, QByteArray>> entries = FuzzSupport::archiveRecords(rest);

    const QString root = FuzzSupport::scratchFolder() + QStringLiteral("/lumvex");
    QDir(root).removeRecursively();
    const QString data = root + QStringLiteral("/data");
    QDir().mkpath(data);

    // The harness keeps the package itself inside the data folder; the name's
    // rules are the installer's.
    QString stem = QString::fromUtf8(line).left(100);
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    stem.remove(QChar(0));
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        stem = QStringLiteral("app");
    const QString package = data + QLatin1Char('/') + stem + QStringLiteral(".3dlumvex");
    if (!writeStoredZip(package, entries))
        return;
    FUZZ_CHECK(listLumvexPackages(data).size() == 1);

    const InstallResult result = installLumvexPackageBatch({package}, data);
    const QString name = sanitizeFileName(stem);
    if (result.success) {
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(!QFileInfo::exists(package));
        FUZZ_CHECK(verifyLumvexPackageContent(data + QLatin1Char('/') + name).ok);
    } else {
        FUZZ_CHECK(!result.message.isEmpty());
    }
    // Nothing lands beside the data folder, and no staging or backup folder
    // outlives the install.
    for (const QString &path : FuzzSupport::treeBelow(root)) {
        FUZZ_CHECK(path == QLatin1String("data") || path.startsWith(QLatin1String("data/")));
        const QString top = path.section(QLatin1Char('/'), 1, 1);
        FUZZ_CHECK(!top.contains(QLatin1String(".installing-")) && !top.contains(QLatin1String(".backup-")));
    }

    QJsonObject cloud;
    for (const auto &entry : entries) {
        if (entry.first == QLatin1String("cloud.json"))
            cloud = QJsonDocument::fromJson(entry.second).object();
    }
    if (result.success)
        writeLumvexLaunchMetadata(data + QLatin1Char('/') + name, cloud, data);

    for (const LocalLumvexRecord &record : scanLocalLumvexApplications(data)) {
        FUZZ_CHECK(record.bundleValid == record.integrityError.isEmpty());
        FUZZ_CHECK(record.totalSize >= 0 && record.bundleSize >= 0 && record.expectedBundleSize >= 0);
        FUZZ_CHECK(record.path.startsWith(data + QLatin1Char('/')));
        isNewerVersionTag(record.version, QStringLiteral("1.0"));
    }
    if (result.success)
        FUZZ_CHECK(removeLumvexApplicationFolder(data + QLatin1Char('/') + name, data).ok);
    FUZZ_CHECK(!removeLumvexApplicationFolder(root, data).ok);
    QDir(root).removeRecursively();
}

} // namespace

TARSENN_FUZZ_TARGET("lumvexpackage", fuzzLumvexPackage)
