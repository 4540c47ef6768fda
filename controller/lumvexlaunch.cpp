// Opening an installed Lumvex application in the browser, the access tokens
// the local server checks, and sharing the applications on the local network.
#include "controller/launchercontroller.h"

#include "controller/lumvexrules.h"
#include "install/lumvexpackage.h"
#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"
#include "platform/shell.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

namespace {

// Fixed word of every token's material, so tokens of this launcher never
// collide with digests of anything else.
const QByteArray kTokenProductWord = QByteArrayLiteral("Kestrafen");
// A launch token lasts half a day; the figure in its material is the
// browser session's intended length.
constexpr int kLaunchTokenLifetimeFigure = 1800;
// This is the span addToken receives for a launch, 12 hours. The 1800 above only enters the hash
// and expires nothing here.
constexpr qint64 kLaunchTokenValiditySeconds = 43200;
// A sharing period lasts a day, then sharing must be started again.
constexpr qint64 kLanTokenValiditySeconds = 86400;

// The result follows "./" in URLs because index.html is served from the root: root /data/apps and
// path /data/apps/shop/demo give "shop/demo". A path outside the root would come back starting
// with "..", so callers pass paths below it.
QString relativeToRoot(const QString &root, const QString &path)
{
    return QDir(root).relativeFilePath(path);
}

} // namespace

// Builds "<seconds>.<hex digest>", where the digest covers the device, user, time, lifetime
// figure, nonce and product word. The nonce is not kept, so a token cannot be recomputed later. It
// has to be handed to the server through addToken, together with its expiry.
QString LauncherController::createLumvexAccessToken(int lifetimeSeconds) const
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // Without the nonce, two tokens made in the same second for the same user and lifetime figure
    // would be identical.
    const quint64 nonce = QRandomGenerator::system()->generate64();
    // The separators keep neighbouring numbers apart; without them, 12 followed by 3 would hash
    // like 1 followed by 23.
    const QByteArray material = launcherDeviceId() + '|' + m_userId.toUtf8() + '|' + QByteArray::number(seconds) + '|'
        + QByteArray::number(lifetimeSeconds) + '|' + QByteArray::number(nonce, 16) + '|' + kTokenProductWord;
    return QString::number(seconds) + QLatin1Char('.') + QString::fromLatin1(Sha256::hashHex(material));
}

// Runs in a fixed order: find and check the application, start the server, register a token, open
// the browser, then record the usage session. Each failed check reports through failLumvex and
// returns, so later steps can rely on the earlier ones.
void LauncherController::launchLumvexApplication(const QString &path)
{
    const QString dataFolder = lumvexDataPath();
    if (!isPathInsideRoot(path, dataFolder)) {
        failLumvex(QStringLiteral("Lumvex 应用路径不在受控目录内"));
        return;
    }
    // Both sides of the comparison are cleaned, so "apps/x/" and "apps/./x" each match an index
    // entry "apps/x". The first match wins.
    const QString wanted = QDir::cleanPath(path);
    QVariantMap entry;
    for (const QVariant &value : std::as_const(m_lumvexLocalIndex)) {
        const QVariantMap candidate = value.toMap();
        if (QDir::cleanPath(candidate.value(QStringLiteral("path")).toString()) == wanted) {
            entry = candidate;
            break;
        }
    }
    if (entry.isEmpty()) {
        failLumvex(QStringLiteral("未找到所选 Lumvex 应用"));
        return;
    }
    // An entry without this key reads as false and is refused like a damaged one.
    if (!entry.value(QStringLiteral("bundleValid")).toBool()) {
        failLumvex(QStringLiteral("Lumvex Bundle 已损坏：%1。请在云资源页点击“修复下载”。")
                         .arg(entry.value(QStringLiteral("integrityError")).toString()));
        return;
    }
    // From here on the folder comes from the index entry, no longer from the caller's argument.
    const QString folder = entry.value(QStringLiteral("path")).toString();
    const QString bundleFileName = entry.value(QStringLiteral("bundleFileName")).toString();
    const QString bundlePath = QDir(folder).filePath(bundleFileName);
    // A bundle name containing "../" could point out of the application's folder, so the joined
    // path is checked again, this time against that folder instead of the data folder.
    if (bundleFileName.isEmpty() || !isPathInsideRoot(bundlePath, folder) || !QFileInfo(bundlePath).isFile()) {
        failLumvex(QStringLiteral("Lumvex 应用缺少 .ostrelabc Bundle 文件"));
        return;
    }

    const QString root = lumvexRootPath();
    QString error;
    // The server has to be listening before its port is read, since that port goes into both the
    // token record and the URL.
    if (!m_lumvexServer.startLocal(root, &error)) {
        failLumvex(error);
        return;
    }
    const quint16 port = m_lumvexServer.tcpServer().serverPort();

    const QString folderName = QFileInfo(folder).fileName();
    // Falls back from the prefab name to the bundle name and then to the folder name. Trimming
    // first makes a name of blanks count as empty.
    QString prefabName = entry.value(QStringLiteral("prefabName")).toString().trimmed();
    if (prefabName.isEmpty())
        prefabName = entry.value(QStringLiteral("bundleName")).toString().trimmed();
    if (prefabName.isEmpty())
        prefabName = folderName;
    QString assetName = entry.value(QStringLiteral("assetName")).toString().trimmed();
    if (assetName.isEmpty())
        assetName = folderName;

    QString token;
    QDateTime expiry;
    // While sharing runs, a launch reuses the sharing token and its existing expiry, so launching
    // never prolongs the sharing period. Otherwise it gets a token of its own.
    if (m_lumvexServer.isLanRunning() && !m_lanToken.isEmpty()) {
        token = m_lanToken;
        expiry = m_lanTokenExpiry;
    } else {
        token = createLumvexAccessToken(kLaunchTokenLifetimeFigure);
        expiry = QDateTime::currentDateTimeUtc().addSecs(kLaunchTokenValiditySeconds);
    }
    // Registered before the browser opens, because the page carries this token from its first
    // request.
    m_lumvexServer.addToken(token, expiry);

    // createdAt is converted to a fixed offset because a plain local time prints none in ISO
    // format; it then ends like "+08:00", while expireTime is in UTC and ends in "Z".
    const QJsonObject authRecord{
        {QStringLiteral("createdAt"), QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("expireTime"), expiry.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("machineId"), QString::fromLatin1(launcherDeviceId())},
        {QStringLiteral("port"), int(port)},
        {QStringLiteral("token"), token},
    };
    // The page reads its token from the URL; the file is for tools beside it.
    writeFileAtomically(QDir(root).filePath(QStringLiteral(".auth_token")),
                        QJsonDocument(authRecord).toJson(QJsonDocument::Compact), 0600);

    const QString relativeFolder = relativeToRoot(root, folder);
    const int resourceId = entry.value(QStringLiteral("resourceId")).toInt();
    // A listed application is identified by its id, for example "resource-42". A missing id reads
    // as 0 and selects the second form, made of 20 hex digits from the hash of the relative
    // folder. Such an identifier survives moving the whole root but changes when the folder is
    // renamed.
    const QString appIdentifier = resourceId >= 1
        ? QStringLiteral("resource-%1").arg(resourceId)
        : QStringLiteral("local-") + QString::fromLatin1(Sha256::hashHex(relativeFolder.toUtf8()).left(20));
    // The same id goes into the page's URL and into startLumvexUsageSession, which ties the two
    // together.
    const QString usageSessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();

    QUrl url(QStringLiteral("http://localhost:%1/index.html").arg(port));
    QUrlQuery query;
    // Folder "shop/demo" and file "a.bin" give "./shop/demo/a.bin". The two-argument arg() fills
    // both places in one pass, so a folder name containing "%2" is not mistaken for a placeholder.
    query.addQueryItem(QStringLiteral("bundle_url"), QStringLiteral("./%1/%2").arg(relativeFolder, bundleFileName));
    query.addQueryItem(QStringLiteral("bundle_id"), folderName);
    query.addQueryItem(QStringLiteral("prefab_name"), prefabName);
    query.addQueryItem(QStringLiteral("asset_name"), assetName);
    query.addQueryItem(QStringLiteral("auth_token"), token);
    query.addQueryItem(QStringLiteral("auth_port"), QString::number(port));
    query.addQueryItem(QStringLiteral("usage_session_id"), usageSessionId);
    url.setQuery(query);
    if (!Shell::instance().openUrl(url)) {
        failLumvex(QStringLiteral("无法打开系统浏览器启动 Lumvex 应用"));
        return;
    }

    // Begun only after the browser accepted the URL, so a failed opening leaves no usage session
    // behind.
    m_usage.startLumvexUsageSession(usageSessionId, appIdentifier, assetName,
                                    entry.value(QStringLiteral("version")).toString());
    m_lumvexStatus = QStringLiteral("%1 已通过原版 Lumvex 协议启动 · 本地端口 %2").arg(folderName).arg(port);
    emit lumvexChanged();
}

// --- Local-network sharing ----------------------------------------------------

bool LauncherController::lanRunning() const
{
    return m_lumvexServer.isLanRunning();
}

// Empty unless the server runs in LAN mode. The address is chosen anew on each call, so a change
// of network shows in the next URL.
QString LauncherController::lanUrl() const
{
    if (!m_lumvexServer.isLanRunning())
        return {};
    QUrl url(QStringLiteral("http://%1:%2/lan-index.html").arg(lanAddress()).arg(m_lumvexServer.tcpServer().serverPort()));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("auth_token"), m_lanToken);
    url.setQuery(query);
    return QString::fromUtf8(url.toEncoded());
}

QString LauncherController::lanAddress() const
{
    return chooseLanAddress(QNetworkInterface::allAddresses());
}

// Switching off stops the server only when it is in LAN mode, so a server started just for local
// launches keeps running. The stored setting is the user's choice, not the outcome: it stays true
// when the start fails.
void LauncherController::setLanEnabled(bool enabled)
{
    if (enabled) {
        // Set first, because startLanSharing returns at once while the flag is false.
        m_lanEnabled = true;
        startLanSharing();
    } else {
        m_lanEnabled = false;
        if (m_lumvexServer.isLanRunning())
            m_lumvexServer.stop();
        m_lanToken.clear();
        emit stateChanged();
    }
    m_settings.setValue(QStringLiteral("lan/enabled"), m_lanEnabled);
    m_settings.sync();
    emit stateChanged();
}

// A running share is restarted on the new port with a new token, so an address copied earlier has
// to be copied again.
void LauncherController::setLanPort(int port)
{
    // startLanSharing narrows the port to 16 bits, where 65536 would turn into 0; this range check
    // prevents that.
    if (port < 1024 || port > 65535) {
        setErrorText(QStringLiteral("局域网端口必须在 1024–65535 之间"));
        return;
    }
    // Returning here spares a running share a pointless restart and keeps its token.
    if (port == m_lanPort)
        return;
    m_lanPort = port;
    m_settings.setValue(QStringLiteral("lan/port"), m_lanPort);
    m_settings.sync();
    if (lanRunning()) {
        // stopLanSharing leaves m_lanEnabled alone, so the start that follows is not turned away.
        stopLanSharing();
        startLanSharing();
    }
    emit stateChanged();
}

void LauncherController::copyLanUrl()
{
    // Without a running share lanUrl() is empty and there would be nothing to copy.
    if (!lanRunning()) {
        setErrorText(QStringLiteral("请先启动局域网共享服务"));
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(lanUrl());
    m_statusText = QStringLiteral("局域网访问地址已复制，请仅分享给可信设备");
    emit stateChanged();
}

// Makes a new token, restarts the server in LAN mode, writes the list page and finally registers
// the token. The page needs the token and the bound port, so those steps cannot change places.
void LauncherController::startLanSharing()
{
    if (!m_lanEnabled)
        return;
    // Comes before writeLanIndexPage, which makes its cards from m_lumvexLocalRecords.
    rebuildLocalLumvexIndex();
    m_lanTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(kLanTokenValiditySeconds);
    // Normally 1, as 24 hours ahead is tomorrow, giving the figure 86400. On a 25-hour day, a
    // start at 00:15 ends at 23:15 of the same date and gives 0. The figure only feeds the token's
    // hash; the expiry is m_lanTokenExpiry.
    const qint64 days = QDate::currentDate().daysTo(m_lanTokenExpiry.toLocalTime().date());
    m_lanToken = createLumvexAccessToken(int(std::max<qint64>(days, 0) * 86400));

    // Also ends a server that was running for local launches, as the same object now has to listen
    // for the network.
    m_lumvexServer.stop();
    QString error;
    if (!m_lumvexServer.startLan(lumvexRootPath(), quint16(m_lanPort), &error)) {
        setErrorText(error);
        return;
    }
    // The port really bound replaces the requested one before the page is written, because every
    // card's link contains m_lanPort.
    m_lanPort = m_lumvexServer.tcpServer().serverPort();
    // Without its list page the share has no entry point, so the server is stopped again. The null
    // argument is allowed because the message is set here.
    if (!writeLanIndexPage(m_lanToken, nullptr)) {
        m_lumvexServer.stop();
        setErrorText(QStringLiteral("无法生成 Lumvex 局域网应用列表"));
        return;
    }
    m_lumvexServer.addToken(m_lanToken, m_lanTokenExpiry);
    m_settings.setValue(QStringLiteral("lan/enabled"), true);
    m_settings.setValue(QStringLiteral("lan/port"), m_lanPort);
    m_settings.sync();
    m_statusText = QStringLiteral("Lumvex 局域网共享已启动：%1").arg(lanUrl());
    emit stateChanged();
}

// Unlike setLanEnabled(false), this keeps both m_lanEnabled and the stored setting, which is what
// lets setLanPort start sharing again.
void LauncherController::stopLanSharing()
{
    if (m_lumvexServer.isLanRunning())
        m_lumvexServer.stop();
    m_lanToken.clear();
    emit stateChanged();
}

// Writes a static page with the token and port embedded in each link, so it has to be written
// again whenever either changes. The server learns the shared folders only after the file is in
// place.
bool LauncherController::writeLanIndexPage(const QString &token, QString *error)
{
    const QString root = lumvexRootPath();
    QString cards;
    QStringList shared;
    for (const LocalLumvexRecord &record : std::as_const(m_lumvexLocalRecords)) {
        // A skipped record gets neither a card nor a place in the shared folders.
        if (!record.bundleValid || record.bundleFileName.isEmpty())
            continue;
        const QString folderName = QFileInfo(record.path).fileName();
        const QString assetName = record.launchAssetName.isEmpty() ? folderName : record.launchAssetName;
        QString prefabName = record.launchPrefabName;
        if (prefabName.isEmpty())
            prefabName = record.bundleName;
        if (prefabName.isEmpty())
            prefabName = folderName;

        // A relative link resolves against whatever host the visitor used, so the page does not
        // depend on the address chosen by lanAddress().
        QUrl link(QStringLiteral("index.html"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("bundle_url"),
                           QStringLiteral("./%1/%2").arg(relativeToRoot(root, record.path), record.bundleFileName));
        query.addQueryItem(QStringLiteral("bundle_id"), folderName);
        query.addQueryItem(QStringLiteral("prefab_name"), prefabName);
        query.addQueryItem(QStringLiteral("asset_name"), assetName);
        query.addQueryItem(QStringLiteral("auth_token"), token);
        query.addQueryItem(QStringLiteral("auth_port"), QString::number(m_lanPort));
        link.setQuery(query);

        // Left empty when there is no picture; the style rule for an empty .thumb then shows a
        // text instead.
        QString thumbnail;
        if (!record.thumbnailPath.isEmpty()) {
            const QByteArray src = QUrl::toPercentEncoding(relativeToRoot(root, record.thumbnailPath));
            thumbnail = QStringLiteral("<img alt=\"\" src=\"%1\">").arg(QString::fromLatin1(src));
        }
        // Escaping keeps markup characters in names from becoming HTML. All five values are filled
        // in one pass, since the encoded link contains sequences such as "%20" that chained arg()
        // calls would take for placeholders.
        cards += QStringLiteral("<a class=\"card\" href=\"%1\"><div class=\"thumb\">%2</div><div><h2>%3</h2>"
                                "<p>%4 · v%5</p><span>启动应用 →</span></div></a>")
                     .arg(QString::fromUtf8(link.toEncoded()).toHtmlEscaped(), thumbnail,
                          folderName.toHtmlEscaped(), record.categoryPath.toHtmlEscaped(),
                          record.version.toHtmlEscaped());
        shared.append(record.path);
    }
    if (cards.isEmpty())
        cards = QStringLiteral("<div class=\"empty\">当前没有完整可用的 Lumvex 本地应用</div>");

    static const QString style = QStringLiteral(
        "*{box-sizing:border-box}"
        "body{margin:0;background:#061018;color:#e9f7fb;font-family:'Microsoft YaHei',sans-serif}"
        "header{padding:34px max(24px,6vw);border-bottom:1px solid #1d3c49;background:#0a1a24}"
        "h1{margin:0 0 8px;font-size:26px}header p,.card p{color:#82a7b5}"
        ".grid{padding:28px max(24px,6vw);display:grid;grid-template-columns:repeat(auto-fill,minmax(310px,1fr));gap:18px}"
        ".card{display:grid;grid-template-columns:112px 1fr;gap:16px;min-height:132px;padding:14px;text-decoration:none;"
        "color:inherit;background:#0d202b;border:1px solid #204352;border-radius:14px;transition:.18s}"
        ".card:hover{transform:translateY(-2px);border-color:#22d3c5;box-shadow:0 12px 30px #0007}"
        ".thumb{border-radius:10px;background:#07151d;overflow:hidden;display:grid;place-items:center}"
        ".thumb:empty::after{content:'Lumvex';color:#22d3c5}"
        ".thumb img{width:100%;height:100%;object-fit:cover}"
        ".card h2{font-size:17px;margin:8px 0}.card p{font-size:12px;min-height:34px}"
        ".card span{font-size:13px;color:#22d3c5;font-weight:700}"
        ".empty{padding:30px;background:#0d202b;border:1px solid #204352;border-radius:14px;color:#82a7b5}");
    const QString owner = m_loggedIn ? displayName() : QStringLiteral("已授权用户");
    const QString page =
        QStringLiteral("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                       "<title>Lumvex 局域网应用</title><style>%1</style></head><body><header>"
                       "<h1>Lumvex 局域网应用中心</h1><p>%2 · 授权设备 %3 · 端口 %4</p></header>"
                       "<main class=\"grid\">%5</main></body></html>")
            .arg(style, owner.toHtmlEscaped(), deviceDisplayName().toHtmlEscaped(), QString::number(m_lanPort), cards);
    // On failure the function returns before setSharedFolders, so the server keeps the list it
    // had.
    if (!writeFileAtomically(QDir(root).filePath(QStringLiteral("lan-index.html")), page.toUtf8())) {
        if (error)
            *error = QStringLiteral("无法生成 Lumvex 局域网应用列表");
        return false;
    }
    m_lumvexServer.setSharedFolders(shared);
    return true;
}
