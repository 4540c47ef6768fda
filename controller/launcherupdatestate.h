#pragma once

#include "install/launcherupdateinfo.h"

#include <QFile>
#include <QNetworkReply>
#include <QString>

#include <functional>
#include <memory>

class Sha256;

// Launcher self-update (launcherupdate.cpp).
struct LauncherUpdateState
{
    LauncherUpdateInfo m_launcherUpdate;
    bool m_launcherUpdateChecking = false;
    bool m_launcherUpdateExtracting = false;
    bool m_launcherUpdateReady = false;
    int m_launcherUpdateProgress = 0;
    QString m_launcherUpdateStatus = QStringLiteral("尚未检查启动器更新");
    QString updateStagingDirectory;
    QString updateArchivePath;
    QString updatePayloadRoot;
    bool updateCancelRequested = false;
    // Set once the updater runs: it owns the staging folder from then on.
    bool m_launcherUpdateHandedOff = false;
    QNetworkReply *m_launcherUpdateReply = nullptr;
    std::unique_ptr<QFile> m_launcherUpdateFile;
    std::unique_ptr<Sha256> m_launcherUpdateHash;
    // The running launcher as the updater sees it; tests point it elsewhere.
    QString m_launcherProgramOverride;
    std::function<void()> m_quitApplication;
};
