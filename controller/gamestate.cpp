// Game state: the state machine behind the home page's main button, its
// texts, the recomputation from disk and release, the reachability probes,
// and the primary action and reinstall.
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "install/archiveinstaller.h"
#include "install/gamecontentupdate.h"
#include "install/gamerelease.h"
#include "install/transferguard.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

namespace {

// Time limit of 15 seconds for each probe. The transfer guard is given one second more, so a plain
// time-out of the request comes first.
constexpr int kProbeTimeoutMs = 15000;
const QString kOfflineRefusal = QStringLiteral("离线模式不能下载或更新，请联网登录后操作");

// Both tests are needed: a reply can end without a network error and still carry a status outside
// 200 to 299, and without an HTTP answer the status is 0.
bool isSuccessfulProbe(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
}

// The channel's name is a word of the launcher's own: each channel has a
// sentence of its own, so that a language pack translates the name with it.
QString installedText(const QString &version, const QString &channel)
{
    if (channel == QLatin1String("正式版"))
        return QStringLiteral("已安装 v%1（正式版），可以直接启动").arg(version);
    if (channel == QLatin1String("提前体验版"))
        return QStringLiteral("已安装 v%1（提前体验版），可以直接启动").arg(version);
    // A channel name other than the two above is inserted as it stands.
    return QStringLiteral("已安装 v%1（%2），可以直接启动").arg(version, channel);
}

// An empty local version means the marker was missing or unreadable, and the text then calls the
// version unknown instead of showing a gap.
QString updateText(const QString &local, const QString &latest, const QString &channel)
{
    if (local.isEmpty()) {
        if (channel == QLatin1String("正式版"))
            return QStringLiteral("本地版本 未知，可更新至 %1（正式版）").arg(latest);
        if (channel == QLatin1String("提前体验版"))
            return QStringLiteral("本地版本 未知，可更新至 %1（提前体验版）").arg(latest);
        return QStringLiteral("本地版本 未知，可更新至 %1（%2）").arg(latest, channel);
    }
    if (channel == QLatin1String("正式版"))
        return QStringLiteral("本地版本 %1，可更新至 %2（正式版）").arg(local, latest);
    if (channel == QLatin1String("提前体验版"))
        return QStringLiteral("本地版本 %1，可更新至 %2（提前体验版）").arg(local, latest);
    // Passing both values in one arg call fills the places in a single pass, so a percent sign and
    // digit inside a version text are not taken for another place.
    return QStringLiteral("本地版本 %1，可更新至 %2（%3）").arg(local, latest, channel);
}

} // namespace

// The installed version wins; the latest release stands in only when no local version is known.
QString LauncherController::currentGameVersion() const
{
    const QString local = m_localVersion.trimmed();
    return local.isEmpty() ? m_latestVersion.trimmed() : local;
}

// Works out the state anew from disk and release. The order matters: maintenance overrides
// everything, then an interrupted update, then damaged files, and only then installed or not
// installed. The parameter tells whether a release has just been confirmed; without one, an
// installed game is still offered for starting.
void LauncherController::refreshGameState(bool resolved)
{
    if (!m_applicationAvailable) {
        m_gameState = Unavailable;
        m_busy = false;
        m_statusText = QStringLiteral("应用维护中，暂时无法启动");
        emit stateChanged();
        return;
    }

    QDir().mkpath(gameDataDirectory());
    const bool markerExists = QFileInfo::exists(versionMarkerPath());
    // The version is read again each time, since an install or update may have rewritten the
    // marker since the last call.
    m_localVersion = readVersionFile(versionMarkerPath());
    const bool recoveryPending = GameContentUpdate::isRecoveryPending(gameDirectory());

    // The offer to recover is made only once a release is confirmed. startGameProcess checks for
    // the pending recovery by itself and refuses the start in either case.
    if (resolved && recoveryPending) {
        m_gameState = UpdateAvailable;
        m_busy = false;
        m_statusText = QStringLiteral("上次游戏更新已中断，点击恢复");
        emit stateChanged();
        return;
    }
    // Files lost to another program during an update: the full package mends
    // the game, and until then it does not start.
    if (GameContentUpdate::isRepairNeeded(gameDirectory())) {
        m_gameState = UpdateAvailable;
        m_busy = false;
        m_statusText = QStringLiteral("游戏文件不完整，点击修复");
        emit stateChanged();
        return;
    }

    const QString channel = releaseChannelLabel(m_gameReleaseChannel);
    if (gameInstalled()) {
        // With a confirmed release, Ready needs a readable marker that is not older: 1.5 installed
        // and 1.5 offered gives Ready, 1.4 installed gives UpdateAvailable. An installed game
        // without a readable marker is also offered the update, because its age cannot be judged.
        if (!resolved || m_latestVersion.isEmpty()
            || (markerExists && !m_localVersion.isEmpty() && !isVersionNewer(m_latestVersion, m_localVersion))) {
            m_gameState = Ready;
            if (!resolved || m_latestVersion.isEmpty()) {
                setBusy(false, QStringLiteral("已检测到本地Kestrafen，可以直接启动"));
            } else {
                const QString shown = m_localVersion.isEmpty() ? m_latestVersion : m_localVersion;
                setBusy(false, installedText(shown, channel));
            }
        } else {
            m_gameState = UpdateAvailable;
            setBusy(false, updateText(m_localVersion, m_latestVersion, channel));
        }
        return;
    }

    // A valid package description does not prove that the file can be fetched, so the download is
    // offered only after the probe.
    if (resolved && m_gameReleasePackage.isValid() && !m_latestVersion.isEmpty()) {
        checkGameDownloadResource();
        return;
    }
    m_gameState = Unavailable;
    setBusy(false, QStringLiteral("无法确认当前账号可用版本，游戏下载已暂时禁用"));
}

// First of up to two probes that decide what a player without the game is offered. Success leads
// to NotInstalled and the download; failure passes on to probeWebVersion. The busy flag stays up
// until one of them settles the state.
void LauncherController::checkGameDownloadResource()
{
    setBusy(true, QStringLiteral("正在检查Kestrafen下载资源…"));
    const GameRequestContext context = captureGameRequestContext();

    QNetworkRequest request(m_gameReleasePackage.url);
    request.setTransferTimeout(kProbeTimeoutMs);
    m_requests.origin().prepare(request);
    // A HEAD request brings only the headers, so the package's presence and size are learned
    // without transferring it.
    QNetworkReply *reply = m_network.head(request);
    // Headers sent a byte at a time would restart the time-out for ever.
    TransferGuard::attach(reply, {kProbeTimeoutMs + 1000, -1, false});
    connect(reply, &QNetworkReply::finished, this, [this, reply, context] {
        const bool success = isSuccessfulProbe(reply);
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        reply->deleteLater();
        // After a change of account or a newer release request the result belongs to nobody, and
        // the state is left to whatever replaced it.
        if (!isCurrent(context))
            return;
        // A missing length header converts to 0, and the size text known from the release is then
        // kept.
        if (length > 0)
            m_downloadSizeText = formatByteSize(length);
        if (success) {
            m_gameState = NotInstalled;
            setBusy(false, QStringLiteral("未安装本地游戏，点击下载 v%1（%2）").arg(m_latestVersion, m_downloadSizeText));
            return;
        }
        probeWebVersion(context);
    });
}

// Second probe, used when the package cannot be reached. Both outcomes lower the busy flag, so the
// chain ends here; the official website is the last resort and is offered without a probe of its
// own.
void LauncherController::probeWebVersion(const GameRequestContext &context)
{
    if (!isCurrent(context))
        return;
    QNetworkRequest request{QUrl(m_webVersionUrl)};
    request.setTransferTimeout(kProbeTimeoutMs);
    m_requests.origin().prepare(request);
    QNetworkReply *reply = m_network.head(request);
    TransferGuard::attach(reply, {kProbeTimeoutMs + 1000, -1, false});
    connect(reply, &QNetworkReply::finished, this, [this, reply, context] {
        const bool success = isSuccessfulProbe(reply);
        reply->deleteLater();
        if (!isCurrent(context))
            return;
        if (success) {
            m_gameState = WebVersionOnly;
            setBusy(false, QStringLiteral("本地安装包不可用，可直接打开 Web 版本"));
        } else {
            m_gameState = WebsiteOnly;
            setBusy(false, QStringLiteral("未找到可下载的游戏包，可打开官网查看"));
        }
    });
}

// Does what the main button currently stands for. The conditions are tested again here, so a call
// that arrives while the button should be disabled has no effect.
void LauncherController::primaryAction()
{
    if (!m_loggedIn || m_busy || m_playerDataResetBusy || gameRunning())
        return;
    // Starting needs the server's player data, which an offline session lacks.
    if (m_offlineMode && m_gameState == Ready)
        return;
    switch (m_gameState) {
    // Install and update share one route. continueAfterGameRelease later compares the versions and
    // decides whether anything has to be downloaded.
    case NotInstalled:
    case UpdateAvailable:
        if (m_offlineMode) {
            setErrorText(kOfflineRefusal);
            return;
        }
        // The session is checked first because the release request depends on a live user id and
        // token. A refused check starts no download.
        validateSession(
            [this](bool valid) {
                if (valid)
                    resolveGameReleaseAndStartDownload(false);
            },
            false);
        return;
    case Ready:
        launchWebsiteGame();
        return;
    case WebVersionOnly:
        openUrlInShell(QUrl(m_webVersionUrl));
        return;
    case WebsiteOnly:
        openOfficialWebsite();
        return;
    // In these two states there is nothing to do yet, and primaryEnabled reports the button as
    // disabled.
    case Syncing:
    case Unavailable:
        return;
    }
}

// Downloads the game again even when it is up to date. The common obstacles get a message of their
// own.
void LauncherController::reinstallGame()
{
    if (m_offlineMode) {
        setErrorText(kOfflineRefusal);
        return;
    }
    if (gameRunning()) {
        m_errorText = QStringLiteral("请先退出正在运行的Kestrafen再更新");
        emit stateChanged();
        return;
    }
    if (!gameInstalled()) {
        setErrorText(QStringLiteral("本地游戏尚未安装，请使用下载游戏按钮"));
        return;
    }
    // This covers what the checks above did not, such as a busy launcher or an unknown release,
    // and returns without a message.
    if (!reinstallEnabled())
        return;
    // The true passed on after a valid check is what makes continueAfterGameRelease skip its
    // up-to-date shortcut.
    validateSession(
        [this](bool valid) {
            if (valid)
                resolveGameReleaseAndStartDownload(true);
        },
        false);
}

// What is happening right now comes before what is installed: running, downloading and installing
// are reported first, and m_gameState only refines the text for an installed game.
QString LauncherController::gameStateText() const
{
    if (gameRunning())
        return QStringLiteral("游戏运行中");
    if (m_downloading)
        return QStringLiteral("正在下载");
    if (m_gameInstallWatcher.isRunning())
        return QStringLiteral("正在安装");
    if (gameInstalled()) {
        if (m_gameState == UpdateAvailable)
            return QStringLiteral("发现新版本");
        if (m_gameState == Unavailable)
            return QStringLiteral("维护中");
        return QStringLiteral("可以启动");
    }
    return QStringLiteral("尚未安装");
}

QString LauncherController::primaryActionText() const
{
    // This comes before the running check because a process that is still starting already counts
    // as running, and the launch progress would otherwise be hidden.
    if (m_gameLaunchBusy)
        return m_gameLaunchStatus.isEmpty() ? QStringLiteral("正在准备启动…") : m_gameLaunchStatus;
    if (m_offlineMode && m_gameState == Ready)
        return QStringLiteral("需要联网登录");
    if (gameRunning())
        return QStringLiteral("游戏运行中");
    if (m_downloading) {
        // Only %1 is a place to fill; the percent sign after it stays. A progress of 42 gives
        // "更新游戏 42%" with a game installed.
        return (gameInstalled() ? QStringLiteral("更新游戏 %1%") : QStringLiteral("下载游戏 %1%"))
            .arg(m_downloadProgress);
    }
    switch (m_gameState) {
    case Syncing:
        return m_busy ? QStringLiteral("正在处理") : QStringLiteral("正在检查");
    case NotInstalled:
        return QStringLiteral("下载游戏");
    case Ready:
        return QStringLiteral("启动游戏");
    case UpdateAvailable:
        return QStringLiteral("更新游戏");
    case WebVersionOnly:
        return QStringLiteral("打开游戏");
    case WebsiteOnly:
        return QStringLiteral("打开官网");
    case Unavailable:
        // Unavailable has two causes, maintenance and an unconfirmed release, and
        // m_applicationAvailable tells them apart.
        return m_applicationAvailable ? QStringLiteral("暂不可用") : QStringLiteral("维护中");
    }
    // Reached only if the state holds a value that none of the cases name.
    return QStringLiteral("正在检查");
}

// The launch and offline cases come first, as in primaryActionText, so that title and subtitle
// describe the same situation.
QString LauncherController::primaryActionSubtitle() const
{
    if (m_gameLaunchBusy)
        return QStringLiteral("正在连接游戏服务，失败后可重试");
    if (m_offlineMode && m_gameState == Ready)
        return QStringLiteral("获取服务器玩家数据后才能启动");
    switch (m_gameState) {
    case Syncing:
        return QStringLiteral("同步应用状态");
    case NotInstalled:
        // Before a release is confirmed there is no version to show, and the text does without
        // one.
        return m_latestVersion.isEmpty() ? QStringLiteral("下载桌面版") : QStringLiteral("下载 v%1").arg(m_latestVersion);
    case Ready:
        return QStringLiteral("启动本地Kestrafen");
    case UpdateAvailable:
        return QStringLiteral("更新至 v%1").arg(m_latestVersion);
    case WebVersionOnly:
        return QStringLiteral("浏览器运行 Web 版本");
    case WebsiteOnly:
        return QStringLiteral("查看下载与公告");
    case Unavailable:
        return m_applicationAvailable ? QStringLiteral("请稍后再试") : QStringLiteral("应用维护期间暂停下载与启动");
    }
    return QString();
}

// Must stay in step with primaryAction: the first conditions are its early returns, and Syncing
// and Unavailable are the states in which it does nothing. A condition added in one place belongs
// in the other too.
bool LauncherController::primaryEnabled() const
{
    return m_loggedIn && !m_busy && !m_playerDataResetBusy && !gameRunning()
        && !(m_offlineMode && m_gameState == Ready) && m_gameState != Syncing && m_gameState != Unavailable;
}

// Besides an installed game and an idle online session, a confirmed release with a valid package
// is required. resetGameDownloadState clears both version and package, so the button goes off
// while a new release request is open.
bool LauncherController::reinstallEnabled() const
{
    return m_loggedIn && !m_offlineMode && !m_busy && !gameRunning() && gameInstalled() && m_applicationAvailable
        && !m_latestVersion.trimmed().isEmpty() && m_gameReleasePackage.isValid();
}
