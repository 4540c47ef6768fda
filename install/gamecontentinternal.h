#pragma once

// Helpers shared by the gamecontent*.cpp files; not part of the public API.

#include "platform/replacejournal.h"
#include "platform/safefile.h"

#include <QString>

namespace GameContentInternal {

[[noreturn]] void raise(const QString &message);

// lstat-level existence: true for a file, folder or link (even a dangling one).
bool entryExists(const QString &path);

QString parentPath(const QString &path);
QString foldCase(const QString &path);

// Positioned reads and writes of whole ranges (platform/safefile.h).
using ::readFullyAt;
using ::writeFullyAt;

// The cross-process update lock (S/"update.lock"), shared with the full
// package install.
using UpdateLock = ReplaceJournal::Lock;
// Its path in the state folder. Whatever stands there is the lock's to deal
// with (platform/replacejournal.h), never a reason to give up for good.
inline QString updateLockPath(const QString &stateDirectory)
{
    return stateDirectory + QLatin1String("/update.lock");
}

// Why a lock that was not taken was not taken, as the player reads it:
// another launcher at work, something at the lock's path that only the player
// may remove, a full volume (`diskFull`), or a lock file that cannot be
// written.
QString lockRefusal(const UpdateLock &lock, const QString &stateDirectory, const QString &diskFull);

// Something at a path of the launcher's own that it cannot take over without
// losing what it holds: named, for the player to remove.
QString occupiedMessage(const QString &path);

// A path of the game that lies on another volume or mount point, where the
// launcher never writes.
QString otherMountMessage(const QString &path);

} // namespace GameContentInternal
