// Application catalogue: the table sync of every category, the list the
// interface shows for the active category, and where each application lives
// on disk.
#include "controller/catalogrules.h"
#include "controller/launchercontroller.h"
#include "controller/utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>

#include <cmath>

#ifndef TARSENN_CONTENT_TABLE_TOKEN
#error "TARSENN_CONTENT_TABLE_TOKEN must come from the build settings"
#endif
#ifndef TARSENN_CONTENT_DATABASE
#error "TARSENN_CONTENT_DATABASE must come from the build settings"
#endif

namespace {

const QString kMenuClassificationPath = QStringLiteral("/wp-json/tarsenn/api/Get_GetdeveloperData");
const QString kContentTablePath = QStringLiteral("/wp-json/tarsenn/api/ReadALLContentsTable");
const QString kMenuClassificationKey = QStringLiteral("catalog/menuClassification");
const QString kAllApplicationsKey = QStringLiteral("catalog/allApplications");
const QString kOwned = QString::fromLatin1(kOwnedApplicationsCategory);

// Status lines that name the active category. The categories the launcher
// names itself ("我的应用" and the built-in "案例" and "应用") have lines of
// their own, so that each translates whole; a category the platform named is
// a value and is shown as sent.
QString syncedStatus(int categories, const QString &activeTable, const QString &activeName, qsizetype count)
{
    // The own-applications key is tested before the names, because finishCatalogSync finds no
    // category name for it and passes the raw key "__owned" as the name. Without this branch that
    // key would appear in the status line.
    if (activeTable == kOwned)
        return QStringLiteral("已按原启动器同步 %1 个分类 · 我的应用：共 %2 项").arg(categories).arg(count);
    if (activeName == QLatin1String("应用"))
        return QStringLiteral("已按原启动器同步 %1 个分类 · 应用：共 %2 项").arg(categories).arg(count);
    if (activeName == QLatin1String("案例"))
        return QStringLiteral("已按原启动器同步 %1 个分类 · 案例：共 %2 项").arg(categories).arg(count);
    return QStringLiteral("已按原启动器同步 %1 个分类 · %2：共 %3 项").arg(categories).arg(activeName).arg(count);
}

// The line after a category is chosen names the category by its table key:
// the key is what was chosen, and a value the launcher shows as it stands.
QString chosenCategoryStatus(const QString &activeTable, qsizetype count)
{
    if (activeTable == kOwned)
        return QStringLiteral("当前分类：我的应用 · 共 %1 项").arg(count);
    return QStringLiteral("当前分类：%1 · 共 %2 项").arg(activeTable).arg(count);
}

// A catalogue reply's body, and whether it counts as successful: a 2xx status
// and a true "success". Anything else reads as an empty object.
QJsonObject catalogueReplyBody(QNetworkReply *reply, bool *success)
{
    // A reply that never got an HTTP answer has no status attribute; toInt then gives 0, which
    // fails the 200 to 299 test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    // A reply that is not open is read as empty bytes. Empty bytes, broken JSON and JSON that is
    // not an object each give an empty object, so the "success" lookup falls back to false.
    const QJsonObject body =
        tooLarge ? QJsonObject() : QJsonDocument::fromJson(reply->isOpen() ? reply->readAll() : QByteArray()).object();
    *success = status >= 200 && status <= 299 && !tooLarge && jsonValueToBool(body.value(QStringLiteral("success")), false);
    return body;
}

} // namespace

// --- Table sync --------------------------------------------------------------

bool LauncherController::catalogueOperationRunning() const
{
    // A started application counts here only while its process is still starting. Once it runs it
    // no longer holds up the catalogue, unlike in catalogApplicationRunning, which covers both
    // states.
    return m_catalogDownload || m_catalogInstallWatcher.isRunning() || m_catalogUninstallWatcher.isRunning()
        || (m_catalogApplicationProcess && m_catalogApplicationProcess->state() == QProcess::Starting);
}

void LauncherController::refreshApplications()
{
    // The busy flag is shared by the sync, a download, a start and a removal, so a refresh cannot
    // begin while one of them holds it. finishCatalogSync clears it at the end of a sync.
    if (m_applicationsBusy || m_catalogInstallWatcher.isRunning() || m_catalogUninstallWatcher.isRunning())
        return;
    // Offline, no request is sent and the busy flag stays down, so nothing has to finish later.
    if (m_offlineMode) {
        rebuildCatalogCategories();
        m_applicationsStatus = QStringLiteral("离线模式 · 已加载本机应用目录缓存");
        emit applicationsChanged();
        return;
    }
    m_applicationsBusy = true;
    m_applicationProgress = 0;
    m_applicationTransferText = QStringLiteral("正在读取原启动器分类配置…");
    m_applicationsStatus = m_applicationTransferText;
    emit applicationsChanged();

    // The number is copied into the reply handler and handed on to the table requests, so one sync
    // is checked against one value throughout. With the counter at 4 this sync takes 5; if a later
    // refresh makes it 6, replies still carrying 5 no longer match.
    const quint64 generation = ++m_catalogSyncGeneration;
    QNetworkReply *reply =
        postAccountApi(kMenuClassificationPath,
                       QJsonObject{{QStringLiteral("token"), QStringLiteral(TARSENN_CONTENT_TABLE_TOKEN)}});
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        // The account's classification of an ended session is not kept.
        if (generation != m_catalogSyncGeneration)
            return;
        bool success = false;
        const QJsonObject body = catalogueReplyBody(reply, &success);
        // The classification is taken from the first source that has text: this reply, the value
        // in memory, the saved setting, then the built-in default. A failed request therefore
        // still leads to a table sync.
        QString text = success ? body.value(QStringLiteral("space_sort")).toString().trimmed() : QString();
        if (text.isEmpty())
            text = m_menuClassification;
        if (text.isEmpty())
            text = m_settings.value(kMenuClassificationKey).toString();
        if (text.isEmpty())
            text = QString::fromUtf8(kDefaultMenuClassification);
        // Whichever source won is kept in memory and saved, so the next failed request can fall
        // back on it.
        m_menuClassification = text;
        m_settings.setValue(kMenuClassificationKey, text);
        m_settings.sync();
        syncCatalogTables(text, generation);
    });
}

void LauncherController::syncCatalogTables(const QString &menuClassification, quint64 generation)
{
    // A text can be non-empty and still give no usable entry: "a,b" has two fields where three are
    // needed. The built-in classification then takes over, which yields the two tables "projects"
    // and "application".
    m_applicationCategories = parseCatalogCategories(menuClassification);
    if (m_applicationCategories.isEmpty())
        m_applicationCategories = parseCatalogCategories(QString::fromUtf8(kDefaultMenuClassification));

    bool activeExists = false;
    for (const QVariant &category : std::as_const(m_applicationCategories))
        activeExists |= category.toMap().value(QStringLiteral("table")).toString() == m_activeApplicationCategory;
    // An active table that is gone from the new classification would leave the list empty, so the
    // first category replaces it. The own-applications key is exempt because it is a view of the
    // launcher and not a table from the classification.
    if (!activeExists && m_activeApplicationCategory != kOwned && !m_applicationCategories.isEmpty())
        m_activeApplicationCategory = m_applicationCategories.first().toMap().value(QStringLiteral("table")).toString();

    m_catalogSyncRows = QJsonArray();
    // The full count is set before the first request goes out, so an early reply cannot bring it
    // to zero while other tables are still to be asked.
    m_catalogSyncPending = int(m_applicationCategories.size());
    m_applicationTransferText = QStringLiteral("正在同步 %1 个应用分类…").arg(m_catalogSyncPending);
    m_applicationsStatus = m_applicationTransferText;
    emit applicationsChanged();

    // With no table to ask, no reply would ever arrive to end the sync, and the busy flag would
    // stay up.
    if (m_catalogSyncPending == 0) {
        finishCatalogSync();
        return;
    }
    for (const QVariant &value : std::as_const(m_applicationCategories)) {
        const QVariantMap category = value.toMap();
        const QString name = category.value(QStringLiteral("name")).toString();
        const QString table = category.value(QStringLiteral("table")).toString();
        const QString type = category.value(QStringLiteral("type")).toString();
        QNetworkReply *reply = postAccountApi(kContentTablePath,
                                              QJsonObject{{QStringLiteral("token"), QStringLiteral(TARSENN_CONTENT_TABLE_TOKEN)},
                                                          {QStringLiteral("tablename"), table},
                                                          {QStringLiteral("dbname"), QStringLiteral(TARSENN_CONTENT_DATABASE)}});
        // Name, table and type are copied into the handler because the loop's variables are gone
        // by the time the reply finishes.
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation, name, table, type] {
            onCatalogTableReply(reply, generation, name, table, type);
        });
    }
}

// Handles one table's reply and ends the sync when the last one is in. Requests run side by side,
// so tables are appended in the order their replies arrive, while the rows within a table keep
// their own order.
void LauncherController::onCatalogTableReply(QNetworkReply *reply, quint64 generation, const QString &name,
                                             const QString &table, const QString &type)
{
    // Scheduled before the checks below, so that a reply from an older sync is released as well.
    reply->deleteLater();
    if (generation != m_catalogSyncGeneration || m_catalogSyncPending <= 0)
        return;
    bool success = false;
    const QJsonObject body = catalogueReplyBody(reply, &success);
    QJsonArray rows = success ? contentTableRows(body) : QJsonArray();
    if (rows.isEmpty()) {
        // The table's cached rows stand in for a failed or empty reply.
        for (const QJsonValue &value : std::as_const(m_catalogRows)) {
            if (value.toObject().value(QStringLiteral("_menuCategoryTable")).toString() == table)
                rows.append(value);
        }
    }
    for (const QJsonValue &value : std::as_const(rows)) {
        QJsonObject row = value.toObject();
        // The three keys overwrite what the row held, so cached rows also take on the category's
        // current name and type. The table key matters most: it decides the folder on disk and
        // which cached rows stand in at the next sync.
        row.insert(QStringLiteral("_menuCategoryName"), name);
        row.insert(QStringLiteral("_menuCategoryTable"), table);
        row.insert(QStringLiteral("_menuCategoryType"), type);
        m_catalogSyncRows.append(row);
    }

    --m_catalogSyncPending;
    const int count = int(m_applicationCategories.size());
    // With three tables the first reply gives 33 and the second 67. The last gives 100, which is
    // not announced, because finishCatalogSync sets the progress back to 0 before it signals.
    m_applicationProgress = count == 0
        ? 100
        : qBound(0, int(std::lround(double(count - m_catalogSyncPending) * 100.0 / double(count))), 100);
    if (m_catalogSyncPending > 0) {
        emit applicationsChanged();
        return;
    }
    finishCatalogSync();
}

void LauncherController::finishCatalogSync()
{
    // If no table gave any row, neither from its reply nor from the cache, the present rows and
    // the saved copy are left as they are.
    if (!m_catalogSyncRows.isEmpty()) {
        m_catalogRows = m_catalogSyncRows;
        m_settings.setValue(kAllApplicationsKey, QJsonDocument(m_catalogRows).toJson(QJsonDocument::Compact));
        m_settings.sync();
    }
    m_catalogSyncRows = QJsonArray();
    m_catalogSyncPending = 0;
    m_applicationProgress = 0;
    m_applicationTransferText.clear();
    // Busy flag and progress are settled before the rebuild, because the rebuild copies both into
    // the context that the list entries are made from.
    m_applicationsBusy = false;
    rebuildCatalogApplicationList(m_catalogRows);

    // Starts as the table key and is replaced by the category's display name when one matches. The
    // category is read now, not when the sync began, so a choice made meanwhile is respected.
    QString active = m_activeApplicationCategory;
    for (const QVariant &category : std::as_const(m_applicationCategories)) {
        const QVariantMap map = category.toMap();
        if (map.value(QStringLiteral("table")).toString() == m_activeApplicationCategory) {
            active = map.value(QStringLiteral("name")).toString();
            break;
        }
    }
    m_applicationsStatus = syncedStatus(int(m_applicationCategories.size()), m_activeApplicationCategory, active,
                                        m_otherApplications.size());
    emit applicationsChanged();
}

// --- The list ----------------------------------------------------------------

void LauncherController::rebuildCatalogApplicationList(const QJsonArray &rows)
{
    // Many callers pass m_catalogRows itself to refresh the list after a state change; the
    // assignment then changes nothing.
    m_catalogRows = rows;
    // The usage events find the running catalogue application among these.
    m_catalogueApplicationList = rows;

    // The entries are built from a snapshot of the controller's state. Callers must set operation
    // name, busy flag and progress first, and a later change to them shows in the list only after
    // another rebuild.
    CatalogListContext context;
    context.activeCategory = m_activeApplicationCategory;
    context.offline = m_offlineMode;
    context.busy = m_applicationsBusy;
    context.operationName = m_catalogOperationName;
    context.processRunning = catalogApplicationRunning();
    context.progress = m_applicationProgress;
    context.isInstalled = [this](const QJsonObject &row) {
        const QString program = catalogApplicationExecutable(row);
        // An empty path means the row's names cannot form a folder, and such a row counts as not
        // installed. A directory that happens to bear the program's name does not count either.
        return !program.isEmpty() && QFileInfo(program).isFile();
    };
    context.installedVersion = [this](const QJsonObject &row) { return catalogApplicationInstalledVersion(row); };
    m_otherApplications = catalogApplicationList(rows, context);
    emit applicationCatalogChanged();
}

// Switching category filters the rows already held and sends no request, so it also works offline
// and during a running operation. The status line is written after the rebuild because it shows
// the new list's size.
void LauncherController::selectApplicationCategory(const QString &table)
{
    const QString key = table.trimmed();
    if (key.isEmpty() || key == m_activeApplicationCategory)
        return;
    m_activeApplicationCategory = key;
    rebuildCatalogApplicationList(m_catalogRows);
    m_applicationsStatus = chosenCategoryStatus(key, m_otherApplications.size());
    emit applicationsChanged();
}

QJsonObject LauncherController::findCatalogApplication(const QString &englishName) const
{
    // The search is limited to the active category, so the same name can give another row, or an
    // empty one, after the category has changed.
    return findCatalogRow(m_catalogRows, englishName, m_activeApplicationCategory);
}

// --- Files on disk -----------------------------------------------------------

QString LauncherController::catalogApplicationDirectory(const QJsonObject &row) const
{
    const QString englishName = row.value(QStringLiteral("英文名")).toString().trimmed();
    const QString table = catalogRowTable(row).trimmed();
    // Both parts come from catalogue data and become folder names, so a value such as "../x" must
    // not lead out of the data folder. The empty result means "no folder", and the path methods
    // below pass it on.
    if (!isSafePathSegment(englishName) || !isSafePathSegment(table))
        return QString();
    return QDir(dataRootPath()).filePath(QStringLiteral("SamplingPacket/%1/%2").arg(table, englishName));
}

QString LauncherController::catalogApplicationExecutable(const QJsonObject &row) const
{
    const QString folder = catalogApplicationDirectory(row);
    if (folder.isEmpty())
        return QString();
    // The main program bears the folder's name: "Demo" in table "application" gives
    // SamplingPacket/application/Demo/Demo.exe. This only forms the path; callers check whether
    // the file is there.
    return QDir(folder).filePath(row.value(QStringLiteral("英文名")).toString().trimmed() + QStringLiteral(".exe"));
}

QString LauncherController::catalogApplicationVersionFile(const QJsonObject &row) const
{
    const QString folder = catalogApplicationDirectory(row);
    if (folder.isEmpty())
        return QString();
    // Despite its ending the file is read as plain text, for example versions/Demo_versions.dll
    // for the application "Demo".
    return QDir(folder).filePath(
        QStringLiteral("versions/%1_versions.dll").arg(row.value(QStringLiteral("英文名")).toString().trimmed()));
}

QString LauncherController::catalogApplicationInstalledVersion(const QJsonObject &row) const
{
    const QString path = catalogApplicationVersionFile(row);
    if (path.isEmpty())
        return QString();
    // A missing file reports size 0 and then fails to open, so it too gives an empty version. The
    // primary action takes an empty version as unknown and does not demand an update for it.
    QFile marker(path);
    // A version text is short; a marker far larger than one is not ours.
    if (marker.size() > 4096 || !marker.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(marker.readAll()).trimmed();
}
