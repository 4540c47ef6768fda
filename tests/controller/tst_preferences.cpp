// Appearance and window-size preferences: what is loaded, what each setter
// accepts, stores and announces, and how the font scale drives the sizes.
#include "controllertestsupport.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>

// Runs the controller's preference code against real but isolated settings, so a result can be
// checked in memory and in the stored keys. Apart from the static rounding check, the tests build
// a LauncherController, call its setters, and compare getters, signal counts and SettingsFile
// values. Settings must be in place before the controller is constructed, because it loads them
// there. Font scale and window size are coupled: the scale sets the minimum size, and that minimum
// limits loading, applying, raising and the preset list. Tests therefore set the scale first and
// attach their spies after any setup that would emit signals.
class tst_Preferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loading_data();
    void loading();
    void nearestFontScale_data();
    void nearestFontScale();
    void themeAcceptsOnlyKnownIds_data();
    void themeAcceptsOnlyKnownIds();
    void fontScaleSnapsAndStores_data();
    void fontScaleSnapsAndStores();
    void derivedSizesFollowFontScale_data();
    void derivedSizesFollowFontScale();
    void largerFontScaleRaisesWindowSize();
    void confirmationNamesTheSizeTheWindowTook();
    void applyWindowSizeClamps_data();
    void applyWindowSizeClamps();
    void applyingTheStoredSizeStillRequestsIt();
    void rememberCurrentWindowSize();
    void rememberWindowSizeToggle();
    void resetWindowSize_data();
    void resetWindowSize();
    void presets_data();
    void presets();
    void changesSurviveARestart();

private:
    // Backs the settings for the whole run. As a member it outlives every test function, and
    // QTemporaryDir deletes the folder when the test object goes away.
    QTemporaryDir m_settingsFolder;
};

// Qt Test calls this once before the first test. The folder is checked first, since isolation has
// nowhere to put the settings without it.
void tst_Preferences::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
}

// Runs before every test function and also before every data row, so a value stored by one row
// can't become the starting state of the next.
void tst_Preferences::init()
{
    ControllerTest::clearSettings();
}

// Each row lists only the keys put in the store; the other columns are what the controller must
// show after correcting them. Keys left out fall back to theme grid, scale 100, 1024 x 768 and
// remembering on.
void tst_Preferences::loading_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("remember");

    QTest::newRow("known theme") << QVariantMap{{"appearance/theme", "graphite"}} << "graphite" << 100 << 1024 << 768
                                 << true;
    // Ids are matched with case, so PHASE is not taken for the known id phase and the default
    // theme is used.
    QTest::newRow("theme in other case") << QVariantMap{{"appearance/theme", "PHASE"}} << "grid" << 100 << 1024 << 768
                                         << true;
    QTest::newRow("unknown theme") << QVariantMap{{"appearance/theme", "neon"}} << "grid" << 100 << 1024 << 768
                                   << true;
    // 120 is 5 away from 115 and 10 from 130, so it becomes 115. With no stored size the default
    // is scaled and cut to whole pixels: 1024 * 1.15 = 1177.6 gives 1177, and 768 * 1.15 = 883.2
    // gives 883.
    QTest::newRow("scale snapped, default size follows")
        << QVariantMap{{"appearance/fontScale", 120}} << "grid" << 115 << 1177 << 883 << true;
    QTest::newRow("unreadable scale") << QVariantMap{{"appearance/fontScale", "big"}} << "grid" << 100 << 1024 << 768
                                      << true;
    // Width and height are limited separately: 500 rises to the minimum of 900 while the absent
    // height keeps its default of 768.
    QTest::newRow("width below minimum")
        << QVariantMap{{"appearance/windowWidth", 500}} << "grid" << 100 << 900 << 768 << true;
    QTest::newRow("height above maximum")
        << QVariantMap{{"appearance/windowHeight", 99999}} << "grid" << 100 << 1024 << 4320 << true;
    // The limits come from the loaded scale, so the scale has to be settled before the size. 1200
    // x 900 would pass at 100, but at 130 the minimum is 1331 x 998.
    QTest::newRow("size below minimum at 130")
        << QVariantMap{{"appearance/fontScale", 130}, {"appearance/windowWidth", 1200}, {"appearance/windowHeight", 900}}
        << "grid" << 130 << 1331 << 998 << true;
    // Text that isn't a number ends at the minimum of 900, not at the default of 1024. Only a
    // missing key gives the default.
    QTest::newRow("unreadable width") << QVariantMap{{"appearance/windowWidth", "wide"}} << "grid" << 100 << 900 << 768
                                      << true;
    QTest::newRow("remember off") << QVariantMap{{"appearance/rememberWindowSize", false}} << "grid" << 100 << 1024
                                  << 768 << false;
}

// Writes the row's settings before constructing the controller, then reads the corrected values
// through the getters.
void tst_Preferences::loading()
{
    QFETCH(QVariantMap, stored);
    ControllerTest::writeSettings(stored);

    LauncherController controller(nullptr, nullptr, false);
    QTEST(controller.theme(), "theme");
    QTEST(controller.fontScalePercent(), "scale");
    QTEST(controller.windowWidth(), "width");
    QTEST(controller.windowHeight(), "height");
    QTEST(controller.rememberWindowSize(), "remember");

    // Loading corrects values in memory only: nothing waits to be written.
    QVERIFY(SettingsFile().sync());
    // The keys are compared as sets because their order doesn't matter. An extra key would mean
    // that loading had written a default or a corrected value back.
    const QStringList keys = QSettings().allKeys();
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), QSet<QString>(stored.keyBegin(), stored.keyEnd()));
}

// The steps are 100, 115 and 130, so the turning points lie at 107.5 and 122.5. 107 is 7 from 100
// and 8 from 115 and goes down; 108 is 8 from 100 and 7 from 115 and goes up.
void tst_Preferences::nearestFontScale_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("scale");
    QTest::newRow("107") << 107 << 100;
    QTest::newRow("108") << 108 << 115;
    QTest::newRow("122") << 122 << 115;
    QTest::newRow("123") << 123 << 130;
    QTest::newRow("0") << 0 << 100;
    QTest::newRow("500") << 500 << 130;
    QTest::newRow("negative") << -40 << 100;
    // The extreme values guard the distance calculation: INT_MIN - 100 doesn't fit in an int, so a
    // plain int subtraction would overflow here.
    QTest::newRow("INT_MIN") << INT_MIN << 100;
    QTest::newRow("INT_MAX") << INT_MAX << 130;
    QTest::newRow("exact 115") << 115 << 115;
}

// The function is static, so the rounding is tested without a controller or settings.
void tst_Preferences::nearestFontScale()
{
    QFETCH(int, percent);
    QTEST(LauncherController::nearestFontScale(percent), "scale");
}

// Covers both reasons for leaving the theme alone: the id is already current, or it isn't exactly
// a known id. Blanks aren't trimmed and case isn't folded.
void tst_Preferences::themeAcceptsOnlyKnownIds_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("graphite") << "graphite" << true;
    QTest::newRow("phase") << "phase" << true;
    QTest::newRow("current") << "grid" << false;
    QTest::newRow("other case") << "Grid" << false;
    QTest::newRow("leading blank") << " grid" << false;
    QTest::newRow("unknown") << "sunset" << false;
    QTest::newRow("empty") << "" << false;
}

// Each row starts from the default grid, so a refused id must leave grid in place, send no
// themeChanged and store nothing.
void tst_Preferences::themeAcceptsOnlyKnownIds()
{
    QFETCH(QString, theme);
    QFETCH(bool, accepted);
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy changed(&controller, &LauncherController::themeChanged);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.setTheme(theme);

    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(controller.theme(), accepted ? theme : QStringLiteral("grid"));
    // An invalid QVariant stands for a missing key. This tells a refusal apart from a setter that
    // writes the old value again.
    QCOMPARE(SettingsFile().value("appearance/theme"), accepted ? QVariant(theme) : QVariant());
    // A refused id produces no message.
    QCOMPARE(state.count(), 0);
}

void tst_Preferences::fontScaleSnapsAndStores_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("scale");
    QTest::newRow("107 stays at 100") << 107 << 100;
    QTest::newRow("108") << 108 << 115;
    QTest::newRow("122") << 122 << 115;
    QTest::newRow("123") << 123 << 130;
    QTest::newRow("0 stays at 100") << 0 << 100;
    QTest::newRow("500") << 500 << 130;
}

// The setter must store the snapped step and not the number passed in: 108 is stored as 115.
void tst_Preferences::fontScaleSnapsAndStores()
{
    QFETCH(int, percent);
    QFETCH(int, scale);
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy changed(&controller, &LauncherController::fontScaleChanged);

    controller.setFontScalePercent(percent);

    QCOMPARE(controller.fontScalePercent(), scale);
    // The controller starts at 100, so a request that snaps to 100 is no change. It neither
    // signals nor creates the key.
    const bool moved = scale != 100;
    QCOMPARE(changed.count(), moved ? 1 : 0);
    QCOMPARE(SettingsFile().value("appearance/fontScale"), moved ? QVariant(scale) : QVariant());
}

// At 100 the minimum of 900 x 640 lies below the default. At 115 and 130 the minimum equals the
// scaled default, so the window can't be made smaller than that default.
void tst_Preferences::derivedSizesFollowFontScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<int>("minimumHeight");
    QTest::addColumn<int>("defaultWidth");
    QTest::addColumn<int>("defaultHeight");
    QTest::newRow("100") << 100 << 900 << 640 << 1024 << 768;
    QTest::newRow("115") << 115 << 1177 << 883 << 1177 << 883;
    // Both sides are cut, not rounded up: 1024 * 1.3 = 1331.2 gives 1331 and 768 * 1.3 = 998.4
    // gives 998.
    QTest::newRow("130") << 130 << 1331 << 998 << 1331 << 998;
}

void tst_Preferences::derivedSizesFollowFontScale()
{
    QFETCH(int, scale);
    LauncherController controller(nullptr, nullptr, false);
    controller.setFontScalePercent(scale);
    QTEST(controller.minimumWindowWidth(), "minimumWidth");
    QTEST(controller.minimumWindowHeight(), "minimumHeight");
    QTEST(controller.defaultWindowWidth(), "defaultWidth");
    QTEST(controller.defaultWindowHeight(), "defaultHeight");
}

// Walks one controller through a rise, two steps down and a second rise, so each part depends on
// the size left by the one before.
void tst_Preferences::largerFontScaleRaisesWindowSize()
{
    LauncherController controller(nullptr, nullptr, false);
    controller.setRememberWindowSize(false); // raised even when sizes are not remembered
    // The spies are attached after remembering is turned off, because that setter emits
    // windowSizeChanged too and would spoil the count below.
    QSignalSpy requested(&controller, &LauncherController::windowSizeRequested);
    QSignalSpy sizeChanged(&controller, &LauncherController::windowSizeChanged);

    controller.setFontScalePercent(130);

    QCOMPARE(controller.windowWidth(), 1331);
    QCOMPARE(controller.windowHeight(), 998);
    QCOMPARE(requested.count(), 1);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(requested.first(), (QVariantList{1331, 998}));
    // Width and height change together and are announced by one signal, not one for each side.
    QCOMPARE(sizeChanged.count(), 1);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1331 × 998"));

    // A smaller scale never shrinks the window: nothing is asked of it, and
    // the size stays as it was, step after step.
    requested.clear();
    sizeChanged.clear();
    controller.setFontScalePercent(115);
    controller.setFontScalePercent(100);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(sizeChanged.count(), 0);
    QCOMPARE(controller.windowWidth(), 1331);
    QCOMPARE(controller.windowHeight(), 998);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1331 × 998"));

    // From the smallest size a step up raises each side only as far as its
    // new minimum; a side already above it stays.
    controller.applyWindowSize(900, 1000);
    // applyWindowSize has just sent a request of its own, so it is dropped before the next rise is
    // counted.
    requested.clear();
    // The minimum at 115 is 1177 x 883. The width of 900 rises to 1177, while the height of 1000
    // is already above 883 and stays.
    controller.setFontScalePercent(115);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first(), (QVariantList{1177, 1000}));
    QCOMPARE(controller.windowWidth(), 1177);
    QCOMPARE(controller.windowHeight(), 1000);
    requested.clear();
    controller.setFontScalePercent(100);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(controller.windowWidth(), 1177);
    QCOMPARE(controller.windowHeight(), 1000);
}

// The window answers a size request with the size it took; where the
// screen's free area cut it, the confirmation names the window's size, and
// the stored size stays the one asked for.
void tst_Preferences::confirmationNamesTheSizeTheWindowTook()
{
    // The lambda plays the window's part and calls windowSizeShown while the request signal is
    // still being delivered, which is when the controller accepts an answer.
    LauncherController controller(nullptr, nullptr, false);
    // The window on a screen whose free area is 1280 x 860.
    connect(&controller, &LauncherController::windowSizeRequested, &controller, [&controller](int width, int height) {
        controller.windowSizeShown(qMin(width, 1280), qMin(height, 860));
    });
    // The request is 1440 x 900 and the answer 1280 x 860. The getters must keep the first pair,
    // so only the message shows what the screen allowed.
    controller.applyWindowSize(1440, 900);
    QCOMPARE(controller.windowWidth(), 1440);
    QCOMPARE(controller.windowHeight(), 900);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1280 × 860"));

    // A size that fits is confirmed as it is.
    controller.applyWindowSize(1024, 768);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1024 × 768"));

    // The raise of a larger font scale is confirmed as the window took it.
    controller.setFontScalePercent(130);
    QCOMPARE(controller.windowWidth(), 1331);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1280 × 860"));

    // An answer outside a request changes nothing.
    controller.windowSizeShown(640, 480);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1280 × 860"));
}

// Limits are 900 x 640 up to 7680 x 4320 at scale 100. Negative input is limited like any small
// number instead of being refused.
void tst_Preferences::applyWindowSizeClamps_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    QTest::newRow("below minimum") << 100 << 800 << 600 << 900 << 640;
    QTest::newRow("above maximum") << 100 << 10000 << 10000 << 7680 << 4320;
    QTest::newRow("preset") << 100 << 1280 << 720 << 1280 << 720;
    QTest::newRow("negative") << 100 << -5 << -5 << 900 << 640;
    QTest::newRow("minimum at 115") << 115 << 1024 << 768 << 1177 << 883;
}

void tst_Preferences::applyWindowSizeClamps()
{
    QFETCH(int, scale);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    LauncherController controller(nullptr, nullptr, false);
    // The scale comes before the spy: going to 115 raises the window from 1024 x 768 and sends a
    // request that doesn't belong to the call under test.
    controller.setFontScalePercent(scale);
    QSignalSpy requested(&controller, &LauncherController::windowSizeRequested);

    controller.applyWindowSize(width, height);

    QCOMPARE(controller.windowWidth(), storedWidth);
    QCOMPARE(controller.windowHeight(), storedHeight);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first(), (QVariantList{storedWidth, storedHeight}));
    QCOMPARE(controller.statusText(),
             QStringLiteral("启动器窗口分辨率已设置为 %1 × %2").arg(storedWidth).arg(storedHeight));
    SettingsFile settings;
    // Applying the size already held writes no keys, so the store can only be checked for results
    // other than the default 1024 x 768.
    if (storedWidth != 1024 || storedHeight != 768) {
        QCOMPARE(settings.value("appearance/windowWidth").toInt(), storedWidth);
        QCOMPARE(settings.value("appearance/windowHeight").toInt(), storedHeight);
    }
}

// Separates the request from the change: applying an unchanged size still asks the window and
// confirms in the status text, but announces no new size and writes nothing.
void tst_Preferences::applyingTheStoredSizeStillRequestsIt()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy requested(&controller, &LauncherController::windowSizeRequested);
    QSignalSpy sizeChanged(&controller, &LauncherController::windowSizeChanged);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.applyWindowSize(1024, 768);

    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first(), (QVariantList{1024, 768}));
    QCOMPARE(sizeChanged.count(), 0);
    QCOMPARE(state.count(), 1);
    QCOMPARE(controller.statusText(), QStringLiteral("启动器窗口分辨率已设置为 1024 × 768"));
    QVERIFY(!SettingsFile().contains("appearance/windowWidth"));
}

// This is the reverse direction from applyWindowSize: the window reports its own size. The
// controller stores it but sends no request and leaves the status text alone, since the window
// already has that size.
void tst_Preferences::rememberCurrentWindowSize()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy requested(&controller, &LauncherController::windowSizeRequested);
    QSignalSpy sizeChanged(&controller, &LauncherController::windowSizeChanged);
    const QString status = controller.statusText();

    controller.rememberCurrentWindowSize(1500, 950);
    QCOMPARE(controller.windowWidth(), 1500);
    QCOMPARE(controller.windowHeight(), 950);
    QCOMPARE(sizeChanged.count(), 1);
    QCOMPARE(SettingsFile().value("appearance/windowWidth").toInt(), 1500);

    controller.rememberCurrentWindowSize(100, 100); // clamped like any stored size
    QCOMPARE(controller.windowWidth(), 900);
    QCOMPARE(controller.windowHeight(), 640);

    controller.setRememberWindowSize(false);
    sizeChanged.clear();
    // With remembering off the report is ignored altogether, so the 900 x 640 from the clamped
    // call stays.
    controller.rememberCurrentWindowSize(1600, 900);
    QCOMPARE(controller.windowWidth(), 900);
    QCOMPARE(sizeChanged.count(), 0);

    QCOMPARE(requested.count(), 0);
    QCOMPARE(controller.statusText(), status);
}

// Remembering is on by default, so passing true first is a call without effect and must stay
// silent. The toggle shares the windowSizeChanged signal with the size itself.
void tst_Preferences::rememberWindowSizeToggle()
{
    LauncherController controller(nullptr, nullptr, false);
    controller.applyWindowSize(1440, 900);
    QSignalSpy sizeChanged(&controller, &LauncherController::windowSizeChanged);

    controller.setRememberWindowSize(true);
    QCOMPARE(sizeChanged.count(), 0);

    controller.setRememberWindowSize(false);
    QCOMPARE(sizeChanged.count(), 1);
    QVERIFY(!controller.rememberWindowSize());
    QCOMPARE(SettingsFile().value("appearance/rememberWindowSize").toBool(), false);
    // Turning remembering off keeps the stored size.
    QCOMPARE(controller.windowWidth(), 1440);
    QCOMPARE(controller.windowHeight(), 900);
}

void tst_Preferences::resetWindowSize_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("100") << 100 << 1024 << 768;
    QTest::newRow("115") << 115 << 1177 << 883;
    QTest::newRow("130") << 130 << 1331 << 998;
}

// The reset goes to the default of the current scale, not to a fixed 1024 x 768.
void tst_Preferences::resetWindowSize()
{
    QFETCH(int, scale);
    QFETCH(int, width);
    QFETCH(int, height);
    LauncherController controller(nullptr, nullptr, false);
    controller.setFontScalePercent(scale);
    // 1920 x 1080 is valid at all three scales and differs from each default, so the reset has
    // something to change in every row.
    controller.applyWindowSize(1920, 1080);
    QSignalSpy requested(&controller, &LauncherController::windowSizeRequested);

    controller.resetWindowSize();

    QCOMPARE(controller.windowWidth(), width);
    QCOMPARE(controller.windowHeight(), height);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first(), (QVariantList{width, height}));
}

// Only presets that reach the minimum on both sides are offered. At 100 the minimum is 900 x 640,
// so all eight fit.
void tst_Preferences::presets_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("100") << 100
                         << QStringList{"1024 × 768",  "1280 × 720",  "1280 × 800",  "1366 × 768",
                                        "1440 × 900",  "1600 × 900",  "1680 × 1050", "1920 × 1080"};
    // The minimum is 1177 x 883 here. 1280 × 720, 1280 × 800 and 1366 × 768 are wide enough but
    // too low; 1440 × 900 just passes.
    QTest::newRow("115") << 115 << QStringList{"1440 × 900", "1600 × 900", "1680 × 1050", "1920 × 1080"};
    // With a minimum height of 998, the two sizes that are 900 high drop out as well.
    QTest::newRow("130") << 130 << QStringList{"1680 × 1050", "1920 × 1080"};
}

void tst_Preferences::presets()
{
    QFETCH(int, scale);
    QFETCH(QStringList, labels);
    LauncherController controller(nullptr, nullptr, false);
    controller.setFontScalePercent(scale);

    // Read by name through the meta-object system, so the test also fails if the property is
    // renamed or no longer declared.
    const QVariantList presets = controller.property("windowSizePresets").toList();
    QStringList seen;
    for (const QVariant &entry : presets) {
        const QVariantMap preset = entry.toMap();
        QCOMPARE(preset.size(), 3);
        // The type is checked because toInt() would also accept a number held as text. The label
        // is then rebuilt from both numbers, so the three fields can't disagree.
        QCOMPARE(preset.value("width").typeId(), QMetaType::Int);
        QCOMPARE(preset.value("height").typeId(), QMetaType::Int);
        QCOMPARE(preset.value("label").toString(), QStringLiteral("%1 × %2")
                                                       .arg(preset.value("width").toInt())
                                                       .arg(preset.value("height").toInt()));
        seen << preset.value("label").toString();
    }
    QCOMPARE(seen, labels);
}

// The inner block destroys the first controller before the second one loads, so the values can
// only arrive through the settings.
void tst_Preferences::changesSurviveARestart()
{
    {
        LauncherController controller(nullptr, nullptr, false);
        controller.setTheme(QStringLiteral("phase"));
        controller.setFontScalePercent(115);
        // 1600 x 900 has to pass the minimum of 1177 x 883 at scale 115 both here and on loading.
        // A height below 883 would come back changed.
        controller.applyWindowSize(1600, 900);
        controller.setRememberWindowSize(false);
    }
    LauncherController controller(nullptr, nullptr, false);
    QCOMPARE(controller.theme(), QStringLiteral("phase"));
    QCOMPARE(controller.fontScalePercent(), 115);
    QCOMPARE(controller.windowWidth(), 1600);
    QCOMPARE(controller.windowHeight(), 900);
    QVERIFY(!controller.rememberWindowSize());
}

// Provides main() and the application object. Because the Q_OBJECT class sits in this .cpp file,
// its moc output has to be included after it.
QTEST_MAIN(tst_Preferences)
#include "tst_preferences.moc"
