#include "services/creatorapplicationservice.h"

#include "services/servicetexts.h"

#include <QNetworkReply>

CreatorApplicationService::CreatorApplicationService(QObject *parent)
    : QObject(parent)
{
}

bool CreatorApplicationService::editable() const
{
    return ready() && m_status != QLatin1String("pending") && m_status != QLatin1String("approved")
        && m_status != QLatin1String("revoked");
}

QString CreatorApplicationService::message() const
{
    return m_message.isEmpty() ? ServiceTexts::notAvailable() : m_message;
}

void CreatorApplicationService::reset()
{
    // The generation moves first so that handlers of the aborted replies
    // recognise them as stale.
    ++m_requestGeneration;
    m_ownerKey.clear();
    m_application.clear();
    m_policy.clear();
    m_images.clear();
    m_status.clear();
    m_message.clear();
    m_applyRequest = QNetworkRequest();
    m_portfolioRequest = QNetworkRequest();
    m_busy = false;
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    emit changed();
}
