#pragma once

// Helpers shared by the gamecontent*.cpp files; not part of the public API.

#include "platform/replacejournal.h"

#include <QString>

namespace GameContentInternal {

[[noreturn]] void raise(const QString &message);

// lstat-level existence: true for a file, folder or link (even a dangling one).
bool entryExists(const QString &path);

QString parentPath(const QString &path);
QString foldCase(const QString &path);

// Exactly length bytes at offset, retrying short and interrupted calls; false
// on an error or end of file.
bool readFullyAt(int fd, char *out, qint64 length, qint64 offset);
bool writeFullyAt(int fd, const char *data, qint64 length, qint64 offset);

// The cross-process update lock (S/"update.lock"), shared with the full
// package install.
using UpdateLock = ReplaceJournal::Lock;

} // namespace GameContentInternal
