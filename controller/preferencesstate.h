#pragma once

#include <QString>

// Appearance and window preferences (preferences.cpp).
struct PreferencesState
{
    QString m_theme = QStringLiteral("grid");
    int m_fontScalePercent = 100;
    int m_windowWidth = 1024;
    int m_windowHeight = 768;
    bool m_rememberWindowSize = true;
    // The size a larger font scale raised, kept until the scale lets it back
    // or the player picks a size; 0 × 0 while none waits.
    int m_windowWidthBeforeScale = 0;
    int m_windowHeightBeforeScale = 0;
};
