#pragma once

#include "controller/launchercontroller.h"
#include "platform/registrystore.h"
#include "platform/settingsfile.h"
#include "tests/support/eventwait.h"
#include "tests/support/replywait.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <sys/resource.h>

// Reaches owned objects and session state that have no public face, so the
// tests can set up a signed-in controller without a platform server.
struct LauncherControllerProbe
{
    static std::array<const QTimer *, 8> timers(const LauncherController &c)
    {
        return {&c.m_sessionKeepAliveTimer, &c.m_usageHeartbeatTimer,   &c.m_usageRetryTimer,
                &c.m_lumvexUsageExpiryTimer, &c.m_hardwareReportTimer, &c.m_nodeEditorAccessTimer,
                &c.m_platformFetchRetryTimer, &c.m_platformAckTimer};
    }
    static const QTimer &keepAliveTimer(const LauncherController &c) { return c.m_sessionKeepAliveTimer; }
    static const QTimer &lumvexUsageExpiryTimer(const LauncherController &c) { return c.m_lumvexUsageExpiryTimer; }

    static RevenueWalletService &wallet(LauncherController &c) { return c.m_revenueWallet; }
    static RecruitmentService &recruitment(LauncherController &c) { return c.m_recruitment; }
    static CommunityLevelsService &levels(LauncherController &c) { return c.m_levels; }
    static DlcStoreService &dlc(LauncherController &c) { return c.m_dlc; }

    static void signIn(LauncherController &c, const QString &userId, const QString &username,
                       const QString &sessionToken)
    {
        c.m_userId = userId;
        c.m_username = username;
        c.m_sessionToken = sessionToken;
        c.m_loggedIn = true;
    }
    static void signOut(LauncherController &c)
    {
        c.m_userId.clear();
        c.m_username.clear();
        c.m_sessionToken.clear();
        c.m_loggedIn = false;
    }
    static bool loggedIn(const LauncherController &c) { return c.m_loggedIn; }
    static QString userId(const LauncherController &c) { return c.m_userId; }
    static QString sessionToken(const LauncherController &c) { return c.m_sessionToken; }
    static QString handoffSteamId(const LauncherController &c) { return c.m_handoffSteamId; }
    static void setDownloading(LauncherController &c, bool downloading) { c.m_downloading = downloading; }
    static void setUserApplicationEnabled(LauncherController &c, bool enabled) { c.m_userApplicationEnabled = enabled; }
    static void announceState(LauncherController &c) { emit c.stateChanged(); }
    static QString dlcInstallBlocker(const LauncherController &c) { return c.dlcInstallBlocker(); }
    static UsageEvents &usage(LauncherController &c) { return c.m_usage; }
    static const QTimer &usageHeartbeatTimer(const LauncherController &c) { return c.m_usageHeartbeatTimer; }
    static void endSession(LauncherController &c) { c.endSession(); }
    static void applySystemEnvironmentResult(LauncherController &c, const SystemEnvironmentResult &result)
    {
        c.applySystemEnvironmentResult(result);
    }
    static bool hardwareSummaryReady(const LauncherController &c) { return c.m_hardwareSummaryReady; }
    // A session whose password the launcher never saw (restored, or signed in elsewhere).
    static void forgetCurrentPassword(LauncherController &c) { c.m_currentPassword.clear(); }

    // Account and session.
    static void validateSession(LauncherController &c, std::function<void(bool)> completion, bool silent)
    {
        c.validateSession(std::move(completion), silent);
    }
    static void keepAliveTick(LauncherController &c) { c.onSessionKeepAliveTick(); }
    static void hardwareReportTick(LauncherController &c) { c.onHardwareReportTick(); }
    static const QTimer &hardwareReportTimer(const LauncherController &c) { return c.m_hardwareReportTimer; }
    static void setBusy(LauncherController &c, bool busy) { c.m_busy = busy; }
    static void setHardwareSummaryReady(LauncherController &c, bool ready) { c.m_hardwareSummaryReady = ready; }
    static bool gameSaveCleanupRunning(const LauncherController &c) { return c.m_gameSaveCleanupWatcher.isRunning(); }
    static QNetworkAccessManager &network(LauncherController &c) { return c.m_network; }
    static const PlatformRequests &requests(const LauncherController &c) { return c.m_requests; }
    // No reply of the controller's own network is still on its way.
    static bool networkIdle(LauncherController &c)
    {
        const QList<QNetworkReply *> replies = c.m_network.findChildren<QNetworkReply *>();
        return std::all_of(replies.begin(), replies.end(), [](const QNetworkReply *reply) { return reply->isFinished(); });
    }

    // Requests made on the controller's access manager whose replies it has
    // not handled yet.
    static int openReplies(LauncherController &c) { return TestSupport::openReplies(c.m_network); }
    // Waits until the controller has handled the reply to every request it
    // made, however long a loaded machine takes.
    static bool waitForRepliesHandled(LauncherController &c) { return TestSupport::waitForRepliesHandled(c.m_network); }

    // The creator page's converter preparation and its hand-over to the
    // standby have both run. Only "finished" tells: a hand-over still queued
    // for the event loop has not started, and a future that has not started
    // reads as not valid; one never asked for reads as finished.
    static bool waitForCreatorConverterPrepared(LauncherController &c)
    {
        return QTest::qWaitFor(
            [&c] {
                return c.m_creatorConverterPreparation.isFinished() && c.m_creatorConverterPrepared.isFinished();
            },
            TestSupport::kEventWaitMs);
    }

    // Game release, transfer, install, state and launch.
    static void requestGameRelease(LauncherController &c, std::function<void(bool)> continuation)
    {
        c.requestGameRelease(std::move(continuation));
    }
    static void refreshGameState(LauncherController &c, bool resolved) { c.refreshGameState(resolved); }
    static void setGameFileDownload(LauncherController &c, const QString &path, qint64 received, qint64 total)
    {
        c.setGameFileDownload(path, received, total);
    }
    static bool contentUpdateRunning(const LauncherController &c) { return c.m_contentUpdateCancel != nullptr; }
    static bool installTaskRunning(const LauncherController &c) { return c.m_gameInstallWatcher.isRunning(); }
    static QString gameDirectory(const LauncherController &c) { return c.gameDirectory(); }
    static QString dataRoot(const LauncherController &c) { return c.dataRootPath(); }
    static QString downloadDirectory(const LauncherController &c) { return c.downloadDirectory(); }
    static void setEnvironmentCheckedNow(LauncherController &c) { c.m_environmentCheckedTime = QDateTime::currentDateTime(); }
    // Launcher self-update, system check and firewall.
    static void setLauncherProgram(LauncherController &c, const QString &path) { c.m_launcherProgramOverride = path; }
    static void setQuitHandler(LauncherController &c, std::function<void()> quit) { c.m_quitApplication = std::move(quit); }
    static QString updateStagingDirectory(const LauncherController &c) { return c.updateStagingDirectory; }
    static QString updatePayloadRoot(const LauncherController &c) { return c.updatePayloadRoot; }
    static bool environmentRunning(const LauncherController &c) { return c.m_environmentWatcher.isRunning(); }
    static bool startUpWorkScheduled(const LauncherController &c) { return c.m_startUpWorkScheduled; }
    static void refreshSystemRequirementsIfStale(LauncherController &c) { c.refreshSystemRequirementsIfStale(); }
    static void ensureGameFirewallAccess(LauncherController &c, bool forgetDeclined, std::function<void()> next)
    {
        c.ensureGameFirewallAccess(forgetDeclined, std::move(next));
    }
    static QString gameExecutablePath(const LauncherController &c) { return c.gameExecutablePath(); }

    static void setOfflineMode(LauncherController &c, bool offline) { c.m_offlineMode = offline; }
    static void applyOfflineCatalog(LauncherController &c) { c.applyOfflineCatalog(); }

    // Terrain maps.
    static void setUserId(LauncherController &c, const QString &userId) { c.m_userId = userId; }

    // Player centre.
    static void refreshOnlineData(LauncherController &c) { c.refreshOnlineData(); }
    // The game process ended as the game ends it.
    static void gameExited(LauncherController &c) { c.onGameFinished(0, QProcess::NormalExit); }
    static PlayerDrafts &drafts(LauncherController &c) { return c.m_drafts; }
    static void clearOnlineData(LauncherController &c) { c.clearOnlineData(); }
    static void claimEarnedVouchers(LauncherController &c, std::function<void(bool)> completion, bool automatic,
                                    int attempt)
    {
        c.claimEarnedVouchers(std::move(completion), automatic, attempt);
    }
    static bool applyQuizVoucherReward(LauncherController &c, const QJsonObject &data)
    {
        return c.applyQuizVoucherReward(data);
    }
    static bool earnedVoucherClaimInFlight(const LauncherController &c) { return c.m_earnedVoucherClaimInFlight; }
    // A claim that is in flight and never ends.
    static void holdEarnedVoucherClaim(LauncherController &c) { c.m_earnedVoucherClaimInFlight = true; }
    static void setClaimRepostInterval(LauncherController &c, int ms) { c.m_claimRepostIntervalMs = ms; }
    // Node editor.
    static NodeEditorLocalServer &nodeEditorServer(LauncherController &c) { return c.m_nodeEditorServer; }
    static void setSessionExpiresAt(LauncherController &c, const QDateTime &expiresAt) { c.m_sessionExpiresAt = expiresAt; }
    static void refreshNodeEditorAccess(LauncherController &c) { c.refreshNodeEditorAccess(); }
    static void requestCreatorStatus(LauncherController &c) { c.requestCreatorStatus(); }
    static void beginCreatorUpload(LauncherController &c, const CreatorPackageInspection &inspection)
    {
        c.beginCreatorUpload(inspection);
    }
    static const QTimer &nodeEditorAccessTimer(const LauncherController &c) { return c.m_nodeEditorAccessTimer; }
    static const QTimer &platformFetchRetryTimer(const LauncherController &c) { return c.m_platformFetchRetryTimer; }
    static const QTimer &platformAckTimer(const LauncherController &c) { return c.m_platformAckTimer; }
    static QDateTime nodeEditorExpiresAt(const LauncherController &c) { return c.m_nodeEditorExpiresAt; }
    static void setNodeEditorExpiresAt(LauncherController &c, const QDateTime &at) { c.m_nodeEditorExpiresAt = at; }
    static QUrl nodeEditorRemoteWsUrl(const LauncherController &c) { return c.m_nodeEditorRemoteWsUrl; }
    static QString nodeEditorRemoteTicket(const LauncherController &c) { return c.m_nodeEditorRemoteTicket; }
    static int pendingPlatformAcks(const LauncherController &c) { return int(c.m_pendingPlatformAcks.size()); }

    // Workshop.
    static void setWorkshopCanUpload(LauncherController &c, bool canUpload) { c.m_workshopCanUpload = canUpload; }
    static void refreshWorkshopStorage(LauncherController &c) { c.refreshWorkshopStorage(); }
    static void setWorkshopModsFolderError(LauncherController &c, const QString &text)
    {
        c.m_workshopModsFolderError = text;
    }
    static void setCreatorPackage(LauncherController &c, bool ready, const QString &path)
    {
        c.m_creatorPackageReady = ready;
        c.m_creatorPackagePath = path;
    }
    static bool workshopDownloadInFlight(const LauncherController &c) { return c.m_workshopDownloadReply != nullptr; }
    static bool workshopInstallRunning(const LauncherController &c) { return c.m_workshopInstallWatcher.isRunning(); }
    static QString workshopPackagePath(const LauncherController &c) { return c.m_pendingWorkshopInstall.packagePath; }
};

namespace ControllerTest {

// The launcher asks the platform for its own update 800 ms after it starts
// unless the registry value says no. Tests switch that off, so no controller
// talks to a server the test did not start; a test that wants the check turns
// it on again.
inline void disableAutomaticUpdateCheck()
{
    RegistryStore registry;
    registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    registry.sync();
}

// Points every INI settings file of this process into the given folder and
// gives the process the launcher's identity.
inline void isolateSettings(const QTemporaryDir &folder)
{
    // Requests of a test without a server of its own end at a closed port on
    // this machine, never at the maker's platform.
    if (!qEnvironmentVariableIsSet("TARSENN_PLATFORM_ORIGIN"))
        qputenv("TARSENN_PLATFORM_ORIGIN", "https://127.0.0.1:9");
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.3.64"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder.path());
    SettingsFile::setFolder(folder.path());
    RegistryStore::setDefaultFilePath(folder.filePath(QStringLiteral("registry.ini")));
    disableAutomaticUpdateCheck();
}

// Empties the launcher's settings file (and the creator tools' one) and the
// registry stand-in, which then holds only the switched-off update check.
inline void clearSettings()
{
    QFile::remove(RegistryStore::defaultFilePath());
    disableAutomaticUpdateCheck();
    for (const char *application : {"KestrafenLauncher", "CalderwickCreatorTools"}) {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ostrel"),
                           QString::fromLatin1(application));
        settings.clear();
        settings.sync();
    }
}

// While it lives, no file of this process can grow: the file size limit is
// 0 and the signal it would raise is ignored, so every write to a file fails
// as on a full disk while reading goes on as before. It stops every writer of
// the process, so keep it around the one call under test.
class FileWriteBlocker
{
public:
    FileWriteBlocker()
    {
        m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit blocked = m_previous;
        blocked.rlim_cur = 0;
        m_active = ::setrlimit(RLIMIT_FSIZE, &blocked) == 0;
    }
    ~FileWriteBlocker()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::signal(SIGXFSZ, m_previousHandler);
    }
    FileWriteBlocker(const FileWriteBlocker &) = delete;
    FileWriteBlocker &operator=(const FileWriteBlocker &) = delete;
    bool isActive() const { return m_active; }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

// Writes values into the settings file of the current application name.
inline void writeSettings(const QVariantMap &values)
{
    QSettings settings;
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

} // namespace ControllerTest
