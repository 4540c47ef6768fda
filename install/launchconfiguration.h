#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The launch data that started programs receive, Base64-encoded, in
// "OSTREL_APP_DATA". The text is written by hand in a fixed key order and
// holds no space or carriage-return byte; the programs expect exactly this
// form. A space inside a value is written as the escape \u0020, so paths and
// descriptions arrive as they are.

// The game's record. Keys with a constant value have no field.
struct GameLaunchConfiguration
{
    QString appId;
    QString version;
    QString description;
    bool isEnabled = true;
    QString key;
    QString rootPath;
    QString appTarsennName;
    QString username;
    QString userId;
    QString displayName; // written as "DisplayName" and "Nickname"
    QString balance;
    QString logo;
    bool alreadyLoggedIn = false;
    QString userAvatarUrl;
    QString spaceUrl;
    QString spaceToken;
    QString modsRootPath;
    QString nodeEditorBridgeUrl;
    QString nodeEditorBridgeTicket;
    QString nodeEditorAccessGrant;
    QString nodeEditorAccessExpiresAt;
    QStringList nodeEditorAccessModes;
    bool nodeEditorEnabled = false;
    // Written only when all three are non-empty.
    QString creatorLocalTestModId;
    QString creatorLocalTestSha256;
    QString creatorLocalTestCreatorId;
};

// A catalogue application's record: every key of its text has a field.
struct AppLaunchConfiguration
{
    QString chineseName;
    QString englishName;
    QString appid;
    QString version;
    QString description;
    bool isEnabled = true;
    QString key;
    QString rootPath;
    QString categoryTable;
    QString appTarsennName;
    QString username;
    qint64 userId = 0;
    QString password;
    QString displayName; // written as "DisplayName" and "Nickname"
    QString balance;
    QString logo;
    bool alreadyLoggedIn = false;
    QString userAvatarUrl;
    QString userAvatarCachePath;
    QString spaceUrl;
    QString spaceToken;
};

// Appends one "key":value pair (with the separating comma unless first).
// Spaces inside the value are written as the escape \u0020.
void appendLaunchPair(QByteArray &out, QByteArrayView key, const QJsonValue &value, bool &first);

QByteArray gameLaunchConfigurationText(const GameLaunchConfiguration &configuration);
QByteArray appLaunchConfigurationText(const AppLaunchConfiguration &configuration);
