/*
 * Gives the creator tests a way into LauncherController's private state, and a fixture that brings
 * a small model into the open workspace. The probe's static methods read or write controller
 * members directly, so a test can start from a signed-in, approved or busy controller with no
 * request sent. The fixture builds a GLB, writes it to disk and drives the controller's import,
 * preview and save calls in that order, each step resting on the result of the one before. Its
 * checks return from the fixture alone, not from the calling test.
 */
#pragma once

#include "controller/launchercontroller.h"
#include "creator/devicetemplatecatalog.h"
#include "tests/support/glbfixturebuilder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

// Sets up a controller's session and creator state without a platform
// server, and reaches the members the creator features keep private.
struct CreatorControlProbe
{
    // Writes the session members without a login. Later status requests carry userId as
    // launcherUserId and the token as a Bearer header.
    static void signIn(LauncherController &c, const QString &userId, const QString &token)
    {
        c.m_userId = userId;
        c.m_username = QStringLiteral("creator");
        c.m_nickname = QStringLiteral("造物者");
        c.m_sessionToken = token;
        c.m_loggedIn = true;
    }
    static void setOffline(LauncherController &c, bool offline) { c.m_offlineMode = offline; }
    static void endSession(LauncherController &c) { c.endSession(); }
    static void requestCreatorStatus(LauncherController &c) { c.requestCreatorStatus(); }
    // Calls the state handler directly, so a test needs no real window focus change.
    static void activate(LauncherController &c) { c.onApplicationStateChanged(Qt::ApplicationActive); }

    // An approved creator as a fresh status reply would leave it.
    static void grantCreator(LauncherController &c, const QString &creatorId, const QString &creatorNamespace)
    {
        c.m_creatorStudioVisible = true;
        c.m_creatorPublishingApproved = true;
        c.m_creatorId = creatorId;
        c.m_creatorNamespace = creatorNamespace;
        // Derived from the namespace with a closing dot: "abcd" gives "com.abcd.".
        c.m_creatorModIdPrefix = QStringLiteral("com.%1.").arg(creatorNamespace);
        c.m_creatorPolicyVersion = QStringLiteral("mod-policy-2");
        // Grants the whole local catalogue, so no device category is missing for later steps.
        c.m_creatorCategoryCatalog = loadDeviceTemplateCatalog().entries;
        // A check time of now counts as fresh, so an activation does not start a new status
        // request.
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
    static void setImportBusy(LauncherController &c, bool busy) { c.m_creatorImportBusy = busy; }
    static void setLocalTestBusy(LauncherController &c, bool busy) { c.m_creatorLocalTestBusy = busy; }
    static void setAccessChecking(LauncherController &c, bool checking) { c.m_creatorAccessChecking = checking; }
    static QString workspaceModId(const LauncherController &c) { return c.m_creatorWorkspaceModId; }
    // The creator local test.
    static void setSteamId(LauncherController &c, const QString &id) { c.m_handoffSteamId = id; }
    static QString localTestSettingsKey(const LauncherController &c) { return c.creatorLocalTestSettingsKey(); }
    static QString localTestRoot(const LauncherController &c) { return c.creatorLocalTestRoot(); }
    static QString localTestSha(const LauncherController &c) { return c.m_creatorLocalTestSha256; }
    static bool localTestSnapshotCurrent(const LauncherController &c) { return c.isCreatorLocalTestSnapshotCurrent(); }
    static QVariant storedLocalTest(const LauncherController &c)
    {
        return c.m_settings.value(c.creatorLocalTestSettingsKey());
    }
    static void setPackage(LauncherController &c, const QString &path)
    {
        c.m_creatorPackagePath = path;
        // The ready flag follows the path: an empty path clears both, and no package is built or
        // inspected here.
        c.m_creatorPackageReady = !path.isEmpty();
    }
};

namespace CreatorControlFixtures {

// A breaker body of the given height with the two terminal nodes its ports use.
inline QByteArray breakerModel(float height = 2)
{
    GlbFixtureBuilder glb;
    const int body = glb.addNode("Breaker", glb.addBoxMesh(1, height, 1));
    const int in = glb.addNode("TerminalIn");
    const int out = glb.addNode("TerminalOut");
    // Parenting the terminals under the body gives the node paths "Breaker/TerminalIn" and
    // "Breaker/TerminalOut" that the port anchors name.
    glb.addChild(body, in);
    glb.addChild(body, out);
    // The terminals stay at y = 1 whatever height is passed; the height changes the box alone.
    glb.setNodeMember(in, "translation", QJsonArray{-0.5, 1, 0});
    glb.setNodeMember(out, "translation", QJsonArray{0.5, 1, 0});
    return glb.build();
}

// Ports differ in key and anchor; voltage, kind and the enabled flag are the same for both.
inline QVariantMap portEntry(const QString &key, const QString &anchor)
{
    return QVariantMap{{"portKey", key}, {"anchorPath", anchor}, {"voltageKv", 110}, {"portKind", 0}, {"enabled", true}};
}

// Takes the model of the open workspace through the real road: the import
// task, the 3D preview handshake the editor runs, and a saved configuration
// with the two ports. Callers check QTest::currentTestFailed().
inline void importPreviewedModel(LauncherController &c, const QString &sourceFolder,
                                 const QByteArray &model = breakerModel())
{
    QVERIFY(QDir().mkpath(sourceFolder));
    const QString source = QDir(sourceFolder).filePath(QStringLiteral("breaker.glb"));
    QFile file(source);
    // Truncate lets a second import from the same folder replace the earlier model completely.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(model), qint64(model.size()));
    // Closing flushes the data to disk before the import opens the file by its URL.
    file.close();

    c.importCreatorModel(QUrl::fromLocalFile(source));
    // The import runs in the background, so the busy flag is polled for up to 60 seconds before
    // the result is read.
    QVERIFY(QTest::qWaitFor([&c] { return !c.creatorImportBusy(); }, 60000));
    QVERIFY2(c.creatorModelReady(), qPrintable(c.creatorImportError()));
    // Begin and confirm both pass the current revision and URL, and the confirmation has to follow
    // the begin call for the same model.
    QVERIFY(c.beginCreatorRuntimePreviewLoad(c.creatorModelRevision(), c.creatorModelUrl()));
    QVERIFY(c.confirmCreatorRuntimePreviewLoaded(c.creatorModelRevision(), c.creatorModelUrl()));

    // Read after the import, so the values saved below are those the controller holds for this
    // model and the two ports are the fixture's own addition.
    const QVariantMap config = c.creatorDeviceConfiguration();
    const auto number = [&config](const char *key) { return config.value(QLatin1String(key)).toDouble(); };
    QVERIFY2(c.saveCreatorDeviceConfiguration(
                 config.value("footprintWidth").toInt(), config.value("footprintDepth").toInt(), number("modelScale"),
                 number("collisionCenterX"), number("collisionCenterY"), number("collisionCenterZ"),
                 number("collisionSizeX"), number("collisionSizeY"), number("collisionSizeZ"),
                 QVariantList{portEntry("in", "Breaker/TerminalIn"), portEntry("out", "Breaker/TerminalOut")},
                 config.value("simulation").toList(), config.value("sceneNodeOverrides").toList(),
                 config.value("collisionConfiguration").toMap()),
             qPrintable(c.creatorStudioStatus()));
}

} // namespace CreatorControlFixtures
