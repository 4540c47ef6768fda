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

    // Update and version dialogs, creator-tools window.
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool packagedInstall READ packagedInstall NOTIFY launcherUpdateChanged)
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

    // Update and version dialogs, creator-tools window.
    bool loggedIn() const { return m_loggedIn; }
    bool busy() const { return m_busy; }
    bool packagedInstall() const { return m_update.value(QStringLiteral("packaged")).toBool(); }
    bool launcherUpdateMandatory() const { return m_update.value(QStringLiteral("mandatory")).toBool(); }
    bool launcherUpdateDownloading() const { return m_update.value(QStringLiteral("downloading")).toBool(); }
    bool launcherUpdateExtracting() const { return m_update.value(QStringLiteral("extracting")).toBool(); }
    bool launcherUpdateReady() const { return m_update.value(QStringLiteral("ready")).toBool(); }
    int launcherUpdateProgress() const { return m_update.value(QStringLiteral("progress")).toInt(); }
    QString launcherLatestVersion() const { return m_update.value(QStringLiteral("latestVersion")).toString(); }
    QString launcherUpdateTitle() const { return m_update.value(QStringLiteral("title")).toString(); }
    QString launcherUpdateDescription() const { return m_update.value(QStringLiteral("description")).toString(); }
    QString launcherUpdatePublishedAt() const { return m_update.value(QStringLiteral("publishedAt")).toString(); }
    QString launcherUpdateStatus() const { return m_update.value(QStringLiteral("status")).toString(); }
    QVariantList versions() const { return m_versions; }
    bool creatorStudioVisible() const { return m_creatorStudioVisible; }
    QString workshopCreatorStatus() const { return m_workshopCreatorStatus; }

    Q_INVOKABLE void downloadLauncherUpdate() { m_calls.append(QStringLiteral("downloadLauncherUpdate")); }
    Q_INVOKABLE void cancelLauncherUpdate() { m_calls.append(QStringLiteral("cancelLauncherUpdate")); }
    Q_INVOKABLE void installLauncherUpdate() { m_calls.append(QStringLiteral("installLauncherUpdate")); }
    Q_INVOKABLE void refreshCreatorAccess() { m_calls.append(QStringLiteral("refreshCreatorAccess")); }
    Q_INVOKABLE void applyWorkshopCreator() { m_calls.append(QStringLiteral("applyWorkshopCreator")); }

    // Scripting for FakeHarness; deliberately not part of the meta-object.
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    void overridePresets(const QVariantList &presets);
    void clearPresetOverride();
    // Update and version dialogs, creator-tools window: each replaces its
    // whole group (missing keys read as false, 0 or empty) and announces it.
    void scriptLauncherUpdate(const QVariantMap &state);
    void scriptVersions(const QVariantList &versions);
    void scriptSession(const QVariantMap &state);
    void scriptCreatorAccess(bool studioVisible, const QString &status);

signals:
    void themeChanged();
    void fontScaleChanged();
    void windowSizeChanged();
    void windowSizeRequested(int width, int height);
    void stateChanged();
    // Update and version dialogs, creator-tools window.
    void launcherUpdateChanged();
    void onlineDataChanged();
    void workshopChanged();
    void creatorApplicationRequested();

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

    // Update and version dialogs, creator-tools window.
    bool m_loggedIn = false;
    bool m_busy = false;
    QVariantMap m_update{{QStringLiteral("status"), QStringLiteral("尚未检查启动器更新")}};
    QVariantList m_versions;
    bool m_creatorStudioVisible = false;
    QString m_workshopCreatorStatus;
};
