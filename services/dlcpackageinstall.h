#pragma once

#include "install/installresult.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Verified, all-or-nothing install of one downloaded DLC package into the
// game's DLC folder. The package must match the download grant (exact size
// and SHA-256), every entry and the package manifest "pack.json" are checked
// before anything is extracted, the extracted files are checked against the
// manifest in a staging folder beside the target, and only then is the pack's
// folder swapped. On any failure the pack's folder stays as it was.
//
// Blocks; meant for a worker thread. Shares nothing but the cancel flag,
// which is read before opening the ZIP, before each declared file and before
// the commit. The package file itself is left alone.
InstallResult installDlcPackage(const QString &packagePath, const QString &dlcFolder, const QJsonObject &grant,
                                const std::shared_ptr<std::atomic_bool> &cancelFlag);

// A pack id or an entry path inside a pack: relative, '/'-separated, at most
// 220 UTF-16 units, no backslash, colon, empty, "." or ".." part, no part
// ending in a dot or blank, no reserved device name (con, com1, nul.txt, ...)
// and no control or wildcard character. One trailing '/' (a folder entry) is
// allowed.
bool isSafeDlcRelativePath(const QString &path);

// An absolute, local folder path none of whose existing levels is a link or
// something other than a folder. Levels that do not exist yet are fine.
bool isSafeDlcDirectory(const QString &path);

// The installed "contentVersion" of a pack below the game folder, read from
// "PowerKestrafenData/DLC/<packId>/pack.json"; empty when the pack is not
// installed, its id or folder is unsafe, or the manifest cannot be read.
QString installedDlcVersion(const QString &gameDirectory, const QString &packId);

// Lets tests make a folder rename of the commit fail, the way a folder held
// open by the running game does on Windows. Production code never sets it.
namespace DlcInstallTestHooks {
// Called before each rename of the commit; returning false fails it.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
// Not synchronised: set it before the install starts, clear it afterwards.
void setRenameHook(RenameHook hook);
} // namespace DlcInstallTestHooks
