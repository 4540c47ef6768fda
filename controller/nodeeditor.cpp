// Node editor: the account's access grant from the platform, the properties
// the interface reads, starting the local bridge and opening the editor page.
#include "controller/launchercontroller.h"

#include "controller/nodeeditorpin.h"
#include "controller/utilities.h"
#include "json/jsoninteger.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cmath>

namespace {

// Serves both as the limit on a stalled transfer and as the deadline of the whole request.
constexpr int kAccessTimeoutMs = 30000;
// Follows every usable reply, including one that denies access; the shorter delay below follows an
// unusable one.
constexpr int kGrantedRefreshMs = 45000;
constexpr int kFailedRefreshMs = 15000;
constexpr int kRefreshJitterMs = 10000;
// Limits a grant however late an end the server names.
constexpr qint64 kMaxGrantSecs = 28800; // 8 hours

const char *const kExpiredGrantText = "节点编辑器授权已过期，请稍后重新同步权限";

// A time value of the access reply: a number above 0 is seconds since the
// epoch with its fraction cut off, up to the end of year 9999; a string is a
// server time. Absent, null and a number of 0 or less are Missing; anything
// else that is there but does not read is Refused.
JsonRead<QDateTime> accessTime(const QJsonValue &value)
{
    // Taken out first because the range read below begins at 1, and 0 has to count as no time
    // given, not as a bad one.
    if (value.isDouble() && value.toDouble() <= 0.0)
        return JsonRead<QDateTime>::missing();
    // A string that does not parse is Refused, not Missing. The caller depends on the difference:
    // a missing expiry runs to the cap, a refused one ends the grant.
    if (value.isString()) {
        const QDateTime time = parseServerDateTime(value.toString());
        return time.isValid() ? JsonRead<QDateTime>::read(time.toUTC()) : JsonRead<QDateTime>::refused();
    }
    const JsonRead<qint64> seconds =
        readJsonInteger(value, 1, kJsonLatestEpochSeconds, JsonNumber::TruncateFraction);
    if (seconds.isMissing())
        return JsonRead<QDateTime>::missing();
    if (seconds.isRefused())
        return JsonRead<QDateTime>::refused();
    // The fallback 0 is never used, since Missing and Refused have both returned by now.
    return JsonRead<QDateTime>::read(QDateTime::fromSecsSinceEpoch(seconds.valueOr(0), QTimeZone::UTC));
}

// An absent key or a value of another type gives an empty object, so lookups can be nested without
// checks in between.
QJsonObject objectOr(const QJsonObject &root, const char *key)
{
    return root.value(QLatin1StringView(key)).toObject();
}

} // namespace

// --- Properties ----------------------------------------------------------------

bool LauncherController::nodeEditorVisible() const
{
    return m_loggedIn && !m_offlineMode && m_nodeEditorEnabled;
}

// Compares with the clock on each call, so a grant lapses at its expiry even if no further reply
// arrives.
bool LauncherController::nodeEditorAuthorized() const
{
    return m_loggedIn && !m_offlineMode && m_nodeEditorEnabled && m_nodeEditorGranted
        && !m_nodeEditorGrantValue.isEmpty() && !m_nodeEditorAccessModes.isEmpty() && m_nodeEditorExpiresAt.isValid()
        && m_nodeEditorExpiresAt.toUTC() > QDateTime::currentDateTimeUtc();
}

// Tests only that a digest of 64 characters and the two files are present; it does not compare
// their contents with the digest.
bool LauncherController::nodeEditorRuntimeReady() const
{
    const QDir dist(nodeEditorDistPath());
    return nodeEditorPinnedManifestDigest().size() == 64 && QFileInfo(dist.filePath(QStringLiteral("index.html"))).isFile()
        && QFileInfo(dist.filePath(QStringLiteral("node-editor-manifest.json"))).isFile();
}

int LauncherController::nodeEditorPendingOfflineCommands() const
{
    return m_nodeEditorServer.pendingOfflineCommandCount();
}

QString LauncherController::nodeEditorDistPath() const
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("node-editor-dist"));
}

// Trims, lower-cases and removes duplicates while keeping the order: [" Full", "full", "guest"]
// with "full" allowed gives ["full"]. A value that is no array gives an empty list, and elements
// that are no strings become empty text, which the allowed sets used here do not contain.
QStringList LauncherController::collectAccessModes(const QJsonValue &value, const QSet<QString> &allowed)
{
    QStringList modes;
    for (const QJsonValue &element : value.toArray()) {
        const QString mode = element.toString().trimmed().toLower();
        if (allowed.contains(mode) && !modes.contains(mode))
            modes.append(mode);
    }
    return modes;
}

// The remote fields are empty when the reply's remote session was not accepted; the grant is still
// usable without them.
NodeEditorGrant LauncherController::nodeEditorGrant() const
{
    NodeEditorGrant grant;
    grant.userScope = m_userId;
    grant.grant = m_nodeEditorGrantValue;
    grant.expiresAt = m_nodeEditorExpiresAt;
    grant.modes = m_nodeEditorAccessModes;
    grant.remoteWsUrl = m_nodeEditorRemoteWsUrl;
    grant.remoteTicket = m_nodeEditorRemoteTicket;
    grant.remoteExpiresAt = m_nodeEditorRemoteExpiresAt;
    return grant;
}

// --- Access request ----------------------------------------------------------------

void LauncherController::refreshNodeEditorAccess()
{
    // Checked before the busy flag, so that losing the login also cancels a request still under
    // way.
    if (!m_loggedIn || m_offlineMode || m_userId.trimmed().isEmpty() || m_sessionToken.trimmed().isEmpty()) {
        clearNodeEditorState();
        return;
    }
    if (m_nodeEditorBusy)
        return;

    // No refresh may fire while a request runs; handling the reply starts the timer again.
    m_nodeEditorAccessTimer.stop();
    // The number, user and token of this moment travel with the request, letting the handler
    // recognise a reply that belongs to an earlier login or a cancelled request.
    const quint64 generation = ++m_nodeEditorAccessGeneration;
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    m_nodeEditorBusy = true;
    m_nodeEditorStatus = QStringLiteral("正在同步节点编辑器权限…");
    emit nodeEditorChanged();

    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("node-editor/access"), true));
    // This timeout counts time without any transfer, so a reply that trickles in could outlast it;
    // the deadline armed below covers the total.
    request.setTransferTimeout(kAccessTimeoutMs);
    // A redirect is not followed. Its 3xx status falls outside 200 to 299 and is handled as an
    // unusable reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A cached answer could keep a permission alive that the platform has since withdrawn.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network.get(request);
    // Kept so that clearNodeEditorState can abort the request.
    m_nodeEditorAccessReply = reply;
    PlatformRequests::capReplyBody(reply, PlatformRequests::kDefaultReplyBodyCap);
    armReplyDeadline(reply, kAccessTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, userId, sessionToken] {
        applyNodeEditorAccessReply(reply, generation, userId, sessionToken);
    });
}

void LauncherController::applyNodeEditorAccessReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                                    const QString &sessionToken)
{
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray(); // an aborted reply is closed
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const bool deadlineExpired = isRequestDeadlineExpired(reply);
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    // Placed before the check below, so that outdated replies are released too.
    reply->deleteLater();

    // An outdated reply must not touch the busy flag or the stored reply, as both may already
    // belong to a newer request.
    if (generation != m_nodeEditorAccessGeneration || userId != m_userId || sessionToken != m_sessionToken)
        return;
    m_nodeEditorAccessReply.clear();
    m_nodeEditorBusy = false;

    // Handled ahead of the general failure branch, which would keep a grant that is still valid.
    // The status is set after the clearing because clearNodeEditorState writes its own, and no new
    // request is scheduled.
    if (status == 401 || status == 403) {
        clearNodeEditorState();
        m_nodeEditorStatus = QStringLiteral("节点编辑器登录授权已失效，请重新登录");
        emit nodeEditorChanged();
        return;
    }

    // The access object is accepted either inside "data" or at the top level, with "data"
    // preferred; the bootstrap object is looked up the same way.
    QJsonObject access = objectOr(objectOr(root, "data"), "nodeEditorAccess");
    if (access.isEmpty())
        access = objectOr(root, "nodeEditorAccess");
    QJsonObject bootstrap = objectOr(objectOr(root, "data"), "bootstrap");
    if (bootstrap.isEmpty())
        bootstrap = objectOr(root, "bootstrap");

    const QJsonValue schema = access.value(QStringLiteral("schemaVersion"));
    // Both flags must be real booleans. A reply lacking one counts as an outage, which can keep a
    // valid grant, and not as a denial, which would remove it.
    const bool usable = networkError == QNetworkReply::NoError && !tooLarge && status >= 200 && status <= 299
        && parseError.error == QJsonParseError::NoError && schema.isDouble() && schema.toDouble() == 1.0
        && access.value(QStringLiteral("enabled")).isBool() && access.value(QStringLiteral("allowed")).isBool();
    if (!usable) {
        // A short outage keeps a grant that is still valid, and the bridge with it.
        if (!nodeEditorAuthorized()) {
            // Reached when no grant is valid any more, so everything derived from it goes,
            // including the remote session and the running bridge.
            resetPlatformCommandSync();
            m_nodeEditorEnabled = false;
            m_nodeEditorGranted = false;
            m_nodeEditorGrantValue.clear();
            m_nodeEditorExpiresAt = QDateTime();
            m_nodeEditorAccessModes.clear();
            m_nodeEditorRemoteWsUrl.clear();
            m_nodeEditorRemoteTicket.clear();
            m_nodeEditorRemoteExpiresAt = QDateTime();
            m_nodeEditorServer.stop();
        }
        m_nodeEditorStatus = deadlineExpired ? QStringLiteral("同步节点编辑器权限超时，请重试")
                                             : QStringLiteral("节点编辑器权限服务暂时不可用");
        scheduleNodeEditorAccess(kFailedRefreshMs);
        return;
    }

    static const QSet<QString> allowedModes{QStringLiteral("full"), QStringLiteral("unrestricted")};
    const bool enabled = access.value(QStringLiteral("enabled")).toBool();
    const bool allowed = access.value(QStringLiteral("allowed")).toBool();
    // Lower-cased like the entries of collectAccessModes, since the two are compared below.
    const QString grant = access.value(QStringLiteral("grant")).toString().trimmed().toLower();
    const QStringList modes = collectAccessModes(access.value(QStringLiteral("modes")), allowedModes);
    const QStringList matchedModes = collectAccessModes(access.value(QStringLiteral("matchedModes")), allowedModes);
    const JsonRead<QDateTime> expiresAt = accessTime(access.value(QStringLiteral("expiresAt")));
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const QJsonObject sessionContext = bootstrap.value(QStringLiteral("sessionContext")).toObject();
    const QJsonObject session = sessionContext.value(QStringLiteral("session")).toObject();
    // An unreadable end never satisfies the remote session's test.
    const QDateTime remoteExpiresAt = accessTime(session.value(QStringLiteral("expiresAt"))).valueOr(QDateTime());
    const QJsonObject permissions = bootstrap.value(QStringLiteral("permissions")).toObject();
    const bool controlRealtime = permissions.value(QStringLiteral("controlRealtime")).toBool(false);
    const QString remoteUserId =
        jsonValueToString(sessionContext.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")));
    const QString role = session.value(QStringLiteral("role")).toString();
    const QUrl wsUrl(bootstrap.value(QStringLiteral("wsUrl")).toString(), QUrl::TolerantMode);
    const QString ticket = bootstrap.value(QStringLiteral("oneTimeTicket")).toString().trimmed();

    // The grant ends at the earliest of three times: 8 hours from now, the end of the login
    // session and the expiry in the reply. With a session ending in 2 hours and a reply naming 5,
    // the grant lasts 2 hours.
    QDateTime cap = now.addSecs(kMaxGrantSecs);
    if (m_sessionExpiresAt.isValid() && m_sessionExpiresAt.toUTC() < cap)
        cap = m_sessionExpiresAt.toUTC();
    if (expiresAt.isRead() && expiresAt.valueOr(cap) < cap)
        cap = expiresAt.valueOr(cap);
    // Without an expiry the grant runs to the cap; one that is there but
    // cannot be read has expired.
    if (expiresAt.isRefused())
        cap = now;

    // The remote session is checked here and again by the bridge.
    const bool remoteAccepted = controlRealtime
        && bootstrap.value(QStringLiteral("mode")).toString() == QLatin1String("tarsenn")
        && bootstrap.value(QStringLiteral("authenticated")).toBool(false)
        && permissions.value(QStringLiteral("access")).toBool(false) && role == QLatin1String("game")
        && remoteUserId == m_userId && wsUrl.isValid() && wsUrl.scheme() == QLatin1String("wss")
        && wsUrl.path(QUrl::FullyDecoded) == QLatin1String("/node-editor/ws") && wsUrl.userInfo().isEmpty()
        && wsUrl.query().isEmpty() && wsUrl.fragment().isEmpty() && ticket.size() >= 32 && ticket.size() <= 2048
        && remoteExpiresAt.isValid() && remoteExpiresAt > now;

    // The granted mode must appear in both lists: grant "full" with modes ["full"] but
    // matchedModes ["unrestricted"] is denied. A cap equal to now, as set for an unreadable
    // expiry, denies as well.
    const bool granted = enabled && allowed && allowedModes.contains(grant) && modes.contains(grant)
        && matchedModes.contains(grant) && cap > now;

    // Stored apart from the grant, so an account without permission still sees the editor while
    // the feature is enabled.
    m_nodeEditorEnabled = enabled;
    m_nodeEditorGranted = granted;
    if (granted) {
        m_nodeEditorGrantValue = grant;
        m_nodeEditorExpiresAt = cap;
        m_nodeEditorAccessModes = modes;
        // A rejected remote session only blanks these three fields and does not cancel the grant.
        // They are written together so that no old ticket stays beside a new address.
        m_nodeEditorRemoteWsUrl = remoteAccepted ? wsUrl : QUrl();
        m_nodeEditorRemoteTicket = remoteAccepted ? ticket : QString();
        m_nodeEditorRemoteExpiresAt = remoteAccepted ? remoteExpiresAt : QDateTime();

        m_nodeEditorStatus = QStringLiteral("节点编辑器已授权（%1）").arg(grant);
        // The running bridge takes over the new grant without a restart. nodeEditorGrant() reads
        // the fields assigned above, so this has to follow them; a bridge that refuses the grant
        // is stopped instead of continuing on the old one.
        if (m_nodeEditorServer.isRunning()) {
            QString error;
            if (!m_nodeEditorServer.refresh(nodeEditorGrant(), &error)) {
                m_nodeEditorServer.stop();
                m_nodeEditorStatus = error;
            }
        }
    } else {
        m_nodeEditorGrantValue.clear();
        m_nodeEditorExpiresAt = QDateTime();
        m_nodeEditorAccessModes.clear();
        m_nodeEditorRemoteWsUrl.clear();
        m_nodeEditorRemoteTicket.clear();
        m_nodeEditorRemoteExpiresAt = QDateTime();

        const QString reasonCode = access.value(QStringLiteral("reasonCode")).toString().trimmed();
        // The order decides which reason is shown: a disabled feature comes before an expired
        // grant, and both come before the server's reason code.
        if (!enabled)
            m_nodeEditorStatus = QStringLiteral("节点编辑器功能尚未开放");
        else if (cap <= now)
            m_nodeEditorStatus = QString::fromUtf8(kExpiredGrantText);
        else if (reasonCode == QLatin1String("login_required"))
            m_nodeEditorStatus = QStringLiteral("请先登录后使用节点编辑器");
        else
            m_nodeEditorStatus = QStringLiteral("当前账号未获得节点编辑器权限");
        resetPlatformCommandSync();
        m_nodeEditorServer.stop();
    }
    // Polling continues after a denial too, so a permission given later is noticed without a new
    // login.
    scheduleNodeEditorAccess(kGrantedRefreshMs);
}

// Adds 0 to 10000 ms at random, so a base of 15000 waits 15 to 25 seconds; the + 1 is there
// because bounded() excludes its upper limit. The signal is emitted even when no timer starts, so
// callers need not emit it themselves.
void LauncherController::scheduleNodeEditorAccess(int baseMs)
{
    if (m_loggedIn && !m_offlineMode)
        m_nodeEditorAccessTimer.start(baseMs + int(QRandomGenerator::global()->bounded(kRefreshJitterMs + 1)));
    emit nodeEditorChanged();
}

void LauncherController::onNodeEditorAccessExpired()
{
    m_nodeEditorStatus = QStringLiteral("节点编辑器会话已过期，正在重新核对权限");
    emit nodeEditorChanged();
    // If a request is already running this returns at once, and that request's reply settles the
    // state.
    refreshNodeEditorAccess();
}

// --- Bridge and editor page ----------------------------------------------------------

bool LauncherController::ensureNodeEditorBridge(QString *error)
{
    // Tested before asking whether the bridge runs, so an expired grant fails here even while the
    // bridge is still up.
    if (!nodeEditorAuthorized()) {
        if (error)
            *error = m_nodeEditorStatus.isEmpty() ? QStringLiteral("当前账号没有节点编辑器权限") : m_nodeEditorStatus;
        return false;
    }
    // Repeated calls are harmless: a running bridge is left as it is and no signal is sent.
    if (m_nodeEditorServer.isRunning())
        return true;
    QString message;
    if (!m_nodeEditorServer.start(nodeEditorDistPath(), nodeEditorPinnedManifestDigest(), nodeEditorGrant(),
                                  &message)) {
        if (error)
            *error = message;
        return false;
    }
    emit nodeEditorChanged();
    return true;
}

// Goes from cheap checks to effects: login, pending request, grant, bridge, fresh editor session,
// browser. The session is replaced on every opening, and it has to exist before the page loads.
void LauncherController::openNodeEditor()
{
    if (!m_loggedIn || m_offlineMode) {
        setErrorText(QStringLiteral("节点编辑器需要先联网登录"));
        return;
    }
    if (m_nodeEditorBusy) {
        setErrorText(QStringLiteral("正在同步节点编辑器权限，请稍候"));
        return;
    }
    if (!m_nodeEditorEnabled || !nodeEditorAuthorized()) {
        setErrorText(m_nodeEditorStatus.isEmpty() ? QStringLiteral("当前账号没有节点编辑器权限") : m_nodeEditorStatus);
        return;
    }
    QString error;
    if (!ensureNodeEditorBridge(&error)) {
        // The bridge's message also becomes the lasting status, so the reason remains visible
        // outside the error text.
        m_nodeEditorStatus = error;
        emit nodeEditorChanged();
        setErrorText(error);
        return;
    }
    // The page fetches its fresh ticket from the page server, never from the URL.
    if (!m_nodeEditorServer.replaceEditorSession()) {
        setErrorText(QStringLiteral("无法生成节点编辑器一次性会话"));
        return;
    }
    if (!Shell::instance().openUrl(m_nodeEditorServer.pageUrl())) {
        setErrorText(QStringLiteral("无法打开节点编辑器页面"));
        // Passes the page address on, so that a listener can still offer it when the browser did
        // not open.
        emit browserOpenFailed(m_nodeEditorServer.pageUrl().toString());
        return;
    }
    m_nodeEditorStatus = QStringLiteral("节点编辑器已在浏览器中打开");
    emit nodeEditorChanged();
}

// Returns everything to the logged-out state, whether or not a request or a bridge is active. A
// caller wanting another status text has to set it afterwards, as the 401 and 403 branch does.
void LauncherController::clearNodeEditorState()
{
    // Advanced before the abort, so the aborted reply's handler drops it.
    ++m_nodeEditorAccessGeneration;
    // abort() emits finished at once, so the reply's handler runs inside this call and arranges
    // the reply's deletion.
    if (QNetworkReply *reply = m_nodeEditorAccessReply.data())
        reply->abort();
    m_nodeEditorAccessReply.clear();
    m_nodeEditorBusy = false;
    // Polling stays off until refreshNodeEditorAccess is called again and its reply is handled.
    m_nodeEditorAccessTimer.stop();
    resetPlatformCommandSync();
    m_nodeEditorEnabled = false;
    m_nodeEditorGranted = false;
    m_nodeEditorGrantValue.clear();
    m_nodeEditorExpiresAt = QDateTime();
    m_nodeEditorAccessModes.clear();
    m_nodeEditorRemoteWsUrl.clear();
    m_nodeEditorRemoteTicket.clear();
    m_nodeEditorRemoteExpiresAt = QDateTime();
    m_nodeEditorStatus = QStringLiteral("请先登录后使用节点编辑器");
    m_nodeEditorServer.stop();
    emit nodeEditorChanged();
}
