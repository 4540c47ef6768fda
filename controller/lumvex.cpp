// Lumvex applications on this computer: their folders, the local library and
// its filter, package import, pending packages, install completion and
// deletion.
#include "controller/launchercontroller.h"

#include "controller/lumvexrules.h"
#include "controller/utilities.h"
#include "install/lumvexpackage.h"
#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Builds the local library from the data folder, matches it with cloud records, filters it for
// display, and runs imports, batch installs and deletions on the same folder.
// rebuildLocalLumvexIndex is the centre: a scan yields records, each becomes a map, and the shown
// list is filtered from those maps, so a change on disk appears only after a rebuild. Installs run
// on a worker thread and park their target, version and cloud record in members, which
// finishLumvexInstall takes over and clears. The busy flag and the install watcher keep installs
// and deletions from overlapping.
QVariantMap localEntry(const LocalLumvexRecord &record, const QJsonObject &cloud)
{
    const bool hasCloud = !cloud.isEmpty();
    const QString latest = hasCloud ? cloud.value(QStringLiteral("version")).toString() : QString();

    QString assetName;
    // A string from the cloud wins even when it is empty. The local asset name, and after it the
    // folder name, serve only when the field is missing or not a string.
    const QJsonValue cloudAsset = cloud.value(QStringLiteral("asset_name"));
    if (cloudAsset.isString())
        assetName = cloudAsset.toString();
    else
        assetName = record.launchAssetName.isEmpty() ? record.folderName : record.launchAssetName;
    const QJsonValue cloudPrefab = cloud.value(QStringLiteral("prefab_name"));
    const QString prefabName = cloudPrefab.isString() ? cloudPrefab.toString() : record.launchPrefabName;
    // A record matched by bundle name alone takes on the cloud id here, so the entry can carry an
    // id that its own files lack.
    const int resourceId = hasCloud ? lumvexIdOf(cloud.value(QStringLiteral("id"))) : record.resourceId;
    // Without a cloud match latest is empty, and no update is offered.
    const bool hasUpdate = !latest.isEmpty() && isNewerVersionTag(latest, record.version);

    QString stateText;
    // Damage outranks an update in the text, while hasUpdate still reports the newer version
    // separately.
    if (!record.bundleValid)
        stateText = record.integrityError;
    else if (hasUpdate)
        stateText = QStringLiteral("可更新至 v%1").arg(latest);
    else
        stateText = QStringLiteral("可以启动");

    // Later steps read these values back by key: the filter uses name, bundleName and category,
    // and sorting uses name, size and modifiedEpoch. modifiedAt is text for display, so renaming a
    // key here means changing its readers too.
    return QVariantMap{
        {QStringLiteral("name"), record.folderName},
        {QStringLiteral("path"), record.path},
        {QStringLiteral("category"), record.categoryPath.isEmpty() ? QStringLiteral("未分类") : record.categoryPath},
        {QStringLiteral("version"), record.version},
        {QStringLiteral("latestVersion"), latest},
        {QStringLiteral("bundleName"), record.bundleName},
        {QStringLiteral("bundleFileName"), record.bundleFileName},
        {QStringLiteral("assetName"), assetName},
        {QStringLiteral("prefabName"), prefabName},
        {QStringLiteral("thumbnail"),
         record.thumbnailPath.isEmpty() ? QString() : QUrl::fromLocalFile(record.thumbnailPath).toString()},
        {QStringLiteral("size"), record.totalSize},
        {QStringLiteral("sizeText"), formatByteSize(record.totalSize)},
        {QStringLiteral("bundleSize"), record.bundleSize},
        {QStringLiteral("expectedBundleSize"), record.expectedBundleSize},
        {QStringLiteral("bundleValid"), record.bundleValid},
        {QStringLiteral("needsRepair"), !record.bundleValid},
        {QStringLiteral("integrityError"), record.integrityError},
        {QStringLiteral("modifiedAt"), record.modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("modifiedEpoch"), record.modified.toSecsSinceEpoch()},
        {QStringLiteral("resourceId"), resourceId},
        {QStringLiteral("hasUpdate"), hasUpdate},
        {QStringLiteral("stateText"), stateText},
    };
}

// Cuts at the last dot only: "room.v2.3dlumvex" gives "room.v2", and a name without a dot comes
// back whole.
QString packageBaseName(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

} // namespace

QString LauncherController::lumvexRootPath() const
{
    return QDir(dataRootPath()).filePath(QStringLiteral("LumvexTarsenn"));
}

// Scans, installs, metadata writes and deletions are all given this folder, and
// openLumvexApplicationFolder opens nothing outside it.
QString LauncherController::lumvexDataPath() const
{
    return QDir(lumvexRootPath()).filePath(QStringLiteral("abdata"));
}

QString LauncherController::lumvexDownloadPath() const
{
    return QDir(downloadDirectory()).filePath(QStringLiteral("lumvex"));
}

// Ready means that the page and the loader script both exist as files; their content is not read.
bool LauncherController::lumvexRuntimeReady() const
{
    const QDir root(lumvexRootPath());
    return QFileInfo(root.filePath(QStringLiteral("index.html"))).isFile()
        && QFileInfo(root.filePath(QStringLiteral("Build/Lumvex.loader.js"))).isFile();
}

// Works out the install folder for a cloud record without creating it. The folder path "A\B/C"
// with the asset name "Chair" gives abdata/A/B/C/Chair, provided cleaning leaves the names
// unchanged.
QString LauncherController::lumvexCloudInstallPath(const QJsonObject &record) const
{
    QString category;
    const QJsonValue folderPath = record.value(QStringLiteral("category_folder_path"));
    const QJsonValue categoryName = record.value(QStringLiteral("category_name"));
    // An empty folder path falls through to the category name. An empty category name is accepted
    // here and caught by the test for empty parts below.
    if (folderPath.isString() && !folderPath.toString().isEmpty())
        category = folderPath.toString();
    else if (categoryName.isString())
        category = categoryName.toString();
    else
        category = QStringLiteral("其它");
    QStringList parts;
    // Separators are unified before the split so that both kinds of slash nest. Each segment is
    // cleaned by itself and dropped if nothing of it remains.
    for (const QString &part : category.replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString safe = sanitizeFileName(part);
        if (!safe.isEmpty())
            parts.append(safe);
    }
    if (parts.isEmpty())
        parts.append(QStringLiteral("其它"));

    QString name;
    const QJsonValue asset = record.value(QStringLiteral("asset_name"));
    const QJsonValue bundle = record.value(QStringLiteral("bundle_name"));
    // The bundle name counts only when asset_name is not a string. An asset name that cleans down
    // to nothing goes straight to the id form, such as Lumvex_42 for id 42.
    if (asset.isString())
        name = sanitizeFileName(asset.toString());
    else if (bundle.isString())
        name = sanitizeFileName(bundle.toString());
    if (name.isEmpty())
        name = QStringLiteral("Lumvex_%1").arg(jsonValueToString(record.value(QStringLiteral("id"))));
    return QDir(lumvexDataPath()).filePath(parts.join(QLatin1Char('/')) + QLatin1Char('/') + name);
}

// Rescans the disk and derives everything else from it again. It has no emit of its own; the
// callers here send lumvexChanged once their status is set.
void LauncherController::rebuildLocalLumvexIndex()
{
    const QString dataFolder = lumvexDataPath();
    // Made first, so that a first run scans an empty folder and not a missing one.
    QDir().mkpath(dataFolder);
    m_lumvexLocalRecords = scanLocalLumvexApplications(dataFolder);
    m_lumvexPendingPackages = listLumvexPackages(dataFolder);

    m_lumvexLocalIndex.clear();
    QMap<QString, int> categoryCounts;
    for (const LocalLumvexRecord &record : std::as_const(m_lumvexLocalRecords)) {
        QJsonObject cloud;
        // Stops at the first cloud record with the same id or the same bundle name, ignoring case.
        // An id of 0 counts as none and an empty bundle name is not compared, or two blanks would
        // match.
        for (const QJsonValue &value : std::as_const(m_lumvexCloudBundleRecords)) {
            const QJsonObject candidate = value.toObject();
            const bool idMatch = record.resourceId > 0 && lumvexIdOf(candidate.value(QStringLiteral("id"))) == record.resourceId;
            const bool nameMatch = !record.bundleName.isEmpty()
                && candidate.value(QStringLiteral("bundle_name")).toString().compare(record.bundleName, Qt::CaseInsensitive) == 0;
            if (idMatch || nameMatch) {
                cloud = candidate;
                break;
            }
        }
        const QJsonValue prefab = cloud.value(QStringLiteral("prefab_name"));
        // Writes only when the cloud names a prefab that differs from the local one, so unchanged
        // applications cause no disk write at each rebuild. The record in memory stays old, but
        // localEntry prefers the cloud's name and already shows the new one.
        if (!cloud.isEmpty() && prefab.isString() && !prefab.toString().isEmpty()
            && prefab.toString() != record.launchPrefabName)
            writeLumvexLaunchMetadata(record.path, cloud, dataFolder);

        const QVariantMap entry = localEntry(record, cloud);
        m_lumvexLocalIndex.append(entry);
        const QStringList segments = entry.value(QStringLiteral("category")).toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString prefix;
        // Ancestors are counted too: an entry in "A/B/C" adds one to "A", "A/B" and "A/B/C". A
        // parent's number thus includes its children, as the filter on that parent does.
        for (const QString &segment : segments) {
            prefix = prefix.isEmpty() ? segment : prefix + QLatin1Char('/') + segment;
            categoryCounts[prefix] += 1;
        }
    }

    m_lumvexLocalCategories.clear();
    // This row stands for no filter: applyLocalLumvexFilter takes its empty path as all
    // categories.
    m_lumvexLocalCategories.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("全部分类")},
                                               {QStringLiteral("path"), QString()},
                                               {QStringLiteral("count"), int(m_lumvexLocalIndex.size())}});
    // QMap orders its keys by character code, as the list wants.
    for (auto it = categoryCounts.cbegin(); it != categoryCounts.cend(); ++it) {
        const QString path = it.key();
        // Two spaces for each slash show the depth: "A/B/C" has two slashes and appears as "C"
        // after four spaces. The full path keeps its own key, since "C" may also exist under
        // another parent.
        const QString name = QString(int(path.count(QLatin1Char('/'))) * 2, QLatin1Char(' '))
            + path.section(QLatin1Char('/'), -1);
        m_lumvexLocalCategories.append(
            QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}, {QStringLiteral("count"), it.value()}});
    }
    // Runs after the loop that fills m_lumvexLocalIndex, which it reads. The stored search,
    // category and order survive a rebuild.
    applyLocalLumvexFilter();
    rebuildLumvexCloudList();
}

// Derives the shown list from the index and the stored filter values. The index itself stays
// whole, so widening a filter needs no new scan of the disk.
void LauncherController::applyLocalLumvexFilter()
{
    const QString search = m_lumvexLocalSearch.trimmed();
    QVariantList kept;
    for (const QVariant &value : std::as_const(m_lumvexLocalIndex)) {
        const QVariantMap entry = value.toMap();
        const QString category = entry.value(QStringLiteral("category")).toString();
        // The added slash keeps neighbours apart: the filter "Art" keeps "Art" and "Art/Old" but
        // not "Artist".
        if (!m_lumvexLocalCategory.isEmpty() && category != m_lumvexLocalCategory
            && !category.startsWith(m_lumvexLocalCategory + QLatin1Char('/'), Qt::CaseInsensitive))
            continue;
        // A hit in the name, the bundle name or the category is enough to keep the entry.
        if (!search.isEmpty() && !entry.value(QStringLiteral("name")).toString().contains(search, Qt::CaseInsensitive)
            && !entry.value(QStringLiteral("bundleName")).toString().contains(search, Qt::CaseInsensitive)
            && !category.contains(search, Qt::CaseInsensitive))
            continue;
        kept.append(entry);
    }
    const QString sort = m_lumvexLocalSort;
    // Newest and largest come first, names run upwards, and an unknown sort word falls back to the
    // name. The comparisons must stay strict: std::sort requires that equal entries compare false
    // both ways, and it may leave them in either order.
    std::sort(kept.begin(), kept.end(), [&sort](const QVariant &a, const QVariant &b) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (sort == QLatin1String("date"))
            return x.value(QStringLiteral("modifiedEpoch")).toLongLong() > y.value(QStringLiteral("modifiedEpoch")).toLongLong();
        if (sort == QLatin1String("size"))
            return x.value(QStringLiteral("size")).toLongLong() > y.value(QStringLiteral("size")).toLongLong();
        return x.value(QStringLiteral("name")).toString().compare(y.value(QStringLiteral("name")).toString(),
                                                                  Qt::CaseInsensitive) < 0;
    });
    m_lumvexLocalApplications = kept;
}

void LauncherController::filterLumvexLocal(const QString &search, const QString &category, const QString &sortBy)
{
    m_lumvexLocalSearch = search;
    m_lumvexLocalCategory = category;
    m_lumvexLocalSort = sortBy.isEmpty() ? QStringLiteral("name") : sortBy;
    applyLocalLumvexFilter();
    emit lumvexChanged();
}

// Resets only how the local and cloud lists are narrowed; the scanned records stay. Both lists are
// derived again before the signal, so listeners do not meet old rows under the new filters.
void LauncherController::resetLumvexFiltersForSessionEnd()
{
    m_lumvexLocalSearch.clear();
    m_lumvexLocalCategory.clear();
    m_lumvexLocalSort = QStringLiteral("name");
    m_lumvexCloudSearch.clear();
    m_lumvexCloudCategoryId = 0;
    m_lumvexCloudPlatform.clear();
    applyLocalLumvexFilter();
    rebuildLumvexCloudList();
    emit lumvexChanged();
}

// Reports a failure but does not lower m_lumvexBusy, so a caller that ends a running job has to
// release it first, as finishLumvexInstall does.
void LauncherController::failLumvex(const QString &message)
{
    m_lumvexStatus = message.trimmed();
    m_lumvexFailure = m_lumvexStatus;
    setErrorText(message);
    emit lumvexChanged();
}

void LauncherController::openLumvexDataFolder()
{
    const QString folder = lumvexDataPath();
    // The folder is created before the shell is asked to open it, so this also works before the
    // first install.
    if (!QDir().mkpath(folder) || !Shell::instance().openFolder(folder)) {
        failLumvex(QStringLiteral("无法打开 Lumvex 应用目录"));
        return;
    }
    m_lumvexStatus = QStringLiteral("已打开 Lumvex 应用目录");
    emit lumvexChanged();
}

void LauncherController::openLumvexApplicationFolder(const QString &path)
{
    // Only a folder the library lists, inside the controlled folder; the shell
    // makes the file URL, so "#", "%" and "?" in names stay part of the path.
    const QString wanted = QDir::cleanPath(path);
    bool listed = false;
    for (const QVariant &value : std::as_const(m_lumvexLocalIndex)) {
        // Both sides go through cleanPath, so "abdata/x/../y" and "abdata/y" compare equal.
        if (QDir::cleanPath(value.toMap().value(QStringLiteral("path")).toString()) == wanted) {
            listed = true;
            break;
        }
    }
    if (path.isEmpty() || !listed || !isPathInsideRoot(wanted, lumvexDataPath())) {
        failLumvex(QStringLiteral("Lumvex 应用路径不在受控目录内"));
        return;
    }
    // The index dates from the last rebuild, and a listed folder may have been removed since.
    if (!QFileInfo(wanted).isDir() || !Shell::instance().openFolder(wanted)) {
        failLumvex(QStringLiteral("无法打开 Lumvex 应用目录"));
        return;
    }
    m_lumvexStatus = QStringLiteral("已打开 Lumvex 应用目录");
    emit lumvexChanged();
}

// Installs a package picked by the user into a folder named after the file, directly under the
// data folder. The false passed on below keeps the user's own file in place afterwards.
void LauncherController::importLumvexPackage(const QUrl &fileUrl)
{
    if (m_lumvexBusy || m_lumvexInstallWatcher.isRunning())
        return;
    const QString path = localPathFromUrl(fileUrl);
    const QFileInfo info(path);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts, in any case: "Lamp.3DLUMVEX" passes, while a name
    // without a dot has an empty suffix and is refused.
    const QString suffix = dot < 0 ? QString() : file.mid(dot + 1);
    if (path.isEmpty() || !info.isFile() || suffix.compare(QLatin1String("3dlumvex"), Qt::CaseInsensitive) != 0) {
        failLumvex(QStringLiteral("请选择有效的 .3dlumvex 应用包"));
        return;
    }
    const QString name = sanitizeFileName(packageBaseName(path));
    if (name.isEmpty()) {
        failLumvex(QStringLiteral("Lumvex 应用包文件名无效"));
        return;
    }
    // finishLumvexInstall writes a version and launch metadata whenever these are set, so values
    // left from a cloud install would be stamped on this local package.
    m_lumvexInstallVersion.clear();
    m_lumvexInstallCloudRecord = QJsonObject();
    startLumvexInstall(info.absoluteFilePath(), QDir(lumvexDataPath()).filePath(name), false, name);
}

// Starts one install on a worker thread. It tests the watcher but not m_lumvexBusy, so a caller
// that raised the flag itself can still go on. The version and cloud record are left untouched,
// and the caller has to set or clear them beforehand.
void LauncherController::startLumvexInstall(const QString &packagePath, const QString &target,
                                            bool removePackageWhenDone, const QString &displayName)
{
    if (m_lumvexInstallWatcher.isRunning())
        return;
    m_lumvexInstallPackagePath = packagePath;
    m_lumvexInstallTarget = target;
    m_lumvexRemovePackageWhenDone = removePackageWhenDone;
    m_lumvexPendingBatch = false;
    m_lumvexInstallDisplayName = displayName;
    m_lumvexBusy = true;
    m_lumvexProgress = 100;
    m_lumvexTransferText = QStringLiteral("正在安全安装 %1…").arg(displayName);
    m_lumvexStatus = m_lumvexTransferText;
    emit lumvexChanged();
    const QString dataFolder = lumvexDataPath();
    // The paths are captured by value, so the worker does not read members that the controller may
    // change meanwhile.
    m_lumvexInstallWatcher.setFuture(QtConcurrent::run([packagePath, target, dataFolder] {
        return installLumvexPackage(packagePath, target, dataFolder);
    }));
}

void LauncherController::installPendingLumvexPackages()
{
    if (m_lumvexBusy || m_lumvexInstallWatcher.isRunning())
        return;
    const QString dataFolder = lumvexDataPath();
    // Listed afresh, because packages may have come or gone since the last rebuild.
    m_lumvexPendingPackages = listLumvexPackages(dataFolder);
    if (m_lumvexPendingPackages.isEmpty()) {
        m_lumvexStatus = QStringLiteral("没有待安装的 .3dlumvex 应用包");
        emit lumvexChanged();
        return;
    }
    const int count = int(m_lumvexPendingPackages.size());
    m_lumvexBusy = true;
    m_lumvexProgress = 100;
    m_lumvexPendingBatch = true;
    // A batch has no single target, so the values of a single install are emptied.
    // finishLumvexInstall then skips its version and metadata steps, and the false flag keeps it
    // from removing a package.
    m_lumvexRemovePackageWhenDone = false;
    m_lumvexInstallPackagePath.clear();
    m_lumvexInstallTarget.clear();
    m_lumvexInstallVersion.clear();
    m_lumvexInstallCloudRecord = QJsonObject();
    m_lumvexInstallDisplayName = QStringLiteral("%1 个 Lumvex 应用包").arg(count);
    m_lumvexTransferText = QStringLiteral("正在安装 %1 个待处理应用包…").arg(count);
    m_lumvexStatus = m_lumvexTransferText;
    emit lumvexChanged();
    // The worker gets its own list, since a rebuild assigns the member again.
    const QStringList packages = m_lumvexPendingPackages;
    m_lumvexInstallWatcher.setFuture(QtConcurrent::run([packages, dataFolder] {
        return installLumvexPackageBatch(packages, dataFolder);
    }));
}

// Ends single and batch installs alike. The members are reset and the index rebuilt before the
// result is judged, so a failed install also frees the busy flag and the library shows what is on
// disk.
void LauncherController::finishLumvexInstall(const InstallResult &result)
{
    // The flag alone decides: a package handed over for removal goes whether or not the install
    // succeeded.
    if (m_lumvexRemovePackageWhenDone && !m_lumvexInstallPackagePath.isEmpty())
        QFile::remove(m_lumvexInstallPackagePath);

    // These copies outlive the reset below. The reset has to come before the signals, or a
    // listener that starts the next install at once would have its values wiped.
    const QString displayName = m_lumvexInstallDisplayName;
    const QString target = m_lumvexInstallTarget;
    const QString cloudVersion = m_lumvexInstallVersion;
    const QJsonObject cloudRecord = m_lumvexInstallCloudRecord;
    const bool batch = m_lumvexPendingBatch;
    m_lumvexInstallPackagePath.clear();
    m_lumvexInstallTarget.clear();
    m_lumvexInstallDisplayName.clear();
    m_lumvexInstallVersion.clear();
    m_lumvexInstallCloudRecord = QJsonObject();
    m_lumvexRemovePackageWhenDone = false;
    m_lumvexPendingBatch = false;
    m_lumvexBusy = false;
    m_lumvexProgress = 0;
    m_lumvexTransferText.clear();

    rebuildLocalLumvexIndex();
    if (!result.success) {
        failLumvex(result.message);
        return;
    }
    if (!cloudVersion.isEmpty() && !target.isEmpty()) {
        // The application's own record, also when the package keeps it
        // below the top: a second one at the top would be a second entry.
        const QString versionFile = lumvexVersionRecordPath(target);
        const FileSnapshot snapshot = readFileSnapshot(versionFile, 4 * 1024 * 1024);
        // A record that cannot be read or parsed starts as an empty object and gains only the
        // version; a readable one keeps its other fields.
        QJsonObject version = snapshot.ok() ? QJsonDocument::fromJson(snapshot.data).object() : QJsonObject();
        version.insert(QStringLiteral("version"), cloudVersion);
        writeFileAtomically(versionFile, QJsonDocument(version).toJson(QJsonDocument::Indented));
        // The first rebuild read the old version, so without this one the entry could still offer
        // the update just installed.
        rebuildLocalLumvexIndex();
    }
    if (!cloudRecord.isEmpty() && !target.isEmpty()) {
        const LumvexCheck written = writeLumvexLaunchMetadata(target, cloudRecord, lumvexDataPath());
        // The application is already in place here. Only its launch data failed, and nothing is
        // rolled back.
        if (!written.ok) {
            failLumvex(written.message);
            return;
        }
        rebuildLocalLumvexIndex();
    }
    m_lumvexStatus = batch ? QStringLiteral("待安装 Lumvex 应用包已全部处理")
                           : QStringLiteral("%1 已安装，可以启动").arg(displayName);
    emit lumvexChanged();
}

// Removes the folder within this call, not on a worker. The busy test keeps it from deleting a
// folder that an install is still writing to.
void LauncherController::deleteLumvexApplication(const QString &path)
{
    if (m_lumvexBusy || m_lumvexInstallWatcher.isRunning())
        return;
    const LumvexCheck removed = removeLumvexApplicationFolder(path, lumvexDataPath());
    if (!removed.ok) {
        failLumvex(removed.message);
        return;
    }
    // Rebuilt before the signal, so listeners no longer find the deleted entry.
    rebuildLocalLumvexIndex();
    m_lumvexStatus = QStringLiteral("Lumvex 应用已从本地删除");
    emit lumvexChanged();
}
