// Game installation: the game folder layout, the extraction of a verified
// package and the incremental content update as worker tasks, and the one
// completion step both share.
#include "controller/launchercontroller.h"
#include "install/archiveinstaller.h"
#include "install/gamecontentupdate.h"
#include "install/gamepackageinstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

namespace {

// Folder and file names as they appear both on disk and inside the package. The extraction builds
// its expected archive entries from them, so a change here has to match the package layout.
constexpr char kGameFolderName[] = "PowerKestrafen";
constexpr char kExecutableName[] = "PowerKestrafen.exe";
constexpr char kVersionFileName[] = "PowerKestrafen_versions.dll";

// Per-file byte progress crosses to the GUI thread at most this often.
constexpr qint64 kFileProgressIntervalMs = 100;

} // namespace

void LauncherController::recoverInterruptedGameInstall()
{
    // A launcher that ended inside an install or an update left the game
    // folder half replaced; it is made whole before anything reads it. While
    // another launcher holds the game's lock, that one finishes its own work.
    const InstallResult recovered = recoverGameFolder(gameDirectory());
    if (!recovered.success)
        qWarning("Interrupted game install not recovered: %s", qPrintable(recovered.message));
}

QString LauncherController::gameDirectory() const
{
    // The last folder has the same name as the top folder inside the package, which is why
    // unpacking into its parent puts the game here.
    return QDir(dataRootPath()).filePath(QStringLiteral("SamplingPacket/application/%1").arg(QLatin1String(kGameFolderName)));
}

QString LauncherController::gameDataDirectory() const
{
    return QDir(gameDirectory()).filePath(QStringLiteral("PowerKestrafenData"));
}

QString LauncherController::gameExecutablePath() const
{
    return QDir(gameDirectory()).filePath(QLatin1String(kExecutableName));
}

QString LauncherController::versionMarkerPath() const
{
    return QDir(gameDirectory()).filePath(QStringLiteral("versions/%1").arg(QLatin1String(kVersionFileName)));
}

// Looks only for the executable as a regular file. It says nothing about the version or about the
// other game files.
bool LauncherController::gameInstalled() const
{
    return QFileInfo(gameExecutablePath()).isFile();
}

QString LauncherController::installPath() const
{
    return QDir::toNativeSeparators(gameDirectory());
}

// Starts the unpacking of the verified archive on a worker. m_downloadTargetVersion must still be
// set, so finishGameTransfer() may not run between the download and this call.
void LauncherController::beginExtraction()
{
    setGameFileDownload(QString(), 0, 0);
    m_progressVisible = true;
    m_downloadProgress = 100;
    m_transferText = QStringLiteral("下载完成，正在覆盖解压游戏文件…");
    m_gameState = Syncing;
    m_busy = true;
    m_statusText = QStringLiteral("正在安装Kestrafen…");
    emit stateChanged();

    const QString archivePath = QDir(downloadDirectory()).filePath(QStringLiteral("PowerKestrafen.zip"));
    // The parent of the game folder: archive entries already begin with the folder name, so
    // "PowerKestrafen/PowerKestrafen.exe" lands in the game folder. Using the game folder itself
    // would nest it one level too deep.
    const QString destination = QFileInfo(gameDirectory()).absolutePath();
    const QString executableEntry = QStringLiteral("%1/%2").arg(QLatin1String(kGameFolderName), QLatin1String(kExecutableName));
    const QString versionEntry =
        QStringLiteral("%1/versions/%2").arg(QLatin1String(kGameFolderName), QLatin1String(kVersionFileName));
    const QString targetVersion = m_downloadTargetVersion;
    const QString gameFolder = gameDirectory();
    const GameContentSource source = m_gameContentSource;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Shared by the controller and the task, so the flag outlives whichever of them lets go first.
    m_extractionCancel = cancelled;

    // The task captures copies of the local values and uses no member, so the controller's state
    // can change while it runs.
    m_gameInstallWatcher.setFuture(QtConcurrent::run([=] {
        // Quitting sets the flag: the unpacking stops between entries and the
        // previous game stays as it was.
        GamePackageInstallOptions options;
        options.control.cancelled = cancelled.get();
        const InstallResult result =
            installGamePackage(archivePath, destination, executableEntry, versionEntry, targetVersion, options);
        // Recorded only after a successful install, so the record does not describe files that
        // never arrived. Its own outcome does not change the result handed back.
        if (result.success)
            GameContentUpdate::recordInstalledContent(gameFolder, targetVersion, source, cancelled.get());
        return result;
    }));
}

// Brings the installed game to the new version by comparing files instead of fetching the package.
// Both the current and the previous content source go to the worker.
void LauncherController::beginContentUpdate()
{
    m_downloadTargetVersion = m_latestVersion.trimmed();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // While this is set, the running install counts as incremental: the progress and completion
    // handlers tell the two kinds of task apart by it.
    m_contentUpdateCancel = cancelled;
    // There is no PackageDownload here, but the flag must be set for cancelGameTransfers() to
    // reach the update.
    m_downloading = true;

    m_progressVisible = true;
    m_downloadProgress = 0;
    m_transferText = QStringLiteral("正在对比已安装的游戏文件…");
    m_gameState = Syncing;
    setBusy(true, QStringLiteral("正在准备Kestrafen增量更新…"));

    const QString gameFolder = gameDirectory();
    const QString targetVersion = m_downloadTargetVersion;
    const GameContentSource source = m_gameContentSource;
    const GameContentSource previous = m_previousGameContentSource;
    const QPointer<LauncherController> controller(this);

    // Takes a promise, unlike the extraction, so that percentages can be reported through the
    // watcher while the task runs.
    m_gameInstallWatcher.setFuture(QtConcurrent::run([=](QPromise<InstallResult> &promise) {
        promise.setProgressRange(0, 100);
        QElapsedTimer clock;
        const auto progress = [&promise](int percent) { promise.setProgressValue(percent); };
        const auto transfer = [&clock, controller, cancelled](const QString &path, qint64 done, qint64 total) {
            // The final call (empty path) always goes through so the
            // per-file line is cleared.
            if (!path.isEmpty() && clock.isValid() && clock.elapsed() < kFileProgressIntervalMs)
                return;
            clock.restart();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [controller, cancelled, path, done, total] {
                    // Runs later on the GUI thread, so the update may be over by then. Comparing
                    // the flags rejects calls left from a finished or earlier update, which would
                    // bring back a line that has already been cleared.
                    if (controller && controller->m_contentUpdateCancel == cancelled && !cancelled->load())
                        controller->setGameFileDownload(path, done, total);
                },
                Qt::QueuedConnection);
        };
        promise.addResult(
            GameContentUpdate::install(gameFolder, targetVersion, source, previous, *cancelled, progress, {}, transfer));
    }));
}

void LauncherController::onGameInstallProgress(int progress)
{
    // Ignores progress that does not belong to a content update, including a late step delivered
    // after finishGameTransfer() dropped the flag.
    if (!m_contentUpdateCancel)
        return;
    m_downloadProgress = progress;
    m_transferText = QStringLiteral("校验并准备游戏文件 %1%").arg(progress);
    emit stateChanged();
}

// Completion of both install kinds. The task's own success is not enough: the executable must
// exist and the version marker on disk must name the expected version before the game counts as
// updated.
void LauncherController::onGameInstallFinished()
{
    const QFuture<InstallResult> future = m_gameInstallWatcher.future();
    // A task that ended without storing a result leaves the future empty, and result() must not be
    // called on it; that case becomes an ordinary failure.
    const InstallResult result = future.resultCount() > 0
        ? future.result()
        : InstallResult::failure(QStringLiteral("安装任务没有返回结果"));
    // Both values are taken now because finishGameTransfer() resets the flag they come from.
    const bool incremental = m_contentUpdateCancel != nullptr;
    const bool cancelled = incremental && m_contentUpdateCancel->load();
    m_extractionCancel.reset();

    if (!result.success) {
        finishGameTransfer();
        refreshGameState(incremental);
        // Looked at only when the task failed. If the cancel came too late to stop the update, it
        // is treated as the success it was.
        if (cancelled)
            m_statusText = QStringLiteral("游戏更新已取消");
        else
            m_errorText = result.message.trimmed();
        emit stateChanged();
        return;
    }
    if (!gameInstalled()) {
        finishGameTransfer();
        refreshGameState(true);
        m_errorText = QStringLiteral("安装完成后未找到 PowerKestrafen.exe，游戏包目录结构不正确");
        emit stateChanged();
        return;
    }

    const QString archivePath = QDir(downloadDirectory()).filePath(QStringLiteral("PowerKestrafen.zip"));
    GamePackageVersionCheck check;
    // An incremental update has no archive to read a version from, so the requested version is
    // what the marker is compared with.
    if (incremental) {
        check.ok = true;
        check.version = m_downloadTargetVersion;
    } else {
        check = readPackageGameVersion(
            archivePath, versionMarkerPath(), m_downloadTargetVersion,
            {QStringLiteral("%1/versions/%2").arg(QLatin1String(kGameFolderName), QLatin1String(kVersionFileName))});
    }
    if (!check.ok) {
        finishGameTransfer();
        refreshGameState(true);
        m_errorText = check.message.trimmed();
        emit stateChanged();
        return;
    }

    // Deleted only after the version has been read from it. The earlier failure returns above
    // leave the archive where it is.
    if (!incremental)
        QFile::remove(archivePath);
    const QString installed = readVersionFile(versionMarkerPath());
    // Letter case is ignored, so "1.2B" matches "1.2b". An empty or different marker is an error,
    // even though the files were installed.
    if (installed.compare(check.version, Qt::CaseInsensitive) != 0) {
        finishGameTransfer();
        refreshGameState(true);
        setErrorText(QStringLiteral("安装完成后无法确认本地游戏版本，请重新安装"));
        return;
    }
    // Placed after the checks, because it clears the target version they rely on.
    finishGameTransfer();
    m_errorText.clear();
    refreshGameState(true);
    checkSystemRequirements();
    // A new install clears an earlier refusal, so the player may be asked once more for firewall
    // access.
    ensureGameFirewallAccess(true, {});
}
