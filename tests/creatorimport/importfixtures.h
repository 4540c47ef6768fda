#pragma once

// Workspaces and models shared by the model import, workspace model and
// device configuration tests: a real created project (circuit breaker), GLB
// models of a breaker body with two terminal nodes, and file helpers.

#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/modcreatorservice.h"
#include "tests/support/glbfixturebuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace ImportFixtures {

inline const QString CreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QJsonObject readJson(const QString &path)
{
    return readJsonObjectFile(path, 1048576);
}

// A breaker body of the given size with the terminal nodes the ports use.
inline QByteArray breakerModel(float width = 1, float height = 2, float depth = 1)
{
    GlbFixtureBuilder glb;
    const int body = glb.addNode("Breaker", glb.addBoxMesh(width, height, depth));
    const int in = glb.addNode("TerminalIn");
    const int out = glb.addNode("TerminalOut");
    glb.addChild(body, in);
    glb.addChild(body, out);
    glb.setNodeMember(in, "translation", QJsonArray{ -0.5, 1, 0 });
    glb.setNodeMember(out, "translation", QJsonArray{ 0.5, 1, 0 });
    return glb.build();
}

inline QJsonObject portEntry(const QString &key, const QString &anchor)
{
    return QJsonObject{ { "portKey", key }, { "anchorPath", anchor }, { "voltageKv", 110 }, { "portKind", 0 },
                        { "enabled", true } };
}

// A freshly created circuit breaker project under dir, without a model.
inline QString makeWorkspace(const QTemporaryDir &dir, const QString &modId = QStringLiteral("com.abcd.lamp"))
{
    CreatorProjectRequest request;
    request.projectsRoot = dir.filePath("root");
    request.creatorId = CreatorId;
    request.creatorNamespace = "abcd";
    request.policyVersion = "2025.1";
    request.minimumGameVersion = "1.1.29";
    request.modId = modId;
    request.displayName = "路灯断路器";
    request.version = "1.0.0";
    request.deviceKind = "CircuitBreaker";
    request.categoryId = "CircuitBreaker";
    request.categoryCatalog = loadDeviceTemplateCatalog().entries;
    const CreatorProjectResult created = ModCreatorService::createProject(request);
    if (!created.created)
        qWarning("project creation failed: %s", qPrintable(created.message));
    return created.projectPath;
}

// Every file of the workspace with its bytes, to prove a refusal changed nothing.
inline QMap<QString, QByteArray> workspaceState(const QString &workspace)
{
    QMap<QString, QByteArray> state;
    const QDir root(workspace);
    for (const char *file : { "creator.project.json", "mod.manifest.json", "devices/device.device.json",
                              "models/device.glb" }) {
        const QString name = QString::fromLatin1(file);
        state.insert(name, QFileInfo::exists(root.filePath(name)) ? readAll(root.filePath(name)) : QByteArray("<absent>"));
    }
    return state;
}

} // namespace ImportFixtures
