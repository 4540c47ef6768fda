// Game package transfer: the ".part" download hashed as it arrives, its
// progress texts, the size and SHA-256 check, cancel, and the clean-up that
// every transfer and install ends with.
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "install/gamecontentupdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Progress texts change at most about ten times a second; the last step
// always shows.
constexpr qint64 kProgressIntervalMs = 100;

// Must stay equal to the archive name written out in gameinstall.cpp, where the extraction and the
// final clean-up look for the same file.
QString archiveFileName()
{
    return QStringLiteral("PowerKestrafen.zip");
}

} // namespace

// Chooses between the two ways to get a new version. An installed game with a valid content source
// and no repair mark is updated file by file; everything else downloads the whole package. The
// package route continues in onGameDownloadFinished() and then beginExtraction(), and both routes
// end in onGameInstallFinished().
void LauncherController::startGameDownload()
{
    // The watcher covers extraction and content update, so no transfer starts while game files are
    // being replaced.
    if (!m_loggedIn || m_gameDownload || m_gameInstallWatcher.isRunning())
        return;
    if (gameRunning()) {
        setErrorText(QStringLiteral("请先退出正在运行的Kestrafen再更新"));
        return;
    }
    // A game marked for repair gets the whole package, not a patch on top of
    // files that are no longer what the update expects.
    if (gameInstalled() && GameContentUpdate::isValidContentSource(m_gameContentSource)
        && !GameContentUpdate::isRepairNeeded(gameDirectory())) {
        beginContentUpdate();
        return;
    }

    const QString archivePath = QDir(downloadDirectory()).filePath(archiveFileName());
    auto *download = new PackageDownload(this);
    // Evaluated left to right: the folders must exist before the partial file can be opened in one
    // of them. The first failure skips the rest.
    if (!QDir().mkpath(downloadDirectory()) || !QDir().mkpath(QFileInfo(gameDirectory()).absolutePath())
        || !download->open(archivePath + QStringLiteral(".part"))) {
        // Read before the object is deleted, since the answer lives in it.
        const QString occupied = download->occupiedBy();
        delete download;
        // The release request left the state at "syncing"; without this the
        // main button would stay disabled until the next refresh.
        refreshGameState(true);
        setErrorText(occupied.isEmpty() ? QStringLiteral("无法创建下载临时文件，请检查目录权限")
                                        : occupiedPathMessage(occupied));
        return;
    }

    // Version and package are fixed for this transfer. If the release information changes during
    // the download, the file is still checked against the package it was requested as.
    m_downloadTargetVersion = m_latestVersion.trimmed();
    m_activeDownloadPackage = m_gameReleasePackage;
    // Set before start(), because the progress handler ignores signals whose sender is not the
    // current download.
    m_gameDownload = download;
    connect(download, &PackageDownload::progress, this, &LauncherController::onGameDownloadProgress);
    connect(download, &PackageDownload::finished, this, &LauncherController::onGameDownloadFinished);
    download->start(m_network, m_activeDownloadPackage.url, m_activeDownloadPackage.size);

    m_downloading = true;
    m_downloadProgress = 0;
    m_bytesReceived = 0;
    m_bytesTotal = m_activeDownloadPackage.size;
    if (m_bytesTotal > 0)
        m_downloadSizeText = formatByteSize(m_bytesTotal);
    m_transferText = QStringLiteral("正在连接下载服务器…");
    m_progressVisible = true;
    m_transferClock.restart();
    // An invalid clock lets the first progress call through without waiting for the interval.
    m_downloadProgressClock.invalidate();
    m_gameState = Syncing;
    setBusy(true, QStringLiteral("准备下载Kestrafen游戏包…"));
}

void LauncherController::onGameDownloadProgress(qint64 received, qint64 total)
{
    // Drops a signal from a download that has been replaced or has already ended.
    if (!m_gameDownload || sender() != m_gameDownload)
        return;
    // When the server gives no length, the size from the release package stands in. If that is
    // missing too, total stays below 1 and no percentage is computed.
    if (total < 1)
        total = m_activeDownloadPackage.size;
    m_bytesReceived = received;
    m_bytesTotal = total;
    // Updates less than 100 ms after the last shown one are skipped. With a known total, the call
    // where received reaches it gets through regardless, so the display does not stop at 99%.
    if (m_downloadProgressClock.isValid() && m_downloadProgressClock.elapsed() < kProgressIntervalMs
        && (total < 1 || received < total))
        return;
    m_downloadProgressClock.restart();
    if (total >= 1) {
        // For example, 50 of 200 bytes give 25. The bounds matter when more arrives than was
        // announced: 210 of 200 shows 100, not 105.
        const double percent = double(received) / double(total) * 100.0;
        m_downloadProgress = qBound(0, int(percent), 100);
        m_downloadSizeText = formatByteSize(total);
    }
    // Average since the start, not the current rate: 8 MB after 4 seconds shows 2 MB/s. The lower
    // limit of one millisecond avoids a division by zero on an early call.
    const double seconds = qMax(double(m_transferClock.elapsed()) / 1000.0, 0.001);
    const qint64 speed = qint64(double(received) / seconds);
    if (total >= 1) {
        m_transferText = QStringLiteral("%1 / %2 · %3/s")
                             .arg(formatByteSize(received), formatByteSize(total), formatByteSize(speed));
    } else {
        m_transferText = QStringLiteral("已下载 %1 · %2/s").arg(formatByteSize(received), formatByteSize(speed));
    }
    m_statusText = QStringLiteral("下载进度 %1%").arg(m_downloadProgress);
    emit stateChanged();
}

// Decides what becomes of the partial file. Only a complete transfer that passes verification is
// moved to the archive name and goes on to the extraction; every other path deletes the partial
// file and resets the transfer state.
void LauncherController::onGameDownloadFinished()
{
    PackageDownload *download = m_gameDownload;
    if (!download)
        return;
    // Outcome and path are copied out because the members are reset and the object released before
    // they are used.
    const PackageDownload::Outcome outcome = download->outcome();
    const QString partPath = download->partPath();
    m_gameDownload = nullptr;
    m_downloading = false;
    // Deferred, since this slot runs inside a signal of that very object.
    download->deleteLater();

    if (outcome.transferred) {
        QString message;
        if (m_activeDownloadPackage.verify(outcome.digest, outcome.fileSize, &message)) {
            const QString archivePath = QDir(downloadDirectory()).filePath(archiveFileName());
            // The old archive goes only now, after the new one has passed.
            QString occupied;
            if (PackageDownload::placeArchive(partPath, archivePath, &occupied)) {
                // Returns without finishGameTransfer(), which would clear the target version that
                // the extraction still needs. That call follows once the install has ended.
                beginExtraction();
                return;
            }
            QFile::remove(partPath);
            finishGameTransfer();
            refreshGameState(true);
            setErrorText(occupied.isEmpty() ? QStringLiteral("无法完成下载文件重命名，请检查目录权限")
                                            : occupiedPathMessage(occupied));
            return;
        }
        QFile::remove(partPath);
        finishGameTransfer();
        refreshGameState(true);
        // Set after the reset and the refresh, so whatever those calls write to the error text
        // gives way to this message.
        m_errorText = QStringLiteral("游戏包完整性校验失败：%1").arg(message.trimmed());
        emit stateChanged();
        return;
    }

    QFile::remove(partPath);
    finishGameTransfer();
    refreshGameState(true);
    // Asked first, so a stopped transfer is reported as cancelled and not as a network or disk
    // error.
    if (outcome.cancelled) {
        m_errorText.clear();
        m_statusText = QStringLiteral("下载已取消");
    } else if (outcome.writeFailed) {
        m_errorText = QStringLiteral("写入下载文件失败，请检查磁盘空间");
    } else {
        m_errorText = QStringLiteral("游戏下载失败：%1").arg(outcome.errorText.trimmed());
    }
    emit stateChanged();
}

// Only asks for the stop: the content update polls its flag, and the package download ends through
// its own handler. An extraction is not affected, as its flag is separate.
void LauncherController::cancelDownload()
{
    if (m_contentUpdateCancel)
        m_contentUpdateCancel->store(true);
    if (m_gameDownload)
        m_gameDownload->cancel();
}

void LauncherController::cancelGameTransfers()
{
    // True for a package download and for a content update, but already false during extraction,
    // which is therefore left to finish.
    if (m_downloading)
        cancelDownload();
}

// Unlike cancelDownload(), this also stops an extraction, and it drops the download without
// waiting for its handler.
void LauncherController::abortGameWorkForShutdown()
{
    if (m_contentUpdateCancel)
        m_contentUpdateCancel->store(true);
    if (m_extractionCancel)
        m_extractionCancel->store(true);
    if (PackageDownload *download = m_gameDownload) {
        // No handler runs any more; the partial file goes here.
        const QString partPath = download->partPath();
        // Disconnected before the delete, so that no late signal reaches the controller while it
        // shuts down.
        download->disconnect(this);
        m_gameDownload = nullptr;
        delete download;
        QFile::remove(partPath);
    }
}

// Resets everything a transfer set up. Callers must first read what they still need, above all the
// cancel flag and the target version, because both are gone afterwards.
void LauncherController::finishGameTransfer()
{
    // Dropping the flag also silences per-file progress still queued from the worker, which
    // compares its own flag with this member.
    m_contentUpdateCancel.reset();
    m_downloading = m_gameDownload != nullptr;
    setGameFileDownload(QString(), 0, 0);
    m_progressVisible = false;
    m_downloadProgress = 0;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_downloadTargetVersion.clear();
    m_activeDownloadPackage = PackageDescriptor();
    m_transferText.clear();
    m_busy = false;
    emit stateChanged();
}

// Sets the line for the file now being fetched; an empty path clears it. With a known total, 512
// of 2048 bytes read as 25%, and without one only the received size is shown.
void LauncherController::setGameFileDownload(const QString &path, qint64 received, qint64 total)
{
    QString detail;
    if (!path.isEmpty()) {
        if (total >= 1) {
            // Keeps the share between 0 and 100%, even if the worker reports more bytes than the
            // file should have.
            const qint64 done = qBound<qint64>(0, received, total);
            detail = QStringLiteral("%1% · %2 / %3")
                         .arg(done * 100 / total)
                         .arg(formatByteSize(done), formatByteSize(total));
        } else {
            detail = formatByteSize(qMax<qint64>(0, received));
        }
    }
    // Compared as shown text, so byte steps too small to change the rounded figures cause no
    // signal.
    if (path == m_gameFileDownloadPath && detail == m_gameFileDownloadDetail)
        return;
    m_gameFileDownloadPath = path;
    m_gameFileDownloadDetail = detail;
    emit gameFileDownloadChanged();
}
