// Player data reset: the server stage (one request that deletes the
// account's game data on the platform), then the local stage (the cleanup
// task). A completed server stage is remembered in the settings until the
// local stage of the same user succeeds, so a retry, also after a restart,
// repeats only the local stage.
#include "controller/launchercontroller.h"

#include "controller/playerdataresetrecord.h"
#include "install/localgamesavecleanup.h"

#include <QNetworkReply>
#include <QUuid>
#include <QtConcurrent>

// True only for a complete server stage of the user now signed in; a result left from another
// account does not count.
bool LauncherController::playerDataResetServerSucceeded() const
{
    return !m_playerDataResetServerMessage.isEmpty() && !m_playerDataResetUserId.isEmpty()
        && m_playerDataResetUserId == m_userId && !m_playerDataResetServerPartial;
}

bool LauncherController::playerDataResetServerIncomplete() const
{
    return m_playerDataResetServerPartial && !m_playerDataResetUserId.isEmpty() && m_playerDataResetUserId == m_userId;
}

// Decides whether the next attempt may skip the server. After a complete server stage with local
// leftovers it is true; after a partial one it is false, and the whole reset runs again.
bool LauncherController::playerDataResetLocalRetryAvailable() const
{
    return playerDataResetServerSucceeded() && !m_playerDataResetBusy && !m_playerDataResetSucceeded;
}

// Checks the preconditions, then either resumes at the local stage or sends the server request.
// The reply goes to applyPlayerDataResetReply, which starts the local stage itself.
void LauncherController::resetPlayerGameData(const QString &confirmationAccount)
{
    // Returns without a message, since refuse would overwrite the progress text of the run under
    // way.
    if (m_playerDataResetBusy || m_gameSaveCleanupWatcher.isRunning())
        return;
    const auto refuse = [this](const QString &status) {
        m_playerDataResetSucceeded = false;
        m_playerDataResetStatus = status;
        emit playerDataResetChanged();
    };
    if (!m_loggedIn || m_offlineMode) {
        refuse(QStringLiteral("清除游戏数据需要联网登录启动器账号"));
        return;
    }
    if (gameRunning()) {
        refuse(QStringLiteral("请先退出游戏，防止本地旧存档重新写回云端"));
        return;
    }
    const QString typed = confirmationAccount.trimmed();
    // Surrounding blanks and letter case do not matter: " PLAYER1 " matches "player1". Empty input
    // is refused even if the stored username were empty too.
    if (typed.isEmpty() || typed.compare(m_username.trimmed(), Qt::CaseInsensitive) != 0) {
        refuse(QStringLiteral("输入的账号与当前启动器账号不一致"));
        return;
    }
    if (playerDataResetLocalRetryAvailable()) {
        // The server stage is done for this user; only the local stage runs.
        startLocalGameSaveCleanup();
        return;
    }

    // The earlier result is dropped before sending, so a failed request cannot leave an old server
    // success that would allow a local-only retry.
    m_playerDataResetSucceeded = false;
    m_playerDataResetServerMessage.clear();
    m_playerDataResetUserId.clear();
    m_playerDataResetServerPartial = false;
    m_playerDataResetBusy = true;
    m_playerDataResetStatus = QStringLiteral("正在由服务器永久清除游戏数据，请勿关闭启动器…");
    emit playerDataResetChanged();

    const QJsonObject body{{QStringLiteral("confirmation"), QStringLiteral("RESET_PLAYER_DATA")},
                           {QStringLiteral("confirmationAccount"), typed},
                           {QStringLiteral("acknowledgeIrreversible"), true},
                           {QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()}};
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/player-data/reset"), body);
    // The reply is checked against the session that sent the request, not the one present when it
    // arrives.
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userId, sessionToken] { applyPlayerDataResetReply(reply, userId, sessionToken); });
}

// Handles the end of the server stage. Only an accepted answer leads on to the local cleanup; a
// changed session or a refusal leaves the local saves alone.
void LauncherController::applyPlayerDataResetReply(QNetworkReply *reply, const QString &userId,
                                                   const QString &sessionToken)
{
    reply->deleteLater();
    // The token is compared as well as the user, so a new session of the same account also stops
    // here. The server may have deleted the data already, hence the advice to check the result.
    if (!m_loggedIn || m_offlineMode || m_userId != userId || m_sessionToken != sessionToken) {
        m_playerDataResetBusy = false;
        m_playerDataResetStatus =
            QStringLiteral("账号会话已变化，已停止本地清除；请重新登录原账号核查服务器结果");
        emit playerDataResetChanged();
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool networkOk = reply->error() == QNetworkReply::NoError;
    // Both a timeout reported by Qt and an abort by the deadline timer count, as either leaves the
    // outcome on the server unknown.
    const bool timedOut = reply->error() == QNetworkReply::TimeoutError || isRequestDeadlineExpired(reply);
    // Qt's text for a transfer without error says nothing to a player.
    const QString errorText = networkOk ? QString() : reply->errorString();
    const PlayerDataResetServerReply answer =
        readPlayerDataResetReply(status, networkOk, timedOut, errorText, reply->readAll());
    m_playerDataResetBusy = false;

    if (!answer.accepted) {
        m_playerDataResetSucceeded = false;
        m_playerDataResetStatus = answer.message;
        emit playerDataResetChanged();
        return;
    }

    const QString head = answer.partial ? QStringLiteral("服务器已执行清除，但未确认全部完成") : answer.message;
    m_playerDataResetSucceeded = false;
    m_playerDataResetUserId = userId;
    m_playerDataResetServerPartial = answer.partial;
    m_playerDataResetServerMessage = answer.summary.isEmpty() ? head : head + QStringLiteral("。") + answer.summary;
    // A partial result is not saved, because a saved record offers only the local retry after a
    // restart. If saving fails, the result lives in memory alone, and the player is told to keep
    // the launcher open.
    if (!answer.partial && !savePlayerDataResetRecovery(m_settings, userId))
        m_playerDataResetServerMessage =
            QStringLiteral("%1。本机待清理状态无法持久保存；若本机清理失败，请保持启动器开启并立即重试")
                .arg(m_playerDataResetServerMessage);
    // Appended after the summary, so the message reads head, summary, first warning.
    if (answer.partial && !answer.firstWarning.isEmpty())
        m_playerDataResetServerMessage =
            QStringLiteral("%1。首项清理警告：%2").arg(m_playerDataResetServerMessage, answer.firstWarning);
    m_playerDataResetStatus = m_playerDataResetServerMessage;

    clearOnlineData();
    emit stateChanged();
    emit onlineDataChanged();
    emit playerDataResetChanged();
    // Runs after a partial server result too. It needs the user id and server message set above,
    // and it raises the busy flag again.
    startLocalGameSaveCleanup();
    refreshAll();
}

// Runs the cleanup on a worker thread. The request carries copies of the roots and the session, so
// the worker does not read controller members while the main thread may change them.
void LauncherController::startLocalGameSaveCleanup()
{
    if (m_gameSaveCleanupWatcher.isRunning())
        return;
    LocalGameSaveCleanupRequest request;
    request.folderRoots = localGameDataRoots();
    request.registryRoots = localGameSettingsRoots();
    // Prefers the user whose server data was deleted; the current user is used only when no reset
    // has recorded one.
    request.userId = !m_playerDataResetUserId.isEmpty() ? m_playerDataResetUserId : m_userId;
    request.username = m_username;
    request.sessionToken = m_sessionToken;

    m_playerDataResetBusy = true;
    m_playerDataResetStatus = QStringLiteral("%1。正在清除本机的本地存档…").arg(m_playerDataResetServerMessage);
    emit playerDataResetChanged();
    m_gameSaveCleanupWatcher.setFuture(QtConcurrent::run(cleanupLocalGameData, request));
}

// Joins the server result and the local report into one status. Success needs both stages
// complete; otherwise the text names the side with leftovers and the kind of retry that fits.
void LauncherController::applyLocalGameSaveCleanupReport(const GameSaveDataCleanupReport &report)
{
    m_playerDataResetBusy = false;
    const bool partialForUser =
        m_playerDataResetServerPartial && !m_playerDataResetUserId.isEmpty() && m_playerDataResetUserId == m_userId;
    // Success also ends the local retry, so the next reset starts at the server again.
    m_playerDataResetSucceeded = !partialForUser && report.isClean();
    m_playerDataResetStatus =
        m_playerDataResetServerMessage + QStringLiteral("。") + gameDataCleanupSummary(report);
    if (partialForUser) {
        m_playerDataResetStatus +=
            QStringLiteral("。云端仍有残留；可点“重试完整清理”再次检查，若仍出现同一提示请联系管理员");
        m_statusText = QStringLiteral("服务器报告云端清理未完整完成，请查看清理警告");
        emit stateChanged();
    }
    if (!report.isClean()) {
        // first() needs a non-empty list, so a report that is not clean must carry at least one
        // warning.
        const QString firstWarning = report.warnings.first();
        if (partialForUser) {
            m_playerDataResetStatus += QStringLiteral("。本机也有残留；关闭占用文件的程序后再重试完整清理");
            m_statusText = QStringLiteral("服务器与本机清理均未完整完成：%1").arg(firstWarning);
        } else {
            m_playerDataResetStatus += QStringLiteral(
                "。服务器数据已经清除；退出游戏或关闭占用文件的程序后，可点“重试本机清理”，不会重复清除服务器数据");
            m_statusText = QStringLiteral("服务器清除已完成，但本机仍有残留：%1").arg(firstWarning);
        }
        emit stateChanged();
    }
    // With local leftovers the record stays in the settings, which lets the retry survive a
    // restart.
    if (report.isClean() && !partialForUser)
        clearPlayerDataResetRecovery(m_settings, m_playerDataResetUserId);
    emit playerDataResetChanged();
}

// Rebuilds the reset state from the settings for the current session. Everything is cleared first,
// so a result of the previous account does not show when the record belongs to someone else.
void LauncherController::restorePlayerDataResetRecovery()
{
    m_playerDataResetSucceeded = false;
    m_playerDataResetStatus.clear();
    m_playerDataResetServerMessage.clear();
    m_playerDataResetUserId.clear();
    m_playerDataResetServerPartial = false;
    if (m_loggedIn && !m_offlineMode
        && matchesPlayerDataResetRecovery(readPlayerDataResetRecovery(m_settings), m_userId)) {
        // User id and server message together make playerDataResetServerSucceeded true, and that
        // opens the local-only retry.
        m_playerDataResetUserId = m_userId;
        m_playerDataResetServerMessage = QStringLiteral("服务器清除已在上次运行完成，本机清理尚未完成");
        m_playerDataResetStatus = QStringLiteral("服务器清除已在上次运行完成，本机清理尚未完成；"
                                                 "输入当前账号后点“重试本机清理”，不会重复清除服务器数据");
    }
    emit playerDataResetChanged();
}
