// Lumvex applications: their folders, the local index, local-network sharing
// and the install task's completion.
//
// The library, installs and launches are built by the Lumvex work.
#include "controller/launchercontroller.h"

#include <QDir>

QString LauncherController::lumvexRootPath() const
{
    return QDir(dataRootPath()).filePath(QStringLiteral("LumvexTarsenn"));
}

QString LauncherController::lumvexDataPath() const
{
    return QDir(lumvexRootPath()).filePath(QStringLiteral("abdata"));
}

bool LauncherController::lanRunning() const
{
    return m_lumvexServer.isLanRunning();
}

void LauncherController::rebuildLocalLumvexIndex()
{
    // The scan of installed applications is the Lumvex work's; the lists stay
    // empty until then.
}

void LauncherController::startLanSharing()
{
    if (!m_lanEnabled) {
        m_lumvexServer.stop();
        emit stateChanged();
        return;
    }
    QString error;
    if (!m_lumvexServer.startLan(lumvexRootPath(), quint16(m_lanPort), &error))
        setErrorText(error);
    else
        emit stateChanged();
}

void LauncherController::finishLumvexInstall(const InstallResult &result)
{
    if (!result.success)
        setErrorText(result.message);
    emit lumvexChanged();
}
