#pragma once

#include <QString>
#include <QVariantMap>

// Stand-in until the creator workspace area lands: the outcome of loading a
// creator workspace from disk, and the loader the model import and the
// device configuration save read the workspace back with.
struct CreatorWorkspaceLoadResult
{
    bool ok = false;
    QString errorCode;
    QString errorMessage;
    QString workspacePath;
    QString modelPath;
    QVariantMap deviceConfiguration;
    QVariantMap deviceTemplate;
};

CreatorWorkspaceLoadResult loadCreatorWorkspace(const QString &workspacePath, const QString &creatorId,
                                                const QString &creatorNamespace, const QString &modId,
                                                const QString &projectsRoot);
