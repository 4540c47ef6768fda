#pragma once

#include "controller/installedmods.h"
#include "install/modpackageinstaller.h"
#include "net/intentkey.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QVariantList>

// Workshop list, storage, downloads and installs (workshop*.cpp).
struct WorkshopState
{
    QVariantList m_workshopFavoriteIds;
    bool m_workshopVisible = false;
    bool m_workshopCanUpload = false;
    bool m_workshopNeedsRecharge = false;
    int m_workshopProgress = 0;
    QString m_workshopFilter = QStringLiteral("all");
    QString m_workshopStatus;
    QString m_workshopOutcome;
    bool m_workshopOutcomeFailed = false;
    // The outcome is a list load's failure, which the next load replaces.
    bool m_workshopOutcomeFromList = false;
    qint64 m_workshopModsBytes = -1;
    qint64 m_workshopFreeBytes = -1;
    QString m_workshopModsFolderError;
    // Raised by every count; a count that finishes after a newer one started is dropped.
    quint64 m_workshopStorageGeneration = 0;
    QString m_workshopCreatorStatus = QStringLiteral("正在验证创作者权限…");
    QVariantList m_workshopItems;
    // The catalogue of the last successful list reply and the installed mods
    // of the last scan; the list is built from both.
    QJsonArray m_workshopCatalog;
    QList<InstalledMod> m_installedMods;
    // The latest list request; older ones are superseded.
    QPointer<QNetworkReply> m_workshopListReply;
    // Each workshop action has its own in-flight mark, set when it starts and
    // cleared only where that action ends (or with the session): no list
    // load, page or other action clears it.
    enum class WorkshopInstallStage { None, Grant, Download, Install };
    WorkshopInstallStage m_workshopInstallStage = WorkshopInstallStage::None;
    QPointer<QNetworkReply> m_workshopUploadReply;
    bool m_creatorUploadRunning = false;
    // The grant's key stays with its mod and price until the platform answers.
    IntentKey m_workshopGrantKey;
    // The mod being downloaded or installed; at most one at a time.
    WorkshopInstallJob m_pendingWorkshopInstall;
    QString m_pendingWorkshopModName;
    QString m_workshopGoldSpent = QStringLiteral("0"); // an amount text
    quint64 m_workshopDownloadGeneration = 0;
    // Owned by the network manager, released by its completion handler.
    QPointer<QNetworkReply> m_workshopDownloadReply;
    QFile m_workshopDownloadFile;
    QElapsedTimer m_workshopProgressClock;
};
