#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

// Signed-in account, session and remembered sign-in (account.cpp, sessionstorage.cpp).
struct AccountState
{
    bool m_loggedIn = false;
    bool m_offlineMode = false;
    bool m_userApplicationEnabled = true;
    QString m_userId;
    QString m_username;
    QString m_nickname;
    QString m_sessionToken;
    QDateTime m_sessionExpiresAt;
    QString m_handoffSteamId;
    bool m_rememberPassword = false;
    bool m_automaticLogin = false;
    QString m_rememberedUsername;
    QString m_rememberedPassword;
    QString m_email;
    QString m_balance;
    QString m_avatarUrl;
    QString m_userLogo;
    QString m_userDeviceId;
    int m_userDeviceLimit = 3;
    int m_userBoundDeviceCount = 0;
    QVariantList m_userBoundDevices;
    int m_userUsageCount = 0;
    QString m_userFirstUsed;
    QString m_userLastUsed;
    QString m_menuClassification;
    bool m_sessionConflict = false;
    // The sign-in in flight, kept after a conflict for the take-over.
    QString m_pendingUsername;
    QString m_pendingPassword;
    // The open session's password, kept so the preferences can be saved later.
    QString m_currentPassword;
    bool m_persistSession = true;
    bool m_hardwareReported = false;
    bool m_hardwareReportInFlight = false;
    quint64 m_sessionGeneration = 0;
};
