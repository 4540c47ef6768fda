#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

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

    // Scripting for FakeHarness; deliberately not part of the meta-object.
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    void overridePresets(const QVariantList &presets);
    void clearPresetOverride();

signals:
    void themeChanged();
    void fontScaleChanged();
    void windowSizeChanged();
    void windowSizeRequested(int width, int height);
    void stateChanged();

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
};
