// Terrain maps: the maps the signed-in player made on the platform's map
// service, and the platform page that creates and downloads them.
#include "controller/launchercontroller.h"
#include "json/jsoninteger.h"
#include "controller/terrainmapentry.h"
#include "install/transferguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

#include <limits>

namespace {

const char *const kMapsPath = "/wp-json/kst/v1/maps";
const char *const kDownloadPagePath = "/terrain-download/";

// One query item, fully percent-encoded so that "&", "=", "+" or "#" in the
// value stay part of it.
QUrl withQueryItem(QUrl url, const QString &key, const QString &value)
{
    // Replaces any query the URL already had. The key is inserted as it stands, so it must need no
    // encoding. The value "a&b" with key "map_key" gives "map_key=a%26b", and strict mode takes
    // that text as already encoded.
    url.setQuery(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    return url;
}

} // namespace

void LauncherController::refreshTerrainMaps()
{
    // A load in progress is left to finish; a second call neither restarts it nor queues another.
    if (m_terrainMapsReply)
        return;

    // Without an online player the old list is dropped, so it does not stay on screen after
    // sign-out.
    if (!m_loggedIn || m_offlineMode || m_userId.isEmpty()) {
        m_terrainMapsBusy = false;
        m_terrainMapsStatus = m_offlineMode ? QStringLiteral("离线模式无法加载我的地图")
                                            : QStringLiteral("请先登录后查看我的地图");
        m_terrainMaps.clear();
        m_terrainMapsLimit = 0;
        emit terrainMapsChanged();
        return;
    }

    // This copy travels with the request so that the reply can be compared with whoever is signed
    // in when it arrives.
    const QString userId = m_userId;
    const QUrl url = withQueryItem(m_requests.origin().url(QLatin1String(kMapsPath)),
                                   QStringLiteral("launcherUserId"), userId);

    // The list and the limit stay visible while the new list loads.
    m_terrainMapsBusy = true;
    m_terrainMapsStatus = QStringLiteral("正在加载我的地图…");
    emit terrainMapsChanged();

    QNetworkRequest request = apiRequest(url);
    // The request carries the session token: it may follow a redirect only
    // within the platform.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    PlatformRequests::capReplyBody(reply, PlatformRequests::kDefaultReplyBodyCap);
    TransferGuard::attach(reply, {PlatformRequests::kApiRequestTimeoutMs + PlatformRequests::kDeadlineGraceMs, -1, true});
    // Remembered so that the handler can tell the current reply from one that was given up.
    m_terrainMapsReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId] { applyTerrainMapsReply(reply, userId); });
}

void LauncherController::applyTerrainMapsReply(QNetworkReply *reply, const QString &userId)
{
    // Scheduled before the first return, so each path releases the reply. The object stays
    // readable until control is back in the event loop.
    reply->deleteLater();
    // A reply that is no longer the current one must not touch the state of a newer load.
    if (reply != m_terrainMapsReply)
        return;
    // Cleared before any signal goes out, so a slot may start the next load at once.
    m_terrainMapsReply = nullptr;
    m_terrainMapsBusy = false;

    // The list belongs to the player who asked for it.
    if (!m_loggedIn || m_offlineMode || m_userId != userId) {
        // The result is discarded, but the busy flag has changed and the page has to hear of it.
        emit terrainMapsChanged();
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Parsed before the error check, because a failed reply may carry a message worth showing.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    const QJsonValue maps = root.value(QStringLiteral("maps"));

    // A successful status without a "maps" array also counts as a failure. The list loaded earlier
    // is kept.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 || !maps.isArray()) {
        const QJsonValue message = root.value(QStringLiteral("message"));
        // The server's own message is preferred; the transfer's error text fills in when it is
        // missing or empty.
        const QString reason = message.isString() && !message.toString().isEmpty() ? message.toString()
                                                                                  : TransferGuard::errorText(reply);
        m_terrainMapsStatus = QStringLiteral("我的地图加载失败：%1").arg(reason);
        emit terrainMapsChanged();
        return;
    }

    QVariantList entries;
    for (const QJsonValue &map : maps.toArray()) {
        // Elements that are not objects are skipped and do not count in the number shown in the
        // status.
        if (map.isObject())
            entries.append(terrainMapEntryFromJson(map.toObject()));
    }
    m_terrainMaps = entries;

    qint64 limit = 0;
    // A missing or out-of-range limit becomes 0 and does not fail the load.
    if (!jsonToBoundedInteger(root.value(QStringLiteral("limit")), std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max(), limit))
        limit = 0;
    m_terrainMapsLimit = int(limit);
    m_terrainMapsStatus = entries.isEmpty() ? QStringLiteral("还没有创建地图")
                                            : QStringLiteral("已加载 %1 张地图").arg(entries.size());
    emit terrainMapsChanged();
}

void LauncherController::resetTerrainMaps()
{
    // The abort runs the completion handler at once; it applies nothing.
    if (QNetworkReply *reply = m_terrainMapsReply)
        reply->abort();
    // The handler may already have set a status during the abort; the assignments from here on
    // come later and decide the final state. No signal is sent from here, so the caller has to
    // announce the change.
    m_terrainMapsReply = nullptr;
    m_terrainMapsBusy = false;
    m_terrainMapsLimit = 0;
    m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    m_terrainMaps.clear();
}

// A blank key opens the page without a query; otherwise the trimmed key selects the map.
void LauncherController::openTerrainMap(const QString &mapKey)
{
    QUrl page = m_requests.origin().url(QLatin1String(kDownloadPagePath));
    const QString key = mapKey.trimmed();
    if (!key.isEmpty())
        page = withQueryItem(page, QStringLiteral("map_key"), key);
    if (page.isValid())
        openUrlInShell(page);
}

void LauncherController::openTerrainWorkshop()
{
    openTerrainMap(QString());
}
