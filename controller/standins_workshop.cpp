// Stand-ins for members that the creator and game installation areas
// provide, as far as the workshop uses them; replaced when those land.
#include "controller/launchercontroller.h"

#include <QDir>
#include <QFileInfo>

bool LauncherController::creatorPackageReady() const
{
    return m_creatorPackageReady;
}

QString LauncherController::creatorPackagePath() const
{
    return m_creatorPackagePath;
}

QString LauncherController::creatorStudioStatus() const
{
    return m_creatorStudioStatus;
}

bool LauncherController::gameInstalled() const
{
    return QFileInfo(QDir(gameDirectory()).filePath(QStringLiteral("PowerKestrafen.exe"))).isFile();
}
