#pragma once

#include "controller/sessionprotection.h"
#include "controller/sessionrecords.h"
#include "platform/dataprotection.h"
#include "platform/fakehardwareprobe.h"
#include "platform/registrystore.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A signed-out launcher world for the account tests: settings, the data
// protection key, the registry file and the game's user data folder in a
// temporary folder, a fake hardware probe, and a fake platform server that
// every request goes to.
namespace AccountTest {

inline const QString kLoginPath = QStringLiteral("/wp-json/tarsenn/api/user_login");
inline const QString kValidatePath = QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate");
inline const QString kLogoutPath = QStringLiteral("/wp-json/tarsenn/api/launcher_logout");
inline const QString kNameStatusPath = QStringLiteral("/wp-json/tarsenn/api/player_name_status");
inline const QString kNameChangePath = QStringLiteral("/wp-json/tarsenn/api/player_name_change");
inline const QString kRegistrationPath = QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return");
inline const QString kResetPath = QStringLiteral("/wp-json/calder/v1/launcher/player-data/reset");

class Environment
{
public:
    // Call from initTestCase, before any controller or request exists.
    bool setUp()
    {
        if (!m_dir.isValid())
            return false;
        // Anything derived from the user's folders stays inside the test folder.
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("USERPROFILE", m_dir.filePath(QStringLiteral("profile")).toUtf8());
        ControllerTest::isolateSettings(m_settings);
        DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
        RegistryStore::setDefaultFilePath(m_dir.filePath(QStringLiteral("registry.ini")));
        HardwareProbe::setInstance(&probe);
        if (!server.listen())
            return false;
        const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
        if (!server.writeCaFile(ca))
            return false;
        qputenv("TARSENN_PLATFORM_ORIGIN", server.originText().toUtf8());
        qputenv("TARSENN_PLATFORM_CA", ca.toUtf8());
        return true;
    }

    // Call from init: no settings, no routes, no recorded requests.
    void reset()
    {
        ControllerTest::clearSettings();
        QFile::remove(m_dir.filePath(QStringLiteral("registry.ini")));
        ControllerTest::disableAutomaticUpdateCheck();
        QDir(gameDataRoot()).removeRecursively();
        server.resetForTest();
    }

    QString gameDataRoot() const
    {
        return m_dir.filePath(QStringLiteral("profile/AppData/LocalLow/ostrel/PowerKestrafen"));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    FakePlatformServer server;
    FakeHardwareProbe probe;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
};

// A successful sign-in reply for the user.
inline QJsonObject loginReply(const QString &userId = QStringLiteral("42"),
                              const QString &token = QStringLiteral("token-42"), const QJsonObject &extra = {})
{
    QJsonObject reply{{"success", true},
                      {"message", "ok"},
                      {"user_login", "demo"},
                      {"user_id", userId},
                      {"nickname", "Grid Keeper"},
                      {"user_email", "demo@example.test"},
                      {"balance", 12},
                      {"launcher_session_token", token},
                      {"launcher_session_expires", "2099-01-01 00:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

inline QJsonObject validReply(const QJsonObject &extra = {})
{
    QJsonObject reply{{"success", true}, {"session_valid", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

// Stores remembered credentials (and a session) as a previous run left them.
inline void storeCredentials(const QString &username, const QString &password, bool automatic)
{
    QSettings settings;
    settings.setValue(QStringLiteral("credentials/blob"),
                      protectSessionData(credentialsRecordJson(username, password, automatic)));
    settings.sync();
}

inline StoredSession session(const QString &userId = QStringLiteral("42"),
                             const QString &token = QStringLiteral("token-42"))
{
    StoredSession s;
    s.username = QStringLiteral("demo");
    s.userId = userId;
    s.nickname = QStringLiteral("Grid Keeper");
    s.logo = QStringLiteral("OstrelTarsenn");
    s.sessionToken = token;
    s.expiresAt = QDateTime::currentDateTimeUtc().addDays(3);
    return s;
}

inline void storeSession(const StoredSession &s)
{
    QSettings settings;
    settings.setValue(QStringLiteral("session/blob"), protectSessionData(sessionRecordJson(s)));
    settings.sync();
}

inline bool settingsContain(const QString &key)
{
    QSettings settings;
    return settings.contains(key);
}

// Every status and error text the controller showed, in order. A sign-in or
// a valid session goes straight on into the game's catalogue and release
// refresh, whose texts replace the account's own in the same step, so the
// account's texts are checked in this record rather than at the end.
class ShownTexts : public QObject
{
public:
    explicit ShownTexts(const LauncherController &c)
        : m_c(c)
    {
        record();
        QObject::connect(&c, &LauncherController::stateChanged, this, [this] { record(); });
    }
    bool showedStatus(const QString &text) const { return statuses.contains(text); }
    bool showedError(const QString &text) const { return errors.contains(text); }
    QString describe() const { return statuses.join(QStringLiteral(" | ")) + QStringLiteral(" || ") + errors.join(QStringLiteral(" | ")); }

    QStringList statuses;
    QStringList errors;

private:
    void record()
    {
        if (statuses.isEmpty() || statuses.last() != m_c.statusText())
            statuses << m_c.statusText();
        if (!m_c.errorText().isEmpty() && (errors.isEmpty() || errors.last() != m_c.errorText()))
            errors << m_c.errorText();
    }

    const LauncherController &m_c;
};

// Runs the event loop until the controller signs in; false after 10 s.
inline bool waitSignedIn(const LauncherController &c)
{
    return QTest::qWaitFor([&c] { return c.loggedIn() && !c.busy(); }, TestSupport::kEventWaitMs);
}

// Runs the event loop until the system check that every launcher starts 250 ms
// after its construction has delivered its hardware facts; false after 10 s.
inline bool waitForSystemCheck(const LauncherController &c)
{
    return QTest::qWaitFor([&c] { return !c.environmentItems().isEmpty() && !c.environmentBusy(); }, TestSupport::kEventWaitMs);
}

// Signs the controller in against the scripted reply. As a player does, it
// signs in once the launcher has looked at the machine, so the sign-in itself
// reports the hardware and no later validation carries it.
inline bool signIn(Environment &env, LauncherController &c, const QJsonObject &reply = loginReply(),
                   bool remember = false, bool automatic = false)
{
    if (!waitForSystemCheck(c))
        return false;
    env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(reply));
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), remember, automatic);
    return waitSignedIn(c);
}

} // namespace AccountTest
