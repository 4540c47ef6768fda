/*
 * Puts a full game archive in place of whatever game is there, and undoes such an install when it
 * was cut short. installGamePackage judges the archive by reading alone, then passes the open
 * reader to installCheckedPackage, which locks, clears leftovers, unpacks to staging and commits
 * through ReplaceJournal. Commit and rollback build their layout and options with the same two
 * helpers, so they agree on where record, staging and backup lie. Errors raised on the way become
 * a failed InstallResult in installGamePackage and recoverGameFolder, while rollbackPackageInstall
 * lets them through to its caller.
 */
#include "install/gamepackageinstall.h"

#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"
#include "platform/pathsafety.h"
#include "platform/replacejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>


using namespace GameContentInternal;

namespace {

// These names lie on disk between runs: isPackageInstallPending and the rollback look for them in
// the state folder, so after a rename an install interrupted earlier would no longer be found.
const QString kPackageRecordName = QStringLiteral("install.json");
const QString kPackageStagingName = QStringLiteral("install-new");
const QString kPackageBackupName = QStringLiteral("install-old");
// The package install does not unpack here; recoverUnderLock clears this folder together with the
// package's own staging.
const QString kContentStagingName = QStringLiteral("new");

const QString MsgPackageArchiveMissing = QStringLiteral("下载的压缩包不存在");
const QString MsgPackageUnreadable = QStringLiteral("压缩包无法读取或格式不正确");
const QString MsgPackageEmpty = QStringLiteral("压缩包内容为空");
const QString MsgPackageUnsafePath = QStringLiteral("压缩包包含不安全路径：%1");
const QString MsgPackageCreateDir = QStringLiteral("无法创建安装目录");
const QString MsgPackageReplace = QStringLiteral("无法替换游戏文件，请确认游戏已关闭：%1");
const QString MsgPackageNoSpace = QStringLiteral("磁盘空间不足：安装需要 %1，可用 %2；未开始安装");

// Extra room besides the files themselves: the record, folders, slack.
constexpr qint64 kPackageSpareBytes = 1024 * 1024;
// Charged per archive entry, folders included, so a package of many tiny files or bare folders
// still asks for room.
constexpr qint64 kPackageEntryBytes = 4096;

QString formatPackageBytes(qint64 bytes)
{
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (mib >= 1024.0)
        return QStringLiteral("%1 GB").arg(mib / 1024.0, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(mib, 0, 'f', 1);
}

// "Game/bin/app" gives "Game"; a path without a slash is its own first segment.
QString firstSegment(const QString &path)
{
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? path : path.left(slash);
}

// Cleaning drops a trailing slash first. Without that, "/games/Foo/" would give "/games/Foo" as
// its parent instead of "/games", and the rollback would work below the wrong root.
QString packageParentOf(const QString &gameDirectory)
{
    return QFileInfo(QDir::cleanPath(QFileInfo(gameDirectory).absoluteFilePath())).absolutePath();
}

// Change paths are relative to root, so a rollback needs the same root and state folder as the
// commit it undoes.
ReplaceJournal::Layout packageJournalLayout(const QString &root, const QString &stateDirectory)
{
    return {root, stateDirectory + u'/' + kPackageStagingName, stateDirectory + u'/' + kPackageBackupName,
            stateDirectory + u'/' + kPackageRecordName,
            stateDirectory + u'/' + QLatin1String(GameContentUpdate::RepairMarkName)};
}

// The name is captured by value because the returned options outlive this call.
ReplaceJournal::Options packageJournalOptions(const QString &stateName)
{
    ReplaceJournal::Options options;
    // Nothing the install writes may land in its own state folder.
    options.acceptPath = [stateName](const QString &path) {
        // Paths are relative to the journal's root, where the state folder is a first segment;
        // deeper folders of the same name are accepted. Case is ignored because on a volume that
        // folds case another spelling reaches the same folder.
        return firstSegment(path).compare(stateName, Qt::CaseInsensitive) != 0;
    };
    // A package may list far more files than a content build.
    options.recordLimit = 64 * 1024 * 1024;
    return options;
}

// Picks the text for the player from the kind of failure and, where it changes the advice, the
// errno. EXDEV is tested before the kind, since a foreign mount needs the same explanation
// whichever step met it.
QString packageMessageFor(const ReplaceJournal::Problem &problem, const ReplaceJournal::Layout &layout)
{
    using ReplaceJournal::Failure;
    // A root of "/" already ends in a slash; adding another would give "//", which no path starts
    // with.
    const QString prefix = layout.root.endsWith(u'/') ? layout.root : layout.root + u'/';
    // A path outside the root is shown whole.
    const QString relative = problem.path.startsWith(prefix) ? problem.path.mid(prefix.size()) : problem.path;
    // Another volume mounted inside the install folder: never written across.
    if (problem.error == EXDEV)
        return otherMountMessage(problem.path);
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // kind added later.
    switch (problem.failure) {
    case Failure::PlanChanged:
    case Failure::RecordPending:
        return QStringLiteral("安装期间游戏文件发生变化，请重试");
    case Failure::UnsafePath:
        return QStringLiteral("游戏目录中的路径与安装包冲突或不安全：%1").arg(relative);
    case Failure::RecordTooLarge:
        return QStringLiteral("游戏安装记录过大");
    case Failure::RecordWrite:
        if (ReplaceJournal::isOutOfSpace(problem.error))
            return QStringLiteral("磁盘空间不足，无法写入游戏安装记录，游戏未改动");
        return QStringLiteral("无法写入游戏安装记录：%1").arg(problem.path);
    case Failure::MoveAside:
        // Deleted by another program between the plan and the move.
        if (problem.error == ENOENT)
            return QStringLiteral("安装期间游戏文件被其他程序删除：%1，请重试").arg(relative);
        return MsgPackageReplace.arg(problem.path);
    // ENOTDIR means a file stands where a folder is needed, and ELOOP that a link is in the way.
    // Closing the game would cure neither, so they get the conflict text instead of
    // MsgPackageReplace.
    case Failure::MoveIn:
    case Failure::Restore:
        if (problem.error == ELOOP || problem.error == ENOTDIR)
            return QStringLiteral("游戏目录中的路径与安装包冲突或不安全：%1").arg(relative);
        return MsgPackageReplace.arg(problem.path);
    case Failure::Verify:
        return QStringLiteral("安装后无法验证游戏主程序和版本");
    case Failure::Remove:
        return QStringLiteral("无法移除游戏文件：%1").arg(problem.path);
    case Failure::RecordDamaged:
        return QStringLiteral("游戏安装恢复记录损坏");
    case Failure::RecordInvalid:
        return QStringLiteral("游戏安装恢复记录包含无效路径");
    case Failure::TreeFile:
    case Failure::TreeFolder:
        // What stays in the private state folder is not the launcher's own
        // (another user's): the player is told what to remove.
        return occupiedPathMessage(problem.path);
    case Failure::None:
        break;
    }
    return {};
}

// The new set in the staging folder, as changes below the root: every file,
// and every folder that holds nothing (a folder entry of the package). The
// executable and then the version file go last, so the game only reads as
// the new version once everything else is in place.
void collectStagedChanges(const QString &staging, const QString &root, const QString &relative,
                          QList<ReplaceJournal::Change> &changes)
{
    const QString folder = relative.isEmpty() ? staging : staging + u'/' + relative;
    // Hidden and system entries are listed too; a dot-file left out here would be unpacked but
    // never installed.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // An empty staging root adds no change, as it stands for the root itself and not for a folder
    // of the package.
    if (entries.isEmpty() && !relative.isEmpty()) {
        changes.append({relative, false, true, true});
        return;
    }
    for (const QFileInfo &entry : entries) {
        const QString path = relative.isEmpty() ? entry.fileName() : relative + u'/' + entry.fileName();
        if (entry.isSymLink())
            continue; // the extraction never makes one
        if (entry.isDir()) {
            collectStagedChanges(staging, root, path, changes);
            continue;
        }
        // The second value tells whether the destination is occupied at this moment: false for a
        // file new to the game, true for one that is replaced. It is taken after the unpacking, so
        // the plan is as fresh as possible when the commit starts.
        changes.append({path, entryExists(root + u'/' + path), true, false});
    }
}

// Moves the file change with exactly this path to the end and keeps the order of the rest; without
// a match the list stays as it is. For [a, exe, ver, b], calling it with exe and then ver gives
// [a, ver, b, exe] and then [a, b, exe, ver].
void moveToEnd(QList<ReplaceJournal::Change> &changes, const QString &path)
{
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (!changes.at(i).folder && changes.at(i).path == path) {
            changes.append(changes.takeAt(i));
            return;
        }
    }
}

// Undoes both kinds of interrupted work and clears their staging folders.
// The caller holds the lock. Raises.
void recoverUnderLock(const QString &gameDirectory, const QString &stateDirectory)
{
    // Both rollbacks come before the clearing. If one raises, the staging folders stay as they are
    // and a later run can try again.
    rollbackPackageInstall(gameDirectory, stateDirectory);
    GameContentUpdate::rollbackFromRecoveryRecord(gameDirectory, stateDirectory);
    // A folder that cannot be removed stops the work here, unlike the quiet removals after an
    // install. collectStagedChanges takes whatever lies in staging as part of the package, so a
    // leftover file would end up in the game.
    for (const QString &name : {kPackageStagingName, kContentStagingName}) {
        const QString folder = stateDirectory + u'/' + name;
        if (const ReplaceJournal::Problem problem = ReplaceJournal::removeTree(folder))
            raise(occupiedMessage(problem.path));
    }
}

// Expects an open reader, paths and target already cleaned and checked by installGamePackage, and
// an existing root. Up to the commit, a failure of the new install costs no more than the staging
// folder. It may raise; the caller turns that into a result.
InstallResult installCheckedPackage(ZipArchiveReader &reader, const QList<ArchiveEntry> &entries,
                                    const QString &root, const QString &gameDirectory, const QString &executable,
                                    const QString &versionFile, const QString &target,
                                    const GamePackageInstallOptions &options)
{
    // Room for one unpacked copy of the package, judged from the listed sizes
    // before anything is written.
    if (options.checkFreeSpace) {
        // Folders count as no data plus the entry allowance. With 256 entries the fixed part is 1
        // MiB + 256 × 4096 bytes = 2 MiB on top of the files.
        qint64 needed = kPackageSpareBytes;
        for (const ArchiveEntry &entry : entries)
            needed += ReplaceJournal::diskUsageOf(entry.isFile ? entry.size : 0) + kPackageEntryBytes;
        // A negative figure means the volume did not tell, and that half of the test is skipped.
        // The entry count matters separately because a volume can run out of file slots with bytes
        // to spare: 1000 entries need 1064 free.
        const ReplaceJournal::FreeSpace space = ReplaceJournal::freeSpace(root);
        if ((space.bytes >= 0 && space.bytes < needed)
            || (space.entries >= 0 && space.entries < entries.size() + 64))
            return InstallResult::failure(MsgPackageNoSpace.arg(formatPackageBytes(needed),
                                                                formatPackageBytes(qMax<qint64>(space.bytes, 0))));
    }

    const QString state = GameContentUpdate::contentStateDirectory(gameDirectory);
    GameContentUpdate::prepareStateDirectory(gameDirectory, state);
    UpdateLock lock(updateLockPath(state));
    // The state folder goes again when the install leaves nothing in it.
    const auto tidy = qScopeGuard([&] {
        // Runs on each way out, exceptions included. The guard is declared after the lock and so
        // is destroyed before it, while there is still a lock to release; the release has to
        // precede the attempt to remove the folder.
        lock.release();
        ReplaceJournal::removeFolderIfEmpty(state);
    });
    if (!lock.tryAcquire())
        return InstallResult::failure(lockRefusal(lock, state, QStringLiteral("磁盘空间不足，无法开始安装；未开始安装")));

    // The new install uses the same staging, backup and record paths, so an interrupted one has to
    // be undone before any of them is written again.
    recoverUnderLock(gameDirectory, state);

    const ReplaceJournal::Layout layout = packageJournalLayout(root, state);
    GameContentUpdate::ensureDirectory(layout.staging);
    // A copy, so that the callback can be wrapped without touching the caller's options; the
    // cancel flag is a pointer and stays shared.
    ExtractionControl control = options.control;
    // Capturing options by reference is enough, as the extraction ends inside this function.
    control.afterFile = [&options](int done) {
        if (options.control.afterFile)
            options.control.afterFile(done);
        ReplaceJournal::prepared(done);
    };
    const InstallResult extracted = extractZipEntries(reader, entries, layout.staging, control);
    // Closed on success and failure alike. The entry list may belong to the reader, so it must not
    // be read below this line.
    reader.close();
    if (!extracted.success) {
        // Removed quietly so that the player sees why the extraction failed and not a follow-up
        // error of the cleaning.
        ReplaceJournal::removeTreeQuietly(layout.staging);
        return extracted;
    }
    // Past this point a cancel no longer stops the install: the commit is
    // short, and once its record is written it ends complete or rolled back.
    if (options.control.cancelled && options.control.cancelled->load()) {
        ReplaceJournal::removeTreeQuietly(layout.staging);
        return InstallResult::failure(QStringLiteral("安装已取消"));
    }
    // The extracted files are on disk before the journal switches to them, or
    // a power cut after its commit point could leave them empty; one flush of
    // the volume instead of one per file.
    if (ReplaceJournal::flushVolume(layout.staging) != 0) {
        ReplaceJournal::removeTreeQuietly(layout.staging);
        return InstallResult::failure(QStringLiteral("写入解压文件不完整：%1，请检查磁盘空间").arg(layout.staging));
    }

    QList<ReplaceJournal::Change> changes;
    collectStagedChanges(layout.staging, root, QString(), changes);
    // The order of these two calls matters: the later one ends up last, and that has to be the
    // version file.
    moveToEnd(changes, executable);
    moveToEnd(changes, versionFile);

    ReplaceJournal::Options journal = packageJournalOptions(QFileInfo(state).fileName());
    // Read through the commit's own hold on the folder, like every move.
    journal.verify = [&](const HeldFolder &held) {
        struct stat st {};
        QByteArray version;
        // This looks at the files in their final place, so it tests the outcome of the moves and
        // not the archive a second time. The executable must be a regular file, the version read
        // is capped, and the version has to equal the target apart from case.
        return held.status(executable, &st) == 0 && S_ISREG(st.st_mode)
            && held.readFile(versionFile, MaxPackageVersionFileSize, &version) == 0
            && stripVersionPrefix(QString::fromUtf8(version)).compare(target, Qt::CaseInsensitive) == 0;
    };
    const ReplaceJournal::Outcome outcome = ReplaceJournal::commit(layout, changes, journal);
    // Staging goes whatever the outcome: after a success it holds at most emptied folders, after a
    // failure files that the next attempt unpacks anew.
    ReplaceJournal::removeTreeQuietly(layout.staging);
    // A failed undo is reported before the failure that led to it, because the game may then be
    // neither the old nor the new version.
    if (outcome.rollbackProblem)
        return InstallResult::failure(packageMessageFor(outcome.rollbackProblem, layout));
    // Files that could not be brought back come next; the message names the first of them.
    if (!outcome.lost.isEmpty()) {
        const QString prefix = layout.root + u'/';
        const QString lost = outcome.lost.first().path;
        return InstallResult::failure(
            QStringLiteral("安装期间游戏文件被其他程序删除或替换：%1；其余更改已撤销，请重试")
                .arg(lost.startsWith(prefix) ? lost.mid(prefix.size()) : lost));
    }
    if (outcome.problem)
        return InstallResult::failure(packageMessageFor(outcome.problem, layout));
    // The whole package is in place: whatever was lost before is mended, and
    // whatever stands at the mark's name goes (a link as a link), since any
    // entry there keeps the content update refusing.
    if (ReplaceJournal::removeTree(layout.repairMark))
        qWarning("The repair mark of the game could not be removed: %s", qPrintable(layout.repairMark));
    // A repair mark that could not be removed is logged and does not fail the install, since the
    // game itself is complete.
    return InstallResult::ok();
}

} // namespace

// The checks before mkpath only read, so a refusal there leaves the destination untouched. They
// run from cheap to costly: arguments, entry list, then the bytes of the version file.
InstallResult installGamePackage(const QString &archivePath, const QString &destination,
                                 const QString &executablePath, const QString &versionFilePath,
                                 const QString &targetVersion, const GamePackageInstallOptions &options)
{
    if (archivePath.isEmpty() || !QFileInfo::exists(archivePath))
        return InstallResult::failure(MsgPackageArchiveMissing);

    // Cleaned with the same function as the entry paths below, so that the exact comparisons see
    // both in one form.
    const QString executable = cleanArchivePath(executablePath);
    const QString versionFile = cleanArchivePath(versionFilePath);
    const QString target = stripVersionPrefix(targetVersion);

    if (target.isEmpty() || !isGamePackageVersionText(target))
        return InstallResult::failure(QStringLiteral("游戏包版本校验失败：目标版本格式无效"));
    // "." names the folder itself and cannot be a file inside it.
    if (executable.isEmpty() || executable == u'.' || versionFile.isEmpty() || versionFile == u'.')
        return InstallResult::failure(QStringLiteral("游戏包版本校验失败：安装契约路径无效"));

    ZipArchiveReader reader(archivePath);
    if (!reader.isOpen())
        return InstallResult::failure(MsgPackageUnreadable);
    const QList<ArchiveEntry> &entries = reader.entries();
    if (entries.isEmpty())
        return InstallResult::failure(MsgPackageEmpty);

    // Judging pass: names and sizes of every entry before anything is written.
    if (const InstallResult judged = judgeArchiveEntries(entries); !judged.success)
        return judged;

    const QString root = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    // "Game/bin/app" makes root/Game the game folder; a bare "app" leaves the name empty and makes
    // root itself the game folder.
    const QString gameName = executable.contains(u'/') ? firstSegment(executable) : QString();
    const QString gameDirectory = gameName.isEmpty() ? root : root + u'/' + gameName;
    const QString stateName = QFileInfo(GameContentUpdate::contentStateDirectory(gameDirectory)).fileName();

    // Matches are counted ignoring case and again exactly, and both counts must be 1. "Game/app"
    // beside "game/APP" gives 2 and 1 and is refused, because on a volume that folds case both
    // would land on one file; "game/APP" alone gives 1 and 0 and is refused as well.
    int executableMatches = 0;
    int executableExact = 0;
    int versionMatches = 0;
    int versionExact = 0;
    const ArchiveEntry *versionEntry = nullptr;
    for (const ArchiveEntry &entry : entries) {
        const QString cleaned = cleanArchivePath(entry.path);
        // The install's own state folder lies beside the game.
        if (!gameName.isEmpty() && firstSegment(cleaned).compare(stateName, Qt::CaseInsensitive) == 0)
            return InstallResult::failure(MsgPackageUnsafePath.arg(entry.path));
        // A folder entry with the executable's or version file's name does not count as the file.
        if (!entry.isFile)
            continue;
        if (cleaned.compare(executable, Qt::CaseInsensitive) == 0) {
            ++executableMatches;
            if (cleaned == executable)
                ++executableExact;
        }
        if (cleaned.compare(versionFile, Qt::CaseInsensitive) == 0) {
            ++versionMatches;
            if (cleaned == versionFile) {
                ++versionExact;
                versionEntry = &entry;
            }
        }
    }

    if (executableMatches != 1 || executableExact != 1)
        return InstallResult::failure(QStringLiteral("游戏包必须且只能包含一个精确路径：%1；未开始安装").arg(executable));
    if (versionMatches != 1 || versionExact != 1 || !versionEntry)
        return InstallResult::failure(QStringLiteral("游戏包必须且只能包含一个版本文件：%1；未开始安装").arg(versionFile));
    // Judged from the listed size before reading, so an empty or oversized version file is never
    // unpacked.
    if (versionEntry->size < 1 || versionEntry->size > MaxPackageVersionFileSize)
        return InstallResult::failure(QStringLiteral("游戏包版本文件大小无效；未开始安装"));

    // The length catches a short or failed read, the CRC-32 altered content.
    const QByteArray versionBytes = readZipEntryData(reader, *versionEntry, MaxPackageVersionFileSize);
    if (versionBytes.size() != versionEntry->size || archiveCrc32(versionBytes) != versionEntry->crc32)
        return InstallResult::failure(QStringLiteral("游戏包版本文件读取或校验失败；未开始安装"));

    const QString packageVersion = stripVersionPrefix(QString::fromUtf8(versionBytes));
    if (!isGamePackageVersionText(packageVersion))
        return InstallResult::failure(QStringLiteral("游戏包版本文件内容无效；未开始安装"));
    if (packageVersion.compare(target, Qt::CaseInsensitive) != 0)
        return InstallResult::failure(QStringLiteral("游戏包版本校验失败：包内版本 %1，目标版本 %2；未开始安装")
                                          .arg(packageVersion, target));

    // The argument itself is tested, since root has been made absolute by now and may no longer
    // show that destination was empty.
    if (destination.isEmpty() || !QDir().mkpath(root))
        return InstallResult::failure(MsgPackageCreateDir);

    // By the time a handler runs, installCheckedPackage has unwound: its guard has released the
    // lock and removed the state folder if it was empty.
    try {
        return installCheckedPackage(reader, entries, root, gameDirectory, executable, versionFile, target, options);
    } catch (const GameContentError &error) {
        return InstallResult::failure(error.message());
    } catch (...) {
        return InstallResult::failure(QStringLiteral("游戏安装失败，请稍后重试"));
    }
}

// Looks for the record's name without reading it or taking the lock, so a damaged record counts as
// pending too.
bool isPackageInstallPending(const QString &gameDirectory)
{
    return entryExists(GameContentUpdate::contentStateDirectory(gameDirectory) + u'/' + kPackageRecordName);
}

void rollbackPackageInstall(const QString &gameDirectory, const QString &stateDirectory)
{
    // Checked before the record is read, because that record decides which game files are moved.
    GameContentUpdate::checkDirectorySafe(stateDirectory);
    const ReplaceJournal::Layout layout = packageJournalLayout(packageParentOf(gameDirectory), stateDirectory);
    const ReplaceJournal::Outcome outcome =
        ReplaceJournal::rollback(layout, packageJournalOptions(QFileInfo(stateDirectory).fileName()));
    if (outcome.problem)
        raise(packageMessageFor(outcome.problem, layout));
}

InstallResult recoverGameFolder(const QString &gameDirectory)
{
    try {
        const QString state = GameContentUpdate::contentStateDirectory(gameDirectory);
        // Leaves at once when there is nothing to recover, so a normal start does not prepare a
        // state folder.
        if (!entryExists(state))
            return InstallResult::ok();
        GameContentUpdate::prepareStateDirectory(gameDirectory, state);
        {
            // The inner block ends the lock before the folder is removed, the same order as in the
            // install. If the recovery raises, the removal is skipped and what is left stays for
            // the next start.
            UpdateLock lock(updateLockPath(state));
            if (!lock.tryAcquire())
                return InstallResult::failure(
                    lockRefusal(lock, state, QStringLiteral("写入游戏更新失败，请检查磁盘空间")));
            recoverUnderLock(gameDirectory, state);
        }
        ReplaceJournal::removeFolderIfEmpty(state);
        return InstallResult::ok();
    } catch (const GameContentError &error) {
        return InstallResult::failure(error.message());
    } catch (...) {
        return InstallResult::failure(QStringLiteral("无法恢复上次中断的游戏更新"));
    }
}
