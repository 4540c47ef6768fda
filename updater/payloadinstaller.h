#pragma once

#include "platform/launcherupdatejournal.h"

#include <QString>

#include <chrono>
#include <functional>

namespace updater {

class UpdateLog;

// Steps a test can make fail through InstallSettings::faultHook.
enum class InstallStep {
    Inspect,       // finding out what stands at a target
    Backup,        // copying an old file into the backup folder
    CopyTemporary, // copying a payload file into the journal's staging folder
    MoveAside,     // moving an old file into the journal's backup
    Move,          // moving a new file into place
    Restore,       // a rollback putting an old file back or removing a new one
};

struct InstallSettings
{
    int replaceAttempts = 20;
    std::chrono::milliseconds retryDelay{250};
    // How long to wait for another process that holds the install folder's lock.
    std::chrono::milliseconds lockWait{5000};
    // Tests switch it off to reach a volume that fills up during the copies.
    bool checkFreeSpace = true;
    // Test seam: asked before each step with the path it works on; a non-zero
    // errno value makes the step fail with that error.
    std::function<int(InstallStep step, const QString &path)> faultHook;
};

using LauncherUpdateJournal::equalsIgnoreCase;
using LauncherUpdateJournal::isPreservedPath;

// Copies every regular file of `payloadFolder` over the file of the same
// relative path in `installFolder`, and keeps a copy of each old file in
// `backupFolder` for a person to look at.
//
// First it finishes or rolls back whatever an interrupted earlier run left.
// Then every new file is copied into the journal's staging folder inside the
// install folder, and the journaled commit (platform/replacejournal.h) puts
// them in place: the old launcher stays whole until the new one is complete,
// and a kill at any moment leaves one of the two, which the launcher's next
// start or the next run restores. On a failure it writes at most one line (the
// cause; none when the state of a target cannot be found out), rolls back and
// returns false, leaving the install folder as it was. A run that succeeds
// writes nothing.
// `diskFull`, when given, tells whether a full volume was the cause of a
// failure (the log may not have been writable then).
bool installPayload(const QString &payloadFolder, const QString &installFolder,
                    const QString &backupFolder, UpdateLog &log, const InstallSettings &settings = {},
                    bool *diskFull = nullptr);

} // namespace updater
