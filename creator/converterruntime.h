#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <sys/stat.h>

// The private runtime folder of one converter run: a copy of the converter and
// its library, each checked by SHA-256 against its source, sealed read-only
// before the converter starts. The converter's TEMP points there too, so it
// has a TEMP folder it cannot write.

// "<system text> (<number>)" for an errno value.
QString formatSystemError(int code);

// SHA-256 (32 bytes) of a runtime file; empty with error on failure.
QByteArray hashRuntimeFile(const QString &path, QString &error);

// Copies source into targetFolder under its own name and proves the copy
// equal to the source.
bool copyIsolatedRuntime(const QString &source, const QString &targetFolder, QString &copyPath, QString &error);

// Walks the folder (at most 4096 entries, 32 levels, no links), takes every
// write permission away and checks that none is left.
bool sealRuntimeFolder(const QString &folder, QString &error);

// Gives the owner write access back and removes the folder.
void removeRuntimeFolder(const QString &folder);

// The converter's whole environment: TEMP, TMP and TMPDIR naming the runtime
// folder as the converter sees it, and nothing of the launcher's.
QList<QPair<QByteArray, QByteArray>> buildMinimalEnvironment(const QString &runtimeFolder, QString &error);

// What stat tells of a file: a file with the same identity has not been
// written, truncated, renamed over or had its mode changed since (the change
// time cannot be set back).
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    mode_t mode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
    bool operator==(const FileIdentity &other) const;
};
// The identity of the entry itself (a link is not followed); false when it
// cannot be read.
bool readFileIdentity(const QString &path, FileIdentity &identity);

// SHA-256 (32 bytes) of a regular file, computed once for each identity the
// file has; empty, with error, when it cannot be read or changed while it was
// read. Links are refused. provenIdentity, when given, receives the identity
// the digest belongs to. A digest proven by an earlier run of the launcher is
// kept in "converter-digests.json" in the private temporary folder: under
// "files", by path, the identity ("device" and "inode" as decimal text,
// "size", "modified" and "changed" as [seconds, nanoseconds], "mode",
// "owner", "links") and "sha256" in hexadecimal. It is used only for a file
// that still has exactly that identity, and only from a record file that is
// this user's own and closed to others.
QByteArray cachedFileDigest(const QString &path, QString *error = nullptr, FileIdentity *provenIdentity = nullptr);

// A copy of the converter and its library in a private folder, sealed
// read-only, kept between conversions. Each acquisition checks that the
// sources still have the digests the copy was made from and that neither the
// folder nor the copies (the library also through its open descriptor)
// changed identity since they were sealed; otherwise a new copy is made. A copy that a newer one replaced is removed when the last
// run holding it ends; the kept one is removed when the process ends, and
// copies left by processes that no longer run are removed when a new copy is
// made.
struct ConverterRuntimeCopy;
struct SealedRuntime
{
    std::shared_ptr<const ConverterRuntimeCopy> copy; // keeps the folder while a run uses it
    QString folder;
    QString program;
    // The library copy, opened once when the copy was made and its digest
    // proven on this descriptor; owned by `copy`. Its identity was checked
    // again by this acquisition, so the converter can load it through the
    // descriptor without hashing it once more.
    int library = -1;
};
bool acquireSealedRuntime(const QString &converterPath, SealedRuntime &runtime, QString &error);

// Lets the kept copy go; the next acquisition makes a new one.
void discardSealedRuntime();
