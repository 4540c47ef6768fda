#pragma once

#include "controller/launchercontroller.h"
#include "creator/devicetemplatecatalog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

// Sets up a controller's session and creator state without a platform
// server, and reaches the members the creator features keep private.
struct CreatorControlProbe
{
    static void signIn(LauncherController &c, const QString &userId, const QString &token)
    {
        c.m_userId = userId;
        c.m_username = QStringLiteral("creator");
        c.m_nickname = QStringLiteral("造物者");
        c.m_sessionToken = token;
        c.m_loggedIn = true;
    }
    static void setOffline(LauncherController &c, bool offline) { c.m_offlineMode = offline; }
    static void clearSession(LauncherController &c) { c.clearSession(); }
    static void requestCreatorStatus(LauncherController &c) { c.requestCreatorStatus(); }
    static void activate(LauncherController &c) { c.onApplicationStateChanged(Qt::ApplicationActive); }

    // An approved creator as a fresh status reply would leave it.
    static void grantCreator(LauncherController &c, const QString &creatorId, const QString &creatorNamespace)
    {
        c.m_creatorStudioVisible = true;
        c.m_creatorPublishingApproved = true;
        c.m_creatorId = creatorId;
        c.m_creatorNamespace = creatorNamespace;
        c.m_creatorModIdPrefix = QStringLiteral("com.%1.").arg(creatorNamespace);
        c.m_creatorPolicyVersion = QStringLiteral("mod-policy-2");
        c.m_creatorCategoryCatalog = loadDeviceTemplateCatalog().entries;
        c.m_creatorStatusCheckedAt = QDateTime::currentDateTimeUtc();
        c.m_workshopCanUpload = true;
    }
    static QString creatorId(const LauncherController &c) { return c.m_creatorId; }
    static QString prefix(const LauncherController &c) { return c.m_creatorModIdPrefix; }
    static void setModIdPrefix(LauncherController &c, const QString &prefix) { c.m_creatorModIdPrefix = prefix; }
    static void setStatusCheckedAt(LauncherController &c, const QDateTime &at) { c.m_creatorStatusCheckedAt = at; }
    static QDateTime statusCheckedAt(const LauncherController &c) { return c.m_creatorStatusCheckedAt; }
    static bool publishingApproved(const LauncherController &c) { return c.m_creatorPublishingApproved; }
    static quint64 accessGeneration(const LauncherController &c) { return c.m_creatorAccessGeneration; }
    static void setWorkshopCanUpload(LauncherController &c, bool can) { c.m_workshopCanUpload = can; }
    static void setModelReady(LauncherController &c, bool ready) { c.m_creatorModelReady = ready; }
    static void setImportBusy(LauncherController &c, bool busy) { c.m_creatorImportBusy = busy; }
    static void setLocalTestBusy(LauncherController &c, bool busy) { c.m_creatorLocalTestBusy = busy; }
    static void setAccessChecking(LauncherController &c, bool checking) { c.m_creatorAccessChecking = checking; }
    static QString workspaceModId(const LauncherController &c) { return c.m_creatorWorkspaceModId; }
    static void setPackage(LauncherController &c, const QString &path)
    {
        c.m_creatorPackagePath = path;
        c.m_creatorPackageReady = !path.isEmpty();
    }
};
