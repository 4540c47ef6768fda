#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// The mods installed in the game's Mods folder, read back from the folders
// the mod package installer writes (one sub-folder per mod). Reading only;
// nothing here creates or changes a file.

struct InstalledMod
{
    QString localFolder;  // absolute, "/" separators
    QString modId;        // manifest "modId", else the folder's name
    QString displayName;  // manifest "displayName", else "Mod 扩展包"
    QString author;
    QString description;
    QString version;      // manifest "version", else the catalogue record's
    QString packageHash;  // ".package_hash", else the catalogue record's
    QString iconPath;     // absolute; empty when the mod has no usable icon
    int catalogId = 0;    // 0 when the install has no catalogue record
    QDateTime installedAt; // invalid when unknown
};

// The accepted sub-folders of directory, most recent install first. Folders
// without a manifest object, hidden folders and the installer's staging and
// backup folders are left out. An absent folder gives an empty list.
QList<InstalledMod> scanInstalledMods(const QString &directory);

// The icon of a mod: the manifest's "icon", else the first device "icon",
// else the first picture in its "icons" folder; always a regular file inside
// the mod folder, else empty.
QString installedModIconPath(const QString &folder, const QJsonObject &manifest);

// A path given relative to a mod folder (or absolute) when it names a regular
// file inside that folder once links are resolved; else empty.
QString resolveModFilePath(const QString &folder, const QString &value);

// Install order: a known install time before none, later times first, then
// display names ignoring case.
bool compareInstalledMods(const InstalledMod &a, const InstalledMod &b);
