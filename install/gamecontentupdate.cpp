#include "install/gamecontentupdate.h"
#include "install/gamecontentinternal.h"
#include "install/gamecontentscan.h"
#include "install/gamepackageinstall.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QBitArray>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <ctime>
#include <exception>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

using namespace GameContentInternal;

namespace {

[[noreturn]] void raiseCancelled()
{
    raise(QStringLiteral("游戏下载已取消"));
}

qint64 chunkLength(const ContentFileEntry &entry, qsizetype index)
{
    return qMin(entry.size - qint64(index) * GameContentUpdate::ChunkSize, GameContentUpdate::ChunkSize);
}

// The runs of chunks that differ, as byte ranges: what a patch in place
// writes.
QList<ReplaceJournal::ByteRange> changedRanges(const ContentFileEntry &entry, const QBitArray &same)
{
    QList<ReplaceJournal::ByteRange> ranges;
    for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
        if (same.testBit(i))
            continue;
        const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
        const qint64 length = chunkLength(entry, i);
        if (!ranges.isEmpty() && ranges.last().offset + ranges.last().length == offset)
            ranges.last().length += length;
        else
            ranges.append({offset, length});
    }
    return ranges;
}

// Reads exactly `length` bytes at `offset` when the file is open and long
// enough; anything else gives an empty result.
QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    if (!file.isOpen() || file.size() < offset + length || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// Extra room besides the staged files: the record, the saved bytes' file,
// folders, slack; and per staged file.
constexpr qint64 SpareBytes = 1024 * 1024;
qint64 wallClockNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + qint64(now.tv_nsec);
}
constexpr qint64 EntryBytes = 4096;

QString formatSpace(qint64 bytes)
{
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (mib >= 1024.0)
        return QStringLiteral("%1 GB").arg(mib / 1024.0, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(mib, 0, 'f', 1);
}


// Everything one run keeps; local to one call of install().
class UpdateRun
{
public:
    UpdateRun(const QString &gameDirectory, const QString &stateDirectory, const GameContentSource &source,
              const GameContentSource &previousSource, const std::atomic<bool> &cancelled,
              const GameContentUpdate::ProgressFunction &progress, const GameContentUpdate::FetchFunction &fetch,
              const GameContentUpdate::TransferFunction &transfer, int workers)
        : m_game(gameDirectory)
        , m_state(stateDirectory)
        , m_staging(stateDirectory + QLatin1String("/new"))
        , m_blocks(m_staging + QLatin1String("/.tarsenn-blocks"))
        , m_source(source)
        , m_previous(previousSource)
        , m_cancelled(cancelled)
        , m_progress(progress)
        , m_fetch(fetch)
        , m_transfer(transfer)
        , m_workers(workers)
    {
    }

    const QString &stagingDirectory() const { return m_staging; }

    void run(const QString &targetVersion);

private:
    void checkCancelled() const
    {
        if (m_cancelled.load())
            raiseCancelled();
    }
    QByteArray fetch(const GameContentSource &source, const QString &relativePath, qint64 limit,
                     const GameContentUpdate::ByteCountFunction &onBytes = {});
    void takeOverMarker();
    void loadOldManifest(const QString &installedVersion);
    void prefetchAbsentChunks(GameContentScan &scan);
    void prepareFile(GameContentScan &scan, qsizetype index);
    QByteArray obtainChunk(const ContentFileEntry &entry, qsizetype index, bool *downloaded);
    bool readInstalledCopy(const QByteArray &hash, qint64 length, QByteArray *bytes) const;

    const QString m_game;
    const QString m_state;
    const QString m_staging;
    const QString m_blocks;
    const GameContentSource m_source;
    const GameContentSource m_previous;
    const std::atomic<bool> &m_cancelled;
    const GameContentUpdate::ProgressFunction &m_progress;
    const GameContentUpdate::FetchFunction &m_fetch;
    const GameContentUpdate::TransferFunction &m_transfer;
    const int m_workers;

    // A file whose new version is being put together in the staging folder.
    struct StagedFile
    {
        qsizetype index = -1;
        bool existed = false;
        QFileDevice::Permissions permissions;
        QString path;
        // Patched in place: the ranges, and the installed file as hashed.
        QList<ReplaceJournal::ByteRange> patch {};
        quint64 inode = 0;
        qint64 installedSize = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
    };
    QList<StagedFile> m_staged;

    std::unique_ptr<QNetworkAccessManager> m_manager;
    ContentManifest m_target;
    std::optional<ContentManifest> m_old;
    QSet<QByteArray> m_repeatedChunks;
    // Per target file: chunks already fetched into its part file.
    QList<QBitArray> m_prefetched;
    QList<ContentChange> m_changes;
};

QByteArray UpdateRun::fetch(const GameContentSource &source, const QString &relativePath, qint64 limit,
                            const GameContentUpdate::ByteCountFunction &onBytes)
{
    if (m_fetch)
        return m_fetch(source, relativePath, limit);
    return GameContentUpdate::fetchContent(*m_manager, source.baseUrl, relativePath, limit, m_cancelled, onBytes);
}

void UpdateRun::takeOverMarker()
{
    // The marker's name is the launcher's: a link, a pipe, a socket, a device
    // node or an empty folder there holds nothing and goes (a link as a
    // link), so the commit can put the new marker in its place. A folder
    // with something in it is the player's to clear.
    const QString marker = m_game + u'/' + QLatin1String(GameContentUpdate::MarkerFileName);
    const QByteArray native = QFile::encodeName(marker);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    const int removed = S_ISDIR(st.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
    if (removed != 0 && errno != ENOENT)
        raise(occupiedMessage(marker));
}

void UpdateRun::loadOldManifest(const QString &installedVersion)
{
    const QString marker = GameContentUpdate::joinSafePath(m_game, QLatin1String(GameContentUpdate::MarkerFileName));
    struct stat st {};
    // Trusted only as this user's own file: what another user left there
    // says nothing about what is installed.
    if (::lstat(QFile::encodeName(marker).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        try {
            const QByteArray bytes = GameContentUpdate::readFileBounded(marker, GameContentUpdate::ManifestLimit);
            m_old = GameContentUpdate::parseContentManifest(bytes, {}, installedVersion);
        } catch (const GameContentError &) {
            // A damaged or foreign marker only costs the deletions and the
            // reuse of chunks from renamed files; the run goes on without it.
            m_old.reset();
        }
    }
    if (!m_old && !installedVersion.isEmpty() && GameContentUpdate::isValidContentSource(m_previous)) {
        const QByteArray bytes = fetch(m_previous, QStringLiteral("manifest"), GameContentUpdate::ManifestLimit);
        m_old = GameContentUpdate::parseContentManifest(bytes, m_previous.sha256, installedVersion);
    }
}

bool UpdateRun::readInstalledCopy(const QByteArray &hash, qint64 length, QByteArray *bytes) const
{
    if (!m_old)
        return false;
    const auto location = m_old->chunkLocations.constFind(hash);
    if (location == m_old->chunkLocations.constEnd())
        return false;
    QString path;
    try {
        path = GameContentUpdate::joinSafePath(m_game, m_old->files.at(location->file).path);
    } catch (const GameContentError &) {
        return false;
    }
    QFile file(path);
    if (!entryExists(path) || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = readAt(file, qint64(location->chunk) * GameContentUpdate::ChunkSize, length);
    return !bytes->isEmpty() && Sha256::hashHex(*bytes) == hash;
}

// A chunk that the installed file lacks at its own place: from the block
// store, from another installed file, or from the server; always checked.
QByteArray UpdateRun::obtainChunk(const ContentFileEntry &entry, qsizetype i, bool *downloaded)
{
    checkCancelled();
    const QByteArray &hash = entry.chunks.at(i);
    const qint64 length = chunkLength(entry, i);
    QByteArray bytes;
    bool fromStore = false;
    const QString stored = GameContentUpdate::joinSafePath(m_blocks, QString::fromLatin1(hash));
    if (entryExists(stored)) {
        bytes = GameContentUpdate::readFileBounded(stored, length);
        fromStore = true;
    } else if (!readInstalledCopy(hash, length, &bytes)) {
        *downloaded = true;
        const qint64 start = qint64(i) * GameContentUpdate::ChunkSize;
        GameContentUpdate::ByteCountFunction onBytes;
        if (m_transfer)
            onBytes = [&](qint64 held) { m_transfer(entry.path, start + held, entry.size); };
        bytes = fetch(m_source, QLatin1String("objects/") + QString::fromLatin1(hash), length, onBytes);
    }
    if (bytes.size() != length || Sha256::hashHex(bytes) != hash)
        raise(QStringLiteral("游戏内容块 SHA-256 校验失败"));
    // Only a chunk that the target lists again is worth keeping.
    if (!fromStore && m_repeatedChunks.contains(hash)) {
        GameContentUpdate::ensureDirectory(m_blocks);
        GameContentUpdate::writeFileAtomically(stored, bytes);
    }
    return bytes;
}

// Chunks that no file of the installed build holds (by the old manifest)
// must come from the server whatever the hashing finds, so they are fetched
// while the workers still hash, straight into the part files, each checked as
// ever. A chunk listed more than once is fetched once; its other places are
// filled from the block store later.
void UpdateRun::prefetchAbsentChunks(GameContentScan &scan)
{
    m_prefetched.resize(m_target.files.size());
    if (!m_old)
        return;
    QSet<QByteArray> requested;
    for (qsizetype index = 0; index < m_target.files.size(); ++index) {
        const ContentFileEntry &entry = m_target.files.at(index);
        for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
            const QByteArray &hash = entry.chunks.at(i);
            if (m_old->chunkLocations.contains(hash) || requested.contains(hash))
                continue;
            requested.insert(hash);
            checkCancelled();
            const qint64 length = chunkLength(entry, i);
            const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
            GameContentUpdate::ByteCountFunction onBytes;
            if (m_transfer)
                onBytes = [&](qint64 held) { m_transfer(entry.path, offset + held, entry.size); };
            const QByteArray bytes =
                fetch(m_source, QLatin1String("objects/") + QString::fromLatin1(hash), length, onBytes);
            if (bytes.size() != length || Sha256::hashHex(bytes) != hash)
                raise(QStringLiteral("游戏内容块 SHA-256 校验失败"));
            if (m_repeatedChunks.contains(hash)) {
                GameContentUpdate::ensureDirectory(m_blocks);
                GameContentUpdate::writeFileAtomically(
                    GameContentUpdate::joinSafePath(m_blocks, QString::fromLatin1(hash)), bytes);
            }
            if (!writeFullyAt(scan.partFile(index), bytes.constData(), length, offset))
                raise(QStringLiteral("写入游戏更新失败，请检查磁盘空间"));
            QBitArray &done = m_prefetched[index];
            if (done.isEmpty())
                done.resize(entry.chunks.size());
            done.setBit(i);
            if (m_transfer)
                m_transfer(entry.path, offset + length, entry.size);
        }
    }
}

// The installed file was hashed by the scan's workers, which also copy the
// chunks that are still right into its part file; this thread fills in the
// rest, in order, while the workers go on with the next files.
void UpdateRun::prepareFile(GameContentScan &scan, qsizetype index)
{
    checkCancelled();
    const ContentFileEntry &entry = m_target.files.at(index);
    const GameContentScan::Scanned &scanned = scan.scanned(index);
    if (scanned.matches)
        return;

    const QString prepared = GameContentUpdate::joinSafePath(m_staging, entry.path);
    GameContentUpdate::ensureDirectory(parentPath(prepared));
    const int part = scanned.partFd;

    bool downloaded = false;
    auto fill = [&](qsizetype i) {
        const QByteArray bytes = obtainChunk(entry, i, &downloaded);
        const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
        if (!writeFullyAt(part, bytes.constData(), bytes.size(), offset))
            raise(QStringLiteral("写入游戏更新失败，请检查磁盘空间"));
        if (downloaded && m_transfer)
            m_transfer(entry.path, offset + bytes.size(), entry.size);
    };
    const QBitArray &prefetched = m_prefetched.at(index);
    for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
        if (!scanned.same.testBit(i) && !(!prefetched.isEmpty() && prefetched.testBit(i)))
            fill(i);
    }
    // Chunks that changed on disk between the hashing and the copy.
    for (const qsizetype i : scan.copied(index))
        fill(i);
    scan.finish(index, prepared);
    StagedFile staged{index, scanned.existed, scanned.permissions, prepared};
    if (scanned.patch) {
        staged.patch = changedRanges(entry, scanned.same);
        staged.inode = scanned.inode;
        staged.installedSize = scanned.installedSize;
        staged.modifiedNs = scanned.modifiedNs;
        staged.changedNs = scanned.changedNs;
    }
    m_staged.append(staged);
}

void UpdateRun::run(const QString &targetVersion)
{
    rollbackPackageInstall(m_game, m_state);
    GameContentUpdate::rollbackFromRecoveryRecord(m_game, m_state);
    // Files lost to another program: only the full package mends the game.
    if (GameContentUpdate::isRepairNeeded(m_game))
        raise(QStringLiteral("游戏文件不完整，请先修复游戏"));
    // Whatever stands at the staging folder's name is a leftover of this
    // launcher's (or was put into its private state folder): it all goes, a
    // link as a link, never what it points to.
    if (const ReplaceJournal::Problem problem = ReplaceJournal::removeTree(m_staging))
        raise(occupiedMessage(problem.path));
    GameContentUpdate::ensureDirectory(m_staging);
    takeOverMarker();

    m_manager = std::make_unique<QNetworkAccessManager>();
    const QString installedVersion = GameContentUpdate::installedGameVersion(m_game);

    const QByteArray manifestBytes = fetch(m_source, QStringLiteral("manifest"), GameContentUpdate::ManifestLimit);
    m_target = GameContentUpdate::parseContentManifest(manifestBytes, m_source.sha256, targetVersion);
    loadOldManifest(installedVersion);

    // Room for the staged files, before the first chunk is fetched.
    const qint64 needed = GameContentUpdate::stagingSpaceNeeded(m_target, m_old, manifestBytes.size());
    const ReplaceJournal::FreeSpace space = ReplaceJournal::freeSpace(m_state);
    if (needed >= 0 && space.bytes >= 0 && space.bytes < needed)
        raise(QStringLiteral("磁盘空间不足：更新需要 %1，可用 %2；未开始更新")
                  .arg(formatSpace(needed), formatSpace(space.bytes)));

    QSet<QByteArray> seen;
    for (const ContentFileEntry &entry : std::as_const(m_target.files)) {
        for (const QByteArray &hash : entry.chunks) {
            if (seen.contains(hash))
                m_repeatedChunks.insert(hash);
            else
                seen.insert(hash);
        }
    }

    const QString marker = QLatin1String(GameContentUpdate::MarkerFileName);
    const qsizetype fileCount = m_target.files.size();
    {
        // Workers stop and are waited for when this block is left, also by a
        // failure, before anyone removes the staging folder.
        const qint64 scanBeganNs = wallClockNs();
        GameContentScan scan(m_game, m_target.files, m_cancelled, m_workers, m_staging);
        scan.start();
        // The staging folder is private to this run: the marker can wait
        // there from the start. Its flush goes on beside the fetches.
        std::exception_ptr markerFailure;
        std::thread markerWriter([&] {
            try {
                GameContentUpdate::writeFileAtomically(GameContentUpdate::joinSafePath(m_staging, marker),
                                                       manifestBytes);
            } catch (...) {
                markerFailure = std::current_exception();
            }
        });
        const auto joinMarker = qScopeGuard([&] {
            if (markerWriter.joinable())
                markerWriter.join();
        });
        prefetchAbsentChunks(scan);
        for (qsizetype index = 0; index < fileCount; ++index) {
            prepareFile(scan, index);
            ReplaceJournal::prepared(int(index + 1));
            if (m_progress)
                m_progress(int((index + 1) * 100 / fileCount));
        }
        markerWriter.join();
        if (markerFailure)
            std::rethrow_exception(markerFailure);
        for (const StagedFile &staged : std::as_const(m_staged)) {
            scan.finished(staged.index);
            const ContentFileEntry &entry = m_target.files.at(staged.index);
            if (!staged.patch.isEmpty()) {
                // Only a change time from before the scan proves the kept
                // chunks; a file changed just before it is read back whole.
                const bool keptProven = staged.inode != 0
                    && staged.changedNs < scanBeganNs - GameContentUpdate::RecentChangeNs;
                m_changes.append({entry.path, true, true, staged.patch, entry.size, entry.chunks,
                                  keptProven ? staged.inode : 0, keptProven ? staged.changedNs : 0});
                continue;
            }
            // A replaced file keeps its mode, so the program stays executable.
            if (staged.existed)
                QFile::setPermissions(staged.path, staged.permissions);
            m_changes.append({entry.path, staged.existed, true});
        }
    }
    GameContentUpdate::removeTreeWithoutLinks(m_staging + u'/' + QLatin1String(GameContentScan::PartsFolder));
    if (m_transfer)
        m_transfer(QString(), 0, 0);

    const QString stagedVersionFile =
        GameContentUpdate::joinSafePath(m_staging, QLatin1String(GameContentUpdate::VersionFilePath));
    const QString preparedVersion =
        GameContentUpdate::installedGameVersion(entryExists(stagedVersionFile) ? m_staging : m_game);
    if (preparedVersion != targetVersion)
        raise(QStringLiteral("更新文件的实际版本与发布版本不一致"));

    if (m_old) {
        for (const ContentFileEntry &entry : std::as_const(m_old->files)) {
            if (m_target.foldedPaths.contains(foldCase(entry.path)))
                continue;
            if (entryExists(GameContentUpdate::joinSafePath(m_game, entry.path)))
                m_changes.append({entry.path, true, false});
        }
    }

    m_changes.append({marker, entryExists(GameContentUpdate::joinSafePath(m_game, marker)), true});

    // The version file goes last, so the game only reads as updated once every
    // other file is in place.
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        if (m_changes.at(i).path == QLatin1String(GameContentUpdate::VersionFilePath)) {
            m_changes.append(m_changes.takeAt(i));
            break;
        }
    }

    checkCancelled();
    if (GameContentUpdate::installedGameVersion(m_game) != installedVersion)
        raise(QStringLiteral("下载期间已安装游戏版本发生变化"));
    // A patch keeps the chunks the scan found right: the file must still be
    // the one it hashed.
    for (const StagedFile &staged : std::as_const(m_staged)) {
        if (staged.patch.isEmpty())
            continue;
        const QString target = GameContentUpdate::joinSafePath(m_game, m_target.files.at(staged.index).path);
        struct stat st {};
        if (::lstat(QFile::encodeName(target).constData(), &st) != 0 || quint64(st.st_ino) != staged.inode
            || qint64(st.st_size) != staged.installedSize
            || fileModifiedNs(st) != staged.modifiedNs
            || fileChangedNs(st) != staged.changedNs)
            raise(QStringLiteral("准备安装后游戏文件发生变化，请重试"));
    }

    GameContentUpdate::commitPreparedFiles(m_game, m_state, m_staging, m_changes, targetVersion);
}

} // namespace

qint64 GameContentUpdate::stagingSpaceNeeded(const ContentManifest &target,
                                             const std::optional<ContentManifest> &old, qint64 manifestBytes)
{
    if (!old)
        return -1;
    QHash<QString, qsizetype> oldByPath;
    for (qsizetype i = 0; i < old->files.size(); ++i)
        oldByPath.insert(foldCase(old->files.at(i).path), i);
    qint64 needed = SpareBytes + ReplaceJournal::diskUsageOf(manifestBytes) + EntryBytes;
    for (const ContentFileEntry &entry : target.files) {
        const auto found = oldByPath.constFind(foldCase(entry.path));
        if (found == oldByPath.constEnd()) {
            needed += ReplaceJournal::diskUsageOf(entry.size) + EntryBytes;
            continue;
        }
        const ContentFileEntry &before = old->files.at(*found);
        if (before.size == entry.size && before.chunks == entry.chunks)
            continue;
        qint64 written = 0;
        qint64 saved = qMax<qint64>(0, before.size - entry.size);
        for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
            if (i < before.chunks.size() && before.chunks.at(i) == entry.chunks.at(i))
                continue;
            const qint64 offset = qint64(i) * GameContentUpdate::ChunkSize;
            const qint64 length = chunkLength(entry, i);
            written += length;
            saved += qBound<qint64>(0, before.size - offset, length);
        }
        if (GameContentScan::patchesInPlace(written, saved, entry.size))
            needed += ReplaceJournal::diskUsageOf(written) + ReplaceJournal::diskUsageOf(saved)
                + ReplaceJournal::diskUsageOf(qMax<qint64>(0, entry.size - before.size)) + EntryBytes;
        else
            needed += ReplaceJournal::diskUsageOf(entry.size) + EntryBytes;
    }
    return needed;
}

bool GameContentUpdate::localFileMatches(QFile &file, const ContentFileEntry &entry,
                                         const std::atomic<bool> &cancelled)
{
    if (!file.isOpen() || file.size() != entry.size)
        return false;
    for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
        if (cancelled.load())
            raiseCancelled();
        const qint64 length = chunkLength(entry, i);
        const QByteArray bytes = readAt(file, qint64(i) * ChunkSize, length);
        if (bytes.size() != length || Sha256::hashHex(bytes) != entry.chunks.at(i))
            return false;
    }
    return true;
}

InstallResult GameContentUpdate::install(const QString &gameDirectory, const QString &targetVersion,
                                         const GameContentSource &source, const GameContentSource &previousSource,
                                         const std::atomic<bool> &cancelled, const ProgressFunction &progress,
                                         const FetchFunction &fetch, const TransferFunction &transfer, int workers)
{
    QString state;
    std::unique_ptr<UpdateLock> lock;
    // The state folder goes again when the run leaves nothing in it.
    const auto tidy = qScopeGuard([&] {
        lock.reset();
        if (!state.isEmpty())
            ReplaceJournal::removeFolderIfEmpty(state);
    });
    try {
        // A state folder that is refused is not ours to tidy away.
        const QString folder = contentStateDirectory(gameDirectory);
        prepareStateDirectory(gameDirectory, folder);
        state = folder;
        lock = std::make_unique<UpdateLock>(updateLockPath(state));
        if (!lock->tryAcquire())
            raise(lockRefusal(*lock, state, QStringLiteral("写入游戏更新失败，请检查磁盘空间")));
    } catch (const GameContentError &error) {
        return InstallResult::failure(error.message());
    } catch (...) {
        return InstallResult::failure(QStringLiteral("游戏更新失败，请稍后重试"));
    }

    const QString game = QFileInfo(gameDirectory).absoluteFilePath();
    UpdateRun run(game, state, source, previousSource, cancelled, progress, fetch, transfer, workers);
    try {
        run.run(targetVersion);
        removeTreeQuietly(run.stagingDirectory());
        return InstallResult::ok();
    } catch (const GameContentError &error) {
        removeTreeQuietly(run.stagingDirectory());
        return InstallResult::failure(error.message());
    } catch (...) {
        // Nothing may escape into the task's future.
        removeTreeQuietly(run.stagingDirectory());
        return InstallResult::failure(QStringLiteral("游戏更新失败，请稍后重试"));
    }
}
