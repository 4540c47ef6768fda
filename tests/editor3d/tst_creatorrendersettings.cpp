/*
 * Checks how facts about a render device become a recommended quality tier, and how the user's
 * quality preference is normalised, stored and loaded. The tier tests pass hand-made
 * RenderDeviceInfo values to CreatorRenderCapabilities::evaluate(), so they need no real graphics
 * card. The preference tests create the item through QML, because the stored value is read when
 * creation completes, and they share one settings key that each of them sets or removes first. The
 * last test uses a window to follow a probe's snapshot to the items in it.
 */
#include "creatorrendersettings.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// Test data columns store values by meta type, which is how QFETCH gets a RenderDeviceInfo back
// out.
Q_DECLARE_METATYPE(RenderDeviceInfo)

class CreatorRenderSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recommendedTier_data();
    void recommendedTier();
    void mapOfAnUnprobedDevice();
    void softwareSceneGraphCannotShow3d();
    void sampleCountsAreSanitised();
    void preferenceIsNormalisedAndStored_data();
    void preferenceIsNormalisedAndStored();
    void rewritingTheSameValueAfterLoadingStoresNothing();
    void writeDuringCreationWinsOverStoredValue();
    void storedPreferenceIsLoadedOnCompletion();
    void itemsOfOneWindowShareOneProbe();

private:
    // Stays alive as long as the test object, so the settings files written by the tests go with
    // the temporary folder when it is destroyed.
    QTemporaryDir m_settingsDir;
};

// Runs before the other tests and must finish before a QSettings is opened; otherwise the
// preference tests would read and overwrite the real settings of whoever runs them.
void CreatorRenderSettingsTest::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("editor3d-render-settings"));
    // A QSettings built without arguments takes this default format together with the two names
    // above, so the short QSettings() calls below end up in the temporary folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    // The render settings keep their file in the user's configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
}

// Builds an available device whose flags follow from its type: 1 to 3 count as confirmed hardware
// and 5 as a software renderer, while 0 and 4 get neither flag. A memory of -1 stands for unknown.
// Rows that need another mix change the result by hand.
static RenderDeviceInfo device(int type, qint64 memory, QList<int> counts, bool multisample = true)
{
    RenderDeviceInfo info;
    info.available = true;
    info.backend = QStringLiteral("OpenGL");
    info.adapterName = QStringLiteral("Card");
    info.deviceType = type;
    info.hardwareConfirmed = type >= 1 && type <= 3;
    info.softwareRenderer = type == 5;
    info.dedicatedMemoryMB = memory;
    info.sampleCounts = counts;
    info.multisampleSupported = multisample;
    return info;
}

void CreatorRenderSettingsTest::recommendedTier_data()
{
    QTest::addColumn<RenderDeviceInfo>("info");
    QTest::addColumn<QString>("tier");
    QTest::addColumn<QString>("reason");

    // The high tier needs 4 GiB or more of dedicated memory, 4 among the sample counts and
    // multisample buffers. This row has all three; the next two each take away one of the
    // multisampling conditions and drop to balanced.
    QTest::newRow("discrete, 8 GiB, 4x") << device(2, 8192, { 1, 2, 4, 8 }) << "high"
        << "当前独立显卡具备至少 4 GiB 专用显存并支持 4× MSAA，建议高画质；此建议并非性能跑分。";
    QTest::newRow("discrete, 8 GiB, no 4x") << device(2, 8192, { 1, 2, 8 }) << "balanced"
        << "依据当前显卡显存与抗锯齿能力，自动使用均衡画质。";
    QTest::newRow("discrete, 8 GiB, no multisample buffers") << device(2, 8192, { 1, 2, 4 }, false) << "balanced"
        << "依据当前显卡显存与抗锯齿能力，自动使用均衡画质。";
    // With the next row this fixes the lower bound: 2048 MiB is still balanced, 2047 MiB is low.
    QTest::newRow("discrete, 2048 MiB") << device(2, 2048, { 1, 4 }) << "balanced"
        << "依据当前显卡显存与抗锯齿能力，自动使用均衡画质。";
    QTest::newRow("discrete, 2047 MiB") << device(2, 2047, { 1, 4 }) << "low"
        << "当前独立显卡专用显存不足 2 GiB，保守使用低画质。";
    // Unknown memory must not be read as a small number: -1 is below 2048, yet the result is
    // balanced, and without proof of 4 GiB it can't be high either.
    QTest::newRow("discrete, memory unknown") << device(2, -1, { 1, 4 }) << "balanced"
        << "依据当前显卡显存与抗锯齿能力，自动使用均衡画质。";
    QTest::newRow("external counts as discrete") << device(3, 1024, { 1 }) << "low"
        << "当前独立显卡专用显存不足 2 GiB，保守使用低画质。";
    // Memory plays no part in this result: 8192 MiB would be enough for high on a discrete card,
    // but an integrated one stays at balanced.
    QTest::newRow("integrated") << device(1, 8192, { 1, 4 }) << "balanced"
        << "当前窗口使用集成显卡，自动使用均衡画质。";
    QTest::newRow("virtual") << device(4, 8192, { 1, 4 }) << "low"
        << "当前窗口使用虚拟图形设备，保守使用低画质。";
    QTest::newRow("cpu") << device(5, 8192, { 1, 4 }) << "low"
        << "当前窗口使用软件渲染，自动使用低画质。";
    // The type still says discrete and hardwareConfirmed is still true, so this row fails if the
    // software flag is looked at after either of them.
    RenderDeviceInfo softwareDiscrete = device(2, 8192, { 1, 4 });
    softwareDiscrete.softwareRenderer = true;
    QTest::newRow("software flag beats the device type") << softwareDiscrete << "low"
        << "当前窗口使用软件渲染，自动使用低画质。";
    // device() leaves type 0 unconfirmed, so the flag is set by hand. 4096 MiB is exactly the
    // lower bound of the high tier.
    RenderDeviceInfo confirmed = device(0, 4096, { 1, 4 });
    confirmed.hardwareConfirmed = true;
    QTest::newRow("hardware confirmed, type unknown") << confirmed << "high"
        << "当前渲染设备已通过硬件校验，专用显存至少 4 GiB 且支持 4× MSAA，建议高画质；此建议并非性能跑分。";
    // The row above already holds its own copy of the struct, so changing this one doesn't affect
    // it.
    confirmed.dedicatedMemoryMB = 100;
    QTest::newRow("hardware confirmed, little memory") << confirmed << "low"
        << "当前硬件渲染设备专用显存不足 2 GiB，保守使用低画质。";
    QTest::newRow("unknown type") << device(0, 8192, { 1, 4 }) << "low"
        << "当前渲染设备类型不明，保守使用低画质。";
}

void CreatorRenderSettingsTest::recommendedTier()
{
    QFETCH(RenderDeviceInfo, info);
    QFETCH(QString, tier);
    QFETCH(QString, reason);
    const QVariantMap map = CreatorRenderCapabilities::evaluate(info);
    QCOMPARE(map.value("recommendedTier").toString(), tier);
    QCOMPARE(map.value("reason").toString(), reason);
    QCOMPARE(map.value("available").toBool(), true);
    QCOMPARE(map.value("backend").toString(), QStringLiteral("OpenGL"));
    // Unknown memory is reported by leaving the key out, not by a -1 that the reader of the map
    // would have to know about.
    QCOMPARE(map.contains("dedicatedMemoryMB"), info.dedicatedMemoryMB >= 0);
}

// Before a probe has answered, readers still get a full map with cautious values: the low tier, no
// MSAA and a single sample. The second half evaluates a capable card to show the same keys filled
// in.
void CreatorRenderSettingsTest::mapOfAnUnprobedDevice()
{
    const QVariantMap map = CreatorRenderCapabilities::unprobed();
    QCOMPARE(map.value("available").toBool(), false);
    QCOMPARE(map.value("recommendedTier").toString(), QStringLiteral("low"));
    QCOMPARE(map.value("backend").toString(), QStringLiteral("unknown"));
    QCOMPARE(map.value("adapterName").toString(), QString());
    QCOMPARE(map.value("reason").toString(), QStringLiteral("尚未取得当前渲染设备能力，自动使用低画质。"));
    QCOMPARE(map.value("supportsMsaa").toBool(), false);
    QCOMPARE(map.value("maxMsaaSamples").toInt(), 1);
    QCOMPARE(map.value("supportedSampleCounts").toList(), QVariantList{ 1 });
    QVERIFY(!map.contains("dedicatedMemoryMB"));

    const QVariantMap high = CreatorRenderCapabilities::evaluate(device(2, 8192, { 1, 2, 4, 8 }));
    QCOMPARE(high.value("supportsMsaa").toBool(), true);
    QCOMPARE(high.value("maxMsaaSamples").toInt(), 8);
    QCOMPARE(high.value("supportedSampleCounts").toList(), (QVariantList{ 1, 2, 4, 8 }));
    QCOMPARE(high.value("dedicatedMemoryMB").toLongLong(), 8192);
}

void CreatorRenderSettingsTest::softwareSceneGraphCannotShow3d()
{
    RenderDeviceInfo info;
    // Just this flag is set. The backend name comes out as "Software" although info.backend was
    // left alone, so evaluate() supplies it itself.
    info.softwareSceneGraph = true;
    const QVariantMap map = CreatorRenderCapabilities::evaluate(info);
    QCOMPARE(map.value("available").toBool(), false);
    QCOMPARE(map.value("backend").toString(), QStringLiteral("Software"));
    QCOMPARE(map.value("recommendedTier").toString(), QStringLiteral("low"));
    QCOMPARE(map.value("reason").toString(),
             QStringLiteral("当前 Qt 软件场景图后端不支持 3D 编辑器；降低画质无法启用 3D 渲染。"));
}

void CreatorRenderSettingsTest::sampleCountsAreSanitised()
{
    // The result is sorted, free of duplicates and contains 1 even when the input doesn't. Here
    // the second 4 is a repeat, 3 and 0 are not powers of two and 128 lies above the largest
    // accepted count, 64, which leaves 2 and 4 beside the added 1.
    QCOMPARE(CreatorRenderCapabilities::sanitizeSampleCounts({ 4, 4, 2, 3, 0, 128 }), (QList<int>{ 1, 2, 4 }));
    QCOMPARE(CreatorRenderCapabilities::sanitizeSampleCounts({}), (QList<int>{ 1 }));
    QCOMPARE(CreatorRenderCapabilities::sanitizeSampleCounts({ 64, 16, 1 }), (QList<int>{ 1, 16, 64 }));
}

// Creates the item from inline QML, with body placed between the braces. Creation has completed
// when this returns, so the stored preference is already loaded. The engine must outlive the item,
// which callers ensure by declaring it first. Returns null after printing the errors if creation
// fails.
static std::unique_ptr<QObject> createSettingsItem(QQmlEngine &engine, const QByteArray &body = {})
{
    QQmlComponent component(&engine);
    component.setData("import KestrafenLauncher.Editor3D\nCreatorRenderSettings {" + body + "}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    return object;
}

// Reads the key as it stands in the settings, without normalising it; an empty string means that
// nothing is stored.
static QString storedPreference()
{
    QSettings settings;
    return settings.value(QStringLiteral("Creator/renderQuality")).toString();
}

void CreatorRenderSettingsTest::preferenceIsNormalisedAndStored_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::newRow("capitals and space") << "HIGH " << "high";
    QTest::newRow("balanced") << "balanced" << "balanced";
    QTest::newRow("other word") << "ultra" << "auto";
    QTest::newRow("empty") << "" << "auto";
}

void CreatorRenderSettingsTest::preferenceIsNormalisedAndStored()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    // "low" is the expected result of none of the rows, so each write is a real change and must
    // give exactly one signal.
    QSettings().setValue(QStringLiteral("Creator/renderQuality"), QStringLiteral("low"));
    QQmlEngine engine;
    auto item = createSettingsItem(engine);
    QVERIFY(item);
    QCOMPARE(item->property("qualityPreference").toString(), QStringLiteral("low"));
    QSignalSpy changed(item.get(), SIGNAL(qualityPreferenceChanged()));
    item->setProperty("qualityPreference", written);
    QCOMPARE(item->property("qualityPreference").toString(), expected);
    QCOMPARE(storedPreference(), expected);
    QCOMPARE(changed.count(), 1);
}

// With nothing stored the preference already is "auto". Writing "auto" again must neither signal
// nor create the key, which the empty string at the end shows.
void CreatorRenderSettingsTest::rewritingTheSameValueAfterLoadingStoresNothing()
{
    QSettings().remove(QStringLiteral("Creator/renderQuality"));
    QQmlEngine engine;
    auto item = createSettingsItem(engine);
    QVERIFY(item);
    QSignalSpy changed(item.get(), SIGNAL(qualityPreferenceChanged()));
    item->setProperty("qualityPreference", QStringLiteral("auto"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(storedPreference(), QString());
}

void CreatorRenderSettingsTest::writeDuringCreationWinsOverStoredValue()
{
    QSettings().setValue(QStringLiteral("Creator/renderQuality"), QStringLiteral("high"));
    QQmlEngine engine;
    // "auto" is also what an item has when nothing is stored, so comparing with the default can't
    // tell that it was written. The item has to remember the write, keep it over the stored "high"
    // on completion and then store it.
    auto item = createSettingsItem(engine, "qualityPreference: \"auto\"");
    QVERIFY(item);
    QCOMPARE(item->property("qualityPreference").toString(), QStringLiteral("auto"));
    QCOMPARE(storedPreference(), QStringLiteral("auto"));
}

void CreatorRenderSettingsTest::storedPreferenceIsLoadedOnCompletion()
{
    QSettings().setValue(QStringLiteral("Creator/renderQuality"), QStringLiteral(" Balanced"));
    QQmlEngine engine;
    auto item = createSettingsItem(engine);
    QVERIFY(item);
    QCOMPARE(item->property("qualityPreference").toString(), QStringLiteral("balanced"));
    // Loading never writes back.
    QCOMPARE(storedPreference(), QStringLiteral(" Balanced"));
}

void CreatorRenderSettingsTest::itemsOfOneWindowShareOneProbe()
{
    QQuickWindow window;
    auto *first = new CreatorRenderSettings(window.contentItem());
    auto *second = new CreatorRenderSettings(window.contentItem());
    // The probe is found by object name among the window's direct children, so its name and its
    // parent are both part of what is checked here.
    const auto probes = window.findChildren<CreatorWindowRenderProbe *>(QStringLiteral("__creatorWindowRenderProbe"),
                                                                         Qt::FindDirectChildrenOnly);
    QCOMPARE(probes.size(), 1);
    QCOMPARE(first->capabilities(), CreatorRenderCapabilities::unprobed());

    // A snapshot of the probe reaches every item; losing one item leaves the other subscribed.
    delete first;
    QSignalSpy changed(second, &CreatorRenderSettings::capabilitiesChanged);
    QVariantMap probed = CreatorRenderCapabilities::evaluate(device(1, -1, { 1, 4 }));
    // The window is never shown, so the test sends the probe's signal itself in place of a
    // rendered frame. Both arguments must arrive: the map as capabilities() and 3 as
    // sampleCount().
    emit probes.first()->snapshotChanged(probed, 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(second->capabilities(), probed);
    QCOMPARE(second->sampleCount(), 3ull);

    // Leaving the window resets to the unprobed state.
    second->setParentItem(nullptr);
    QCOMPARE(second->capabilities(), CreatorRenderCapabilities::unprobed());
    QCOMPARE(second->sampleCount(), 0ull);
    delete second;
}

QTEST_MAIN(CreatorRenderSettingsTest)
#include "tst_creatorrendersettings.moc"
