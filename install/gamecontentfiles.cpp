/*
 * Carries the file-system rules of the content update, together with its error type and shared
 * helpers. Paths are built by joinSafePath, which refuses links and segments that climb, and reads
 * and writes turn their failures into messages for the player. The state folder stands beside the
 * game folder and is vetted by prepareStateDirectory before use. Failures are thrown through
 * raise; removeTreeQuietly is the variant for callers that must not see an exception.
 */
#include "install/archiveinstaller.h"
#include "install/gamecontentinternal.h"
#include "install/gamecontenttesthooks.h"
#include "install/gamecontentupdate.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace GameContentInternal;

// --- error type and internal helpers ---------------------------------------

GameContentError::GameContentError(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
{
}

namespace GameContentInternal {

void raise(const QString &message)
{
    throw GameContentError(message);
}

bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString parentPath(const QString &path)
{
    // "/a/b" gives "/a". A slash at index 0, as in "/a", or none at all gives the root, so the
    // result is never empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString foldCase(const QString &path)
{
    return path.toCaseFolded();
}

QString occupiedMessage(const QString &path)
{
    return occupiedPathMessage(path);
}

QString otherMountMessage(const QString &path)
{
    return QStringLiteral("%1 位于另一个磁盘或挂载点上，启动器不会跨越它写入游戏文件；请移除该挂载后重试")
        .arg(QDir::toNativeSeparators(path));
}

// The causes go from the most certain to the least: a holder or a blocking path is known from the
// lock itself, while a full volume is only inferred from the disk once neither applies.
QString lockRefusal(const UpdateLock &lock, const QString &stateDirectory, const QString &diskFull)
{
    if (lock.heldElsewhere())
        return QStringLiteral("游戏更新正在由另一个启动器处理");
    if (!lock.blockedBy().isEmpty())
        return occupiedMessage(lock.blockedBy());
    // A lock file that cannot even be written means a full volume, or a
    // folder this user may not write.
    if (ReplaceJournal::isVolumeFull(stateDirectory))
        return diskFull;
    return QStringLiteral("无法写入游戏更新文件：%1").arg(lock.path());
}

} // namespace GameContentInternal

void GameContentTestHooks::setHook(Hook hook)
{
    if (!hook) {
        ReplaceJournal::setStepHook({});
        return;
    }
    // The commit's renames and the rollback's entries, counted as before the
    // commit moved into the shared journal.
    ReplaceJournal::setStepHook([hook = std::move(hook)](ReplaceJournal::Step step, int count) {
        // Writing the record is reported as move 0, so a test can stop between the record and the
        // first rename. The three kinds of move share one step and pass the journal's count on.
        switch (step) {
        case ReplaceJournal::Step::RecordWritten:
            hook(GameContentTestHooks::Step::CommitMove, 0);
            break;
        case ReplaceJournal::Step::MovedAside:
        case ReplaceJournal::Step::MovedIn:
        case ReplaceJournal::Step::Patched:
            hook(GameContentTestHooks::Step::CommitMove, count);
            break;
        case ReplaceJournal::Step::CommitPoint:
            hook(GameContentTestHooks::Step::CommitPoint, count);
            break;
        case ReplaceJournal::Step::Restored:
            hook(GameContentTestHooks::Step::RollbackMove, count);
            break;
        // Folder steps are not passed on; a hook sees only moves, the commit point and restores.
        case ReplaceJournal::Step::FolderMade:
        case ReplaceJournal::Step::FolderRemoved:
            break;
        }
    });
}

// --- hashing ----------------------------------------------------------------

bool GameContentUpdate::isSha256Hex(QByteArrayView text)
{
    // Upper-case digits are refused, so one hash has one spelling. The manifest parser relies on
    // that when it uses the text as a hash key.
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// --- folders ----------------------------------------------------------------

QString GameContentUpdate::contentStateDirectory(const QString &gameDirectory)
{
    // "/home/u/Game/" gives "/home/u/.Game.tarsenn-content". Cleaning the path first drops the
    // trailing slash, without which fileName() would be empty.
    const QFileInfo info(QDir::cleanPath(QFileInfo(gameDirectory).absoluteFilePath()));
    return QDir::cleanPath(info.absolutePath() + QLatin1String("/.") + info.fileName()
                           + QLatin1String(".tarsenn-content"));
}

void GameContentUpdate::checkDirectorySafe(const QString &path)
{
    const QFileInfo info(path);
    // A path where nothing exists passes, so callers can check before creating. The link tests are
    // needed because isDir() follows links and would accept one that points to a folder.
    if (info.isSymLink() || info.isJunction() || (entryExists(path) && !info.isDir()))
        raise(QStringLiteral("游戏更新目录不安全：%1").arg(path));
}

void GameContentUpdate::ensureDirectory(const QString &path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        raise(QStringLiteral("无法创建游戏更新目录：%1").arg(path));
}

void GameContentUpdate::prepareStateDirectory(const QString &gameDirectory, const QString &stateDirectory)
{
    QString current = QDir::cleanPath(QFileInfo(gameDirectory).absoluteFilePath());
    // Checks the game folder and then its ancestors up to the root: for "/a/b" that is "/a/b",
    // "/a" and "/". A link at any of these levels throws, before anything is created.
    while (true) {
        checkDirectorySafe(current);
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current || current == QLatin1String("/"))
            break;
        current = parent;
    }
    // The state folder's name is the launcher's own: a link, a pipe, a
    // socket or a device node there holds nothing and goes (a link as a
    // link). A file is refused, never replaced.
    const QByteArray native = QFile::encodeName(stateDirectory);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A regular file short-circuits the test, so unlink is never tried on it. ENOENT is
        // accepted because the entry is then already gone, which is the state wanted.
        if (S_ISREG(st.st_mode) || (::unlink(native.constData()) != 0 && errno != ENOENT))
            raise(occupiedMessage(stateDirectory));
    }
    // The record, the lock, the staged files and the backups in the state
    // folder decide what lands in the game: only this user may ever have
    // written there. A folder another user made or can write is refused.
    if (!entryExists(stateDirectory)
        && (!QDir().mkpath(parentPath(stateDirectory))
            || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)))
        raise(QStringLiteral("无法创建游戏更新目录：%1").arg(stateDirectory));
    // Runs on a new folder as well as on an old one: mkdir lets EEXIST pass, so the folder may
    // have been made by someone else after entryExists looked.
    if (!isTrustedProgramFolder(stateDirectory))
        raise(occupiedMessage(stateDirectory));
}

// Builds the path one segment at a time and checks the disk at each step. For base "/g" and
// "Data/a.bin", "/g" and "/g/Data" must be real folders or absent, and "/g/Data/a.bin" a real file
// or absent. Nothing is created, and the answer holds only for the moment of the call.
QString GameContentUpdate::joinSafePath(const QString &baseDirectory, const QString &relativePath)
{
    checkDirectorySafe(baseDirectory);
    // Empty parts are kept so that "/a", "a//b", "a/" and an empty path each yield an empty
    // segment and are refused below.
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    QString current = QDir::cleanPath(QFileInfo(baseDirectory).absoluteFilePath());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Callers pass checked paths; refusing these here as well means no
        // input can climb out of the base folder.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            raise(QStringLiteral("游戏更新文件不安全：%1").arg(relativePath));
        // Only a base of "/" already ends in a slash at this point.
        if (!current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += part;
        if (i + 1 < parts.size()) {
            checkDirectorySafe(current);
        } else {
            const QFileInfo info(current);
            if (info.isSymLink() || info.isJunction() || (entryExists(current) && !info.isFile()))
                raise(QStringLiteral("游戏更新文件不安全：%1").arg(relativePath));
        }
    }
    return current;
}

// --- bounded and atomic file I/O --------------------------------------------

QByteArray GameContentUpdate::readFileBounded(const QString &path, qint64 limit)
{
    FileSnapshot snapshot = readFileSnapshot(path, limit);
    // A file that changed during the read gets its own message, apart from one that could not be
    // read.
    if (snapshot.error == SnapshotError::Changed)
        raise(QStringLiteral("游戏更新文件读取不完整"));
    if (!snapshot.ok())
        raise(QStringLiteral("无法读取游戏更新文件：%1").arg(path));
    return std::move(snapshot.data);
}

void GameContentUpdate::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The leading :: picks the free function; without it the name would mean this method itself.
    if (::writeFileAtomically(path, bytes))
        return;
    // A full volume is said so: the player can do something about that.
    const ReplaceJournal::FreeSpace space = ReplaceJournal::freeSpace(path);
    // The space is looked at only after the write has failed, so this picks a message and does not
    // prevent anything. A negative count is treated as unknown and falls through to the general
    // message.
    if (space.bytes >= 0 && space.bytes < ReplaceJournal::diskUsageOf(bytes.size()) + 4096)
        raise(QStringLiteral("写入游戏更新失败，请检查磁盘空间"));
    raise(QStringLiteral("无法写入游戏更新文件：%1").arg(path));
}

QString GameContentUpdate::installedGameVersion(const QString &directory)
{
    const QString path = joinSafePath(directory, QLatin1String(VersionFilePath));
    const QFileInfo info(path);
    // A missing or oversized version file means no known version, not an error. The size is tested
    // first because readFileBounded would throw; joinSafePath still throws for a link on the way.
    if (!info.isFile() || info.size() > VersionFileLimit)
        return {};
    return ::stripVersionPrefix(QString::fromUtf8(readFileBounded(path, VersionFileLimit)));
}

// --- tree removal -------------------------------------------------------------

void GameContentUpdate::removeTreeWithoutLinks(const QString &directory)
{
    // A folder that does not exist counts as removed. Deletion goes on as entries are met, so when
    // a link or a failure throws, what was handled before it is already gone.
    checkDirectorySafe(directory);
    if (!entryExists(directory))
        return;
    const QDir dir(directory);
    // Hidden and System bring in dot files, sockets and dangling links. Left out of the listing,
    // they would stay behind and make the final rmdir fail without saying why.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        // Must come before isDir(), which follows links: recursing through one would delete files
        // outside this tree.
        if (entry.isSymLink() || entry.isJunction())
            raise(QStringLiteral("游戏暂存目录含有链接"));
        if (entry.isDir()) {
            removeTreeWithoutLinks(entry.absoluteFilePath());
        } else if (!QFile::remove(entry.absoluteFilePath())) {
            raise(QStringLiteral("无法清理游戏更新暂存文件"));
        }
    }
    if (!QDir().rmdir(directory))
        raise(QStringLiteral("无法清理游戏更新暂存目录"));
}

void GameContentUpdate::removeTreeQuietly(const QString &directory) noexcept
{
    // For clean-up where a failure must not hide the caller's own error. Whatever could not be
    // removed stays on disk. The method is noexcept, so an exception escaping here would end the
    // program.
    try {
        removeTreeWithoutLinks(directory);
    } catch (...) {
    }
}
