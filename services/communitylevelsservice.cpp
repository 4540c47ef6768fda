#include "services/communitylevelsservice.h"

#include "services/servicetexts.h"
#include "services/sessionurl.h"

#include <QNetworkReply>

CommunityLevelsService::CommunityLevelsService(QObject *parent)
    : QObject(parent)
{
}

QString CommunityLevelsService::message() const
{
    return m_message.isEmpty() ? ServiceTexts::notAvailable() : m_message;
}

void CommunityLevelsService::setSession(const QString &userId, const QNetworkRequest &request)
{
    if (userId == m_userId && request == m_sessionRequest)
        return;
    reset();
    if (userId.isEmpty() || !isAcceptableSessionUrl(request.url()))
        return;
    m_userId = userId;
    m_sessionRequest = request;
    emit changed();
}

void CommunityLevelsService::reset()
{
    ++m_sessionGeneration;
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    m_sessionRequest = QNetworkRequest();
    m_userId.clear();
    m_items.clear();
    m_query.clear();
    m_sort = QStringLiteral("latest");
    m_message.clear();
    m_error.clear();
    m_page = 1;
    m_totalPages = 1;
    m_commentPage = 1;
    m_commentTotalPages = 1;
    emit changed();
}
