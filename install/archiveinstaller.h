#pragma once

#include "install/installresult.h"

#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

typedef struct zip zip_t;

// Installs ZIP archives into a folder after checking every entry. All
// functions are synchronous, keep no state and may run on any thread; each
// call owns its reader and files. Two calls must not extract into the same
// folder at once.

// Entries above this size are refused.
inline constexpr qint64 MaxArchiveEntrySize = 2147483647;
// A game package's version file must be 1 to this many bytes long.
inline constexpr qint64 MaxPackageVersionFileSize = 256;
// Archives that list more entries than this are treated as unreadable.
inline constexpr qint64 MaxArchiveEntryCount = 1 << 20;

// One entry of the central directory, in its stored order.
struct ArchiveEntry
{
    qint64 index = -1;    // position in the archive; entry data is read by it
    QString path;         // the stored name, decoded but otherwise untouched
    bool isDir = false;
    bool isFile = false;
    bool isSymLink = false;
    quint32 unixMode = 0; // st_mode from the external attributes; 0 when not stored
    QFileDevice::Permissions permissions;
    quint32 crc32 = 0;
    qint64 size = 0;      // uncompressed size as listed
};

// A read-only open archive and its entry list, closed on destruction.
class ZipArchiveReader
{
public:
    explicit ZipArchiveReader(const QString &archivePath);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader &) = delete;
    ZipArchiveReader &operator=(const ZipArchiveReader &) = delete;

    // True when the archive opened and its whole entry list was read.
    bool isOpen() const { return m_archive != nullptr; }
    zip_t *handle() const { return m_archive; }
    const QList<ArchiveEntry> &entries() const { return m_entries; }
    void close();
    // A further read-only handle on the same open file, for another thread
    // (a libzip handle must not be shared between threads). Null when the
    // reader is closed or the file no longer lists the same entries. The
    // caller frees it with zip_discard.
    zip_t *openAnotherHandle() const;

private:
    int m_fd = -1;
    zip_t *m_archive = nullptr;
    QList<ArchiveEntry> m_entries;
};

// Result of the version check after a game package install.
struct GamePackageVersionCheck
{
    bool ok = false;
    QString version; // the installed version when ok
    QString message; // empty when ok
};

// Lets the caller stop an extraction between entries (and between the blocks
// of a large one) and hear of every finished file.
struct ExtractionControl
{
    const std::atomic<bool> *cancelled = nullptr; // a set flag ends the run with "安装已取消"
    // Called after each finished file, one call at a time (possibly from a
    // worker thread), with the count of files done so far.
    std::function<void(int filesDone)> afterFile;
    // Files written at once; 0 means one per processor. Never more than
    // QThread::idealThreadCount().
    int workers = 0;
};

// Installs any archive whose entries are all safe and within the size limit.
// Nothing is written before every entry has been judged; extraction is not
// rolled back. (The full game package has its own install with rollback, in
// gamepackageinstall.h.)
InstallResult installArchive(const QString &archivePath, const QString &destination,
                             const ExtractionControl &control = {});

// The judging pass: every name safe, every file within MaxArchiveEntrySize;
// the first offender in list order is reported (names before sizes).
InstallResult judgeArchiveEntries(const QList<ArchiveEntry> &entries);

// After an install: the archive must provide one of candidatePaths and the
// installed version file must name targetVersion.
GamePackageVersionCheck readPackageGameVersion(const QString &archivePath, const QString &installedVersionFile,
                                               const QString &targetVersion, const QStringList &candidatePaths);

// Extracts directory entries first, then file entries, streaming each file
// into a temporary file beside its target that replaces the target only after
// its size and CRC-32 matched. Several files are written at once (see
// ExtractionControl::workers), each worker on its own handle of the archive.
// Stops at the first failure (or a cancel): the others stop too, and the
// failure reported is the one of the earliest entry in list order, as if the
// entries had been written one by one. Files finished before it stay in place.
InstallResult extractZipEntries(ZipArchiveReader &reader, const QList<ArchiveEntry> &entries,
                                const QString &destination, const ExtractionControl &control = {});

// Workers an extraction uses for a request (ExtractionControl::workers).
int archiveWorkerCount(int requested);

// Judged by name only: links, empty names, anything that climbs out or is
// absolute (POSIX, drive or UNC), and drive-relative names like "C:x".
bool isUnsafeArchiveEntry(const ArchiveEntry &entry);

// The entry's uncompressed bytes, at most maxBytes + 1 of them so the caller's
// size test can see an overlong entry. Returns what could be read when the
// data is damaged; the caller tests size and CRC-32.
QByteArray readZipEntryData(ZipArchiveReader &reader, const ArchiveEntry &entry, qint64 maxBytes = 4 * 1024 * 1024);

// Whether any file entry, its name cleaned, equals one of the cleaned paths.
bool archiveContainsAnyFile(const ZipArchiveReader &reader, const QStringList &relativePaths);

// Backslashes to slashes, then "." and ".." resolved and repeated slashes
// collapsed.
QString cleanArchivePath(const QString &path);

// CRC-32 of the ZIP format.
quint32 archiveCrc32(const QByteArray &bytes);

// Two to four dot-separated decimal numbers.
bool isGamePackageVersionText(const QString &version);

// Removes every byte-order mark and NUL, surrounding white space and one
// leading "v" or "V".
QString stripVersionPrefix(const QString &text);

// The normalised content of an installed version file; empty when it cannot
// be read or is larger than 4 MiB.
QString readVersionFile(const QString &path);
