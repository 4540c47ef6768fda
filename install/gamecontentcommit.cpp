#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"
#include "install/gamepackageinstall.h"
#include "install/archiveinstaller.h"
#include "platform/replacejournal.h"
#include "platform/sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace GameContentInternal;

namespace {

const QString kRecordName = QStringLiteral("pending.json");

ReplaceJournal::Layout contentJournalLayout(const QString &gameDirectory, const QString &stateDirectory,
                                            const QString &stagingDirectory)
{
    return {gameDirectory, stagingDirectory, stateDirectory + QLatin1String("/old"),
            stateDirectory + QLatin1Char('/') + kRecordName,
            stateDirectory + QLatin1Char('/') + QLatin1String(GameContentUpdate::RepairMarkName)};
}

// Patched files whose written chunks, read back through the commit's hold on
// the game folder, are not the new build's: empty when all are. The chunks a
// patch keeps were hashed by the scan in this same file (inode), and the
// journal wrote only into it while it was still untouched since (its change
// time), so they need no second reading.
QString firstPatchedMismatch(const HeldFolder &game, const QList<ContentChange> &changes)
{
    struct Chunk
    {
        int fd = -1;
        qint64 offset = 0;
        qint64 length = 0;
        QByteArray hash;
        qsizetype change = 0;
    };
    QList<Chunk> chunks;
    QList<int> opened;
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : std::as_const(opened))
            ::close(fd);
    });
    qsizetype wrong = -1;
    for (qsizetype i = 0; i < changes.size() && wrong < 0; ++i) {
        const ContentChange &change = changes.at(i);
        if (change.patch.isEmpty())
            continue;
        int fd = -1;
        struct stat st {};
        if (game.openFile(change.path, O_RDONLY | O_NONBLOCK, 0, &fd) != 0 || ::fstat(fd, &st) != 0
            || !S_ISREG(st.st_mode) || st.st_nlink != 1 || qint64(st.st_size) != change.size
            || (change.inode != 0 && quint64(st.st_ino) != change.inode)
            || change.chunks.size() != (change.size + GameContentUpdate::ChunkSize - 1) / GameContentUpdate::ChunkSize) {
            if (fd >= 0)
                ::close(fd);
            wrong = i;
            break;
        }
        opened.append(fd);
        // Every chunk a written range touches; every chunk of a file whose
        // kept chunks were not checked in a named file.
        const QList<ReplaceJournal::ByteRange> whole{{0, change.size}};
        for (const ReplaceJournal::ByteRange &range : change.inode != 0 ? change.patch : whole) {
            const qsizetype first = qsizetype(range.offset / GameContentUpdate::ChunkSize);
            const qsizetype last = qsizetype((range.offset + range.length + GameContentUpdate::ChunkSize - 1)
                                             / GameContentUpdate::ChunkSize);
            for (qsizetype c = first; c < last && c < change.chunks.size(); ++c) {
                const qint64 offset = qint64(c) * GameContentUpdate::ChunkSize;
                if (!chunks.isEmpty() && chunks.last().change == i && chunks.last().offset >= offset)
                    continue;
                chunks.append({fd, offset, qMin(GameContentUpdate::ChunkSize, change.size - offset),
                               change.chunks.at(c), i});
            }
        }
    }
    if (wrong >= 0)
        return changes.at(wrong).path;
    // Just written: read from the page cache, on every processor.
    std::atomic<qsizetype> first{std::numeric_limits<qsizetype>::max()};
    QtConcurrent::blockingMap(chunks, [&first](const Chunk &chunk) {
        if (first.load() <= chunk.change)
            return;
        thread_local QByteArray buffer;
        buffer.resize(GameContentUpdate::ChunkSize);
        if (!readFullyAt(chunk.fd, buffer.data(), chunk.length, chunk.offset)
            || Sha256::hashHex(QByteArrayView(buffer.constData(), chunk.length)) != chunk.hash) {
            qsizetype seen = first.load();
            while (chunk.change < seen && !first.compare_exchange_weak(seen, chunk.change)) {
            }
        }
    });
    const qsizetype index = first.load();
    return index < changes.size() ? changes.at(index).path : QString();
}

ReplaceJournal::Options contentJournalOptions()
{
    ReplaceJournal::Options options;
    options.acceptPath = [](const QString &path) {
        return path == QLatin1String(GameContentUpdate::MarkerFileName) || GameContentUpdate::isUpdatablePath(path);
    };
    options.caseFoldedPaths = true;
    options.recordLimit = GameContentUpdate::RecoveryRecordLimit;
    return options;
}

QString relativeBelow(const QString &root, const QString &path)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// Entries another program deleted or replaced during the commit: the rest
// is undone, the game is marked for repair.
[[noreturn]] void raiseLost(const ReplaceJournal::Outcome &outcome, const ReplaceJournal::Layout &layout)
{
    raise(QStringLiteral("更新期间游戏文件被其他程序删除或替换：%1；其余更改已撤销，请修复游戏")
              .arg(relativeBelow(layout.root, outcome.lost.first().path)));
}

[[noreturn]] void raiseJournalProblem(const ReplaceJournal::Problem &problem, const ReplaceJournal::Layout &layout)
{
    using ReplaceJournal::Failure;
    const QString replaceFailed = QStringLiteral("无法替换游戏文件，请确认游戏已关闭：%1");
    // Another volume mounted inside the game folder: never written across.
    if (problem.error == EXDEV)
        raise(otherMountMessage(problem.path));
    switch (problem.failure) {
    case Failure::PlanChanged:
    case Failure::RecordPending:
        raise(QStringLiteral("准备安装后游戏文件发生变化，请重试"));
    case Failure::UnsafePath:
        raise(QStringLiteral("游戏更新文件不安全：%1").arg(relativeBelow(layout.root, problem.path)));
    case Failure::RecordTooLarge:
        raise(QStringLiteral("游戏更新恢复记录过大"));
    case Failure::RecordWrite:
        if (ReplaceJournal::isOutOfSpace(problem.error))
            raise(QStringLiteral("写入游戏更新失败，请检查磁盘空间"));
        raise(QStringLiteral("无法写入游戏更新文件：%1").arg(problem.path));
    case Failure::MoveAside:
    case Failure::MoveIn:
    case Failure::Restore:
        // Another program deleted the file, or put a link or a file on its way.
        if (problem.error == ENOENT && problem.failure == Failure::MoveAside)
            raise(QStringLiteral("准备安装后游戏文件发生变化，请重试"));
        if (problem.error == ELOOP || problem.error == ENOTDIR)
            raise(QStringLiteral("游戏更新文件不安全：%1").arg(relativeBelow(layout.root, problem.path)));
        // Named by where the old file was going.
        if (problem.failure == Failure::MoveAside)
            raise(replaceFailed.arg(layout.backup + QLatin1Char('/') + relativeBelow(layout.root, problem.path)));
        // Patching a file in place can grow it.
        if (ReplaceJournal::isOutOfSpace(problem.error))
            raise(QStringLiteral("写入游戏更新失败，请检查磁盘空间"));
        raise(replaceFailed.arg(problem.path));
    case Failure::Verify:
        raise(QStringLiteral("安装后无法验证游戏主程序和版本"));
    case Failure::Remove:
        raise(QStringLiteral("无法移除游戏文件：%1").arg(problem.path));
    case Failure::RecordDamaged:
        raise(QStringLiteral("游戏更新恢复记录损坏"));
    case Failure::RecordInvalid:
        raise(QStringLiteral("游戏更新恢复记录包含无效路径"));
    case Failure::TreeFile:
    case Failure::TreeFolder:
        // What stays in the private state folder is not the launcher's own
        // (another user's): the player is told what to remove.
        raise(occupiedMessage(problem.path));
    case Failure::None:
        break;
    }
    raise(QStringLiteral("无法清理游戏更新暂存目录"));
}

} // namespace

void GameContentUpdate::commitPreparedFiles(const QString &gameDirectory, const QString &stateDirectory,
                                            const QString &stagingDirectory, const QList<ContentChange> &changes,
                                            const QString &targetVersion)
{
    checkDirectorySafe(stateDirectory);
    const ReplaceJournal::Layout layout = contentJournalLayout(gameDirectory, stateDirectory, stagingDirectory);

    QList<ReplaceJournal::Change> planned;
    planned.reserve(changes.size());
    for (const ContentChange &change : changes) {
        // The update's own path rules (no links, no folders where files go)
        // before the journal's.
        const QString target = joinSafePath(gameDirectory, change.path);
        if (entryExists(target) != change.existed
            || (change.staged && !entryExists(joinSafePath(stagingDirectory, change.path))))
            raise(QStringLiteral("准备安装后游戏文件发生变化，请重试"));
        planned.append({change.path, change.existed, change.staged, false, change.patch, change.size,
                        change.inode, change.changedNs});
    }

    ReplaceJournal::Options options = contentJournalOptions();
    QString mismatch;
    // Read through the commit's own hold on the game folder, like every move.
    options.verify = [&](const HeldFolder &game) {
        struct stat st {};
        QByteArray version;
        if (game.status(QLatin1String(ExecutablePath), &st) != 0 || !S_ISREG(st.st_mode)
            || game.readFile(QLatin1String(VersionFilePath), VersionFileLimit, &version) != 0
            || ::stripVersionPrefix(QString::fromUtf8(version)) != targetVersion)
            return false;
        mismatch = firstPatchedMismatch(game, changes);
        return mismatch.isEmpty();
    };
    const ReplaceJournal::Outcome outcome = ReplaceJournal::commit(layout, planned, options);
    if (outcome.rollbackProblem)
        raiseJournalProblem(outcome.rollbackProblem, layout);
    if (!outcome.lost.isEmpty())
        raiseLost(outcome, layout);
    // A patched file written by another program after the check names it too.
    if (outcome.problem.failure == ReplaceJournal::Failure::Verify && mismatch.isEmpty()
        && outcome.problem.path != layout.root)
        mismatch = relativeBelow(layout.root, outcome.problem.path);
    if (outcome.problem.failure == ReplaceJournal::Failure::Verify && !mismatch.isEmpty())
        raise(QStringLiteral("更新后的游戏文件与发布内容不一致：%1；更新已撤销，请重试").arg(mismatch));
    if (outcome.problem)
        raiseJournalProblem(outcome.problem, layout);
}

void GameContentUpdate::rollbackFromRecoveryRecord(const QString &gameDirectory, const QString &stateDirectory)
{
    checkDirectorySafe(stateDirectory);
    const ReplaceJournal::Layout layout = contentJournalLayout(gameDirectory, stateDirectory,
                                                               stateDirectory + QLatin1String("/new"));
    // Entries that are gone for good end in the repair mark, not here.
    const ReplaceJournal::Outcome outcome = ReplaceJournal::rollback(layout, contentJournalOptions());
    if (outcome.problem)
        raiseJournalProblem(outcome.problem, layout);
}

bool GameContentUpdate::isRepairNeeded(const QString &gameDirectory)
{
    return entryExists(contentStateDirectory(gameDirectory) + QLatin1Char('/') + QLatin1String(RepairMarkName));
}

bool GameContentUpdate::isRecoveryPending(const QString &gameDirectory)
{
    // An interrupted full package install leaves the game just as unusable.
    return entryExists(contentStateDirectory(gameDirectory) + QLatin1Char('/') + kRecordName)
        || isPackageInstallPending(gameDirectory);
}

InstallResult GameContentUpdate::recoverInterruptedUpdate(const QString &gameDirectory)
{
    if (!isRecoveryPending(gameDirectory))
        return InstallResult::ok();
    try {
        const QString state = contentStateDirectory(gameDirectory);
        prepareStateDirectory(gameDirectory, state);
        {
            UpdateLock lock(updateLockPath(state));
            if (!lock.tryAcquire())
                raise(lockRefusal(lock, state, QStringLiteral("写入游戏更新失败，请检查磁盘空间")));
            rollbackPackageInstall(gameDirectory, state);
            rollbackFromRecoveryRecord(gameDirectory, state);
            removeTreeQuietly(state + QLatin1String("/new"));
            removeTreeQuietly(state + QLatin1String("/install-new"));
        }
        ReplaceJournal::removeFolderIfEmpty(state);
        return InstallResult::ok();
    } catch (const GameContentError &error) {
        return InstallResult::failure(error.message());
    } catch (...) {
        return InstallResult::failure(QStringLiteral("无法恢复上次中断的游戏更新"));
    }
}

void GameContentUpdate::recordInstalledContent(const QString &gameDirectory, const QString &installedVersion,
                                               const GameContentSource &source,
                                               const std::atomic<bool> *cancelled) noexcept
{
    if (!isValidContentSource(source))
        return;
    try {
        const std::atomic<bool> never{false};
        QByteArray manifest;
        {
            QNetworkAccessManager manager;
            manifest = fetchContent(manager, source.baseUrl, QStringLiteral("manifest"), ManifestLimit,
                                    cancelled ? *cancelled : never);
        }
        parseContentManifest(manifest, source.sha256, installedVersion);

        const QString state = contentStateDirectory(gameDirectory);
        prepareStateDirectory(gameDirectory, state);
        // The state folder was only needed for the lock.
        const auto tidy = qScopeGuard([&] { ReplaceJournal::removeFolderIfEmpty(state); });
        // Same lock rules as the run: a marker write must never break an
        // update that another launcher is still doing.
        UpdateLock lock(updateLockPath(state));
        if (!lock.tryAcquire())
            return;
        if (isRecoveryPending(gameDirectory) || installedGameVersion(gameDirectory) != installedVersion)
            return;
        writeFileAtomically(joinSafePath(gameDirectory, QLatin1String(MarkerFileName)), manifest);
    } catch (...) {
    }
}
