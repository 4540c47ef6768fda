#pragma once

#include <QSize>
#include <QString>

// Appearance and window preferences (preferences.cpp).
struct PreferencesState
{
    QString m_theme = QStringLiteral("grid");
    int m_fontScalePercent = 100;
    int m_windowWidth = 1024;
    int m_windowHeight = 768;
    bool m_rememberWindowSize = true;
    // The size the window took for the size request being announced.
    QSize m_windowSizeShown;
    bool m_windowSizeRequestOpen = false;
};
