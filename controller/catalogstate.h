#pragma once

#include "install/packagedescriptor.h"
#include "install/packagedownload.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QVariantList>

// Application catalogue and its one running operation (catalog*.cpp).
struct CatalogState
{
    // Application catalogue: the usage events look up the running application here.
    QJsonArray m_catalogueApplicationList;
    QJsonArray m_catalogRows;
    QVariantList m_applicationCategories;
    bool m_applicationsBusy = false;
    QString m_applicationsStatus = QStringLiteral("正在同步应用目录…");
    QString m_activeApplicationCategory = QStringLiteral("application");
    int m_applicationProgress = 0;
    QString m_applicationTransferText;
    QVariantList m_otherApplications;
    QJsonArray m_catalogSyncRows;
    int m_catalogSyncPending = 0;
    // Raised by every table sync and every session change; replies of an
    // older sync are dropped.
    quint64 m_catalogSyncGeneration = 0;
    // The one catalogue operation (download and install, removal or start).
    QString m_catalogOperationName;
    QJsonObject m_catalogOperationEntry;
    QString m_catalogOperationTable;
    QString m_catalogDownloadZipPath;
    QPointer<PackageDownload> m_catalogDownload;
    PackageDescriptor m_catalogDownloadPackage;
    QPointer<QProcess> m_catalogApplicationProcess;
    quint64 m_applicationStateGeneration = 0;
    // Host and root folder of the game's web version, from its catalogue row.
    QString m_gameDataApiHost;
    QString m_gameRootDirectory = QStringLiteral("root");

    // The catalogue application started last (catalogue features).
    QString m_runningCatalogueApplicationName;
};
