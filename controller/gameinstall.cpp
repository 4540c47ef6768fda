// Game installation: the game folder, the install task's completion and the
// DLC install precondition.
//
// Release resolution, download, extraction and launch are built by the game
// installation work; the members below hold their places.
#include "controller/launchercontroller.h"

#include <QDir>
#include <QFileInfo>

QString LauncherController::gameDirectory() const
{
    return QDir(dataRootPath()).filePath(QStringLiteral("SamplingPacket/application/PowerKestrafen"));
}

QString LauncherController::dlcInstallBlocker() const
{
    // No game process is started by this build yet, so none can be running.
    if (!QFileInfo(QDir(gameDirectory()).filePath(QStringLiteral("PowerKestrafen.exe"))).isFile())
        return QStringLiteral("请先安装Kestrafen");
    if (m_busy)
        return QStringLiteral("请等待游戏安装或更新完成");
    return {};
}

void LauncherController::onGameInstallFinished()
{
    // No extraction or content update task is started in this build; a
    // result that arrives anyway ends the busy state with its outcome.
    const InstallResult result = m_gameInstallWatcher.result();
    if (result.success) {
        setBusy(false, QString());
    } else {
        setBusy(false, QStringLiteral("安装失败"));
        setErrorText(result.message);
    }
}

void LauncherController::onGameInstallProgress(int progress)
{
    Q_UNUSED(progress);
    // Progress texts belong to the download and extraction strip, which the
    // game installation work adds.
}
