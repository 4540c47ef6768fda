#include "services/revenuewalletservice.h"

#include "services/servicetexts.h"

#include <QNetworkReply>

RevenueWalletService::RevenueWalletService(QObject *parent)
    : QObject(parent)
{
}

QString RevenueWalletService::status() const
{
    if (m_status.isEmpty() && m_usable)
        return ServiceTexts::notAvailable();
    return m_status;
}

void RevenueWalletService::setSession(const QString &userId, const QString &sessionToken, bool online)
{
    const bool usable = online && !userId.isEmpty() && !sessionToken.isEmpty();
    if (userId == m_userId && sessionToken == m_sessionToken && usable == m_usable)
        return;
    cancelInFlight();
    m_items.clear();
    m_loaded = false;
    m_hasMore = false;
    m_balance.clear();
    m_userId = userId;
    m_sessionToken = sessionToken;
    m_usable = usable;
    m_status = usable ? QString() : QStringLiteral("请联网登录后查询云端收益券");
    emit changed();
}

void RevenueWalletService::cancelInFlight()
{
    ++m_requestGeneration;
    QPointer<QNetworkReply> reply = m_pendingReply;
    m_pendingReply.clear();
    m_busy = false;
    if (reply)
        reply->abort();
}
