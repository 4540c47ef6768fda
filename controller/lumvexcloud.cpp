// The platform's cloud listing of Lumvex applications, its filter, and the
// cloud entry's button: open the installed folder or download and install.
#include "app/imageaddress.h"
#include "controller/launchercontroller.h"

#include "controller/lumvexrules.h"
#include "controller/utilities.h"
#include "install/lumvexpackage.h"
#include "json/decimaltext.h"
#include "json/jsoninteger.h"
#include "install/transferguard.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

namespace {

// Listing replies are small JSON documents; a larger body is not read whole.
constexpr qint64 kMaxListingBytes = 4 * 1024 * 1024;

// Reads at most the size limit. A longer body is cut off there and then fails to parse, and like
// invalid JSON or a top-level array it comes back as an empty object. The handlers need no
// separate error path for this, because replySucceeded is false for an empty object.
QJsonObject replyObject(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->read(kMaxListingBytes)).object();
}

// The member must be the JSON boolean true. A missing member, the number 1 or the text "true"
// counts as failure.
bool replySucceeded(const QJsonObject &object)
{
    const QJsonValue success = object.value(QStringLiteral("success"));
    return success.isBool() && success.toBool();
}

// Depths only indent the category list.
constexpr int kMaxCategoryDepth = 64;
// The listing is paged through at most this far.
constexpr int kMaxCloudPages = 10000;

// A number or numeric text, its fraction cut off; 0 when it is none.
int categoryDepth(const QJsonObject &record)
{
    return int(readJsonInteger(record.value(QStringLiteral("depth")), -kMaxCategoryDepth, kMaxCategoryDepth,
                               JsonNumber::TruncateFraction | JsonNumber::NumberText)
                   .valueOr(0));
}

QString stringOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// Orders by depth first and by path, ignoring case, second. The sorted list therefore runs level
// by level and not as a tree: path "b" at depth 0 comes before path "a/x" at depth 1.
bool categoryLessThan(const QJsonObject &a, const QJsonObject &b)
{
    const int depthA = categoryDepth(a);
    const int depthB = categoryDepth(b);
    if (depthA != depthB)
        return depthA < depthB;
    return a.value(QStringLiteral("path")).toString().compare(b.value(QStringLiteral("path")).toString(),
                                                              Qt::CaseInsensitive)
        < 0;
}

} // namespace

// Starts a chain in which each reply handler sends the next request: categories, then the bundle
// pages one at a time, then finishLumvexCloudRefresh. The busy flag set here stays up along the
// whole chain and is lowered in that last step.
void LauncherController::refreshLumvex()
{
    // A refresh does not start while another Lumvex operation is marked busy or an install is
    // running.
    if (m_lumvexBusy || m_lumvexInstallWatcher.isRunning())
        return;
    // Without a connection only the installed applications can be looked at.
    if (m_offlineMode) {
        // This branch sends no request and leaves the stored cloud records and the refresh
        // generation as they are.
        rebuildLocalLumvexIndex();
        m_lumvexStatus = QStringLiteral("本地 %1 个 · 云资源 %2 个 · 待安装包 %3 个")
                             .arg(m_lumvexLocalIndex.size())
                             .arg(m_lumvexAllCloudResources.size())
                             .arg(lumvexPendingPackageCount());
        emit lumvexChanged();
        return;
    }
    // The number is handed to each reply handler of this refresh. A handler whose number no longer
    // matches the member belongs to an outdated refresh and must not touch the records.
    const quint64 generation = ++m_lumvexRefreshGeneration;
    m_lumvexBusy = true;
    m_lumvexCloudRefreshing = true;
    m_lumvexProgress = 0;
    m_lumvexTransferText = QStringLiteral("正在扫描本地 Lumvex 应用…");
    m_lumvexStatus = m_lumvexTransferText;
    // Both record lists have to start empty: the bundle pages are appended to theirs, and a failed
    // category reply leaves its list as it is set here.
    m_lumvexCloudCategoryRecords = QJsonArray();
    m_lumvexCloudBundleRecords = QJsonArray();
    rebuildLocalLumvexIndex();
    emit lumvexChanged();

    m_lumvexTransferText = QStringLiteral("正在加载 Lumvex 云资源分类…");
    m_lumvexProgress = 15;
    emit lumvexChanged();
    QNetworkReply *reply = getPlatformUrl(QStringLiteral("/wp-json/unity-ab/v1/categories"));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation] { handleLumvexCategoriesReply(reply, generation); });
}

// A failed category reply does not stop the refresh. The records stay empty, the list then holds
// nothing but the entry for all categories, and the first bundle page is requested all the same.
void LauncherController::handleLumvexCategoriesReply(QNetworkReply *reply, quint64 generation)
{
    // Scheduled before the generation check, so that the reply of an outdated refresh is freed
    // too.
    reply->deleteLater();
    if (generation != m_lumvexRefreshGeneration)
        return;
    const QJsonObject object = replyObject(reply);
    if (replySucceeded(object))
        m_lumvexCloudCategoryRecords = object.value(QStringLiteral("data")).toArray();

    QList<QJsonObject> records;
    for (const QJsonValue &value : std::as_const(m_lumvexCloudCategoryRecords))
        records.append(value.toObject());
    std::sort(records.begin(), records.end(), categoryLessThan);
    m_lumvexCloudCategories.clear();
    // Id 0 stands for no category filter: rebuildLumvexCloudList builds its category set from ids
    // of 1 and above. The entry goes in ahead of the sorted records and so stays on top.
    m_lumvexCloudCategories.append(QVariantMap{{QStringLiteral("id"), 0},
                                               {QStringLiteral("name"), QStringLiteral("全部分类")},
                                               {QStringLiteral("display"), QStringLiteral("全部分类")}});
    for (const QJsonObject &record : std::as_const(records)) {
        // Each level indents the display text by two spaces, so depth 3 gives six. A negative
        // depth is raised to 0 there, since a string cannot have a negative length.
        const int depth = categoryDepth(record);
        const QString name = record.value(QStringLiteral("name")).toString();
        m_lumvexCloudCategories.append(QVariantMap{
            {QStringLiteral("id"), lumvexIdOf(record.value(QStringLiteral("id")))},
            {QStringLiteral("name"), name},
            {QStringLiteral("display"), QString(std::max(0, depth) * 2, QLatin1Char(' ')) + name},
            {QStringLiteral("path"), record.value(QStringLiteral("path")).toString()},
            {QStringLiteral("parentId"), lumvexIdOf(record.value(QStringLiteral("parent_id")))},
        });
    }
    requestLumvexBundlePage(generation, 1);
}

// Asks for one page of up to 50 bundles. The next page is requested from the handler of this one,
// so the pages arrive in order and their records are appended in the order of the listing.
void LauncherController::requestLumvexBundlePage(quint64 generation, int page)
{
    m_lumvexTransferText = QStringLiteral("正在加载 Lumvex 云资源 · 第 %1 页…").arg(page);
    // The total is not needed for this figure, which grows with the page number and then stands
    // still: page 1 gives 45, page 2 gives 55, page 4 gives 75, and page 5 and later stay at 80.
    m_lumvexProgress = std::min(10 * page, 45) + 35;
    emit lumvexChanged();
    QNetworkReply *reply =
        getPlatformUrl(QStringLiteral("/wp-json/unity-ab/v1/bundles?page=%1&per_page=50").arg(page));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, page] { handleLumvexBundlePageReply(reply, generation, page); });
}

// Adds the page's items to the records and then decides whether to go on. Items are not checked
// for duplicates here; a lookup by id later takes the first match.
void LauncherController::handleLumvexBundlePageReply(QNetworkReply *reply, quint64 generation, int page)
{
    reply->deleteLater();
    if (generation != m_lumvexRefreshGeneration)
        return;
    const QJsonObject object = replyObject(reply);
    if (replySucceeded(object)) {
        const QJsonObject data = object.value(QStringLiteral("data")).toObject();
        for (const QJsonValue &item : data.value(QStringLiteral("items")).toArray())
            m_lumvexCloudBundleRecords.append(item);
        // A number or numeric text, raised to 1 below 2; one that cannot be
        // read ends the paging after this page.
        m_lumvexCloudPageCount = std::max(1, int(readJsonInteger(data.value(QStringLiteral("total_pages")), 0,
                                                                 kMaxCloudPages,
                                                                 JsonNumber::TruncateFraction | JsonNumber::NumberText)
                                                     .valueOr(1)));
    }
    // A network error ends the paging but not the refresh's result: the pages that had arrived are
    // kept and shown.
    const bool networkError = reply->error() != QNetworkReply::NoError;
    if (networkError || page >= m_lumvexCloudPageCount)
        finishLumvexCloudRefresh(generation);
    else
        requestLumvexBundlePage(generation, page + 1);
}

// The common end of a refresh, reached from the last page, from a network error and from the end
// of the session. It lowers the busy flag, without which neither a new refresh nor a download
// could start.
void LauncherController::finishLumvexCloudRefresh(quint64 generation)
{
    if (generation != m_lumvexRefreshGeneration)
        return;
    // The local index is built again before the status is composed, because the counts in that
    // text are read from the lists as they stand afterwards.
    rebuildLocalLumvexIndex();
    m_lumvexBusy = false;
    m_lumvexCloudRefreshing = false;
    m_lumvexProgress = 0;
    m_lumvexTransferText.clear();
    m_lumvexStatus = QStringLiteral("本地 %1 个 · 云资源 %2 个 · 待安装包 %3 个")
                         .arg(m_lumvexLocalIndex.size())
                         .arg(m_lumvexAllCloudResources.size())
                         .arg(lumvexPendingPackageCount());
    emit lumvexChanged();
}

void LauncherController::endLumvexCloudRefreshForSessionEnd()
{
    // The listing's replies go with the session and no handler hears of
    // them: the refresh ends here, with what had arrived, as its last reply
    // would have ended it.
    if (m_lumvexCloudRefreshing)
        finishLumvexCloudRefresh(++m_lumvexRefreshGeneration);
}

// Works in two passes over stored data and sends no request. The first joins each cloud record
// with its local application into m_lumvexAllCloudResources, and the second copies the entries
// that pass the current filter into m_lumvexCloudResources. Looking up a resource by id must use
// the full list, as the filtered one may lack it.
void LauncherController::rebuildLumvexCloudList()
{
    m_lumvexAllCloudResources.clear();
    for (const QJsonValue &value : std::as_const(m_lumvexCloudBundleRecords)) {
        const QJsonObject record = value.toObject();
        const int id = lumvexIdOf(record.value(QStringLiteral("id")));
        const QString bundleName = record.value(QStringLiteral("bundle_name")).toString();

        QVariantMap local;
        // The first local entry that matches by id or by bundle name wins. A local id of 0 and an
        // empty local bundle name count as unknown and match nothing; otherwise entries lacking
        // these values could be joined to unrelated records.
        for (const QVariant &candidate : std::as_const(m_lumvexLocalIndex)) {
            const QVariantMap entry = candidate.toMap();
            const int localId = entry.value(QStringLiteral("resourceId")).toInt();
            const QString localBundle = entry.value(QStringLiteral("bundleName")).toString();
            if ((localId > 0 && localId == id)
                || (!localBundle.isEmpty() && localBundle.compare(bundleName, Qt::CaseInsensitive) == 0)) {
                local = entry;
                break;
            }
        }
        // The map is still empty when no local entry matched, so emptiness serves as the test for
        // not installed.
        const bool downloaded = !local.isEmpty();
        const bool needsRepair = downloaded && local.value(QStringLiteral("needsRepair")).toBool();
        const bool hasUpdate = downloaded
            && isNewerVersionTag(record.value(QStringLiteral("version")).toString(),
                                 local.value(QStringLiteral("version")).toString());
        // Shown only: a number or numeric text, the fraction cut off; 0 when
        // it is none.
        const qint64 fileSize = readJsonInteger(record.value(QStringLiteral("file_size")), 0, kJsonExactIntegerMax,
                                                JsonNumber::TruncateFraction | JsonNumber::NumberText)
                                    .valueOr(0);
        // The price's display text (two decimals, trimmed) read as a decimal
        // number, 0 when it is none; free at 0 or less, else shown with two
        // decimals rounded on its digits.
        QString price = decimalTextOfText(jsonValueToDisplayText(record.value(QStringLiteral("price"))));
        // An empty text means no readable price. Replacing it with zero gives the sign test and
        // the rounding below a number to work on, and the entry is shown as free.
        if (price.isEmpty())
            price = QStringLiteral("0");

        // The order of the tests matters: an application that needs repair is offered the repair
        // even when a newer version exists as well. The three texts other than the one for an
        // existing application belong to states in which lumvexResourcePrimaryAction downloads.
        QString actionText = QStringLiteral("下载");
        if (needsRepair)
            actionText = QStringLiteral("修复下载");
        else if (hasUpdate)
            actionText = QStringLiteral("更新");
        else if (downloaded)
            actionText = QStringLiteral("已存在");

        m_lumvexAllCloudResources.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("assetName"), stringOr(record.value(QStringLiteral("asset_name")), bundleName)},
            {QStringLiteral("bundleName"), bundleName},
            {QStringLiteral("description"), record.value(QStringLiteral("description")).toString()},
            {QStringLiteral("version"), stringOr(record.value(QStringLiteral("version")), QStringLiteral("1.0"))},
            {QStringLiteral("categoryId"),
             int(readJsonInteger(record.value(QStringLiteral("category_id")), std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max(), JsonNumber::TruncateFraction | JsonNumber::NumberText)
                     .valueOr(0))},
            {QStringLiteral("categoryName"), stringOr(record.value(QStringLiteral("category_name")), QStringLiteral("未分类"))},
            {QStringLiteral("categoryPath"), record.value(QStringLiteral("category_path")).toString()},
            {QStringLiteral("platform"), stringOr(record.value(QStringLiteral("platform")), QStringLiteral("WebGL"))},
            {QStringLiteral("thumbnail"),
             remoteImageAddress(record.value(QStringLiteral("thumbnail_url")).toString(), m_requests.origin())},
            {QStringLiteral("fileSize"), fileSize},
            {QStringLiteral("sizeText"), formatByteSize(fileSize)},
            {QStringLiteral("downloadCount"),
             int(readJsonInteger(record.value(QStringLiteral("download_count")), 0, std::numeric_limits<int>::max(),
                                 JsonNumber::TruncateFraction | JsonNumber::NumberText)
                     .valueOr(0))},
            {QStringLiteral("price"), price},
            {QStringLiteral("priceText"), decimalTextSign(price) <= 0
                                              ? QStringLiteral("免费")
                                              : QStringLiteral("¥%1").arg(roundDecimalText(price, 2))},
            {QStringLiteral("downloaded"), downloaded},
            {QStringLiteral("needsRepair"), needsRepair},
            {QStringLiteral("hasUpdate"), hasUpdate},
            {QStringLiteral("localVersion"), downloaded ? local.value(QStringLiteral("version")) : QVariant()},
            {QStringLiteral("localPath"), downloaded ? local.value(QStringLiteral("path")) : QVariant()},
            {QStringLiteral("actionText"), actionText},
        });
    }

    // Holds the chosen category and its descendants. An empty set means that the category filter
    // is off.
    QSet<int> categories;
    if (m_lumvexCloudCategoryId >= 1) {
        categories.insert(m_lumvexCloudCategoryId);
        bool grown = true;
        // Passes over the records repeat until one adds nothing, since a child may be stored
        // before its parent. With category 1 chosen and the records 3 (parent 2) and 2 (parent 1)
        // in that order, the first pass adds 2, the second adds 3 and the third ends the loop.
        while (grown) {
            grown = false;
            for (const QJsonValue &value : std::as_const(m_lumvexCloudCategoryRecords)) {
                const QJsonObject record = value.toObject();
                const int id = lumvexIdOf(record.value(QStringLiteral("id")));
                // The second test also makes the loop end: an id is added once at most, so even
                // parents that refer to each other in a circle cannot keep it growing.
                if (categories.contains(lumvexIdOf(record.value(QStringLiteral("parent_id")))) && !categories.contains(id)) {
                    categories.insert(id);
                    grown = true;
                }
            }
        }
    }
    const QString search = m_lumvexCloudSearch.trimmed();
    m_lumvexCloudResources.clear();
    // An entry must pass the category, platform and search tests together. The search text needs
    // to appear in just one of asset name, bundle name and description, and an empty criterion
    // lets everything through.
    for (const QVariant &value : std::as_const(m_lumvexAllCloudResources)) {
        const QVariantMap entry = value.toMap();
        if (!categories.isEmpty() && !categories.contains(entry.value(QStringLiteral("categoryId")).toInt()))
            continue;
        if (!m_lumvexCloudPlatform.isEmpty()
            && entry.value(QStringLiteral("platform")).toString().compare(m_lumvexCloudPlatform, Qt::CaseInsensitive) != 0)
            continue;
        if (!search.isEmpty() && !entry.value(QStringLiteral("assetName")).toString().contains(search, Qt::CaseInsensitive)
            && !entry.value(QStringLiteral("bundleName")).toString().contains(search, Qt::CaseInsensitive)
            && !entry.value(QStringLiteral("description")).toString().contains(search, Qt::CaseInsensitive))
            continue;
        m_lumvexCloudResources.append(entry);
    }
}

// The criteria are kept in members, so a later rebuild of the list, for example after a refresh,
// applies the same filter again.
void LauncherController::filterLumvexCloud(const QString &search, int categoryId, const QString &platform)
{
    m_lumvexCloudSearch = search;
    m_lumvexCloudCategoryId = categoryId;
    // The display word for all platforms is turned into an empty string, which the list rebuild
    // takes as no platform filter.
    m_lumvexCloudPlatform = platform.compare(QStringLiteral("全部"), Qt::CaseInsensitive) == 0 ? QString() : platform;
    rebuildLumvexCloudList();
    emit lumvexChanged();
}

// Returns the raw record as the server sent it, the first one with this id. An empty object means
// not found, and callers test for that.
QJsonObject LauncherController::findLumvexCloudRecord(int resourceId) const
{
    for (const QJsonValue &value : m_lumvexCloudBundleRecords) {
        const QJsonObject record = value.toObject();
        if (lumvexIdOf(record.value(QStringLiteral("id"))) == resourceId)
            return record;
    }
    return {};
}

// Uses two views of the same resource: the raw record, which the download needs, and the joined
// entry, whose flags tell whether the installed copy is current. If no joined entry has the id,
// the download starts.
void LauncherController::lumvexResourcePrimaryAction(int resourceId)
{
    if (m_lumvexBusy || m_lumvexInstallWatcher.isRunning())
        return;
    if (m_offlineMode) {
        failLumvex(QStringLiteral("离线模式只能启动已安装的 Lumvex 应用，不能访问云资源"));
        return;
    }
    const QJsonObject record = findLumvexCloudRecord(resourceId);
    if (record.isEmpty()) {
        failLumvex(QStringLiteral("未找到所选 Lumvex 云资源"));
        return;
    }
    for (const QVariant &value : std::as_const(m_lumvexAllCloudResources)) {
        const QVariantMap entry = value.toMap();
        if (entry.value(QStringLiteral("id")).toInt() != resourceId)
            continue;
        // The folder is opened only when the copy is installed, intact and up to date. A copy that
        // needs repair or has an update falls through to the download.
        if (entry.value(QStringLiteral("downloaded")).toBool() && !entry.value(QStringLiteral("needsRepair")).toBool()
            && !entry.value(QStringLiteral("hasUpdate")).toBool()) {
            openLumvexResourceFolder(resourceId);
            return;
        }
        break;
    }
    startLumvexDownload(record);
}

// Prepares the file, records what the later install will need and then sends the request. The work
// goes on in the three reply handlers connected at the end, and success leads from
// handleLumvexDownloadFinished to startLumvexInstall.
void LauncherController::startLumvexDownload(const QJsonObject &record)
{
    const int id = lumvexIdOf(record.value(QStringLiteral("id")));
    QString target = QStringLiteral("/wp-json/unity-ab/v1/download-zip/%1").arg(id);
    // Only a user id that reads as a whole number above 0 goes along, in
    // plain decimal: nothing else can reach the query.
    const JsonRead<qint64> user = readJsonInteger(QJsonValue(m_userId), 1, std::numeric_limits<qint64>::max(),
                                                  JsonNumber::Whole | JsonNumber::DigitText);
    if (user.isRead())
        target += QStringLiteral("?user_id=%1").arg(user.valueOr(0));

    const QString folder = lumvexDownloadPath();
    // The result is not looked at here; a folder that could not be created shows up as a failure
    // to open the file below.
    QDir().mkpath(folder);
    const QString packagePath = QDir(folder).filePath(QStringLiteral("lumvex_resource_%1.3dlumvex").arg(id));
    // Data goes to the .part name first, so a file under the final name is one whose download has
    // completed. Id 42 gives lumvex_resource_42.3dlumvex and the same name with .part added.
    const QString partPath = packagePath + QStringLiteral(".part");
    // The old package has to go because QFile::rename does not overwrite an existing file, and the
    // finished download is moved to this path.
    QFile::remove(packagePath);
    QFile::remove(partPath);

    // The file is opened before any install or busy state is set, so a failure here has just the
    // file object to undo.
    m_lumvexDownloadFile = std::make_unique<QFile>(partPath);
    if (!m_lumvexDownloadFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lumvexDownloadFile.reset();
        failLumvex(QStringLiteral("无法创建 Lumvex 下载临时文件"));
        return;
    }

    // These members carry the install's details across the asynchronous download. They must stay
    // unchanged until the finished handler reads them, which the busy flag helps to ensure by
    // turning away another download.
    m_lumvexInstallPackagePath = packagePath;
    m_lumvexInstallTarget = lumvexCloudInstallPath(record);
    const QJsonValue asset = record.value(QStringLiteral("asset_name"));
    m_lumvexInstallDisplayName = asset.isString() ? asset.toString() : record.value(QStringLiteral("bundle_name")).toString();
    m_lumvexInstallVersion = record.value(QStringLiteral("version")).toString();
    m_lumvexInstallCloudRecord = record;
    m_lumvexRemovePackageWhenDone = true;
    m_lumvexPendingBatch = false;

    m_lumvexBusy = true;
    m_lumvexProgress = 0;
    m_lumvexTransferText = QStringLiteral("正在下载 %1…").arg(m_lumvexInstallDisplayName);
    m_lumvexStatus = m_lumvexTransferText;

    QNetworkRequest request(m_requests.origin().url(target));
    request.setRawHeader("Accept", "application/octet-stream");
    request.setRawHeader("User-Agent", PlatformRequests::userAgent());
    // In milliseconds: the transfer is aborted after 30 seconds in which no data moves. A slow
    // download that keeps moving is not ended by this timeout.
    request.setTransferTimeout(30000);
    m_requests.origin().prepare(request);
    // Lumvex applications outlive the session; the download ends by its own
    // cancel, which sign-out uses and which cleans up after it.
    PlatformNetworkAccess::keepPastSessionEnd(request);
    m_lumvexDownloadReply = m_network.get(request);
    emit lumvexChanged();

    QNetworkReply *reply = m_lumvexDownloadReply;
    // No size is announced for a package: the guard holds it to the largest
    // any download may be, and ends a server that is too slow.
    TransferGuard::attach(reply, {TransferGuard::downloadDeadlineMs(TransferGuard::MaximumDownloadSize),
                                  TransferGuard::MaximumDownloadSize, true});
    connect(reply, &QNetworkReply::readyRead, this, &LauncherController::handleLumvexDownloadData);
    connect(reply, &QNetworkReply::downloadProgress, this, &LauncherController::handleLumvexDownloadProgress);
    // The path is captured because the file object is already gone when the finished handler
    // renames or removes the partial file.
    connect(reply, &QNetworkReply::finished, this, [this, partPath] { handleLumvexDownloadFinished(partPath); });
}

// Writes whatever has arrived to the partial file. It runs on readyRead and once more from the
// finished handler, so it has to accept being called with nothing left to read.
void LauncherController::handleLumvexDownloadData()
{
    QNetworkReply *reply = m_lumvexDownloadReply;
    if (!reply || !m_lumvexDownloadFile || !reply->isOpen())
        return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return;
    // A short write, as on a full disk, would leave a damaged package. The mark is set before the
    // abort because aborting leads to the finished handler, which reads it.
    if (m_lumvexDownloadFile->write(data) < data.size()) {
        reply->setProperty("writeFailed", true);
        reply->abort();
    }
}

void LauncherController::handleLumvexDownloadProgress(qint64 received, qint64 total)
{
    // Half the total is added so that the division rounds to the nearest percent: 2 of 3 bytes
    // gives (200 + 1) / 3 = 67. When the server announces no size the total is not positive; the
    // percentage then keeps its value and the division by zero is avoided.
    if (total > 0)
        m_lumvexProgress = int(std::clamp<qint64>((received * 100 + total / 2) / total, 0, 100));
    m_lumvexTransferText = QStringLiteral("正在下载 %1 · %2 / %3")
                               .arg(m_lumvexInstallDisplayName, formatByteSize(received),
                                    total < 1 ? QStringLiteral("未知大小") : formatByteSize(total));
    m_lumvexStatus = m_lumvexTransferText;
    emit lumvexChanged();
}

void LauncherController::handleLumvexDownloadFinished(const QString &partPath)
{
    QNetworkReply *reply = m_lumvexDownloadReply;
    if (!reply)
        return;
    // Fetches the data that arrived after the last readyRead. It must run while the reply pointer
    // and the file are still set, as it returns at once without them. A short write here marks the
    // reply as well and so counts as a failure below.
    handleLumvexDownloadData();
    if (m_lumvexDownloadFile) {
        // Closing writes out buffered data and releases the file, which must happen before the
        // rename; Windows may refuse to rename a file that is still open.
        m_lumvexDownloadFile->close();
        m_lumvexDownloadFile.reset();
    }
    m_lumvexDownloadReply = nullptr;
    const bool cancelled = reply->property("userCancelled").toBool();
    // A reply without an HTTP status gives 0, which lies outside the accepted range and so cannot
    // pass as a success.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect that was not followed is no package either.
    const bool succeeded = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299
        && !reply->property("writeFailed").toBool();
    const QString errorString = reply->error() == QNetworkReply::NoError && !succeeded
        ? QStringLiteral("HTTP %1").arg(status)
        : TransferGuard::errorText(reply);
    reply->deleteLater();

    if (succeeded) {
        // On success the busy flag is deliberately left set, as startLumvexInstall carries the
        // operation on from here.
        if (QFile::rename(partPath, m_lumvexInstallPackagePath)) {
            startLumvexInstall(m_lumvexInstallPackagePath, m_lumvexInstallTarget, true, m_lumvexInstallDisplayName);
            return;
        }
        // Nothing of the download may linger: not the partial file, not the
        // install that will not follow.
        QFile::remove(partPath);
        m_lumvexBusy = false;
        m_lumvexProgress = 0;
        m_lumvexTransferText.clear();
        m_lumvexInstallPackagePath.clear();
        m_lumvexInstallTarget.clear();
        m_lumvexInstallDisplayName.clear();
        m_lumvexInstallVersion.clear();
        m_lumvexInstallCloudRecord = QJsonObject();
        m_lumvexRemovePackageWhenDone = false;
        failLumvex(QStringLiteral("Lumvex 下载完成，但无法保存应用包"));
        return;
    }
    QFile::remove(partPath);
    m_lumvexBusy = false;
    m_lumvexProgress = 0;
    m_lumvexTransferText.clear();
    // A cancel by the user is reported as a plain status and does not go through failLumvex.
    if (cancelled) {
        m_lumvexStatus = QStringLiteral("Lumvex 下载已取消");
        emit lumvexChanged();
        return;
    }
    failLumvex(QStringLiteral("Lumvex 下载失败：%1").arg(errorString));
}

// Acts on a running download and nothing else. The finished handler clears the reply pointer
// before it starts the install, so an install under way is not affected.
void LauncherController::cancelLumvexOperation()
{
    if (!m_lumvexDownloadReply)
        return;
    TransferGuard::cancel(m_lumvexDownloadReply);
}

// An entry whose folder is missing on disk is passed over like one with another id. If no entry
// with this id has an existing folder, the call ends in the message that the resource is not
// installed.
void LauncherController::openLumvexResourceFolder(int resourceId)
{
    for (const QVariant &value : std::as_const(m_lumvexAllCloudResources)) {
        const QVariantMap entry = value.toMap();
        if (entry.value(QStringLiteral("id")).toInt() != resourceId)
            continue;
        const QString path = entry.value(QStringLiteral("localPath")).toString();
        if (path.isEmpty() || !QFileInfo(path).isDir())
            continue;
        Shell::instance().openFolder(path);
        m_lumvexStatus = QStringLiteral("已打开 Lumvex 应用目录");
        emit lumvexChanged();
        return;
    }
    failLumvex(QStringLiteral("该 Lumvex 资源尚未安装到本地"));
}
