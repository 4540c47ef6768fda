#include "controller/launchercontroller.h"

#include "creator/converterstandby.h"
#include "platform/sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QQmlEngine>

LauncherController::LauncherController(LanguageService *language, QObject *parent, bool platformTools,
                                       bool deferStartUpWork)
    : QObject(parent)
    , m_language(language)
    , m_platformTools(platformTools)
{
    // The services are plain members; QML must never take them over.
    for (QObject *service : {static_cast<QObject *>(&m_creatorApplication), static_cast<QObject *>(&m_levels),
                             static_cast<QObject *>(&m_revenueWallet), static_cast<QObject *>(&m_recruitment),
                             static_cast<QObject *>(&m_dlc), static_cast<QObject *>(&m_drafts)})
        QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);

    // A reply belongs to the session open when its request was made.
    m_sessionReplies.setOpenTest([this] { return m_loggedIn || !m_sessionToken.isEmpty(); });
    m_network.setSessionReplies(&m_sessionReplies);
    m_creatorApplication.setSessionReplies(&m_sessionReplies);
    m_levels.setSessionReplies(&m_sessionReplies);
    m_dlc.setSessionReplies(&m_sessionReplies);
    m_revenueWallet.setRequester(m_requests.requester());
    m_recruitment.setRequester(m_requests.requester());

    recoverInterruptedGameInstall();
    connectServices();
    loadAppearancePreferences();
    // Settings that cannot be read count as the defaults; what stands where
    // the file goes is named for the player to remove.
    if (!m_settings.blockedBy().isEmpty()) {
        qWarning("The settings cannot be read: %s", qPrintable(m_settings.errorText()));
        if (m_errorText.isEmpty())
            m_errorText = occupiedPathMessage(m_settings.blockedBy());
    }
    connectWatchers();
    readLanSettings();
    loadWorkshopFavorites();

    if (m_platformTools) {
        // The creator tools wait for the game's hand-off; nothing else starts.
        m_statusText = QStringLiteral("请从 Steam 游戏主菜单打开创作工具。");
        return;
    }

    loadSavedCredentials();
    // Obsolete plain-text records of older launchers; nothing reads them.
    m_settings.remove(QStringLiteral("offline/credential"));
    m_settings.remove(QStringLiteral("offline/profile"));
    m_usage.loadPendingEvents();
    QDir().mkpath(lumvexDataPath());
    rebuildLocalLumvexIndex();
    configureLauncherTimers();
    rebuildCatalogCategories();
    startUpSignIn();

    if (!deferStartUpWork)
        startDeferredStartUpWork();
}

void LauncherController::startDeferredStartUpWork()
{
    if (m_platformTools || m_startUpWorkScheduled)
        return;
    m_startUpWorkScheduled = true;
    if (m_lanEnabled)
        QTimer::singleShot(400, this, &LauncherController::startLanSharing);
    QTimer::singleShot(250, this, &LauncherController::checkSystemRequirements);
    if (autoCheckUpdatesEnabled())
        QTimer::singleShot(800, this, [this] { startLauncherUpdateCheck(false); });
}

LauncherController::~LauncherController()
{
    // Worker tasks may outlive the controller; they must stop soon.
    abortGameWorkForShutdown();
}

void LauncherController::connectServices()
{
    // Every change of state reaches the services here too; a session's
    // beginning is handed to them before it is announced (followSession).
    connect(this, &LauncherController::stateChanged, this, &LauncherController::pushSessionToAccountServices);
    connect(&m_creatorApplication, &CreatorApplicationService::submitted, this,
            &LauncherController::requestCreatorStatus);
    connect(&m_levels, &CommunityLevelsService::purchaseCompleted, this, &LauncherController::refreshOnlineData);
    m_dlc.setInstallPrecondition([this] { return dlcInstallBlocker(); });
    connect(&m_dlc, &DlcStoreService::purchaseCompleted, this, &LauncherController::refreshOnlineData);
    connect(this, &LauncherController::stateChanged, this, &LauncherController::pushSessionToStoreServices);
    // Quiz, feedback and platform messages follow the signed-in player.
    connect(this, &LauncherController::stateChanged, this, &LauncherController::followCommunitySession);
    // A quiz submission that waited for a busy quiz goes out once it is idle;
    // queued, so it never runs inside the change that made it idle.
    connect(this, &LauncherController::quizChanged, this, &LauncherController::runPendingQuizSubmit,
            Qt::QueuedConnection);
    // A paper is handed in at its deadline whether or not its page is shown.
    m_quizDeadlineTimer.setSingleShot(true);
    connect(&m_quizDeadlineTimer, &QTimer::timeout, this, &LauncherController::handInQuizAtDeadline);
}

void LauncherController::connectWatchers()
{
    connect(&m_gameInstallWatcher, &QFutureWatcherBase::finished, this, &LauncherController::onGameInstallFinished);
    connect(&m_gameInstallWatcher, &QFutureWatcherBase::progressValueChanged, this,
            &LauncherController::onGameInstallProgress);
    connect(&m_workshopInstallWatcher, &QFutureWatcherBase::finished, this,
            [this] { applyWorkshopInstallResult(m_workshopInstallWatcher.result()); });
    connect(&m_catalogInstallWatcher, &QFutureWatcherBase::finished, this,
            [this] { finishCatalogApplicationInstall(m_catalogInstallWatcher.result()); });
    connect(&m_catalogUninstallWatcher, &QFutureWatcherBase::finished, this,
            [this] { finishCatalogApplicationUninstall(m_catalogUninstallWatcher.result()); });
    connect(&m_gameSaveCleanupWatcher, &QFutureWatcherBase::finished, this,
            [this] { applyLocalGameSaveCleanupReport(m_gameSaveCleanupWatcher.result()); });
    connect(&m_environmentWatcher, &QFutureWatcherBase::finished, this,
            [this] { applySystemEnvironmentResult(m_environmentWatcher.result()); });
    connect(&m_lumvexInstallWatcher, &QFutureWatcherBase::finished, this,
            [this] { finishLumvexInstall(m_lumvexInstallWatcher.result()); });
    connect(&m_launcherUpdateWatcher, &QFutureWatcherBase::finished, this,
            &LauncherController::onLauncherUpdateExtracted);
    connect(&m_creatorImportWatcher, &QFutureWatcherBase::finished, this,
            &LauncherController::onCreatorModelImportFinished);
}

void LauncherController::readLanSettings()
{
    m_lanEnabled = m_settings.value(QStringLiteral("lan/enabled"), false).toBool();
    // An unreadable value reads as 0 and is clamped like any other.
    m_lanPort = qBound(1024, m_settings.value(QStringLiteral("lan/port"), 8899).toInt(), 65535);
}

void LauncherController::configureLauncherTimers()
{
    m_sessionKeepAliveTimer.setInterval(45000);
    connect(&m_sessionKeepAliveTimer, &QTimer::timeout, this, &LauncherController::onSessionKeepAliveTick);

    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (auto *guiApp = qobject_cast<QGuiApplication *>(app))
            connect(guiApp, &QGuiApplication::applicationStateChanged, this,
                    &LauncherController::onApplicationStateChanged);
    }

    m_hardwareReportTimer.setSingleShot(true);
    connect(&m_hardwareReportTimer, &QTimer::timeout, this, &LauncherController::onHardwareReportTick);

    // Configures, connects and starts the three usage timers itself.
    m_usage.attachTimers(&m_usageHeartbeatTimer, &m_usageRetryTimer, &m_lumvexUsageExpiryTimer);
    m_usage.setCatalogueLookup([this] { return m_catalogueApplicationList; },
                               [this] { return m_runningCatalogueApplicationName; });
    connect(&m_lumvexServer, &LumvexLocalServer::usageHeartbeat, this,
            [this](const QString &usageSessionId) { m_usage.recordLumvexHeartbeat(usageSessionId); });
    connect(&m_lumvexServer, &LumvexLocalServer::usageEnded, this,
            [this](const QString &usageSessionId) { m_usage.endLumvexUsageSession(usageSessionId); });

    // A broker on the platform's own origin may use its extra trusted roots.
    // Read when the relay first connects there, not while the window starts.
    m_nodeEditorServer.setUpstreamTrust(m_requests.origin().origin(),
                                        [origin = m_requests.origin()] { return origin.extraRoots(); });
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::offlineQueueChanged, this,
            &LauncherController::nodeEditorChanged);
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::peerStateChanged, this,
            &LauncherController::nodeEditorChanged);
    m_nodeEditorAccessTimer.setSingleShot(true);
    connect(&m_nodeEditorAccessTimer, &QTimer::timeout, this, &LauncherController::refreshNodeEditorAccess);
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::accessExpired, this,
            &LauncherController::onNodeEditorAccessExpired);
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::remoteSessionRefreshRequested, this,
            &LauncherController::refreshNodeEditorAccess);
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::offlineContextRequested, this,
            &LauncherController::fetchPlatformOfflineCommands);
    connect(&m_nodeEditorServer, &NodeEditorLocalServer::tarsennOfflineCommandsApplied, this,
            &LauncherController::recordAppliedPlatformCommands);
    m_platformFetchRetryTimer.setSingleShot(true);
    connect(&m_platformFetchRetryTimer, &QTimer::timeout, this, &LauncherController::retryPlatformOfflineCommands);
    m_platformAckTimer.setSingleShot(true);
    connect(&m_platformAckTimer, &QTimer::timeout, this, &LauncherController::sendPlatformCommandAcks);

    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &LauncherController::handleAboutToQuit);
}

void LauncherController::handleAboutToQuit()
{
    // A running update or download stops at once; the next start recovers.
    abortGameWorkForShutdown();
    endApplicationUsageSessions();
    endLumvexUsageSessions();
    m_nodeEditorServer.stop();
    ConverterStandby::shared().end();
    endLauncherUsageSession();
    // The end events just queued must survive the exit; nothing is awaited.
    persistUsageQueue();
}

void LauncherController::followSession()
{
    pushSessionToAccountServices();
    pushSessionToStoreServices();
    followCommunitySession();
}

void LauncherController::pushSessionToAccountServices()
{
    // The wallet reads the cloud ledger, so an offline session cannot use it.
    m_revenueWallet.setSession(m_userId, m_sessionToken, m_loggedIn && !m_offlineMode);
    m_recruitment.setSession(m_userId, m_sessionToken, m_loggedIn);
}

QString LauncherController::launcherDisplayName() const
{
    return QGuiApplication::applicationDisplayName();
}

QString LauncherController::launcherVersion() const
{
    return QCoreApplication::applicationVersion();
}

QObject *LauncherController::creatorApplication() const
{
    return const_cast<CreatorApplicationService *>(&m_creatorApplication);
}

QObject *LauncherController::levels() const
{
    return const_cast<CommunityLevelsService *>(&m_levels);
}

QObject *LauncherController::revenueWallet() const
{
    return const_cast<RevenueWalletService *>(&m_revenueWallet);
}

QObject *LauncherController::recruitment() const
{
    return const_cast<RecruitmentService *>(&m_recruitment);
}

QObject *LauncherController::dlc() const
{
    return const_cast<DlcStoreService *>(&m_dlc);
}

QObject *LauncherController::drafts() const
{
    return const_cast<PlayerDrafts *>(&m_drafts);
}

void LauncherController::refreshAll()
{
    if (!m_loggedIn) {
        setErrorText(QStringLiteral("请先登录启动器账号"));
        return;
    }
    if (!m_userApplicationEnabled) {
        setErrorText(QStringLiteral("该用户已被禁用，请联系管理员"));
        return;
    }
    if (m_busy || m_downloading)
        return;
    // Each refresh below announces its own changes.
    m_errorText.clear();
    // Sharing that the player switched on resumes with each session (Lumvex).
    if (m_lanEnabled && !lanRunning())
        startLanSharing();
    // An offline session has no platform to ask: the game is offered from
    // the cached catalogue and nothing else is refreshed.
    if (m_offlineMode) {
        applyOfflineCatalog();
        emit stateChanged();
        return;
    }
    refreshNodeEditorAccess();
    refreshApplicationState();
    refreshOnlineData();
    refreshQuiz();
}

