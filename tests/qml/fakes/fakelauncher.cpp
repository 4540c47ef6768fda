/*
 * Plays the launcher controller for the interface tests: calls from the pages are recorded as
 * text, and values come from scripting rather than from work done. Many values sit in one map
 * keyed by property name; setState sorts incoming keys into that map or the separate groups, then
 * emits the notify signals that the meta-object names for them. Theme, font scale and window size
 * also keep rules of their own, the last two through WindowSizeRules. reset() restores the fields
 * before it sends its closing signals.
 */
#include "fakelauncher.h"

#include "controller/windowsizerules.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <utility>

// The launcher becomes the QObject parent and so deletes the service; the name is the prefix that
// its recorded calls carry.
FakeLauncherService::FakeLauncherService(const QString &name, FakeLauncher *launcher)
    : QObject(launcher)
    , m_name(name)
    , m_launcher(launcher)
{
}

void FakeLauncherService::refresh()
{
    m_launcher->record(m_name + QStringLiteral(".refresh"));
}

// The helpers are children of this object, so it deletes them. The two resets run last, when
// m_state and these helpers already exist.
FakeLauncher::FakeLauncher(QObject *parent)
    : QObject(parent)
    , m_state(defaultState())
    , m_levels(new FakeLevelsService(this))
    , m_dlc(new FakeDlcService(this))
    , m_revenueWallet(new FakeRevenueWallet(this))
    , m_drafts(new PlayerDrafts(this))
{
    resetCatalogue();
    resetCareerFeedback();
}

// Two starting values differ from what a missing key would give: workshopFilter is "all" and
// lumvexRuntimeReady is true. The other entries are false, 0 or empty, and properties absent here
// fall back to their getter's default.
QVariantMap FakeLauncher::defaultState()
{
    return {
        {QStringLiteral("loggedIn"), QVariant::fromValue(false)},
        {QStringLiteral("busy"), QVariant::fromValue(false)},
        {QStringLiteral("statusText"), QVariant::fromValue(QString())},
        {QStringLiteral("errorText"), QVariant::fromValue(QString())},
        {QStringLiteral("sessionConflict"), QVariant::fromValue(false)},
        {QStringLiteral("rememberPassword"), QVariant::fromValue(false)},
        {QStringLiteral("automaticLogin"), QVariant::fromValue(false)},
        {QStringLiteral("rememberedUsername"), QVariant::fromValue(QString())},
        {QStringLiteral("rememberedPassword"), QVariant::fromValue(QString())},
        {QStringLiteral("offlineMode"), QVariant::fromValue(false)},
        {QStringLiteral("username"), QVariant::fromValue(QString())},
        {QStringLiteral("progressVisible"), QVariant::fromValue(false)},
        {QStringLiteral("downloadProgress"), QVariant::fromValue(0)},
        {QStringLiteral("transferText"), QVariant::fromValue(QString())},
        {QStringLiteral("localVersion"), QVariant::fromValue(QString())},
        {QStringLiteral("latestVersion"), QVariant::fromValue(QString())},
        {QStringLiteral("playerNamePromptRequired"), QVariant::fromValue(false)},
        {QStringLiteral("registrationBusy"), QVariant::fromValue(false)},
        {QStringLiteral("registrationCodeSent"), QVariant::fromValue(false)},
        {QStringLiteral("registrationStatus"), QVariant::fromValue(QString())},
        {QStringLiteral("registrationError"), QVariant::fromValue(QString())},
        {QStringLiteral("playerDataResetBusy"), QVariant::fromValue(false)},
        {QStringLiteral("launcherUpdateChecking"), QVariant::fromValue(false)},
        {QStringLiteral("launcherUpdateAvailable"), QVariant::fromValue(false)},
        {QStringLiteral("workshopFilter"), QVariant::fromValue(QStringLiteral("all"))},
        {QStringLiteral("quizAvailable"), QVariant::fromValue(false)},
        {QStringLiteral("quizProfile"), QVariant::fromValue(QVariantMap())},
        {QStringLiteral("feedbackUnreadCount"), QVariant::fromValue(0)},
        {QStringLiteral("gameFileDownloadPath"), QVariant::fromValue(QString())},
        {QStringLiteral("gameFileDownloadDetail"), QVariant::fromValue(QString())},
        {QStringLiteral("lumvexLocalApplications"), QVariant::fromValue(QVariantList())},
        {QStringLiteral("lumvexCloudResources"), QVariant::fromValue(QVariantList())},
        // Lumvex page and dialog.
        {QStringLiteral("lumvexBusy"), QVariant::fromValue(false)},
        {QStringLiteral("lumvexProgress"), QVariant::fromValue(0)},
        {QStringLiteral("lumvexStatus"), QVariant::fromValue(QString())},
        {QStringLiteral("lumvexTransferText"), QVariant::fromValue(QString())},
        {QStringLiteral("lumvexRuntimeReady"), QVariant::fromValue(true)},
        {QStringLiteral("lumvexPendingPackageCount"), QVariant::fromValue(0)},
        {QStringLiteral("lumvexLocalCategories"), QVariant::fromValue(QVariantList())},
        {QStringLiteral("lumvexCloudCategories"), QVariant::fromValue(QVariantList())},
        {QStringLiteral("lanRunning"), QVariant::fromValue(false)},
        {QStringLiteral("lanUrl"), QVariant::fromValue(QString())},
        {QStringLiteral("testerRewardsEnabled"), QVariant::fromValue(false)},
    };
}

void FakeLauncher::setState(const QVariantMap &values)
{
    // These keys have their own fields and are handed over together to scriptGameContent, so they
    // take no part in the signal collection below.
    static const QStringList gameContentKeys{
        QStringLiteral("terrainMaps"), QStringLiteral("terrainMapsLimit"), QStringLiteral("terrainMapsBusy"),
        QStringLiteral("terrainMapsStatus"), QStringLiteral("environmentItems"), QStringLiteral("environmentCanRun"),
        QStringLiteral("environmentStatus"), QStringLiteral("environmentCheckedAt"), QStringLiteral("environmentBusy"),
        QStringLiteral("firewallBusy"), QStringLiteral("firewallStatus")};
    // The update dialog's values live in their own group, by short names.
    static const QHash<QString, QString> updateKeys{
        {QStringLiteral("packagedInstall"), QStringLiteral("packaged")},
        {QStringLiteral("launcherUpdateMandatory"), QStringLiteral("mandatory")},
        {QStringLiteral("launcherUpdateDownloading"), QStringLiteral("downloading")},
        {QStringLiteral("launcherUpdateExtracting"), QStringLiteral("extracting")},
        {QStringLiteral("launcherUpdateReady"), QStringLiteral("ready")},
        {QStringLiteral("launcherUpdateProgress"), QStringLiteral("progress")},
        {QStringLiteral("launcherLatestVersion"), QStringLiteral("latestVersion")},
        {QStringLiteral("launcherUpdateTitle"), QStringLiteral("title")},
        {QStringLiteral("launcherUpdateDescription"), QStringLiteral("description")},
        {QStringLiteral("launcherUpdatePublishedAt"), QStringLiteral("publishedAt")},
        {QStringLiteral("launcherUpdateStatus"), QStringLiteral("status")}};
    // Worked case: busy, loggedIn and quizBusy arrive in key order and collect stateChanged once,
    // then quizChanged; after the reordering the pages get quizChanged, then stateChanged.
    QVariantMap gameContent;
    QList<QMetaMethod> pending;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (gameContentKeys.contains(it.key())) {
            gameContent.insert(it.key(), it.value());
            continue;
        }
        // The long property name is stored under its short one, such as launcherUpdateReady under
        // ready, while the signal is still looked up by the long name.
        if (updateKeys.contains(it.key()))
            m_update.insert(updateKeys.value(it.key()), it.value());
        else if (it.key() == QLatin1String("creatorStudioVisible"))
            m_creatorStudioVisible = it.value().toBool();
        else if (it.key() == QLatin1String("versions"))
            m_versions = it.value().toList();
        else
            m_state.insert(it.key(), it.value());
        // A key that is no property is stored all the same, but has nothing to announce.
        const int index = metaObject()->indexOfProperty(it.key().toLatin1().constData());
        if (index < 0)
            continue;
        // CONSTANT properties such as packagedInstall have no notify signal, so their new value
        // goes unannounced.
        const QMetaProperty property = metaObject()->property(index);
        if (property.hasNotifySignal() && !pending.contains(property.notifySignal()))
            pending.append(property.notifySignal());
    }
    // The general change signal last, as the controller sends it after the
    // specific ones.
    const QMetaMethod general = QMetaMethod::fromSignal(&FakeLauncher::stateChanged);
    // removeAll reports whether the general signal was due; without that test it would go out for
    // changes that do not concern it.
    if (pending.removeAll(general) > 0)
        pending.append(general);
    // Comes before the signals, so that a handler reading game content finds the new values.
    if (!gameContent.isEmpty())
        scriptGameContent(gameContent);
    // Sent once all values are stored, so a handler sees the whole batch.
    for (const QMetaMethod &signal : std::as_const(pending))
        signal.invoke(this);
}

bool FakeLauncher::setHomeValue(const QString &name, const QVariant &value)
{
    // An unknown name is refused before anything is stored; false tells the caller of a misspelt
    // property.
    if (metaObject()->indexOfProperty(name.toLatin1().constData()) < 0)
        return false;
    setState({{name, value}});
    return true;
}

void FakeLauncher::resetHomeValues()
{
    // Touches m_state alone: update values, versions, catalogue and creator page keep what was
    // scripted.
    m_state = defaultState();
    emitStateSignals();
}

void FakeLauncher::emitStateSignals()
{
    // Signals are called by name, so the compiler does not check the spelling. A new group of
    // values kept in m_state needs its signal here if bindings are to follow a reset.
    for (const char *signal : {"playerNameChanged", "registrationChanged", "playerDataResetChanged",
                               "launcherUpdateChanged", "workshopChanged", "quizChanged", "feedbackChanged",
                               "gameFileDownloadChanged", "lumvexChanged", "playerTestersChanged",
                               "environmentChanged", "nodeEditorChanged", "onlineDataChanged", "terrainMapsChanged",
                               "firewallChanged", "quizContributionChanged", "quizSheetChanged", "stateChanged"})
        QMetaObject::invokeMethod(this, signal);
}

void FakeLauncher::reset()
{
    m_theme = QStringLiteral("grid");
    m_fontScale = 100;
    // The default size depends on the font scale, so the scale has to be set first.
    m_windowWidth = WindowSizeRules::defaultWidth(m_fontScale);
    m_windowHeight = WindowSizeRules::defaultHeight(m_fontScale);
    m_rememberWindowSize = true;
    m_state = defaultState();
    m_calls.clear();
    m_drafts->clear();
    clearPresetOverride();
    // Community scenarios and store pages.
    m_levels->clear();
    m_dlc->clear();
    // An empty map replaces the wallet's whole state, and the wallet announces it itself; clear()
    // on the two services above emits nothing.
    m_revenueWallet->script({});
    m_terrainMaps.clear();
    m_terrainMapsLimit = 0;
    m_terrainMapsBusy = false;
    m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    resetCatalogue();
    resetCareerFeedback(); // career pages and feedback centre
    resetCreatorPage();
    m_environmentItems.clear();
    m_environmentCanRun = true;
    m_environmentStatus = QStringLiteral("尚未检测运行环境");
    m_environmentCheckedAt = QStringLiteral("尚未检测");
    m_environmentBusy = false;
    m_firewallBusy = false;
    m_firewallStatus.clear();
    // Drops the other update values; they read as false, 0 or empty again.
    m_update = {{QStringLiteral("status"), QStringLiteral("尚未检查启动器更新")}};
    m_versions.clear();
    m_creatorStudioVisible = false;
    m_workshopCreatorStatus.clear();
    // Whatever is still bound to the old state must see the fresh one.
    emit themeChanged();
    emit fontScaleChanged();
    emit windowSizeChanged();
    emitStateSignals();
}

// The four limits and defaults are worked out from the scale on each read, which is why they share
// fontScaleChanged as notify signal.
int FakeLauncher::minimumWindowWidth() const
{
    return WindowSizeRules::minimumWidth(m_fontScale);
}

int FakeLauncher::defaultWindowWidth() const
{
    return WindowSizeRules::defaultWidth(m_fontScale);
}

int FakeLauncher::defaultWindowHeight() const
{
    return WindowSizeRules::defaultHeight(m_fontScale);
}

int FakeLauncher::minimumWindowHeight() const
{
    return WindowSizeRules::minimumHeight(m_fontScale);
}

QVariantList FakeLauncher::windowSizePresets() const
{
    // A separate flag lets a test force an empty list, which the list alone could not express.
    return m_presetOverride ? m_presets : WindowSizeRules::presets(m_fontScale);
}

void FakeLauncher::setTheme(const QString &theme)
{
    m_calls.append(QStringLiteral("setTheme:%1").arg(theme));
    static const QStringList ids{QStringLiteral("grid"), QStringLiteral("graphite"), QStringLiteral("phase")};
    // The call is on record by now; an unknown id or the current theme changes and signals
    // nothing.
    if (!ids.contains(theme) || theme == m_theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void FakeLauncher::setFontScalePercent(int percent)
{
    m_calls.append(QStringLiteral("setFontScalePercent:%1").arg(percent));
    // The percentage is snapped to a supported step, so two different requests can end at the same
    // scale and emit nothing the second time.
    const int step = WindowSizeRules::nearestFontScale(percent);
    if (step == m_fontScale)
        return;
    m_fontScale = step;
    emit fontScaleChanged();
    // The minimums here already follow the new scale. A side that is too small grows to its
    // minimum, the other keeps its size, and a window that is large enough is left alone.
    if (m_windowWidth < minimumWindowWidth() || m_windowHeight < minimumWindowHeight())
        applyWindowSize(std::max(m_windowWidth, minimumWindowWidth()), std::max(m_windowHeight, minimumWindowHeight()));
}

bool FakeLauncher::storeWindowSize(int width, int height)
{
    // Clamping comes before the comparison, so a size outside the limits that clamps to the
    // present one counts as unchanged.
    width = WindowSizeRules::clampedWidth(width, m_fontScale);
    height = WindowSizeRules::clampedHeight(height, m_fontScale);
    if (width == m_windowWidth && height == m_windowHeight)
        return false;
    m_windowWidth = width;
    m_windowHeight = height;
    emit windowSizeChanged();
    return true;
}

void FakeLauncher::applyWindowSize(int width, int height)
{
    // The record holds the size asked for; the request and the status text below carry the clamped
    // one.
    m_calls.append(QStringLiteral("applyWindowSize:%1x%2").arg(width).arg(height));
    storeWindowSize(width, height);
    // Sent even if the stored size did not change, so a window of another size is still told to
    // take it.
    emit windowSizeRequested(m_windowWidth, m_windowHeight);
    setState({{QStringLiteral("statusText"),
               QStringLiteral("启动器窗口分辨率已设置为 %1 × %2").arg(m_windowWidth).arg(m_windowHeight)}});
}

void FakeLauncher::rememberCurrentWindowSize(int width, int height)
{
    m_calls.append(QStringLiteral("rememberCurrentWindowSize:%1x%2").arg(width).arg(height));
    // Stores without asking the window to resize; with remembering off the report is recorded and
    // dropped.
    if (m_rememberWindowSize)
        storeWindowSize(width, height);
}

void FakeLauncher::windowSizeShown(int width, int height)
{
    // Nothing is stored; a test can compare this entry with the size that was requested.
    m_calls.append(QStringLiteral("windowSizeShown:%1x%2").arg(width).arg(height));
}

void FakeLauncher::resetWindowSize()
{
    m_calls.append(QStringLiteral("resetWindowSize"));
    // Starts from the defaults for 100 percent, not for the current scale; applyWindowSize then
    // clamps them to the current scale's limits. The log gets two entries, resetWindowSize and the
    // applyWindowSize it leads to.
    applyWindowSize(WindowSizeRules::defaultWidth(100), WindowSizeRules::defaultHeight(100));
}

void FakeLauncher::openExternalUrl(const QString &url)
{
    // Which addresses the controller refuses is its own rule, tested with it.
    m_calls.append(QStringLiteral("openExternalUrl:%1").arg(url));
}

void FakeLauncher::overridePresets(const QVariantList &presets)
{
    m_presetOverride = true;
    m_presets = presets;
}

void FakeLauncher::clearPresetOverride()
{
    m_presetOverride = false;
    m_presets.clear();
}

void FakeLauncher::login(const QString &username, const QString &password, bool rememberPassword,
                         bool automaticLogin)
{
    // arg() with several strings fills the places in one pass, so a %2 inside the user name stays
    // as typed.
    m_calls.append(QStringLiteral("login:%1|%2|%3|%4")
                       .arg(username, password, rememberPassword ? QStringLiteral("true") : QStringLiteral("false"),
                            automaticLogin ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeLauncher::takeOverSession() { m_calls.append(QStringLiteral("takeOverSession")); }

void FakeLauncher::setLoginPreferences(bool rememberPassword, bool automaticLogin)
{
    m_calls.append(QStringLiteral("setLoginPreferences:%1|%2")
                       .arg(rememberPassword ? QStringLiteral("true") : QStringLiteral("false"),
                            automaticLogin ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeLauncher::logout() { m_calls.append(QStringLiteral("logout")); }
void FakeLauncher::refreshAll() { m_calls.append(QStringLiteral("refreshAll")); }
void FakeLauncher::resetRegistrationState() { m_calls.append(QStringLiteral("resetRegistrationState")); }

void FakeLauncher::requestRegistrationCode(const QString &email)
{
    m_calls.append(QStringLiteral("requestRegistrationCode:%1").arg(email));
}

void FakeLauncher::registerAccount(const QString &username, const QString &email, const QString &password,
                                   const QString &verificationCode)
{
    m_calls.append(QStringLiteral("registerAccount:%1|%2|%3|%4").arg(username, email, password, verificationCode));
}

void FakeLauncher::refreshPlayerName() { m_calls.append(QStringLiteral("refreshPlayerName")); }
void FakeLauncher::primaryAction() { m_calls.append(QStringLiteral("primaryAction")); }
void FakeLauncher::checkLauncherUpdate() { m_calls.append(QStringLiteral("checkLauncherUpdate")); }
void FakeLauncher::openNodeEditor() { m_calls.append(QStringLiteral("openNodeEditor")); }
void FakeLauncher::openCommunityWebsite() { m_calls.append(QStringLiteral("openCommunityWebsite")); }
void FakeLauncher::refreshWorkshop(const QString &filter) { m_calls.append(QStringLiteral("refreshWorkshop:%1").arg(filter)); }
void FakeLauncher::refreshLumvex() { m_calls.append(QStringLiteral("refreshLumvex")); }
void FakeLauncher::refreshApplications() { m_calls.append(QStringLiteral("refreshApplications")); }
void FakeLauncher::refreshQuiz() { m_calls.append(QStringLiteral("refreshQuiz")); }

// --- Home page ---------------------------------------------------------------

void FakeLauncher::copyText(const QString &text)
{
    m_calls.append(QStringLiteral("copyText:%1").arg(text));
    // Blank text is recorded but sets no status, so no message claims that something was copied.
    if (text.trimmed().isEmpty())
        return;
    setState({{QStringLiteral("statusText"), QStringLiteral("内容已复制")}});
}

void FakeLauncher::reinstallGame()
{
    m_calls.append(QStringLiteral("reinstallGame"));
}

void FakeLauncher::openRechargePage()
{
    m_calls.append(QStringLiteral("openRechargePage"));
}

void FakeLauncher::openEarningsPage()
{
    m_calls.append(QStringLiteral("openEarningsPage"));
}

void FakeLauncher::openRankingWebsite(bool authors)
{
    m_calls.append(QStringLiteral("openRankingWebsite:%1").arg(authors ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeLauncher::refreshComplaintRankings()
{
    m_calls.append(QStringLiteral("refreshComplaintRankings"));
}

void FakeLauncher::refreshDebtRankings()
{
    m_calls.append(QStringLiteral("refreshDebtRankings"));
}

void FakeLauncher::refreshPlayerTesters(int limit)
{
    m_calls.append(QStringLiteral("refreshPlayerTesters:%1").arg(limit));
}

void FakeLauncher::refreshQuizLeaderboard(int limit)
{
    m_calls.append(QStringLiteral("refreshQuizLeaderboard:%1").arg(limit));
}

// --- Update and version dialogs, creator-tools window

void FakeLauncher::scriptLauncherUpdate(const QVariantMap &state)
{
    // Replaces the group and takes the short names, such as ready; setState merges and takes the
    // long property names.
    m_update = state;
    emit launcherUpdateChanged();
}

void FakeLauncher::scriptVersions(const QVariantList &versions)
{
    m_versions = versions;
    emit onlineDataChanged();
}

// Missing keys become false or empty instead of keeping their value, and the four values go out
// with one stateChanged.
void FakeLauncher::scriptSession(const QVariantMap &state)
{
    // The same values the other ways of scripting set.
    setState({{QStringLiteral("loggedIn"), state.value(QStringLiteral("loggedIn")).toBool()},
              {QStringLiteral("busy"), state.value(QStringLiteral("busy")).toBool()},
              {QStringLiteral("statusText"), state.value(QStringLiteral("statusText")).toString()},
              {QStringLiteral("errorText"), state.value(QStringLiteral("errorText")).toString()}});
}

void FakeLauncher::scriptCreatorAccess(bool studioVisible, const QString &status)
{
    // One signal after both fields are set, so a handler does not pair a new flag with an old
    // status.
    m_creatorStudioVisible = studioVisible;
    m_workshopCreatorStatus = status;
    emit workshopChanged();
}
