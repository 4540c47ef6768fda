#pragma once

#include "controller/accountapilog.h"
#include "controller/accountreply.h"
#include "controller/platformrequests.h"
#include "controller/usageevents.h"
#include "creator/creatorassetimportresult.h"
#include "install/gamesavedatacleanupreport.h"
#include "install/installresult.h"
#include "install/systemenvironmentresult.h"
#include "servers/lumvexlocalserver.h"
#include "servers/nodeeditorlocalserver.h"
#include "services/communitylevelsservice.h"
#include "services/creatorapplicationservice.h"
#include "services/dlcstoreservice.h"
#include "services/recruitmentservice.h"
#include "services/revenuewalletservice.h"

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class LanguageService;
class QNetworkReply;

// The one object behind the interface. QML reads its properties (all
// read-only), calls its invokable methods and listens to its change signals.
// The core lives in launchercontroller.cpp; every feature area keeps its
// members in its own source file under controller/.
class LauncherController : public QObject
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

    // Shared status lines (utilities.cpp).
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

    // Interface language (language.cpp).
    Q_PROPERTY(QString language READ language NOTIFY stateChanged)

    // Local-network sharing settings and state (lumvex.cpp).
    Q_PROPERTY(bool lanEnabled READ lanEnabled NOTIFY stateChanged)
    Q_PROPERTY(int lanPort READ lanPort NOTIFY stateChanged)
    Q_PROPERTY(bool lanRunning READ lanRunning NOTIFY stateChanged)

    // Account and session (account.cpp).
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY stateChanged)
    Q_PROPERTY(QString username READ username NOTIFY stateChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString accountInitials READ accountInitials NOTIFY stateChanged)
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

    // Workshop favourites (workshop.cpp).
    Q_PROPERTY(QVariantList workshopFavoriteIds READ workshopFavoriteIds NOTIFY workshopChanged)

    // --- Stand-ins until their areas land (home page: game state, online data,
    // testers, node editor, quiz and feedback; standins_home.cpp)
    Q_PROPERTY(QString primaryActionText READ primaryActionText NOTIFY stateChanged)
    Q_PROPERTY(QString primaryActionSubtitle READ primaryActionSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool reinstallEnabled READ reinstallEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool nodeEditorVisible READ nodeEditorVisible NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorAuthorized READ nodeEditorAuthorized NOTIFY nodeEditorChanged)
    Q_PROPERTY(bool nodeEditorBusy READ nodeEditorBusy NOTIFY nodeEditorChanged)
    Q_PROPERTY(QString nodeEditorStatus READ nodeEditorStatus NOTIFY nodeEditorChanged)
    Q_PROPERTY(QVariantMap gameDashboard READ gameDashboard NOTIFY onlineDataChanged)
    Q_PROPERTY(bool gameProfileLoaded READ gameProfileLoaded NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rechargeGoldBalance READ rechargeGoldBalance NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerSalesRankings READ powerSalesRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList powerIncomeRankings READ powerIncomeRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString powerSellerRankingsStatus READ powerSellerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadOperatingRankings READ loadOperatingRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadProfitRankings READ loadProfitRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList loadEfficiencyRankings READ loadEfficiencyRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString loadPlayerRankingsStatus READ loadPlayerRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList authorRankings READ authorRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString authorRankingsStatus READ authorRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList rankings READ rankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString rankingsStatus READ rankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList complaintRankings READ complaintRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString complaintRankingsStatus READ complaintRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList debtRankings READ debtRankings NOTIFY onlineDataChanged)
    Q_PROPERTY(QString debtRankingsStatus READ debtRankingsStatus NOTIFY onlineDataChanged)
    Q_PROPERTY(QVariantList playerTesters READ playerTesters NOTIFY playerTestersChanged)
    Q_PROPERTY(bool playerTestersBusy READ playerTestersBusy NOTIFY playerTestersChanged)
    Q_PROPERTY(QString playerTestersStatus READ playerTestersStatus NOTIFY playerTestersChanged)
    Q_PROPERTY(int playerTesterMyRank READ playerTesterMyRank NOTIFY playerTestersChanged)
    Q_PROPERTY(bool currentPlayerTester READ currentPlayerTester NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantMap testerReward READ testerReward NOTIFY playerTestersChanged)
    Q_PROPERTY(bool testerRewardsEnabled READ testerRewardsEnabled NOTIFY playerTestersChanged)
    Q_PROPERTY(QVariantList quizLeaderboard READ quizLeaderboard NOTIFY quizChanged)
    Q_PROPERTY(int quizMyRank READ quizMyRank NOTIFY quizChanged)
    Q_PROPERTY(int feedbackUnreadCount READ feedbackUnreadCount NOTIFY feedbackChanged)

    // --- Stand-ins until their areas land (game content) properties
    Q_PROPERTY(QVariantList environmentItems READ environmentItems NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentCanRun READ environmentCanRun NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentStatus READ environmentStatus NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentCheckedAt READ environmentCheckedAt NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentBusy READ environmentBusy NOTIFY environmentChanged)
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallChanged)
    Q_PROPERTY(QString firewallStatus READ firewallStatus NOTIFY firewallChanged)

    // Terrain maps (terrainmaps.cpp).
    Q_PROPERTY(QVariantList terrainMaps READ terrainMaps NOTIFY terrainMapsChanged)
    Q_PROPERTY(int terrainMapsLimit READ terrainMapsLimit NOTIFY terrainMapsChanged)
    Q_PROPERTY(bool terrainMapsBusy READ terrainMapsBusy NOTIFY terrainMapsChanged)
    Q_PROPERTY(QString terrainMapsStatus READ terrainMapsStatus NOTIFY terrainMapsChanged)

public:
    LauncherController(LanguageService *language, QObject *parent, bool platformTools);
    ~LauncherController() override;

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

    // Reloads everything that depends on the signed-in account.
    Q_INVOKABLE void refreshAll();

    // --- Utilities (utilities.cpp) -----------------------------------------
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }

    void setBusy(bool busy, const QString &status);
    void setErrorText(const QString &text);
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void copyText(const QString &text);
    Q_INVOKABLE void openExternalUrl(const QString &url);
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
    Q_INVOKABLE void setRememberWindowSize(bool remember);
    Q_INVOKABLE void resetWindowSize();

    // The allowed font scale (100, 115, 130) closest to a percent; a tie goes
    // to the lower step.
    static int nearestFontScale(int percent);

    // --- Platform requests (PlatformRequests, AccountApiLog) ----------------
    QNetworkReply *getPlatformUrl(const QString &target) const { return m_requests.getPlatformUrl(target); }
    QJsonObject accountAuthFields() const { return m_requests.accountAuthFields(); }
    QNetworkReply *postAccountApi(const QString &path, const QJsonObject &body) const
    {
        return m_requests.postAccountApi(path, body);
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

    // --- Workshop (workshop.cpp) -------------------------------------------
    QVariantList workshopFavoriteIds() const { return m_workshopFavoriteIds; }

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

    // --- Stand-ins until their areas land (game content) ----------------------
    // System requirements check and firewall repair (game installation).
    // Trivial bodies in standins_gamecontent.cpp.
    QVariantList environmentItems() const;
    bool environmentCanRun() const;
    QString environmentStatus() const;
    QString environmentCheckedAt() const;
    bool environmentBusy() const;
    bool firewallBusy() const;
    QString firewallStatus() const;
    Q_INVOKABLE void checkSystemRequirements();
    Q_INVOKABLE void repairGameFirewall();

    // --- Creator tools hand-off (creator.cpp) -------------------------------
    // Signs the creator tools in with the one-time code the game handed over.
    void consumeSteamCreatorHandoff(const QString &handoff);

    // --- Stand-ins until their areas land (home page: game state, online data,
    // testers, node editor, quiz and feedback; standins_home.cpp)
    QString primaryActionText() const;
    QString primaryActionSubtitle() const;
    bool primaryEnabled() const;
    bool reinstallEnabled() const;
    bool nodeEditorVisible() const;
    bool nodeEditorAuthorized() const;
    bool nodeEditorBusy() const;
    QString nodeEditorStatus() const;
    QVariantMap gameDashboard() const;
    bool gameProfileLoaded() const;
    QString rechargeGoldBalance() const;
    QVariantList powerSalesRankings() const;
    QVariantList powerIncomeRankings() const;
    QString powerSellerRankingsStatus() const;
    QVariantList loadOperatingRankings() const;
    QVariantList loadProfitRankings() const;
    QVariantList loadEfficiencyRankings() const;
    QString loadPlayerRankingsStatus() const;
    QVariantList authorRankings() const;
    QString authorRankingsStatus() const;
    QVariantList rankings() const;
    QString rankingsStatus() const;
    QVariantList complaintRankings() const;
    QString complaintRankingsStatus() const;
    QVariantList debtRankings() const;
    QString debtRankingsStatus() const;
    QVariantList playerTesters() const;
    bool playerTestersBusy() const;
    QString playerTestersStatus() const;
    int playerTesterMyRank() const;
    bool currentPlayerTester() const;
    QVariantMap testerReward() const;
    bool testerRewardsEnabled() const;
    QVariantList quizLeaderboard() const;
    int quizMyRank() const;
    int feedbackUnreadCount() const;

    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void reinstallGame();
    Q_INVOKABLE void openNodeEditor();
    Q_INVOKABLE void openRechargePage();
    Q_INVOKABLE void openEarningsPage();
    Q_INVOKABLE void openRankingWebsite(bool authors = false);
    Q_INVOKABLE void openCommunityWebsite();
    Q_INVOKABLE void refreshComplaintRankings();
    Q_INVOKABLE void refreshDebtRankings();
    Q_INVOKABLE void refreshPlayerTesters(int limit = 100);
    Q_INVOKABLE void refreshQuizLeaderboard(int limit);

    // --- Stand-ins until their areas land (launcher self-update, player centre
    // version notes, creator access; used by the update and version dialogs and
    // the creator-tools window) -- standins_dialogs.cpp
    Q_PROPERTY(bool launcherUpdateMandatory READ launcherUpdateMandatory NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateDownloading READ launcherUpdateDownloading NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateExtracting READ launcherUpdateExtracting NOTIFY launcherUpdateChanged)
    Q_PROPERTY(bool launcherUpdateReady READ launcherUpdateReady NOTIFY launcherUpdateChanged)
    Q_PROPERTY(int launcherUpdateProgress READ launcherUpdateProgress NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherLatestVersion READ launcherLatestVersion NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateTitle READ launcherUpdateTitle NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateDescription READ launcherUpdateDescription NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdatePublishedAt READ launcherUpdatePublishedAt NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QString launcherUpdateStatus READ launcherUpdateStatus NOTIFY launcherUpdateChanged)
    Q_PROPERTY(QVariantList versions READ versions NOTIFY onlineDataChanged)
    Q_PROPERTY(bool creatorStudioVisible READ creatorStudioVisible NOTIFY workshopChanged)
    Q_PROPERTY(QString workshopCreatorStatus READ workshopCreatorStatus NOTIFY workshopChanged)
public:
    bool launcherUpdateMandatory() const;
    bool launcherUpdateDownloading() const;
    bool launcherUpdateExtracting() const;
    bool launcherUpdateReady() const;
    int launcherUpdateProgress() const;
    QString launcherLatestVersion() const;
    QString launcherUpdateTitle() const;
    QString launcherUpdateDescription() const;
    QString launcherUpdatePublishedAt() const;
    QString launcherUpdateStatus() const;
    Q_INVOKABLE void downloadLauncherUpdate();
    Q_INVOKABLE void cancelLauncherUpdate();
    Q_INVOKABLE void installLauncherUpdate();
    QVariantList versions() const;
    bool creatorStudioVisible() const;
    QString workshopCreatorStatus() const;
    Q_INVOKABLE void refreshCreatorAccess();
    Q_INVOKABLE void applyWorkshopCreator();
    // --- End of stand-ins (dialogs)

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

private:
    // Lets the tests look at owned objects that have no public face.
    friend struct LauncherControllerProbe;

    // --- Construction (launchercontroller.cpp) ------------------------------
    void connectServices();
    void connectWatchers();
    void configureLauncherTimers();
    void readLanSettings();
    void pushSessionToAccountServices();
    void handleAboutToQuit();

    // --- Preferences (preferences.cpp) -------------------------------------
    void loadAppearancePreferences();
    bool storeWindowSize(int width, int height);

    // --- Utilities (utilities.cpp) -----------------------------------------
    void openUrlInShell(const QUrl &url);

    // --- Account and session (account.cpp, sessionstorage.cpp) --------------
    // The signed-in player as the request builders and usage events see it,
    // read afresh for every request.
    PlatformSession platformSession() const;
    void loadSavedCredentials();
    void saveCredentials();
    void clearStoredCredentials();
    void saveSession();
    void removeSavedSession();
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
    void clearSession();
    void onSessionKeepAliveTick();
    void onHardwareReportTick();
    void scheduleHardwareReport();
    void pushSessionToStoreServices();

    bool hardwareSummaryReady() const { return m_hardwareSummaryReady; }

    // --- Stand-ins until their areas land (account_pending.cpp) -------------
    bool gameRunning() const;
    void clearOnlineData();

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
    QString dlcInstallBlocker() const;
    void onGameInstallFinished();
    void onGameInstallProgress(int progress);
    void applySystemEnvironmentResult(const SystemEnvironmentResult &result);

    // --- Launcher self-update (launcherupdate.cpp) --------------------------
    bool autoCheckUpdatesEnabled() const;
    void startLauncherUpdateCheck(bool manual);
    void onLauncherUpdateExtracted();

    // --- Workshop (workshop.cpp) -------------------------------------------
    void loadWorkshopFavorites();
    void applyWorkshopInstallResult(const InstallResult &result);

    // --- Terrain maps (terrainmaps.cpp) ------------------------------------
    void applyTerrainMapsReply(QNetworkReply *reply, const QString &userId);
    // Sign-out: drops the load in flight and forgets the list.
    void resetTerrainMaps();

    // --- Catalogue (catalog.cpp) -------------------------------------------
    void rebuildCatalogCategories();
    void refreshApplicationState();
    void finishCatalogApplicationInstall(const InstallResult &result);
    void finishCatalogApplicationUninstall(const InstallResult &result);

    // --- Lumvex (lumvex.cpp) -----------------------------------------------
    QString lumvexRootPath() const;
    QString lumvexDataPath() const;
    void rebuildLocalLumvexIndex();
    void startLanSharing();
    void finishLumvexInstall(const InstallResult &result);

    // --- Node editor (nodeeditor.cpp) --------------------------------------
    void refreshNodeEditorAccess();
    void onNodeEditorAccessExpired();
    void fetchPlatformOfflineCommands(const QString &missionKey, const QString &sceneName, int slotIndex,
                                      const QString &sessionGeneration, qulonglong gameGeneration,
                                      qulonglong contextGeneration);
    void retryPlatformOfflineCommands();
    void recordAppliedPlatformCommands(const QString &missionKey, const QString &sceneName, int slotIndex,
                                       const QJsonArray &appliedCommands);
    void sendPlatformCommandAcks();

    // --- Creator (creator.cpp) ---------------------------------------------
    void applySteamCreatorHandoffReply(QNetworkReply *reply);
    void checkHandoffExpiry();
    void requestCreatorStatus();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void finishCreatorModelImport();

    // --- Player centre and quiz (playercentre.cpp, quiz.cpp) -----------------
    void refreshOnlineData();
    void refreshQuiz();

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

    // Owned for the controller's whole life, in this order; destroyed in the
    // reverse order, after the feature state below.
    QNetworkAccessManager m_network;
    // Builds every platform request. Declared before the services so that the
    // requester they hold never outlives it.
    PlatformRequests m_requests{&m_network, [this] { return platformSession(); }};
    CreatorApplicationService m_creatorApplication;
    CommunityLevelsService m_levels;
    RevenueWalletService m_revenueWallet;
    RecruitmentService m_recruitment;
    DlcStoreService m_dlc;
    QSettings m_settings;
    UsageEvents m_usage{&m_settings, [this] { return platformSession(); },
                        [this](const QString &path, const QJsonObject &body) {
                            return m_requests.postAccountApi(path, body);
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

    QFutureWatcher<InstallResult> m_gameInstallWatcher;
    QFutureWatcher<InstallResult> m_workshopInstallWatcher;
    QFutureWatcher<InstallResult> m_catalogInstallWatcher;
    QFutureWatcher<InstallResult> m_catalogUninstallWatcher;
    QFutureWatcher<GameSaveDataCleanupReport> m_gameSaveCleanupWatcher;
    QFutureWatcher<SystemEnvironmentResult> m_environmentWatcher;
    QFutureWatcher<InstallResult> m_lumvexInstallWatcher;
    QFutureWatcher<InstallResult> m_launcherUpdateWatcher;
    QFutureWatcher<CreatorAssetImportResult> m_creatorImportWatcher;

    LumvexLocalServer m_lumvexServer;
    NodeEditorLocalServer m_nodeEditorServer;

    // --- Feature state ------------------------------------------------------
    // Shared status lines.
    bool m_busy = false;
    QString m_statusText = QStringLiteral("请先登录启动器账号");
    QString m_errorText;

    // Appearance.
    QString m_theme = QStringLiteral("grid");
    int m_fontScalePercent = 100;
    int m_windowWidth = 1024;
    int m_windowHeight = 768;
    bool m_rememberWindowSize = true;

    // Local network sharing.
    bool m_lanEnabled = false;
    int m_lanPort = 8899;

    // Workshop.
    QVariantList m_workshopFavoriteIds;

    // Terrain maps. The reply is owned by the network manager and released by
    // its completion handler; at most one load runs at a time.
    QVariantList m_terrainMaps;
    int m_terrainMapsLimit = 0;
    bool m_terrainMapsBusy = false;
    QString m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    QNetworkReply *m_terrainMapsReply = nullptr;

    // Account and session.
    bool m_loggedIn = false;
    bool m_offlineMode = false;
    bool m_userApplicationEnabled = true;
    QString m_userId;
    QString m_username;
    QString m_nickname;
    QString m_sessionToken;
    QDateTime m_sessionExpiresAt;
    QString m_handoffSteamId;
    bool m_rememberPassword = false;
    bool m_automaticLogin = false;
    QString m_rememberedUsername;
    QString m_rememberedPassword;
    QString m_email;
    QString m_balance;
    QString m_avatarUrl;
    QString m_userLogo;
    QString m_userDeviceId;
    int m_userDeviceLimit = 3;
    int m_userBoundDeviceCount = 0;
    QVariantList m_userBoundDevices;
    int m_userUsageCount = 0;
    QString m_userFirstUsed;
    QString m_userLastUsed;
    QString m_menuClassification;
    bool m_sessionConflict = false;
    // The sign-in in flight, kept after a conflict for the take-over.
    QString m_pendingUsername;
    QString m_pendingPassword;
    // The open session's password, kept so the preferences can be saved later.
    QString m_currentPassword;
    bool m_persistSession = true;
    bool m_hardwareReported = false;
    bool m_hardwareReportInFlight = false;
    quint64 m_sessionGeneration = 0;

    // Player name.
    bool m_playerNameBusy = false;
    bool m_playerNameFirstChangeAvailable = false;
    bool m_playerNamePromptRequired = false;
    QString m_playerNameRequestStatus;
    QString m_playerNameRequested;
    QString m_playerNameRequestSubmittedAt;
    QString m_playerNameAdminNote;
    QString m_playerNameStatus;

    // Registration.
    bool m_registrationBusy = false;
    bool m_registrationCodeSent = false;
    QString m_registrationStatus;
    QString m_registrationError;

    // Game transfers.
    bool m_downloading = false;

    // Player data reset.
    bool m_playerDataResetBusy = false;
    bool m_playerDataResetSucceeded = false;
    QString m_playerDataResetStatus;
    QString m_playerDataResetServerMessage;
    QString m_playerDataResetUserId;
    bool m_playerDataResetServerPartial = false;

    // Hardware facts of the last system requirements check, sent at sign-in
    // and session validation.
    HardwareSummary m_hardwareSummary;
    bool m_hardwareSummaryReady = false;

    // Application catalogue: the usage events look up the running application here.
    QJsonArray m_catalogueApplicationList;
    QString m_runningCatalogueApplicationName;

    // Node editor.
    QString m_nodeEditorStatus = QStringLiteral("节点编辑器权限尚未同步");
    struct OfflineCommandContext
    {
        QString missionKey;
        QString sceneName;
        int slotIndex = -1;
        QString sessionGeneration;
        qulonglong gameGeneration = 0;
        qulonglong contextGeneration = 0;
    };
    OfflineCommandContext m_offlineCommandContext;

    // Creator.
    bool m_creatorStudioVisible = false;
    bool m_creatorAccessChecking = false;
    QDateTime m_lastCreatorStatusCheck;
};
