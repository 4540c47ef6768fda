#pragma once

#include "tests/playercentre/playercentretestsupport.h"
#include "tests/support/eventwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

// Routes and helpers shared by the quiz, feedback and recruitment tests.
namespace CommunityTest {

inline QString feature(const QString &path)
{
    return QStringLiteral("/wp-json/calder/v1/") + path;
}

inline QJsonObject ok(const QJsonObject &data)
{
    return PlayerCentreTest::ok(data);
}

inline ScriptedResponse json(const QJsonObject &body, int status = 200)
{
    return ScriptedResponse::json(body, status);
}

inline ScriptedResponse failure(const QString &message, int status = 200, int code = 7)
{
    QJsonObject body{{"code", code}};
    if (!message.isNull())
        body.insert("message", message);
    return ScriptedResponse::json(body, status);
}

// Waits until the path has been asked count times and every reply was
// handled by the launcher.
inline bool waitFor(FakePlatformServer &server, const QNetworkAccessManager &network, const QString &path,
                    int count = 1)
{
    const bool seen = QTest::qWaitFor([&] { return server.requestCount(path) >= count; }, TestSupport::kEventWaitMs);
    return seen && PlayerCentreTest::settle(server, network);
}

// The same for the launcher's own requests.
inline bool waitFor(FakePlatformServer &server, LauncherController &c, const QString &path, int count = 1)
{
    return waitFor(server, LauncherControllerProbe::network(c), path, count);
}

} // namespace CommunityTest
