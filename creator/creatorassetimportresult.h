#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Outcome of a creator import (model or icon). A new record is a failure with
// every text and list empty and both counts 0.
struct CreatorAssetImportResult
{
    bool success = false;
    QString errorCode;
    QString message;
    QString assetPath;
    QString sha256;
    QString summary;
    QVariantList previewLines;
    QVariantMap bounds;
    QVariantList nodePaths;
    QVariantList nodeMarkers;
    QVariantList nodeDefinitions;
    qint32 vertexCount = 0;
    qint32 triangleCount = 0;
};

// Progress of an import: the percent never falls and never exceeds 100.
struct CreatorAssetImportProgress
{
    int percent = 0;
    QString stage;
    QString message;
};

Q_DECLARE_METATYPE(CreatorAssetImportResult)
Q_DECLARE_METATYPE(CreatorAssetImportProgress)
