// DLC store: the download grant, the package download into a private
// temporary file held to the announced size, and the hand-over to the
// verified install on the thread pool.
#include "services/dlcstoreservice.h"

#include "install/transferguard.h"
#include "json/jsoninteger.h"
#include "platform/privatetemp.h"
#include "services/dlcpackageinstall.h"
#include "services/dlcstorereply.h"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <cmath>

namespace {

constexpr qint64 MaxPackageSize = 2147483648LL;

const QString MsgDownloadFailed = QStringLiteral("DLC 下载失败或已取消，原安装未改变");

qint64 announcedSize(const QJsonValue &value)
{
    return jsonIntegerOr(value, -kJsonExactIntegerMax, kJsonExactIntegerMax, 0);
}

} // namespace

// One package download, shared by the reply's handlers. The file is removed
// from disk when the last holder lets go of it.
struct DlcStoreService::DownloadState
{
    quint64 generation = 0;
    std::shared_ptr<std::atomic_bool> cancelFlag;
    qint64 announcedSize = 0;
    qint64 written = 0;
    QJsonObject grant;
    std::shared_ptr<QTemporaryFile> file;
};

void DlcStoreService::download(const QVariant &packId)
{
    const qint64 id = DlcStoreReply::packIdOf(packId);
    if (busy() || id <= 0)
        return;
    const QString refusal = installRefusal();
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    m_busyFlag = true;
    m_progress = 0;
    m_cancelFlag = std::make_shared<std::atomic_bool>(false);
    m_message = QStringLiteral("正在验证 DLC 下载授权…");
    emit changed();
    const QJsonObject body;
    sendRequest(QStringLiteral("dlc/%1/download").arg(id), &body,
                [this](const QJsonObject &data, const QString &error) {
                    if (!error.isEmpty())
                        fail(error);
                    else
                        downloadPackage(data);
                });
}

void DlcStoreService::downloadPackage(const QJsonObject &grant)
{
    const QUrl packageUrl(grant.value(QStringLiteral("packageUrl")).toString(), QUrl::TolerantMode);
    const qint64 size = announcedSize(grant.value(QStringLiteral("packageSize")));
    if (!DlcStoreReply::isAcceptablePackageUrl(packageUrl, m_baseRequest.url()) || size < 1 || size > MaxPackageSize) {
        fail(QStringLiteral("DLC 下载地址或大小无效"));
        return;
    }
    std::shared_ptr<QTemporaryFile> file = PrivateTemp::createFile(QStringLiteral("kfn-dlc-XXXXXX.zip"));
    if (!file) {
        fail(QStringLiteral("无法创建 DLC 下载临时文件"));
        return;
    }

    auto state = std::make_shared<DownloadState>();
    state->generation = m_generation;
    state->cancelFlag = m_cancelFlag;
    state->announcedSize = size;
    state->grant = grant;
    state->file = std::move(file);

    // The platform's headers (the session's bearer token among them) go only
    // to the platform's own host and port, checked above.
    QNetworkRequest request = m_baseRequest;
    request.setUrl(packageUrl);
    request.setTransferTimeout(m_downloadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network.get(request);
    m_activeReplies.insert(reply);
    // The time-out restarts on every byte: the guard ends a server that
    // drips or never finishes.
    TransferGuard::attach(reply, {TransferGuard::downloadDeadlineMs(size), size, true});

    connect(reply, &QNetworkReply::readyRead, this, [reply, state] {
        if (reply->property("writeFailed").toBool())
            return;
        const QByteArray bytes = reply->readAll();
        if (state->written + bytes.size() <= state->announcedSize && state->file->write(bytes) == bytes.size()) {
            state->written += bytes.size();
            return;
        }
        reply->setProperty("writeFailed", true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, state](qint64 received, qint64) {
        // The network reports the bytes that ended a download after its end:
        // only a download still running has progress to show.
        if (state->generation != m_generation || !m_activeReplies.contains(reply))
            return;
        const int percent = int(qMin<qint64>(100, received * 100 / state->announcedSize));
        const QString text = QStringLiteral("正在下载 DLC：%1%").arg(percent);
        // Only a new figure is worth a signal.
        if (percent == m_progress && text == m_message)
            return;
        m_progress = percent;
        m_message = text;
        emit changed();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, state] { finishDownload(state, reply); });
}

void DlcStoreService::finishDownload(const std::shared_ptr<DownloadState> &state, QNetworkReply *reply)
{
    m_activeReplies.remove(reply);
    reply->deleteLater();
    if (state->generation != m_generation)
        return;

    bool remainderWritten = true;
    if (!reply->property("writeFailed").toBool()) {
        const QByteArray rest = reply->readAll();
        remainderWritten = state->written + rest.size() <= state->announcedSize
            && state->file->write(rest) == rest.size();
        if (remainderWritten)
            state->written += rest.size();
        remainderWritten = remainderWritten && state->file->flush();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool complete = reply->error() == QNetworkReply::NoError && status == 200
        && !reply->property("writeFailed").toBool() && remainderWritten && state->file->size() == state->announcedSize
        && !state->cancelFlag->load();
    if (!complete) {
        const TransferGuard::Stop stop = TransferGuard::stopOf(reply);
        if (stop == TransferGuard::Stop::TooSlow || stop == TransferGuard::Stop::DeadlineExpired)
            fail(QStringLiteral("DLC 下载失败：%1，原安装未改变").arg(TransferGuard::errorText(reply)));
        else
            fail(MsgDownloadFailed);
        return;
    }
    const QString refusal = installRefusal();
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    state->file->close();
    m_message = QStringLiteral("正在校验并安装 DLC…");
    emit changed();

    const quint64 generation = m_generation;
    std::shared_ptr<QTemporaryFile> file = state->file;
    connect(&m_installWatcher, &QFutureWatcherBase::finished, this, [this, generation, file] {
        // Keeps the package until the result is applied; the connection goes
        // away below, so this runs once per task.
        const std::shared_ptr<QTemporaryFile> keep = file;
        m_installWatcher.disconnect(this);
        finishInstall(generation);
    });
    const QString packagePath = file->fileName();
    const QString dlcRoot = QDir(m_gameDirectory).filePath(QStringLiteral("PowerKestrafenData/DLC"));
    const QJsonObject grant = state->grant;
    const std::shared_ptr<std::atomic_bool> cancelFlag = state->cancelFlag;
    m_installWatcher.setFuture(QtConcurrent::run([packagePath, dlcRoot, grant, cancelFlag] {
        return installDlcPackage(packagePath, dlcRoot, grant, cancelFlag);
    }));
}

void DlcStoreService::finishInstall(quint64 generation)
{
    if (generation != m_generation) {
        // The session ended meanwhile: no result to show, but `busy` has
        // just turned false.
        emit changed();
        return;
    }
    const InstallResult result = m_installWatcher.result();
    annotateLocalVersions();
    m_busyFlag = false;
    m_message = result.success ? QStringLiteral("DLC 安装完成，可在游戏中体验") : result.message;
    emit changed();
}

void DlcStoreService::cancel()
{
    m_cancelFlag->store(true);
    const QSet<QNetworkReply *> replies = m_activeReplies;
    for (QNetworkReply *reply : replies)
        reply->abort();
}
