/*
 * Derives the window's limits, default size and offered presets from a font scale, using integer
 * arithmetic on one base size and keeping no state. Only nearestFontScale snaps its input; the
 * other functions use the scale as given, so a raw percent has to pass through it first. The
 * minimums drive both the clamping and the preset filter, so the two agree.
 */
#include "controller/windowsizerules.h"

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <array>

namespace {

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

} // namespace

namespace WindowSizeRules {

int nearestFontScale(int percent)
{
    int result = kFontScales.front();
    // 64-bit distances: the percent may be anything QML passes, INT_MIN included.
    qint64 best = qAbs(qint64(percent) - result);
    for (int scale : kFontScales) {
        const qint64 distance = qAbs(qint64(percent) - scale);
        // Strictly less, so an earlier step keeps a tie: 107 gives 100 (7 against 8), 108 gives
        // 115.
        if (distance < best) {
            best = distance;
            result = scale;
        }
    }
    return result;
}

// At 100 % the window may be smaller than the base size; a larger scale
// needs the whole base size scaled up.
int minimumWidth(int scale)
{
    return scale == 100 ? 900 : scale * kBaseWidth / 100;
}

int minimumHeight(int scale)
{
    return scale == 100 ? 640 : scale * kBaseHeight / 100;
}

int defaultWidth(int scale)
{
    // Multiplied before dividing, or 115 / 100 would lose its fraction; 115 gives 1177, equal to
    // the minimum there.
    return scale * kBaseWidth / 100;
}

int defaultHeight(int scale)
{
    return scale * kBaseHeight / 100;
}

int clampedWidth(int width, int scale)
{
    // The minimum is applied last, so it wins should the bounds ever cross.
    return qMax(qMin(width, kMaximumWindowWidth), minimumWidth(scale));
}

int clampedHeight(int height, int scale)
{
    return qMax(qMin(height, kMaximumWindowHeight), minimumHeight(scale));
}

QVariantList presets(int scale)
{
    QVariantList result;
    for (const WindowSize &size : kWindowSizePresets) {
        // Both sides must fit: 115 needs 1177 × 883, which drops 1366 × 768 for its height.
        if (size.width < minimumWidth(scale) || size.height < minimumHeight(scale))
            continue;
        result.append(QVariantMap{
            {QStringLiteral("width"), size.width},
            {QStringLiteral("height"), size.height},
            {QStringLiteral("label"), QStringLiteral("%1 × %2").arg(size.width).arg(size.height)},
        });
    }
    return result;
}

} // namespace WindowSizeRules
