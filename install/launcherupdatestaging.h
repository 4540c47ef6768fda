#pragma once

#include <QString>
#include <QStringList>

// Where a downloaded launcher update is staged, how the folder holding the new
// launcher is found in it, and how the updater program is prepared and called.
// Pure helpers; they keep no state and may run on any thread.
namespace LauncherUpdateStaging {

// The updater program beside the launcher.
#ifdef Q_OS_WIN
inline constexpr char UpdaterProgramName[] = "TarsennUpdater.exe";
#else
inline constexpr char UpdaterProgramName[] = "TarsennUpdater";
#endif
inline constexpr char PartFileName[] = "Tarsenn.zip.part";
inline constexpr char PackageFileName[] = "Tarsenn.zip";
inline constexpr char PayloadFolderName[] = "payload";
// A launcher program smaller than this is no launcher.
inline constexpr qint64 MinimumLauncherProgramSize = 65536;
// The largest package the launcher downloads.
inline constexpr qint64 MaximumPackageSize = 1073741824;

// "updates" in the application's local data folder, or in "Tarsenn" under the
// temporary folder when there is none.
QString launcherUpdatesDirectory();

// A staging folder name for a version: every character outside A-Z, a-z,
// 0-9, "_", "." and "-" replaced by "_", then "-" and a new UUID.
QString stagingFolderName(const QString &version);

// The folder below the payload folder that holds the launcher program `name`:
// the payload folder itself when the program lies directly in it, else the one
// folder of the tree that holds files of that name (ignoring case; links are
// neither counted nor followed). Empty when there is none, or several.
QString findUpdatePayloadRoot(const QString &payloadFolder, const QString &name);

// True when `root` holds `name` as a regular file (not a link) of at least
// MinimumLauncherProgramSize bytes.
bool payloadHoldsLauncher(const QString &root, const QString &name);

// The ten arguments the updater is started with, paths with "/" separators.
QStringList updaterArguments(qint64 launcherProcessId, const QString &payloadRoot, const QString &launcherFolder,
                             const QString &launcherProgram, const QString &stagingFolder);

// Failures of prepareUpdaterCopy.
enum class UpdaterCopyError { None, NoFolder, CopyFailed };

// Copies the updater into a fresh folder of the per-user private temporary
// folder, which no other user can write, and checks that the copy's SHA-256
// equals the source's before it may be started. Returns the copy's path, or
// empty with `error` set (and nothing left behind).
QString prepareUpdaterCopy(const QString &updaterProgram, UpdaterCopyError *error, QString *detail = nullptr);

} // namespace LauncherUpdateStaging
