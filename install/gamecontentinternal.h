#pragma once

// Helpers shared by the gamecontent*.cpp files; not part of the public API.

#include "install/gamecontenttesthooks.h"

#include <QLockFile>
#include <QString>

namespace GameContentInternal {

[[noreturn]] void raise(const QString &message);

// Renames within one volume without ever replacing an existing target and
// without a copy fallback, so a failure leaves the source where it was.
bool moveFileNoReplace(const QString &from, const QString &to);

// lstat-level existence: true for a file, folder or link (even a dangling one).
bool entryExists(const QString &path);

QString parentPath(const QString &path);
QString foldCase(const QString &path);

void runTestHook(GameContentTestHooks::Step step, int count);

// The cross-process update lock (S/"update.lock"). Staleness by age is off, so
// a holder that still runs is never broken however long it works; a lock file
// whose process no longer runs is taken over (QLockFile's pid and process-name
// check, and on removal its flock, which a live holder keeps).
class UpdateLock
{
public:
    explicit UpdateLock(const QString &lockPath);
    bool tryAcquire();

private:
    QLockFile m_file;
};

} // namespace GameContentInternal
