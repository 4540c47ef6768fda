#pragma once

#include "platform/replacejournal.h"

#include <QString>
#include <QStringView>

#include <chrono>

// Where the updater keeps its journal inside the launcher's install folder, and
// the recovery that both the launcher's start and the updater's next run do
// before they touch that folder. The updater prepares the new files in the
// work folder's "new", moves the old ones into its "old" during the commit and
// removes the work folder once the new set is complete; a record in it means
// an update stopped half-way and must be rolled back.
namespace LauncherUpdateJournal {

inline constexpr char WorkFolderName[] = ".tarsenn-update";
inline constexpr char LockFileName[] = ".tarsenn-update.lock";

ReplaceJournal::Layout layout(const QString &installFolder);
QString workFolder(const QString &installFolder);
QString lockPath(const QString &installFolder);

// Downloaded updates are staged in folders below one updates folder (the
// launcher's "updates"); beside it, named after it, lies the lock that says
// who uses them. Every launcher holds it shared while it runs, and so does the
// updater while it installs from one of them; a start that gets it alone may
// remove everything below the updates folder, since the journal of an
// interrupted install lies in the install folder and needs none of it. The
// lock's file is kept (ReplaceJournal::Lock::File::Kept).
QString stagingLockPath(const QString &updatesFolder);

// Letter case of A-Z ignored, nothing else folded.
bool equalsIgnoreCase(QStringView a, QStringView b);

// Files that belong to the user rather than to the launcher: the installed
// game and applications, downloads and Lumvex data. Never touched by an update.
bool isPreservedPath(const QString &relativePath);

// The journal's own names: an update never writes there.
bool isReservedPath(const QString &relativePath);

// Rules for the paths of a record: never a preserved or reserved path.
ReplaceJournal::Options journalOptions();

enum class Recovery {
    Nothing,    // no trace of an earlier update
    Cleared,    // leftovers of a finished or never-started update were removed
    RolledBack, // an interrupted update was undone; the old launcher is whole again
    Busy,       // another process holds the lock; no record is pending, the folder is whole
    Blocked,    // another process still held the lock after the wait, and a record is pending
    Failed,     // see outcome; the record stays for the next attempt
    Occupied,   // something that only the player may remove stands where the lock file goes (a
                // record is pending), or in the work folder (none is) (outcome.problem.path)
};

struct RecoveryResult
{
    Recovery state = Recovery::Nothing;
    ReplaceJournal::Outcome outcome;
};

// For a caller that already holds the lock.
RecoveryResult recoverHeld(const QString &installFolder);

// Takes the lock and recovers. Touches nothing, not even the lock file, when
// there is no trace. A lock held elsewhere is waited for only while a record
// is pending (the folder may be half replaced then): up to lockWait. (A
// killed holder holds nothing: its lock ends with it.)
RecoveryResult recover(const QString &installFolder,
                       std::chrono::milliseconds lockWait = std::chrono::milliseconds(5000));

} // namespace LauncherUpdateJournal
