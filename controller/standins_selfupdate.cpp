// Stand-ins for members that the game installation area provides; replaced
// when it lands.
#include "controller/launchercontroller.h"

#include <QDir>
#include <QFileInfo>

bool LauncherController::gameInstalled() const
{
    return QFileInfo(QDir(gameDirectory()).filePath(QStringLiteral("PowerKestrafen.exe"))).isFile();
}
