#include "updater/payloadinstaller.h"

#include "updater/fileops.h"
#include "updater/pathguard.h"
#include "updater/updatelog.h"
#include "updater/updateroptions.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace updater {
namespace {

// Older updaters wrote each new file beside its target under this suffix; a
// run they did not finish can have left one behind.
const QString kLegacyTemporarySuffix = QStringLiteral(".update-new");
// Room besides the files themselves: the journal, folders, slack.
constexpr qint64 kSpareBytes = 1024 * 1024;

fs::path toFsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

int injectedFault(const InstallSettings &settings, InstallStep step, const QString &path)
{
    return settings.faultHook ? settings.faultHook(step, path) : 0;
}

// Lists the regular files of the payload, depth first, each folder's entries
// sorted by name so that runs are repeatable. Links to folders are not
// entered; a link to a file counts as a file. The whole tree is listed before
// anything is changed, so a payload that cannot be read changes nothing.
void listPayloadFiles(const fs::path &folder, std::vector<fs::path> &files, std::error_code &error)
{
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        entries.push_back(it->path());
    }
    if (error)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const fs::path &a, const fs::path &b) { return a.filename().native() < b.filename().native(); });
    for (const fs::path &entry : entries) {
        std::error_code ignored;
        const fs::file_status own = fs::symlink_status(entry, ignored);
        if (fs::is_directory(own)) {
            listPayloadFiles(entry, files, error);
            if (error)
                return;
            continue;
        }
        if (fs::is_regular_file(fs::status(entry, ignored)))
            files.push_back(entry);
    }
}

// Relative path of a payload file below the payload folder, both made
// canonical (links and dot elements resolved as far as the path exists).
// Empty when the file must be skipped.
QString relativePayloadPath(const fs::path &file, const fs::path &canonicalRoot)
{
    std::error_code error;
    const fs::path canonicalFile = fs::weakly_canonical(file, error);
    if (error)
        return QString();
    const QString relative = fromFsPath(canonicalFile.lexically_relative(canonicalRoot).generic_string());
    // ".." first: the file is reached through a link leading out of the
    // payload (or its top-level name begins with two dots).
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")))
        return QString();
    return relative;
}

qint64 fileSizeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

// Device of the nearest existing folder at or above path; 0 when unknown.
dev_t deviceOf(QString path)
{
    while (!path.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            return st.st_dev;
        const QString parent = parentPath(path);
        if (parent == path)
            break;
        path = parent;
    }
    return 0;
}

QString commitFailureLine(const ReplaceJournal::Problem &problem)
{
    using ReplaceJournal::Failure;
    const QString cause = systemErrorMessage(problem.error);
    if (problem.error == EXDEV)
        return QStringLiteral("Replace failed for ") + quotedPath(problem.path)
            + QStringLiteral(": it lies on another volume or mount point, which the update never writes across");
    switch (problem.failure) {
    case Failure::MoveAside:
        return QStringLiteral("Backup failed for ") + quotedPath(problem.path) + QStringLiteral(": ") + cause;
    case Failure::MoveIn:
        return QStringLiteral("Replace failed for ") + quotedPath(problem.path) + QStringLiteral(": ") + cause;
    case Failure::UnsafePath:
        return QStringLiteral("Replace failed for ") + quotedPath(problem.path)
            + QStringLiteral(": the path leads through a symbolic link or names a folder");
    case Failure::PlanChanged:
        return QStringLiteral("Replace failed for ") + quotedPath(problem.path)
            + QStringLiteral(": the install folder changed during the update");
    case Failure::RecordWrite:
        return QStringLiteral("Cannot write the update journal ") + quotedPath(problem.path) + QStringLiteral(": ")
            + cause;
    case Failure::RecordTooLarge:
        return QStringLiteral("The update journal would be too large: ") + quotedPath(problem.path);
    case Failure::RecordPending:
        return QStringLiteral("An interrupted update is still pending: ") + quotedPath(problem.path);
    default:
        return QStringLiteral("Update failed at ") + quotedPath(problem.path) + QStringLiteral(": ") + cause;
    }
}

// What one run does once it holds the lock and the folder is whole.
class PayloadRun
{
public:
    PayloadRun(const QString &installFolder, const QString &backupFolder, UpdateLog &log,
               const InstallSettings &settings, bool &diskFull)
        : m_install(installFolder)
        , m_backup(backupFolder)
        , m_journal(LauncherUpdateJournal::layout(installFolder))
        , m_log(log)
        , m_settings(settings)
        , m_diskFull(diskFull)
    {
    }

    bool run(const std::vector<fs::path> &files, const fs::path &canonicalRoot);

private:
    // Nothing was changed yet: at most the one line, and the staging copies go.
    bool fail(const QString &line)
    {
        if (!line.isEmpty())
            m_log.writeLine(line);
        ReplaceJournal::removeTreeQuietly(LauncherUpdateJournal::workFolder(m_install));
        return false;
    }
    // Empty when the copies fit, else the log line that says where they do not.
    QString spaceShortage(const QList<QPair<QString, QString>> &planned) const;

    const QString m_install;
    const QString m_backup;
    const ReplaceJournal::Layout m_journal;
    // Notes a failure whose cause is a full volume.
    void noteError(int error)
    {
        if (ReplaceJournal::isOutOfSpace(error))
            m_diskFull = true;
    }

    UpdateLog &m_log;
    const InstallSettings &m_settings;
    bool &m_diskFull;
};

QString PayloadRun::spaceShortage(const QList<QPair<QString, QString>> &planned) const
{
    // The new files are copied next to the install folder, the old ones into
    // the backup folder; both must fit before anything is written.
    qint64 newBytes = kSpareBytes;
    qint64 oldBytes = 0;
    for (const auto &[source, target] : planned) {
        newBytes += ReplaceJournal::diskUsageOf(fileSizeOf(source)) + 4096;
        oldBytes += ReplaceJournal::diskUsageOf(fileSizeOf(target));
    }
    const bool shared = deviceOf(m_install) == deviceOf(m_backup);
    const ReplaceJournal::FreeSpace installSpace = ReplaceJournal::freeSpace(m_install);
    const qint64 needed = shared ? newBytes + oldBytes : newBytes;
    if (installSpace.bytes >= 0 && installSpace.bytes < needed)
        return QStringLiteral("Not enough free space in ") + quotedPath(m_install)
            + QStringLiteral(": %1 bytes needed, %2 available").arg(needed).arg(installSpace.bytes);
    const ReplaceJournal::FreeSpace backupSpace = ReplaceJournal::freeSpace(m_backup);
    if (!shared && backupSpace.bytes >= 0 && backupSpace.bytes < oldBytes)
        return QStringLiteral("Not enough free space in ") + quotedPath(m_backup)
            + QStringLiteral(": %1 bytes needed, %2 available").arg(oldBytes).arg(backupSpace.bytes);
    return {};
}

bool PayloadRun::run(const std::vector<fs::path> &files, const fs::path &canonicalRoot)
{
    // Which payload file goes where; nothing is written yet.
    QList<QPair<QString, QString>> planned; // source, target
    QStringList relatives;
    for (const fs::path &file : files) {
        const QString relative = relativePayloadPath(file, canonicalRoot);
        if (relative.isEmpty() || isPreservedPath(relative) || LauncherUpdateJournal::isReservedPath(relative))
            continue;
        const QString target = joinPath(m_install, relative);
        // Never write through a linked folder: such a file could not be
        // removed again by the rollback, whose deletes refuse links.
        if (!isParentChainInsideRoot(target, m_install))
            return fail(QStringLiteral("Replace failed for ") + quotedPath(target)
                        + QStringLiteral(": the path leads through a symbolic link"));
        planned.append({fromFsPath(file), target});
        relatives.append(relative);
    }
    if (planned.isEmpty())
        return true;
    if (const QString shortage = m_settings.checkFreeSpace ? spaceShortage(planned) : QString(); !shortage.isEmpty()) {
        m_diskFull = true;
        return fail(shortage);
    }

    // The install folder is held from here on, and the work folder and its
    // staging folder are reached from it: a folder swapped for a link is
    // neither read through nor written into.
    int openError = 0;
    const HeldFolder install = HeldFolder::open(m_install, HeldFolder::AtPath::FollowLink, &openError);
    const QString workName = QString::fromLatin1(LauncherUpdateJournal::WorkFolderName);
    if (!openError) {
        openError = install.makeFolder(workName, 0700);
        if (openError == EEXIST)
            openError = 0;
    }
    const HeldFolder work = openError ? HeldFolder() : install.folder(workName, &openError);
    const QString stagingName = m_journal.staging.mid(m_journal.staging.lastIndexOf(u'/') + 1);
    if (!openError) {
        openError = work.makeFolder(stagingName, 0700);
        if (openError == EEXIST)
            openError = 0;
    }
    const HeldFolder staging = openError ? HeldFolder() : work.folder(stagingName, &openError);
    if (openError) {
        noteError(openError);
        return fail(QStringLiteral("Cannot create the update journal folder ")
                    + quotedPath(LauncherUpdateJournal::workFolder(m_install)) + QStringLiteral(": ")
                    + systemErrorMessage(openError));
    }

    // Copies of the old files for a person to look at, and the new files in
    // the staging folder, before the commit touches the launcher.
    QList<ReplaceJournal::Change> changes;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const auto &[source, target] = planned.at(i);
        const QString &relative = relatives.at(i);
        const QString quotedTarget = quotedPath(target);

        int kindError = injectedFault(m_settings, InstallStep::Inspect, target);
        const fileops::EntryKind kind =
            kindError ? fileops::EntryKind::Other : fileops::entryKindAt(install, relative, kindError);
        // Another volume mounted on the way: named where it begins.
        if (kindError == EXDEV) {
            const QString crossing = install.mountCrossing(relative);
            return fail(commitFailureLine({ReplaceJournal::Failure::UnsafePath,
                                           crossing.isEmpty() ? target : crossing, EXDEV}));
        }
        if (kindError)
            return fail({}); // not found out whether something stands there: no line
        const bool existed = kind != fileops::EntryKind::Missing;
        if (existed) {
            const QString backup = joinPath(m_backup, relative);
            fileops::createFolderChain(parentPath(backup));
            int error = injectedFault(m_settings, InstallStep::Backup, target);
            if (!error)
                error = kind == fileops::EntryKind::Link ? fileops::copyLinkFrom(install, relative, backup)
                                                         : fileops::copyFileFreshFrom(install, relative, backup);
            if (error) {
                noteError(error);
                return fail(QStringLiteral("Backup failed for ") + quotedTarget + QStringLiteral(": ")
                            + systemErrorMessage(error));
            }
        }

        int error = injectedFault(m_settings, InstallStep::CopyTemporary, target);
        if (!error)
            error = fileops::copyFileInto(source, staging, relative);
        if (error) {
            noteError(error);
            return fail(QStringLiteral("Replace failed for ") + quotedTarget + QStringLiteral(": ")
                        + systemErrorMessage(error));
        }

        // An older updater's temporary file for this target is not wanted.
        const QString legacy = relative + kLegacyTemporarySuffix;
        int legacyError = 0;
        const fileops::EntryKind legacyKind = fileops::entryKindAt(install, legacy, legacyError);
        if (legacyKind == fileops::EntryKind::File || legacyKind == fileops::EntryKind::Link)
            install.removeFile(legacy);

        changes.append({relative, existed, true, false});
        ReplaceJournal::prepared(int(changes.size()));
    }

    ReplaceJournal::Options options = LauncherUpdateJournal::journalOptions();
    options.moveAttempts = std::max(1, m_settings.replaceAttempts);
    options.retryDelay = m_settings.retryDelay;
    if (m_settings.faultHook) {
        options.fault = [this](ReplaceJournal::Step step, const QString &path) {
            switch (step) {
            case ReplaceJournal::Step::MovedAside:
                return injectedFault(m_settings, InstallStep::MoveAside, path);
            case ReplaceJournal::Step::MovedIn:
                return injectedFault(m_settings, InstallStep::Move, path);
            case ReplaceJournal::Step::Restored:
                return injectedFault(m_settings, InstallStep::Restore, path);
            default:
                return 0;
            }
        };
    }
    const ReplaceJournal::Outcome outcome = ReplaceJournal::commit(m_journal, changes, options);
    if (!outcome.ok()) {
        noteError(outcome.problem.error);
        // One line: the cause. The rollback is silent; one that could not
        // finish leaves its record for the launcher's next start.
        m_log.writeLine(commitFailureLine(outcome.problem));
        // Undone: the staging copies go. Not undone: everything stays for the
        // launcher's next start or the next run to finish the rollback.
        if (!outcome.rollbackProblem)
            ReplaceJournal::removeTreeQuietly(LauncherUpdateJournal::workFolder(m_install));
        return false;
    }
    ReplaceJournal::removeTreeQuietly(LauncherUpdateJournal::workFolder(m_install));
    return true;
}

} // namespace

bool installPayload(const QString &payloadFolder, const QString &installFolder, const QString &backupFolder,
                    UpdateLog &log, const InstallSettings &settings, bool *diskFull)
{
    bool outOfSpace = false;
    const auto report = qScopeGuard([&] {
        if (diskFull)
            *diskFull = outOfSpace;
    });
    // Backups written into the payload would be copied as payload, and a
    // backup over the install folder would overwrite what it saves.
    if (pathsOverlap(backupFolder, payloadFolder) || isSameOrInside(installFolder, backupFolder)) {
        log.writeLine(QStringLiteral("Backup directory overlaps the payload or install folder: ")
                      + quotedPath(backupFolder));
        return false;
    }

    std::vector<fs::path> files;
    std::error_code walkError;
    const fs::path payloadRoot = toFsPath(payloadFolder);
    listPayloadFiles(payloadRoot, files, walkError);
    if (walkError) {
        log.writeLine(QStringLiteral("Payload traversal failed: ") + systemErrorMessage(walkError.value()));
        return false;
    }

    // One process at a time in the install folder; the launcher's start waits
    // for nothing and leaves a held lock alone.
    ReplaceJournal::Lock lock(LauncherUpdateJournal::lockPath(installFolder));
    if (!lock.acquire(settings.lockWait)) {
        if (lock.heldElsewhere())
            log.writeLine(QStringLiteral("Another process is updating ") + quotedPath(installFolder));
        else if (!lock.blockedBy().isEmpty())
            log.writeLine(QStringLiteral("Cannot lock ") + quotedPath(installFolder) + QStringLiteral(": remove ")
                          + quotedPath(lock.blockedBy()) + QStringLiteral(", which stands where the lock file goes"));
        else if ((outOfSpace = ReplaceJournal::isVolumeFull(installFolder)))
            log.writeLine(QStringLiteral("Cannot lock ") + quotedPath(installFolder) + QStringLiteral(": ")
                          + systemErrorMessage(ENOSPC));
        else
            log.writeLine(QStringLiteral("Cannot lock ") + quotedPath(installFolder));
        return false;
    }

    // An earlier run that was stopped half-way is undone first, so that the
    // backups and the journal below see the old launcher whole.
    const LauncherUpdateJournal::RecoveryResult recovered = LauncherUpdateJournal::recoverHeld(installFolder);
    if (recovered.state == LauncherUpdateJournal::Recovery::Occupied) {
        log.writeLine(QStringLiteral("Cannot update ") + quotedPath(installFolder) + QStringLiteral(": remove ")
                      + quotedPath(recovered.outcome.problem.path)
                      + QStringLiteral(", which stands in the update's work folder"));
        return false;
    }
    if (recovered.state == LauncherUpdateJournal::Recovery::Failed) {
        log.writeLine(QStringLiteral("Cannot undo the interrupted update of ") + quotedPath(installFolder)
                      + QStringLiteral(": ") + quotedPath(recovered.outcome.problem.path) + QStringLiteral(": ")
                      + systemErrorMessage(recovered.outcome.problem.error));
        return false;
    }

    if (const int error = fileops::createFolderChain(backupFolder)) {
        outOfSpace = ReplaceJournal::isOutOfSpace(error);
        log.writeLine(QStringLiteral("Cannot create backup directory: ") + systemErrorMessage(error));
        return false;
    }

    std::error_code rootError;
    const fs::path canonicalRoot = fs::weakly_canonical(payloadRoot, rootError);
    if (rootError)
        return true; // nothing can be placed safely; the files are skipped

    PayloadRun run(installFolder, backupFolder, log, settings, outOfSpace);
    return run.run(files, canonicalRoot);
}

} // namespace updater
