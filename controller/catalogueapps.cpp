// Catalogue applications: the primary action (download, update or start), the
// verified package download, the install task, the start with the player's
// launch data and the watch of its process, and the removal.
#include "controller/catalogrules.h"
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "install/catalogueinstall.h"
#include "install/launchconfiguration.h"
#include "platform/programenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cmath>

namespace {

// The row's display label: its "中文名" when that is a text, else the name given.
QString rowLabel(const QJsonObject &row, const QString &fallback)
{
    const QJsonValue name = row.value(QStringLiteral("中文名"));
    // A name that is present but empty is still a text and is returned empty; the fallback serves
    // a missing name or one of another type.
    return name.isString() ? name.toString() : fallback;
}

QString trimmedRowText(const QJsonObject &row, const char *key)
{
    // The key is decoded as UTF-8 because the catalogue's keys are Chinese. A value that is not a
    // text, such as the number 1.2, reads as empty, the same as a missing one.
    return row.value(QString::fromUtf8(key)).toString().trimmed();
}

} // namespace

bool LauncherController::catalogApplicationRunning() const
{
    // A process that is still starting counts as running, so a second start or a removal is
    // already refused in that phase.
    return m_catalogApplicationProcess && m_catalogApplicationProcess->state() != QProcess::NotRunning;
}

// --- Primary action ----------------------------------------------------------

void LauncherController::applicationPrimaryAction(const QString &englishName)
{
    // One button leads to a download, an update or a start, and the checks below run in a fixed
    // order with the first match deciding. A removal is covered by the busy flag, which it holds
    // until it ends.
    if (m_applicationsBusy || m_catalogInstallWatcher.isRunning())
        return;
    const QJsonObject row = findCatalogApplication(englishName);
    if (row.isEmpty()) {
        setErrorText(QStringLiteral("没有找到该应用的目录配置，请刷新后重试"));
        return;
    }
    if (isApplicationInMaintenance(row)) {
        setErrorText(QStringLiteral("该应用当前处于维护状态"));
        return;
    }
    // The game has its own page, so its row leads back there before login or files are looked at.
    // This changes the general status text, hence stateChanged and not applicationsChanged.
    if (englishName.compare(QLatin1String("PowerKestrafen"), Qt::CaseInsensitive) == 0) {
        m_statusText = QStringLiteral("已返回Kestrafen页面");
        emit stateChanged();
        return;
    }
    if (!m_loggedIn) {
        setErrorText(QStringLiteral("请先登录启动器账号"));
        return;
    }
    if (!m_userApplicationEnabled) {
        setErrorText(QStringLiteral("该用户已被禁用，请联系管理员"));
        return;
    }

    const QString program = catalogApplicationExecutable(row);
    const bool installed = !program.isEmpty() && QFileInfo(program).isFile();
    const QString localVersion = catalogApplicationInstalledVersion(row);
    const QString catalogueVersion = trimmedRowText(row, "应用版本");
    // The texts are compared for difference, not for order: local "1.10" against "1.9" in the
    // catalogue also calls for a download. When either side is empty there is nothing to compare,
    // and the installed program may start.
    const bool updateDue = !localVersion.isEmpty() && !catalogueVersion.isEmpty() && localVersion != catalogueVersion;

    if (!installed) {
        if (m_offlineMode)
            setErrorText(QStringLiteral("该应用尚未安装，离线模式不能下载"));
        else
            startCatalogApplicationDownload(row);
        return;
    }
    // This comes before the update check, so that an installed application can still start offline
    // when its version differs from the catalogue's.
    if (m_offlineMode) {
        launchCatalogApplication(row);
        return;
    }
    // Online, a due update takes the place of the start; the application can be started with the
    // next press, once the versions agree.
    if (updateDue) {
        startCatalogApplicationDownload(row);
        return;
    }
    // The answer comes through a callback, so the row is copied into it. Things may have changed
    // by then, which is why launchCatalogApplication checks the running process and the program
    // file itself.
    validateSession(
        [this, row](bool valid) {
            if (valid)
                launchCatalogApplication(row);
        },
        false);
}

// --- Download ----------------------------------------------------------------

QUrl LauncherController::defaultCatalogPackageUrl(const QJsonObject &row) const
{
    QString host = trimmedRowText(row, "数据API");
    // Without a host of its own the row's package is looked for on the platform's origin; the
    // authority keeps a port if one is set.
    if (host.isEmpty())
        host = m_requests.origin().origin().authority(QUrl::FullyEncoded);
    QString root = trimmedRowText(row, "根目录");
    if (root.isEmpty())
        root = QStringLiteral("root");
    // With no root folder given, table "application" and name "Demo" produce a path ending in
    // /OSTREL/root/application/Demo.zip. The parts are inserted unchecked, so
    // startCatalogApplicationDownload tests them before it calls this.
    return QUrl(normalizeHttpsUrl(host)
                + QStringLiteral("/OSTREL/%1/%2/%3.zip")
                      .arg(root, catalogRowTable(row).trimmed(), trimmedRowText(row, "英文名")));
}

// Starts a download for a first install as well as for an update. The checks come first and leave
// the operation's state untouched, so each early return needs no reset.
void LauncherController::startCatalogApplicationDownload(const QJsonObject &row)
{
    if (m_catalogDownload || m_catalogInstallWatcher.isRunning())
        return;
    const QString englishName = trimmedRowText(row, "英文名");
    const QString table = catalogRowTable(row).trimmed();
    if (!isSafePathSegment(englishName) || !isSafePathSegment(table)) {
        setErrorText(QStringLiteral("应用目录配置包含不安全的路径名称"));
        return;
    }
    const QString root = trimmedRowText(row, "根目录");
    // An empty root is allowed because defaultCatalogPackageUrl puts "root" in its place; a text
    // that is given must be usable as one folder name.
    if (!root.isEmpty() && !isSafePathSegment(root)) {
        setErrorText(QStringLiteral("应用资源根目录配置无效"));
        return;
    }
    const PackageDescriptor package = parsePackageDescriptor(row, defaultCatalogPackageUrl(row));
    if (!package.error.isEmpty() || !package.url.isValid()) {
        // The descriptor's own message is preferred; the general one serves when parsing raised no
        // error but the address is still not valid.
        setErrorText(package.error.isEmpty() ? QStringLiteral("服务器返回的应用包地址无效或不是 HTTPS") : package.error);
        return;
    }
    // Downloaded programs run only after a verified digest.
    if (package.sha256.isEmpty() || package.size <= 0) {
        setErrorText(QStringLiteral("服务器未提供应用包的 SHA-256 和文件大小，已拒绝下载"));
        return;
    }

    // The data is written to a ".part" file beside this path, and the final name is used only
    // after verification.
    const QString zipPath = QDir(downloadDirectory()).filePath(englishName + QStringLiteral(".zip"));
    auto *download = new PackageDownload(this);
    if (!QDir().mkpath(downloadDirectory()) || !download->open(zipPath + QStringLiteral(".part"))) {
        // The blocking path has to be read before the object is deleted. Direct deletion is fine
        // here, since nothing is connected to the object and it has not been started.
        const QString occupied = download->occupiedBy();
        delete download;
        setErrorText(occupied.isEmpty() ? QStringLiteral("无法创建应用下载临时文件，请检查目录权限")
                                        : occupiedPathMessage(occupied));
        return;
    }

    // From here on the operation is recorded as running. The fields are set before the rebuild so
    // that the list shows this application as busy, and resetCatalogOperation takes them back when
    // the operation ends.
    m_catalogOperationEntry = row;
    m_catalogDownloadPackage = package;
    m_catalogOperationTable = table;
    m_catalogOperationName = englishName;
    m_catalogDownloadZipPath = zipPath;
    m_applicationProgress = 0;
    m_applicationTransferText = QStringLiteral("正在连接 %1 下载服务器…").arg(rowLabel(row, englishName));
    m_applicationsStatus = m_applicationTransferText;
    m_applicationsBusy = true;
    rebuildCatalogApplicationList(m_catalogRows);

    // Pointer and connections are in place before start, because both handlers ignore signals
    // while m_catalogDownload is empty.
    m_catalogDownload = download;
    connect(download, &PackageDownload::progress, this, &LauncherController::onCatalogDownloadProgress);
    connect(download, &PackageDownload::finished, this, &LauncherController::onCatalogDownloadFinished);
    download->start(m_network, package.url, package.size);
    emit applicationsChanged();
}

void LauncherController::onCatalogDownloadProgress(qint64 received, qint64 total)
{
    // A late signal from a download that is no longer the current one must not overwrite the
    // progress of its successor.
    if (!m_catalogDownload || sender() != m_catalogDownload)
        return;
    // 25 of 200 bytes is 12.5 percent and rounds to 13. When the total is unknown the last
    // progress value stays, and the text names the size as unknown.
    if (total > 0)
        m_applicationProgress = qBound(0, int(std::lround(double(received) * 100.0 / double(total))), 100);
    m_applicationTransferText = QStringLiteral("正在下载 %1 · %2 / %3")
                                    .arg(m_catalogOperationName, formatByteSize(received),
                                         total < 1 ? QStringLiteral("未知大小") : formatByteSize(total));
    m_applicationsStatus = m_applicationTransferText;
    // The list is not rebuilt here, since that would look up files on disk for the shown rows at
    // each progress step.
    emit applicationsChanged();
}

// Ends the operation's state and rebuilds the list last, so that the entries see the cleared
// values. It erases the operation's name and row, so callers copy what their message needs
// beforehand, and they set the new status and signal applicationsChanged afterwards.
void LauncherController::resetCatalogOperation()
{
    m_applicationsBusy = false;
    m_applicationProgress = 0;
    m_applicationTransferText.clear();
    m_catalogOperationName.clear();
    m_catalogOperationEntry = QJsonObject();
    m_catalogDownloadPackage = PackageDescriptor();
    rebuildCatalogApplicationList(m_catalogRows);
}

void LauncherController::onCatalogDownloadFinished()
{
    PackageDownload *download = m_catalogDownload;
    if (!download)
        return;
    // Everything needed later is copied now: the download is about to be released, and the reset
    // clears the name.
    const PackageDownload::Outcome outcome = download->outcome();
    const QString partPath = download->partPath();
    const QString englishName = m_catalogOperationName;
    m_catalogDownload = nullptr;
    // The object is the sender of the signal being handled, so its deletion waits until control is
    // back in the event loop.
    download->deleteLater();

    if (!outcome.transferred) {
        QFile::remove(partPath);
        resetCatalogOperation();
        // A cancelled download was the user's wish and only changes the status line; a failed one
        // is also raised as an error.
        if (outcome.cancelled) {
            m_applicationsStatus = QStringLiteral("应用下载已取消");
        } else {
            // A failed write has its own message, which takes precedence over the transfer's error
            // text.
            const QString reason = outcome.writeFailed ? QStringLiteral("写入下载文件失败，请检查磁盘空间")
                                                       : outcome.errorText;
            m_applicationsStatus = QStringLiteral("%1 下载失败：%2").arg(englishName, reason);
            setErrorText(m_applicationsStatus);
        }
        emit applicationsChanged();
        return;
    }

    QString message;
    // The digest and size found during the transfer are compared with those the catalogue
    // announced. A mismatch removes the partial file, so it can neither be installed nor taken for
    // a finished package.
    if (!m_catalogDownloadPackage.verify(outcome.digest, outcome.fileSize, &message)) {
        QFile::remove(partPath);
        resetCatalogOperation();
        setErrorText(QStringLiteral("%1 下载完整性校验失败：%2").arg(englishName, message));
        emit applicationsChanged();
        return;
    }

    // The old package goes only now, after the new one has passed.
    QString occupied;
    if (!PackageDownload::placeArchive(partPath, m_catalogDownloadZipPath, &occupied)) {
        QFile::remove(partPath);
        resetCatalogOperation();
        setErrorText(occupied.isEmpty() ? QStringLiteral("无法完成应用下载文件重命名，请检查目录权限")
                                        : occupiedPathMessage(occupied));
        emit applicationsChanged();
        return;
    }
    // The operation is not reset on success: the busy flag, name and row stay in place for the
    // install, and finishCatalogApplicationInstall clears them.
    beginCatalogApplicationExtraction();
}

void LauncherController::cancelCatalogTransfers()
{
    // Only the transfer can be cancelled. Once the install has begun, m_catalogDownload is empty
    // and this does nothing.
    if (m_catalogDownload)
        m_catalogDownload->cancel();
}

// --- Install -----------------------------------------------------------------

void LauncherController::beginCatalogApplicationExtraction()
{
    const QString tableFolder =
        QDir(dataRootPath()).filePath(QStringLiteral("SamplingPacket/%1").arg(m_catalogOperationTable));
    // The install reports no steps of its own, so the bar stays full until it is done.
    m_applicationProgress = 100;
    m_applicationTransferText = QStringLiteral("下载完成，正在安装 %1…").arg(m_catalogOperationName);
    m_applicationsStatus = m_applicationTransferText;
    rebuildCatalogApplicationList(m_catalogRows);
    emit applicationsChanged();

    // The worker thread gets copies, because the controller's members belong to the main thread
    // and may change while it runs.
    const QString zipPath = m_catalogDownloadZipPath;
    const QString englishName = m_catalogOperationName;
    const QString version = m_catalogOperationEntry.value(QStringLiteral("应用版本")).toString();
    m_catalogInstallWatcher.setFuture(QtConcurrent::run([zipPath, tableFolder, englishName, version] {
        return installCatalogueApplication(zipPath, tableFolder, englishName, version);
    }));
}

void LauncherController::finishCatalogApplicationInstall(const InstallResult &result)
{
    // The label is taken before the reset, which clears both the row and the name it is made from.
    const QString label = rowLabel(m_catalogOperationEntry, m_catalogOperationName);
    if (result.success) {
        // The package is installed; its copy in the download folder is not needed.
        QFile::remove(m_catalogDownloadZipPath);
        resetCatalogOperation();
        m_applicationsStatus = QStringLiteral("%1 已安装到本地，可以直接启动").arg(label);
    } else {
        // The verified package stays for a later try.
        resetCatalogOperation();
        setErrorText(QStringLiteral("%1 安装失败：%2").arg(label, result.message));
    }
    emit applicationsChanged();
}

// --- Launch ------------------------------------------------------------------

QByteArray LauncherController::buildAppLaunchConfiguration(const QJsonObject &row) const
{
    AppLaunchConfiguration c;
    c.chineseName = row.value(QStringLiteral("中文名")).toString();
    c.englishName = row.value(QStringLiteral("英文名")).toString();
    // The catalogue may send the id as a number or as a text; the launch data carries it as text
    // in both cases.
    c.appid = catalogIdText(row.value(QStringLiteral("应用ID")));
    c.version = row.value(QStringLiteral("应用版本")).toString();
    c.description = row.value(QStringLiteral("软件说明")).toString();
    c.isEnabled = !isApplicationInMaintenance(row);
    c.key = gameLaunchKey();
    c.rootPath = QDir::toNativeSeparators(dataRootPath());
    if (!c.rootPath.endsWith(QLatin1Char('\\')))
        c.rootPath.append(QLatin1Char('\\'));
    c.categoryTable = catalogRowTable(row);
    c.appTarsennName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    c.username = m_username;
    // A user id that is not a whole decimal number is passed as 0: "42" gives 42, while "abc" or
    // an empty id gives 0.
    bool numeric = false;
    const qint64 userId = m_userId.toLongLong(&numeric, 10);
    c.userId = numeric ? userId : 0;
    c.displayName = displayName();
    c.balance = m_balance;
    c.logo = m_userLogo;
    c.alreadyLoggedIn = m_loggedIn;
    c.userAvatarUrl = m_avatarUrl;
    // Path, query, fragment and user info are removed, which leaves scheme, host and port as the
    // platform's base address.
    c.spaceUrl = m_requests.origin().origin().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                       | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    // The finished text carries the live session token and should therefore not be written to logs
    // or status lines.
    c.spaceToken = m_sessionToken;
    return appLaunchConfigurationText(c);
}

void LauncherController::launchCatalogApplication(const QJsonObject &row)
{
    // One process pointer and one operation name serve all catalogue applications, so a second one
    // cannot run beside the first.
    if (catalogApplicationRunning()) {
        setErrorText(QStringLiteral("已有其他应用正在运行，请先退出后再启动"));
        return;
    }
    const QString program = catalogApplicationExecutable(row);
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        setErrorText(QStringLiteral("本地应用主程序不存在，请重新下载"));
        // The file may have vanished since the list was built; the rebuild makes the entry show
        // the application as not installed.
        rebuildCatalogApplicationList(m_catalogRows);
        emit applicationsChanged();
        return;
    }

    QProcessEnvironment environment = ProgramEnvironment::forPrograms();
    // The launch data travels in the child's own environment and not in the launcher's. Base64
    // turns it into plain ASCII, so Chinese names and line breaks do not depend on how the
    // environment is encoded.
    environment.insert(QStringLiteral("OSTREL_APP_DATA"),
                       QString::fromLatin1(buildAppLaunchConfiguration(row).toBase64()));

    auto *process = new QProcess(this);
    m_catalogApplicationProcess = process;
    // Set before the label is made, since the label falls back on this name when the row has no
    // Chinese one.
    m_catalogOperationName = row.value(QStringLiteral("英文名")).toString();
    process->setProgram(program);
    process->setArguments({});
    process->setWorkingDirectory(catalogApplicationDirectory(row));
    process->setProcessEnvironment(environment);
    // Nothing reads the application's output; discarding it keeps a chatty
    // program from stalling on a full pipe.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    const QString label = rowLabel(row, m_catalogOperationName);
    // The flag stays up only for the starting phase; either the started or the error handler takes
    // it down again.
    m_applicationsBusy = true;
    m_applicationTransferText = QStringLiteral("正在传递登录数据并启动 %1…").arg(label);
    m_applicationsStatus = m_applicationTransferText;
    emit applicationsChanged();

    // The row is captured by value, so the usage session opens and closes with the same data even
    // if a sync replaces the catalogue while the application runs.
    connect(process, &QProcess::started, this, [this, process, row, label] {
        if (process != m_catalogApplicationProcess)
            return;
        m_runningCatalogueApplicationName = m_catalogOperationName;
        m_usage.startCatalogueUsageSession(row);
        m_applicationsBusy = false;
        m_applicationTransferText.clear();
        m_applicationsStatus = QStringLiteral("%1 已启动，登录数据已通过原协议传递").arg(label);
        rebuildCatalogApplicationList(m_catalogRows);
        emit applicationsChanged();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError) {
        if (process != m_catalogApplicationProcess)
            return;
        // A process that never started emits no finished signal, so its pointer, names and object
        // must be cleaned up here. For an error after the start that work is left to the finished
        // handler.
        const bool started = process->state() != QProcess::NotRunning;
        m_applicationsBusy = false;
        m_applicationTransferText.clear();
        if (!started) {
            m_catalogApplicationProcess = nullptr;
            m_catalogOperationName.clear();
            m_runningCatalogueApplicationName.clear();
            process->deleteLater();
        }
        // The error text can still be read, because deleteLater only takes effect once control
        // returns to the event loop.
        setErrorText(QStringLiteral("应用进程启动失败：%1").arg(process->errorString()));
        rebuildCatalogApplicationList(m_catalogRows);
        emit applicationsChanged();
    });
    connect(process, &QProcess::finished, this, [this, process, row] {
        // The usage session is closed before the pointer check, so it ends whether or not this
        // process is still the current one.
        m_usage.endCatalogueUsageSession(row);
        if (process == m_catalogApplicationProcess)
            m_catalogApplicationProcess = nullptr;
        // A download started meanwhile owns the operation name by now.
        if (m_catalogOperationName.compare(m_runningCatalogueApplicationName, Qt::CaseInsensitive) == 0
            && !m_catalogDownload && !m_catalogInstallWatcher.isRunning())
            m_catalogOperationName.clear();
        m_runningCatalogueApplicationName.clear();
        m_applicationsStatus = QStringLiteral("应用已退出，可以再次启动");
        process->deleteLater();
        rebuildCatalogApplicationList(m_catalogRows);
        emit applicationsChanged();
    });
    // Called after all three handlers are connected, so that a start that fails at once is not
    // missed.
    process->start(QIODevice::ReadWrite);
}

// --- Uninstall ---------------------------------------------------------------

void LauncherController::uninstallCatalogApplication(const QString &englishName)
{
    // A refused call returns silently, as the operation already under way shows its own status.
    if (m_applicationsBusy || m_catalogInstallWatcher.isRunning() || m_catalogUninstallWatcher.isRunning())
        return;
    const QJsonObject row = findCatalogApplication(englishName);
    if (row.isEmpty()) {
        setErrorText(QStringLiteral("没有找到要卸载的应用，请刷新目录后重试"));
        return;
    }
    if (englishName.compare(QLatin1String("PowerKestrafen"), Qt::CaseInsensitive) == 0) {
        setErrorText(QStringLiteral("Kestrafen是当前主应用，不能从其他应用页面卸载"));
        return;
    }
    // Any running catalogue application blocks the removal, not just the chosen one, since both
    // would share the operation name and status line.
    if (catalogApplicationRunning()) {
        setErrorText(QStringLiteral("请先退出正在运行的其他应用，再执行卸载"));
        return;
    }
    const QString folder = catalogApplicationDirectory(row);
    const QString program = catalogApplicationExecutable(row);
    // Installed means that the main program exists. A folder without it is reported as not
    // installed and is left in place.
    if (folder.isEmpty() || !QFileInfo(program).isFile()) {
        setErrorText(QStringLiteral("本地应用目录不存在，无需卸载"));
        rebuildCatalogApplicationList(m_catalogRows);
        emit applicationsChanged();
        return;
    }

    // The common parent of all tables goes to the removal together with the folder, so the folder
    // to delete can be related to the place it must lie in.
    const QString root = QDir(dataRootPath()).filePath(QStringLiteral("SamplingPacket"));
    m_catalogOperationEntry = row;
    m_catalogOperationName = englishName;
    m_applicationsBusy = true;
    m_applicationProgress = 0;
    m_applicationTransferText = QStringLiteral("正在卸载 %1…").arg(rowLabel(row, englishName));
    m_applicationsStatus = m_applicationTransferText;
    rebuildCatalogApplicationList(m_catalogRows);
    emit applicationsChanged();

    // Deleting runs on a worker thread with copied paths, which keeps the interface responsive.
    // The busy flag set above blocks other catalogue actions until
    // finishCatalogApplicationUninstall clears it.
    m_catalogUninstallWatcher.setFuture(
        QtConcurrent::run([folder, root] { return uninstallApplicationFolder(folder, root); }));
}

void LauncherController::finishCatalogApplicationUninstall(const InstallResult &result)
{
    // Read before the row and name are cleared below, for otherwise the message would name no
    // application.
    const QString label = rowLabel(m_catalogOperationEntry, m_catalogOperationName);
    m_applicationsBusy = false;
    m_applicationProgress = 0;
    m_applicationTransferText.clear();
    m_catalogOperationName.clear();
    m_catalogOperationEntry = QJsonObject();
    // The rebuild asks the disk again, so after a removal the entry offers a download, and after a
    // failure it shows whatever is still there.
    rebuildCatalogApplicationList(m_catalogRows);
    if (result.success) {
        m_applicationsStatus = QStringLiteral("%1 已卸载，本地应用文件夹已删除").arg(label);
    } else {
        m_applicationsStatus = QStringLiteral("%1 卸载失败：%2").arg(label, result.message);
        setErrorText(m_applicationsStatus);
    }
    emit applicationsChanged();
}
