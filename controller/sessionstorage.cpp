// The remembered credentials ("credentials/blob") and the saved session
// ("session/blob"), sealed for the current user before they reach the
// settings file. Nothing here is ever written in the clear.
#include "controller/launchercontroller.h"

#include "controller/sessionprotection.h"
#include "controller/sessionrecords.h"
#include "controller/utilities.h"

namespace {

const QString kCredentialsKey = QStringLiteral("credentials/blob");
const QString kSessionKey = QStringLiteral("session/blob");

// A failure goes to the caller's text when it asked for one, else to the
// error line.
bool reportStorageFailure(LauncherController *controller, QString *error, const QString &text)
{
    if (error)
        *error = text;
    else
        controller->setErrorText(text);
    // The fixed false lets a caller report and fail in one return statement.
    return false;
}

} // namespace

// Saves the pair only when remembering is on and both name and password are present; otherwise it
// turns into a deletion through clearStoredCredentials(). True therefore means the settings file
// matches the current choice, not that a record exists.
bool LauncherController::saveCredentials(QString *error)
{
    if (!m_rememberPassword || m_rememberedUsername.isEmpty() || m_rememberedPassword.isEmpty())
        return clearStoredCredentials(error);
    // The automatic sign-in flag is sealed in the same record as the pair, so loading restores all
    // three together.
    const QByteArray sealed =
        protectSessionData(credentialsRecordJson(m_rememberedUsername, m_rememberedPassword, m_automaticLogin));
    if (sealed.isEmpty()) {
        // Fails closed: the previous value stays, nothing is written in the clear.
        return reportStorageFailure(this, error, QStringLiteral("Windows 凭据保护失败，账号密码未写入磁盘"));
    }
    if (!storeSettingsValue(m_settings, kCredentialsKey, sealed))
        return reportStorageFailure(
            this, error, settingsWriteFailure(m_settings, QStringLiteral("账号密码未能写入磁盘，请检查磁盘空间和权限")));
    // Reached only after the write succeeded; neither failure return above emits this signal
    // itself.
    emit stateChanged();
    return true;
}

// Forgets the credentials in memory even when the file could not be changed. A false result thus
// means the sealed record may still be on disk while the running launcher no longer holds it.
bool LauncherController::clearStoredCredentials(QString *error)
{
    // An invalid QVariant asks for the key to be removed. The result is kept until the members are
    // cleared and announced, so a failure is reported last.
    const bool removed = storeSettingsValue(m_settings, kCredentialsKey, QVariant());
    m_rememberPassword = false;
    m_automaticLogin = false;
    m_rememberedUsername.clear();
    m_rememberedPassword.clear();
    emit stateChanged();
    if (!removed)
        return reportStorageFailure(
            this, error, settingsWriteFailure(m_settings, QStringLiteral("记住的账号密码未能从磁盘删除，请检查磁盘权限")));
    return true;
}

// Opens the sealed record, checks it and only then touches the members. With no readable record
// the members keep their values and no signal is sent.
void LauncherController::loadSavedCredentials()
{
    const std::optional<StoredCredentials> stored =
        readCredentialsRecord(unprotectSessionData(m_settings.value(kCredentialsKey).toByteArray()));
    // An unreadable record (damaged, another user's, another entropy) is
    // treated as absent and left for the next save to replace.
    if (!stored)
        return;
    // A record that opens but has the flag off, or lacks the name or password, is deleted, whereas
    // an unreadable one stays in place.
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

// Copies the account members into one record, seals it and stores it. The members are not changed
// and the signed-in state is not checked, so the caller decides when there is a session worth
// saving. A field added here also needs its line in restoreSavedSession().
bool LauncherController::saveSession(QString *error)
{
    StoredSession s;
    s.username = m_username;
    s.userId = m_userId;
    // restoreSavedSession() does not read this field back; the name returns through nickname.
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
    // Checked against the current time on restore, where an invalid value counts as no known
    // expiry.
    s.expiresAt = m_sessionExpiresAt;

    const QByteArray sealed = protectSessionData(sessionRecordJson(s));
    // An empty result is the sign of failed sealing. Returning before the store call leaves an
    // earlier session record as it was.
    if (sealed.isEmpty())
        return reportStorageFailure(this, error, QStringLiteral("Windows 凭据保护失败，会话未写入磁盘"));
    if (!storeSettingsValue(m_settings, kSessionKey, sealed))
        return reportStorageFailure(
            this, error, settingsWriteFailure(m_settings, QStringLiteral("会话未能写入磁盘，请检查磁盘空间和权限")));
    return true;
}

// Removes only the stored record; the session members stay, so a running session goes on.
bool LauncherController::removeSavedSession(QString *error)
{
    if (storeSettingsValue(m_settings, kSessionKey, QVariant()))
        return true;
    return reportStorageFailure(
        this, error, settingsWriteFailure(m_settings, QStringLiteral("已保存的会话未能从磁盘删除，请检查磁盘权限")));
}

// Takes both values as they are stored, still sealed, so that they can be put back without being
// opened.
LauncherController::StoredAccountRecords LauncherController::storedAccountRecords() const
{
    return {m_settings.value(kCredentialsKey), m_settings.value(kSessionKey)};
}

// Counterpart of storedAccountRecords(). An invalid QVariant in a record has the same effect as in
// removeSavedSession(): that key is removed. Only the settings change, not the members already
// loaded.
void LauncherController::restoreStoredAccountRecords(const StoredAccountRecords &records)
{
    storeSettingsValue(m_settings, kCredentialsKey, records.credentials);
    storeSettingsValue(m_settings, kSessionKey, records.session);
}

// Rebuilds the signed-in state from the sealed record without waiting for the server. With no
// readable record it returns before any member changes.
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

    // Expiry at exactly the current moment counts as expired: a session valid until 12:00:00 is
    // refused at 12:00:00. Without a valid expiry time the session passes this test.
    const bool expired = m_sessionExpiresAt.isValid() && m_sessionExpiresAt <= QDateTime::currentDateTimeUtc();
    // The members are already filled at this point, so a refused record has to go through
    // endSession() and not a bare return.
    if (!m_userApplicationEnabled || m_sessionToken.isEmpty() || m_userId.isEmpty() || expired) {
        endSession();
        return;
    }
    // Signed in from local data alone; the status text set below tells the player that the session
    // is still being checked.
    m_loggedIn = true;
    followSession();
    m_persistSession = true;
    // Depends on loadSavedCredentials() having run before; otherwise this copies whatever
    // m_rememberedPassword held until then.
    m_currentPassword = m_rememberedPassword;
    m_statusText = QStringLiteral("正在校验已保存的启动器会话…");
    m_sessionKeepAliveTimer.start();
    restorePlayerDataResetRecovery();
}
