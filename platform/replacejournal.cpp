#include "platform/replacejournal.h"

#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace ReplaceJournal {
namespace {

struct JournalEntry
{
    QString path;
    bool existed = false;
    bool folder = false;
    int mode = 0;
    bool staged = false;  // not stored: the commit's own knowledge
    QString neededBy;     // absolute path reported when a folder cannot be made
    // A file patched in place: the old bytes saved, the old size and the
    // digest of the saved bytes (stored); the new ranges and size (not).
    bool patched = false;
    QList<ByteRange> saved {};
    qint64 oldSize = -1;
    QByteArray savedDigest {};
    qint64 savedAt = 0;   // where its saved bytes start in the saved-bytes file
    QList<ByteRange> patch {};
    qint64 newSize = -1;
};

// Saved bytes are copied and checked in blocks of this size.
constexpr qint64 JournalPatchPiece = 1048576;
// Flushes issued at once at the end of a commit.
constexpr qsizetype JournalFlushThreads = 8;

QByteArray journalNative(const QString &path)
{
    return QFile::encodeName(path);
}

QString journalJoin(const QString &base, const QString &relative)
{
    if (relative.isEmpty())
        return base;
    return base.endsWith(u'/') ? base + relative : base + u'/' + relative;
}

QString journalParentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

// 0 when the entry exists (st filled), else errno.
int journalLstat(const QString &path, struct stat *st)
{
    return ::lstat(journalNative(path).constData(), st) == 0 ? 0 : errno;
}

bool journalExists(const QString &path)
{
    struct stat st {};
    return journalLstat(path, &st) == 0;
}

// A name that cannot exist (too long) is missing as well.
bool journalIsMissing(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

bool journalValidRelative(const QString &relative)
{
    if (relative.isEmpty() || relative.startsWith(u'/'))
        return false;
    const QStringList parts = relative.split(u'/', Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(u'\\') || part.contains(QChar(0)))
            return false;
    }
    return true;
}

// Every folder above `relative` that exists below `base` must be a real
// folder: a link there could carry a move or a delete out of the tree. A
// plain file on the way is left for the move itself to fail on.
bool journalChainFree(const QString &base, const QString &relative)
{
    const QStringList parts = relative.split(u'/');
    QString current = base;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current = journalJoin(current, parts.at(i));
        struct stat st {};
        const int error = journalLstat(current, &st);
        if (journalIsMissing(error))
            return true;
        if (error || S_ISLNK(st.st_mode))
            return false;
        if (!S_ISDIR(st.st_mode))
            return true;
    }
    return true;
}

// The folders above `relative` below `base` that a move into it needs,
// created one by one and never through a link.
int journalMakeParents(const QString &base, const QString &relative)
{
    const QStringList parts = relative.split(u'/');
    QString current = base;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current = journalJoin(current, parts.at(i));
        struct stat st {};
        int error = journalLstat(current, &st);
        if (error == 0) {
            if (S_ISLNK(st.st_mode))
                return ELOOP;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            continue;
        }
        if (error != ENOENT)
            return error;
        if (::mkdir(journalNative(current).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        error = journalLstat(current, &st);
        if (error)
            return error;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    return 0;
}

// One rename that never replaces what stands at `to`, so a move can never
// destroy a file it does not own.
int journalRename(const QString &from, const QString &to)
{
    const QByteArray source = journalNative(from);
    const QByteArray target = journalNative(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without RENAME_NOREPLACE: the caller's lock keeps other
    // writers out, so looking first is enough.
    if (journalExists(to))
        return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

void journalSyncFolder(const QString &folder)
{
    const int fd = ::open(journalNative(folder.isEmpty() ? QStringLiteral("/") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString journalFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

int journalWriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        left -= n;
    }
    return 0;
}

QString journalTemporaryOf(const QString &record)
{
    return record + QLatin1String(".tmp");
}

// The old bytes of every file a commit patches in place, one file after the
// other in record order; beside the record and gone with it.
QString journalSavedOf(const QString &record)
{
    return record + QLatin1String(".saved");
}

// Written beside its name, flushed, renamed into place, and the folder
// flushed: the record is either absent or whole, and on disk before any move.
// companion (an open file in the record's folder, or -1) is flushed at the
// same time as the record's bytes, so both are on disk, and the folder's
// entries with them, before the record takes its name; its errno goes to
// *companionError.
int journalWriteRecord(const QString &record, const QByteArray &bytes, int companion = -1,
                       int *companionError = nullptr)
{
    const QString temporary = journalTemporaryOf(record);
    const QByteArray nativeTemporary = journalNative(temporary);
    if (::unlink(nativeTemporary.constData()) != 0 && errno != ENOENT)
        return errno;
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int error = journalWriteAll(fd, bytes);
    int otherError = 0;
    {
        std::thread other;
        if (companion >= 0)
            other = std::thread([&] { otherError = ::fsync(companion) == 0 ? 0 : errno; });
        if (!error && ::fsync(fd) != 0)
            error = errno;
        if (other.joinable())
            other.join();
    }
    if (companionError)
        *companionError = otherError;
    if (otherError && !error)
        error = otherError;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (!error && ::rename(nativeTemporary.constData(), journalNative(record).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(nativeTemporary.constData());
        return error;
    }
    journalSyncFolder(journalFolderOf(record));
    return 0;
}

int journalInjected(const Options &options, Step step, const QString &path)
{
    return options.fault ? options.fault(step, path) : 0;
}

// `step` empty: the caller has asked the fault seam already.
int journalMoveWithRetries(const Options &options, std::optional<Step> step, const QString &from, const QString &to,
                           const QString &named)
{
    const int attempts = std::max(1, options.moveAttempts);
    int error = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        error = step ? journalInjected(options, *step, named) : 0;
        if (!error)
            error = journalRename(from, to);
        if (!error)
            return 0;
        // A file another program still holds may be free a moment later.
        if (attempt < attempts)
            std::this_thread::sleep_for(options.retryDelay);
    }
    return error;
}

// Sorted, apart, not empty, and inside [0, limit).
bool journalRangesValid(const QList<ByteRange> &ranges, qint64 limit)
{
    qint64 end = 0;
    for (const ByteRange &range : ranges) {
        if (range.offset < end || range.length <= 0 || range.length > limit - range.offset)
            return false;
        end = range.offset + range.length;
    }
    return true;
}

qint64 journalRangesBytes(const QList<ByteRange> &ranges)
{
    qint64 total = 0;
    for (const ByteRange &range : ranges)
        total += range.length;
    return total;
}

// What a patch overwrites or cuts off of the old file: its ranges as far as
// the old file reaches, and the old tail beyond the new size.
QList<ByteRange> journalSavedRanges(const QList<ByteRange> &patch, qint64 newSize, qint64 oldSize)
{
    QList<ByteRange> ranges;
    const auto add = [&](qint64 offset, qint64 end) {
        end = std::min(end, oldSize);
        if (end <= offset)
            return;
        if (!ranges.isEmpty() && ranges.last().offset + ranges.last().length >= offset) {
            ByteRange &last = ranges.last();
            last.length = std::max(last.offset + last.length, end) - last.offset;
            return;
        }
        ranges.append({offset, end - offset});
    };
    for (const ByteRange &range : patch)
        add(range.offset, range.offset + range.length);
    if (newSize < oldSize)
        add(newSize, oldSize);
    return ranges;
}

bool journalIsDigestHex(const QString &text)
{
    if (text.size() != 2 * Sha256::DigestSize)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// A whole JSON number from 0 to 2^53.
bool journalWholeNumber(const QJsonValue &value, qint64 *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= 9007199254740992.0) || number != double(qint64(number)))
        return false;
    *out = qint64(number);
    return true;
}

// Returned by journalSaveOldBytes when the file is no longer the planned one.
constexpr int JournalFileChanged = -1;

// Appends the old bytes that a patch will overwrite to the saved-bytes file
// at *at; their digest and place go into the entry.
int journalSaveOldBytes(const QString &target, int out, qint64 *at, JournalEntry &entry)
{
    const int in = ::open(journalNative(target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || qint64(st.st_size) != entry.oldSize) {
        ::close(in);
        return JournalFileChanged;
    }
    entry.savedAt = *at;
    Sha256 digest;
    QByteArray buffer(JournalPatchPiece, Qt::Uninitialized);
    int error = 0;
    for (const ByteRange &range : std::as_const(entry.saved)) {
        for (qint64 from = range.offset, end = range.offset + range.length; from < end && !error;) {
            const qint64 n = std::min(JournalPatchPiece, end - from);
            if (!readFullyAt(in, buffer.data(), n, from) || !writeFullyAt(out, buffer.constData(), n, *at))
                error = errno;
            digest.addData(QByteArrayView(buffer.constData(), n));
            from += n;
            *at += n;
        }
    }
    ::close(in);
    entry.savedDigest = digest.hexResult();
    if (!error && entry.savedDigest.isEmpty())
        error = EIO;
    return error;
}

// Writes the new ranges into the file where it lies, then cuts or grows it
// to its new size. On success *written is the file, still open: the commit
// flushes it together with everything else it changed.
Problem journalApplyPatch(const Layout &layout, const JournalEntry &entry, const Options &options, int *count,
                          int *written)
{
    const QString target = journalJoin(layout.root, entry.path);
    const QString source = journalJoin(layout.staging, entry.path);
    const int in = ::open(journalNative(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return {Failure::MoveIn, target, errno};
    const int out = ::open(journalNative(target).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (out < 0 || ::fstat(out, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || qint64(st.st_size) != entry.oldSize) {
        // Gone, or given a second name since its old bytes were saved.
        const int error = out < 0 ? errno : EBUSY;
        if (out >= 0)
            ::close(out);
        ::close(in);
        return {Failure::MoveIn, target, error};
    }
    const qint64 piece = std::clamp<qint64>(options.patchPiece, 4096, 64 * JournalPatchPiece);
    QByteArray buffer(piece, Qt::Uninitialized);
    int error = 0;
    for (const ByteRange &range : std::as_const(entry.patch)) {
        for (qint64 at = range.offset, end = range.offset + range.length; at < end && !error;) {
            const qint64 n = std::min(piece, end - at);
            error = journalInjected(options, Step::Patched, target);
            if (!error && (!readFullyAt(in, buffer.data(), n, at) || !writeFullyAt(out, buffer.constData(), n, at)))
                error = errno;
            if (!error)
                reached(Step::Patched, ++*count);
            at += n;
        }
        if (error)
            break;
    }
    if (!error && ::ftruncate(out, off_t(entry.newSize)) != 0)
        error = errno;
    ::close(in);
    if (error) {
        ::close(out);
        return {Failure::MoveIn, target, error};
    }
    *written = out;
    return {};
}

// Puts the saved old bytes back, after checking them against the record, and
// the old size; flushed. Safe to repeat.
int journalRestoreOldBytes(const QString &target, const QString &saved, const JournalEntry &entry)
{
    const int in = ::open(journalNative(saved).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    QByteArray buffer(JournalPatchPiece, Qt::Uninitialized);
    const qint64 total = journalRangesBytes(entry.saved);
    struct stat st {};
    int error = ::fstat(in, &st) != 0 ? errno
                                      : (!S_ISREG(st.st_mode) || qint64(st.st_size) < entry.savedAt + total ? EIO : 0);
    // The whole saved copy is checked before the first byte goes back.
    Sha256 digest;
    for (qint64 at = 0; at < total && !error;) {
        const qint64 n = std::min(JournalPatchPiece, total - at);
        if (!readFullyAt(in, buffer.data(), n, entry.savedAt + at))
            error = errno;
        digest.addData(QByteArrayView(buffer.constData(), n));
        at += n;
    }
    if (!error && digest.hexResult() != entry.savedDigest)
        error = EIO;
    const int out = error ? -1 : ::open(journalNative(target).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!error && out < 0)
        error = errno;
    qint64 read = entry.savedAt;
    for (const ByteRange &range : std::as_const(entry.saved)) {
        for (qint64 at = range.offset, end = range.offset + range.length; at < end && !error;) {
            const qint64 n = std::min(JournalPatchPiece, end - at);
            if (!readFullyAt(in, buffer.data(), n, read) || !writeFullyAt(out, buffer.constData(), n, at))
                error = errno;
            at += n;
            read += n;
        }
    }
    if (!error && ::ftruncate(out, off_t(entry.oldSize)) != 0)
        error = errno;
    if (!error && ::fdatasync(out) != 0)
        error = errno;
    if (out >= 0 && ::close(out) != 0 && !error && errno != EINTR)
        error = errno;
    ::close(in);
    return error;
}

QByteArray journalSerialise(const QList<JournalEntry> &entries)
{
    QJsonArray array;
    for (const JournalEntry &entry : entries) {
        QJsonObject object;
        object.insert(QLatin1String("path"), entry.path);
        object.insert(QLatin1String("existed"), entry.existed);
        if (entry.folder) {
            object.insert(QLatin1String("folder"), true);
            object.insert(QLatin1String("mode"), entry.mode);
        }
        if (entry.patched) {
            QJsonArray saved;
            for (const ByteRange &range : entry.saved)
                saved.append(QJsonArray{range.offset, range.length});
            object.insert(QLatin1String("saved"), saved);
            object.insert(QLatin1String("size"), entry.oldSize);
            object.insert(QLatin1String("sha256"), QString::fromLatin1(entry.savedDigest));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QString journalKey(const QString &path, bool caseFolded)
{
    return caseFolded ? path.toCaseFolded() : path;
}

Layout journalCleaned(const Layout &layout)
{
    return {cleanAbsolutePath(layout.root), cleanAbsolutePath(layout.staging), cleanAbsolutePath(layout.backup),
            cleanAbsolutePath(layout.record)};
}

// Flushes the folders whose entries moved, so that the moves are on disk
// before the record that describes them goes, and the files written in place
// (open descriptors, closed here). Many folders: one flush of the whole
// volume costs less than one per folder. The flushes run several at a time,
// so the device sees one batch of them rather than a queue. Returns the index
// of the first file whose flush failed, with its errno, or -1.
qsizetype journalSyncAll(const QSet<QString> &folders, const QString &root, const QList<int> &files = {},
                         int *fileError = nullptr)
{
    QList<std::function<int()>> flushes;
    for (const int fd : files)
        flushes.append([fd] { return ::fdatasync(fd) == 0 ? 0 : errno; });
    const qsizetype fileCount = flushes.size();
    if (folders.size() > 64) {
        flushes.append([&root] {
            const int fd = ::open(journalNative(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::syncfs(fd);
                ::close(fd);
            }
            return 0;
        });
    } else {
        for (const QString &folder : folders)
            flushes.append([&folder] {
                journalSyncFolder(folder);
                return 0;
            });
    }

    QList<int> errors(flushes.size(), 0);
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < flushes.size(); i = next++)
            errors[i] = flushes.at(i)();
    };
    std::vector<std::thread> helpers;
    const qsizetype threads = std::min<qsizetype>(flushes.size(), JournalFlushThreads);
    for (qsizetype i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();

    qsizetype failed = -1;
    for (qsizetype i = 0; i < fileCount; ++i) {
        if (::close(files.at(i)) != 0 && !errors.at(i) && errno != EINTR)
            errors[i] = errno;
        if (errors.at(i) && failed < 0) {
            failed = i;
            if (fileError)
                *fileError = errors.at(i);
        }
    }
    return failed;
}

int journalDepth(const QString &relative)
{
    return int(relative.count(u'/'));
}

// Folders the deletions of a commit leave empty, deepest first. A folder only
// counts when everything in it goes: files being deleted, and folders that
// become empty themselves; nothing new is placed in it.
QList<JournalEntry> journalEmptiedFolders(const QString &root, const QSet<QString> &deleted,
                                          const QSet<QString> &keptPrefixes)
{
    QSet<QString> candidates;
    for (const QString &path : deleted) {
        for (QString folder = journalParentOf(path); !folder.isEmpty(); folder = journalParentOf(folder))
            candidates.insert(folder);
    }
    QStringList ordered(candidates.cbegin(), candidates.cend());
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) {
        const int da = journalDepth(a), db = journalDepth(b);
        return da != db ? da > db : a < b;
    });

    QHash<QString, bool> empties;
    QList<JournalEntry> result;
    for (const QString &folder : std::as_const(ordered)) {
        bool empty = !keptPrefixes.contains(folder);
        const QString absolute = journalJoin(root, folder);
        struct stat st {};
        if (empty && (journalLstat(absolute, &st) != 0 || !S_ISDIR(st.st_mode)))
            empty = false;
        if (empty) {
            DIR *dir = ::opendir(journalNative(absolute).constData());
            if (!dir) {
                empty = false;
            } else {
                while (const dirent *item = ::readdir(dir)) {
                    const QString name = QFile::decodeName(item->d_name);
                    if (name == QLatin1String(".") || name == QLatin1String(".."))
                        continue;
                    const QString child = folder + u'/' + name;
                    struct stat childStat {};
                    if (journalLstat(journalJoin(root, child), &childStat) != 0) {
                        empty = false;
                    } else if (S_ISDIR(childStat.st_mode)) {
                        empty = empties.value(child, false);
                    } else {
                        empty = deleted.contains(child);
                    }
                    if (!empty)
                        break;
                }
                ::closedir(dir);
            }
        }
        empties.insert(folder, empty);
        if (empty)
            result.append({folder, true, true, int(st.st_mode & 07777), false, absolute});
    }
    return result;
}

Outcome journalFailed(Failure failure, const QString &path, int error = 0)
{
    Outcome outcome;
    outcome.problem = {failure, path, error};
    return outcome;
}

Problem journalRemoveTreeAt(int parentFd, const QByteArray &name, const QString &path)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        if (errno == ENOTDIR || errno == ELOOP) {
            // A file or link where a folder was: only the entry itself goes.
            if (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT)
                return {};
            return {Failure::TreeFile, path, errno};
        }
        return {Failure::TreeFolder, path, errno};
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return {Failure::TreeFolder, path, error};
    }
    Problem problem;
    QList<QByteArray> folders;
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray child(item->d_name);
        if (child == "." || child == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, child.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folders.append(child);
        } else if (::unlinkat(fd, child.constData(), 0) != 0 && errno != ENOENT && !problem) {
            problem = {Failure::TreeFile, path + u'/' + QFile::decodeName(child), errno};
        }
    }
    for (const QByteArray &child : std::as_const(folders)) {
        const Problem inner = journalRemoveTreeAt(fd, child, path + u'/' + QFile::decodeName(child));
        if (inner && !problem)
            problem = inner;
    }
    ::closedir(dir);
    if (problem)
        return problem;
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return {Failure::TreeFolder, path, errno};
    return {};
}

StepHook &journalStepHook()
{
    static StepHook hook;
    return hook;
}

PrepareHook &journalPrepareHook()
{
    static PrepareHook hook;
    return hook;
}

struct JournalRecord
{
    QList<JournalEntry> entries;
    Outcome refusal;
};

JournalRecord journalRead(const Layout &layout, const Options &options)
{
    JournalRecord result;
    const FileSnapshot snapshot = readFileSnapshot(layout.record, options.recordLimit);
    if (!snapshot.ok()) {
        result.refusal = journalFailed(Failure::RecordDamaged, layout.record);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(snapshot.data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        result.refusal = journalFailed(Failure::RecordDamaged, layout.record);
        return result;
    }
    // Every entry is checked before anything moves: a record naming one path
    // the caller would never touch is refused whole.
    QSet<QString> seen;
    qint64 savedTotal = 0;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value(QLatin1String("path"));
        const QJsonValue existed = object.value(QLatin1String("existed"));
        const QJsonValue folder = object.value(QLatin1String("folder"));
        const QJsonValue mode = object.value(QLatin1String("mode"));
        JournalEntry entry;
        entry.path = path.toString();
        entry.existed = existed.toBool();
        entry.folder = folder.toBool();
        const bool folderOk = folder.isUndefined() || folder.isBool();
        const bool modeOk = !entry.folder
            || (mode.isDouble() && mode.toDouble() == double(mode.toInteger(-1)) && mode.toInteger(-1) >= 0
                && mode.toInteger(-1) <= 07777);
        const QString key = journalKey(entry.path, options.caseFoldedPaths);
        if (!value.isObject() || !path.isString() || !journalValidRelative(entry.path) || !existed.isBool()
            || !folderOk || !modeOk || seen.contains(key) || (options.acceptPath && !options.acceptPath(entry.path))) {
            result.refusal = journalFailed(Failure::RecordInvalid, layout.record);
            return result;
        }
        if (!journalChainFree(layout.root, entry.path) || !journalChainFree(layout.backup, entry.path)) {
            result.refusal = journalFailed(Failure::UnsafePath, journalJoin(layout.root, entry.path));
            return result;
        }
        seen.insert(key);
        entry.mode = entry.folder ? int(mode.toInteger()) : 0;
        const QJsonValue saved = object.value(QLatin1String("saved"));
        if (!saved.isUndefined()) {
            // A file patched in place: its saved ranges must fit its old size.
            const QJsonValue digest = object.value(QLatin1String("sha256"));
            bool valid = saved.isArray() && entry.existed && !entry.folder
                && journalWholeNumber(object.value(QLatin1String("size")), &entry.oldSize) && digest.isString()
                && journalIsDigestHex(digest.toString());
            const QJsonArray ranges = saved.toArray();
            for (qsizetype i = 0; valid && i < ranges.size(); ++i) {
                const QJsonArray pair = ranges.at(i).toArray();
                ByteRange range;
                valid = ranges.at(i).isArray() && pair.size() == 2 && journalWholeNumber(pair.at(0), &range.offset)
                    && journalWholeNumber(pair.at(1), &range.length);
                entry.saved.append(range);
            }
            if (!valid || !journalRangesValid(entry.saved, entry.oldSize)) {
                result.refusal = journalFailed(Failure::RecordInvalid, layout.record);
                return result;
            }
            entry.patched = true;
            entry.savedDigest = digest.toString().toLatin1();
            entry.savedAt = savedTotal;
            savedTotal += journalRangesBytes(entry.saved);
        }
        result.entries.append(entry);
    }
    return result;
}

} // namespace

bool isPending(const Layout &layout)
{
    return journalExists(cleanAbsolutePath(layout.record));
}

Outcome commit(const Layout &given, const QList<Change> &changes, const Options &options)
{
    const Layout layout = journalCleaned(given);
    if (journalExists(layout.record))
        return journalFailed(Failure::RecordPending, layout.record);

    // --- the plan, checked against the disk; nothing changes here ---------
    QList<JournalEntry> entries;
    QSet<QString> planned;
    QSet<QString> madeFolders;
    QSet<QString> deleted;
    QSet<QString> keptPrefixes; // folders that will hold something new
    auto keepAncestors = [&](const QString &relative, bool includeSelf) {
        if (includeSelf)
            keptPrefixes.insert(relative);
        for (QString folder = journalParentOf(relative); !folder.isEmpty(); folder = journalParentOf(folder))
            keptPrefixes.insert(folder);
    };
    auto planFolders = [&](const QString &relative, bool includeSelf, const QString &neededBy) {
        const QStringList parts = relative.split(u'/');
        const qsizetype count = includeSelf ? parts.size() : parts.size() - 1;
        QString current;
        for (qsizetype i = 0; i < count; ++i) {
            current = current.isEmpty() ? parts.at(i) : current + u'/' + parts.at(i);
            if (madeFolders.contains(current))
                continue;
            struct stat st {};
            if (journalLstat(journalJoin(layout.root, current), &st) == 0)
                continue;
            struct stat model {};
            const int mode = journalLstat(journalJoin(layout.staging, current), &model) == 0 && S_ISDIR(model.st_mode)
                ? int(model.st_mode & 07777)
                : 0755;
            madeFolders.insert(current);
            entries.append({current, false, true, mode, true, neededBy});
        }
    };

    for (const Change &change : changes) {
        const QString target = journalJoin(layout.root, change.path);
        if (!journalValidRelative(change.path) || !journalChainFree(layout.root, change.path))
            return journalFailed(Failure::UnsafePath, target);
        const QString key = journalKey(change.path, options.caseFoldedPaths);
        if (planned.contains(key))
            return journalFailed(Failure::PlanChanged, target);
        planned.insert(key);

        struct stat st {};
        const int statError = journalLstat(target, &st);
        if (statError && !journalIsMissing(statError))
            return journalFailed(Failure::PlanChanged, target, statError);
        const bool exists = statError == 0;

        if (change.folder) {
            if (!change.staged)
                return journalFailed(Failure::PlanChanged, target);
            if (exists && (!S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
                return journalFailed(Failure::UnsafePath, target);
            keepAncestors(change.path, true);
            planFolders(change.path, true, target);
            continue;
        }
        if (exists != change.existed)
            return journalFailed(Failure::PlanChanged, target);
        if (exists && S_ISDIR(st.st_mode))
            return journalFailed(Failure::UnsafePath, target);
        if (!change.patch.isEmpty()) {
            // Only a plain file that no other name shares is patched where it
            // lies; the new bytes wait in a staging file of the new size.
            if (!change.existed || !change.staged || !S_ISREG(st.st_mode) || st.st_nlink != 1
                || !journalRangesValid(change.patch, change.patchSize))
                return journalFailed(Failure::PlanChanged, target);
            const QString source = journalJoin(layout.staging, change.path);
            struct stat staged {};
            if (!journalChainFree(layout.staging, change.path) || journalLstat(source, &staged) != 0
                || !S_ISREG(staged.st_mode) || qint64(staged.st_size) != change.patchSize)
                return journalFailed(Failure::PlanChanged, source);
            JournalEntry entry;
            entry.path = change.path;
            entry.existed = true;
            entry.staged = true;
            entry.neededBy = target;
            entry.patched = true;
            entry.patch = change.patch;
            entry.newSize = change.patchSize;
            entry.oldSize = qint64(st.st_size);
            entry.saved = journalSavedRanges(change.patch, change.patchSize, entry.oldSize);
            keepAncestors(change.path, false);
            entries.append(entry);
            continue;
        }
        if (change.staged) {
            const QString source = journalJoin(layout.staging, change.path);
            struct stat staged {};
            if (!journalChainFree(layout.staging, change.path) || journalLstat(source, &staged) != 0
                || S_ISDIR(staged.st_mode))
                return journalFailed(Failure::PlanChanged, source);
            keepAncestors(change.path, false);
            planFolders(change.path, false, target);
        } else if (change.existed) {
            deleted.insert(change.path);
        }
        entries.append({change.path, change.existed, false, 0, change.staged, target});
    }
    entries.append(journalEmptiedFolders(layout.root, deleted, keptPrefixes));

    const QByteArray bytes = journalSerialise(entries);
    if (bytes.size() > options.recordLimit)
        return journalFailed(Failure::RecordTooLarge, layout.record);

    // Without a record the backup folder only holds leftovers of an earlier,
    // finished commit; emptying it first keeps a rollback of this commit from
    // ever restoring one of those.
    if (const Problem problem = removeTree(layout.backup))
        return {problem, {}, 0, {}};
    if (::mkdir(journalNative(layout.backup).constData(), 0700) != 0 && errno != EEXIST)
        return journalFailed(Failure::MoveAside, layout.backup, errno);
    // The old bytes of every patched file, on disk before the record that
    // points at them.
    const QString savedPath = journalSavedOf(layout.record);
    ::unlink(journalNative(savedPath).constData());
    bool anyPatched = false;
    // The saved bytes are flushed with the record, which is only written
    // once they are complete, and which is renamed into place only after both
    // are on disk.
    int savedFd = -1;
    const auto dropSaved = [&] {
        if (savedFd >= 0)
            ::close(savedFd);
        savedFd = -1;
        ::unlink(journalNative(savedPath).constData());
        ::rmdir(journalNative(layout.backup).constData());
    };
    for (const JournalEntry &entry : std::as_const(entries))
        anyPatched = anyPatched || entry.patched;
    if (anyPatched) {
        const int out = ::open(journalNative(savedPath).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        int error = out < 0 ? errno : 0;
        qint64 at = 0;
        QString failedTarget;
        for (JournalEntry &entry : entries) {
            if (error)
                break;
            if (entry.patched) {
                failedTarget = journalJoin(layout.root, entry.path);
                error = journalSaveOldBytes(failedTarget, out, &at, entry);
            }
        }
        if (error) {
            if (out >= 0)
                ::close(out);
            ::unlink(journalNative(savedPath).constData());
            ::rmdir(journalNative(layout.backup).constData());
            if (error == JournalFileChanged)
                return journalFailed(Failure::PlanChanged, failedTarget);
            return journalFailed(Failure::RecordWrite, savedPath, error);
        }
        savedFd = out;
    }
    const QByteArray recordBytes = anyPatched ? journalSerialise(entries) : bytes;
    if (recordBytes.size() > options.recordLimit) {
        dropSaved();
        return journalFailed(Failure::RecordTooLarge, layout.record);
    }
    int savedError = 0;
    int recordError = journalWriteRecord(layout.record, recordBytes, savedFd, &savedError);
    if (savedFd >= 0 && ::close(savedFd) != 0 && errno != EINTR && !recordError) {
        // Written and flushed, yet not closed cleanly: the record must go again.
        savedError = errno;
        recordError = savedError;
        ::unlink(journalNative(layout.record).constData());
    }
    savedFd = -1;
    if (recordError) {
        dropSaved();
        return journalFailed(Failure::RecordWrite, savedError ? savedPath : layout.record, recordError);
    }
    reached(Step::RecordWritten, 0);

    // --- the moves; from here on a failure rolls back ----------------------
    QSet<QString> touched;
    QList<int> patchedFiles;
    QStringList patchedPaths;
    int renames = 0;
    Problem problem;
    for (const JournalEntry &entry : std::as_const(entries)) {
        const QString target = journalJoin(layout.root, entry.path);
        if (entry.patched) {
            int written = -1;
            problem = journalApplyPatch(layout, entry, options, &renames, &written);
            if (problem)
                break;
            patchedFiles.append(written);
            patchedPaths.append(target);
            continue;
        }
        if (entry.folder && !entry.existed) {
            int error = journalInjected(options, Step::FolderMade, target);
            if (!error && ::mkdir(journalNative(target).constData(), 0700) != 0)
                error = errno;
            if (!error && ::chmod(journalNative(target).constData(), mode_t(entry.mode)) != 0)
                error = errno;
            if (error) {
                problem = {Failure::MoveIn, entry.neededBy, error};
                break;
            }
            touched.insert(journalFolderOf(target));
            reached(Step::FolderMade, renames);
            continue;
        }
        if (entry.folder) {
            int error = journalInjected(options, Step::FolderRemoved, target);
            // Something written into it since the plan (a log of the game)
            // keeps the folder; that is no reason to undo the update.
            if (!error && ::rmdir(journalNative(target).constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
                error = errno;
            if (error) {
                problem = {Failure::Remove, target, error};
                break;
            }
            touched.insert(journalFolderOf(target));
            reached(Step::FolderRemoved, renames);
            continue;
        }
        if (entry.existed) {
            const QString saved = journalJoin(layout.backup, entry.path);
            int error = journalMakeParents(layout.backup, entry.path);
            if (!error)
                error = journalMoveWithRetries(options, Step::MovedAside, target, saved, target);
            if (error) {
                problem = {Failure::MoveAside, target, error};
                break;
            }
            touched.insert(journalFolderOf(target));
            touched.insert(journalFolderOf(saved));
            reached(Step::MovedAside, ++renames);
        }
        if (entry.staged) {
            const QString source = journalJoin(layout.staging, entry.path);
            const int error = journalMoveWithRetries(options, Step::MovedIn, source, target, target);
            if (error) {
                problem = {Failure::MoveIn, target, error};
                break;
            }
            touched.insert(journalFolderOf(target));
            reached(Step::MovedIn, ++renames);
        }
    }
    if (!problem && options.verify && !options.verify())
        problem = {Failure::Verify, layout.root, 0};
    if (problem) {
        for (const int fd : std::as_const(patchedFiles))
            ::close(fd);
    } else {
        int error = 0;
        const qsizetype failed = journalSyncAll(touched, layout.root, patchedFiles, &error);
        if (failed >= 0)
            problem = {Failure::MoveIn, patchedPaths.at(failed), error};
    }
    patchedFiles.clear();
    if (!problem) {
        if (::unlink(journalNative(layout.record).constData()) != 0)
            problem = {Failure::Remove, layout.record, errno};
    }
    if (problem) {
        const Outcome undone = rollback(layout, options);
        Outcome outcome;
        outcome.problem = problem;
        outcome.restored = undone.restored;
        outcome.unrestored = undone.unrestored;
        if (!undone.ok())
            outcome.rollbackProblem = undone.problem;
        return outcome;
    }
    journalSyncFolder(journalFolderOf(layout.record));
    reached(Step::CommitPoint, renames);
    ::unlink(journalNative(savedPath).constData());
    removeTreeQuietly(layout.backup);
    return {};
}

Outcome rollback(const Layout &given, const Options &options)
{
    const Layout layout = journalCleaned(given);
    // A record being written when the process died never became the record.
    ::unlink(journalNative(journalTemporaryOf(layout.record)).constData());
    const QString savedPath = journalSavedOf(layout.record);
    if (!journalExists(layout.record)) {
        // Saved bytes without a record: the commit either never began or ended.
        ::unlink(journalNative(savedPath).constData());
        return {removeTree(layout.backup), {}, 0, {}};
    }

    const JournalRecord record = journalRead(layout, options);
    if (!record.refusal.ok())
        return record.refusal;

    Outcome outcome;
    QSet<QString> touched;
    int undone = 0;
    for (auto it = record.entries.crbegin(); it != record.entries.crend(); ++it) {
        const JournalEntry &entry = *it;
        const QString target = journalJoin(layout.root, entry.path);
        touched.insert(journalFolderOf(target));
        struct stat st {};
        const int statError = journalLstat(target, &st);
        if (statError && !journalIsMissing(statError)) {
            outcome.unrestored.append({Failure::Restore, target, statError});
            continue;
        }
        const bool exists = statError == 0;

        if (entry.patched) {
            // Patched where it lies: the saved old bytes go back in.
            if (!exists || !S_ISREG(st.st_mode)) {
                outcome.unrestored.append({Failure::Restore, target, exists ? EEXIST : ENOENT});
                continue;
            }
            int error = journalInjected(options, Step::Restored, target);
            if (!error)
                error = journalRestoreOldBytes(target, savedPath, entry);
            if (error) {
                outcome.unrestored.append({Failure::Restore, target, error});
                continue;
            }
            ++outcome.restored;
            reached(Step::Restored, ++undone);
            continue;
        }
        if (entry.folder && entry.existed) {
            // A folder the commit removed comes back with its old bits.
            if (!exists) {
                int error = journalMakeParents(layout.root, entry.path);
                if (!error && ::mkdir(journalNative(target).constData(), 0700) != 0 && errno != EEXIST)
                    error = errno;
                if (!error && ::chmod(journalNative(target).constData(), mode_t(entry.mode)) != 0)
                    error = errno;
                if (error) {
                    outcome.unrestored.append({Failure::Restore, target, error});
                    continue;
                }
            }
        } else if (entry.folder) {
            // A folder the commit made goes again, unless something else
            // was put into it meanwhile.
            if (exists && S_ISDIR(st.st_mode) && ::rmdir(journalNative(target).constData()) != 0
                && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
                outcome.unrestored.append({Failure::Remove, target, errno});
                continue;
            }
        } else {
            const QString saved = journalJoin(layout.backup, entry.path);
            const bool savedExists = journalExists(saved);
            if (savedExists || (!entry.existed && exists)) {
                if (const int injected = journalInjected(options, Step::Restored, target)) {
                    outcome.unrestored.append({Failure::Restore, target, injected});
                    continue;
                }
            }
            if (savedExists) {
                if (exists && ::unlink(journalNative(target).constData()) != 0 && errno != ENOENT) {
                    outcome.unrestored.append({Failure::Remove, target, errno});
                    continue;
                }
                int error = journalMakeParents(layout.root, entry.path);
                if (!error)
                    error = journalMoveWithRetries(options, std::nullopt, saved, target, target);
                if (error) {
                    outcome.unrestored.append({Failure::Restore, target, error});
                    continue;
                }
                ++outcome.restored;
            } else if (!entry.existed && exists) {
                if (::unlink(journalNative(target).constData()) != 0 && errno != ENOENT) {
                    outcome.unrestored.append({Failure::Remove, target, errno});
                    continue;
                }
                ++outcome.restored;
            }
            // Existed but not in the backup folder: it was never moved.
        }
        reached(Step::Restored, ++undone);
    }
    if (!outcome.unrestored.isEmpty()) {
        outcome.problem = outcome.unrestored.first();
        return outcome;
    }
    journalSyncAll(touched, layout.root);
    if (::unlink(journalNative(layout.record).constData()) != 0 && errno != ENOENT) {
        outcome.problem = {Failure::Remove, layout.record, errno};
        return outcome;
    }
    journalSyncFolder(journalFolderOf(layout.record));
    ::unlink(journalNative(savedPath).constData());
    outcome.problem = removeTree(layout.backup);
    return outcome;
}

Problem removeTree(const QString &folder)
{
    const QString path = cleanAbsolutePath(folder);
    if (path.isEmpty() || path == QLatin1String("/"))
        return {Failure::TreeFolder, path, EINVAL};
    const QString parent = journalFolderOf(path);
    const int parentFd = ::open(journalNative(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return journalIsMissing(errno) ? Problem{} : Problem{Failure::TreeFolder, path, errno};
    const Problem problem = journalRemoveTreeAt(parentFd, journalNative(path.mid(parent.size() + (parent == QLatin1String("/") ? 0 : 1))), path);
    ::close(parentFd);
    return problem;
}

void removeTreeQuietly(const QString &folder) noexcept
{
    try {
        removeTree(folder);
    } catch (...) {
    }
}

int flushVolume(const QString &folder)
{
    const int fd = ::open(journalNative(cleanAbsolutePath(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

void removeFolderIfEmpty(const QString &folder) noexcept
{
    const QString path = cleanAbsolutePath(folder);
    if (!path.isEmpty())
        ::rmdir(journalNative(path).constData());
}

FreeSpace freeSpace(const QString &path)
{
    QString current = cleanAbsolutePath(path);
    while (!current.isEmpty()) {
        struct statvfs st {};
        if (::statvfs(journalNative(current).constData(), &st) == 0) {
            FreeSpace space;
            space.bytes = qint64(st.f_bavail) * qint64(st.f_frsize);
            if (st.f_files > 0)
                space.entries = qint64(st.f_favail);
            return space;
        }
        if (!journalIsMissing(errno) || current == QLatin1String("/"))
            break;
        current = journalFolderOf(current);
    }
    return {};
}

qint64 diskUsageOf(qint64 size)
{
    constexpr qint64 block = 4096;
    return size <= 0 ? 0 : (size + block - 1) / block * block;
}

bool isOutOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool isVolumeFull(const QString &path)
{
    const FreeSpace space = freeSpace(path);
    return (space.bytes >= 0 && space.bytes < 16 * 1024) || space.entries == 0;
}

void setStepHook(StepHook hook)
{
    journalStepHook() = std::move(hook);
}

void reached(Step step, int count)
{
    if (const StepHook &hook = journalStepHook())
        hook(step, count);
}

void setPrepareHook(PrepareHook hook)
{
    journalPrepareHook() = std::move(hook);
}

void prepared(int count)
{
    if (const PrepareHook &hook = journalPrepareHook())
        hook(count);
}

Lock::Lock(const QString &lockPath)
    : m_file(lockPath)
{
    m_file.setStaleLockTime(0);
}

bool Lock::tryAcquire()
{
    if (m_file.tryLock(0))
        return true;
    if (m_file.error() != QLockFile::LockFailedError)
        return false;
    // A holder killed between creating the file and writing its pid leaves a
    // file without lock info that QLockFile never calls stale. A live holder
    // writes its info at once and keeps an flock on the file, which
    // removeStaleLockFile respects, so only an old, unreadable file is cleared.
    qint64 pid = 0;
    QString host, app;
    if (m_file.getLockInfo(&pid, &host, &app))
        return false;
    const QFileInfo info(m_file.fileName());
    const qint64 ageMs = info.lastModified().msecsTo(QDateTime::currentDateTime());
    if (!info.exists() || ageMs < 2000)
        return false;
    return m_file.removeStaleLockFile() && m_file.tryLock(0);
}

bool Lock::heldElsewhere() const
{
    return m_file.error() == QLockFile::LockFailedError;
}

bool Lock::acquire(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (tryAcquire())
            return true;
        if (!heldElsewhere() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void Lock::release()
{
    m_file.unlock();
}

} // namespace ReplaceJournal
