#include "updater/updaterrun.h"

#include "updater/fileops.h"
#include "updater/pathguard.h"
#include "updater/processwait.h"
#include "updater/updatelog.h"
#include "updater/updateroptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace updater {
namespace {

// The reason a start would fail, found before trying, since a failed detached
// start does not report the system's error number.
int startPrecondition(const QString &program, const QString &workingFolder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(program).constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EACCES;
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0)
        return errno;
    if (::stat(QFile::encodeName(workingFolder).constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return 0;
}

// Post-order removal below `root`; returns false when anything stayed.
bool removeTreeBelow(const QString &folder, const QString &root)
{
    bool complete = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        if (entry.isSymLink() || entry.isJunction()) {
            // The link itself goes; what it points at is never entered.
            if (!isParentChainInsideRoot(path, root) || fileops::removeFile(path) != 0)
                complete = false;
            continue;
        }
        if (!isPathInsideRoot(path, root)) {
            complete = false;
            continue;
        }
        if (entry.isDir()) {
            if (!removeTreeBelow(path, root) || fileops::removeEmptyFolder(path) != 0)
                complete = false;
        } else if (fileops::removeFile(path) != 0) {
            complete = false;
        }
    }
    return complete;
}

} // namespace

bool startDetachedProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                          int &errorCode)
{
    errorCode = startPrecondition(program, workingFolder);
    if (errorCode)
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    // Everything checked above was fine, so the file itself would not run.
    errorCode = ENOEXEC;
    return false;
}

CleanupOutcome removeStagingFolder(const QString &stagingFolder, const QString &payloadFolder,
                                   const QString &installFolder)
{
    const QString staging = cleanAbsolutePath(stagingFolder);
    const QString parent = parentPath(staging);
    if (staging.isEmpty() || parent.isEmpty() || parent == staging)
        return CleanupOutcome::Refused;
    // The staging folder itself must not be a link, and must be the folder
    // that held this update's payload; the install folder is never inside it.
    if (!isPathInsideRoot(staging, parent))
        return CleanupOutcome::Refused;
    const QString payload = cleanAbsolutePath(payloadFolder);
    if (payload == staging || !isSameOrInside(payload, staging))
        return CleanupOutcome::Refused;
    if (isSameOrInside(installFolder, staging))
        return CleanupOutcome::Refused;
    const QFileInfo info(staging);
    if (!info.exists())
        return CleanupOutcome::Removed;
    if (!info.isDir())
        return CleanupOutcome::Refused;
    const bool complete = removeTreeBelow(staging, staging);
    if (!complete || fileops::removeEmptyFolder(staging) != 0)
        return CleanupOutcome::Incomplete;
    return CleanupOutcome::Removed;
}

int runUpdater(const QStringList &arguments, const RunSettings &settings)
{
    const UpdaterOptions options = UpdaterOptions::fromArguments(arguments);
    if (!options.hasRequired())
        return ExitBadCommandLine;

    const QString source = options.source();
    const QString target = options.target();
    const QString restart = options.restart();
    const QString cleanup = options.cleanup();

    auto show = [&](MessageKind kind, const QString &text) {
        if (settings.showMessage)
            settings.showMessage(kind, text);
    };

    // The staging folder is in use from here on: a launcher that starts
    // meanwhile leaves the updates folder alone until this run has ended.
    std::optional<ReplaceJournal::Lock> stagingInUse;
    if (!cleanup.isEmpty()) {
        stagingInUse.emplace(LauncherUpdateJournal::stagingLockPath(parentPath(cleanAbsolutePath(cleanup))),
                             ReplaceJournal::Lock::File::Kept);
        stagingInUse->tryAcquireShared();
    }

    // A failure here shows up later, in the backup or the replacement.
    fileops::createFolderChain(target);

    UpdateLog log(joinPath(target, kLogFileName));
    log.writeLine(QStringLiteral("Starting update from ") + quotedPath(source) + QStringLiteral(" to ")
                  + quotedPath(target));

    if (const quint32 pid = options.waitPid(); pid != 0) {
        if (waitForProcessExit(pid, settings.waitTimeout) != WaitOutcome::Ended) {
            log.writeLine(QStringLiteral("Timed out waiting for Tarsenn to exit."));
            show(MessageKind::Error, kWaitTimedOutMessage);
            return ExitWaitTimedOut;
        }
    }
    std::this_thread::sleep_for(settings.settlePause);

    const QString backup = backupFolderFor(source, cleanup);
    bool diskFull = false;
    if (!installPayload(source, target, backup, log, settings.install, &diskFull)) {
        // A full volume may have kept the log from being written: the box
        // says it itself.
        show(MessageKind::Error, diskFull ? kDiskFullMessage : kInstallFailedMessage);
        return ExitInstallFailed;
    }

    if (!cleanup.isEmpty()) {
        switch (removeStagingFolder(cleanup, source, target)) {
        case CleanupOutcome::Removed:
            break;
        case CleanupOutcome::Refused:
            log.writeLine(QStringLiteral("Cleanup skipped for ") + quotedPath(cleanup)
                          + QStringLiteral(": not the staging folder of this update"));
            break;
        case CleanupOutcome::Incomplete:
            log.writeLine(QStringLiteral("Cleanup incomplete for ") + quotedPath(cleanup));
            break;
        }
    }

    if (options.skipRestart())
        return ExitSuccess;

    int errorCode = 0;
    const StartProgram start = settings.startProgram ? settings.startProgram : StartProgram(startDetachedProgram);
    if (!start(restart, {kUpdatedArgument}, target, errorCode)) {
        log.writeLine(QStringLiteral("Update installed, but restart failed: ") + QString::number(quint32(errorCode)));
        show(MessageKind::Warning, kRestartFailedMessage);
        return ExitRestartFailed;
    }
    return ExitSuccess;
}

} // namespace updater
