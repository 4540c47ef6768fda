// Appearance and window-size preferences: theme, font scale and the stored
// launcher window size. Invalid input is never reported; it is ignored,
// snapped or clamped.
#include "controller/launchercontroller.h"

#include <QtGlobal>

#include <array>

namespace {

const QString kThemeKey = QStringLiteral("appearance/theme");
const QString kFontScaleKey = QStringLiteral("appearance/fontScale");
const QString kWindowWidthKey = QStringLiteral("appearance/windowWidth");
const QString kWindowHeightKey = QStringLiteral("appearance/windowHeight");
const QString kRememberWindowSizeKey = QStringLiteral("appearance/rememberWindowSize");

constexpr int kMaximumWindowWidth = 7680;
constexpr int kMaximumWindowHeight = 4320;
constexpr int kBaseWidth = 1024;
constexpr int kBaseHeight = 768;

constexpr std::array<int, 3> kFontScales{100, 115, 130};

struct WindowSize
{
    int width;
    int height;
};

constexpr std::array<WindowSize, 8> kWindowSizePresets{{
    {1024, 768},
    {1280, 720},
    {1280, 800},
    {1366, 768},
    {1440, 900},
    {1600, 900},
    {1680, 1050},
    {1920, 1080},
}};

bool isKnownTheme(const QString &theme)
{
    return theme == QLatin1String("grid") || theme == QLatin1String("graphite") || theme == QLatin1String("phase");
}

int minimumWidthFor(int scale)
{
    return scale == 100 ? 900 : scale * kBaseWidth / 100;
}

int minimumHeightFor(int scale)
{
    return scale == 100 ? 640 : scale * kBaseHeight / 100;
}

} // namespace

int LauncherController::nearestFontScale(int percent)
{
    int result = kFontScales.front();
    // 64-bit distances: the percent may be anything QML passes, INT_MIN included.
    qint64 best = qAbs(qint64(percent) - result);
    for (int scale : kFontScales) {
        const qint64 distance = qAbs(qint64(percent) - scale);
        if (distance < best) {
            best = distance;
            result = scale;
        }
    }
    return result;
}

void LauncherController::loadAppearancePreferences()
{
    const QString theme = m_settings.value(kThemeKey, QStringLiteral("grid")).toString();
    m_theme = isKnownTheme(theme) ? theme : QStringLiteral("grid");

    m_fontScalePercent = nearestFontScale(m_settings.value(kFontScaleKey, 100).toInt());

    const int width = m_settings.value(kWindowWidthKey, defaultWindowWidth()).toInt();
    m_windowWidth = qMax(qMin(width, kMaximumWindowWidth), minimumWindowWidth());
    const int height = m_settings.value(kWindowHeightKey, defaultWindowHeight()).toInt();
    m_windowHeight = qMax(qMin(height, kMaximumWindowHeight), minimumWindowHeight());

    m_rememberWindowSize = m_settings.value(kRememberWindowSizeKey, true).toBool();
}

int LauncherController::minimumWindowWidth() const
{
    return minimumWidthFor(m_fontScalePercent);
}

int LauncherController::minimumWindowHeight() const
{
    return minimumHeightFor(m_fontScalePercent);
}

int LauncherController::defaultWindowWidth() const
{
    return m_fontScalePercent * kBaseWidth / 100;
}

int LauncherController::defaultWindowHeight() const
{
    return m_fontScalePercent * kBaseHeight / 100;
}

QVariantList LauncherController::windowSizePresets() const
{
    QVariantList presets;
    const int minimumWidth = minimumWindowWidth();
    const int minimumHeight = minimumWindowHeight();
    for (const WindowSize &size : kWindowSizePresets) {
        if (size.width < minimumWidth || size.height < minimumHeight)
            continue;
        presets.append(QVariantMap{
            {QStringLiteral("width"), size.width},
            {QStringLiteral("height"), size.height},
            {QStringLiteral("label"), QStringLiteral("%1 × %2").arg(size.width).arg(size.height)},
        });
    }
    return presets;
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
    // sizes are not remembered.
    if (m_windowWidth < minimumWindowWidth() || m_windowHeight < minimumWindowHeight())
        applyWindowSize(qMax(m_windowWidth, minimumWindowWidth()), qMax(m_windowHeight, minimumWindowHeight()));
}

bool LauncherController::storeWindowSize(int width, int height)
{
    width = qMax(qMin(width, kMaximumWindowWidth), minimumWindowWidth());
    height = qMax(qMin(height, kMaximumWindowHeight), minimumWindowHeight());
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
    // Choosing the current size again still resizes the window and confirms it.
    emit windowSizeRequested(m_windowWidth, m_windowHeight);
    m_statusText = QStringLiteral("启动器窗口分辨率已设置为 %1 × %2").arg(m_windowWidth).arg(m_windowHeight);
    emit stateChanged();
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
    applyWindowSize(kBaseWidth, kBaseHeight);
}
