// The remembered credentials ("credentials/blob") and the saved session
// ("session/blob"), sealed for the current user before they reach the
// settings file. Nothing here is ever written in the clear.
#include "controller/launchercontroller.h"

#include "controller/sessionprotection.h"
#include "controller/sessionrecords.h"

namespace {

const QString kCredentialsKey = QStringLiteral("credentials/blob");
const QString kSessionKey = QStringLiteral("session/blob");

} // namespace

void LauncherController::saveCredentials()
{
    if (!m_rememberPassword || m_rememberedUsername.isEmpty() || m_rememberedPassword.isEmpty()) {
        clearStoredCredentials();
        return;
    }
    const QByteArray sealed =
        protectSessionData(credentialsRecordJson(m_rememberedUsername, m_rememberedPassword, m_automaticLogin));
    if (sealed.isEmpty()) {
        // Fails closed: the previous value stays, nothing is written in the clear.
        setErrorText(QStringLiteral("Windows 凭据保护失败，账号密码未写入磁盘"));
        return;
    }
    m_settings.setValue(kCredentialsKey, sealed);
    m_settings.sync();
    emit stateChanged();
}

void LauncherController::clearStoredCredentials()
{
    m_settings.remove(kCredentialsKey);
    m_settings.sync();
    m_rememberPassword = false;
    m_automaticLogin = false;
    m_rememberedUsername.clear();
    m_rememberedPassword.clear();
    emit stateChanged();
}

void LauncherController::loadSavedCredentials()
{
    const std::optional<StoredCredentials> stored =
        readCredentialsRecord(unprotectSessionData(m_settings.value(kCredentialsKey).toByteArray()));
    // An unreadable record (damaged, another user's, another entropy) is
    // treated as absent and left for the next save to replace.
    if (!stored)
        return;
    if (!stored->rememberPassword || stored->username.isEmpty() || stored->password.isEmpty()) {
        clearStoredCredentials();
        return;
    }
    m_rememberPassword = true;
    m_automaticLogin = stored->automaticLogin;
    m_rememberedUsername = stored->username;
    m_rememberedPassword = stored->password;
    emit stateChanged();
}

void LauncherController::saveSession()
{
    StoredSession s;
    s.username = m_username;
    s.userId = m_userId;
    s.displayName = displayName();
    // The shown name, so a restored session shows the same name as before.
    s.nickname = displayName();
    s.playerNameFirstChangeAvailable = m_playerNameFirstChangeAvailable;
    s.playerNamePromptRequired = m_playerNamePromptRequired;
    s.playerNameRequestStatus = m_playerNameRequestStatus;
    s.playerNameRequested = m_playerNameRequested;
    s.playerNameRequestSubmittedAt = m_playerNameRequestSubmittedAt;
    s.playerNameAdminNote = m_playerNameAdminNote;
    s.email = m_email;
    s.balance = m_balance;
    s.avatarUrl = m_avatarUrl;
    s.logo = m_userLogo;
    s.userApplicationEnabled = m_userApplicationEnabled;
    s.userDeviceId = m_userDeviceId;
    s.userDeviceLimit = m_userDeviceLimit;
    s.userBoundDeviceCount = m_userBoundDeviceCount;
    s.userBoundDevices = m_userBoundDevices;
    s.userUsageCount = m_userUsageCount;
    s.userFirstUsed = m_userFirstUsed;
    s.userLastUsed = m_userLastUsed;
    s.menuClassification = m_menuClassification;
    s.sessionToken = m_sessionToken;
    s.expiresAt = m_sessionExpiresAt;

    const QByteArray sealed = protectSessionData(sessionRecordJson(s));
    if (sealed.isEmpty()) {
        setErrorText(QStringLiteral("Windows 凭据保护失败，会话未写入磁盘"));
        return;
    }
    m_settings.setValue(kSessionKey, sealed);
    m_settings.sync();
}

void LauncherController::removeSavedSession()
{
    m_settings.remove(kSessionKey);
    m_settings.sync();
}

void LauncherController::restoreSavedSession()
{
    const std::optional<StoredSession> stored =
        readSessionRecord(unprotectSessionData(m_settings.value(kSessionKey).toByteArray()));
    if (!stored)
        return;
    const StoredSession &s = *stored;
    m_username = s.username;
    m_userId = s.userId;
    m_nickname = s.nickname;
    m_playerNameFirstChangeAvailable = s.playerNameFirstChangeAvailable;
    m_playerNamePromptRequired = s.playerNamePromptRequired;
    m_playerNameRequestStatus = s.playerNameRequestStatus;
    m_playerNameRequested = s.playerNameRequested;
    m_playerNameRequestSubmittedAt = s.playerNameRequestSubmittedAt;
    m_playerNameAdminNote = s.playerNameAdminNote;
    m_email = s.email;
    m_balance = s.balance;
    m_avatarUrl = s.avatarUrl;
    m_userLogo = s.logo;
    m_userApplicationEnabled = s.userApplicationEnabled;
    m_userDeviceId = s.userDeviceId;
    m_userDeviceLimit = s.userDeviceLimit;
    m_userBoundDeviceCount = s.userBoundDeviceCount;
    m_userBoundDevices = s.userBoundDevices;
    m_userUsageCount = s.userUsageCount;
    m_userFirstUsed = s.userFirstUsed;
    m_userLastUsed = s.userLastUsed;
    m_menuClassification = s.menuClassification;
    m_sessionToken = s.sessionToken;
    m_sessionExpiresAt = s.expiresAt;

    const bool expired = m_sessionExpiresAt.isValid() && m_sessionExpiresAt <= QDateTime::currentDateTimeUtc();
    if (!m_userApplicationEnabled || m_sessionToken.isEmpty() || m_userId.isEmpty() || expired) {
        clearSession();
        return;
    }
    m_loggedIn = true;
    m_persistSession = true;
    m_currentPassword = m_rememberedPassword;
    m_statusText = QStringLiteral("正在校验已保存的启动器会话…");
    m_sessionKeepAliveTimer.start();
    restorePlayerDataResetRecovery();
}
