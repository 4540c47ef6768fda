#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <optional>

// The two records the launcher keeps sealed in its settings: the remembered
// credentials ("credentials/blob") and the open session with its account
// profile ("session/blob"). Both are compact JSON objects; reading is lenient
// (a member of the wrong type takes its default) so an older or damaged
// record never stops the launcher.

struct StoredCredentials
{
    QString username;
    QString password;
    bool rememberPassword = false;
    bool automaticLogin = false;
};

// {"username", "password", "rememberPassword": true, "automaticLogin"}.
QByteArray credentialsRecordJson(const QString &username, const QString &password, bool automaticLogin);
// Nothing when the bytes are not a JSON object.
std::optional<StoredCredentials> readCredentialsRecord(const QByteArray &json);

struct StoredSession
{
    QString username;
    QString userId;
    QString displayName; // written, never read back
    QString nickname;
    bool playerNameFirstChangeAvailable = false;
    bool playerNamePromptRequired = false;
    QString playerNameRequestStatus;
    QString playerNameRequested;
    QString playerNameRequestSubmittedAt;
    QString playerNameAdminNote;
    QString email;
    QString balance;
    QString avatarUrl;
    QString logo;
    bool userApplicationEnabled = true;
    QString userDeviceId;
    int userDeviceLimit = 3;
    int userBoundDeviceCount = 0;
    QVariantList userBoundDevices; // maps with "name", "displayId", "firstSeen", "lastSeen", "current"
    int userUsageCount = 0;
    QString userFirstUsed;
    QString userLastUsed;
    QString menuClassification;
    QString sessionToken;
    QDateTime expiresAt; // invalid: unknown
};

// Compact JSON; the expiry in UTC ISO 8601 ending in Z, or "" without one.
QByteArray sessionRecordJson(const StoredSession &session);
// Nothing when the bytes are not a JSON object.
std::optional<StoredSession> readSessionRecord(const QByteArray &json);
