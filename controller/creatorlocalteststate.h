#pragma once

#include <QString>

#include <atomic>
#include <memory>

// Creator local test of a workspace mod (creatorlocaltest*.cpp).
struct CreatorLocalTestState
{
    // Creator local test: the enabled test (mod id, SHA-256 and creator id),
    // the waiting install or game start, the current run and the launch
    // check's snapshot.
    bool m_creatorLocalTestBusy = false;
    QString m_creatorLocalTestStatus;
    QString m_creatorLocalTestModId;
    QString m_creatorLocalTestSha256;
    QString m_creatorLocalTestCreatorId;
    bool m_localTestInstallPending = false;
    bool m_localTestLaunchPending = false;
    QString m_localTestLaunchUserId;
    struct CreatorLocalTestRequest
    {
        QString userId;
        QString creatorId;
        QString workspacePath;
    } m_localTestRequest;
    std::shared_ptr<std::atomic_bool> m_localTestRunFlag;
    struct CreatorLocalTestSnapshot
    {
        bool valid = false;
        QString userId;
        QString gameFolder;
        QString creatorId;
        QString modId;
        QString sha256;
        quint64 statusGeneration = 0;
    } m_creatorLocalTestSnapshot;
};
