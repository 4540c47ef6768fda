// Application catalogue: the cached categories, the refresh after sign-in
// that finds the game's own row and asks for the game release, and the
// offline catalogue. The table sync and the list are in catalogue.cpp.
#include "controller/catalogrules.h"
#include "controller/launchercontroller.h"
#include "controller/utilities.h"

#include <QJsonDocument>
#include <QNetworkReply>

#ifndef TARSENN_CONTENT_TABLE_TOKEN
#error "TARSENN_CONTENT_TABLE_TOKEN must come from the build settings"
#endif
#ifndef TARSENN_CONTENT_DATABASE
#error "TARSENN_CONTENT_DATABASE must come from the build settings"
#endif

namespace {

const QString kContentTablePath = QStringLiteral("/wp-json/tarsenn/api/ReadALLContentsTable");
// Holds the rows of the last non-empty application table as they came, without category keys.
const QString kGridApplicationsKey = QStringLiteral("catalog/gridApplications");
const QString kApplicationsKey = QStringLiteral("catalog/applications");
// Holds the merged list with its category keys. rebuildCatalogCategories prefers it to the plain
// application list, which serves as the fallback.
const QString kAllApplicationsKey = QStringLiteral("catalog/allApplications");
// Holds the game's own row by itself, so that it can still be applied when the table cannot be
// fetched.
const QString kGameRowKey = QStringLiteral("catalog/app");
const QString kMenuClassificationKey = QStringLiteral("catalog/menuClassification");

// These three keys are added to the rows on this side to remember the category of each. A fresh
// row from the application table has to be given them again before it replaces an old one.
const QString kCategoryNameKey = QStringLiteral("_menuCategoryName");
const QString kCategoryTableKey = QStringLiteral("_menuCategoryTable");
const QString kCategoryTypeKey = QStringLiteral("_menuCategoryType");

// Works on its own copy and overwrites category keys that are already there, so callers holding a
// categorised row must test for the key first.
QJsonObject withDefaultCategory(QJsonObject row)
{
    row.insert(kCategoryNameKey, QStringLiteral("应用"));
    row.insert(kCategoryTableKey, QStringLiteral("application"));
    row.insert(kCategoryTypeKey, QStringLiteral("应用"));
    return row;
}

QJsonDocument storedDocument(const SettingsFile &settings, const QString &key)
{
    // A missing key or damaged bytes give a null document, for which isArray() and isObject() are
    // both false. Callers rely on that instead of checking for an error.
    return QJsonDocument::fromJson(settings.value(key).toByteArray());
}

} // namespace

// Restores categories and list from the settings without any network access. When no stored rows
// exist the categories are still replaced, while the list and the status text stay as they were.
void LauncherController::rebuildCatalogCategories()
{
    m_menuClassification =
        m_settings.value(kMenuClassificationKey, QString::fromUtf8(kDefaultMenuClassification)).toString();
    m_applicationCategories = parseCatalogCategories(m_menuClassification);

    QJsonDocument rows = storedDocument(m_settings, kAllApplicationsKey);
    if (!rows.isArray())
        rows = storedDocument(m_settings, kApplicationsKey);
    if (!rows.isArray())
        return;
    QJsonArray categorised;
    for (const QJsonValue &value : rows.array()) {
        QJsonObject row = value.toObject();
        // Rows from the plain application list may lack the category keys; rows that have them
        // keep their category.
        if (!row.contains(kCategoryTableKey))
            row = withDefaultCategory(row);
        categorised.append(row);
    }
    rebuildCatalogApplicationList(categorised);
    m_applicationsStatus = QStringLiteral("当前显示本地缓存，打开后可刷新分类与版本");
}

// The generation rejects replies to an earlier refresh, while user and token reject replies that
// outlive a sign-out or a change of account. Both network steps of the refresh ask this before
// they touch any state.
bool LauncherController::isApplicationStateCurrent(quint64 generation, const QString &userId,
                                                   const QString &sessionToken) const
{
    return generation == m_applicationStateGeneration && m_loggedIn && !m_offlineMode && userId == m_userId
        && sessionToken == m_sessionToken;
}

// Starts the refresh: it drops the old release request and download state, shows the busy state
// and asks for the application table. The work goes on in onApplicationStateReply and ends in the
// callback given to requestGameRelease.
void LauncherController::refreshApplicationState()
{
    // Raised before anything else, so a reply still under way from an earlier refresh no longer
    // counts as current.
    const quint64 generation = ++m_applicationStateGeneration;
    // Copies taken at the start; the handlers compare them with the members as they are when the
    // reply arrives.
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;

    cancelGameReleaseRequest();
    resetGameDownloadState();
    m_gameState = Syncing;
    m_applicationsBusy = true;
    emit applicationsChanged();
    setBusy(true, QStringLiteral("正在从服务器同步Kestrafen版本信息…"));

    QNetworkReply *reply = postAccountApi(kContentTablePath,
                                          QJsonObject{{QStringLiteral("token"), QStringLiteral(TARSENN_CONTENT_TABLE_TOKEN)},
                                                      {QStringLiteral("tablename"), QStringLiteral("application")},
                                                      {QStringLiteral("dbname"), QStringLiteral(TARSENN_CONTENT_DATABASE)}});
    // With this as the context object, the connection ends when the controller is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, userId, sessionToken] {
        onApplicationStateReply(reply, generation, userId, sessionToken);
    });
}

void LauncherController::onApplicationStateReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                                 const QString &sessionToken)
{
    reply->deleteLater();
    // Returns without clearing the busy flag, since a newer refresh may own it by now.
    if (!isApplicationStateCurrent(generation, userId, sessionToken))
        return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that is no longer open is read as an empty body, which gives an empty object and
    // therefore no success.
    const QJsonObject body = QJsonDocument::fromJson(reply->isOpen() ? reply->readAll() : QByteArray()).object();
    const bool success = status >= 200 && status <= 299 && !PlatformRequests::isReplyBodyTooLarge(reply)
        && jsonValueToBool(body.value(QStringLiteral("success")), false);

    QJsonArray rows = success ? contentTableRows(body) : QJsonArray();
    QJsonObject gameRow;
    bool gameRowInReply = false;
    for (const QJsonValue &value : std::as_const(rows)) {
        if (isGameCatalogRow(value.toObject())) {
            gameRow = value.toObject();
            gameRowInReply = true;
            break;
        }
    }

    // A failed reply and a successful but empty one are treated alike: the cached rows stand in.
    // contains() alone picks the key, so an unreadable grid entry does not lead on to the other
    // key.
    if (rows.isEmpty()) {
        const QJsonDocument cached = m_settings.contains(kGridApplicationsKey)
            ? storedDocument(m_settings, kGridApplicationsKey)
            : storedDocument(m_settings, kApplicationsKey);
        if (cached.isArray())
            rows = cached.array();
    } else {
        // Only a non-empty table reaches the cache, so a failure cannot erase the last good one.
        m_settings.setValue(kGridApplicationsKey, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        m_settings.sync();
    }

    // A first run without a cached catalogue lists this table at once.
    if (m_catalogRows.isEmpty() && !rows.isEmpty()) {
        QJsonArray categorised;
        for (const QJsonValue &value : std::as_const(rows))
            categorised.append(withDefaultCategory(value.toObject()));
        // Just the application table was fetched, so it is the single category offered until the
        // others are loaded.
        m_applicationCategories = QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("应用")},
                                                           {QStringLiteral("table"), QStringLiteral("application")},
                                                           {QStringLiteral("type"), QStringLiteral("应用")}}};
        rebuildCatalogApplicationList(categorised);
    }

    // The cached game row is only applied further down; it is not merged into the list, which a
    // row from this reply is.
    if (!gameRowInReply) {
        const QJsonDocument cached = storedDocument(m_settings, kGameRowKey);
        if (cached.isObject())
            gameRow = cached.object();
    } else {
        m_settings.setValue(kGameRowKey, QJsonDocument(gameRow).toJson(QJsonDocument::Compact));
        QJsonArray merged = m_catalogRows;
        bool replaced = false;
        for (qsizetype i = 0; i < merged.size(); ++i) {
            const QJsonObject old = merged.at(i).toObject();
            if (!isGameCatalogRow(old))
                continue;
            // The new row has no category keys. Taking them from the row it replaces keeps the
            // game in its place: one listed under table "games" would otherwise fall back to
            // "application".
            QJsonObject row = gameRow;
            for (const QString &key : {kCategoryNameKey, kCategoryTableKey, kCategoryTypeKey}) {
                if (old.contains(key))
                    row.insert(key, old.value(key));
            }
            merged.replace(i, row);
            replaced = true;
            // Only the first matching row is replaced.
            break;
        }
        if (!replaced && !merged.isEmpty())
            merged.append(withDefaultCategory(gameRow));
        // An empty list is neither stored nor rebuilt, so the full cache is not overwritten with
        // nothing.
        if (!merged.isEmpty()) {
            m_settings.setValue(kAllApplicationsKey, QJsonDocument(merged).toJson(QJsonDocument::Compact));
            rebuildCatalogApplicationList(merged);
        }
        m_settings.sync();
    }

    // Without a row from either source the game fields keep their former values.
    if (!gameRow.isEmpty())
        applyGameCatalogEntry(gameRow);

    // Captured by value because rows is gone when the callback runs. Rows taken from the cache
    // count as well.
    const bool anyRows = !rows.isEmpty();
    requestGameRelease([this, generation, userId, sessionToken, anyRows](bool resolved) {
        // The release answer comes later still, so the account may have changed again since the
        // check above.
        if (!isApplicationStateCurrent(generation, userId, sessionToken))
            return;
        m_applicationsBusy = false;
        if (!resolved)
            m_applicationsStatus = QStringLiteral("当前账号的游戏发布版本暂不可用，下载与重装已禁用");
        else if (anyRows)
            m_applicationsStatus = QStringLiteral("当前账号的游戏版本已同步 · 其他应用可在应用切换器中刷新");
        else
            m_applicationsStatus = QStringLiteral("游戏版本已同步 · 公共应用目录暂不可用");
        emit applicationsChanged();
        refreshGameState(resolved);
    });
}

// Brings up the catalogue from the settings alone. The cached game row has to be applied before
// the state is chosen, because it decides whether the application is available.
void LauncherController::applyOfflineCatalog()
{
    rebuildCatalogCategories();
    const QJsonDocument cached = storedDocument(m_settings, kGameRowKey);
    if (cached.isObject())
        applyGameCatalogEntry(cached.object());
    if (!m_applicationAvailable) {
        m_gameState = Unavailable;
        m_statusText = QStringLiteral("应用维护中，暂时无法启动");
    } else {
        // An absent game cannot be fetched offline, so it is shown as unavailable and not as
        // something to download.
        m_gameState = gameInstalled() ? Ready : Unavailable;
    }
    m_applicationsBusy = false;
    // Replaces the cache text that rebuildCatalogCategories may have set above.
    m_applicationsStatus = QStringLiteral("离线模式 · 显示本机缓存的应用目录");
    rebuildLocalLumvexIndex();
    emit applicationsChanged();
    emit lumvexChanged();
    emit onlineDataChanged();
    // applyGameCatalogEntry has already emitted this once, but before the game state and status
    // were set, so it is needed again here.
    emit stateChanged();
}

void LauncherController::applyGameCatalogEntry(const QJsonObject &row)
{
    m_catalogUpdateNotes = row.value(QStringLiteral("更新说明")).toString().trimmed();
    // The notes of a known release take precedence; the catalogue text is shown only while there
    // is no release id.
    if (m_gameReleaseId.isEmpty())
        m_updateNotes = m_catalogUpdateNotes;
    m_appDescription = row.value(QStringLiteral("软件说明")).toString().trimmed();
    if (m_appDescription.isEmpty())
        m_appDescription = QStringLiteral("变电站模拟经营游戏。");
    m_appId = catalogIdText(row.value(QStringLiteral("应用ID")));
    // Reached for an absent, empty or fractional id.
    if (m_appId.isEmpty())
        m_appId = QStringLiteral("0");
    m_applicationAvailable = !isApplicationInMaintenance(row);
    m_gameDataApiHost = row.value(QStringLiteral("数据API")).toString().trimmed();
    m_gameRootDirectory = row.value(QStringLiteral("根目录")).toString().trimmed();
    if (m_gameRootDirectory.isEmpty())
        m_gameRootDirectory = QStringLiteral("root");
    // webVersionUrl() returns the stored address when there is one, so it must be emptied first or
    // the old address would survive. Host and root directory must be set by now, as the new
    // address is built from them.
    m_webVersionUrl = QString();
    m_webVersionUrl = webVersionUrl();
    emit stateChanged();
}

QString LauncherController::webVersionUrl() const
{
    if (!m_webVersionUrl.isEmpty())
        return m_webVersionUrl;
    // Without a row of its own the web version lies on the platform's host.
    QString host = m_gameDataApiHost;
    if (host.isEmpty())
        host = m_requests.origin().origin().authority(QUrl::FullyEncoded);
    // With the default root directory the path becomes
    // "/OSTREL/root/application/PowerKestrafen/index.html".
    return normalizeHttpsUrl(host)
        + QStringLiteral("/OSTREL/%1/application/%2/index.html").arg(m_gameRootDirectory, QStringLiteral("PowerKestrafen"));
}
