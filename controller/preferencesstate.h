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
};
