#pragma once

#include "tests/support/zipfixturebuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Lumvex application folders and packages for tests.
namespace LumvexTest {

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

inline QByteArray versionJson(const QJsonArray &bundles, const QString &version = QStringLiteral("1.0"))
{
    return QJsonDocument(QJsonObject{{"version", version}, {"bundles", bundles}}).toJson();
}

inline QJsonObject bundle(const QString &name, qint64 size)
{
    return QJsonObject{{"name", name}, {"size", size}};
}

// One installed application: version.json naming one bundle of size bytes.
inline bool writeApplication(const QString &folder, const QString &bundleName = QStringLiteral("scene.ostrelabc"),
                             qint64 size = 64, const QString &version = QStringLiteral("1.0"),
                             qint64 declaredSize = -1)
{
    return writeFile(QDir(folder).filePath(QStringLiteral("version.json")),
                     versionJson({bundle(bundleName, declaredSize < 0 ? size : declaredSize)}, version))
        && writeFile(QDir(folder).filePath(bundleName), QByteArray(int(size), 'b'));
}

// A package whose content check passes: version.json and one bundle.
inline QByteArray validPackage(const QString &version = QStringLiteral("1.0"), const QByteArray &bundleData = "bundle-bytes")
{
    return ZipFixtureBuilder()
        .addFile("version.json", versionJson({bundle(QStringLiteral("scene.ostrelabc"), bundleData.size())}, version))
        .addFile("scene.ostrelabc", bundleData)
        .addFile("thumbnail.png", "png")
        .build();
}

// The runtime shell that the local server needs in the root folder.
inline bool writeRuntimeShell(const QString &root)
{
    return writeFile(QDir(root).filePath(QStringLiteral("index.html")), "<!doctype html><title>shell</title>")
        && writeFile(QDir(root).filePath(QStringLiteral("Build/Lumvex.loader.js")), "// loader");
}

} // namespace LumvexTest
