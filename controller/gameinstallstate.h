#pragma once

#include "install/gamecontentsource.h"
#include "install/packagedescriptor.h"
#include "install/packagedownload.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <atomic>
#include <memory>

// Game release, transfer, install and launch (game*.cpp).
struct GameInstallState
{
    bool m_downloading = false;
    bool m_applicationAvailable = true;
    QString m_catalogUpdateNotes;
    QString m_webVersionUrl;
    // The game's catalogue text and id until its catalogue row is read; the
    // launch data carries them even without a row.
    QString m_appDescription = QStringLiteral("变电站模拟经营游戏。");
    QString m_appId = QStringLiteral("0");
    QString m_gameReleaseId;
    QString m_gameReleaseChannel;
    QString m_latestVersion;
    QString m_updateNotes;
    QString m_localVersion;
    QString m_downloadSizeText = QStringLiteral("正在获取大小…");
    PackageDescriptor m_gameReleasePackage;
    QString m_gameReleasePackageUrl;
    GameContentSource m_gameContentSource;
    GameContentSource m_previousGameContentSource;
    quint64 m_gameReleaseGeneration = 0;
    QPointer<QNetworkReply> m_pendingReleaseReply;

    QPointer<PackageDownload> m_gameDownload;
    PackageDescriptor m_activeDownloadPackage;
    QString m_downloadTargetVersion;
    QElapsedTimer m_transferClock;
    QElapsedTimer m_downloadProgressClock;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesTotal = 0;
    int m_downloadProgress = 0;
    bool m_progressVisible = false;
    QString m_transferText;
    QString m_gameFileDownloadPath;
    QString m_gameFileDownloadDetail;
    // Exists only while an incremental update runs; the task holds it too.
    std::shared_ptr<std::atomic<bool>> m_contentUpdateCancel;
    // Lets quitting stop the installed-content record of an extraction.
    std::shared_ptr<std::atomic<bool>> m_extractionCancel;

    QProcess *m_gameProcess = nullptr;
    QElapsedTimer m_gameClock;
    bool m_gameLaunchBusy = false;
    QString m_gameLaunchStatus;
    // Raised by every start and every session change; a step of an older
    // start finds it changed and stops.
    quint64 m_gameLaunchGeneration = 0;
};
