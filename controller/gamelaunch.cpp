// Game launch: the gates, the start chain (session, earned vouchers,
// firewall), the process start with its launch data, the watch of the
// process, and the DLC install precondition that depends on it.
#include "controller/launchercontroller.h"
#include "install/gamecontentupdate.h"
#include "install/gameexit.h"
#include "install/launchconfiguration.h"
#include "platform/programenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimeZone>

#ifndef TARSENN_GAME_LAUNCH_KEY
#error "TARSENN_GAME_LAUNCH_KEY must come from the build settings"
#endif

namespace {

// The player centre is refreshed this long after the game exits.
constexpr int kPostGameRefreshDelayMs = 1000;

} // namespace

// The key is fixed when the program is built: the check at the top of the file stops a build that
// does not define it, so no start can run without one being configured.
// buildGameLaunchConfiguration puts it into the launch data.
QString LauncherController::gameLaunchKey()
{
    return QStringLiteral(TARSENN_GAME_LAUNCH_KEY);
}

// A process that is still starting already counts as running, because the test is against
// NotRunning and not for Running. Before the first start there is no process object, and the
// answer is false.
bool LauncherController::gameRunning() const
{
    return m_gameProcess && m_gameProcess->state() != QProcess::NotRunning;
}

// Returns the sentence to show the player, or an empty string when nothing stands in the way. The
// first match wins, so with a running game the player is told to quit it before hearing about
// anything else.
QString LauncherController::dlcInstallBlocker() const
{
    if (gameRunning() || m_gameLaunchBusy)
        return QStringLiteral("请先退出游戏，再安装 DLC");
    if (!gameInstalled())
        return QStringLiteral("请先安装Kestrafen");
    if (m_busy || m_applicationsBusy)
        return QStringLiteral("请等待游戏安装或更新完成");
    return QString();
}

// Moves the start's own flag and the general m_busy together, so that everything gated on m_busy,
// such as primaryAction and reinstallGame, is held back during a start. An empty text leaves the
// current status line as it was.
void LauncherController::setGameLaunchBusy(bool busy, const QString &text)
{
    const QString trimmed = text.trimmed();
    m_gameLaunchBusy = busy;
    // The launch status lives only as long as the start, since primaryActionText shows it on the
    // main button while m_gameLaunchBusy is set. The last message of a finished start stays
    // visible through m_statusText.
    m_gameLaunchStatus = busy ? trimmed : QString();
    m_busy = busy;
    if (!trimmed.isEmpty())
        m_statusText = trimmed;
    emit stateChanged();
}

void LauncherController::launchGame()
{
    launchWebsiteGame();
}

// Runs the gates in order and then begins an asynchronous chain: validateSession,
// continueLaunchAfterValidation, claimEarnedVouchers, continueLaunchAfterClaim,
// ensureGameFirewallAccess, startGameProcess. The busy state is raised only after the last gate,
// so a gate that refuses has nothing to undo and can simply return.
void LauncherController::launchWebsiteGame()
{
    if (m_dlc.busy()) {
        setErrorText(QStringLiteral("请等待 DLC 操作完成后再启动游戏"));
        return;
    }
    if (playerDataCleanupRunning()) {
        setErrorText(QStringLiteral("正在清除游戏数据，请等待完成后再启动游戏"));
        return;
    }
    if (creatorLocalTestBusy()) {
        setErrorText(QStringLiteral("本地测试内容正在校验或安装，请完成后再启动游戏。"));
        return;
    }
    // A repeated click during a start or while the game runs is ignored without an error text,
    // which would otherwise replace the progress the player is watching.
    if (m_busy || m_gameLaunchBusy || gameRunning())
        return;
    if (!m_applicationAvailable) {
        setErrorText(QStringLiteral("Kestrafen当前处于维护状态"));
        return;
    }
    if (!m_loggedIn) {
        setErrorText(QStringLiteral("请先登录启动器账号"));
        return;
    }
    if (!m_userApplicationEnabled) {
        setErrorText(QStringLiteral("该用户已被禁用，请联系管理员"));
        return;
    }
    // Setting the state to NotInstalled also turns the main button into the download button, so
    // the next click follows the advice in the message.
    if (!gameInstalled()) {
        m_gameState = NotInstalled;
        setErrorText(QStringLiteral("未检测到本地游戏，请先下载Kestrafen"));
        return;
    }
    if (m_offlineMode) {
        setErrorText(QStringLiteral("Kestrafen必须联网获取服务器玩家数据，请退出离线模式并重新联网登录"));
        return;
    }

    // A selected creator local test must still be verified for this start.
    if (!isCreatorLocalTestSnapshotCurrent()) {
        clearCreatorLocalTestSnapshot();
        loadCreatorLocalTestRecord();
    }
    // Three cases follow: no local test is selected and the start goes on as normal; one is
    // selected and verified, and its owner is checked; or one is selected but not verified, and
    // the start is put off.
    if (m_creatorLocalTestModId.isEmpty()) {
        clearCreatorLocalTestSnapshot();
    } else if (isCreatorLocalTestSnapshotCurrent()) {
        // Both the recorded creator and the prefix of the mod id must match the current creator.
        // With the prefix "ab." the id "ab.map" passes and "cd.map" is refused.
        if (m_creatorLocalTestCreatorId != m_creatorId || !m_creatorLocalTestModId.startsWith(m_creatorModIdPrefix)) {
            clearCreatorLocalTestSnapshot();
            setErrorText(QStringLiteral("本地测试项目不属于当前创作者，请重新提交或退出本地测试。"));
            return;
        }
    } else {
        // The start is parked, not begun: no generation is used and the busy state stays down. The
        // user id is kept with the pending flag so that the waiting start stays tied to the
        // account that asked for it. Both are set before the request goes out.
        m_localTestLaunchPending = true;
        m_localTestLaunchUserId = m_userId;
        requestCreatorStatus();
        return;
    }

    refreshSystemRequirementsIfStale();

    m_errorText.clear();
    // Each step of this start carries this number. If it becomes 5 here and another start or a
    // session change raises the counter to 6, the callbacks still holding 5 no longer match and do
    // nothing.
    const quint64 launch = ++m_gameLaunchGeneration;
    setGameLaunchBusy(true, QStringLiteral("正在验证登录状态…"));
    validateSession(
        [this, launch](bool valid) {
            // A refused check ends the session, and the session end ends
            // this start; it still ends as a refused start, not silently.
            const bool endedByThisCheck = !valid && !m_loggedIn && launch + 1 == m_gameLaunchGeneration;
            // Suppose this start is 5. A refused check that logs the player out raises the counter
            // to 6, and 5 + 1 still matches, so the refusal is reported and the busy state is
            // lifted. At 7 something else has happened too, and the callback is dropped.
            if (launch == m_gameLaunchGeneration || endedByThisCheck)
                continueLaunchAfterValidation(valid);
        },
        false);
}

// Second step of the start. It is entered with false for a failed check, including one that has
// just ended the session, and must then lower the busy state itself because no later step will.
void LauncherController::continueLaunchAfterValidation(bool valid)
{
    if (!valid) {
        clearCreatorLocalTestSnapshot();
        // Ready is restored only while the player is still logged in; after a session end the
        // state is left as that end set it.
        if (m_loggedIn)
            m_gameState = Ready;
        setGameLaunchBusy(false, QStringLiteral("游戏启动准备失败"));
        return;
    }
    setGameLaunchBusy(true, QStringLiteral("正在同步游戏账号数据…"));
    // Reading the counter again is correct here: a valid result gets this far only if the caller
    // has just found its own number equal to it, so it still names the same start.
    const quint64 launch = m_gameLaunchGeneration;
    claimEarnedVouchers(
        [this, launch](bool claimed) {
            if (launch == m_gameLaunchGeneration)
                continueLaunchAfterClaim(claimed);
        },
        false, 0);
}

// Third step. A failed voucher claim stops the start, so the game does not open before the
// account's earnings have been entered.
void LauncherController::continueLaunchAfterClaim(bool claimed)
{
    if (!claimed) {
        clearCreatorLocalTestSnapshot();
        m_gameState = Ready;
        // The claim's own explanation is preferred; the general sentence is used only when that is
        // blank.
        QString reason = earnedVoucherStatus().trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("收益电网券自动入账失败，请联网重试后再启动游戏");
        setGameLaunchBusy(false, QStringLiteral("游戏启动准备失败"));
        setErrorText(reason);
        return;
    }
    setGameLaunchBusy(true, QStringLiteral("正在检查 Windows 防火墙…"));
    const quint64 launch = m_gameLaunchGeneration;
    // The callback carries no result, so the start goes on whenever the firewall step reports
    // back, unless the generation has moved in the meantime.
    ensureGameFirewallAccess(false, [this, launch] {
        if (launch != m_gameLaunchGeneration)
            return;
        setGameLaunchBusy(true, QStringLiteral("正在启动游戏…"));
        startGameProcess();
    });
}

// Last step of the start. It looks at the disk and the credentials again, because the steps before
// it were asynchronous and files or session may have changed since launchWebsiteGame checked them.
// Each refusal sets a state that fits the cause and lowers the busy flag.
void LauncherController::startGameProcess()
{
    // One passed local test check serves one start: this is the start's last
    // step, so whichever way it ends (started, or refused below) the
    // snapshot is used up.
    const auto consumeLocalTestSnapshot = qScopeGuard([this] { clearCreatorLocalTestSnapshot(); });
    // UpdateAvailable makes the main button lead to resolveGameReleaseAndStartDownload, whose
    // first act is to recover the interrupted update. Starting now would run a half-updated game.
    if (GameContentUpdate::isRecoveryPending(gameDirectory())) {
        m_gameState = UpdateAvailable;
        setGameLaunchBusy(false, QStringLiteral("请先恢复上次中断的游戏更新"));
        return;
    }
    if (GameContentUpdate::isRepairNeeded(gameDirectory())) {
        m_gameState = UpdateAvailable;
        setGameLaunchBusy(false, QStringLiteral("游戏文件不完整，请先修复游戏"));
        return;
    }
    if (!QFileInfo(gameExecutablePath()).isFile()) {
        m_gameState = NotInstalled;
        setGameLaunchBusy(false, QStringLiteral("本地游戏文件不存在"));
        setErrorText(QStringLiteral("游戏文件已移动或删除，请重新下载"));
        return;
    }
    bool numericUser = false;
    // The id must be a whole decimal number of at least 1. An empty id or "12a" fails the
    // conversion, while "0" and "-3" convert but are refused by the range test.
    const qlonglong numericUserId = m_userId.toLongLong(&numericUser, 10);
    if (m_username.trimmed().isEmpty() || m_sessionToken.trimmed().isEmpty() || !numericUser || numericUserId < 1) {
        m_gameState = Ready;
        setGameLaunchBusy(false, QStringLiteral("启动凭据不完整"));
        setErrorText(QStringLiteral("游戏要求有效的联网启动器会话和服务器用户身份，请退出后重新登录"));
        return;
    }

    // One process object serves all starts, and its signals are connected only when it is created.
    // Connecting on each start would make the handlers run once more for every earlier start.
    if (!m_gameProcess) {
        m_gameProcess = new QProcess(this);
        connect(m_gameProcess, &QProcess::started, this, &LauncherController::onGameStarted);
        connect(m_gameProcess, &QProcess::errorOccurred, this, &LauncherController::onGameProcessError);
        connect(m_gameProcess, &QProcess::finished, this, &LauncherController::onGameFinished);
    }

    if (!m_creatorLocalTestModId.isEmpty() && !isCreatorLocalTestSnapshotCurrent()) {
        m_gameState = Ready;
        setGameLaunchBusy(false, QStringLiteral("本地测试启动准备失败"));
        setErrorText(QStringLiteral("本地测试资格或快照校验已失效，请重新点击启动游戏。"));
        return;
    }

    // A failing bridge does not stop the game: the error goes to the editor's status, and
    // buildGameLaunchConfiguration leaves the bridge fields out unless the server is running.
    if (nodeEditorAuthorized()) {
        QString error;
        if (!ensureNodeEditorBridge(&error)) {
            m_nodeEditorStatus = error;
            emit nodeEditorChanged();
        }
        // The game session must be replaced before the launch data is built below, because that
        // data carries the ticket read from this server.
        if (m_nodeEditorServer.isRunning())
            m_nodeEditorServer.replaceGameSession();
    } else {
        m_nodeEditorServer.stop();
    }

    // This must come before the snapshot is cleared: the local test fields are written only while
    // the snapshot is current.
    const QByteArray launchText = buildGameLaunchConfiguration();
    // One verification serves one start; nothing below may find it current.
    clearCreatorLocalTestSnapshot();

    QProcessEnvironment environment = ProgramEnvironment::forPrograms();
    // Base64 uses only ASCII characters, so the launch data passes through the Latin-1 conversion
    // and the environment variable unchanged, whatever characters the user name or description
    // holds.
    environment.insert(QStringLiteral("OSTREL_APP_DATA"), QString::fromLatin1(launchText.toBase64()));
    QDir().mkpath(modsDirectory());

    m_gameProcess->setProgram(gameExecutablePath());
    m_gameProcess->setArguments({});
    m_gameProcess->setWorkingDirectory(gameDirectory());
    m_gameProcess->setProcessEnvironment(environment);
    // Nothing reads the game's output; discarding it keeps a chatty game
    // from growing the launcher's buffers without end.
    m_gameProcess->setStandardOutputFile(QProcess::nullDevice());
    m_gameProcess->setStandardErrorFile(QProcess::nullDevice());

    // The usage session is prepared before the process starts, because its start, failure or exit
    // is reported from the process handlers, which may run soon after start is called.
    m_usage.prepareGameUsageSession(currentGameVersion());
    // Syncing keeps the main button disabled until onGameStarted or onGameProcessError sets Ready.
    m_gameState = Syncing;
    setGameLaunchBusy(true, QStringLiteral("正在拉起本地游戏进程…"));
    // The call returns without waiting for the game; success or failure arrives through the
    // connected signals.
    m_gameProcess->start(QIODevice::ReadWrite);
}

void LauncherController::onGameStarted()
{
    // The clock starts with the process and not with the click, so that onGameFinished measures
    // only the time the game itself ran.
    m_gameClock.restart();
    m_usage.gameProcessStarted();
    m_gameState = Ready;
    m_errorText.clear();
    setGameLaunchBusy(false, QStringLiteral("Kestrafen已启动"));
}

void LauncherController::onGameProcessError(QProcess::ProcessError error)
{
    // Qt sends no finished signal for a process that never started, so the usage session and the
    // clock are closed here. After a crash finished does follow, and onGameFinished closes them.
    if (error == QProcess::FailedToStart) {
        m_usage.gameStartFailed();
        m_gameClock.invalidate();
    }
    m_gameState = Ready;
    setGameLaunchBusy(false, QStringLiteral("游戏启动失败"));
    setErrorText(m_gameProcess ? m_gameProcess->errorString() : QString());
}

void LauncherController::onGameFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The time is read before the clock is invalidated below. Without a valid clock it is -1,
    // which keeps an unknown duration apart from a very short run of 0 ms or more.
    const qint64 elapsedMs = m_gameClock.isValid() ? m_gameClock.elapsed() : -1;
    m_usage.gameProcessExited();
    m_gameClock.invalidate();
    m_gameState = Ready;

    // The user id is captured so that the delayed refresh is skipped if another account has signed
    // in by then. The timer also checks again that no game is running or starting, since the
    // player may start it again within that second.
    const QString userId = m_userId;
    QTimer::singleShot(kPostGameRefreshDelayMs, this, [this, userId] {
        if (m_loggedIn && !m_offlineMode && !gameRunning() && !m_gameLaunchBusy && !m_earnedVoucherClaimInFlight
            && m_userId == userId)
            refreshOnlineData();
    });

    // The exit status and code are judged together with the running time, and the result picks the
    // message. setBusy is enough here because onGameStarted has already ended the launch's own
    // busy state.
    switch (classifyGameExit(exitStatus, exitCode, elapsedMs)) {
    case GameExitKind::LaunchDataRejected:
        setBusy(false, QStringLiteral("游戏拒绝了启动数据"));
        setErrorText(QStringLiteral("游戏启动协议校验失败，请重新登录后再试"));
        return;
    case GameExitKind::Crashed:
        setBusy(false, QStringLiteral("游戏进程异常退出"));
        setErrorText(QStringLiteral("Kestrafen发生崩溃，请检查游戏日志或重新安装"));
        return;
    case GameExitKind::Exited:
        setBusy(false, QStringLiteral("游戏已退出，可以再次启动"));
        return;
    }
}

// Collects the launch data from the current session, settings and optional features. It changes
// nothing, but what it yields depends on when it is called: the editor session must be ready and
// the local test snapshot still current.
QByteArray LauncherController::buildGameLaunchConfiguration() const
{
    GameLaunchConfiguration c;
    c.appId = m_appId;
    c.version = currentGameVersion();
    c.description = m_appDescription;
    c.isEnabled = m_applicationAvailable;
    c.key = gameLaunchKey();
    // The root path is handed over in Windows form with exactly one separator added if it is
    // missing: "D:/data" becomes "D:\data\", while "D:\" stays as it is.
    c.rootPath = QDir::toNativeSeparators(dataRootPath());
    if (!c.rootPath.endsWith(QLatin1Char('\\')))
        c.rootPath.append(QLatin1Char('\\'));
    c.appTarsennName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    c.username = m_username;
    bool numeric = false;
    // Only the success flag of the conversion is used. The id is passed on as its original text,
    // or as an empty string when it is not a number.
    m_userId.toLongLong(&numeric, 10);
    c.userId = numeric ? m_userId : QString();
    c.displayName = displayName();
    c.balance = m_balance;
    c.logo = m_userLogo;
    c.alreadyLoggedIn = m_loggedIn;
    c.userAvatarUrl = m_avatarUrl;
    // Only scheme, host and port remain; path, query, fragment and any user information are cut
    // off.
    c.spaceUrl = m_requests.origin().origin().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                       | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    c.spaceToken = m_sessionToken;
    c.modsRootPath = QDir::toNativeSeparators(modsDirectory());
    // Authorization alone is not enough. Without a running server there is no bridge to name, so
    // the whole group of fields keeps its defaults.
    if (nodeEditorAuthorized() && m_nodeEditorServer.isRunning()) {
        c.nodeEditorBridgeUrl = QString::fromUtf8(m_nodeEditorServer.bridgeUrl().toEncoded());
        c.nodeEditorBridgeTicket = m_nodeEditorServer.gameTicket();
        c.nodeEditorAccessGrant = m_nodeEditorGrantValue;
        // The expiry is converted to UTC first, since the quoted Z in the pattern is only a
        // literal letter. A time of 20:00 at UTC+8 is written as 12:00:00.000Z.
        if (m_nodeEditorExpiresAt.isValid())
            c.nodeEditorAccessExpiresAt =
                m_nodeEditorExpiresAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
        c.nodeEditorAccessModes = m_nodeEditorAccessModes;
        c.nodeEditorEnabled = true;
    }
    // The creator is compared once more, so a snapshot belonging to another creator adds no local
    // test to the launch data.
    if (isCreatorLocalTestSnapshotCurrent() && m_creatorLocalTestCreatorId == m_creatorId) {
        c.creatorLocalTestModId = m_creatorLocalTestModId;
        c.creatorLocalTestSha256 = m_creatorLocalTestSha256;
        c.creatorLocalTestCreatorId = m_creatorLocalTestCreatorId;
    }
    return gameLaunchConfigurationText(c);
}
