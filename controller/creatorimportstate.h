/*
 * Holds the state shared by the import task, its finish handler and the preview handshake. A
 * started import fills the job, whose copy is compared before progress is applied. An accepted
 * model gets a digest and a new revision; the preview record then moves from authorized to
 * confirmed, and later actions rely on the confirmed one.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>

// Creator model import and 3D preview handshake (creatorimport*.cpp).
struct CreatorImportState
{
    struct CreatorImportJob
    {
        quint64 importGeneration = 0;
        quint64 workshopGeneration = 0;
        QString workspacePath;
        QString userId;
        QString creatorId;
    };

    struct CreatorPreviewRecord
    {
        qulonglong revision = 0;
        QUrl url;
        QByteArray digest;
    };

    bool m_creatorImportBusy = false;
    QString m_creatorImportStage = QStringLiteral("idle");
    int m_creatorImportProgress = 0;
    QString m_creatorImportFileName;
    QString m_creatorImportErrorCode;
    QString m_creatorImportError;
    bool m_creatorModelReady = false;
    // Not reset to zero with the other fields, so an old preview request cannot match a later
    // model.
    qulonglong m_creatorModelRevision = 0;
    QString m_creatorModelSummary;
    QVariantList m_creatorPreviewLines;
    QVariantMap m_creatorPreviewBounds;
    QVariantList m_creatorNodePaths;
    QVariantList m_creatorNodeMarkers;
    QVariantList m_creatorNodeDefinitions;
    QString m_creatorModelSha256;
    QString m_previousCreatorModelSha256;
    quint64 m_creatorImportGeneration = 0;
    CreatorImportJob m_creatorImportJob;
    std::shared_ptr<std::atomic_bool> m_creatorImportStillValid;
    CreatorPreviewRecord m_authorizedPreview;
    CreatorPreviewRecord m_confirmedPreview;
    QString m_creatorIconSummary;
};
