#pragma once

#include <QVariantList>

// The launcher window's size rules at a font scale: the smallest and the
// default size, how a requested size is clamped, and the preset sizes the
// settings offer. The controller applies them; the interface tests' fake
// controller calls the same functions, so no copy can drift.
namespace WindowSizeRules {

// The allowed font scale (100, 115, 130) closest to a percent; a tie goes to
// the lower step.
int nearestFontScale(int percent);

int minimumWidth(int scale);
int minimumHeight(int scale);
int defaultWidth(int scale);
int defaultHeight(int scale);

// A requested width or height as the window may take it at the scale: never
// below the minimum, never above the largest screen the launcher supports.
int clampedWidth(int width, int scale);
int clampedHeight(int height, int scale);

// The presets that fit the scale's minimum, each as {width, height, label}.
QVariantList presets(int scale);

} // namespace WindowSizeRules
