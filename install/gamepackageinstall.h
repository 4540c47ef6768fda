#pragma once

#include "install/archiveinstaller.h"
#include "install/installresult.h"

#include <QString>

// The full game package install. The package is checked whole first (its
// contract, every entry's name and size, the free space), then unpacked into a
// staging folder in the game's state folder beside the game, and only then put
// in place by the shared journaled commit: a failure, a cancel or a kill at any
// moment leaves the previous game as it was, or the new one complete. Files the
// package does not hold (saves, mods, the content marker) are kept.
//
// Besides the installed game it needs room for one unpacked copy of the
// package until the commit has moved it in; the files it replaces are freed
// when the commit ends.

struct GamePackageInstallOptions
{
    ExtractionControl control;
    // Tests switch it off to reach a volume that fills up during the unpacking.
    bool checkFreeSpace = true;
};

// Installs the full game package after checking its contract: exactly one
// executable at executablePath (exact case) and exactly one version file at
// versionFilePath whose content names targetVersion. The paths are relative to
// destination, the game folder's parent; their first element is the game
// folder's name.
InstallResult installGamePackage(const QString &archivePath, const QString &destination,
                                 const QString &executablePath, const QString &versionFilePath,
                                 const QString &targetVersion, const GamePackageInstallOptions &options = {});

// True while an interrupted full install waits to be undone.
bool isPackageInstallPending(const QString &gameDirectory);

// Undoes an interrupted full install; nothing to do without its record. The
// caller holds the update lock. Raises GameContentError.
void rollbackPackageInstall(const QString &gameDirectory, const QString &stateDirectory);

// For the launcher's start, before anything else touches the game: undoes
// whatever an interrupted full install or content update left (record,
// backups), removes their staging folders and the state folder when nothing
// else is in it. Does nothing without a state folder, and nothing while another
// launcher holds the update lock (its message is returned then).
InstallResult recoverGameFolder(const QString &gameDirectory);
