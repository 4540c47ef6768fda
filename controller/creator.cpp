// Creator features: the creator tools' hand-off sign-in and the creator
// status re-check on activation.
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "json/jsoninteger.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// A hand-off reply is a small JSON object; anything larger is not one.
constexpr qint64 kMaxHandoffReplyBytes = 4 * 1024 * 1024;
// Expiry may lie at most one hour (plus a minute of clock slack) ahead.
constexpr qint64 kMaxHandoffLifetimeSeconds = 3660;
// The comparison in onApplicationStateChanged is strict: an answer exactly 300 seconds old still
// counts as recent, one 301 seconds old is asked for again.
constexpr qint64 kCreatorStatusRecheckSeconds = 300;

} // namespace

// Trades the code for a session in two steps: this method checks and posts it, and
// applySteamCreatorHandoffReply judges the answer once the request finishes. No session member is
// written here.
void LauncherController::consumeSteamCreatorHandoff(const QString &handoff)
{
    // Returns without an error text. A hand-off cannot replace a session that is already signed
    // in, nor start while other work is busy.
    if (!m_platformTools || m_busy || m_loggedIn)
        return;
    static const QRegularExpression codePattern(QStringLiteral("^[0-9a-f]{64}$"));
    // The code must be 64 lowercase hex digits. An uppercase "A" or a 63-digit code ends here,
    // before any request is sent.
    if (!codePattern.match(handoff).hasMatch()) {
        setErrorText(QStringLiteral("请从 Steam 游戏的 Mod 工坊打开创作工具；一次性连接已失效。"));
        return;
    }
    // Both outcomes in applySteamCreatorHandoffReply call setBusy(false, …), so the busy state
    // spans the whole request.
    setBusy(true, QStringLiteral("正在连接 Steam 创作身份…"));

    QNetworkRequest request(
        m_requests.origin().url(QStringLiteral("/wp-json/calder/v1/steam/creator/handoff/consume")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("User-Agent", userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A transfer that stalls for 30 seconds is aborted. The abort still emits finished, so the
    // reply handler runs and the busy state ends.
    request.setTransferTimeout(30000);
    m_requests.origin().prepare(request);

    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("handoff_code"), handoff}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_network.post(request, body);
    PlatformRequests::capReplyBody(reply, kMaxHandoffReplyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { applySteamCreatorHandoffReply(reply); });
}

// Reads and checks every required field before writing any member, so a refused hand-off leaves
// the session members as they were.
void LauncherController::applySteamCreatorHandoffReply(QNetworkReply *reply)
{
    reply->deleteLater();

    // Reading one byte past the limit lets the size check below tell a body of exactly the limit
    // from a longer one.
    const QByteArray bytes = reply->read(kMaxHandoffReplyBytes + 1);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Unreadable JSON becomes an empty object. The fields below then come out empty and fail the
    // checks, with no separate parse error to handle.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();

    const QString userId = jsonValueToString(data.value(QStringLiteral("user_id")));
    const QString sessionToken = data.value(QStringLiteral("session_token")).toString();
    const QString steamId = data.value(QStringLiteral("steam_id")).toString();
    static const QRegularExpression steamIdPattern(QStringLiteral("^[0-9]{17}$"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Seconds since the epoch, the fraction cut off; the window below bounds
    // them further. One that is missing or cannot be read has expired.
    const qint64 expiresAt =
        readJsonInteger(data.value(QStringLiteral("expires_at")), 1, kJsonLatestEpochSeconds, JsonNumber::TruncateFraction)
            .valueOr(0);
    // With now at 1000, expiry values from 1001 to 4660 pass, while 1000 and 4661 fail. The
    // fallback 0 fails too.
    const bool expiryInRange = expiresAt > now && expiresAt <= now + kMaxHandoffLifetimeSeconds;

    // A redirect is never followed; its answer is not a hand-off.
    const bool succeeded = !PlatformRequests::isReplyBodyTooLarge(reply) && reply->error() == QNetworkReply::NoError
        && status >= 200 && status < 300 && bytes.size() <= kMaxHandoffReplyBytes && root.value(QStringLiteral("code")).toInt(-1) == 0
        && root.value(QStringLiteral("code")).isDouble()
        && data.value(QStringLiteral("audience")).toString() == QLatin1String("creator_tools") && !userId.isEmpty()
        && !sessionToken.isEmpty() && steamIdPattern.match(steamId).hasMatch() && expiryInRange;

    if (!succeeded) {
        setBusy(false, QStringLiteral("创作身份未连接"));
        setErrorText(QStringLiteral("连接已失效，请回 Steam 游戏重新打开创作工具。"));
        return;
    }

    m_userId = userId;
    m_handoffSteamId = steamId;
    m_username = data.value(QStringLiteral("username")).toString();
    m_nickname = data.value(QStringLiteral("display_name")).toString();
    m_sessionToken = sessionToken;
    m_sessionExpiresAt = QDateTime::fromSecsSinceEpoch(expiresAt, QTimeZone::UTC);
    m_userApplicationEnabled = true;
    m_loggedIn = true;
    m_offlineMode = false;
    followSession();

    // The creator tools have no keep-alive of their own; the same timer
    // watches the hand-off session's expiry instead.
    disconnect(&m_sessionKeepAliveTimer, &QTimer::timeout, this, nullptr);
    // Expiry is noticed within about a second. The disconnect above removes this object's earlier
    // timeout slots, so a later hand-off does not connect checkHandoffExpiry twice.
    m_sessionKeepAliveTimer.setInterval(1000);
    connect(&m_sessionKeepAliveTimer, &QTimer::timeout, this, &LauncherController::checkHandoffExpiry);
    m_sessionKeepAliveTimer.start();

    setBusy(false, QStringLiteral("已连接 Steam 创作身份，正在核实创作者权限…"));
    // Must follow the assignments above: requestCreatorStatus sends a request only when logged in
    // and online, and it copies the user id and token to recognise its reply.
    requestCreatorStatus();
}

void LauncherController::checkHandoffExpiry()
{
    // An invalid time means there is no expiry to enforce. The session ends at the expiry second
    // itself, not one tick later.
    if (!m_sessionExpiresAt.isValid() || QDateTime::currentDateTimeUtc() < m_sessionExpiresAt)
        return;
    m_sessionKeepAliveTimer.stop();
    endSession();
    setErrorText(QStringLiteral("创作连接已到期；请从 Steam 游戏重新打开。本地项目仍保留。"));
}

void LauncherController::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // The check time is valid only after an accepted status, and requestCreatorStatus clears it. A
    // failed check is therefore not repeated on each activation.
    if (m_loggedIn && !m_offlineMode && m_creatorStudioVisible && !m_creatorAccessChecking
        && m_creatorStatusCheckedAt.isValid()
        && m_creatorStatusCheckedAt.secsTo(QDateTime::currentDateTimeUtc()) > kCreatorStatusRecheckSeconds)
        requestCreatorStatus();
}
