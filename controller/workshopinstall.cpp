// Workshop: getting a catalogue mod onto the machine. The platform grants the
// download (and charges a paid mod's gold), the package is streamed to a
// private temporary file and installed by the mod package installer in a
// background task.
#include "json/decimalamount.h"
#include "json/jsoninteger.h"
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "install/modpackageinstaller.h"
#include "install/transferguard.h"
#include "platform/privatetemp.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <limits>

namespace {

// Grant replies are small JSON objects.
constexpr qint64 kMaxGrantReplyBytes = 4 * 1024 * 1024;
constexpr int kPackageTransferTimeoutMs = 120000;
// The grant is an ordinary platform call: its time-out plus a second.
constexpr qint64 kGrantDeadlineMs = 61000;
constexpr int kNotEnoughGold = 1011;

const char *const kWriteFailedProperty = "writeFailed";

int wholeNumberOr(const QJsonValue &value, int fallback)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number))
        return fallback;
    return int(number);
}

QString stringOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// The announced package size, a number with its fraction cut off, caps the
// download and is checked when above 0; a missing one is 0 (checked against
// nothing but the general limit). One past that limit refuses the grant, and
// so does one that is there but is no size at all (text, negative, not
// finite): it never counts as none.
enum class AnnouncedSize { Known, TooLarge, Unreadable };

AnnouncedSize readPackageSize(const QJsonValue &value, qint64 &size)
{
    const JsonRead<qint64> read = readJsonInteger(value, 0, std::numeric_limits<qint64>::max(),
                                                  JsonNumber::TruncateFraction);
    size = read.valueOr(0);
    if (read.isRefused())
        return value.isDouble() && value.toDouble() > 0.0 ? AnnouncedSize::TooLarge : AnnouncedSize::Unreadable;
    return size > TransferGuard::MaximumDownloadSize ? AnnouncedSize::TooLarge : AnnouncedSize::Known;
}

// The gold a grant charged, an amount as the platform wrote it; "0" when it
// names none.
QString goldSpentOf(const QJsonObject &grant)
{
    const QString amount = parseDecimalAmount(grant.value(QStringLiteral("goldSpent")), true);
    return amount.isEmpty() ? QStringLiteral("0") : amount;
}

// Appends everything, or reports a short write.
bool appendAll(QFile &file, const QByteArray &bytes)
{
    return bytes.isEmpty() || file.write(bytes) == bytes.size();
}

} // namespace

void LauncherController::installWorkshopMod(int catalogId, const QString &expectedPriceGold)
{
    if (!m_loggedIn) {
        setWorkshopIdle(QStringLiteral("请先登录启动器账号"));
        return;
    }
    if (gameRunning()) {
        setWorkshopIdle(QStringLiteral("请先退出游戏，再安装或更新 Mod"));
        return;
    }
    if (!gameInstalled()) {
        setWorkshopIdle(QStringLiteral("请先下载并安装Kestrafen"));
        return;
    }
    // One mod at a time: a second click, whatever came between, waits for
    // the first to end.
    if (workshopBusy())
        return;

    QVariantMap item;
    bool found = false;
    if (catalogId > 0) {
        for (const QVariant &element : std::as_const(m_workshopItems)) {
            const QVariantMap candidate = element.toMap();
            if (candidate.value(QStringLiteral("id")).toInt() == catalogId) {
                item = candidate;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        setWorkshopIdle(QStringLiteral("这个本地 Mod 没有 Tarsenn 目录 ID，只能打开目录管理"));
        return;
    }

    m_workshopNeedsRecharge = false;
    forgetWorkshopOutcome();
    m_pendingWorkshopModName = item.value(QStringLiteral("displayName")).toString();
    // The price the player confirmed, exactly as the catalogue gave it: the
    // platform refuses the grant when it no longer matches.
    const QString price =
        expectedPriceGold.isEmpty() ? item.value(QStringLiteral("priceGold")).toString() : expectedPriceGold.trimmed();
    const QByteArray priceLiteral = decimalAmountJsonLiteral(price);
    if (priceLiteral.isEmpty()) {
        setWorkshopIdle(QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
        return;
    }
    m_workshopInstallStage = WorkshopInstallStage::Grant;
    setWorkshopActivity(QStringLiteral("正在获取 %1 的下载授权…").arg(m_pendingWorkshopModName));

    const quint64 generation = m_sessionGeneration;
    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("mods/%1/download").arg(catalogId), true));
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // A grant may charge gold: the retry of one the platform never answered
    // (a time-out, say) is the same purchase and must not charge twice.
    request.setRawHeader("Idempotency-Key",
                         m_workshopGrantKey.keyFor(QStringLiteral("%1|%2|%3").arg(m_userId).arg(catalogId).arg(price)));
    // The request carries the session token: it may follow a redirect only
    // within the platform.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Written by hand: a JSON number through QJsonDocument would pass
    // through floating point.
    const QByteArray body = QByteArrayLiteral("{\"expectedPriceGold\":") + priceLiteral + '}';
    QNetworkReply *reply = m_network.post(request, body);
    PlatformRequests::capReplyBody(reply, kMaxGrantReplyBytes);
    TransferGuard::attach(reply, {kGrantDeadlineMs, -1, true});
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, catalogId, generation] { handleWorkshopGrantReply(reply, catalogId, generation); });
}

void LauncherController::handleWorkshopGrantReply(QNetworkReply *reply, int catalogId, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_sessionGeneration)
        return;

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    const int code = wholeNumberOr(root.value(QStringLiteral("code")), -1);
    const bool networkError = reply->error() != QNetworkReply::NoError;
    // A grant the platform answered, granted or refused, is settled; one it
    // never answered keeps its key for the retry.
    if (root.value(QStringLiteral("code")).isDouble() && !PlatformRequests::isReplyBodyTooLarge(reply))
        m_workshopGrantKey.settle();
    // Every way out below but the download's start ends the install.
    const auto fail = [this](const QString &text) {
        m_workshopInstallStage = WorkshopInstallStage::None;
        setWorkshopIdle(text);
    };

    if (networkError || code != 0 || PlatformRequests::isReplyBodyTooLarge(reply)) {
        const QJsonValue message = root.value(QStringLiteral("message"));
        QString text;
        if (message.isString())
            text = message.toString();
        else if (code == kNotEnoughGold)
            text = QStringLiteral("金币不足，可点击充值后重试");
        else if (networkError)
            text = TransferGuard::errorText(reply);
        else
            text = QStringLiteral("Mod 下载授权获取失败");
        fail(text);
        if (code == kNotEnoughGold) {
            m_workshopNeedsRecharge = true;
            emit workshopChanged();
        }
        return;
    }

    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    // The grant charged the player's gold, whatever becomes of the download:
    // every balance shown is read again. A charge that cannot be read may
    // have been one as well.
    const QJsonValue spent = data.value(QStringLiteral("goldSpent"));
    const QString spentAmount = parseDecimalAmount(spent, true);
    if (spentAmount.isEmpty() ? !(spent.isUndefined() || spent.isNull())
                              : compareDecimalAmounts(spentAmount, QStringLiteral("0")) > 0)
        refreshOnlineData();
    const QUrl packageUrl(stringOr(data.value(QStringLiteral("packageUrl")), {}), QUrl::TolerantMode);
    if (!packageUrl.isValid() || packageUrl.scheme() != QLatin1String("https") || packageUrl.host().isEmpty()) {
        fail(QStringLiteral("服务器未返回有效的 Mod 下载地址"));
        return;
    }

    // The game loads what is installed here, so a grant whose digest cannot
    // be checked is refused rather than installed unverified.
    const QString packageHash = stringOr(data.value(QStringLiteral("packageHash")), {});
    if (expectedModPackageDigest(packageHash).isEmpty()) {
        fail(QStringLiteral("服务器未返回有效的 Mod 包 SHA-256 校验值，已拒绝下载"));
        return;
    }

    // A size no file can have would lift the download's cap; such a grant is
    // refused before a byte is fetched.
    qint64 announcedSize = 0;
    const AnnouncedSize sizeRead = readPackageSize(data.value(QStringLiteral("packageSizeBytes")), announcedSize);
    if (sizeRead == AnnouncedSize::TooLarge) {
        fail(QStringLiteral("服务器返回的 Mod 包大小超出上限，已拒绝下载"));
        return;
    }
    if (sizeRead == AnnouncedSize::Unreadable) {
        fail(QStringLiteral("服务器返回的 Mod 包大小无效，已拒绝下载"));
        return;
    }

    // The package waits in a file of its own, created for this download in
    // the user's private temporary folder, where no other user can swap or
    // read it.
    const std::unique_ptr<QTemporaryFile> created = PrivateTemp::createFile(
        QStringLiteral("kestrafen_mod_%1_XXXXXX.kstfmod.part").arg(QCoreApplication::applicationPid()));
    if (!created) {
        fail(QStringLiteral("无法创建 Mod 临时下载文件"));
        return;
    }
    created->setAutoRemove(false);

    WorkshopInstallJob job;
    job.packagePath = created->fileName();
    job.modsDirectory = modsDirectory();
    job.modId = stringOr(data.value(QStringLiteral("modId")), QString::number(catalogId));
    job.displayName = m_pendingWorkshopModName;
    job.version = stringOr(data.value(QStringLiteral("version")), {});
    job.packageHash = packageHash;
    job.packageSizeBytes = announcedSize;
    job.catalogId = catalogId;
    job.formatVersion = wholeNumberOr(data.value(QStringLiteral("formatVersion")), 1);
    job.releaseId = stringOr(data.value(QStringLiteral("releaseId")), {});
    job.manifest = data.value(QStringLiteral("manifest")).toObject();
    m_pendingWorkshopInstall = job;
    m_workshopGoldSpent = goldSpentOf(data);
    m_workshopDownloadGeneration = generation;

    created->close();
    m_workshopDownloadFile.setFileName(job.packagePath);
    if (!m_workshopDownloadFile.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate)) {
        QFile::remove(job.packagePath);
        fail(QStringLiteral("无法创建 Mod 临时下载文件"));
        return;
    }

    // The package host needs no credentials, so none are sent.
    QNetworkRequest request(packageUrl);
    request.setRawHeader("User-Agent", userAgent());
    request.setTransferTimeout(kPackageTransferTimeoutMs);
    m_requests.origin().prepare(request);
    QNetworkReply *download = m_network.get(request);
    m_workshopDownloadReply = download;
    m_workshopInstallStage = WorkshopInstallStage::Download;
    // More than the grant announced can never install; without a size the
    // largest download any package may be holds it.
    const qint64 cap = job.packageSizeBytes > 0 ? job.packageSizeBytes : TransferGuard::MaximumDownloadSize;
    TransferGuard::attach(download, {TransferGuard::downloadDeadlineMs(cap), cap, true});

    m_workshopProgress = 0;
    m_workshopStatus = QStringLiteral("正在下载 .kstfmod 包…");
    m_workshopProgressClock.invalidate();
    emit workshopChanged();

    const QString packagePath = job.packagePath;
    connect(download, &QNetworkReply::readyRead, this,
            [this, download, generation] { writeWorkshopDownloadChunk(download, generation); });
    connect(download, &QNetworkReply::downloadProgress, this, [this, download, generation](qint64 received, qint64 total) {
        // The network reports the bytes that ended a download after its end:
        // only the download still running has progress to show.
        if (m_workshopDownloadReply == download)
            handleWorkshopDownloadProgress(received, total, generation);
    });
    connect(download, &QNetworkReply::finished, this, [this, download, generation, packagePath] {
        handleWorkshopDownloadFinished(download, generation, packagePath);
    });
}

void LauncherController::writeWorkshopDownloadChunk(QNetworkReply *reply, quint64 generation)
{
    if (generation != m_sessionGeneration)
        return;
    const QByteArray bytes = reply->readAll();
    if (!appendAll(m_workshopDownloadFile, bytes)) {
        reply->setProperty(kWriteFailedProperty, true);
        reply->abort();
    }
}

void LauncherController::handleWorkshopDownloadProgress(qint64 received, qint64 total, quint64 generation)
{
    if (generation != m_sessionGeneration)
        return;
    if (!workshopProgressDue(total >= 1 && received >= total))
        return;
    if (total < 1) {
        m_workshopStatus = QStringLiteral("已下载 %1").arg(formatByteSize(received));
    } else {
        m_workshopProgress = int(qBound(qint64(0), received * 100 / total, qint64(100)));
        m_workshopStatus = QStringLiteral("正在下载 %1 / %2").arg(formatByteSize(received), formatByteSize(total));
    }
    emit workshopChanged();
}

void LauncherController::handleWorkshopDownloadFinished(QNetworkReply *reply, quint64 generation,
                                                        const QString &packagePath)
{
    const bool current = generation == m_sessionGeneration;
    if (current && !reply->property(kWriteFailedProperty).toBool()) {
        if (!appendAll(m_workshopDownloadFile, reply->readAll()))
            reply->setProperty(kWriteFailedProperty, true);
    }
    // A file that cannot be flushed whole is a failed write too.
    if (m_workshopDownloadFile.isOpen() && !m_workshopDownloadFile.flush())
        reply->setProperty(kWriteFailedProperty, true);
    m_workshopDownloadFile.close();
    if (m_workshopDownloadReply == reply)
        m_workshopDownloadReply = nullptr;
    reply->deleteLater();

    if (!current) {
        QFile::remove(packagePath);
        return;
    }

    const bool writeFailed = reply->property(kWriteFailedProperty).toBool();
    if (writeFailed || reply->error() != QNetworkReply::NoError) {
        QFile::remove(m_pendingWorkshopInstall.packagePath);
        m_workshopInstallStage = WorkshopInstallStage::None;
        // A failed write aborts the reply; the write is the cause to report.
        setWorkshopIdle(writeFailed ? QStringLiteral("写入 Mod 下载文件失败，请检查磁盘空间")
                                    : QStringLiteral("Mod 下载失败：%1").arg(TransferGuard::errorText(reply)));
        return;
    }

    m_workshopProgress = 100;
    m_workshopInstallStage = WorkshopInstallStage::Install;
    m_workshopStatus = QStringLiteral("正在校验并安装 Mod…");
    emit workshopChanged();
    m_workshopInstallWatcher.setFuture(
        QtConcurrent::run(&LauncherController::runWorkshopInstallTask, m_pendingWorkshopInstall));
}

InstallResult LauncherController::runWorkshopInstallTask(WorkshopInstallJob job)
{
    return installModPackage(job);
}

void LauncherController::applyWorkshopInstallResult(const InstallResult &result)
{
    QFile::remove(m_pendingWorkshopInstall.packagePath);
    m_workshopInstallStage = WorkshopInstallStage::None;
    if (m_sessionGeneration != m_workshopDownloadGeneration || !m_loggedIn) {
        // Not shown; only the end of the install's mark is announced.
        emit workshopChanged();
        return;
    }

    if (!result.success) {
        setWorkshopIdle(QStringLiteral("Mod 安装失败：%1").arg(result.message));
        return;
    }
    m_workshopNeedsRecharge = false;
    setWorkshopDone(compareDecimalAmounts(m_workshopGoldSpent, QStringLiteral("0")) <= 0
                        ? QStringLiteral("已安装 %1 v%2").arg(m_pendingWorkshopModName, m_pendingWorkshopInstall.version)
                        : QStringLiteral("已安装 %1 v%2（已扣 %3 金币）")
                              .arg(m_pendingWorkshopModName, m_pendingWorkshopInstall.version,
                                   m_workshopGoldSpent));
    refreshWorkshop(m_workshopFilter);
}
