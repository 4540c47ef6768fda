// Game release: the request for the release the signed-in account may use,
// the stale-answer rule, applying the record, and the resolution that runs
// before every download.
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "install/archiveinstaller.h"
#include "install/gamecontentupdate.h"
#include "install/gamerelease.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkReply>

// Takes the generation together with the account's identity at the moment a request is sent.
// Handlers give it back to isCurrent when the answer arrives.
LauncherController::GameRequestContext LauncherController::captureGameRequestContext() const
{
    return GameRequestContext{m_gameReleaseGeneration, m_userId, m_sessionToken};
}

// The generation catches a newer release request, while user id and token catch a change of
// account or session that did not touch the generation. If one of them differs, the answer must
// not be applied.
bool LauncherController::isCurrent(const GameRequestContext &context) const
{
    return context.generation == m_gameReleaseGeneration && m_loggedIn && context.userId == m_userId
        && context.sessionToken == m_sessionToken;
}

QString LauncherController::gameReleaseChannelText() const
{
    return releaseChannelLabel(m_gameReleaseChannel);
}

void LauncherController::cancelGameReleaseRequest()
{
    // The generation moves first, so the aborted reply's handler sees itself
    // as stale.
    ++m_gameReleaseGeneration;
    // Aborting makes the reply emit finished during this very call, so onGameReleaseReply may run
    // and clear m_pendingReleaseReply before abort returns. The local pointer does not depend on
    // that member.
    if (QNetworkReply *reply = m_pendingReleaseReply)
        reply->abort();
    m_pendingReleaseReply = nullptr;
}

// Forgets everything learned from a release, so that no package or version of an earlier account
// or answer can be used. The notes fall back to the catalogue's text instead of becoming empty.
void LauncherController::resetGameDownloadState()
{
    m_gameReleaseId.clear();
    m_gameReleaseChannel.clear();
    m_latestVersion.clear();
    m_gameReleasePackageUrl.clear();
    m_updateNotes = m_catalogUpdateNotes;
    m_gameReleasePackage = PackageDescriptor();
    m_gameContentSource = GameContentSource();
    m_previousGameContentSource = GameContentSource();
    m_downloadSizeText = QStringLiteral("正在获取大小…");
}

// Asks the server which release this account may use and reports through the continuation. The
// continuation gets false at once without an online session; if the answer turns out stale, it is
// not called at all.
void LauncherController::requestGameRelease(std::function<void(bool)> continuation)
{
    if (!m_loggedIn || m_offlineMode || m_userId.isEmpty() || m_sessionToken.isEmpty()) {
        resetGameDownloadState();
        m_errorText = QStringLiteral("需要有效的联网登录会话才能确认游戏下载版本");
        emit stateChanged();
        if (continuation)
            continuation(false);
        return;
    }

    // The cancel must come before the context is captured. If it raises the generation from 3 to
    // 4, the context has to hold 4, or this request's own answer would be thrown away as stale.
    cancelGameReleaseRequest();
    resetGameDownloadState();
    const GameRequestContext context = captureGameRequestContext();
    m_gameState = Syncing;
    setBusy(true, QStringLiteral("正在确认当前账号的游戏发布通道…"));

    const QJsonObject body{
        {QStringLiteral("application"), QStringLiteral("PowerKestrafen")},
        {QStringLiteral("launcherVersion"), QCoreApplication::applicationVersion()},
        {QStringLiteral("installedVersion"), m_localVersion.trimmed()},
    };
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/game-release"), body);
    m_pendingReleaseReply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, context, continuation] { onGameReleaseReply(reply, context, continuation); });
}

void LauncherController::onGameReleaseReply(QNetworkReply *reply, const GameRequestContext &context,
                                            const std::function<void(bool)> &continuation)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString replyError = reply->errorString().trimmed();
    const bool networkFailed = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    // An aborted reply is closed and has nothing to read.
    const QJsonDocument document = QJsonDocument::fromJson(reply->isOpen() ? reply->readAll() : QByteArray());
    const QJsonObject body = document.object();
    // The member is cleared only if it still points to this reply; a newer request may have put
    // its own there.
    if (m_pendingReleaseReply == reply)
        m_pendingReleaseReply = nullptr;
    reply->deleteLater();

    // The reply is already scheduled for deletion at this point, so a stale answer can be dropped
    // without leaking it.
    if (!isCurrent(context))
        return;

    GameRelease release;
    QString reason;
    // Without an HTTP answer the status is 0 and fails the range test. A 200 whose body is not a
    // JSON object counts as a failure too.
    if (networkFailed || status < 200 || status > 299 || !document.isObject()) {
        // The server's own message comes first, then the network error, then a general sentence,
        // so the player does not get an empty reason. A body that could not be parsed simply has
        // no message.
        reason = body.value(QStringLiteral("message")).toString().trimmed();
        if (reason.isEmpty())
            reason = replyError;
        if (reason.isEmpty())
            reason = QStringLiteral("服务器暂时无法确认游戏下载版本");
    } else {
        release = parseGameRelease(body);
        reason = release.error;
    }

    if (release.isValid()) {
        m_gameReleaseId = release.releaseId;
        m_gameReleaseChannel = release.channel;
        m_latestVersion = release.version;
        m_updateNotes = release.updateNotes.isEmpty() ? m_catalogUpdateNotes : release.updateNotes;
        m_gameReleasePackage = release.package;
        const QJsonObject data = body.value(QStringLiteral("data")).toObject();
        const QUrl platformBase = m_requests.origin().origin();
        m_gameContentSource =
            GameContentUpdate::parseContentSource(data.value(QStringLiteral("content")).toObject(), platformBase);
        m_previousGameContentSource = GameContentUpdate::parseContentSource(
            data.value(QStringLiteral("previousContent")).toObject(), platformBase);
        m_gameReleasePackageUrl = release.package.url.toString();
        if (release.package.size > 0)
            m_downloadSizeText = formatByteSize(release.package.size);
        m_errorText.clear();
        // The busy flag raised by requestGameRelease is still up here; the continuation has to
        // lower it, as continueAfterGameRelease does.
        emit stateChanged();
        if (continuation)
            continuation(true);
        return;
    }

    resetGameDownloadState();
    if (reason.isEmpty())
        reason = QStringLiteral("服务器暂时无法确认游戏下载版本");
    setErrorText(QStringLiteral("无法确认当前账号可用的游戏版本：%1").arg(reason));
    if (continuation)
        continuation(false);
}

// Starts both the normal download and the reinstall. An update cut short earlier is recovered
// first, and if that fails nothing is requested.
void LauncherController::resolveGameReleaseAndStartDownload(bool reinstall)
{
    const InstallResult recovered = GameContentUpdate::recoverInterruptedUpdate(gameDirectory());
    if (!recovered.success) {
        setErrorText(recovered.message);
        return;
    }
    // Recovery may have changed the installed files, so the version is read again before
    // requestGameRelease sends it to the server.
    m_localVersion = readVersionFile(versionMarkerPath());
    requestGameRelease([this, reinstall](bool resolved) { continueAfterGameRelease(resolved, reinstall); });
}

void LauncherController::continueAfterGameRelease(bool resolved, bool reinstall)
{
    if (!resolved) {
        refreshGameState(false);
        return;
    }
    // An intact game that is already up to date needs no download: with 1.2.0 installed and 1.2.0
    // offered, the state is only refreshed. A reinstall, a needed repair or an unreadable version
    // marker skips this shortcut.
    if (!reinstall && gameInstalled() && !GameContentUpdate::isRepairNeeded(gameDirectory())) {
        const QString installed = readVersionFile(versionMarkerPath());
        if (!installed.isEmpty() && !isVersionNewer(m_latestVersion, installed)) {
            refreshGameState(true);
            return;
        }
    }
    setBusy(false, QString());
    startGameDownload();
}
