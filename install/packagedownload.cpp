#include "install/packagedownload.h"

#include "net/platformnetworkaccess.h"
#include "net/platformorigin.h"
#include "net/platformrequests.h"
#include "install/transferguard.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Read in bounded pieces so a fast server never makes one huge buffer.
constexpr qint64 kReadBlock = 1024 * 1024;

} // namespace

PackageDownload::PackageDownload(QObject *parent)
    : QObject(parent)
{
}

PackageDownload::~PackageDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

namespace {

// Removes what stands at path unless it is a folder that holds something;
// 0 or the errno of the failed removal.
int clearEntry(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return 0;
    const int removed = S_ISDIR(st.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
    return removed != 0 && errno != ENOENT ? errno : 0;
}

} // namespace

bool PackageDownload::open(const QString &partPath)
{
    m_part.close();
    m_part.setFileName(partPath);
    m_occupiedBy.clear();
    // A leftover of an earlier run is never resumed or appended to, and
    // whatever else stands at the name is no reason to fail for good.
    if (clearEntry(partPath) != 0) {
        m_occupiedBy = partPath;
        return false;
    }
    // NewOnly: the file is ours alone, never one that appeared meanwhile.
    return m_part.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool PackageDownload::placeArchive(const QString &partPath, const QString &archivePath, QString *occupiedBy)
{
    // One rename replaces a file, a link (not what it names) or a pipe.
    const QByteArray from = QFile::encodeName(partPath);
    const QByteArray to = QFile::encodeName(archivePath);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    if ((errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) && clearEntry(archivePath) == 0
        && ::rename(from.constData(), to.constData()) == 0)
        return true;
    struct stat st {};
    if (occupiedBy && ::lstat(to.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        *occupiedBy = archivePath;
    return false;
}

void PackageDownload::start(QNetworkAccessManager &network, const QUrl &url, qint64 expectedSize)
{
    m_expectedSize = expectedSize;
    m_written = 0;
    m_hash.reset();
    m_outcome = Outcome();

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/zip, application/octet-stream");
    request.setRawHeader("User-Agent", PlatformRequests::userAgent());
    request.setTransferTimeout(TransferTimeoutMs);
    PlatformOrigin::current().prepare(request);
    // A package transfer ends by its own cancel, which cleans up after it.
    PlatformNetworkAccess::keepPastSessionEnd(request);

    m_reply = network.get(request);
    m_reply->setReadBufferSize(4 * kReadBlock);
    // A body past the expected size is cut by drain() and then fails the size
    // check; the guard's cap only holds a download whose size nobody gave.
    const qint64 bound = expectedSize > 0 ? expectedSize : TransferGuard::MaximumDownloadSize;
    TransferGuard::attach(m_reply, {TransferGuard::downloadDeadlineMs(bound), TransferGuard::MaximumDownloadSize, true});
    connect(m_reply, &QNetworkReply::readyRead, this, &PackageDownload::drain);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // An aborted reply may still report progress; it is over by then.
        if (m_reply && !m_writeFailed && !m_oversized && !m_cancelled)
            emit progress(received, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &PackageDownload::onFinished);
}

void PackageDownload::cancel()
{
    if (!m_reply)
        return;
    m_cancelled = true;
    TransferGuard::cancel(m_reply);
}

void PackageDownload::drain()
{
    if (!m_reply || m_writeFailed || m_oversized)
        return;
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray block = m_reply->read(kReadBlock);
        if (block.isEmpty())
            break;
        m_hash.addData(block);
        const qint64 written = m_part.write(block);
        if (written > 0)
            m_written += written;
        if (written != block.size()) {
            m_writeFailed = true;
            m_reply->setProperty("writeFailed", true);
            m_reply->abort();
            return;
        }
        // A body longer than the announced package can never verify; stop
        // it before it fills the disk.
        if (m_expectedSize > 0 && m_written > m_expectedSize) {
            m_oversized = true;
            m_reply->abort();
            return;
        }
    }
}

void PackageDownload::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    drain();
    m_part.close();
    m_reply = nullptr;

    m_outcome.cancelled = m_cancelled || reply->property("userCancelled").toBool();
    m_outcome.writeFailed = m_writeFailed;
    m_outcome.oversized = m_oversized;
    m_outcome.transferred = (reply->error() == QNetworkReply::NoError || m_oversized) && !m_writeFailed
        && !m_outcome.cancelled;
    m_outcome.errorText = TransferGuard::errorText(reply);
    m_outcome.digest = m_hash.result();
    m_outcome.fileSize = QFileInfo(m_part.fileName()).size();
    reply->deleteLater();
    emit finished();
}
