// Stand-ins for members that other areas provide; replaced when they land.
#include "controller/launchercontroller.h"

#include "controller/accountapilog.h"
#include "controller/platformrequests.h"

bool LauncherController::hardwareSummaryReady() const
{
    return m_hardwareSummaryReady;
}

QJsonObject LauncherController::clientInfo() const
{
    return PlatformRequests::clientInfo(m_hardwareSummary);
}

QJsonObject LauncherController::accountAuthFields() const
{
    return QJsonObject{{QStringLiteral("token"), PlatformRequests::applicationToken()},
                       {QStringLiteral("user_id"), m_userId},
                       {QStringLiteral("launcher_session_token"), m_sessionToken},
                       {QStringLiteral("launcher_device_id"), QString::fromLatin1(launcherDeviceId())}};
}

void LauncherController::logAccountApi(const QString &operation, const QNetworkReply *reply, const QByteArray &body,
                                       const AccountReply &parsed) const
{
    AccountApiLog().logAccountApi(operation, reply, body, parsed);
}

void LauncherController::startLauncherUsageSession()
{
}

bool LauncherController::gameRunning() const
{
    return false;
}

void LauncherController::clearOnlineData()
{
}
