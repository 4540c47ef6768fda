#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

struct stat;

// Small file helpers shared by every program: reads that refuse links and
// files that change while read, and writes that never leave a half-written
// file behind.

enum class SnapshotError {
    None,
    NotFound,
    NotRegularFile, // a link, a folder, a device, a pipe
    TooLarge,
    Changed,        // size or modification time moved during the read
    ReadFailed,
};

struct FileSnapshot
{
    QByteArray data;
    SnapshotError error = SnapshotError::None;
    QString errorText;   // English, for logs; names the path, never the content
    bool ok() const { return error == SnapshotError::None; }
};

// Reads a whole regular file, which must not be a link, in one stable state:
// the size limit is tested before and after the read, and a file whose size or
// modification time changes meanwhile is refused. Never blocks on a pipe.
FileSnapshot readFileSnapshot(const QString &path, qint64 maxBytes);

// Replaces the file at path with data: an exclusive temporary file in the same
// folder is written, flushed to disk and renamed over the target, so readers
// see either the old or the new content. On failure the old file is untouched
// and the temporary file is removed. A target that is a link or not a regular
// file is refused. The new file gets mode when given, else the mode of the file
// it replaces, else the default mode for new files (0666 less the umask).
bool writeFileAtomically(const QString &path, const QByteArray &data,
                         std::optional<mode_t> mode = std::nullopt, QString *errorText = nullptr);

// Opens the log file at path for appending lines, as a descriptor the
// caller closes, or -1. Only a regular file of this user's with one name is
// used, or a new one is made: a pipe would hold the writer up, a link (hard
// links too) would carry the lines elsewhere. Whatever else stands there (a
// pipe, a socket, a link, a device, another owner's file, a folder) is left
// alone, never deleted or cut, and the lines are not written.
int openLogForAppend(const QString &path);

// True when no other user can change what lies in folder: the folder and every
// folder above it belong to root or to this user; the folder itself is not
// writable by others, nor by its group unless that is this user's own group;
// a folder above it may be writable by others only with the sticky bit (/tmp).
// Programs are started only from such folders.
bool isTrustedProgramFolder(const QString &folder, QString *reason = nullptr);

// Exactly length bytes at offset, retrying short and interrupted calls; false
// with errno set otherwise (EIO for a file that ends too early).
bool readFullyAt(int fd, char *out, qint64 length, qint64 offset);
bool writeFullyAt(int fd, const char *data, qint64 length, qint64 offset);

// A file's modification and change times in nanoseconds. The change time
// moves with every write, cut or time change, and no program can set it back.
qint64 fileModifiedNs(const struct stat &st);
qint64 fileChangedNs(const struct stat &st);
