#pragma once

#include "tests/controller/controllertestsupport.h"
#include "platform/packagedinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Helpers for the workshop tests that drive a whole controller.
namespace WorkshopTest {

// Gives the process its own data root (the game folder and its Mods folder
// lie below it, so parallel test runs never share one) and isolated settings.
// Call once, before the first controller is made.
inline void isolate(const QTemporaryDir &folder)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    PackagedInstall::setOverride(true);
    ControllerTest::isolateSettings(folder);
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Puts the game's executable in place, so the game counts as installed.
inline bool installGame(const LauncherController &controller)
{
    return writeFile(LauncherControllerProbe::gameDirectory(controller) + QStringLiteral("/PowerKestrafen.exe"),
                     "game");
}

inline void removeGame(const LauncherController &controller)
{
    QDir(LauncherControllerProbe::gameDirectory(controller)).removeRecursively();
}

// A mod folder as the installer leaves it; an empty record writes none.
inline bool writeInstalledMod(const QString &modsDirectory, const QString &folder, const QJsonObject &manifest,
                              const QJsonObject &record = {})
{
    const QString path = modsDirectory + QLatin1Char('/') + folder;
    if (!writeFile(path + QStringLiteral("/mod.manifest.json"), QJsonDocument(manifest).toJson()))
        return false;
    return record.isEmpty()
        || writeFile(path + QStringLiteral("/.launcher_catalog.json"), QJsonDocument(record).toJson());
}

// The platform's answer to the list request.
inline QJsonObject catalogueReply(const QJsonArray &items)
{
    return QJsonObject{{"code", 0}, {"message", "ok"}, {"data", QJsonObject{{"items", items}}}};
}

} // namespace WorkshopTest
