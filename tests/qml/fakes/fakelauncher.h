#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Stands in for LauncherController in the interface tests and the preview.
// Every property, signal and invokable here carries the name of a member of
// the real controller (checked by tst_fakecontract); test-only scripting goes
// through FakeHarness instead, so the names stay a faithful subset.
class FakeLauncher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(int fontScalePercent READ fontScalePercent NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowWidth READ minimumWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int minimumWindowHeight READ minimumWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowWidth READ defaultWindowWidth NOTIFY fontScaleChanged)
    Q_PROPERTY(int defaultWindowHeight READ defaultWindowHeight NOTIFY fontScaleChanged)
    Q_PROPERTY(int windowWidth READ windowWidth NOTIFY windowSizeChanged)
    Q_PROPERTY(int windowHeight READ windowHeight NOTIFY windowSizeChanged)
    Q_PROPERTY(bool rememberWindowSize READ rememberWindowSize NOTIFY windowSizeChanged)
    Q_PROPERTY(QVariantList windowSizePresets READ windowSizePresets CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

    // Game content dialogs (fakelauncher_gamecontent.cpp).
    Q_PROPERTY(QVariantMap gameDashboard READ gameDashboard NOTIFY onlineDataChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool nodeEditorVisible READ nodeEditorVisible NOTIFY nodeEditorChanged)
    Q_PROPERTY(QVariantList terrainMaps READ terrainMaps NOTIFY terrainMapsChanged)
    Q_PROPERTY(int terrainMapsLimit READ terrainMapsLimit NOTIFY terrainMapsChanged)
    Q_PROPERTY(bool terrainMapsBusy READ terrainMapsBusy NOTIFY terrainMapsChanged)
    Q_PROPERTY(QString terrainMapsStatus READ terrainMapsStatus NOTIFY terrainMapsChanged)
    Q_PROPERTY(QVariantList environmentItems READ environmentItems NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentCanRun READ environmentCanRun NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentStatus READ environmentStatus NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentCheckedAt READ environmentCheckedAt NOTIFY environmentChanged)
    Q_PROPERTY(bool environmentBusy READ environmentBusy NOTIFY environmentChanged)
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallChanged)
    Q_PROPERTY(QString firewallStatus READ firewallStatus NOTIFY firewallChanged)

public:
    explicit FakeLauncher(QObject *parent = nullptr);

    QString theme() const { return m_theme; }
    int fontScalePercent() const { return m_fontScale; }
    int minimumWindowWidth() const;
    int minimumWindowHeight() const;
    int defaultWindowWidth() const { return m_fontScale * 1024 / 100; }
    int defaultWindowHeight() const { return m_fontScale * 768 / 100; }
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }
    bool rememberWindowSize() const { return m_rememberWindowSize; }
    QVariantList windowSizePresets() const;
    QString statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }

    Q_INVOKABLE void setTheme(const QString &theme);
    Q_INVOKABLE void setFontScalePercent(int percent);
    Q_INVOKABLE void applyWindowSize(int width, int height);
    Q_INVOKABLE void rememberCurrentWindowSize(int width, int height);
    Q_INVOKABLE void resetWindowSize();
    Q_INVOKABLE void openExternalUrl(const QString &url);

    // Game content dialogs (fakelauncher_gamecontent.cpp).
    QVariantMap gameDashboard() const { return m_gameDashboard; }
    bool primaryEnabled() const { return m_primaryEnabled; }
    bool nodeEditorVisible() const { return m_nodeEditorVisible; }
    QVariantList terrainMaps() const { return m_terrainMaps; }
    int terrainMapsLimit() const { return m_terrainMapsLimit; }
    bool terrainMapsBusy() const { return m_terrainMapsBusy; }
    QString terrainMapsStatus() const { return m_terrainMapsStatus; }
    QVariantList environmentItems() const { return m_environmentItems; }
    bool environmentCanRun() const { return m_environmentCanRun; }
    QString environmentStatus() const { return m_environmentStatus; }
    QString environmentCheckedAt() const { return m_environmentCheckedAt; }
    bool environmentBusy() const { return m_environmentBusy; }
    bool firewallBusy() const { return m_firewallBusy; }
    QString firewallStatus() const { return m_firewallStatus; }
    Q_INVOKABLE void refreshTerrainMaps();
    Q_INVOKABLE void openTerrainMap(const QString &mapKey);
    Q_INVOKABLE void openTerrainWorkshop();
    Q_INVOKABLE void checkSystemRequirements();
    Q_INVOKABLE void repairGameFirewall();

    // Scripting for FakeHarness; deliberately not part of the meta-object.
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    void overridePresets(const QVariantList &presets);
    void clearPresetOverride();
    // Game content dialogs: scripted controller state.
    void scriptGameContent(const QVariantMap &state);

signals:
    void themeChanged();
    void fontScaleChanged();
    void windowSizeChanged();
    void windowSizeRequested(int width, int height);
    void stateChanged();
    void onlineDataChanged();
    void nodeEditorChanged();
    void terrainMapsChanged();
    void environmentChanged();
    void firewallChanged();

private:
    bool storeWindowSize(int width, int height);

    QString m_theme = QStringLiteral("grid");
    int m_fontScale = 100;
    int m_windowWidth = 1024;
    int m_windowHeight = 768;
    bool m_rememberWindowSize = true;
    QString m_statusText;
    QString m_errorText;
    bool m_presetOverride = false;
    QVariantList m_presets;
    QStringList m_calls;

    // Game content dialogs.
    QVariantMap m_gameDashboard;
    bool m_primaryEnabled = true;
    bool m_nodeEditorVisible = false;
    QVariantList m_terrainMaps;
    int m_terrainMapsLimit = 0;
    bool m_terrainMapsBusy = false;
    QString m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    QVariantList m_environmentItems;
    bool m_environmentCanRun = true;
    QString m_environmentStatus = QStringLiteral("尚未检测运行环境");
    QString m_environmentCheckedAt = QStringLiteral("尚未检测");
    bool m_environmentBusy = false;
    bool m_firewallBusy = false;
    QString m_firewallStatus;
};
