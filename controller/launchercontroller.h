#pragma once

#include "controller/accountapilog.h"
#include "controller/accountreply.h"
#include "controller/installedmods.h"
#include "controller/accountstate.h"
#include "controller/catalogstate.h"
#include "controller/creatorstate.h"
#include "controller/creatorimportstate.h"
#include "controller/creatorlocalteststate.h"
#include "controller/feedbackstate.h"
#include "controller/firewallstate.h"
#include "controller/gameinstallstate.h"
#include "controller/gridvouchersstate.h"
#include "controller/launcherupdatestate.h"
#include "controller/lumvexstate.h"
#include "controller/nodeeditorstate.h"
#include "controller/onlinedatastate.h"
#include "controller/platformmessagesstate.h"
#include "controller/playerdataresetstate.h"
#include "controller/playernamestate.h"
#include "controller/playertestersstate.h"
#include "controller/preferencesstate.h"
#include "controller/quizstate.h"
#include "controller/quizcontributionsstate.h"
#include "controller/registrationstate.h"
#include "controller/systemcheckstate.h"
#include "controller/terrainmapsstate.h"
#include "controller/workshopstate.h"
#include "net/platformnetworkaccess.h"
#include "net/platformrequests.h"
#include "platform/settingsfile.h"
#include "controller/usageevents.h"
#include "creator/creatorassetimportresult.h"
#include "creator/sourcepackage.h"
#include "install/gamecontentsource.h"
#include "install/gamesavedatacleanupreport.h"
#include "install/installresult.h"
#include "install/modpackageinstaller.h"
#include "install/lumvexpackage.h"
#include "install/packagedescriptor.h"
#include "install/packagedownload.h"
#include "install/launcherupdateinfo.h"
#include "install/systemenvironmentresult.h"
#include "servers/lumvexlocalserver.h"
#include "servers/nodeeditorlocalserver.h"
#include "services/communitylevelsservice.h"
#include "services/creatorapplicationservice.h"
#include "services/dlcstoreservice.h"
#include "services/playerdrafts.h"
#include "services/recruitmentservice.h"
#include "services/revenuewalletservice.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class LanguageService;
class QFile;
class QNetworkReply;
class Sha256;
struct CreatorLocalTestResult;

// The one object behind the interface. QML reads its properties (all
// read-only), calls its invokable methods and listens to its change signals.
// The core lives in launchercontroller.cpp; every feature area keeps its
// members in its own source file under controller/.
class LauncherController : public QObject,
                           private PreferencesState,
                           private AccountState,
                           private PlayerNameState,
                           private RegistrationState,
                           private PlayerDataResetState,
                           private SystemCheckState,
                           private GameInstallState,
                           private FirewallState,
                           private LauncherUpdateState,
                           private CatalogState,
                           private LumvexState,
                           private WorkshopState,
                           private TerrainMapsState,
                           private NodeEditorState,
                           private CreatorState,
                           private CreatorImportState,
                           private CreatorLocalTestState,
                           private OnlineDataState,
                           private GridVouchersState,
                           private PlayerTestersState,
                           private QuizState,
                           private QuizContributionsState,
                           private FeedbackState,
                           private PlatformMessagesState
{
    Q_OBJECT

    // Core constants.
    Q_PROPERTY(bool platformTools READ platformTools CONSTANT)
    Q_PROPERTY(QString launcherDisplayName READ launcherDisplayName CONSTANT)
    Q_PROPERTY(QString launcherVersion READ launcherVersion CONSTANT)
    Q_PROPERTY(bool packagedInstall READ packagedInstall CONSTANT)
    Q_PROPERTY(QVariantList windowSizePresets READ windowSizePresets CONSTANT)
    Q_PROPERTY(QObject *creatorApplication READ creatorApplication CONSTANT)
    Q_PROPERTY(QObject *levels READ levels CONSTANT)
    Q_PROPERTY(QObject *revenueWallet READ revenueWallet CONSTANT)
    Q_PROPERTY(QObject *recruitment READ recruitment CONSTANT)
    Q_PROPERTY(QObject *dlc READ dlc CONSTANT)
    // What the signed-in player typed on a page or dialog and has not sent.
    Q_PROPERTY(QObject *drafts READ drafts CONSTANT)

    // --- Store page (storepage.cpp).
    Q_PROPERTY(QString dlcIntroductionUrl READ dlcIntroductionUrl CONSTANT)

    // Shared status lines (utilities.cpp).
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool errorTextOnItsPage READ errorTextOnItsPage NOTIFY stateChanged)

    // Interface language (language.cpp).
    Q_PROPERTY(QString language READ language NOTIFY stateChanged)

    // Local-network sharing settings and state (lumvex.cpp).
    Q_PROPERTY(bool lanEnabled READ lanEnabled NOTIFY stateChanged)
    Q_PROPERTY(int lanPort READ lanPort NOTIFY stateChanged)
    Q_PROPERTY(bool lanRunning READ lanRunning NOTIFY stateChanged)
    Q_PROPERTY(QString lanUrl READ lanUrl NOTIFY stateChanged)

    // Lumvex applications: library, cloud, installs and launch (lumvex*.cpp).
    Q_PROPERTY(bool lumvexBusy READ lumvexBusy NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexProgress READ lumvexProgress NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexStatus READ lumvexStatus NOTIFY lumvexChanged)
    Q_PROPERTY(bool lumvexStatusFailed READ lumvexStatusFailed NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexTransferText READ lumvexTransferText NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexDataPath READ lumvexDataPath NOTIFY lumvexChanged)
    Q_PROPERTY(bool lumvexRuntimeReady READ lumvexRuntimeReady NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexPendingPackageCount READ lumvexPendingPackageCount NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexLocalApplications READ lumvexLocalApplications NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexLocalCategories READ lumvexLocalCategories NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexCloudResources READ lumvexCloudResources NOTIFY lumvexChanged)
    Q_PROPERTY(QVariantList lumvexCloudCategories READ lumvexCloudCategories NOTIFY lumvexChanged)
    // The filters the two lists were last filtered by, as the views sent
    // them, so that every view shows what the lists are filtered by.
    Q_PROPERTY(QString lumvexLocalSearch READ lumvexLocalSearch NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexLocalCategory READ lumvexLocalCategory NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexLocalSort READ lumvexLocalSort NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexCloudSearch READ lumvexCloudSearch NOTIFY lumvexChanged)
    Q_PROPERTY(int lumvexCloudCategoryId READ lumvexCloudCategoryId NOTIFY lumvexChanged)
    Q_PROPERTY(QString lumvexCloudPlatform READ lumvexCloudPlatform NOTIFY lumvexChanged)

    // Account and session (account.cpp).
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY stateChanged)
    Q_PROPERTY(QString username READ username NOTIFY stateChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString accountInitials READ accountInitials NOTIFY stateChanged)
    // True while displayName is the launcher's own stand-in, not a player's
    // name: the interface shows that one translated, a real name as sent.
    Q_PROPERTY(bool displayNamePlaceholder READ displayNamePlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString balance READ balance NOTIFY stateChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY stateChanged)
    Q_PROPERTY(QString userLogo READ userLogo NOTIFY stateChanged)
    Q_PROPERTY(bool userApplicationEnabled READ userApplicationEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString userDeviceId READ userDeviceId NOTIFY stateChanged)
    Q_PROPERTY(int userDeviceLimit READ userDeviceLimit NOTIFY stateChanged)
    Q_PROPERTY(int userBoundDeviceCount READ userBoundDeviceCount NOTIFY stateChanged)
    Q_PROPERTY(QVariantList userBoundDevices READ userBoundDevices NOTIFY stateChanged)
    Q_PROPERTY(int userUsageCount READ userUsageCount NOTIFY stateChanged)
    Q_PROPERTY(QString userFirstUsed READ userFirstUsed NOTIFY stateChanged)
    Q_PROPERTY(QString userLastUsed READ userLastUsed NOTIFY stateChanged)
    Q_PROPERTY(bool sessionConflict READ sessionConflict NOTIFY stateChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword NOTIFY stateChanged)
    Q_PROPERTY(bool automaticLogin READ automaticLogin NOTIFY stateChanged)
    Q_PROPERTY(QString rememberedUsername READ rememberedUsername NOTIFY stateChanged)
    Q_PROPERTY(QString rememberedPassword READ rememberedPassword NOTIFY stateChanged)
    Q_PROPERTY(QString sessionExpiresText READ sessionExpiresText NOTIFY stateChanged)

    // Player name (playername.cpp).
    Q_PROPERTY(bool playerNameBusy READ playerNameBusy NOTIFY playerNameChanged)
    Q_PROPERTY(bool playerNameFirstChangeAvailable READ playerNameFirstChangeAvailable NOTIFY playerNameChanged)
    Q_PROPERTY(bool playerNamePromptRequired READ playerNamePromptRequired NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequestStatus READ playerNameRequestStatus NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequested READ playerNameRequested NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameRequestSubmittedAt READ playerNameRequestSubmittedAt NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameAdminNote READ playerNameAdminNote NOTIFY playerNameChanged)
    Q_PROPERTY(QString playerNameStatus READ playerNameStatus NOTIFY playerNameChanged)

    // Registration (registration.cpp).
    Q_PROPERTY(bool registrationBusy READ registrationBusy NOTIFY registrationChanged)
    Q_PROPERTY(bool registrationCodeSent READ registrationCodeSent NOTIFY registrationChanged)
    Q_PROPERTY(QString registrationStatus READ registrationStatus NOTIFY registrationChanged)
    Q_PROPERTY(QString registrationError READ registrationError NOTIFY registrationChanged)

    // Player data reset (playerdatareset.cpp).
    Q_PROPERTY(bool playerDataResetBusy READ playerDataResetBusy NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetSucceeded READ playerDataResetSucceeded NOTIFY playerDataResetChanged)
    Q_PROPERTY(QString playerDataResetStatus READ playerDataResetStatus NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetServerSucceeded READ playerDataResetServerSucceeded NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetServerIncomplete READ playerDataResetServerIncomplete NOTIFY playerDataResetChanged)
    Q_PROPERTY(bool playerDataResetLocalRetryAvailable READ playerDataResetLocalRetryAvailable
                   NOTIFY playerDataResetChanged)

    // Appearance and window size (preferences.cpp).
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(int fontScalePercent READ fontScalePercent NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowWidth READ minimumWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowHeight READ minimumWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowWidth READ defaultWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowHeight READ defaultWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int windowWidth READ windowWidth NOTIFY windowSizeChanged)
    Q_PROPERTY(int windowHeight READ windowHeight NOTIFY windowSizeChanged)
    Q_PROPERTY(bool rememberWindowSize READ rememberWindowSize NOTIFY windowSizeChanged)

    // Workshop (workshop*.cpp).
    Q_PROPERTY(QVariantList workshopFavoriteIds READ workshopFavoriteIds NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopVisible READ workshopVisible NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopBusy READ workshopBusy NOTIFY workshopChanged)
    // An install (grant, download, install), upload or creator upload runs;
    // a list load alone does not count.
    Q_PROPERTY(bool workshopActionRunning READ workshopActionRunning NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopCanUpload READ workshopCanUpload NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopNeedsRecharge READ workshopNeedsRecharge NOTIFY workshopChanged)
    Q_PROPERTY(int workshopProgress READ workshopProgress NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopFilter READ workshopFilter NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopStatus READ workshopStatus NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopOutcome READ workshopOutcome NOTIFY workshopChanged)
    Q_PROPERTY(bool workshopOutcomeFailed READ workshopOutcomeFailed NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopCreatorStatus READ workshopCreatorStatus NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList workshopItems READ workshopItems NOTIFY workshopChanged)
    Q_PROPERTY(QString modsInstallPath READ modsInstallPath NOTIFY workshopChanged)
    Q_PROPERTY(qint64 workshopModsBytes READ workshopModsBytes NOTIFY workshopChanged)
    Q_PROPERTY(qint64 workshopFreeBytes READ workshopFreeBytes NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopModsFolderError READ workshopModsFolderError NOTIFY workshopChanged)

    // Game release, transfer, install, state and launch (gamerelease.cpp,
    // gamedownload.cpp, gameinstall.cpp, gamestate.cpp, gamelaunch.cpp).
    Q_PROPERTY(bool gameInstalled READ gameInstalled NOTIFY stateChanged)
    Q_PROPERTY(bool gameRunning READ gameRunning NOTIFY stateChanged)
    Q_PROPERTY(QString installPath READ installPath NOTIFY stateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString gameStateText READ gameStateText NOTIFY stateChanged)
    // Launcher self-update (launcherupdate.cpp).
    Q_PROPERTY(bool launcherUpdateChecking READ launcherUpdateChecking NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateAvailable READ launcherUpdateAvailable NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateMandatory READ launcherUpdateMandatory NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherLatestVersion READ launcherLatestVersion NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateTitle READ launcherUpdateTitle NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateDescription READ launcherUpdateDescription NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdatePublishedAt READ launcherUpdatePublishedAt NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateDownloading READ launcherUpdateDownloading NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateExtracting READ launcherUpdateExtracting NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateReady READ launcherUpdateReady NOTIFY launcherUpdateChanged)
    Q_PROPERTY(int launcherUpdateProgress READ launcherUpdateProgress NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateStatus READ launcherUpdateStatus NOTIFY launcherUpdateChanged)

    // System requirements check (systemcheck.cpp).
    Q_PROPERTY(bool environmentBusy READ environmentBusy NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentCanRun READ environmentCanRun NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentStatus READ environmentStatus NOTIFY environmentChanged)
    Q_PROPERTY(QVariantList environmentItems READ environmentItems NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentCheckedAt READ environmentCheckedAt NOTIFY environmentChanged)
    Q_PROPERTY(QString cpuModel READ cpuModel NOTIFY environmentChanged)
    Q_PROPERTY(QString cpuPerformanceLevel READ cpuPerformanceLevel NOTIFY environmentChanged)

    // Game firewall check and repair (firewall.cpp).
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallChanged)
    Q_PROPERTY(QString firewallStatus READ firewallStatus NOTIFY firewallChanged)

    // Node editor (nodeeditor.cpp).
    Q_PROPERTY(bool nodeEditorVisible READ nodeEditorVisible NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorAuthorized READ nodeEditorAuthorized NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorBusy READ nodeEditorBusy NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorRuntimeReady READ nodeEditorRuntimeReady NOTIFY nodeEditorChanged)
    Q_PROPERTY(QString nodeEditorStatus READ nodeEditorStatus NOTIFY nodeEditorChanged)
    Q_PROPERTY(QStringList nodeEditorAccessModes READ nodeEditorAccessModes NOTIFY nodeEditorChanged)
    Q_PROPERTY(int nodeEditorPendingOfflineCommands READ nodeEditorPendingOfflineCommands NOTIFY nodeEditorChanged)

    // Game state and primary action (gamestate.cpp).
    Q_PROPERTY(QString primaryActionText READ primaryActionText NOTIFY stateChanged)
    Q_PROPERTY(QString primaryActionSubtitle READ primaryActionSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool reinstallEnabled READ reinstallEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString gameReleaseId READ gameReleaseId NOTIFY stateChanged)
    Q_PROPERTY(QString gameReleaseChannel READ gameReleaseChannel NOTIFY stateChanged)
    Q_PROPERTY(QString gameReleaseChannelText READ gameReleaseChannelText NOTIFY stateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY stateChanged)
    Q_PROPERTY(QString localVersion READ localVersion NOTIFY stateChanged)
    Q_PROPERTY(QString downloadSizeText READ downloadSizeText NOTIFY stateChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY stateChanged)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY stateChanged)
    Q_PROPERTY(QString transferText READ transferText NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(QString gameFileDownloadPath READ gameFileDownloadPath NOTIFY gameFileDownloadChanged)
    Q_PROPERTY(QString gameFileDownloadDetail READ gameFileDownloadDetail NOTIFY gameFileDownloadChanged)
    Q_PROPERTY(bool gameLaunchBusy READ gameLaunchBusy NOTIFY stateChanged)
    Q_PROPERTY(QString gameLaunchStatus READ gameLaunchStatus NOTIFY stateChanged)
    Q_PROPERTY(QString appDescription READ appDescription NOTIFY stateChanged)
    Q_PROPERTY(QString appId READ appId NOTIFY stateChanged)

    // Application catalogue (catalog.cpp, catalogue.cpp, catalogueapps.cpp).
    Q_PROPERTY(QVariantList applicationCategories READ applicationCategories NOTIFY applicationsChanged)
    Q_PROPERTY(bool applicationsBusy READ applicationsBusy NOTIFY applicationsChanged)
    Q_PROPERTY(QString applicationsStatus READ applicationsStatus NOTIFY applicationsChanged)
    Q_PROPERTY(QString activeApplicationCategory READ activeApplicationCategory NOTIFY applicationsChanged)
    Q_PROPERTY(int applicationProgress READ applicationProgress NOTIFY applicationsChanged)
    Q_PROPERTY(QString applicationTransferText READ applicationTransferText NOTIFY applicationsChanged)
    Q_PROPERTY(QVariantList otherApplications READ otherApplications NOTIFY applicationCatalogChanged)

    // Player centre online data (onlinedata.cpp, rankings.cpp, versionnotes.cpp,
    // accountsummary.cpp, withdrawablegold.cpp).
    Q_PROPERTY(bool gameProfileLoaded READ gameProfileLoaded NOTIFY onlineDataChanged)
    Q_PROPERTY(bool hasCloudSave READ hasCloudSave NOTIFY onlineDataChanged)
    Q_PROPERTY(int playerLevel READ playerLevel NOTIFY onlineDataChanged)
    Q_PROPERTY(int playerRank READ playerRank NOTIFY onlineDataChanged)
    Q_PROPERTY(int completedMissions READ completedMissions NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rechargeGoldBalance READ rechargeGoldBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(QString withdrawableGoldBalance READ withdrawableGoldBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(bool withdrawableGoldBusy READ withdrawableGoldBusy NOTIFY onlineDataChanged)
    Q_PROPERTY(QString campaignVoucherBalance READ campaignVoucherBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(QString gameBalance READ gameBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(QString outstandingLoanPrincipal READ outstandingLoanPrincipal NOTIFY onlineDataChanged)
    Q_PROPERTY(QString playerDebtStatus READ playerDebtStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QString lifetimeRevenue READ lifetimeRevenue NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudGameDate READ cloudGameDate NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudPlayTime READ cloudPlayTime NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudStatusText READ cloudStatusText NOTIFY onlineDataChanged)
    Q_PROPERTY(QString cloudProgressDetail READ cloudProgressDetail NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantMap gameDashboard READ gameDashboard NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList rankings READ rankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rankingsStatus READ rankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList authorRankings READ authorRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString authorRankingsStatus READ authorRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList debtRankings READ debtRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString debtRankingsStatus READ debtRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList complaintRankings READ complaintRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString complaintRankingsStatus READ complaintRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QString complaintTickerText READ complaintTickerText NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerSalesRankings READ powerSalesRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerIncomeRankings READ powerIncomeRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString powerSellerRankingsStatus READ powerSellerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadOperatingRankings READ loadOperatingRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadProfitRankings READ loadProfitRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadEfficiencyRankings READ loadEfficiencyRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString loadPlayerRankingsStatus READ loadPlayerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList versions READ versions NOTIFY onlineDataChanged)

    // Earned grid vouchers (gridvouchers.cpp).
    Q_PROPERTY(QString earnedVoucherPending READ earnedVoucherPending NOTIFY gridWalletChanged)
    Q_PROPERTY(QString earnedVoucherStatus READ earnedVoucherStatus NOTIFY gridWalletChanged)
    Q_PROPERTY(QString gridVoucherBalance READ gridVoucherBalance NOTIFY gridWalletChanged)
    Q_PROPERTY(QString pendingGridVoucherBalance READ pendingGridVoucherBalance NOTIFY gridWalletChanged)
    Q_PROPERTY(double tarsennToGridRatio READ tarsennToGridRatio NOTIFY gridWalletChanged)
    Q_PROPERTY(bool gridTransferEnabled READ gridTransferEnabled NOTIFY gridWalletChanged)
    Q_PROPERTY(double gridTransferMin READ gridTransferMin NOTIFY gridWalletChanged)
    Q_PROPERTY(double gridTransferMax READ gridTransferMax NOTIFY gridWalletChanged)
    Q_PROPERTY(bool gridTransferBusy READ gridTransferBusy NOTIFY gridWalletChanged)
    Q_PROPERTY(QString gridTransferStatus READ gridTransferStatus NOTIFY gridWalletChanged)
    Q_PROPERTY(QVariantList gridTransferUsers READ gridTransferUsers NOTIFY gridWalletChanged)
    Q_PROPERTY(QVariantList gridTransferHistory READ gridTransferHistory NOTIFY gridWalletChanged)

    // Player testers (playertesters.cpp).
    Q_PROPERTY(bool playerTestersBusy READ playerTestersBusy NOTIFY playerTestersChanged)
    Q_PROPERTY(QString playerTestersStatus READ playerTestersStatus NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantList playerTesters READ playerTesters NOTIFY playerTestersChanged)
    Q_PROPERTY(int playerTesterMyRank READ playerTesterMyRank NOTIFY playerTestersChanged)
    Q_PROPERTY(bool currentPlayerTester READ currentPlayerTester NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantMap testerReward READ testerReward NOTIFY playerTestersChanged)
    Q_PROPERTY(bool testerRewardsEnabled READ testerRewardsEnabled NOTIFY playerTestersChanged)

    // Terrain maps (terrainmaps.cpp).
    Q_PROPERTY(QVariantList terrainMaps READ terrainMaps NOTIFY terrainMapsChanged)
    Q_PROPERTY(int terrainMapsLimit READ terrainMapsLimit NOTIFY terrainMapsChanged)
    Q_PROPERTY(bool terrainMapsBusy READ terrainMapsBusy NOTIFY terrainMapsChanged)
    Q_PROPERTY(QString terrainMapsStatus READ terrainMapsStatus NOTIFY terrainMapsChanged)

public:
    // With deferStartUpWork, the checks and services the sign-in screen does
    // not show (system check, local-network sharing, launcher update check)
    // wait for startDeferredStartUpWork(), so they do not compete with the
    // window's first frame.
    LauncherController(LanguageService *language, QObject *parent, bool platformTools, bool deferStartUpWork = false);
    ~LauncherController() override;
    // Schedules the deferred start-up work; once only, later calls do nothing.
    void startDeferredStartUpWork();

    // --- Core -------------------------------------------------------------
    bool platformTools() const { return m_platformTools; }
    QString launcherDisplayName() const;
    QString launcherVersion() const;
    bool packagedInstall() const;
    QObject *creatorApplication() const;
    QObject *levels() const;
    QObject *revenueWallet() const;
    QObject *recruitment() const;
    QObject *dlc() const;
    QObject *drafts() const;
    // Store page (storepage.cpp): the platform's web page that introduces the
    // downloadable content, opened through openExternalUrl.
    QString dlcIntroductionUrl() const;

    // Reloads everything that depends on the signed-in account.
    Q_INVOKABLE void refreshAll();

    // --- Utilities (utilities.cpp) -----------------------------------------
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }
    // Whether the error text is a failure its own page shows (the Lumvex
    // page's status line), so that the general error line leaves it there.
    bool errorTextOnItsPage() const { return !m_errorText.isEmpty() && m_errorText == m_lumvexFailure; }

    void setBusy(bool busy, const QString &status);
    void setErrorText(const QString &text);
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void copyText(const QString &text);
    Q_INVOKABLE void openExternalUrl(const QString &url);
    // An image address from a platform reply as the interface may load it;
    // empty (the placeholder shows) for anything but https or the loopback
    // development origin.
    Q_INVOKABLE QString remoteImageUrl(const QVariant &value) const;
    Q_INVOKABLE void openOfficialWebsite();

    // The folder every game, catalogue and Lumvex path derives from.
    QString dataRootPath() const;
    QString downloadDirectory() const;

    // --- Interface language (language.cpp) ---------------------------------
    // The translation service's language; "zh-CN" without a service.
    QString language() const;
    Q_INVOKABLE void setLanguage(const QString &code);

    // --- Appearance and window size (preferences.cpp) ----------------------
    QString theme() const { return m_theme; }
    int fontScalePercent() const { return m_fontScalePercent; }
    int minimumWindowWidth() const;
    int minimumWindowHeight() const;
    int defaultWindowWidth() const;
    int defaultWindowHeight() const;
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }
    bool rememberWindowSize() const { return m_rememberWindowSize; }
    QVariantList windowSizePresets() const;

    Q_INVOKABLE void setTheme(const QString &theme);
    Q_INVOKABLE void setFontScalePercent(int percent);
    Q_INVOKABLE void applyWindowSize(int width, int height);
    Q_INVOKABLE void rememberCurrentWindowSize(int width, int height);
    // The size the window took, called while it answers windowSizeRequested:
    // where the screen's free area cut the request, the confirmation names
    // the size the window has.
    Q_INVOKABLE void windowSizeShown(int width, int height);
    Q_INVOKABLE void setRememberWindowSize(bool remember);
    Q_INVOKABLE void resetWindowSize();

    // The allowed font scale (100, 115, 130) closest to a percent; a tie goes
    // to the lower step.
    static int nearestFontScale(int percent);

    // --- Platform requests (PlatformRequests, AccountApiLog) ----------------
    QNetworkReply *getPlatformUrl(const QString &target) const { return m_requests.getPlatformUrl(target); }
    QJsonObject accountAuthFields() const { return m_requests.accountAuthFields(); }
    QNetworkReply *postAccountApi(const QString &path, const QJsonObject &body,
                                  PlatformRequests::ReplyScope scope = PlatformRequests::ReplyScope::Session) const
    {
        return m_requests.postAccountApi(path, body, scope);
    }
    QNetworkReply *postFeatureApi(const QString &path, const QJsonObject &body) const
    {
        return m_requests.postFeatureApi(path, body);
    }
    QUrl apiUrl(const QString &path, bool withUserId) const { return m_requests.apiUrl(path, withUserId); }
    QNetworkRequest apiRequest(const QUrl &url) const { return m_requests.apiRequest(url); }
    // {"launcherUserId", "launcherUsername", "surface": "launcher"}: the start
    // of every body that a child service sends through its requester.
    QJsonObject platformIdentityFields() const { return m_requests.platformIdentityFields(); }
    static void armReplyDeadline(QNetworkReply *reply, int msecs) { PlatformRequests::armReplyDeadline(reply, msecs); }
    static bool isRequestDeadlineExpired(const QNetworkReply *reply)
    {
        return PlatformRequests::isRequestDeadlineExpired(reply);
    }
    static QByteArray userAgent() { return PlatformRequests::userAgent(); }
    QJsonObject clientInfo() const { return PlatformRequests::clientInfo(m_hardwareSummary); }
    void logAccountApi(const QString &operation, const QNetworkReply *reply, const QByteArray &body,
                       const AccountReply &parsed) const
    {
        m_accountLog.logAccountApi(operation, reply, body, parsed);
    }

    // --- Account and session (account.cpp) ---------------------------------
    bool loggedIn() const { return m_loggedIn; }
    bool offlineMode() const { return m_offlineMode; }
    QString username() const { return m_username; }
    QString userId() const { return m_userId; }
    QString displayName() const;
    QString accountInitials() const;
    bool displayNamePlaceholder() const;
    QString email() const { return m_email; }
    QString balance() const { return m_balance; }
    QString avatarUrl() const { return m_avatarUrl; }
    QString userLogo() const { return m_userLogo; }
    bool userApplicationEnabled() const { return m_userApplicationEnabled; }
    QString userDeviceId() const { return m_userDeviceId; }
    int userDeviceLimit() const { return m_userDeviceLimit; }
    int userBoundDeviceCount() const { return m_userBoundDeviceCount; }
    QVariantList userBoundDevices() const { return m_userBoundDevices; }
    int userUsageCount() const { return m_userUsageCount; }
    QString userFirstUsed() const { return m_userFirstUsed; }
    QString userLastUsed() const { return m_userLastUsed; }
    bool sessionConflict() const { return m_sessionConflict; }
    bool rememberPassword() const { return m_rememberPassword; }
    bool automaticLogin() const { return m_automaticLogin; }
    QString rememberedUsername() const { return m_rememberedUsername; }
    QString rememberedPassword() const { return m_rememberedPassword; }
    QString sessionExpiresText() const;
    // The end of the session as the server gave it (UTC); invalid when unknown.
    QDateTime sessionExpiresAt() const { return m_sessionExpiresAt; }
    // The catalogue's menu classification of the signed-in account.
    QString menuClassification() const { return m_menuClassification; }
    // Raised by every session end; replies captured under an older value are
    // dropped by the features that send them.
    quint64 sessionGeneration() const { return m_sessionGeneration; }

    Q_INVOKABLE void login(const QString &username, const QString &password, bool rememberPassword,
                           bool automaticLogin);
    Q_INVOKABLE void takeOverSession();
    Q_INVOKABLE void setLoginPreferences(bool rememberPassword, bool automaticLogin);
    Q_INVOKABLE void logout();

    QByteArray launcherDeviceId() const;
    QString launcherDeviceName() const;

    // The bound devices of an account reply as maps for the interface.
    static QVariantList parseBoundDevices(const QJsonValue &value);

    // --- Player name (playername.cpp) ---------------------------------------
    bool playerNameBusy() const { return m_playerNameBusy; }
    bool playerNameFirstChangeAvailable() const { return m_playerNameFirstChangeAvailable; }
    bool playerNamePromptRequired() const { return m_playerNamePromptRequired; }
    QString playerNameRequestStatus() const { return m_playerNameRequestStatus; }
    QString playerNameRequested() const { return m_playerNameRequested; }
    QString playerNameRequestSubmittedAt() const { return m_playerNameRequestSubmittedAt; }
    QString playerNameAdminNote() const { return m_playerNameAdminNote; }
    QString playerNameStatus() const { return m_playerNameStatus; }

    Q_INVOKABLE void refreshPlayerName();
    Q_INVOKABLE void submitPlayerNameChange(const QString &playerName, const QString &reason);

    // --- Registration (registration.cpp) ------------------------------------
    bool registrationBusy() const { return m_registrationBusy; }
    bool registrationCodeSent() const { return m_registrationCodeSent; }
    QString registrationStatus() const { return m_registrationStatus; }
    QString registrationError() const { return m_registrationError; }

    Q_INVOKABLE void requestRegistrationCode(const QString &email);
    Q_INVOKABLE void registerAccount(const QString &username, const QString &email, const QString &password,
                                     const QString &verificationCode);
    Q_INVOKABLE void resetRegistrationState();

    // --- Player data reset (playerdatareset.cpp) ----------------------------
    bool playerDataResetBusy() const { return m_playerDataResetBusy; }
    bool playerDataResetSucceeded() const { return m_playerDataResetSucceeded; }
    QString playerDataResetStatus() const { return m_playerDataResetStatus; }
    bool playerDataResetServerSucceeded() const;
    bool playerDataResetServerIncomplete() const;
    bool playerDataResetLocalRetryAvailable() const;

    Q_INVOKABLE void resetPlayerGameData(const QString &confirmationAccount);

    // --- Local network sharing (lumvex.cpp) --------------------------------
    bool lanEnabled() const { return m_lanEnabled; }
    int lanPort() const { return m_lanPort; }
    bool lanRunning() const;
    QString lanUrl() const;
    Q_INVOKABLE void setLanEnabled(bool enabled);
    Q_INVOKABLE void setLanPort(int port);
    Q_INVOKABLE void copyLanUrl();

    // --- Lumvex applications (lumvex.cpp, lumvexcloud.cpp, lumvexlaunch.cpp)
    bool lumvexBusy() const { return m_lumvexBusy; }
    int lumvexProgress() const { return m_lumvexProgress; }
    QString lumvexStatus() const { return m_lumvexStatus; }
    // Whether lumvexStatus reports a refusal or a failure (the same text is
    // the error text too); any later status clears it.
    bool lumvexStatusFailed() const { return !m_lumvexStatus.isEmpty() && m_lumvexStatus == m_lumvexFailure; }
    QString lumvexTransferText() const { return m_lumvexTransferText; }
    QString lumvexDataPath() const;
    bool lumvexRuntimeReady() const;
    int lumvexPendingPackageCount() const { return int(m_lumvexPendingPackages.size()); }
    QVariantList lumvexLocalApplications() const { return m_lumvexLocalApplications; }
    QVariantList lumvexLocalCategories() const { return m_lumvexLocalCategories; }
    QVariantList lumvexCloudResources() const { return m_lumvexCloudResources; }
    QVariantList lumvexCloudCategories() const { return m_lumvexCloudCategories; }
    QString lumvexLocalSearch() const { return m_lumvexLocalSearch; }
    QString lumvexLocalCategory() const { return m_lumvexLocalCategory; }
    QString lumvexLocalSort() const { return m_lumvexLocalSort; }
    QString lumvexCloudSearch() const { return m_lumvexCloudSearch; }
    int lumvexCloudCategoryId() const { return m_lumvexCloudCategoryId; }
    QString lumvexCloudPlatform() const { return m_lumvexCloudPlatform; }
    Q_INVOKABLE void filterLumvexLocal(const QString &search, const QString &category, const QString &sortBy);
    Q_INVOKABLE void filterLumvexCloud(const QString &search, int categoryId, const QString &platform);
    Q_INVOKABLE void refreshLumvex();
    Q_INVOKABLE void importLumvexPackage(const QUrl &fileUrl);
    Q_INVOKABLE void installPendingLumvexPackages();
    Q_INVOKABLE void deleteLumvexApplication(const QString &path);
    Q_INVOKABLE void openLumvexDataFolder();
    // Opens one installed application's folder; only folders the library lists.
    Q_INVOKABLE void openLumvexApplicationFolder(const QString &path);
    Q_INVOKABLE void launchLumvexApplication(const QString &path);
    Q_INVOKABLE void lumvexResourcePrimaryAction(int resourceId);
    Q_INVOKABLE void cancelLumvexOperation();
    Q_INVOKABLE void openLumvexResourceFolder(int resourceId);

    // --- Workshop (workshop*.cpp) ------------------------------------------
    QVariantList workshopFavoriteIds() const { return m_workshopFavoriteIds; }
    bool workshopVisible() const { return m_workshopVisible; }
    // A list load or any workshop action is under way.
    bool workshopBusy() const { return m_workshopListReply || workshopActionRunning(); }
    bool workshopActionRunning() const;
    bool workshopCanUpload() const { return m_workshopCanUpload; }
    bool workshopNeedsRecharge() const { return m_workshopNeedsRecharge; }
    int workshopProgress() const { return m_workshopProgress; }
    QString workshopFilter() const { return m_workshopFilter; }
    QString workshopStatus() const { return m_workshopStatus; }
    // How the last workshop request ended (a refusal, a failure, an install,
    // delete or upload done, a list that failed to load), kept until the next
    // action starts: the list refresh that follows an action replaces
    // workshopStatus, not this.
    QString workshopOutcome() const { return m_workshopOutcome; }
    bool workshopOutcomeFailed() const { return m_workshopOutcomeFailed; }
    QString workshopCreatorStatus() const { return m_workshopCreatorStatus; }
    QVariantList workshopItems() const { return m_workshopItems; }
    // The Mods folder in native separators; worked out on every read.
    QString modsInstallPath() const;
    // The game's Mods folder, one sub-folder per installed mod ("/" separators).
    QString modsDirectory() const;
    // Bytes of the installed mods and free bytes of the Mods folder's volume;
    // -1 while not known (the mods are counted on a worker thread).
    qint64 workshopModsBytes() const { return m_workshopModsBytes; }
    qint64 workshopFreeBytes() const { return m_workshopFreeBytes; }
    // Why the Mods folder could not be opened; empty after a success.
    QString workshopModsFolderError() const { return m_workshopModsFolderError; }
    // Opens the Mods folder itself in the file manager, making it when the
    // game's data folder exists but holds no Mods folder yet.
    Q_INVOKABLE void openWorkshopModsFolder();

    // Catalogue and list (workshop.cpp).
    Q_INVOKABLE void refreshWorkshop(const QString &filter);
    Q_INVOKABLE void refreshWorkshop();
    Q_INVOKABLE void openWorkshop();
    Q_INVOKABLE void closeWorkshop();
    // Every workshop action reports through these; none of them starts or
    // ends an action, which each action's own mark does. setWorkshopActivity
    // shows what runs; setWorkshopIdle also ends the progress and makes the
    // status a failed outcome, setWorkshopDone a successful one.
    void setWorkshopActivity(const QString &status);
    void setWorkshopIdle(const QString &status);
    void setWorkshopDone(const QString &status);
    // A new action's outcome replaces the last one.
    void forgetWorkshopOutcome();

    // Upload (workshopupload.cpp).
    Q_INVOKABLE void uploadWorkshopMod(const QUrl &fileUrl);
    Q_INVOKABLE void uploadSelectedCreatorPackage();

    // Purchase, download and install (workshopinstall.cpp).
    Q_INVOKABLE void installWorkshopMod(int catalogId, const QString &expectedPriceGold = QString());

    // Installed mod actions and favourites (workshopmodactions.cpp).
    Q_INVOKABLE void deleteWorkshopMod(const QString &modFolder);
    Q_INVOKABLE void openWorkshopModFolder(const QString &modFolder);
    Q_INVOKABLE void openWorkshopWebPage();
    Q_INVOKABLE void toggleWorkshopFavorite(int catalogId);

    // --- Launcher self-update (launcherupdate.cpp) --------------------------
    bool launcherUpdateChecking() const { return m_launcherUpdateChecking; }
    bool launcherUpdateAvailable() const { return m_launcherUpdate.available; }
    bool launcherUpdateMandatory() const { return m_launcherUpdate.mandatory; }
    QString launcherLatestVersion() const { return m_launcherUpdate.latestVersion; }
    QString launcherUpdateTitle() const { return m_launcherUpdate.title; }
    QString launcherUpdateDescription() const { return m_launcherUpdate.description; }
    QString launcherUpdatePublishedAt() const { return m_launcherUpdate.publishedAt; }
    bool launcherUpdateDownloading() const { return m_launcherUpdateReply != nullptr; }
    bool launcherUpdateExtracting() const { return m_launcherUpdateExtracting; }
    bool launcherUpdateReady() const { return m_launcherUpdateReady; }
    int launcherUpdateProgress() const { return m_launcherUpdateProgress; }
    QString launcherUpdateStatus() const { return m_launcherUpdateStatus; }

    Q_INVOKABLE void checkLauncherUpdate();
    Q_INVOKABLE void downloadLauncherUpdate();
    Q_INVOKABLE void cancelLauncherUpdate();
    Q_INVOKABLE void installLauncherUpdate();

    // --- System requirements check (systemcheck.cpp) -------------------------
    bool environmentBusy() const { return m_environmentBusy; }
    bool environmentCanRun() const { return m_environmentCanRun; }
    QString environmentStatus() const { return m_environmentStatus; }
    QVariantList environmentItems() const { return m_environmentItems; }
    QString environmentCheckedAt() const;
    QString cpuModel() const { return m_hardwareSummary.processorName; }
    QString cpuPerformanceLevel() const;

    Q_INVOKABLE void checkSystemRequirements();

    // --- Game firewall check and repair (firewall.cpp) -----------------------
    bool firewallBusy() const { return m_firewallBusy; }
    QString firewallStatus() const { return m_firewallStatus; }

    Q_INVOKABLE void repairGameFirewall();

    // --- Terrain maps (terrainmaps.cpp) ------------------------------------
    QVariantList terrainMaps() const { return m_terrainMaps; }
    int terrainMapsLimit() const { return m_terrainMapsLimit; }
    bool terrainMapsBusy() const { return m_terrainMapsBusy; }
    QString terrainMapsStatus() const { return m_terrainMapsStatus; }

    // Reloads the player's maps; refuses with a status text without an online
    // session and does nothing while a load runs.
    Q_INVOKABLE void refreshTerrainMaps();
    // The platform's terrain download page, for one map or (empty key) none.
    Q_INVOKABLE void openTerrainMap(const QString &mapKey);
    Q_INVOKABLE void openTerrainWorkshop();

    // --- Creator tools hand-off (creator.cpp) -------------------------------
    // Signs the creator tools in with the one-time code the game handed over.
    void consumeSteamCreatorHandoff(const QString &handoff);

    // --- Game release, transfer, install, state and launch -----------------
    // The game state behind the home page's main button.
    enum GameState {
        Syncing = 0,
        NotInstalled = 1,
        Ready = 2,
        UpdateAvailable = 3,
        WebVersionOnly = 4,
        WebsiteOnly = 5,
        Unavailable = 6,
    };
    Q_ENUM(GameState)

    GameState gameState() const { return m_gameState; }
    bool gameInstalled() const;
    bool gameRunning() const;
    QString installPath() const;
    bool updateAvailable() const { return m_gameState == UpdateAvailable; }
    QString gameStateText() const;
    // --- Player centre online data (onlinedata.cpp and the files named below)
    bool gameProfileLoaded() const { return m_gameProfileLoaded; }
    bool hasCloudSave() const { return m_hasCloudSave; }
    int playerLevel() const { return m_playerLevel; }
    int playerRank() const { return m_playerRank; }
    int completedMissions() const { return m_completedMissions; }
    QString rechargeGoldBalance() const { return m_rechargeGoldBalance; }
    QString withdrawableGoldBalance() const { return m_withdrawableGoldBalance; }
    bool withdrawableGoldBusy() const { return m_withdrawableGoldBusy; }
    // Two names for one stored text.
    QString campaignVoucherBalance() const { return m_campaignVoucherBalance; }
    QString gameBalance() const { return m_campaignVoucherBalance; }
    QString outstandingLoanPrincipal() const { return m_outstandingLoanPrincipal; }
    QString playerDebtStatus() const { return m_playerDebtStatus; }
    QString lifetimeRevenue() const { return m_lifetimeRevenue; }
    QString cloudGameDate() const { return m_cloudGameDate; }
    QString cloudPlayTime() const { return m_cloudPlayTime; }
    QString cloudStatusText() const { return m_cloudStatusText; }
    QString cloudProgressDetail() const { return m_cloudProgressDetail; }
    QVariantMap gameDashboard() const { return m_gameDashboard; }
    QVariantList rankings() const { return m_rankings; }
    QString rankingsStatus() const { return m_rankingsStatus; }
    QVariantList authorRankings() const { return m_authorRankings; }
    QString authorRankingsStatus() const { return m_authorRankingsStatus; }
    QVariantList debtRankings() const { return m_debtRankings; }
    QString debtRankingsStatus() const { return m_debtRankingsStatus; }
    QVariantList complaintRankings() const { return m_complaintRankings; }
    QString complaintRankingsStatus() const { return m_complaintRankingsStatus; }
    QString complaintTickerText() const { return m_complaintTickerText; }
    QVariantList powerSalesRankings() const { return m_powerSalesRankings; }
    QVariantList powerIncomeRankings() const { return m_powerIncomeRankings; }
    QString powerSellerRankingsStatus() const { return m_powerSellerRankingsStatus; }
    QVariantList loadOperatingRankings() const { return m_loadOperatingRankings; }
    QVariantList loadProfitRankings() const { return m_loadProfitRankings; }
    QVariantList loadEfficiencyRankings() const { return m_loadEfficiencyRankings; }
    QString loadPlayerRankingsStatus() const { return m_loadPlayerRankingsStatus; }
    QVariantList versions() const { return m_versions; }

    // Pages of the platform's web host in the system browser; no session needed.
    Q_INVOKABLE void openEarningsPage();
    Q_INVOKABLE void openRechargePage();
    Q_INVOKABLE void openRankingWebsite(bool authors = false);

    // Ranking lists (rankings.cpp).
    Q_INVOKABLE void refreshComplaintRankings();
    Q_INVOKABLE void refreshDebtRankings();

    // --- Earned grid vouchers (gridvouchers.cpp) ----------------------------
    QString earnedVoucherPending() const { return m_earnedVoucherPending; }
    QString earnedVoucherStatus() const { return m_earnedVoucherStatus; }
    QString gridVoucherBalance() const { return m_gridVoucherBalance; }
    QString pendingGridVoucherBalance() const { return m_pendingGridVoucherBalance; }
    double tarsennToGridRatio() const { return m_tarsennToGridRatio; }
    bool gridTransferEnabled() const { return m_gridTransferEnabled; }
    double gridTransferMin() const { return m_gridTransferMin; }
    double gridTransferMax() const { return m_gridTransferMax; }
    bool gridTransferBusy() const { return m_gridTransferBusy; }
    QString gridTransferStatus() const { return m_gridTransferStatus; }
    QVariantList gridTransferUsers() const { return m_gridTransferUsers; }
    QVariantList gridTransferHistory() const { return m_gridTransferHistory; }

    // Earned grid vouchers cannot be transferred: these only say so.
    Q_INVOKABLE void refreshGridVoucherTransfers();
    Q_INVOKABLE void searchGridVoucherUsers(const QString &query);
    Q_INVOKABLE void transferGridVouchers(const QString &recipientUserId, const QString &amount);

    // --- Player testers and community links (playertesters.cpp) -------------
    bool playerTestersBusy() const { return m_playerTestersBusy; }
    QString playerTestersStatus() const { return m_playerTestersStatus; }
    QVariantList playerTesters() const { return m_playerTesters; }
    int playerTesterMyRank() const { return m_playerTesterMyRank; }
    bool currentPlayerTester() const { return m_currentPlayerTester; }
    QVariantMap testerReward() const { return m_testerReward; }
    bool testerRewardsEnabled() const;

    Q_INVOKABLE void refreshPlayerTesters(int limit = 100);
    Q_INVOKABLE void openCommunityWebsite();
    Q_INVOKABLE void openFeedbackWebsite();
    Q_INVOKABLE void copyQqGroup();

    // --- Node editor (nodeeditor.cpp, nodeeditorcommandsync.cpp) ----------
    bool nodeEditorVisible() const;
    bool nodeEditorAuthorized() const;
    bool nodeEditorBusy() const { return m_nodeEditorBusy; }
    // Reads the file system on every call.
    bool nodeEditorRuntimeReady() const;
    QString nodeEditorStatus() const { return m_nodeEditorStatus; }
    QStringList nodeEditorAccessModes() const { return m_nodeEditorAccessModes; }
    int nodeEditorPendingOfflineCommands() const;
    // The grant kind and effective expiry, for the game's launch data.
    QString nodeEditorGrantValue() const { return m_nodeEditorGrantValue; }
    QDateTime nodeEditorExpiresAt() const { return m_nodeEditorExpiresAt; }

    Q_INVOKABLE void openNodeEditor();
    // Makes sure the bridge runs with the current grant (the game launch
    // calls it too); false with the reason otherwise.
    bool ensureNodeEditorBridge(QString *error = nullptr);
    // Asks the platform for the account's access unless a request is in flight.
    void refreshNodeEditorAccess();
    // Forgets all access state and stops the bridge.
    void clearNodeEditorState();
    // "node-editor-dist" beside the launcher.
    QString nodeEditorDistPath() const;
    static QStringList collectAccessModes(const QJsonValue &value, const QSet<QString> &allowed);
    static QString platformAckKey(const QString &missionKey, const QString &sceneName, int slotIndex,
                                  const QString &commandId, const QString &commandDigest);
    // The names other areas use for the website command exchange.
    void fetchNodeEditorOfflineCommands(const QString &missionKey, const QString &sceneName, int slotIndex,
                                        const QString &sessionGeneration, qulonglong gameGeneration,
                                        qulonglong contextGeneration);
    void onNodeEditorOfflineCommandsApplied(const QString &missionKey, const QString &sceneName, int slotIndex,
                                            const QJsonArray &appliedCommands);
    void acknowledgeNodeEditorOfflineCommands();


    // --- Game state and primary action (gamestate.cpp) ----------------------
    QString primaryActionText() const;
    QString primaryActionSubtitle() const;
    bool primaryEnabled() const;
    bool reinstallEnabled() const;
    QString gameReleaseId() const { return m_gameReleaseId; }
    QString gameReleaseChannel() const { return m_gameReleaseChannel; }
    QString gameReleaseChannelText() const;
    QString latestVersion() const { return m_latestVersion; }
    QString updateNotes() const { return m_updateNotes; }
    QString localVersion() const { return m_localVersion; }
    QString downloadSizeText() const { return m_downloadSizeText; }
    int downloadProgress() const { return m_downloadProgress; }
    bool progressVisible() const { return m_progressVisible; }
    QString transferText() const { return m_transferText; }
    bool downloading() const { return m_downloading; }
    QString gameFileDownloadPath() const { return m_gameFileDownloadPath; }
    QString gameFileDownloadDetail() const { return m_gameFileDownloadDetail; }
    bool gameLaunchBusy() const { return m_gameLaunchBusy; }
    QString gameLaunchStatus() const { return m_gameLaunchStatus; }
    QString appDescription() const { return m_appDescription; }
    QString appId() const { return m_appId; }
    // False while the game's catalogue entry is in maintenance.
    bool applicationAvailable() const { return m_applicationAvailable; }
    QString catalogUpdateNotes() const { return m_catalogUpdateNotes; }
    QString webVersionUrl() const;
    const PackageDescriptor &gameReleasePackage() const { return m_gameReleasePackage; }
    const GameContentSource &gameContentSource() const { return m_gameContentSource; }
    const GameContentSource &previousGameContentSource() const { return m_previousGameContentSource; }

    // Game folder layout.
    QString gameDataDirectory() const;
    QString versionMarkerPath() const;
    // The installed version, or the release's while none is known.
    QString currentGameVersion() const;

    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void reinstallGame();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void launchGame();

    // The game's launch data for the signed-in player (before Base64).
    QByteArray buildGameLaunchConfiguration() const;
    // The launch data key the game expects (a build setting).
    static QString gameLaunchKey();

    // --- Application catalogue (catalog.cpp, catalogue.cpp, catalogueapps.cpp)
    QVariantList applicationCategories() const { return m_applicationCategories; }
    bool applicationsBusy() const { return m_applicationsBusy; }
    QString applicationsStatus() const { return m_applicationsStatus; }
    QString activeApplicationCategory() const { return m_activeApplicationCategory; }
    int applicationProgress() const { return m_applicationProgress; }
    QString applicationTransferText() const { return m_applicationTransferText; }
    QVariantList otherApplications() const { return m_otherApplications; }
    QJsonArray catalogRows() const { return m_catalogRows; }

    // Refreshes the categories and rows (from the cache in an offline session).
    Q_INVOKABLE void refreshApplications();
    // A category's table key, or "__owned" for every installed-or-not row but the game's.
    Q_INVOKABLE void selectApplicationCategory(const QString &table);
    // Download, update or start the application by its state.
    Q_INVOKABLE void applicationPrimaryAction(const QString &englishName);
    Q_INVOKABLE void uninstallCatalogApplication(const QString &englishName);

    // Where a row's application lives; empty when its names are not safe.
    QString catalogApplicationDirectory(const QJsonObject &row) const;
    QString catalogApplicationExecutable(const QJsonObject &row) const;
    QString catalogApplicationVersionFile(const QJsonObject &row) const;
    QString catalogApplicationInstalledVersion(const QJsonObject &row) const;
    // The launch data of a catalogue application (before Base64).
    QByteArray buildAppLaunchConfiguration(const QJsonObject &row) const;
    // Whether the one started catalogue application still runs.
    bool catalogApplicationRunning() const;

    // --- Creator access, workspace and publishing (creatoraccess.cpp,
    // creatorworkspace.cpp, creatorpublish.cpp)
    Q_PROPERTY(bool creatorStudioVisible READ creatorStudioVisible NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorStudioStatus READ creatorStudioStatus NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorId READ creatorId NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorNamespace READ creatorNamespace NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorModIdPrefix READ creatorModIdPrefix NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorPolicyVersion READ creatorPolicyVersion NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorCategoryCatalog READ creatorCategoryCatalog NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorAccessChecking READ creatorAccessChecking NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspacePath READ creatorWorkspacePath NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceErrorCode READ creatorWorkspaceErrorCode NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceError READ creatorWorkspaceError NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorWorkspaceSuggestedModId READ creatorWorkspaceSuggestedModId NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorDeviceConfiguration READ creatorDeviceConfiguration NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorDeviceTemplate READ creatorDeviceTemplate NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorPackageReady READ creatorPackageReady NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorPackagePath READ creatorPackagePath NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorPackageSummary READ creatorPackageSummary NOTIFY workshopChanged)
public:
    bool creatorStudioVisible() const { return m_creatorStudioVisible; }
    QString creatorStudioStatus() const { return m_creatorStudioStatus; }
    QString creatorId() const { return m_creatorId; }
    QString creatorModIdPrefix() const { return m_creatorModIdPrefix; }
    QString creatorNamespace() const { return m_creatorNamespace; }
    QString creatorPolicyVersion() const { return m_creatorPolicyVersion; }
    QVariantList creatorCategoryCatalog() const { return m_creatorCategoryCatalog; }
    bool creatorAccessChecking() const { return m_creatorAccessChecking; }
    QString creatorWorkspacePath() const { return m_creatorWorkspacePath; }
    QString creatorWorkspaceErrorCode() const { return m_creatorWorkspaceErrorCode; }
    QString creatorWorkspaceError() const { return m_creatorWorkspaceError; }
    QString creatorWorkspaceSuggestedModId() const { return m_creatorWorkspaceSuggestedModId; }
    QVariantMap creatorDeviceConfiguration() const { return m_creatorDeviceConfiguration; }
    QVariantMap creatorDeviceTemplate() const { return m_creatorDeviceTemplate; }
    bool creatorPackageReady() const { return m_creatorPackageReady; }
    QString creatorPackagePath() const { return m_creatorPackagePath; }
    QString creatorPackageSummary() const { return m_creatorPackageSummary; }

    Q_INVOKABLE void refreshCreatorAccess();
    Q_INVOKABLE void applyWorkshopCreator();
    Q_INVOKABLE bool createCreatorWorkspace(const QString &modId, const QString &displayName,
                                            const QString &description, const QString &version,
                                            const QString &deviceKind, const QString &categoryId);
    Q_INVOKABLE void closeCreatorWorkspace();
    // The creator page was shown or left.
    Q_INVOKABLE void setCreatorPageActive(bool active);
    Q_INVOKABLE void openCreatorWorkspace();
    Q_INVOKABLE void buildCreatorSourcePackage();
    Q_INVOKABLE void submitCreatorSourcePackage();
    // Takes a finished formal package as the current release content.
    Q_INVOKABLE void selectCreatorPackage(const QUrl &fileUrl);
    // --- End of creator access, workspace and publishing

    // --- Creator local test (creatorlocaltest.cpp)
    Q_PROPERTY(bool creatorLocalTestBusy READ creatorLocalTestBusy NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorLocalTestReady READ creatorLocalTestReady NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorLocalTestStatus READ creatorLocalTestStatus NOTIFY workshopChanged)
    bool creatorLocalTestBusy() const { return m_creatorLocalTestBusy; }
    bool creatorLocalTestReady() const { return !m_creatorLocalTestModId.isEmpty(); }
    QString creatorLocalTestStatus() const { return m_creatorLocalTestStatus; }
    Q_INVOKABLE void installCreatorLocalTest();
    Q_INVOKABLE void disableCreatorLocalTest();
    Q_INVOKABLE void openCreatorLocalTestFolder();
    // --- End of creator local test

    // --- Knowledge quiz, contributions, feedback and platform messages
    // (quiz.cpp, quizcontributions.cpp, feedback.cpp, platformmessages.cpp)
    Q_PROPERTY(bool quizBusy READ quizBusy NOTIFY quizChanged)
    Q_PROPERTY(bool quizAvailable READ quizAvailable NOTIFY quizChanged)
    Q_PROPERTY(QString quizStatus READ quizStatus NOTIFY quizChanged)
    Q_PROPERTY(QString quizError READ quizError NOTIFY quizChanged)
    Q_PROPERTY(bool quizIncomeSupported READ quizIncomeSupported NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizProfile READ quizProfile NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizAssignment READ quizAssignment NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizScoringPolicy READ quizScoringPolicy NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizContexts READ quizContexts NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizDefaults READ quizDefaults NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizDomains READ quizDomains NOTIFY quizChanged)
    Q_PROPERTY(bool quizAllowDomainOverride READ quizAllowDomainOverride NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizQuestionCountOptions READ quizQuestionCountOptions NOTIFY quizChanged)
    Q_PROPERTY(int quizAttemptDurationSeconds READ quizAttemptDurationSeconds NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizPaper READ quizPaper NOTIFY quizChanged)
    Q_PROPERTY(QVariantMap quizLastResult READ quizLastResult NOTIFY quizChanged)
    Q_PROPERTY(bool quizReviewBusy READ quizReviewBusy NOTIFY quizChanged)
    Q_PROPERTY(QString quizReviewError READ quizReviewError NOTIFY quizChanged)
    Q_PROPERTY(QString quizReviewAttemptId READ quizReviewAttemptId NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizReview READ quizReview NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizHistory READ quizHistory NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizRewards READ quizRewards NOTIFY quizChanged)
    Q_PROPERTY(QVariantList quizLeaderboard READ quizLeaderboard NOTIFY quizChanged)
    Q_PROPERTY(int quizMyRank READ quizMyRank NOTIFY quizChanged)
    Q_PROPERTY(QString quizHistoryError READ quizHistoryError NOTIFY quizChanged)
    Q_PROPERTY(QString quizLeaderboardError READ quizLeaderboardError NOTIFY quizChanged)
    Q_PROPERTY(bool quizSubmitPending READ quizSubmitPending NOTIFY quizChanged)
    // The paper under way as the player left it: the answer sheet, the
    // question shown and its countdown. Kept here, not on the page, so that
    // the page can go and come back. The countdown runs only while the quiz
    // page is shown: quizDeadline is then the moment it ends (milliseconds
    // since the epoch), at which the paper is handed in; while the page is
    // not shown it is 0 and quizTimeLeft holds the time left, standing still.
    // Both are 0 for a paper without a time limit.
    Q_PROPERTY(QVariantMap quizAnswers READ quizAnswers NOTIFY quizSheetChanged)
    Q_PROPERTY(int quizQuestionIndex READ quizQuestionIndex NOTIFY quizSheetChanged)
    Q_PROPERTY(double quizDeadline READ quizDeadline NOTIFY quizSheetChanged)
    Q_PROPERTY(double quizTimeLeft READ quizTimeLeft NOTIFY quizSheetChanged)
    // Whether the quiz page said it is shown.
    Q_PROPERTY(bool quizCountdownShown READ quizCountdownShown NOTIFY quizSheetChanged)
    Q_PROPERTY(bool quizContributionBusy READ quizContributionBusy NOTIFY quizContributionChanged)
    Q_PROPERTY(bool quizContributionReady READ quizContributionReady NOTIFY quizContributionChanged)
    Q_PROPERTY(QString quizContributionError READ quizContributionError NOTIFY quizContributionChanged)
    Q_PROPERTY(QVariantMap quizContributionCatalog READ quizContributionCatalog NOTIFY quizContributionChanged)
    Q_PROPERTY(QVariantList quizContributions READ quizContributions NOTIFY quizContributionChanged)
    Q_PROPERTY(int quizContributionPage READ quizContributionPage NOTIFY quizContributionChanged)
    Q_PROPERTY(int quizContributionTotal READ quizContributionTotal NOTIFY quizContributionChanged)
    Q_PROPERTY(bool feedbackBusy READ feedbackBusy NOTIFY feedbackChanged)
    // Only the player's own post: a reload of the list, which the launcher
    // also runs by itself, leaves the form open to typing.
    Q_PROPERTY(bool feedbackSubmitting READ feedbackSubmitting NOTIFY feedbackChanged)
    Q_PROPERTY(QString feedbackStatus READ feedbackStatus NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantList feedbackItems READ feedbackItems NOTIFY feedbackChanged)
    Q_PROPERTY(int feedbackUnreadCount READ feedbackUnreadCount NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackLatestUnread READ feedbackLatestUnread NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackConfigBusy READ feedbackConfigBusy NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackConfigReady READ feedbackConfigReady NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackConfig READ feedbackConfig NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap platformLatestUnread READ platformLatestUnread NOTIFY platformMessageChanged)
public:
    bool quizBusy() const
    {
        return m_quizBusy || m_quizPaperRequested || !m_quizSubmittingAttemptId.isEmpty() || m_quizProfileSaving;
    }
    bool quizAvailable() const { return m_quizAvailable; }
    QString quizStatus() const { return m_quizStatus; }
    QString quizError() const { return m_quizError; }
    bool quizIncomeSupported() const { return m_quizIncomeSupported; }
    QVariantMap quizProfile() const { return m_quizProfile; }
    QVariantMap quizAssignment() const { return m_quizAssignment; }
    QVariantMap quizScoringPolicy() const { return m_quizScoringPolicy; }
    QVariantMap quizContexts() const { return m_quizContexts; }
    QVariantMap quizDefaults() const { return m_quizDefaults; }
    QVariantList quizDomains() const { return m_quizDomains; }
    bool quizAllowDomainOverride() const { return m_quizAllowDomainOverride; }
    QVariantList quizQuestionCountOptions() const { return m_quizQuestionCountOptions; }
    int quizAttemptDurationSeconds() const { return m_quizAttemptDurationSeconds; }
    QVariantMap quizPaper() const { return m_quizPaper; }
    QVariantMap quizLastResult() const { return m_quizLastResult; }
    bool quizReviewBusy() const { return m_quizReviewBusy; }
    QString quizReviewError() const { return m_quizReviewError; }
    QString quizReviewAttemptId() const { return m_quizReviewAttemptId; }
    QVariantList quizReview() const { return m_quizReview; }
    QVariantList quizHistory() const { return m_quizHistory; }
    QVariantList quizRewards() const { return m_quizRewards; }
    QVariantList quizLeaderboard() const { return m_quizLeaderboard; }
    int quizMyRank() const { return m_quizMyRank; }
    // The last failed load of the history or the leaderboard; empty once one succeeds.
    QString quizHistoryError() const { return m_quizHistoryError; }
    QString quizLeaderboardError() const { return m_quizLeaderboardError; }
    // A submission asked for while the quiz was busy; it goes out once it is idle.
    bool quizSubmitPending() const { return !m_quizPendingSubmitAttemptId.isEmpty(); }
    QVariantMap quizAnswers() const { return m_quizAnswers; }
    int quizQuestionIndex() const { return m_quizQuestionIndex; }
    double quizDeadline() const { return double(m_quizDeadlineMs); }
    double quizTimeLeft() const { return double(m_quizPausedTimeLeftMs); }
    bool quizCountdownShown() const { return m_quizCountdownShown; }

    // The window refreshes the quiz when its page opens.
    Q_INVOKABLE void refreshQuiz();
    Q_INVOKABLE void saveQuizProfile(const QString &professionDomain, const QString &difficulty,
                                     bool errorQuizEnabled, bool randomQuizEnabled);
    Q_INVOKABLE void startQuiz(const QString &context, int count);
    Q_INVOKABLE void startQuiz(const QString &context) { startQuiz(context, 5); }
    Q_INVOKABLE void startQuiz() { startQuiz(QStringLiteral("launcher_random"), 5); }
    Q_INVOKABLE void submitQuiz(const QVariantMap &answers);
    Q_INVOKABLE void clearQuizPaper();
    // The sheet and the question shown, for the paper under way only; once
    // the paper is scored or gone they are ignored.
    Q_INVOKABLE void setQuizAnswers(const QVariantMap &answers);
    Q_INVOKABLE void setQuizQuestionIndex(int index);
    // The quiz page tells whether it is shown (the current page of the shown
    // page stack); the countdown runs only then.
    Q_INVOKABLE void setQuizCountdownShown(bool shown);
    Q_INVOKABLE void loadQuizReview(const QString &attemptId);
    Q_INVOKABLE void clearQuizReview();
    Q_INVOKABLE void refreshQuizLeaderboard(int limit);
    Q_INVOKABLE void refreshQuizLeaderboard() { refreshQuizLeaderboard(20); }

    bool quizContributionBusy() const { return m_quizContributionBusy; }
    bool quizContributionReady() const { return m_quizContributionReady; }
    QString quizContributionError() const { return m_quizContributionError; }
    QVariantMap quizContributionCatalog() const { return m_quizContributionCatalog; }
    QVariantList quizContributions() const { return m_quizContributions; }
    int quizContributionPage() const { return m_quizContributionPage; }
    int quizContributionTotal() const { return m_quizContributionTotal; }

    Q_INVOKABLE void refreshQuizContributions(int page);
    Q_INVOKABLE void refreshQuizContributions() { refreshQuizContributions(1); }
    Q_INVOKABLE void saveQuizContribution(const QVariantMap &question);
    Q_INVOKABLE void deleteQuizContribution(int id, int revision);

    bool feedbackBusy() const { return m_feedbackBusy || m_feedbackPosting || m_feedbackMarking; }
    bool feedbackSubmitting() const { return m_feedbackPosting; }
    QString feedbackStatus() const { return m_feedbackStatus; }
    QVariantList feedbackItems() const { return m_feedbackItems; }
    int feedbackUnreadCount() const { return m_feedbackUnreadCount; }
    QVariantMap feedbackLatestUnread() const { return m_feedbackLatestUnread; }
    bool feedbackConfigBusy() const { return m_feedbackConfigBusy; }
    bool feedbackConfigReady() const { return m_feedbackConfigReady; }
    QVariantMap feedbackConfig() const { return m_feedbackConfig; }

    Q_INVOKABLE void refreshFeedback();
    Q_INVOKABLE void refreshFeedbackConfig();
    Q_INVOKABLE void submitFeedback(const QString &title, const QString &content, const QString &board);
    Q_INVOKABLE void markFeedbackReplyRead(int replyId);

    QVariantMap platformLatestUnread() const { return m_platformLatestUnread; }
    Q_INVOKABLE void markPlatformMessageRead(int messageId);
    // --- End of the quiz, contributions, feedback and platform messages

    // --- Creator model import, 3D preview handshake, device configuration
    // save and icon import (creatorimport.cpp, creatorimportpreview.cpp,
    // creatorimportconfig.cpp)
    Q_PROPERTY(bool creatorImportBusy READ creatorImportBusy NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorImportStage READ creatorImportStage NOTIFY creatorImportChanged)
    Q_PROPERTY(int creatorImportProgress READ creatorImportProgress NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorImportFileName READ creatorImportFileName NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorImportErrorCode READ creatorImportErrorCode NOTIFY creatorImportChanged)
    Q_PROPERTY(QString creatorImportError READ creatorImportError NOTIFY creatorImportChanged)
    Q_PROPERTY(bool creatorModelReady READ creatorModelReady NOTIFY workshopChanged)
    Q_PROPERTY(qulonglong creatorModelRevision READ creatorModelRevision NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorModelSummary READ creatorModelSummary NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorPreviewLines READ creatorPreviewLines NOTIFY workshopChanged)
    Q_PROPERTY(QVariantMap creatorPreviewBounds READ creatorPreviewBounds NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodePaths READ creatorNodePaths NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodeMarkers READ creatorNodeMarkers NOTIFY workshopChanged)
    Q_PROPERTY(QVariantList creatorNodeDefinitions READ creatorNodeDefinitions NOTIFY workshopChanged)
    Q_PROPERTY(QUrl creatorModelUrl READ creatorModelUrl NOTIFY workshopChanged)
    Q_PROPERTY(bool creatorRuntimePreviewReady READ creatorRuntimePreviewReady NOTIFY workshopChanged)
    Q_PROPERTY(QString creatorIconSummary READ creatorIconSummary NOTIFY workshopChanged)
public:
    bool creatorImportBusy() const { return m_creatorImportBusy; }
    QString creatorImportStage() const { return m_creatorImportStage; }
    int creatorImportProgress() const { return m_creatorImportProgress; }
    QString creatorImportFileName() const { return m_creatorImportFileName; }
    QString creatorImportErrorCode() const { return m_creatorImportErrorCode; }
    QString creatorImportError() const { return m_creatorImportError; }
    bool creatorModelReady() const { return m_creatorModelReady; }
    qulonglong creatorModelRevision() const { return m_creatorModelRevision; }
    QString creatorModelSummary() const { return m_creatorModelSummary; }
    QVariantList creatorPreviewLines() const { return m_creatorPreviewLines; }
    QVariantMap creatorPreviewBounds() const { return m_creatorPreviewBounds; }
    QVariantList creatorNodePaths() const { return m_creatorNodePaths; }
    QVariantList creatorNodeMarkers() const { return m_creatorNodeMarkers; }
    QVariantList creatorNodeDefinitions() const { return m_creatorNodeDefinitions; }
    QString creatorIconSummary() const { return m_creatorIconSummary; }
    QUrl creatorModelUrl() const;
    bool creatorRuntimePreviewReady() const;
    Q_INVOKABLE void importCreatorModel(const QUrl &fileUrl);
    Q_INVOKABLE bool beginCreatorRuntimePreviewLoad(qulonglong modelRevision, const QUrl &source);
    Q_INVOKABLE bool confirmCreatorRuntimePreviewLoaded(qulonglong modelRevision, const QUrl &source);
    Q_INVOKABLE bool saveCreatorDeviceConfiguration(int footprintWidth, int footprintDepth, double modelScale,
                                                    double collisionCenterX, double collisionCenterY,
                                                    double collisionCenterZ, double collisionSizeX,
                                                    double collisionSizeY, double collisionSizeZ,
                                                    const QVariantList &ports, const QVariantList &simulation,
                                                    const QVariantList &sceneNodeOverrides,
                                                    const QVariantMap &collisionConfiguration = QVariantMap());
    Q_INVOKABLE void importCreatorIcon(const QUrl &fileUrl);
    // The gate of every later creator step: the model the player saw load
    // in the 3D preview, unchanged on disk. Emits nothing.
    bool requireCreatorModelPreviewed(const QString &actionName);
    // Stops a running model import and forgets the model, the preview and
    // the import state (part of closing or replacing the workspace).
    void clearCreatorImportState();


signals:
    // The complete signal set of the controller, in this order.
    void stateChanged();
    void gameFileDownloadChanged();
    void firewallChanged();
    void loginRejected();
    void registrationChanged();
    void registrationCompleted(const QString &username);
    void themeChanged();
    void fontScaleChanged();
    void windowSizeChanged();
    void windowSizeRequested(int width, int height);
    void onlineDataChanged();
    void playerDataResetChanged();
    void workshopChanged();
    void creatorApplicationRequested();
    void creatorImportChanged();
    void environmentChanged();
    void applicationCatalogChanged();
    void applicationsChanged();
    void lumvexChanged();
    void terrainMapsChanged();
    void launcherUpdateChanged();
    void quizChanged();
    void quizSheetChanged();
    void quizContributionChanged();
    void quizContributionSaved(const QVariantMap &question);
    void quizContributionDeleted(int id);
    void gridWalletChanged();
    void platformMessageChanged();
    void platformMessageAvailable();
    void feedbackChanged();
    void feedbackReplyAvailable();
    void feedbackSubmitted();
    void playerTestersChanged();
    void playerNameChanged();
    void playerNameOperationCompleted(bool appliedImmediately, const QString &message);
    void nodeEditorChanged();
    // A web page the player asked for could not be handed to a browser.
    void browserOpenFailed(const QString &url);

private:
    // Lets the tests look at owned objects that have no public face.
    friend struct LauncherControllerProbe;
    friend struct CreatorImportProbe;
    friend struct CreatorControlProbe;

    // --- Construction (launchercontroller.cpp) ------------------------------
    void connectServices();
    void connectWatchers();
    void configureLauncherTimers();
    void readLanSettings();
    void pushSessionToAccountServices();
    // Hands the current session to the services and the community state. Run
    // where a session begins, before anything announces it: the window's
    // bindings hear stateChanged before any connection of the controller's
    // own, and a page made then asks its service for data at once.
    void followSession();
    void handleAboutToQuit();

    // --- Preferences (preferences.cpp) -------------------------------------
    void loadAppearancePreferences();
    bool storeWindowSize(int width, int height);

    // --- Utilities (utilities.cpp) -----------------------------------------
    // False, with errorText set and browserOpenFailed emitted, when no
    // browser took the address.
    bool openUrlInShell(const QUrl &url);

    // --- Account and session (account.cpp, sessionstorage.cpp) --------------
    // The signed-in player as the request builders and usage events see it,
    // read afresh for every request.
    PlatformSession platformSession() const;
    // The nickname when it is one worth showing, else empty.
    QString shownNickname() const;
    void loadSavedCredentials();
    // Each reports a failure in *error when given, else on the error line.
    bool saveCredentials(QString *error = nullptr);
    bool clearStoredCredentials(QString *error = nullptr);
    bool saveSession(QString *error = nullptr);
    bool removeSavedSession(QString *error = nullptr);
    // The sealed records as the settings hold them, so a change that could
    // not be stored completely can put them back.
    struct StoredAccountRecords
    {
        QVariant credentials;
        QVariant session;
    };
    StoredAccountRecords storedAccountRecords() const;
    void restoreStoredAccountRecords(const StoredAccountRecords &records);
    void restoreSavedSession();
    void startUpSignIn();
    void validateSession(std::function<void(bool)> completion, bool silent);
    void handleValidationReply(QNetworkReply *reply, const std::function<void(bool)> &completion, bool silent,
                               bool carriedHardware, const QString &userId, const QString &sessionToken);
    void sendLoginRequest(const QString &username, const QString &password, bool remember, bool automatic,
                          bool takeOver);
    void handleSignInReply(QNetworkReply *reply, const QString &username, bool hardwareSummaryWasReady);
    void applySignInProfile(const QJsonObject &reply, const QString &sentUsername);
    bool playerDataCleanupRunning() const;
    // The one way a session ends (sign-out, a take-over elsewhere, the server
    // ending it, a hand-off that expired): everything of the player goes,
    // drafts included. A refresh never comes here.
    void endSession();
    // Drops the work in flight that belongs to one session (the game start,
    // the earned-voucher claim, the catalogue refresh); every session end,
    // sign-in and take-over goes through it.
    void resetSessionBoundWork();
    void onSessionKeepAliveTick();
    void onHardwareReportTick();
    void scheduleHardwareReport();
    void pushSessionToStoreServices();

    bool hardwareSummaryReady() const { return m_hardwareSummaryReady; }

    // When the system requirements were last checked (systemcheck.cpp).
    QDateTime environmentCheckedTime() const { return m_environmentCheckedTime; }

    // --- Player name (playername.cpp) ---------------------------------------
    void applyPlayerNameState(const QJsonObject &reply);
    void postPlayerNameRequest(const QString &path, const QJsonObject &body,
                               void (LauncherController::*handler)(QNetworkReply *));
    void handlePlayerNameStatusReply(QNetworkReply *reply);
    void handlePlayerNameChangeReply(QNetworkReply *reply);

    // --- Registration (registration.cpp) ------------------------------------
    void handleRegistrationReply(QNetworkReply *reply, const QString &operation, const QString &username);

    // --- Player data reset (playerdatareset.cpp) ----------------------------
    void applyPlayerDataResetReply(QNetworkReply *reply, const QString &userId, const QString &sessionToken);
    void startLocalGameSaveCleanup();
    void applyLocalGameSaveCleanupReport(const GameSaveDataCleanupReport &report);
    void restorePlayerDataResetRecovery();

    // --- Game install, launch and system check (gameinstall.cpp, systemcheck.cpp)
    QString gameDirectory() const;
    void recoverInterruptedGameInstall();
    QString dlcInstallBlocker() const;
    void onGameInstallFinished();
    void onGameInstallProgress(int progress);
    void applySystemEnvironmentResult(const SystemEnvironmentResult &result);
    // Before a game start: a new check when none runs and the last one is
    // missing or older than an hour.
    void refreshSystemRequirementsIfStale();

    // --- Game firewall check and repair (firewall.cpp) -----------------------
    QString gameExecutablePath() const;
    // After an install (forget the player's refusal, no continuation) and
    // before a launch (continuation). The continuation always runs.
    void ensureGameFirewallAccess(bool forgetDeclined, std::function<void()> continuation = {});
    void runGameFirewallCheck(bool allowElevation, bool force, std::function<void()> continuation);
    void applyFirewallOutcome(int outcome, const QString &text, const QString &executable);

    // --- Game release (gamerelease.cpp) -------------------------------------
    // What a game request captured when it was sent; its answer counts only
    // while all of it is still the controller's.
    struct GameRequestContext
    {
        quint64 generation = 0;
        QString userId;
        QString sessionToken;
    };
    GameRequestContext captureGameRequestContext() const;
    bool isCurrent(const GameRequestContext &context) const;
    void requestGameRelease(std::function<void(bool)> continuation);
    void onGameReleaseReply(QNetworkReply *reply, const GameRequestContext &context,
                            const std::function<void(bool)> &continuation);
    void cancelGameReleaseRequest();
    void resetGameDownloadState();
    void resolveGameReleaseAndStartDownload(bool reinstall);
    void continueAfterGameRelease(bool resolved, bool reinstall);

    // --- Game package transfer (gamedownload.cpp) ----------------------------
    void startGameDownload();
    void onGameDownloadProgress(qint64 received, qint64 total);
    void onGameDownloadFinished();
    void finishGameTransfer();
    void setGameFileDownload(const QString &path, qint64 received, qint64 total);
    // Session end and sign-out: stop whatever transfer runs, as cancel does.
    void cancelGameTransfers();
    // Quit or destruction: stop transfers and worker tasks promptly and leave
    // no partial download behind; the next start recovers an update.
    void abortGameWorkForShutdown();

    // --- Game extraction and content update (gameinstall.cpp) ---------------
    void beginExtraction();
    void beginContentUpdate();

    // --- Game state and primary action (gamestate.cpp) ----------------------
    void setGameState(GameState state) { m_gameState = state; }
    void refreshGameState(bool resolved);
    void checkGameDownloadResource();
    void probeWebVersion(const GameRequestContext &context);

    // --- Game launch (gamelaunch.cpp) ----------------------------------------
    void launchWebsiteGame();
    void continueLaunchAfterValidation(bool valid);
    void continueLaunchAfterClaim(bool claimed);
    void startGameProcess();
    void setGameLaunchBusy(bool busy, const QString &text);
    void onGameStarted();
    void onGameProcessError(QProcess::ProcessError error);
    void onGameFinished(int exitCode, QProcess::ExitStatus exitStatus);

    // --- Launcher self-update (launcherupdate.cpp) --------------------------
    bool autoCheckUpdatesEnabled() const;
    void startLauncherUpdateCheck(bool manual);
    void onLauncherUpdateCheckFinished(QNetworkReply *reply);
    void onLauncherUpdateDataArrived();
    void onLauncherUpdateDownloadProgress(qint64 received, qint64 total);
    void onLauncherUpdateDownloadFinished();
    void beginLauncherUpdateExtraction();
    void onLauncherUpdateExtracted();
    QString launcherProgramPath() const;

    // --- Workshop (workshop*.cpp) ------------------------------------------
    void loadWorkshopFavorites();
    // An install (grant, download or install task), an upload or a creator
    // publication is in flight.
    void applyWorkshopListReply(QNetworkReply *reply, const QString &filter, quint64 generation);
    void rebuildWorkshopList();
    // Reads the free space now and counts the installed mods on a worker thread.
    void refreshWorkshopStorage();
    // Session end: drops what is in flight; sign-out also forgets the lists.
    void resetWorkshopForSessionEnd();
    void forgetWorkshopLists();
    void handleWorkshopUploadProgress(qint64 sent, qint64 total, quint64 generation);
    void handleWorkshopUploadFinished(QNetworkReply *reply, quint64 generation);
    void handleWorkshopGrantReply(QNetworkReply *reply, int catalogId, quint64 generation);
    void writeWorkshopDownloadChunk(QNetworkReply *reply, quint64 generation);
    void handleWorkshopDownloadProgress(qint64 received, qint64 total, quint64 generation);
    void handleWorkshopDownloadFinished(QNetworkReply *reply, quint64 generation, const QString &packagePath);
    void applyWorkshopInstallResult(const InstallResult &result);
    static InstallResult runWorkshopInstallTask(WorkshopInstallJob job);
    // Whether a progress report may be announced now: at most about ten a
    // second, the last one always.
    bool workshopProgressDue(bool final);

    // --- Terrain maps (terrainmaps.cpp) ------------------------------------
    void applyTerrainMapsReply(QNetworkReply *reply, const QString &userId);
    // Sign-out: drops the load in flight and forgets the list.
    void resetTerrainMaps();

    // --- Catalogue (catalog.cpp) -------------------------------------------
    void rebuildCatalogCategories();
    void refreshApplicationState();
    void onApplicationStateReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                 const QString &sessionToken);
    bool isApplicationStateCurrent(quint64 generation, const QString &userId, const QString &sessionToken) const;
    void applyOfflineCatalog();
    void applyGameCatalogEntry(const QJsonObject &row);
    void rebuildCatalogApplicationList(const QJsonArray &rows);
    void syncCatalogTables(const QString &menuClassification, quint64 generation);
    void onCatalogTableReply(QNetworkReply *reply, quint64 generation, const QString &name, const QString &table,
                             const QString &type);
    // A download, extraction, removal or program start of the catalogue is under way.
    bool catalogueOperationRunning() const;
    void finishCatalogSync();
    QJsonObject findCatalogApplication(const QString &englishName) const;
    QUrl defaultCatalogPackageUrl(const QJsonObject &row) const;
    void startCatalogApplicationDownload(const QJsonObject &row);
    void onCatalogDownloadProgress(qint64 received, qint64 total);
    void onCatalogDownloadFinished();
    void beginCatalogApplicationExtraction();
    void resetCatalogOperation();
    void finishCatalogApplicationInstall(const InstallResult &result);
    void finishCatalogApplicationUninstall(const InstallResult &result);
    void launchCatalogApplication(const QJsonObject &row);
    // Sign-out: the running package download ends as cancelled.
    void cancelCatalogTransfers();

    // --- Lumvex (lumvex.cpp, lumvexcloud.cpp, lumvexlaunch.cpp) -------------
    QString lumvexRootPath() const;
    QString lumvexDownloadPath() const;
    QString lumvexCloudInstallPath(const QJsonObject &record) const;
    void rebuildLocalLumvexIndex();
    void applyLocalLumvexFilter();
    // A Lumvex action's refusal or failure: the status line and the error text.
    void failLumvex(const QString &message);
    void startLumvexInstall(const QString &packagePath, const QString &target, bool removePackageWhenDone,
                            const QString &displayName);
    void finishLumvexInstall(const InstallResult &result);
    // Cloud listing and resource downloads.
    void handleLumvexCategoriesReply(QNetworkReply *reply, quint64 generation);
    void requestLumvexBundlePage(quint64 generation, int page);
    void handleLumvexBundlePageReply(QNetworkReply *reply, quint64 generation, int page);
    void finishLumvexCloudRefresh(quint64 generation);
    void endLumvexCloudRefreshForSessionEnd();
    // What the player filtered the two lists by goes with the session.
    void resetLumvexFiltersForSessionEnd();
    void rebuildLumvexCloudList();
    QJsonObject findLumvexCloudRecord(int resourceId) const;
    void startLumvexDownload(const QJsonObject &record);
    void handleLumvexDownloadData();
    void handleLumvexDownloadProgress(qint64 received, qint64 total);
    void handleLumvexDownloadFinished(const QString &partPath);
    // Sign-out stops a running resource download as a cancel does.
    void cancelLumvexDownloadForSignOut() { cancelLumvexOperation(); }
    // Launch, access tokens and local-network sharing.
    QString createLumvexAccessToken(int lifetimeSeconds) const;
    void startLanSharing();
    void stopLanSharing();
    QString lanAddress() const;
    bool writeLanIndexPage(const QString &token, QString *error);

    // --- Node editor (nodeeditor.cpp, nodeeditorcommandsync.cpp) ----------
    NodeEditorGrant nodeEditorGrant() const;
    void applyNodeEditorAccessReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                    const QString &sessionToken);
    void scheduleNodeEditorAccess(int baseMs);
    void onNodeEditorAccessExpired();
    void fetchPlatformOfflineCommands(const QString &missionKey, const QString &sceneName, int slotIndex,
                                      const QString &sessionGeneration, qulonglong gameGeneration,
                                      qulonglong contextGeneration);
    void applyPlatformFetchReply(QNetworkReply *reply, quint64 generation, const OfflineCommandContext &context,
                                 const QString &userId, const QString &sessionToken);
    void retryPlatformOfflineCommands();
    void recordAppliedPlatformCommands(const QString &missionKey, const QString &sceneName, int slotIndex,
                                       const QJsonArray &appliedCommands);
    void sendPlatformCommandAcks();
    void applyPlatformAckReply(QNetworkReply *reply, const QStringList &sentKeys, const QString &missionKey,
                               const QString &sceneName, int slotIndex, const QString &userId,
                               const QString &sessionToken);
    void resetPlatformCommandSync();

    // --- Creator (creator.cpp) ---------------------------------------------
    void applySteamCreatorHandoffReply(QNetworkReply *reply);
    void checkHandoffExpiry();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onCreatorModelImportFinished();

    // --- Creator access (creatoraccess.cpp) --------------------------------
    void requestCreatorStatus();
    void applyCreatorStatusReply(QNetworkReply *reply, quint64 sessionGeneration, quint64 accessGeneration,
                                 const QString &userId, const QString &sessionToken);
    // Forgets the creator identity; callers emit workshopChanged.
    void clearCreatorAccess();
    // Closes the open workspace in memory; files stay as they are.
    void resetCreatorWorkspace();
    // Rebuilds the category list from the local templates the reply grants;
    // false when the local template folder did not load.
    bool rebuildCreatorCategoryCatalog(const QJsonArray &granted, QString *catalogMessage);

    // --- Creator local test (creatorlocaltest.cpp) ---------------------------
    struct CreatorLocalTestCapture;
    // The creator status is recent and approved enough for a local test.
    bool isCreatorStatusFresh() const;
    void loadCreatorLocalTestRecord();
    QString creatorLocalTestSettingsKey() const;
    QString creatorLocalTestRoot() const;
    void cancelCreatorLocalTest();
    // Runs after every handled creator status reply.
    void continueCreatorLocalTestAfterAuthorization();
    void continueCreatorLocalTestInstall();
    void continueCreatorLocalTestLaunch();
    void finishCreatorLocalTestInstall(const CreatorLocalTestResult &result, const CreatorLocalTestCapture &capture);
    void finishCreatorLocalTestLaunch(const CreatorLocalTestResult &result, const CreatorLocalTestCapture &capture);
    // The launch check's pass for one game start.
    bool isCreatorLocalTestSnapshotCurrent() const;
    void clearCreatorLocalTestSnapshot();

    // --- Creator workspace (creatorworkspace.cpp) ---------------------------
    bool refuseCreatorWorkspace(const QString &code, const QString &message);

    // --- Creator publishing (creatorpublish.cpp) ----------------------------
    struct CreatorUploadState;
    // Opens the checked package and the build session; the checks before it
    // are submitCreatorSourcePackage's.
    void beginCreatorUpload(const CreatorPackageInspection &inspection);
    void applyCreatorBuildSessionReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state);
    void uploadNextCreatorPart(const std::shared_ptr<CreatorUploadState> &state);
    void applyCreatorPartReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state,
                               const QString &partSha256);
    void applyCreatorFinalizeReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state);
    void failCreatorUpload(const QString &text);
    void clearCreatorPackage();

    // --- Player centre online data (onlinedata.cpp) --------------------------
    // What a reply of the online-data refresh captured when it was sent; it is
    // applied only while the same online session and refresh still hold.
    struct OnlineReplyContext
    {
        QString userId;
        QString sessionToken;
        quint64 generation = 0;
    };
    bool isOnlineSession() const { return m_loggedIn && !m_offlineMode; }
    OnlineReplyContext onlineReplyContext() const;
    bool isCurrent(const OnlineReplyContext &context) const;
    void refreshOnlineData();
    void clearOnlineData();
    void openPlatformPage(const QString &pathAndQuery);
    void applyDashboardReply(QNetworkReply *reply, const OnlineReplyContext &context);

    // --- Ranking lists (rankings.cpp) ---------------------------------------
    void applyComplaintRankingsReply(QNetworkReply *reply, quint64 generation);
    void applyDebtRankingsReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                const QString &sessionToken);
    void applyAuthorRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context);
    void applyBalanceRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context);
    void applyPowerSellerRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context);
    void applyLoadPlayerRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context);

    // --- Version notes, account summary, gold (versionnotes.cpp, accountsummary.cpp,
    // withdrawablegold.cpp)
    void applyVersionsReply(QNetworkReply *reply);
    void applyAccountSummaryReply(QNetworkReply *reply, const OnlineReplyContext &context);
    void refreshWithdrawableGold();
    // Empties the figure and drops its request; the second also tells the interface.
    void resetWithdrawableGold();
    void forgetWithdrawableGold();

    // --- Earned grid vouchers (gridvouchers.cpp) ----------------------------
    // Claims the pending earned vouchers into the cloud wallet. The completion
    // (may be empty) gets true only after a completed, non-deferred claim.
    // waits counts how often a caller with a completion has waited for a
    // claim already in flight.
    void claimEarnedVouchers(std::function<void(bool)> completion, bool automatic, int attempt, int waits = 0);
    void applyEarnedVoucherClaimReply(QNetworkReply *reply, const std::function<void(bool)> &completion,
                                      bool automatic, int attempt, quint64 generation, const QString &userId);
    // Every reply that carries quiz income passes its "data" through here;
    // true when it names the earned grid vouchers.
    bool applyQuizVoucherReward(const QJsonObject &data);
    void setGridTransferUnsupported();

    // --- Player testers (playertesters.cpp) ----------------------------------
    void applyPlayerTestersReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                 const QString &sessionToken);

    // --- Usage events (UsageEvents) ----------------------------------------
    void recordUsageEvent(const QString &appKind, const QString &appIdentifier, const QString &category,
                          const QString &displayName, const QString &appVersion, const QString &usageSessionId,
                          const QString &eventType, qint64 durationSeconds, const QDateTime &eventTime)
    {
        m_usage.recordUsageEvent(appKind, appIdentifier, category, displayName, appVersion, usageSessionId,
                                 eventType, durationSeconds, eventTime);
    }
    void startLauncherUsageSession() { m_usage.startLauncherUsageSession(); }
    void endLauncherUsageSession() { m_usage.endLauncherUsageSession(); }
    void recordGameUsage(const QString &eventType, bool end) { m_usage.recordGameUsage(eventType, end); }
    void sendUsageHeartbeats() { m_usage.sendUsageHeartbeats(); }
    void endApplicationUsageSessions() { m_usage.endApplicationUsageSessions(); }
    void endLumvexUsageSessions() { m_usage.endLumvexUsageSessions(); }
    void persistUsageQueue() { m_usage.persistUsageQueue(); }
    void flushUsageEvents() { m_usage.flushUsageEvents(); }

    LanguageService *m_language = nullptr;
    bool m_platformTools = false;
    bool m_startUpWorkScheduled = false;

    // Owned for the controller's whole life, in this order; destroyed in the
    // reverse order, before the feature areas' state (the private bases), so
    // nothing a service or watcher does on its way out finds that state gone.
    // What was asked for during the signed-in session; endSession drops
    // whatever of it is still on its way.
    SessionReplies m_sessionReplies;
    PlatformNetworkAccess m_network;
    // Builds every platform request. Declared before the services so that the
    // requester they hold never outlives it.
    PlatformRequests m_requests{&m_network, [this] { return platformSession(); }};
    CreatorApplicationService m_creatorApplication;
    CommunityLevelsService m_levels;
    RevenueWalletService m_revenueWallet;
    RecruitmentService m_recruitment;
    DlcStoreService m_dlc;
    PlayerDrafts m_drafts;
    SettingsFile m_settings;
    UsageEvents m_usage{&m_settings, [this] { return platformSession(); },
                        [this](const QString &path, const QJsonObject &body) {
                            // The queue outlives sessions: it keeps its events until sent.
                            return m_requests.postAccountApi(path, body, PlatformRequests::ReplyScope::Launcher);
                        }};
    AccountApiLog m_accountLog;

    QTimer m_sessionKeepAliveTimer;
    QTimer m_usageHeartbeatTimer;
    QTimer m_usageRetryTimer;
    QTimer m_lumvexUsageExpiryTimer;
    QTimer m_hardwareReportTimer;
    QTimer m_nodeEditorAccessTimer;
    QTimer m_platformFetchRetryTimer;
    QTimer m_platformAckTimer;
    QTimer m_quizDeadlineTimer;

    QFutureWatcher<InstallResult> m_gameInstallWatcher;
    QFutureWatcher<InstallResult> m_workshopInstallWatcher;
    QFutureWatcher<InstallResult> m_catalogInstallWatcher;
    QFutureWatcher<InstallResult> m_catalogUninstallWatcher;
    QFutureWatcher<GameSaveDataCleanupReport> m_gameSaveCleanupWatcher;
    QFutureWatcher<SystemEnvironmentResult> m_environmentWatcher;
    QFutureWatcher<InstallResult> m_lumvexInstallWatcher;
    QFutureWatcher<InstallResult> m_launcherUpdateWatcher;
    QFutureWatcher<CreatorAssetImportResult> m_creatorImportWatcher;
    // The converter's one-time preparation, started when the first project
    // opens; it captures nothing of the controller.
    QFuture<QString> m_creatorConverterPreparation; // the located converter, once prepared
    QFuture<void> m_creatorConverterPrepared;       // its hand-over to the standby, the last one asked for
    bool m_creatorPageActive = false; // the creator page is shown

    LumvexLocalServer m_lumvexServer;
    NodeEditorLocalServer m_nodeEditorServer;

    // --- State shared by every feature area ---------------------------------
    // Each area's own state is a private base (controller/*state.h).
    // Shared status lines.
    bool m_busy = false;
    QString m_statusText = QStringLiteral("请先登录启动器账号");
    QString m_errorText;

    // The game's state drives the primary action; its type is part of the
    // interface, so it stays here.
    GameState m_gameState = Syncing;

    // --- Creator model import (creatorimport*.cpp) ---------------------------
    void startCreatorModelLoad(const QUrl &source, bool restoring);
    void prepareCreatorConverter();
    void applyCreatorImportProgress(const CreatorAssetImportProgress &progress, const CreatorImportJob &job);
    bool isCreatorImportJobCurrent(const CreatorImportJob &job) const;
    void rejectCreatorModel(const QString &message);
    void clearCreatorPreviewHandshake();

    // --- Knowledge quiz, contributions, feedback and platform messages
    // Sign-out, or a session that ended otherwise: the quiz, contributions,
    // feedback and platform messages of that player are forgotten.
    void resetCommunityState();
    void followCommunitySession();
    // The player those four areas currently belong to.
    QString m_communityUserId;

    // Quiz (quiz.cpp).
    void refreshQuizHistory();
    void resetQuizState();
    // A reply's failure: the request in flight is over.
    void failQuiz(const QString &text);
    // A refusal before anything was sent: whatever is in flight stays so.
    void refuseQuiz(const QString &text);
    // No session: the quiz says so and nothing is posted.
    bool refuseQuizWithoutSession();
    void claimQuizIncomeIfDue();
    // Replies of the quiz requests without a generation are still dropped once
    // the player signed out or another player signed in.
    bool isQuizReplyForCurrentUser(const QString &userId, const QString &sessionToken) const;
    void applyQuizBootstrapReply(QNetworkReply *reply, qint64 generation);
    void applyQuizProfileReply(QNetworkReply *reply, const QString &userId, const QString &sessionToken);
    void applyQuizPaperReply(QNetworkReply *reply, const QString &userId, const QString &sessionToken);
    void applyQuizSubmitReply(QNetworkReply *reply, const QString &attemptId, const QString &userId,
                              const QString &sessionToken);
    void runPendingQuizSubmit();
    // A new attempt gets an empty sheet and its own deadline; the same one
    // delivered again keeps both.
    void followQuizPaper();
    void resetQuizSheet();
    void handInQuizAtDeadline();
    // Starts the countdown from the time left, or stops it there.
    void runQuizCountdown(qint64 timeLeftMs);
    void pauseQuizCountdown();
    void applyQuizReviewReply(QNetworkReply *reply, const QString &attemptId);

    // Contributions (quizcontributions.cpp).
    void sendQuizContributionRequest(const QString &path, const QJsonObject &body,
                                     std::function<void(const QJsonObject &)> onData);
    void resetQuizContributionState();

    // Feedback (feedback.cpp).
    void clearFeedbackOnlineState();
    void resetFeedbackState();
    bool isFeedbackReplyForCurrentUser(const QString &userId) const;

    // Platform messages (platformmessages.cpp).
    void applyPlatformMessageSummary(const QJsonObject &data);
    void resetPlatformMessageState();
};
