#include "controller/launchercontroller.h"

#include <QGuiApplication>

LauncherController::LauncherController(LanguageService *language, QObject *parent, bool platformTools)
    : QObject(parent)
    , m_language(language)
    , m_platformTools(platformTools)
    , m_statusText(QStringLiteral("请先登录启动器账号"))
{
    if (m_platformTools)
        m_statusText = QStringLiteral("请从 Steam 游戏主菜单打开创作工具。");
}

LauncherController::~LauncherController() = default;

QString LauncherController::launcherDisplayName() const
{
    return QGuiApplication::applicationDisplayName();
}

QString LauncherController::launcherVersion() const
{
    return QCoreApplication::applicationVersion();
}

void LauncherController::consumeSteamCreatorHandoff(const QString &handoff)
{
    Q_UNUSED(handoff);
}
