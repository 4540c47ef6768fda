// Appearance and window-size preferences: theme, font scale and the stored
// launcher window size. Invalid input is never reported; it is ignored,
// snapped or clamped.
#include "controller/launchercontroller.h"
#include "controller/windowsizerules.h"

namespace {

const QString kThemeKey = QStringLiteral("appearance/theme");
const QString kFontScaleKey = QStringLiteral("appearance/fontScale");
const QString kWindowWidthKey = QStringLiteral("appearance/windowWidth");
const QString kWindowHeightKey = QStringLiteral("appearance/windowHeight");
const QString kRememberWindowSizeKey = QStringLiteral("appearance/rememberWindowSize");

bool isKnownTheme(const QString &theme)
{
    return theme == QLatin1String("grid") || theme == QLatin1String("graphite") || theme == QLatin1String("phase");
}

} // namespace

int LauncherController::nearestFontScale(int percent)
{
    return WindowSizeRules::nearestFontScale(percent);
}

void LauncherController::loadAppearancePreferences()
{
    const QString theme = m_settings.value(kThemeKey, QStringLiteral("grid")).toString();
    m_theme = isKnownTheme(theme) ? theme : QStringLiteral("grid");

    m_fontScalePercent = nearestFontScale(m_settings.value(kFontScaleKey, 100).toInt());

    m_windowWidth = WindowSizeRules::clampedWidth(m_settings.value(kWindowWidthKey, defaultWindowWidth()).toInt(),
                                                  m_fontScalePercent);
    m_windowHeight = WindowSizeRules::clampedHeight(m_settings.value(kWindowHeightKey, defaultWindowHeight()).toInt(),
                                                    m_fontScalePercent);

    m_rememberWindowSize = m_settings.value(kRememberWindowSizeKey, true).toBool();
}

int LauncherController::minimumWindowWidth() const
{
    return WindowSizeRules::minimumWidth(m_fontScalePercent);
}

int LauncherController::minimumWindowHeight() const
{
    return WindowSizeRules::minimumHeight(m_fontScalePercent);
}

int LauncherController::defaultWindowWidth() const
{
    return WindowSizeRules::defaultWidth(m_fontScalePercent);
}

int LauncherController::defaultWindowHeight() const
{
    return WindowSizeRules::defaultHeight(m_fontScalePercent);
}

QVariantList LauncherController::windowSizePresets() const
{
    return WindowSizeRules::presets(m_fontScalePercent);
}

void LauncherController::setTheme(const QString &theme)
{
    if (!isKnownTheme(theme) || theme == m_theme)
        return;
    m_theme = theme;
    m_settings.setValue(kThemeKey, m_theme);
    emit themeChanged();
}

void LauncherController::setFontScalePercent(int percent)
{
    const int scale = nearestFontScale(percent);
    if (scale == m_fontScalePercent)
        return;
    m_fontScalePercent = scale;
    m_settings.setValue(kFontScaleKey, m_fontScalePercent);
    emit fontScaleChanged();

    // A larger scale raises the minimum size; the window must follow even when
    // sizes are not remembered. A smaller scale never shrinks it.
    const int minimumWidth = minimumWindowWidth();
    const int minimumHeight = minimumWindowHeight();
    if (m_windowWidth < minimumWidth || m_windowHeight < minimumHeight)
        applyWindowSize(qMax(m_windowWidth, minimumWidth), qMax(m_windowHeight, minimumHeight));
}

bool LauncherController::storeWindowSize(int width, int height)
{
    width = WindowSizeRules::clampedWidth(width, m_fontScalePercent);
    height = WindowSizeRules::clampedHeight(height, m_fontScalePercent);
    if (width == m_windowWidth && height == m_windowHeight)
        return false;
    m_windowWidth = width;
    m_windowHeight = height;
    m_settings.setValue(kWindowWidthKey, m_windowWidth);
    m_settings.setValue(kWindowHeightKey, m_windowHeight);
    emit windowSizeChanged();
    return true;
}

void LauncherController::applyWindowSize(int width, int height)
{
    storeWindowSize(width, height);
    // Choosing the current size again still resizes the window and confirms
    // it. The window answers the request with the size it took, which the
    // screen's free area may have cut; the confirmation names that size.
    m_windowSizeShown = QSize(m_windowWidth, m_windowHeight);
    m_windowSizeRequestOpen = true;
    emit windowSizeRequested(m_windowWidth, m_windowHeight);
    m_windowSizeRequestOpen = false;
    m_statusText = QStringLiteral("启动器窗口分辨率已设置为 %1 × %2")
                       .arg(m_windowSizeShown.width())
                       .arg(m_windowSizeShown.height());
    emit stateChanged();
}

void LauncherController::windowSizeShown(int width, int height)
{
    if (m_windowSizeRequestOpen && width > 0 && height > 0)
        m_windowSizeShown = QSize(width, height);
}

void LauncherController::rememberCurrentWindowSize(int width, int height)
{
    if (m_rememberWindowSize)
        storeWindowSize(width, height);
}

void LauncherController::setRememberWindowSize(bool remember)
{
    if (remember == m_rememberWindowSize)
        return;
    m_rememberWindowSize = remember;
    m_settings.setValue(kRememberWindowSizeKey, m_rememberWindowSize);
    emit windowSizeChanged();
}

void LauncherController::resetWindowSize()
{
    // The base size, whatever the scale; a larger scale's minimum raises it.
    applyWindowSize(WindowSizeRules::defaultWidth(100), WindowSizeRules::defaultHeight(100));
}
