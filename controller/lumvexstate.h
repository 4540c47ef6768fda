/*
 * Holds the data behind local applications, their installation, the cloud listing, downloads and
 * network sharing. The controller's methods read and write these fields directly, so keeping
 * related ones in step, such as a token and its expiry, is up to them. The defaults describe a
 * launcher that shares nothing and has loaded nothing.
 */
#pragma once

#include "install/lumvexpackage.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// Lumvex applications and their local-network sharing (lumvex*.cpp).
struct LumvexState
{
    // Local network sharing.
    bool m_lanEnabled = false;
    int m_lanPort = 8899;
    QString m_lanToken;
    // In UTC; set together with m_lanToken and reused by launches while sharing runs.
    QDateTime m_lanTokenExpiry;

    // Lumvex applications.
    bool m_lumvexBusy = false;
    int m_lumvexProgress = 0;
    QString m_lumvexStatus = QStringLiteral("尚未加载 Lumvex 应用");
    // The last failure reported in m_lumvexStatus.
    QString m_lumvexFailure;
    QString m_lumvexTransferText;
    QList<LocalLumvexRecord> m_lumvexLocalRecords;
    // Launching looks an application up here by its cleaned path, whereas the shared page is built
    // from m_lumvexLocalRecords.
    QVariantList m_lumvexLocalIndex;
    QVariantList m_lumvexLocalApplications;
    QVariantList m_lumvexLocalCategories;
    QStringList m_lumvexPendingPackages;
    QString m_lumvexLocalSearch;
    QString m_lumvexLocalCategory;
    QString m_lumvexLocalSort = QStringLiteral("name");
    QString m_lumvexInstallPackagePath;
    QString m_lumvexInstallTarget;
    QString m_lumvexInstallDisplayName;
    QString m_lumvexInstallVersion;
    QJsonObject m_lumvexInstallCloudRecord;
    bool m_lumvexRemovePackageWhenDone = false;
    bool m_lumvexPendingBatch = false;
    quint64 m_lumvexRefreshGeneration = 0;
    // The cloud listing is being read (part of m_lumvexBusy).
    bool m_lumvexCloudRefreshing = false;
    QJsonArray m_lumvexCloudCategoryRecords;
    QJsonArray m_lumvexCloudBundleRecords;
    int m_lumvexCloudPageCount = 1;
    QVariantList m_lumvexAllCloudResources;
    QVariantList m_lumvexCloudResources;
    // The entry with id 0 matches the default of m_lumvexCloudCategoryId, so a selection exists
    // before anything is loaded.
    QVariantList m_lumvexCloudCategories{QVariantMap{{QStringLiteral("id"), 0},
                                                     {QStringLiteral("name"), QStringLiteral("全部分类")},
                                                     {QStringLiteral("display"), QStringLiteral("全部分类")}}};
    QString m_lumvexCloudSearch;
    int m_lumvexCloudCategoryId = 0;
    QString m_lumvexCloudPlatform;
    // A plain pointer that this struct does not delete, unlike the file below.
    QNetworkReply *m_lumvexDownloadReply = nullptr;
    std::unique_ptr<QFile> m_lumvexDownloadFile;
};
