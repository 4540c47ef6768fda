// What the controller reads, creates and starts when it is built, in both
// modes, and how it hands the session to its services.
#include "controllertestsupport.h"
#include "tests/support/eventwait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Builds a LauncherController in launcher mode (third argument false) or creator-tools mode (true)
// and compares its first visible state, timers and services with fixed expectations. Settings and
// registry values are written before construction, because the tests judge what the controller
// picks up while it is being built. The settings live in one temporary folder shared by the whole
// class, so they are emptied before every test row and the application name, which selects the
// settings a plain QSettings opens, is put back afterwards. Private state is reached through
// LauncherControllerProbe, and spies are attached after construction, so they count only later
// signals.
class tst_ControllerConstruction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutAnySettings();
    void lanSettings_data();
    void lanSettings();
    void favouriteIds_data();
    void favouriteIds();
    void launcherModeArmsItsTimers();
    void automaticUpdateCheckFollowsTheRegistry_data();
    void automaticUpdateCheckFollowsTheRegistry();
    void creatorToolsModeStartsNothing();
    void creatorToolsModeReadsItsOwnAppearance();
    void handoffCodeIsCheckedBeforeAnyRequest_data();
    void handoffCodeIsCheckedBeforeAnyRequest();
    void handoffIsIgnoredInLauncherMode();
    void servicesGetRequesterAndPrecondition();
    void sessionPushFollowsStateChanges();
    void creatorToolsModeGivesStoresNoSession();

private:
    // Must outlive all tests: the folder is deleted together with this object, and the isolated
    // settings are kept in it.
    QTemporaryDir m_settingsFolder;
};

// Qt Test runs this once before the other functions and skips them all if a check here fails, so
// no test goes on to touch settings that were not redirected.
void tst_ControllerConstruction::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
}

// Runs before each test function and also before each data row. Without it, a port stored by one
// lanSettings row would still be there for the next row, which may expect the default.
void tst_ControllerConstruction::init()
{
    ControllerTest::clearSettings();
}

// Runs after every row, even a failed one. A failing QCOMPARE returns from the test at once, so a
// test that changes the application name could not reliably restore it itself.
void tst_ControllerConstruction::cleanup()
{
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
}

// Covers the values a first start shows with an empty settings store. They are literal on purpose:
// a changed default has to be changed here as well.
void tst_ControllerConstruction::defaultsWithoutAnySettings()
{
    LauncherController controller(nullptr, nullptr, false);

    QCOMPARE(controller.theme(), QStringLiteral("grid"));
    QCOMPARE(controller.fontScalePercent(), 100);
    QCOMPARE(controller.windowWidth(), 1024);
    QCOMPARE(controller.windowHeight(), 768);
    QVERIFY(controller.rememberWindowSize());
    QVERIFY(!controller.lanEnabled());
    QCOMPARE(controller.lanPort(), 8899);
    QVERIFY(!controller.lanRunning());
    QVERIFY(controller.workshopFavoriteIds().isEmpty());
    QCOMPARE(controller.statusText(), QStringLiteral("请先登录启动器账号"));
    QVERIFY(controller.errorText().isEmpty());
    QVERIFY(!controller.busy());
    QVERIFY(!LauncherControllerProbe::loggedIn(controller));
    QVERIFY(!controller.platformTools());
    QVERIFY(!controller.playerDataResetServerSucceeded());
    // The creator lines say what comes first, not nothing.
    QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("正在验证创作者权限…"));
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("正在验证创作者权限…"));
    // Without a catalogue row the game still gets an id and a description.
    QCOMPARE(controller.appId(), QStringLiteral("0"));
    QCOMPARE(controller.appDescription(), QStringLiteral("变电站模拟经营游戏。"));
    // The launch configuration is JSON in bytes. If it did not parse, the object would be empty
    // and both lookups below would give empty strings, so the comparisons also prove that the JSON
    // is valid.
    const QJsonObject launchData = QJsonDocument::fromJson(controller.buildGameLaunchConfiguration()).object();
    QCOMPARE(launchData.value("Appid").toString(), QStringLiteral("0"));
    QCOMPARE(launchData.value("Description").toString(), QStringLiteral("变电站模拟经营游戏。"));

    // Reading the defaults writes nothing back.
    QSettings settings;
    // A plain QSettings opens the store of the current application name, and instances in one
    // process share pending changes, so a default written by the controller would appear here even
    // before it reached the disk.
    QVERIFY(settings.allKeys().isEmpty());
}

// Each row holds the stored keys, then the sharing switch and port expected after construction.
// Rows that leave out a key also check that key's default: off for the switch, 8899 for the port.
void tst_ControllerConstruction::lanSettings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");

    QTest::newRow("nothing stored") << QVariantMap{} << false << 8899;
    QTest::newRow("enabled, in range") << QVariantMap{{"lan/enabled", true}, {"lan/port", 9000}} << true << 9000;
    // Ports are limited to 1024..65535 instead of being replaced by the default: 80 becomes 1024,
    // and in the next row 70000 becomes 65535.
    QTest::newRow("port 80 is raised") << QVariantMap{{"lan/port", 80}} << false << 1024;
    QTest::newRow("port 70000 is lowered") << QVariantMap{{"lan/port", 70000}} << false << 65535;
    // Text that is no number ends at the lower limit 1024, not at 8899. The default applies only
    // when the key is absent.
    QTest::newRow("unreadable port") << QVariantMap{{"lan/port", "abc"}} << false << 1024;
    QTest::newRow("lowest port") << QVariantMap{{"lan/port", 1024}} << false << 1024;
    QTest::newRow("highest port") << QVariantMap{{"lan/port", 65535}} << false << 65535;
    // Settings kept in a text file can return a bool as the string "true", so the text form has to
    // switch sharing on just like a real bool.
    QTest::newRow("enabled written as text") << QVariantMap{{"lan/enabled", "true"}} << true << 8899;
}

void tst_ControllerConstruction::lanSettings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    // Has to come before the constructor, as the getters are checked straight afterwards without
    // any reload.
    ControllerTest::writeSettings(stored);

    LauncherController controller(nullptr, nullptr, false);
    QCOMPARE(controller.lanEnabled(), enabled);
    QCOMPARE(controller.lanPort(), port);
}

// Pairs a raw stored value with the id list the controller should make of it. Only whole numbers
// above zero survive, each once, in stored order.
void tst_ControllerConstruction::favouriteIds_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariantList>("expected");

    // Traced: 12 is kept, "word" is no number, -3 is not positive, the second 12 is a repeat, 7 is
    // kept. The result is 12, 7.
    QTest::newRow("words, negatives and repeats dropped")
        << QVariant(QStringList{"12", "word", "-3", "12", "7"}) << QVariantList{12, 7};
    QTest::newRow("zero and fractions dropped") << QVariant(QStringList{"0", "3.5", "9"}) << QVariantList{9};
    // QSettings can hand back a list of one entry as a plain string, so a single value must read
    // as a list with one id.
    QTest::newRow("one stored value") << QVariant(QStringLiteral("5")) << QVariantList{5};
    QTest::newRow("order kept") << QVariant(QStringList{"30", "2", "17"}) << QVariantList{30, 2, 17};
    QTest::newRow("empty list") << QVariant(QStringList{}) << QVariantList{};
}

void tst_ControllerConstruction::favouriteIds()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariantList, expected);
    ControllerTest::writeSettings({{"workshop/favoriteIds", stored}});

    LauncherController controller(nullptr, nullptr, false);
    QCOMPARE(controller.workshopFavoriteIds(), expected);
    // QVariant compares numbers by value across numeric types, so the comparison above would also
    // pass for 64-bit ids. This loop pins the element type to int.
    for (const QVariant &id : controller.workshopFavoriteIds())
        QCOMPARE(id.typeId(), QMetaType::Int);
}

// In launcher mode the constructor sets up the periodic work. Intervals are in milliseconds: 45
// seconds for keep-alive and one minute for the usage expiry timer.
void tst_ControllerConstruction::launcherModeArmsItsTimers()
{
    LauncherController controller(nullptr, nullptr, false);

    QCOMPARE(LauncherControllerProbe::keepAliveTimer(controller).interval(), 45000);
    // Keep-alive runs only with a session; nobody is signed in.
    QVERIFY(!LauncherControllerProbe::keepAliveTimer(controller).isActive());
    const QTimer &expiry = LauncherControllerProbe::lumvexUsageExpiryTimer(controller);
    QVERIFY(expiry.isActive());
    QCOMPARE(expiry.interval(), 60000);
    // The expiry timer has to repeat. As a single-shot it would fire once after a minute and never
    // again while the launcher stays open.
    QVERIFY(!expiry.isSingleShot());
    // The folder has to exist as soon as the constructor returns; no other call is made on the
    // controller to create it.
    QVERIFY(QFileInfo(QDir(controller.dataRootPath()).filePath("LumvexTarsenn/abdata")).isDir());
}

// Lists the stored value and whether a check should start. A missing value means yes, so only an
// explicit false, as a bool or as text, turns the check off.
void tst_ControllerConstruction::automaticUpdateCheckFollowsTheRegistry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<bool>("checks");

    const QString launcherKey = RegistryStore::LauncherKey;
    QTest::newRow("no value") << launcherKey << QVariant() << true;
    QTest::newRow("0") << launcherKey << QVariant(false) << false;
    QTest::newRow("1") << launcherKey << QVariant(true) << true;
    QTest::newRow("text false") << launcherKey << QVariant(QStringLiteral("false")) << false;
    // The value name alone is not enough: a false stored under a foreign key must not switch off
    // the launcher's own check.
    QTest::newRow("0 under another key") << QStringLiteral("HKEY_CURRENT_USER\\Software\\Other") << QVariant(false)
                                         << true;
}

// Decides whether a check was started by waiting for a second controller that surely starts one,
// which avoids a fixed delay for the rows where nothing should happen.
void tst_ControllerConstruction::automaticUpdateCheckFollowsTheRegistry()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, checks);
    // Nothing but the value under test: the tests' own switch goes first.
    QFile::remove(RegistryStore::defaultFilePath());
    // An invalid QVariant marks the row without a stored value. The store object lives only in
    // this block, so the value is synced and the object gone before the controller is built.
    if (stored.isValid()) {
        RegistryStore registry;
        QVERIFY(registry.setValue(key, RegistryStore::AutoCheckUpdatesName, stored));
        QVERIFY(registry.sync());
    }
    // The controller has to read the setting in its constructor. The file is removed again below
    // before the event loop runs, so a later read would find nothing and row "0" would start a
    // check.
    LauncherController tested(nullptr, nullptr, false);
    // Attaching the spy after construction loses nothing, because the check is started by a timer
    // and timers fire only once the event loop runs.
    QSignalSpy testedChecks(&tested, &LauncherController::launcherUpdateChanged);

    // A second controller built afterwards with the check allowed: its
    // single-shot runs no earlier than the first one's would, so once it has
    // run the first controller's decision is visible.
    QFile::remove(RegistryStore::defaultFilePath());
    LauncherController reference(nullptr, nullptr, false);
    QSignalSpy referenceChecks(&reference, &LauncherController::launcherUpdateChanged);
    // This wait runs the event loop for both controllers, so the earlier one's single-shot gets
    // its turn as well.
    QVERIFY(referenceChecks.wait(TestSupport::kEventWaitMs));

    // A started check announces itself, and its end once the request fails.
    QCOMPARE(testedChecks.count() > 0, checks);
    // The signal count and the status text must agree: the text leaves its initial wording exactly
    // in the rows where a check was started.
    QCOMPARE(tested.launcherUpdateStatus() != QStringLiteral("尚未检查启动器更新"), checks);
    QVERIFY(referenceChecks.count() >= 1);
}

// LAN sharing is switched on in the settings here, so its staying off shows that the mode itself
// prevents the start, not a default that happens to be off.
void tst_ControllerConstruction::creatorToolsModeStartsNothing()
{
    ControllerTest::writeSettings({{"lan/enabled", true}});
    LauncherController controller(nullptr, nullptr, true);

    QVERIFY(controller.platformTools());
    QCOMPARE(controller.statusText(), QStringLiteral("请从 Steam 游戏主菜单打开创作工具。"));
    QVERIFY(!controller.busy());
    QVERIFY(!LauncherControllerProbe::loggedIn(controller));
    // All eight timers stay as built: not started, not configured.
    for (const QTimer *timer : LauncherControllerProbe::timers(controller)) {
        // A freshly built QTimer is inactive, repeating and has interval 0. Any other value would
        // mean the constructor configured it for work that belongs to launcher mode.
        QVERIFY(!timer->isActive());
        QCOMPARE(timer->interval(), 0);
        QVERIFY(!timer->isSingleShot());
    }
    // Nothing scheduled for later either (LAN sharing would report its
    // refusal on the error line): the start-up work was never armed.
    QSignalSpy state(&controller, &LauncherController::stateChanged);
    QVERIFY(!LauncherControllerProbe::startUpWorkScheduled(controller));
    QCOMPARE(state.count(), 0);
    QVERIFY(controller.errorText().isEmpty());
    QVERIFY(!controller.lanRunning());
}

// Writes two different sets of appearance values under two application names and expects the
// second set, which shows that the settings follow the name in force when the controller is built.
void tst_ControllerConstruction::creatorToolsModeReadsItsOwnAppearance()
{
    ControllerTest::writeSettings({{"appearance/theme", "graphite"}, {"appearance/fontScale", 100}});
    // Settings opened from here on belong to the new name. Moving this line below the second write
    // would put both sets into the same store and the test would prove nothing.
    QCoreApplication::setApplicationName(QStringLiteral("CalderwickCreatorTools"));
    ControllerTest::writeSettings({{"appearance/theme", "phase"},
                                   {"appearance/fontScale", 130},
                                   {"appearance/rememberWindowSize", false}});

    LauncherController controller(nullptr, nullptr, true);
    QCOMPARE(controller.theme(), QStringLiteral("phase"));
    QCOMPARE(controller.fontScalePercent(), 130);
    // The window size is the base size times the font scale, with the fraction dropped: 1024 ×
    // 1.30 = 1331.2 gives 1331, and 768 × 1.30 = 998.4 gives 998.
    QCOMPARE(controller.windowWidth(), 1331);
    QCOMPARE(controller.windowHeight(), 998);
    QVERIFY(!controller.rememberWindowSize());
}

// Each row breaks a single rule of the accepted form, which is exactly 64 lower-case hexadecimal
// characters, so a failure points to the rule that was lost.
void tst_ControllerConstruction::handoffCodeIsCheckedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("code");
    const QString valid(64, QLatin1Char('a'));
    QTest::newRow("empty (no hand-off argument)") << QString();
    QTest::newRow("upper-case hex") << QString(64, QLatin1Char('A'));
    QTest::newRow("63 characters") << valid.left(63);
    QTest::newRow("65 characters") << valid + QLatin1Char('0');
    // Two blanks around 62 characters make exactly 64, so a length check alone would let this
    // through. Only the check of the characters refuses it.
    QTest::newRow("surrounding blanks") << QStringLiteral(" %1 ").arg(valid.left(62));
    QTest::newRow("not hex") << QString(64, QLatin1Char('g'));
}

// A refused code sets the error line and nothing else. The single stateChanged matters: going busy
// and back would have announced itself too.
void tst_ControllerConstruction::handoffCodeIsCheckedBeforeAnyRequest()
{
    QFETCH(QString, code);
    LauncherController controller(nullptr, nullptr, true);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.consumeSteamCreatorHandoff(code);

    QCOMPARE(controller.errorText(), QStringLiteral("请从 Steam 游戏的 Mod 工坊打开创作工具；一次性连接已失效。"));
    QVERIFY(!controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("请从 Steam 游戏主菜单打开创作工具。"));
    QCOMPARE(state.count(), 1);
}

// The second call passes a code of the accepted form, so it shows that launcher mode ignores the
// hand-off itself and not merely malformed codes.
void tst_ControllerConstruction::handoffIsIgnoredInLauncherMode()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.consumeSteamCreatorHandoff(QString());
    controller.consumeSteamCreatorHandoff(QString(64, QLatin1Char('a')));

    QCOMPARE(state.count(), 0);
    QVERIFY(controller.errorText().isEmpty());
    QVERIFY(!controller.busy());
}

void tst_ControllerConstruction::servicesGetRequesterAndPrecondition()
{
    // Both modes are built because services are wired the same way in each, even though
    // creator-tools mode withholds the session from some of them.
    for (bool tools : {false, true}) {
        LauncherController controller(nullptr, nullptr, tools);
        QVERIFY(LauncherControllerProbe::wallet(controller).hasRequester());
        QVERIFY(LauncherControllerProbe::recruitment(controller).hasRequester());
        QVERIFY(LauncherControllerProbe::dlc(controller).hasInstallPrecondition());
        // The store asks the controller, not its own "not ready" fallback.
        QCOMPARE(LauncherControllerProbe::dlc(controller).installRefusal(),
                 LauncherControllerProbe::dlcInstallBlocker(controller));
        // Pins the text too. The comparison above would also hold if the store and the controller
        // both returned an empty string.
        QCOMPARE(LauncherControllerProbe::dlc(controller).installRefusal(), QStringLiteral("请先安装Kestrafen"));
    }
}

// Walks one controller through sign-in, a repeated announcement and sign-out. The change counters
// are never reset, so each later number includes the earlier ones: 1, still 1, then 2.
void tst_ControllerConstruction::sessionPushFollowsStateChanges()
{
    LauncherController controller(nullptr, nullptr, false);
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(controller);
    RecruitmentService &recruitment = LauncherControllerProbe::recruitment(controller);
    CommunityLevelsService &levels = LauncherControllerProbe::levels(controller);
    DlcStoreService &dlc = LauncherControllerProbe::dlc(controller);

    // Sets the session without relying on a push. The spies come after it and before
    // announceState, so the first count belongs to the announcement alone.
    LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"),
                                    QStringLiteral("session-token"));
    QSignalSpy walletChanged(&wallet, &RevenueWalletService::changed);
    QSignalSpy recruitmentChanged(&recruitment, &RecruitmentService::changed);
    LauncherControllerProbe::announceState(controller);

    QVERIFY(wallet.isUsable());
    QVERIFY(recruitment.online());
    QCOMPARE(walletChanged.count(), 1);
    QCOMPARE(recruitmentChanged.count(), 1);
    QCOMPARE(levels.userId(), QStringLiteral("42"));
    QCOMPARE(dlc.userId(), QStringLiteral("42"));
    QCOMPARE(dlc.gameDirectory(),
             QDir(controller.dataRootPath()).filePath("SamplingPacket/application/PowerKestrafen"));
    // Checks the end of the path only, leaving the host and anything before it to the configured
    // server.
    const QUrl base = levels.sessionRequest().url();
    QVERIFY(base.path().endsWith(QLatin1String("/wp-json/calder/v1/")));
    // The user id travels in the query, while the token goes into the Authorization header and
    // must not turn up in the address.
    QCOMPARE(base.query(), QStringLiteral("launcherUserId=42"));
    QCOMPARE(levels.sessionRequest().rawHeader("Authorization"), QByteArray("Bearer session-token"));

    // An unchanged session is not handed over again.
    LauncherControllerProbe::announceState(controller);
    QCOMPARE(walletChanged.count(), 1);
    QCOMPARE(recruitmentChanged.count(), 1);

    // Signing out empties every service once.
    LauncherControllerProbe::signOut(controller);
    // Services learn about the sign-out through the same announcement as about the sign-in; the
    // checks follow only after it.
    LauncherControllerProbe::announceState(controller);
    QVERIFY(!wallet.isUsable());
    QCOMPARE(wallet.status(), QStringLiteral("请联网登录后查询云端收益券"));
    QCOMPARE(recruitment.status(), QStringLiteral("请联网登录后使用人员招聘与证书考试"));
    QCOMPARE(walletChanged.count(), 2);
    QCOMPARE(recruitmentChanged.count(), 2);
    QVERIFY(levels.userId().isEmpty());
    QVERIFY(!levels.ready());
    QVERIFY(dlc.userId().isEmpty());
}

// The same sign-in and announcement as in launcher mode, but levels and the DLC store must neither
// receive the user id nor signal a change.
void tst_ControllerConstruction::creatorToolsModeGivesStoresNoSession()
{
    LauncherController controller(nullptr, nullptr, true);
    CommunityLevelsService &levels = LauncherControllerProbe::levels(controller);
    DlcStoreService &dlc = LauncherControllerProbe::dlc(controller);
    QSignalSpy levelsChanged(&levels, &CommunityLevelsService::changed);
    QSignalSpy dlcChanged(&dlc, &DlcStoreService::changed);

    LauncherControllerProbe::signIn(controller, QStringLiteral("7"), QStringLiteral("maker"), QStringLiteral("t"));
    LauncherControllerProbe::announceState(controller);

    QCOMPARE(levelsChanged.count(), 0);
    QCOMPARE(dlcChanged.count(), 0);
    QVERIFY(levels.userId().isEmpty());
    QVERIFY(dlc.userId().isEmpty());
    // The wallet and recruitment follow the session in both modes.
    QVERIFY(LauncherControllerProbe::wallet(controller).isUsable());
    QVERIFY(LauncherControllerProbe::recruitment(controller).online());
}

// Creates the application object before any test runs, which the timers and the event loop wait
// need. The moc include below is required because a class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(tst_ControllerConstruction)
#include "tst_controllerconstruction.moc"
