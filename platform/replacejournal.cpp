#include "platform/replacejournal.h"

#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    // The file the kept bytes were checked in (not stored; 0: not checked).
    quint64 patchInode = 0;
    qint64 patchChangedNs = 0;
};

// Still the file whose kept bytes the caller checked, untouched since?
bool journalIsPatchedFile(const JournalEntry &entry, const struct stat &st)
{
    if (entry.patchInode == 0)
        return true;
    return quint64(st.st_ino) == entry.patchInode
        && fileChangedNs(st) == entry.patchChangedNs;
}

// Saved bytes are copied and checked in blocks of this size.
constexpr qint64 JournalPatchPiece = 1048576;
// Threads at once for the flushes at the end of a commit and for saving the
// old bytes of patched files.
constexpr qsizetype JournalFlushThreads = 8;

// Flushes and saves wait on the disk: their threads stay between commits, as
// making them anew costs milliseconds on a virtual machine. The calling thread
// takes jobs too and waits only for helpers that began, so a busy pool or a
// batch inside a job never stalls.
Q_GLOBAL_STATIC(QThreadPool, journalPool)

void journalSideBySide(qsizetype count, const std::function<void(qsizetype)> &job)
{
    if (count <= 0)
        return;
    QThreadPool *pool = journalPool();
    if (pool->maxThreadCount() != JournalFlushThreads - 1)
        pool->setMaxThreadCount(JournalFlushThreads - 1);
    QList<qsizetype> indexes(count);
    std::iota(indexes.begin(), indexes.end(), qsizetype(0));
    QtConcurrent::blockingMap(pool, indexes, [&job](qsizetype index) { job(index); });
}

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

QString journalNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString journalFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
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
    return error == ENOENT || error == ENAMETOOLONG;
}

// What stands in the way of an entry for good: a link or a file where a
// folder of its path was, a folder where the entry was. Another program put
// it there; trying again would not help.
bool journalIsBlocked(int error)
{
    return error == ELOOP || error == ENOTDIR || error == EISDIR;
}

// Another volume mounted on the way. What it covers is still there, as it
// was: once the mount is gone the entry can be undone exactly, so a rollback
// keeps the record for then instead of giving the entry up.
bool journalIsMountedOver(int error)
{
    return error == EXDEV;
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

// Returned by journalSaveOldBytes when the file is no longer the planned one,
// and by journalRestoreOldBytes when the saved copy is not the one recorded.
constexpr int JournalFileChanged = -1;
constexpr int JournalSavedDamaged = -2;

// The folders a commit and a rollback work in, held from the start on.
struct JournalHeld
{
    HeldFolder root;
    HeldFolder work;    // holds the staging and backup folders and the record
    HeldFolder staging; // closed when there is none
    HeldFolder backup;  // closed when there is none
    QString stagingName, backupName, recordName, temporaryName, savedName, markName;
};

// The work folder is reached from the held tree when it lies inside it (so a
// link planted there is refused too), else by its own path.
int journalHoldWork(const Layout &layout, JournalHeld *held)
{
    const QString work = journalFolderOf(layout.record);
    if (journalFolderOf(layout.staging) != work || journalFolderOf(layout.backup) != work
        || (!layout.repairMark.isEmpty() && journalFolderOf(layout.repairMark) != work))
        return EINVAL;
    held->stagingName = journalNameOf(layout.staging);
    held->backupName = journalNameOf(layout.backup);
    held->recordName = journalNameOf(layout.record);
    held->temporaryName = held->recordName + QLatin1String(".tmp");
    // The old bytes of every file a commit patches in place, one file after
    // the other in record order; beside the record and gone with it.
    held->savedName = held->recordName + QLatin1String(".saved");
    held->markName = layout.repairMark.isEmpty() ? QString() : journalNameOf(layout.repairMark);
    int error = 0;
    if (held->root.isOpen() && isPathLexicallyInsideRoot(work, layout.root))
        held->work = held->root.folder(work.mid(layout.root.size() + (layout.root.endsWith(u'/') ? 0 : 1)), &error);
    else
        held->work = HeldFolder::open(work, HeldFolder::AtPath::RefuseLink, &error);
    return error;
}

// Where the path to an entry leaves the tree's mount, for messages; the
// entry itself when that cannot be found out.
QString journalCrossing(const HeldFolder &root, const QString &relative)
{
    const QString crossing = root.mountCrossing(relative);
    return crossing.isEmpty() ? root.pathOf(relative) : crossing;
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

int journalInjected(const Options &options, Step step, const QString &path)
{
    return options.fault ? options.fault(step, path) : 0;
}

// `step` empty: the caller has asked the fault seam already.
int journalMoveWithRetries(const Options &options, std::optional<Step> step, const HeldFolder &from,
                           const HeldFolder &to, const QString &relative, const QString &named)
{
    const int attempts = std::max(1, options.moveAttempts);
    int error = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        error = step ? journalInjected(options, *step, named) : 0;
        if (!error)
            error = HeldFolder::move(from, relative, to, relative);
        if (!error)
            return 0;
        // A link, a file or a mount in the way stays there; retrying is no
        // use.
        if (journalIsBlocked(error) || journalIsMountedOver(error))
            return error;
        // A file another program still holds may be free a moment later.
        if (attempt < attempts)
            std::this_thread::sleep_for(options.retryDelay);
    }
    return error;
}

// Writes the old bytes that a patch will overwrite into the saved-bytes file
// from entry.savedAt on; their digest goes into the entry.
int journalSaveOldBytes(const HeldFolder &root, int out, JournalEntry &entry)
{
    int in = -1;
    if (const int error = root.openFile(entry.path, O_RDONLY | O_NONBLOCK, 0, &in))
        return error == ELOOP || error == ENOENT || error == ENOTDIR ? JournalFileChanged : error;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || qint64(st.st_size) != entry.oldSize
        || !journalIsPatchedFile(entry, st)) {
        ::close(in);
        return JournalFileChanged;
    }
    qint64 at = entry.savedAt;
    Sha256 digest;
    QByteArray buffer(JournalPatchPiece, Qt::Uninitialized);
    int error = 0;
    for (const ByteRange &range : std::as_const(entry.saved)) {
        for (qint64 from = range.offset, end = range.offset + range.length; from < end && !error;) {
            const qint64 n = std::min(JournalPatchPiece, end - from);
            if (!readFullyAt(in, buffer.data(), n, from) || !writeFullyAt(out, buffer.constData(), n, at))
                error = errno;
            digest.addData(QByteArrayView(buffer.constData(), n));
            from += n;
            at += n;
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
Problem journalApplyPatch(const JournalHeld &held, const JournalEntry &entry, const Options &options, int *count,
                          int *written)
{
    const QString target = held.root.pathOf(entry.path);
    int in = -1;
    if (const int error = held.staging.openFile(entry.path, O_RDONLY | O_NONBLOCK, 0, &in))
        return {Failure::MoveIn, target, error};
    int out = -1;
    const int opened = held.root.openFile(entry.path, O_WRONLY | O_NONBLOCK, 0, &out);
    struct stat st {};
    if (opened || ::fstat(out, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || qint64(st.st_size) != entry.oldSize) {
        // Gone, or given a second name since its old bytes were saved.
        const int error = opened ? opened : EBUSY;
        if (out >= 0)
            ::close(out);
        ::close(in);
        return {Failure::MoveIn, target, error};
    }
    if (!journalIsPatchedFile(entry, st)) {
        // Written since its kept bytes were checked: nothing is written.
        ::close(out);
        ::close(in);
        return {Failure::PlanChanged, target, 0};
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
// the old size; flushed. Safe to repeat. JournalSavedDamaged when the saved
// copy is missing, short or not the one recorded, JournalFileChanged when the
// file is no longer one the commit could have patched: nothing is written then.
int journalRestoreOldBytes(const JournalHeld &held, const JournalEntry &entry)
{
    int in = -1;
    if (const int error = held.work.openFile(held.savedName, O_RDONLY | O_NONBLOCK, 0, &in))
        return journalIsMissing(error) || error == ELOOP ? JournalSavedDamaged : error;
    QByteArray buffer(JournalPatchPiece, Qt::Uninitialized);
    const qint64 total = journalRangesBytes(entry.saved);
    struct stat st {};
    int error = ::fstat(in, &st) != 0 ? errno
        : (!S_ISREG(st.st_mode) || qint64(st.st_size) < entry.savedAt + total ? JournalSavedDamaged : 0);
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
        error = JournalSavedDamaged;
    int out = -1;
    if (!error)
        error = held.root.openFile(entry.path, O_RDWR | O_NONBLOCK, 0, &out);
    struct stat target {};
    if (!error && (::fstat(out, &target) != 0 || !S_ISREG(target.st_mode)))
        error = JournalFileChanged;
    // Already the old file (the patch never reached it, or an earlier
    // rollback finished it): nothing is written.
    if (!error && qint64(target.st_size) == entry.oldSize) {
        Sha256 present;
        bool readable = true;
        for (const ByteRange &range : std::as_const(entry.saved)) {
            for (qint64 at = range.offset, end = range.offset + range.length; at < end && readable;) {
                const qint64 n = std::min(JournalPatchPiece, end - at);
                readable = readFullyAt(out, buffer.data(), n, at);
                present.addData(QByteArrayView(buffer.constData(), n));
                at += n;
            }
        }
        if (readable && present.hexResult() == entry.savedDigest) {
            ::close(out);
            ::close(in);
            return 0;
        }
    }
    // Only the file the commit patched takes the old bytes back: one no other
    // name shares. One swapped in meanwhile (a hard link to a file outside the
    // tree, a pipe) is never written.
    if (!error && target.st_nlink != 1)
        error = JournalFileChanged;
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
            cleanAbsolutePath(layout.record), cleanAbsolutePath(layout.repairMark)};
}

// Folders (relative to the held tree and to the backup folder) whose entries
// moved: flushed before the record that describes the moves goes.
struct JournalTouched
{
    QSet<QString> root;
    QSet<QString> backup;
    void add(const QString &relative) { root.insert(journalParentOf(relative)); }
    void addBackup(const QString &relative) { backup.insert(journalParentOf(relative)); }
};

// Flushes the folders whose entries moved and the files written in place
// (open descriptors, closed here). Many folders: one flush of the whole
// volume costs less than one per folder. The flushes run several at a time,
// so the device sees one batch of them rather than a queue. Returns the index
// of the first file whose flush failed, with its errno, or -1.
qsizetype journalSyncAll(const JournalHeld &held, const JournalTouched &touched, const QList<int> &files = {},
                         int *fileError = nullptr)
{
    QList<std::function<int()>> flushes;
    for (const int fd : files)
        flushes.append([fd] { return ::fdatasync(fd) == 0 ? 0 : errno; });
    const qsizetype fileCount = flushes.size();
    if (touched.root.size() + touched.backup.size() > 64) {
        flushes.append([&held, &touched] {
            if (held.root.syncVolume() != 0) {
                for (const QString &folder : touched.root)
                    held.root.syncFolder(folder);
                if (held.backup.isOpen()) {
                    for (const QString &folder : touched.backup)
                        held.backup.syncFolder(folder);
                }
            }
            return 0;
        });
    } else {
        for (const QString &folder : touched.root)
            flushes.append([&held, &folder] { return held.root.syncFolder(folder), 0; });
        if (held.backup.isOpen()) {
            for (const QString &folder : touched.backup)
                flushes.append([&held, &folder] { return held.backup.syncFolder(folder), 0; });
        }
    }

    QList<int> errors(flushes.size(), 0);
    journalSideBySide(flushes.size(), [&](qsizetype i) { errors[i] = flushes.at(i)(); });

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
QList<JournalEntry> journalEmptiedFolders(const HeldFolder &root, const QSet<QString> &deleted,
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
        struct stat st {};
        if (empty && (root.status(folder, &st) != 0 || !S_ISDIR(st.st_mode)))
            empty = false;
        QStringList names;
        if (empty && root.entryNames(folder, &names) != 0)
            empty = false;
        for (qsizetype i = 0; empty && i < names.size(); ++i) {
            const QString child = folder + u'/' + names.at(i);
            struct stat childStat {};
            if (root.status(child, &childStat) != 0)
                empty = false;
            else if (S_ISDIR(childStat.st_mode))
                empty = empties.value(child, false);
            else
                empty = deleted.contains(child);
        }
        empties.insert(folder, empty);
        if (empty)
            result.append({folder, true, true, int(st.st_mode & 07777), false, root.pathOf(folder)});
    }
    return result;
}

Outcome journalFailed(Failure failure, const QString &path, int error = 0)
{
    Outcome outcome;
    outcome.problem = {failure, path, error};
    return outcome;
}

// A failed tree removal as a problem: which kind of entry stayed.
Problem journalTreeProblem(int error, const QString &failedAt)
{
    if (!error)
        return {};
    struct stat st {};
    const bool folder = journalLstat(failedAt, &st) == 0 && S_ISDIR(st.st_mode);
    return {folder ? Failure::TreeFolder : Failure::TreeFile, failedAt, error};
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

Outcome journalRollback(const Layout &layout, JournalHeld &held, int rootError, const Options &options);

// Could a commit of this user have written this as its record? It renames a
// new file into place, so a record shares its file with no other name.
bool journalIsOwnRecord(const struct stat &st, const Options &options)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && qint64(st.st_size) <= options.recordLimit;
}

struct JournalRecord
{
    QList<JournalEntry> entries;
    Outcome refusal;
};

JournalRecord journalRead(const Layout &layout, const JournalHeld &held, const Options &options)
{
    JournalRecord result;
    QByteArray bytes;
    struct stat st {};
    if (held.work.status(held.recordName, &st) != 0 || !journalIsOwnRecord(st, options)
        || held.work.readFile(held.recordName, options.recordLimit, &bytes) != 0) {
        result.refusal = journalFailed(Failure::RecordDamaged, layout.record);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        result.refusal = journalFailed(Failure::RecordDamaged, layout.record);
        return result;
    }
    // Every entry is checked before anything moves: a record naming one path
    // the caller would never touch is refused whole. (A path that now runs
    // through a link is the rollback's business: it is never followed.)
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

// The repair mark: the lost entries, with those of an earlier mark.
int journalWriteRepairMark(const JournalHeld &held, const QList<Problem> &lost, const HeldFolder &root)
{
    QStringList paths;
    QByteArray earlier;
    if (held.work.readFile(held.markName, 4 * 1024 * 1024, &earlier) == 0) {
        const QJsonArray listed = QJsonDocument::fromJson(earlier).object().value(QLatin1String("lost")).toArray();
        for (const QJsonValue &value : listed) {
            if (value.isString())
                paths.append(value.toString());
        }
    }
    const QString prefix = root.path().endsWith(u'/') ? root.path() : root.path() + u'/';
    for (const Problem &problem : lost) {
        const QString relative = problem.path.startsWith(prefix) ? problem.path.mid(prefix.size()) : problem.path;
        if (!paths.contains(relative))
            paths.append(relative);
    }
    const QJsonObject mark{{QLatin1String("lost"), QJsonArray::fromStringList(paths)}};
    return held.work.writeFileAtomically(held.markName, QJsonDocument(mark).toJson(QJsonDocument::Compact));
}

} // namespace

bool isPending(const Layout &layout)
{
    return journalExists(cleanAbsolutePath(layout.record));
}

Outcome commit(const Layout &given, const QList<Change> &changes, const Options &options)
{
    const Layout layout = journalCleaned(given);
    JournalHeld held;
    int openError = 0;
    held.root = HeldFolder::open(layout.root, HeldFolder::AtPath::FollowLink, &openError);
    if (openError)
        return journalFailed(Failure::PlanChanged, layout.root, openError);
    if (const int error = journalHoldWork(layout, &held))
        return journalFailed(error == EINVAL ? Failure::UnsafePath : Failure::RecordWrite, layout.record, error);
    struct stat recordStat {};
    if (held.work.status(held.recordName, &recordStat) == 0)
        return journalFailed(Failure::RecordPending, layout.record);
    held.staging = held.work.folder(held.stagingName);
    const HeldFolder &root = held.root;
    const HeldFolder &staging = held.staging;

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
            if (root.status(current, &st) == 0)
                continue;
            struct stat model {};
            const int mode = staging.status(current, &model) == 0 && S_ISDIR(model.st_mode)
                ? int(model.st_mode & 07777)
                : 0755;
            madeFolders.insert(current);
            entries.append({current, false, true, mode, true, neededBy});
        }
    };

    for (const Change &change : changes) {
        const QString target = root.pathOf(change.path);
        if (!journalValidRelative(change.path))
            return journalFailed(Failure::UnsafePath, target);
        const QString key = journalKey(change.path, options.caseFoldedPaths);
        if (planned.contains(key))
            return journalFailed(Failure::PlanChanged, target);
        planned.insert(key);

        struct stat st {};
        const int statError = root.status(change.path, &st);
        // A link on the way could carry a move or a delete out of the tree.
        if (statError == ELOOP)
            return journalFailed(Failure::UnsafePath, target);
        // So could another volume mounted on the way: named where it begins.
        if (statError == EXDEV)
            return journalFailed(Failure::UnsafePath, journalCrossing(root, change.path), EXDEV);
        // A plain file on the way is left for the move itself to fail on.
        if (statError && !journalIsMissing(statError) && statError != ENOTDIR)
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
            struct stat stagedStat {};
            if (staging.status(change.path, &stagedStat) != 0 || !S_ISREG(stagedStat.st_mode)
                || qint64(stagedStat.st_size) != change.patchSize)
                return journalFailed(Failure::PlanChanged, journalJoin(layout.staging, change.path));
            JournalEntry entry;
            entry.path = change.path;
            entry.existed = true;
            entry.staged = true;
            entry.neededBy = target;
            entry.patched = true;
            entry.patch = change.patch;
            entry.newSize = change.patchSize;
            entry.patchInode = change.patchInode;
            entry.patchChangedNs = change.patchChangedNs;
            if (!journalIsPatchedFile(entry, st))
                return journalFailed(Failure::PlanChanged, target);
            entry.oldSize = qint64(st.st_size);
            entry.saved = journalSavedRanges(change.patch, change.patchSize, entry.oldSize);
            keepAncestors(change.path, false);
            entries.append(entry);
            continue;
        }
        if (change.staged) {
            struct stat stagedStat {};
            if (staging.status(change.path, &stagedStat) != 0 || S_ISDIR(stagedStat.st_mode))
                return journalFailed(Failure::PlanChanged, journalJoin(layout.staging, change.path));
            keepAncestors(change.path, false);
            planFolders(change.path, false, target);
        } else if (change.existed) {
            deleted.insert(change.path);
        }
        entries.append({change.path, change.existed, false, 0, change.staged, target});
    }
    entries.append(journalEmptiedFolders(root, deleted, keptPrefixes));

    const QByteArray bytes = journalSerialise(entries);
    if (bytes.size() > options.recordLimit)
        return journalFailed(Failure::RecordTooLarge, layout.record);

    // Without a record the backup folder only holds leftovers of an earlier,
    // finished commit; emptying it first keeps a rollback of this commit from
    // ever restoring one of those.
    QString failedAt;
    if (const int error = held.work.removeTree(held.backupName, &failedAt))
        return {journalTreeProblem(error, failedAt), {}, 0, {}, {}};
    int backupError = held.work.makeFolder(held.backupName, 0700);
    if (!backupError || backupError == EEXIST)
        held.backup = held.work.folder(held.backupName, &backupError);
    if (backupError)
        return journalFailed(Failure::MoveAside, layout.backup, backupError);
    const auto dropBackup = [&] { held.work.removeFolder(held.backupName); };
    // The old bytes of every patched file, on disk before the record that
    // points at them.
    held.work.removeTree(held.savedName);
    bool anyPatched = false;
    int savedFd = -1;
    for (const JournalEntry &entry : std::as_const(entries))
        anyPatched = anyPatched || entry.patched;
    if (anyPatched) {
        int out = -1;
        int error = held.work.openFile(held.savedName, O_WRONLY | O_CREAT | O_EXCL, 0600, &out);
        // Each file's saved bytes have their place from the start, so the
        // files are saved side by side.
        QList<qsizetype> patched;
        qint64 at = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            JournalEntry &entry = entries[i];
            if (!entry.patched)
                continue;
            entry.savedAt = at;
            for (const ByteRange &range : std::as_const(entry.saved))
                at += range.length;
            patched.append(i);
        }
        QString failedTarget;
        if (!error) {
            QList<int> errors(patched.size(), 0);
            journalSideBySide(patched.size(), [&](qsizetype i) {
                errors[i] = journalSaveOldBytes(root, out, entries[patched.at(i)]);
            });
            // The first failure in plan order is the one reported.
            for (qsizetype i = 0; i < patched.size() && !error; ++i) {
                error = errors.at(i);
                if (error)
                    failedTarget = root.pathOf(entries.at(patched.at(i)).path);
            }
        }
        if (error) {
            if (out >= 0)
                ::close(out);
            held.work.removeTree(held.savedName);
            dropBackup();
            if (error == JournalFileChanged)
                return journalFailed(Failure::PlanChanged, failedTarget);
            return journalFailed(Failure::RecordWrite, journalJoin(journalFolderOf(layout.record), held.savedName),
                                 error);
        }
        savedFd = out;
    }
    const QByteArray recordBytes = anyPatched ? journalSerialise(entries) : bytes;
    if (recordBytes.size() > options.recordLimit) {
        if (savedFd >= 0)
            ::close(savedFd);
        held.work.removeTree(held.savedName);
        dropBackup();
        return journalFailed(Failure::RecordTooLarge, layout.record);
    }
    // Written beside its name, flushed, renamed into place, and the folder
    // flushed: the record is either absent or whole, and on disk before any
    // move. The saved bytes are flushed at the same time, so both (and the
    // folder entries of both) are on disk before the record takes its name.
    int savedError = 0;
    std::function<int()> flushSaved;
    if (savedFd >= 0) {
        flushSaved = [&] {
            savedError = ::fsync(savedFd) == 0 ? 0 : errno;
            if (::close(savedFd) != 0 && !savedError && errno != EINTR)
                savedError = errno;
            savedFd = -1;
            return savedError;
        };
    }
    if (const int error = held.work.writeFileAtomically(held.recordName, recordBytes, 0644, flushSaved)) {
        if (savedFd >= 0)
            ::close(savedFd);
        held.work.removeTree(held.savedName);
        dropBackup();
        return journalFailed(Failure::RecordWrite,
                             savedError ? journalJoin(journalFolderOf(layout.record), held.savedName) : layout.record,
                             error);
    }
    reached(Step::RecordWritten, 0);

    // --- the moves; from here on a failure rolls back ----------------------
    JournalTouched touched;
    QList<int> patchedFiles;
    QStringList patchedPaths;
    // Each patched file as this commit left it: a write by another program
    // since moves its change time.
    struct Left
    {
        QString path;
        quint64 inode = 0;
        qint64 changedNs = 0;
    };
    QList<Left> patchedLeft;
    int renames = 0;
    Problem problem;
    for (const JournalEntry &entry : std::as_const(entries)) {
        const QString target = root.pathOf(entry.path);
        if (entry.patched) {
            int written = -1;
            problem = journalApplyPatch(held, entry, options, &renames, &written);
            if (problem)
                break;
            patchedFiles.append(written);
            patchedPaths.append(target);
            struct stat st {};
            if (::fstat(written, &st) != 0) {
                problem = {Failure::MoveIn, target, errno};
                break;
            }
            patchedLeft.append({entry.path, quint64(st.st_ino),
                                fileChangedNs(st)});
            continue;
        }
        if (entry.folder && !entry.existed) {
            int error = journalInjected(options, Step::FolderMade, target);
            if (!error)
                error = root.makeFolder(entry.path, mode_t(entry.mode));
            if (error) {
                problem = {Failure::MoveIn, entry.neededBy, error};
                break;
            }
            touched.add(entry.path);
            reached(Step::FolderMade, renames);
            continue;
        }
        if (entry.folder) {
            int error = journalInjected(options, Step::FolderRemoved, target);
            // Something written into it since the plan (a log of the game)
            // keeps the folder; that is no reason to undo the update.
            if (!error) {
                error = root.removeFolder(entry.path);
                if (error == ENOTEMPTY || error == EEXIST)
                    error = 0;
            }
            if (error) {
                problem = {Failure::Remove, target, error};
                break;
            }
            touched.add(entry.path);
            reached(Step::FolderRemoved, renames);
            continue;
        }
        if (entry.existed) {
            int error = held.backup.makeParents(entry.path);
            if (!error)
                error = journalMoveWithRetries(options, Step::MovedAside, root, held.backup, entry.path, target);
            if (error) {
                problem = {Failure::MoveAside, target, error};
                break;
            }
            touched.add(entry.path);
            touched.addBackup(entry.path);
            reached(Step::MovedAside, ++renames);
        }
        if (entry.staged) {
            const int error = journalMoveWithRetries(options, Step::MovedIn, staging, root, entry.path, target);
            if (error) {
                problem = {Failure::MoveIn, target, error};
                break;
            }
            touched.add(entry.path);
            reached(Step::MovedIn, ++renames);
        }
    }
    if (problem) {
        for (const int fd : std::as_const(patchedFiles))
            ::close(fd);
    } else {
        // The check reads what the page cache holds while the same pages go
        // to the disk: both must be done before the commit point, neither
        // needs the other.
        int error = 0;
        qsizetype failed = -1;
        bool verified = true;
        journalSideBySide(2, [&](qsizetype i) {
            if (i == 0)
                failed = journalSyncAll(held, touched, patchedFiles, &error);
            else
                verified = !options.verify || options.verify(root);
        });
        if (!verified)
            problem = {Failure::Verify, layout.root, 0};
        else if (failed >= 0)
            problem = {Failure::MoveIn, patchedPaths.at(failed), error};
        // Last, after the check: a patched file that another program wrote
        // to or swapped since is no longer what the commit wrote and checked.
        for (qsizetype i = 0; i < patchedLeft.size() && !problem; ++i) {
            const Left &left = patchedLeft.at(i);
            struct stat st {};
            if (root.status(left.path, &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_ino) != left.inode
                || fileChangedNs(st) != left.changedNs)
                problem = {Failure::Verify, patchedPaths.at(i), 0};
        }
    }
    patchedFiles.clear();
    if (!problem) {
        if (const int error = held.work.removeFile(held.recordName))
            problem = {Failure::Remove, layout.record, error};
    }
    // Another volume mounted on the way since the plan: named where it begins.
    if (problem.error == EXDEV && problem.path.startsWith(root.pathOf(QString()) + u'/'))
        problem.path = journalCrossing(root, problem.path.mid(root.pathOf(QString()).size() + 1));
    if (problem) {
        const Outcome undone = journalRollback(layout, held, 0, options);
        Outcome outcome;
        outcome.problem = problem;
        outcome.restored = undone.restored;
        outcome.unrestored = undone.unrestored;
        outcome.lost = undone.lost;
        if (!undone.ok())
            outcome.rollbackProblem = undone.problem;
        return outcome;
    }
    held.work.syncFolder();
    reached(Step::CommitPoint, renames);
    held.work.removeTree(held.savedName);
    held.work.removeTree(held.backupName);
    return {};
}

namespace {

// The rollback on folders already held: by the failed commit itself (which
// never looks its folders up again), or by rollback() below.
Outcome journalRollback(const Layout &layout, JournalHeld &held, int rootError, const Options &options)
{
    // A record being written when the process died never became the record.
    held.work.removeTree(held.temporaryName);
    struct stat recordStat {};
    int recordError = held.work.status(held.recordName, &recordStat);
    // A commit writes its record as a regular file of this user, within the
    // limit. Anything else at its name never was one: with a repair mark it
    // is a record that cannot be trusted (below); without one there is no
    // mark to fall back on, and what never was a record names nothing to
    // undo, so it goes like any leftover.
    if (!recordError && held.markName.isEmpty() && !journalIsOwnRecord(recordStat, options)) {
        recordError = held.work.removeTree(held.recordName);
        if (recordError && !journalIsMissing(recordError))
            return journalFailed(Failure::Remove, layout.record, recordError);
        recordError = ENOENT;
    }
    if (recordError) {
        // Saved bytes without a record: the commit either never began or ended.
        held.work.removeTree(held.savedName);
        QString failedAt;
        const int error = held.work.removeTree(held.backupName, &failedAt);
        return {journalTreeProblem(error, failedAt), {}, 0, {}, {}};
    }

    const JournalRecord record = journalRead(layout, held, options);
    if (!record.refusal.ok()) {
        // What such a record would name is unknown, so nothing is undone.
        // Without a repair mark it stays for a person to look at; with one,
        // it must not block for good: the mark says that only the whole new
        // set mends the tree, and the record goes.
        if (held.markName.isEmpty())
            return record.refusal;
        Outcome outcome;
        outcome.lost.append(record.refusal.problem);
        if (const int error = journalWriteRepairMark(held, outcome.lost, held.root)) {
            outcome.problem = {Failure::RecordWrite, layout.repairMark, error};
            return outcome;
        }
        if (const int error = held.work.removeTree(held.recordName); error && !journalIsMissing(error)) {
            outcome.problem = {Failure::Remove, layout.record, error};
            return outcome;
        }
        held.work.syncFolder();
        held.work.removeTree(held.savedName);
        QString failedAt;
        outcome.problem = journalTreeProblem(held.work.removeTree(held.backupName, &failedAt), failedAt);
        return outcome;
    }
    if (!held.backup.isOpen())
        held.backup = held.work.folder(held.backupName);
    const HeldFolder &root = held.root;

    Outcome outcome;
    JournalTouched touched;
    int undone = 0;
    const auto lose = [&](const QString &target, int error) {
        outcome.lost.append({Failure::Restore, target, error});
    };
    for (auto it = record.entries.crbegin(); it != record.entries.crend(); ++it) {
        const JournalEntry &entry = *it;
        const QString target = journalJoin(layout.root, entry.path);
        touched.add(entry.path);
        struct stat st {};
        int statError = rootError ? rootError : root.status(entry.path, &st);
        if (rootError && journalIsMissing(rootError))
            statError = ENOTDIR; // the whole tree is gone
        // Blocked: a link or a file where a folder of the path was.
        const bool blocked = journalIsBlocked(statError);
        if (statError && !journalIsMissing(statError) && !blocked) {
            outcome.unrestored.append({Failure::Restore, target, statError});
            continue;
        }
        const bool exists = statError == 0;

        if (entry.patched) {
            // Patched where it lies: the saved old bytes go back in. Gone or
            // replaced by something else, it can never be put back.
            if (!exists || !S_ISREG(st.st_mode)) {
                lose(target, blocked ? statError : !exists ? ENOENT : S_ISLNK(st.st_mode) ? ELOOP : EISDIR);
                continue;
            }
            int error = journalInjected(options, Step::Restored, target);
            if (!error)
                error = journalRestoreOldBytes(held, entry);
            if (error == JournalSavedDamaged || error == JournalFileChanged || journalIsBlocked(error)
                || journalIsMissing(error)) {
                lose(target, error == JournalSavedDamaged ? EIO : error == JournalFileChanged ? EMLINK : error);
                continue;
            }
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
                int error = blocked ? statError : root.makeParents(entry.path);
                if (!error) {
                    error = root.makeFolder(entry.path, mode_t(entry.mode));
                    if (error == EEXIST)
                        error = 0;
                }
                if (journalIsBlocked(error)) {
                    lose(target, error);
                    continue;
                }
                if (error) {
                    outcome.unrestored.append({Failure::Restore, target, error});
                    continue;
                }
            }
        } else if (entry.folder) {
            // A folder the commit made goes again, unless something else
            // was put into it meanwhile (or stands in its way now).
            if (exists && S_ISDIR(st.st_mode)) {
                const int error = root.removeFolder(entry.path);
                if (error && error != ENOTEMPTY && error != EEXIST && !journalIsMissing(error)) {
                    if (journalIsBlocked(error))
                        lose(target, error);
                    else
                        outcome.unrestored.append({Failure::Remove, target, error});
                    continue;
                }
            }
        } else {
            struct stat savedStat {};
            const int savedError = held.backup.isOpen() ? held.backup.status(entry.path, &savedStat) : ENOENT;
            if (savedError == ELOOP) {
                lose(target, savedError);
                continue;
            }
            if (savedError && !journalIsMissing(savedError) && savedError != ENOTDIR) {
                outcome.unrestored.append({Failure::Restore, target, savedError});
                continue;
            }
            const bool savedExists = savedError == 0;
            // Existed but not in the backup folder: it was never moved. A new
            // file that is not at its place (nothing there, or its place
            // cannot be reached since a link or a file stands on the way)
            // has nothing to undo either: what stands there now is no
            // business of this rollback.
            const bool needsWork = savedExists || (!entry.existed && exists);
            if (!needsWork) {
                reached(Step::Restored, ++undone);
                continue;
            }
            if (const int injected = journalInjected(options, Step::Restored, target)) {
                outcome.unrestored.append({Failure::Restore, target, injected});
                continue;
            }
            if (blocked) {
                // The old file cannot go back: its place lies behind a link
                // or a file another program put there.
                lose(target, statError);
                continue;
            }
            if (exists) {
                const int error = root.removeFile(entry.path);
                if (error && !journalIsMissing(error)) {
                    if (journalIsBlocked(error))
                        lose(target, error);
                    else
                        outcome.unrestored.append({Failure::Remove, target, error});
                    continue;
                }
            }
            if (savedExists) {
                int error = root.makeParents(entry.path);
                if (!error)
                    error = journalMoveWithRetries(options, std::nullopt, held.backup, root, entry.path, target);
                if (journalIsBlocked(error)) {
                    lose(target, error);
                    continue;
                }
                if (error) {
                    outcome.unrestored.append({Failure::Restore, target, error});
                    continue;
                }
            }
            ++outcome.restored;
        }
        reached(Step::Restored, ++undone);
    }
    // Without a repair mark, a lost entry keeps the record like any other.
    if (!outcome.lost.isEmpty() && held.markName.isEmpty())
        outcome.unrestored.append(outcome.lost);
    if (!outcome.unrestored.isEmpty()) {
        // A mount on the way is named where it begins, for the player to
        // remove; the next start then undoes what it covered.
        const QString rootPrefix = root.pathOf(QString()) + u'/';
        for (Problem &problem : outcome.unrestored) {
            if (journalIsMountedOver(problem.error) && problem.path.startsWith(rootPrefix))
                problem.path = journalCrossing(root, problem.path.mid(rootPrefix.size()));
        }
        outcome.problem = outcome.unrestored.first();
        return outcome;
    }
    if (!outcome.lost.isEmpty()) {
        if (const int error = journalWriteRepairMark(held, outcome.lost, root)) {
            outcome.problem = {Failure::RecordWrite, layout.repairMark, error};
            return outcome;
        }
    }
    journalSyncAll(held, touched);
    if (const int error = held.work.removeFile(held.recordName); error && !journalIsMissing(error)) {
        outcome.problem = {Failure::Remove, layout.record, error};
        return outcome;
    }
    held.work.syncFolder();
    held.work.removeTree(held.savedName);
    QString failedAt;
    const int error = held.work.removeTree(held.backupName, &failedAt);
    outcome.problem = journalTreeProblem(error, failedAt);
    return outcome;
}

} // namespace

Outcome rollback(const Layout &given, const Options &options)
{
    const Layout layout = journalCleaned(given);
    JournalHeld held;
    int rootError = 0;
    held.root = HeldFolder::open(layout.root, HeldFolder::AtPath::FollowLink, &rootError);
    if (const int error = journalHoldWork(layout, &held)) {
        // No work folder: nothing was ever begun here.
        if (journalIsMissing(error))
            return {};
        return journalFailed(error == EINVAL || error == ELOOP ? Failure::UnsafePath : Failure::TreeFolder,
                             journalFolderOf(layout.record), error);
    }
    return journalRollback(layout, held, rootError, options);
}

Problem removeTree(const QString &folder)
{
    const QString path = cleanAbsolutePath(folder);
    if (path.isEmpty() || path == QLatin1String("/"))
        return {Failure::TreeFolder, path, EINVAL};
    int error = 0;
    const HeldFolder parent = HeldFolder::open(journalFolderOf(path), HeldFolder::AtPath::FollowLink, &error);
    if (error)
        return journalIsMissing(error) || error == ENOTDIR ? Problem{} : Problem{Failure::TreeFolder, path, error};
    QString failedAt;
    error = parent.removeTree(journalNameOf(path), &failedAt);
    return journalTreeProblem(error, failedAt);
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

namespace {

// What the lock file says about its holder, in the layout QLockFile uses
// (process number, program name, host name, one per line), so that older
// launchers read a held lock as held.
QByteArray journalLockInfo()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

Lock::Lock(const QString &lockPath, File file)
    : m_path(cleanAbsolutePath(lockPath))
    , m_file(file)
{
}

Lock::~Lock()
{
    release();
}

bool Lock::tryAcquire()
{
    return attempt(false);
}

bool Lock::tryAcquireShared()
{
    return m_file == File::Kept && attempt(true);
}

bool Lock::attempt(bool shared)
{
    if (m_fd >= 0)
        return true;
    m_heldElsewhere = false;
    m_blockedBy.clear();
    int error = 0;
    HeldFolder folder = HeldFolder::open(journalFolderOf(m_path), HeldFolder::AtPath::FollowLink, &error);
    const QString name = journalNameOf(m_path);
    if (error || name.isEmpty())
        return false;
    const auto blocked = [this] {
        m_blockedBy = m_path;
        return false;
    };
    // A few rounds: a holder may release (and remove the file) while we look,
    // and each leftover taken over means another round.
    for (int round = 0; round < 8; ++round) {
        int fd = -1;
        error = folder.openFile(name, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0644, &fd);
        if (error == EEXIST) {
            struct stat seen {};
            error = folder.status(name, &seen);
            if (error == ENOENT)
                continue;
            if (error == EXDEV)
                return blocked();
            if (error)
                return false;
            if (S_ISDIR(seen.st_mode)) {
                // An empty folder holds nothing to lose; one with something
                // in it is the player's to clear.
                error = folder.removeFolder(name);
                if (error && error != ENOENT)
                    return blocked();
                continue;
            }
            if (!S_ISREG(seen.st_mode)) {
                // Not a lock file of anyone's: never opened, only removed.
                error = folder.removeFile(name);
                if (error && error != ENOENT)
                    return blocked();
                continue;
            }
            error = folder.openFile(name, O_RDWR | O_NONBLOCK, 0, &fd);
            if (error == ENOENT || error == ELOOP)
                continue;
            if (error == EACCES || error == EPERM) {
                // Another owner's file that this user cannot even open: no
                // holder of this lock can have it open either.
                error = folder.removeFile(name);
                if (error && error != ENOENT)
                    return blocked();
                continue;
            }
        }
        if (error)
            return false;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        // A file with another name too (a hard link) is someone's file
        // under a second name, never the lock's own: like another owner's
        // file it is never written, only taken over alone, its name at the
        // lock path going so that the other name keeps it as it was.
        const bool foreign = opened.st_uid != ::geteuid() || opened.st_nlink != 1;
        // Another owner's file is only taken over alone: once nobody holds
        // it, it goes, and this user's own takes its place.
        if (::flock(fd, (shared && !foreign ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            const int cause = errno;
            if (cause == EWOULDBLOCK && foreign && shared && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
                // Shared with its holders, whoever made the file.
            } else {
                m_heldElsewhere = cause == EWOULDBLOCK;
                ::close(fd);
                return false;
            }
        } else if (foreign) {
            struct stat now {};
            if (folder.status(name, &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev
                && folder.removeFile(name) != 0) {
                ::close(fd);
                return blocked();
            }
            ::close(fd);
            continue;
        }
        // Only a lock on the file that still stands at the path counts: a
        // holder removes its file on release, and a new one may be there.
        struct stat now {};
        if (folder.status(name, &now) != 0 || now.st_ino != opened.st_ino || now.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        // For people and older launchers; the lock itself is the flock, so a
        // full volume that refuses these bytes changes nothing.
        if (!shared && m_file == File::RemovedOnRelease) {
            const QByteArray info = journalLockInfo();
            // A second name given to it meanwhile holds nothing of anyone's yet.
            if (::fstat(fd, &opened) == 0 && opened.st_nlink == 1 && ::ftruncate(fd, 0) == 0)
                (void)!::pwrite(fd, info.constData(), size_t(info.size()), 0);
        }
        m_fd = fd;
        m_shared = shared;
        m_folder = std::move(folder);
        m_name = name;
        return true;
    }
    return false;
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

bool Lock::share()
{
    if (m_fd < 0 || m_file != File::Kept)
        return false;
    if (m_shared)
        return true;
    if (::flock(m_fd, LOCK_SH) != 0)
        return false;
    m_shared = true;
    return true;
}

void Lock::release()
{
    if (m_fd < 0)
        return;
    // The name goes while the lock is still held, so whoever opened the file
    // meanwhile sees that it no longer stands at the path and starts again.
    struct stat own {};
    struct stat now {};
    if (m_file == File::RemovedOnRelease && ::fstat(m_fd, &own) == 0 && m_folder.status(m_name, &now) == 0
        && now.st_ino == own.st_ino && now.st_dev == own.st_dev)
        m_folder.removeFile(m_name);
    ::close(m_fd);
    m_fd = -1;
    m_shared = false;
    m_folder = HeldFolder();
}

} // namespace ReplaceJournal
