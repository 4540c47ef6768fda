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

} // namespace GameContentInternal
