// Launcher self-update: the version-history check, the package download with
// its size cap, digest and ZIP signature, the extraction into the staging
// folder and the hand-off to the updater program.
#include "controller/launchercontroller.h"

#include "controller/utilities.h"
#include "install/archiveinstaller.h"
#include "install/launcherupdatestaging.h"
#include "install/transferguard.h"
#include "platform/packagedinstall.h"
#include "platform/programenvironment.h"
#include "platform/pathsafety.h"
#include "platform/registrystore.h"
#include "platform/sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QtConcurrent>

namespace {

// Takes a launcher update from the version check through download, verification and unpacking to
// the start of a separate updater program. Each stage leaves its outcome in shared members: the
// parsed update info, the staging folder, the payload root and the state flags. The stages build
// on each other, since a download needs an update the check found and an install needs a payload
// that was unpacked and recognised. The flags and the live reply pointer keep stages from
// overlapping. Progress and status text are published through launcherUpdateChanged.
const char kCheckPath[] = "/wp-json/tarsenn/api/Get_FficialData";
const char kCancelledProperty[] = "userCancelled";
// Set on the reply and not on the controller, so the mark ends with that transfer and cannot spill
// over into the next download.
const char kWriteFailedProperty[] = "writeFailed";
// Limits a stall, not the whole download: Qt ends the transfer only when no bytes move for this
// long. The total time is bounded by the TransferGuard deadline.
const int kDownloadTimeoutMs = 30000;
const int kQuitDelayMs = 180;

using namespace LauncherUpdateStaging;

} // namespace

bool LauncherController::autoCheckUpdatesEnabled() const
{
    // A missing key, value or store reads as the default: the check runs.
    const RegistryStore registry;
    const QVariant value = registry.value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName);
    // An integer 0 turns the check off and any other integer leaves it on.
    return value.isValid() ? value.toBool() : true;
}

QString LauncherController::launcherProgramPath() const
{
    // The payload check and the updater arguments both take the program from here, so an override
    // redirects the two together.
    return m_launcherProgramOverride.isEmpty() ? QCoreApplication::applicationFilePath() : m_launcherProgramOverride;
}

// --- Check ---------------------------------------------------------------------

void LauncherController::checkLauncherUpdate()
{
    // The flag only selects the wording of the status. A manual check sends the same request and
    // is dropped just as quietly while another stage is running.
    startLauncherUpdateCheck(true);
}

void LauncherController::startLauncherUpdateCheck(bool manual)
{
    // A check must not run beside a download: its reply would replace m_launcherUpdate, whose
    // digest the finished file is compared with.
    if (m_launcherUpdateChecking || m_launcherUpdateReply || m_launcherUpdateExtracting || m_launcherUpdateHandedOff)
        return;
    m_launcherUpdateChecking = true;
    m_launcherUpdateStatus = manual ? QStringLiteral("正在手动检查启动器更新…") : QStringLiteral("正在自动检查启动器更新…");
    emit launcherUpdateChanged();

    // An account call: 15 s, reply capped, no step down from HTTPS.
    QNetworkReply *reply = postAccountApi(QString::fromLatin1(kCheckPath),
                                          QJsonObject{{QStringLiteral("token"), PlatformRequests::applicationToken()}},
                                          PlatformRequests::ReplyScope::Launcher);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onLauncherUpdateCheckFinished(reply); });
}

void LauncherController::onLauncherUpdateCheckFinished(QNetworkReply *reply)
{
    // The reply is still emitting its finished signal, so it may be deleted only once control is
    // back in the event loop. Until then its data can be read.
    reply->deleteLater();
    // Cleared before the early returns; otherwise one failed check would block later checks and
    // downloads.
    m_launcherUpdateChecking = false;
    // Without an HTTP answer the attribute is empty and toInt gives 0, which the range test
    // rejects just like 404.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299
        || PlatformRequests::isReplyBodyTooLarge(reply)) {
        m_launcherUpdateStatus = QStringLiteral("启动器更新检查失败：%1").arg(reply->errorString());
        emit launcherUpdateChanged();
        return;
    }

    QString message;
    const LauncherUpdateInfo info = parseLauncherUpdateReply(reply->readAll(), launcherVersion(), &message);
    // An unusable reply leaves m_launcherUpdate as it was, so an update found by an earlier check
    // can still be downloaded.
    if (!info.valid) {
        m_launcherUpdateStatus = message.isEmpty() ? QStringLiteral("无法解析启动器更新信息") : message;
        emit launcherUpdateChanged();
        return;
    }
    m_launcherUpdate = info;
    // A new result withdraws a payload prepared earlier, even for the same version, and
    // installLauncherUpdate refuses to run without this flag.
    m_launcherUpdateReady = false;
    m_launcherUpdateProgress = 0;
    // Tested first because a mandatory update is also an available one. Here the difference is
    // only in the wording.
    if (info.available && info.mandatory)
        m_launcherUpdateStatus = QStringLiteral("当前启动器版本已停用，必须更新至 v%1").arg(info.latestVersion);
    else if (info.available)
        m_launcherUpdateStatus = QStringLiteral("发现启动器新版本 v%1").arg(info.latestVersion);
    else
        m_launcherUpdateStatus = QStringLiteral("Tarsenn v%1 已是最新版本").arg(launcherVersion());
    emit launcherUpdateChanged();
}

// --- Download ------------------------------------------------------------------

void LauncherController::downloadLauncherUpdate()
{
    // A payload that is already prepared does not stop a new download; it is withdrawn further
    // down, once the part file is open.
    if (!m_launcherUpdate.available || m_launcherUpdateChecking || m_launcherUpdateReply || m_launcherUpdateExtracting
        || m_launcherUpdateHandedOff)
        return;
    if (PackagedInstall::isPackaged()) {
        m_launcherUpdateStatus = QStringLiteral("当前为 MSIX 安装版本，请安装新的 MSIX 安装包完成更新");
        emit launcherUpdateChanged();
        return;
    }
    // Strict parsing makes a malformed address invalid instead of letting Qt repair it. QUrl keeps
    // the scheme in lower case, so an address written with HTTPS passes the comparison too.
    const QUrl url(m_launcherUpdate.downloadUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        m_launcherUpdateStatus = QStringLiteral("启动器更新包地址无效");
        emit launcherUpdateChanged();
        return;
    }
    // Code that will run on this machine is only fetched against a known digest.
    if (!isSha256Text(m_launcherUpdate.sha256)) {
        m_launcherUpdateStatus = QStringLiteral("启动器更新缺少有效的 SHA-256 校验值，已拒绝下载");
        emit launcherUpdateChanged();
        return;
    }

    const QString staging = QDir(launcherUpdatesDirectory()).filePath(stagingFolderName(m_launcherUpdate.latestVersion));
    // mkpath also succeeds when the folder exists, so a second download of the same version is not
    // refused here.
    if (!QDir().mkpath(staging)) {
        m_launcherUpdateStatus = QStringLiteral("无法创建启动器更新缓存目录");
        emit launcherUpdateChanged();
        return;
    }
    // Finishing, extraction and cancelling work from this stored path and do not derive it again
    // from the version.
    updateStagingDirectory = staging;
    updateArchivePath = QDir(staging).filePath(QString::fromLatin1(PartFileName));
    // The file becomes a member only after it has opened, so a failed open leaves
    // m_launcherUpdateFile unchanged. Truncating drops the bytes of an interrupted attempt, which
    // the new hash would not cover.
    auto file = std::make_unique<QFile>(updateArchivePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_launcherUpdateStatus = QStringLiteral("无法写入启动器更新包：%1").arg(file->errorString());
        emit launcherUpdateChanged();
        return;
    }
    m_launcherUpdateFile = std::move(file);
    // A fresh hash for each download: it is fed block by block as data arrives, so the finished
    // file needs no second pass.
    m_launcherUpdateHash = std::make_unique<Sha256>();
    m_launcherUpdateReady = false;
    // cancelLauncherUpdate raises this and does not lower it. Left true, it would make the new
    // download end as cancelled.
    updateCancelRequested = false;
    m_launcherUpdateProgress = 0;
    m_launcherUpdateStatus = QStringLiteral("正在下载 Tarsenn v%1…").arg(m_launcherUpdate.latestVersion);

    QNetworkRequest request(url);
    // A redirect may stay on https but not drop to http, which would undo the scheme test above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/zip");
    request.setRawHeader("User-Agent", userAgent());
    request.setTransferTimeout(kDownloadTimeoutMs);
    m_requests.origin().prepare(request);
    // The launcher's own update belongs to no session.
    PlatformNetworkAccess::keepPastSessionEnd(request);
    QNetworkReply *reply = m_network.get(request);
    m_launcherUpdateReply = reply;
    // The size the server announces is not trusted alone: the guard also
    // counts what arrives, and ends a server that is too slow.
    TransferGuard::attach(reply, {TransferGuard::downloadDeadlineMs(MaximumPackageSize), MaximumPackageSize, true});
    // The pointer test ties each signal to the current download. The finish handler clears
    // m_launcherUpdateReply, so a late signal from a reply awaiting deletion does nothing.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_launcherUpdateReply)
            onLauncherUpdateDataArrived();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_launcherUpdateReply)
            onLauncherUpdateDownloadProgress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_launcherUpdateReply)
            onLauncherUpdateDownloadFinished();
    });
    emit launcherUpdateChanged();
}

// Moves the waiting bytes into the hash and the part file in the same order, so the digest
// describes what was handed to the file. The finish handler calls it once more for the last bytes.
void LauncherController::onLauncherUpdateDataArrived()
{
    QNetworkReply *reply = m_launcherUpdateReply;
    if (!reply || !m_launcherUpdateFile)
        return;
    while (reply->bytesAvailable() > 0) {
        const QByteArray block = reply->read(1024 * 1024);
        // An empty block although bytes were waiting means the read failed; leaving the loop
        // avoids spinning on it.
        if (block.isEmpty())
            break;
        m_launcherUpdateHash->addData(block);
        const qint64 written = m_launcherUpdateFile->write(block);
        // write returns -1 on an error and may return less than was asked. Either way the file no
        // longer matches the hash, so the transfer cannot go on.
        if (written < block.size()) {
            // The mark must be set before abort, because onLauncherUpdateDownloadFinished runs
            // inside that call and reads it. When the finish handler itself is the caller, the
            // reply has stopped running and no abort is needed.
            reply->setProperty(kWriteFailedProperty, true);
            if (reply->isRunning())
                reply->abort(); // finishes the reply at once
            // After an abort the finish handler has already moved the file and hash away, so the
            // loop must not touch them again.
            return;
        }
    }
}

void LauncherController::onLauncherUpdateDownloadProgress(qint64 received, qint64 total)
{
    // Past the cap the guard has already ended the transfer.
    if (received > MaximumPackageSize || total > MaximumPackageSize)
        return;
    // Qt passes -1 as total when the server names no size, and then only the received amount is
    // shown. With 300 of 1200 bytes the bar stands at 300 * 100 / 1200 = 25.
    if (total >= 1) {
        m_launcherUpdateProgress = int(qBound(qint64(0), received * 100 / total, qint64(100)));
        m_launcherUpdateStatus =
            QStringLiteral("正在下载启动器更新：%1 / %2").arg(formatByteSize(received), formatByteSize(total));
    } else {
        m_launcherUpdateProgress = 0;
        m_launcherUpdateStatus = QStringLiteral("正在下载启动器更新：%1").arg(formatByteSize(received));
    }
    emit launcherUpdateChanged();
}

// Turns a finished transfer into a verified package or a single refusal. The special causes are
// tested before the general one, since a cancel or a failed write also leaves an error on the
// reply and would otherwise be shown as a network failure.
void LauncherController::onLauncherUpdateDownloadFinished()
{
    QNetworkReply *reply = m_launcherUpdateReply;
    const TransferGuard::Stop stop = TransferGuard::stopOf(reply);
    // Bytes may still be waiting in the reply, so they are drained before the digest is taken.
    // After a failed write they would follow a gap, and past the size cap they are not wanted.
    if (!reply->property(kWriteFailedProperty).toBool() && stop != TransferGuard::Stop::TooLarge)
        onLauncherUpdateDataArrived();
    m_launcherUpdateReply = nullptr;
    reply->deleteLater();
    // Moving both out empties the members for the next download, and the locals release the
    // objects on every return below.
    const std::unique_ptr<QFile> file = std::move(m_launcherUpdateFile);
    const std::unique_ptr<Sha256> hash = std::move(m_launcherUpdateHash);
    // Closed before any removal or rename, which Windows refuses while the file is held open, and
    // so that buffered bytes are on disk when the signature is read.
    file->close();
    const QString part = file->fileName();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool cancelled = updateCancelRequested || reply->property(kCancelledProperty).toBool();
    const bool tooLarge = stop == TransferGuard::Stop::TooLarge;
    const bool writeFailed = reply->property(kWriteFailedProperty).toBool();
    const auto refuse = [&](const QString &text) {
        QFile::remove(part);
        m_launcherUpdateStatus = text;
        m_launcherUpdateProgress = 0;
        emit launcherUpdateChanged();
    };

    if (cancelled)
        return refuse(QStringLiteral("启动器更新下载已取消"));
    if (tooLarge)
        return refuse(QStringLiteral("启动器更新下载失败：%1").arg(QStringLiteral("更新包超过 1 GiB 上限")));
    if (writeFailed)
        return refuse(QStringLiteral("启动器更新下载失败：%1").arg(file->errorString()));
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return refuse(QStringLiteral("启动器更新下载失败：%1").arg(TransferGuard::errorText(reply)));
    // The comparison is plain text, so the announced digest is trimmed and lowered first; one
    // given in capitals matches too.
    if (QString::fromLatin1(hash->hexResult()) != m_launcherUpdate.sha256.trimmed().toLower())
        return refuse(QStringLiteral("启动器更新包 SHA-256 校验失败"));

    QFile check(part);
    // ZIP records begin with the letters PK, which tells a package from other content such as a
    // web page.
    if (!check.open(QIODevice::ReadOnly) || !check.read(4).startsWith("PK"))
        return refuse(QStringLiteral("下载内容不是有效的 ZIP 更新包"));
    check.close();

    const QString archive = QDir(updateStagingDirectory).filePath(QString::fromLatin1(PackageFileName));
    // QFile::rename does not overwrite, so a package from an earlier attempt has to go first. The
    // final name is given only after digest and signature have passed.
    QFile::remove(archive);
    if (!QFile::rename(part, archive)) {
        m_launcherUpdateStatus = QStringLiteral("无法保存完整的启动器更新包");
        emit launcherUpdateChanged();
        return;
    }
    updateArchivePath = archive;
    beginLauncherUpdateExtraction();
}

// --- Extraction ------------------------------------------------------------------

void LauncherController::beginLauncherUpdateExtraction()
{
    const QString payload = QDir(updateStagingDirectory).filePath(QString::fromLatin1(PayloadFolderName));
    if (!QDir().mkpath(payload)) {
        m_launcherUpdateStatus = QStringLiteral("无法创建启动器更新解压目录");
        emit launcherUpdateChanged();
        return;
    }
    // The reply pointer is already cleared, so from here this flag alone keeps checks, downloads
    // and the folder removal in cancelLauncherUpdate away from files being unpacked.
    m_launcherUpdateExtracting = true;
    m_launcherUpdateProgress = 100;
    m_launcherUpdateStatus = QStringLiteral("正在校验并准备启动器更新…");
    emit launcherUpdateChanged();
    // The lambda holds copies of both paths, so the worker thread reads no controller member.
    // onLauncherUpdateExtracted takes the result from the watcher.
    m_launcherUpdateWatcher.setFuture(
        QtConcurrent::run([archive = updateArchivePath, payload] { return installArchive(archive, payload); }));
}

// Decides what becomes of the unpacked files. A cancel made during extraction takes effect only
// here, when the worker has stopped writing, and it wins even over a successful result.
void LauncherController::onLauncherUpdateExtracted()
{
    const InstallResult result = m_launcherUpdateWatcher.result();
    m_launcherUpdateExtracting = false;
    if (updateCancelRequested) {
        if (isPathInsideRoot(updateStagingDirectory, launcherUpdatesDirectory()))
            removeTreeIfPresent(updateStagingDirectory);
        m_launcherUpdateStatus = QStringLiteral("启动器更新已取消");
    } else if (result.success) {
        // The running launcher's file name is the key: an archive may unpack well and still be
        // refused because it holds no such program.
        const QString name = QFileInfo(launcherProgramPath()).fileName();
        updatePayloadRoot = findUpdatePayloadRoot(
            QDir(updateStagingDirectory).filePath(QString::fromLatin1(PayloadFolderName)), name);
        if (payloadHoldsLauncher(updatePayloadRoot, name)) {
            m_launcherUpdateReady = true;
            m_launcherUpdateStatus = QStringLiteral("Tarsenn v%1 已下载，等待重启安装").arg(m_launcherUpdate.latestVersion);
        } else {
            updatePayloadRoot.clear();
            m_launcherUpdateStatus = QStringLiteral("更新包不属于当前 Tarsenn 启动程序");
            m_launcherUpdateProgress = 0;
        }
        emit launcherUpdateChanged();
        return;
    } else {
        m_launcherUpdateStatus = QStringLiteral("启动器更新包解压失败：%1").arg(result.message);
    }
    m_launcherUpdateProgress = 0;
    emit launcherUpdateChanged();
}

// --- Cancel ----------------------------------------------------------------------

void LauncherController::cancelLauncherUpdate()
{
    // The updater is already waiting for this process to end.
    if (m_launcherUpdateHandedOff)
        return;
    // While a download or extraction runs this is only a request: the handler that ends that stage
    // reads it and cleans up.
    updateCancelRequested = true;
    if (QNetworkReply *reply = m_launcherUpdateReply) {
        TransferGuard::cancel(reply);
        return;
    }
    // During extraction the worker still writes to the folder, so its removal waits for
    // onLauncherUpdateExtracted. An empty path means no download was set up and there is nothing
    // to remove.
    if (m_launcherUpdateExtracting || updateStagingDirectory.isEmpty())
        return;
    // Only a folder made by this launcher under its own updates folder goes.
    if (isPathInsideRoot(updateStagingDirectory, launcherUpdatesDirectory()))
        removeTreeIfPresent(updateStagingDirectory);
    // The payload went with the folder, so a flag left up would offer files that are gone.
    m_launcherUpdateReady = false;
    m_launcherUpdateProgress = 0;
    m_launcherUpdateStatus = QStringLiteral("启动器更新已取消");
    emit launcherUpdateChanged();
}

// --- Hand-off --------------------------------------------------------------------

void LauncherController::installLauncherUpdate()
{
    // Once handed off, a second press must not start a second updater.
    if (!m_launcherUpdateReady || updatePayloadRoot.isEmpty() || m_launcherUpdateHandedOff)
        return;
    // Only sets the status and signals, so the success path below uses it as well. The ready flag
    // stays up, and after a refusal such as a running game the user can try again.
    const auto refuse = [this](const QString &text) {
        m_launcherUpdateStatus = text;
        emit launcherUpdateChanged();
    };
    if (PackagedInstall::isPackaged())
        return refuse(QStringLiteral("当前为 MSIX 安装版本，请安装新的 MSIX 安装包完成更新"));
    if (gameRunning())
        return refuse(QStringLiteral("请先关闭正在运行的Kestrafen，再安装启动器更新"));

    const QString program = launcherProgramPath();
    const QString folder = QFileInfo(program).absolutePath();
    const QString updater = QDir(folder).filePath(QString::fromLatin1(UpdaterProgramName));
    if (!QFileInfo(updater).isFile())
        return refuse(QStringLiteral("缺少 TarsennUpdater.exe，无法安装更新"));

    UpdaterCopyError copyError = UpdaterCopyError::None;
    QString detail;
    // The copy is what gets started, so Windows does not lock the updater file in the launcher's
    // folder as a running program.
    const QString copy = prepareUpdaterCopy(updater, &copyError, &detail);
    if (copy.isEmpty()) {
        qWarning("[LauncherUpdate] cannot prepare the updater: %s", qUtf8Printable(detail));
        return refuse(copyError == UpdaterCopyError::NoFolder ? QStringLiteral("无法创建独立更新程序目录")
                                                              : QStringLiteral("无法准备独立更新程序"));
    }

    // The updater needs this process id to wait for the launcher to end.
    const QStringList arguments = updaterArguments(QCoreApplication::applicationPid(), updatePayloadRoot, folder,
                                                   program, updateStagingDirectory);
    QProcess process;
    process.setProgram(copy);
    process.setArguments(arguments);
    // Windows keeps a process's working folder in use, so the updater starts in its own folder and
    // not in the launcher's.
    process.setWorkingDirectory(QFileInfo(copy).absolutePath());
    process.setProcessEnvironment(ProgramEnvironment::forPrograms());
    process.setStandardInputFile(QProcess::nullDevice());
    // A detached program outlives this process, and the local QProcess can go out of scope without
    // ending it.
    if (!process.startDetached())
        return refuse(QStringLiteral("无法启动独立更新程序"));

    // Set only after a successful start, so the refusals above leave the install open to another
    // try. From here on check, download, cancel and install return at once.
    m_launcherUpdateHandedOff = true;
    refuse(QStringLiteral("正在退出并安装 Tarsenn 更新…"));
    // The delay lets this call return and the final status be painted. With this as context the
    // quit is dropped if the controller is destroyed first.
    QTimer::singleShot(kQuitDelayMs, this, [this] {
        if (m_quitApplication)
            m_quitApplication();
        else
            QCoreApplication::quit();
    });
}
