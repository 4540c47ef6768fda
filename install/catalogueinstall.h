#pragma once

#include "install/installresult.h"

#include <QString>

// Worker-side file work of the catalogue's applications. Both functions are
// synchronous, keep no state and may run on any thread.

// Installs a verified package into the table folder, all or nothing: the
// archive is extracted into a staging folder beside the application's folder,
// must hold "<englishName>/<englishName>.exe", gets its version marker
// "<englishName>/versions/<englishName>_versions.dll" (the catalogue's
// version text, UTF-8, no line end) and only then replaces the installed
// folder. Like an extraction in place, an update replaces the files the
// archive names and keeps the rest of the installed folder (the player's
// saves and settings). The installed folder gives way only when it is this
// application's copy, even a damaged one; a folder the install cannot tie to
// it is refused. On any failure the installed version stays as it was and
// nothing of the attempt is left behind.
InstallResult installCatalogueApplication(const QString &archivePath, const QString &tableFolder,
                                          const QString &englishName, const QString &version);

// Removes an application folder that lies exactly two levels (table and
// English name) below the catalogue root, after refusing anything outside
// the root, at another depth, or reached through a symbolic link.
InstallResult uninstallApplicationFolder(const QString &folder, const QString &root);
