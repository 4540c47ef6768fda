#include "install/gamecontentscan.h"

#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"
#include "platform/replacejournal.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QFile>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace GameContentInternal;

namespace {

// A file is hashed in ranges of this many chunks, so that one file spreads
// over the workers too, and a worker that the system holds back (a busy
// machine) leaves a short tail.
constexpr qsizetype ScanRangeChunks = 8;
// Copies and hand-overs come before further hashing: the update's thread
// waits for them in manifest order.
constexpr int ScanPriority = 0;
constexpr int StagingPriority = 1;
constexpr unsigned long ScanWaitMs = 100;


// The same file, untouched: a write, a cut or a time change moves the change
// time.
bool scanSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && fileModifiedNs(a) == fileModifiedNs(b) && fileChangedNs(a) == fileChangedNs(b);
}

qint64 scanChunkLength(const ContentFileEntry &entry, qsizetype index)
{
    return qMin(entry.size - qint64(index) * GameContentUpdate::ChunkSize, GameContentUpdate::ChunkSize);
}

const QString MsgScanCancelled = QStringLiteral("游戏下载已取消");
const QString MsgScanUnreadable = QStringLiteral("无法读取本地游戏文件：%1");
const QString MsgScanCreate = QStringLiteral("无法创建游戏更新文件：%1");
const QString MsgScanWrite = QStringLiteral("写入游戏更新失败，请检查磁盘空间");
const QString MsgScanSave = QStringLiteral("无法保存准备好的游戏文件");

} // namespace

struct GameContentScan::State
{
    struct Slot
    {
        Scanned result;
        qint64 installedSize = -1;
        int rangesLeft = 0;
        bool scanned = false;
        int copiesLeft = 0;
        bool copiedDone = false;
        QList<qsizetype> late;
        bool finishedDone = false;
        bool stopped = false; // cancelled or stopped before the work was done
        QString error;
        QByteArray partPath;
        // Every range saw the same single-link file, unchanged.
        bool identitySeen = false;
        bool identityStable = true;
        quint64 device = 0;
        qint64 links = 0;
    };

    State(const QString &gameDirectory, const QList<ContentFileEntry> &entries, const std::atomic<bool> &cancel,
          const QString &staging)
        : game(gameDirectory)
        , stagingDirectory(staging)
        , files(entries)
        , cancelled(cancel)
        , fileSlots(size_t(entries.size()))
    {
    }

    bool halted() const { return stop.load() || cancelled.load(); }

    // Opens the installed file for reading; -1 when it is not there or not
    // readable (error says which).
    int openInstalled(const ContentFileEntry &entry, bool *existed, QFileDevice::Permissions *permissions,
                      QString *error) const
    {
        QString path;
        try {
            path = GameContentUpdate::joinSafePath(game, entry.path);
        } catch (const GameContentError &failure) {
            *error = failure.message();
            return -1;
        }
        *existed = entryExists(path);
        if (!*existed)
            return -1;
        // Non-blocking, so that a pipe at the path cannot stall the run; only
        // a regular file can be read as one.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            *error = MsgScanUnreadable.arg(entry.path);
            return -1;
        }
        if (permissions)
            *permissions = QFile::permissions(path);
        return fd;
    }

    // The part file of file index, made on first use; the caller holds the
    // lock. -1 with *error set when it cannot be made.
    int openPartLocked(qsizetype index, QString *error)
    {
        Slot &slot = fileSlots.at(size_t(index));
        if (slot.result.partFd >= 0)
            return slot.result.partFd;
        // A folder of its own below the staging folder (no manifest path
        // starts with ".tarsenn-"), named by the file's index.
        const QByteArray partPath = QFile::encodeName(stagingDirectory + u'/' + QLatin1String(PartsFolder) + u'/'
                                                      + QString::number(index));
        const int fd = ::open(partPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            *error = ReplaceJournal::isOutOfSpace(errno) ? MsgScanWrite : MsgScanCreate.arg(files.at(index).path);
            return -1;
        }
        slot.result.partFd = fd;
        slot.partPath = partPath;
        return fd;
    }

    void scanRange(qsizetype index, qsizetype first, qsizetype last);
    void copyRange(qsizetype index, qsizetype first, qsizetype last);
    void finishFile(qsizetype index, const QString &target);
    // Called by the range that completes the file's hashing, without the lock.
    void afterScan(qsizetype index);

    template <typename Ready>
    Slot &waitFor(qsizetype index, Ready ready)
    {
        Slot &slot = fileSlots.at(size_t(index));
        QMutexLocker locker(&mutex);
        while (!ready(slot) && slot.error.isEmpty() && !slot.stopped) {
            if (cancelled.load())
                raise(MsgScanCancelled);
            changed.wait(&mutex, ScanWaitMs);
        }
        if (!slot.error.isEmpty())
            raise(slot.error);
        if (!ready(slot))
            raise(MsgScanCancelled);
        return slot;
    }

    const QString game;
    const QString stagingDirectory;
    const QList<ContentFileEntry> &files;
    const std::atomic<bool> &cancelled;
    std::atomic<bool> stop{false};
    QMutex mutex;
    QWaitCondition changed;
    std::vector<Slot> fileSlots;
    QThreadPool pool;
};

void GameContentScan::State::scanRange(qsizetype index, qsizetype first, qsizetype last)
{
    const ContentFileEntry &entry = files.at(index);
    Slot &slot = fileSlots.at(size_t(index));
    bool existed = false;
    QFileDevice::Permissions permissions;
    QString error;
    bool stopped = halted();
    qint64 size = -1;
    QList<qsizetype> same;
    struct stat st {};
    bool statted = false;
    if (!stopped) {
        const int fd = openInstalled(entry, &existed, first == 0 ? &permissions : nullptr, &error);
        if (fd >= 0) {
            statted = ::fstat(fd, &st) == 0;
            size = statted ? qint64(st.st_size) : -1;
            QByteArray buffer(GameContentUpdate::ChunkSize, Qt::Uninitialized);
            for (qsizetype i = first; i < last; ++i) {
                if (halted()) {
                    stopped = true;
                    break;
                }
                const qint64 length = scanChunkLength(entry, i);
                const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
                if (size < offset + length || !readFullyAt(fd, buffer.data(), length, offset))
                    continue;
                if (Sha256::hashHex(QByteArrayView(buffer.constData(), length)) == entry.chunks.at(i))
                    same.append(i);
            }
            // Still the file this range began with, untouched meanwhile?
            struct stat after {};
            if (statted && (::fstat(fd, &after) != 0 || !scanSameFile(st, after)))
                statted = false;
            ::close(fd);
        }
    }

    bool last_ = false;
    {
        QMutexLocker locker(&mutex);
        for (const qsizetype i : std::as_const(same))
            slot.result.same.setBit(i);
        if (!statted) {
            slot.identityStable = false;
        } else if (!slot.identitySeen) {
            slot.identitySeen = true;
            slot.result.inode = quint64(st.st_ino);
            slot.result.installedSize = qint64(st.st_size);
            slot.result.modifiedNs = fileModifiedNs(st);
            slot.result.changedNs = fileChangedNs(st);
            slot.device = quint64(st.st_dev);
            slot.links = qint64(st.st_nlink);
        } else if (slot.device != quint64(st.st_dev) || slot.result.inode != quint64(st.st_ino)
                   || slot.result.installedSize != qint64(st.st_size) || slot.result.modifiedNs != fileModifiedNs(st)
                   || slot.result.changedNs != fileChangedNs(st)) {
            slot.identityStable = false;
        }
        if (first == 0) {
            slot.result.existed = existed;
            slot.result.permissions = permissions;
            slot.installedSize = size;
        }
        if (!error.isEmpty() && slot.error.isEmpty())
            slot.error = error;
        if (stopped)
            slot.stopped = true;
        last_ = --slot.rangesLeft == 0;
        changed.wakeAll();
    }
    if (last_)
        afterScan(index);
}

void GameContentScan::State::afterScan(qsizetype index)
{
    const ContentFileEntry &entry = files.at(index);
    Slot &slot = fileSlots.at(size_t(index));
    {
        QMutexLocker locker(&mutex);
        if (!slot.error.isEmpty() || slot.stopped)
            return;
        slot.result.matches = slot.result.existed && slot.installedSize == entry.size
            && slot.result.same.count(true) == entry.chunks.size();
        if (slot.result.matches || stagingDirectory.isEmpty()) {
            slot.scanned = true;
            slot.copiedDone = true;
            changed.wakeAll();
            return;
        }
    }

    QMutexLocker locker(&mutex);
    slot.scanned = true;
    // The update's thread may have made the part file already, for chunks it
    // fetched while the file was being hashed.
    const int fd = openPartLocked(index, &slot.error);
    if (fd < 0) {
        changed.wakeAll();
        return;
    }

    // Patched in place when little changes: the part file gets the new size
    // and only the chunks that differ; nothing is copied.
    if (slot.result.existed && slot.identityStable && slot.identitySeen && slot.links == 1) {
        qint64 written = 0;
        qint64 saved = qMax<qint64>(0, slot.result.installedSize - entry.size);
        for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
            if (slot.result.same.testBit(i))
                continue;
            const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
            const qint64 length = scanChunkLength(entry, i);
            written += length;
            saved += qBound<qint64>(0, slot.result.installedSize - offset, length);
        }
        // Some chunk must differ: a file that only gets shorter is copied.
        if (GameContentScan::patchesInPlace(written, saved, entry.size)) {
            if (::ftruncate(fd, off_t(entry.size)) != 0) {
                slot.error = ReplaceJournal::isOutOfSpace(errno) ? MsgScanWrite : MsgScanCreate.arg(entry.path);
            } else {
                slot.result.patch = true;
                slot.copiedDone = true;
            }
            changed.wakeAll();
            return;
        }
    }

    // One copy task per range that holds a chunk still right.
    QList<QPair<qsizetype, qsizetype>> ranges;
    for (qsizetype first = 0; first < entry.chunks.size(); first += ScanRangeChunks) {
        const qsizetype last = qMin(first + ScanRangeChunks, entry.chunks.size());
        for (qsizetype i = first; i < last; ++i) {
            if (slot.result.same.testBit(i)) {
                ranges.append({first, last});
                break;
            }
        }
    }
    slot.copiesLeft = int(ranges.size());
    slot.copiedDone = ranges.isEmpty();
    for (const auto &range : std::as_const(ranges))
        pool.start([this, index, range] { copyRange(index, range.first, range.second); }, StagingPriority);
    changed.wakeAll();
}

void GameContentScan::State::copyRange(qsizetype index, qsizetype first, qsizetype last)
{
    const ContentFileEntry &entry = files.at(index);
    Slot &slot = fileSlots.at(size_t(index));
    QList<qsizetype> wanted;
    int partFd = -1;
    {
        QMutexLocker locker(&mutex);
        partFd = slot.result.partFd;
        for (qsizetype i = first; i < last; ++i) {
            if (slot.result.same.testBit(i))
                wanted.append(i);
        }
    }

    QList<qsizetype> late;
    QString error;
    bool stopped = false;
    bool existed = false;
    QString ignored;
    const int fd = halted() ? -1 : openInstalled(entry, &existed, nullptr, &ignored);
    if (fd < 0) {
        stopped = halted();
        late = wanted; // gone meanwhile: fetched like the others
    } else {
        QByteArray buffer(GameContentUpdate::ChunkSize, Qt::Uninitialized);
        for (const qsizetype i : std::as_const(wanted)) {
            if (halted()) {
                stopped = true;
                break;
            }
            const qint64 length = scanChunkLength(entry, i);
            const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
            // Hashed again as it is copied: what goes into the part file is
            // what was checked, whatever happened to the file meanwhile.
            if (!readFullyAt(fd, buffer.data(), length, offset)
                || Sha256::hashHex(QByteArrayView(buffer.constData(), length)) != entry.chunks.at(i)) {
                late.append(i);
                continue;
            }
            if (!writeFullyAt(partFd, buffer.constData(), length, offset)) {
                error = MsgScanWrite;
                break;
            }
        }
        ::close(fd);
    }

    QMutexLocker locker(&mutex);
    slot.late.append(late);
    if (!error.isEmpty() && slot.error.isEmpty())
        slot.error = error;
    if (stopped)
        slot.stopped = true;
    if (--slot.copiesLeft == 0)
        slot.copiedDone = true;
    changed.wakeAll();
}

void GameContentScan::State::finishFile(qsizetype index, const QString &target)
{
    Slot &slot = fileSlots.at(size_t(index));
    int fd = -1;
    QByteArray partPath;
    bool patch = false;
    {
        QMutexLocker locker(&mutex);
        fd = slot.result.partFd;
        slot.result.partFd = -1;
        partPath = slot.partPath;
        patch = slot.result.patch;
    }
    QString error;
    // Flushed before it can be moved into the game, like any saved file; a
    // volume that fills up only now says so here. A patch is only read from:
    // the commit flushes the file it writes into.
    if (!patch && ::fdatasync(fd) != 0 && ReplaceJournal::isOutOfSpace(errno))
        error = MsgScanWrite;
    if (::close(fd) != 0 && error.isEmpty())
        error = ReplaceJournal::isOutOfSpace(errno) ? MsgScanWrite : MsgScanSave;
    if (error.isEmpty() && ::rename(partPath.constData(), QFile::encodeName(target).constData()) != 0)
        error = MsgScanSave;

    QMutexLocker locker(&mutex);
    if (!error.isEmpty() && slot.error.isEmpty())
        slot.error = error;
    slot.finishedDone = true;
    changed.wakeAll();
}

bool GameContentScan::patchesInPlace(qint64 written, qint64 saved, qint64 size)
{
    // Beyond half of the file a whole new copy costs about the same.
    return written > 0 && (written + saved) * 2 <= size;
}

GameContentScan::GameContentScan(const QString &gameDirectory, const QList<ContentFileEntry> &files,
                                 const std::atomic<bool> &cancelled, int workers, const QString &stagingDirectory)
    : d(std::make_unique<State>(gameDirectory, files, cancelled, stagingDirectory))
{
    const int cores = qMax(1, QThread::idealThreadCount());
    d->pool.setMaxThreadCount(workers > 0 ? qMin(workers, cores) : cores);
}

GameContentScan::~GameContentScan()
{
    d->stop.store(true);
    d->pool.clear();
    d->pool.waitForDone();
    for (State::Slot &slot : d->fileSlots) {
        if (slot.result.partFd >= 0)
            ::close(slot.result.partFd);
    }
}

void GameContentScan::start()
{
    if (!d->stagingDirectory.isEmpty())
        GameContentUpdate::ensureDirectory(d->stagingDirectory + u'/' + QLatin1String(PartsFolder));
    for (qsizetype index = 0; index < d->files.size(); ++index) {
        const ContentFileEntry &entry = d->files.at(index);
        State::Slot &slot = d->fileSlots.at(size_t(index));
        slot.result.same.resize(entry.chunks.size());
        slot.rangesLeft = int(qMax<qsizetype>(1, (entry.chunks.size() + ScanRangeChunks - 1) / ScanRangeChunks));
    }
    for (qsizetype index = 0; index < d->files.size(); ++index) {
        const qsizetype chunks = d->files.at(index).chunks.size();
        qsizetype first = 0;
        do {
            const qsizetype last = qMin(first + ScanRangeChunks, chunks);
            d->pool.start([state = d.get(), index, first, last] { state->scanRange(index, first, last); },
                          ScanPriority);
            first = last;
        } while (first < chunks);
    }
}

int GameContentScan::partFile(qsizetype index)
{
    QString error;
    QMutexLocker locker(&d->mutex);
    const int fd = d->openPartLocked(index, &error);
    if (fd < 0)
        raise(error);
    return fd;
}

const GameContentScan::Scanned &GameContentScan::scanned(qsizetype index)
{
    return d->waitFor(index, [](const State::Slot &slot) { return slot.scanned; }).result;
}

QList<qsizetype> GameContentScan::copied(qsizetype index)
{
    State::Slot &slot = d->waitFor(index, [](const State::Slot &s) { return s.copiedDone; });
    QMutexLocker locker(&d->mutex);
    QList<qsizetype> late = std::move(slot.late);
    slot.late.clear();
    std::sort(late.begin(), late.end());
    return late;
}

void GameContentScan::finish(qsizetype index, const QString &target)
{
    d->pool.start([state = d.get(), index, target] { state->finishFile(index, target); }, StagingPriority);
}

void GameContentScan::finished(qsizetype index)
{
    d->waitFor(index, [](const State::Slot &slot) { return slot.finishedDone; });
}

QList<qsizetype> GameContentCheck::changedFiles(const QString &gameDirectory, const ContentManifest &manifest,
                                                const std::atomic<bool> &cancelled, int workers)
{
    GameContentScan scan(gameDirectory, manifest.files, cancelled, workers);
    scan.start();
    QList<qsizetype> changed;
    for (qsizetype index = 0; index < manifest.files.size(); ++index) {
        if (!scan.scanned(index).matches)
            changed.append(index);
    }
    return changed;
}
