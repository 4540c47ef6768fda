#pragma once

#include "platform/settingsfile.h"
#include "tests/support/fakeplatformserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

// Shared set-up of the store service tests: the request the controller would
// prepare for the fake platform server, envelopes, and private settings.
namespace StoreTest {

inline const QString FeatureBase = QStringLiteral("/wp-json/calder/v1/");

// The controller's prepared feature request: the feature base with the user's
// id, the platform headers and trust in the fake server's certificate.
inline QNetworkRequest sessionRequest(const FakePlatformServer &server, const QString &userId,
                                      const QByteArray &token = "session-token")
{
    QUrl url = server.url(FeatureBase);
    url.setQuery(QStringLiteral("launcherUserId=") + userId);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setRawHeader("User-Agent", "Tarsenn/3.3.64");
    request.setTransferTimeout(60000);
    request.setSslConfiguration(server.clientSslConfiguration());
    return request;
}

inline ScriptedResponse ok(const QJsonObject &data)
{
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}});
}

inline ScriptedResponse refusal(int status, const QString &message, int code = 1)
{
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}},
                                  status);
}

// A 200 success envelope padded to exactly size bytes.
inline ScriptedResponse okOfSize(const QJsonObject &data, qsizetype size)
{
    QJsonObject padded = data;
    padded.insert(QStringLiteral("pad"), QString());
    const qsizetype base =
        QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), padded}})
            .toJson(QJsonDocument::Compact)
            .size();
    padded.insert(QStringLiteral("pad"), QString(size - base, QLatin1Char('x')));
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), padded}});
}

// Points the INI settings of this process into folder.
inline void isolateSettings(const QTemporaryDir &folder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder.path());
    SettingsFile::setFolder(folder.path());
}

inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

} // namespace StoreTest
