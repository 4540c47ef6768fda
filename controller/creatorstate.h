/*
 * Holds the creator data that the controller's publishing and workspace methods share. It has no
 * logic of its own: those methods read and write the fields directly and emit workshopChanged
 * afterwards.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Creator access, workspace and publishing (creator.cpp, creatoraccess.cpp, creatorworkspace.cpp, creatorpublish.cpp).
struct CreatorState
{
    bool m_creatorStudioVisible = false;
    bool m_creatorAccessChecking = false;
    bool m_creatorPublishingApproved = false;
    quint64 m_creatorAccessGeneration = 0;
    // Invalid until it is first set, which a submission treats like an outdated status.
    QDateTime m_creatorStatusCheckedAt;
    // Until the first status request says otherwise.
    QString m_creatorStudioStatus = QStringLiteral("正在验证创作者权限…");
    QString m_creatorId;
    // While this is empty, new projects and formal packages are both refused.
    QString m_creatorModIdPrefix;
    QString m_creatorNamespace;
    QString m_creatorPolicyVersion;
    QVariantList m_creatorCategoryCatalog;
    QString m_creatorWorkspacePath;
    QString m_creatorWorkspaceModId;
    QString m_creatorWorkspaceErrorCode;
    QString m_creatorWorkspaceError;
    QString m_creatorWorkspaceSuggestedModId;
    QVariantMap m_creatorDeviceConfiguration;
    QVariantMap m_creatorDeviceTemplate;
    bool m_creatorPackageReady = false;
    QString m_creatorPackagePath;
    QString m_creatorPackageSummary;
};
