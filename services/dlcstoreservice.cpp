#include "services/dlcstoreservice.h"

#include "services/servicetexts.h"
#include "services/sessionurl.h"

#include <QNetworkReply>

DlcStoreService::DlcStoreService(QObject *parent)
    : QObject(parent)
{
}

DlcStoreService::~DlcStoreService()
{
    // An install task must not outlive the folder it writes into.
    m_cancelFlag->store(true);
    m_installWatcher.waitForFinished();
}

QString DlcStoreService::message() const
{
    return m_message.isEmpty() ? ServiceTexts::notAvailable() : m_message;
}

QString DlcStoreService::installRefusal() const
{
    if (!m_installPrecondition)
        return QStringLiteral("安装服务未就绪");
    return m_installPrecondition();
}

void DlcStoreService::setSession(const QString &userId, const QNetworkRequest &request, const QString &gameDirectory)
{
    if (userId == m_userId && request == m_baseRequest && gameDirectory == m_gameDirectory)
        return;
    reset();
    if (userId.isEmpty() || !isAcceptableSessionUrl(request.url()))
        return;
    m_userId = userId;
    m_baseRequest = request;
    m_gameDirectory = gameDirectory;
    emit changed();
}

void DlcStoreService::reset()
{
    ++m_generation;
    m_cancelFlag->store(true);
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    m_busyFlag = false;
    m_userId.clear();
    m_baseRequest = QNetworkRequest();
    m_gameDirectory.clear();
    m_pendingOrder.clear();
    m_items.clear();
    m_message.clear();
    m_progress = 0;
    m_page = 1;
    m_totalPages = 1;
    emit changed();
}
