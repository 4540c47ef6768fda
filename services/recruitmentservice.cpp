#include "services/recruitmentservice.h"

#include "services/servicetexts.h"

RecruitmentService::RecruitmentService(QObject *parent)
    : QObject(parent)
{
}

QString RecruitmentService::status() const
{
    if (m_status.isEmpty() && m_online)
        return ServiceTexts::notAvailable();
    return m_status;
}

void RecruitmentService::setSession(const QString &userId, const QString &sessionToken, bool online)
{
    const bool usable = online && !userId.isEmpty() && !sessionToken.isEmpty();
    if (userId == m_userId && sessionToken == m_sessionToken && usable == m_online)
        return;
    // Replies of the old session carry the old generation and are dropped.
    ++m_generation;
    m_pendingRequests = 0;
    m_busy = false;
    m_userId = userId;
    m_sessionToken = sessionToken;
    m_online = usable;
    m_catalog.clear();
    m_my.clear();
    m_postings.clear();
    m_resumes.clear();
    m_postingsPage = 1;
    m_resumesPage = 1;
    m_status = usable ? QString() : QStringLiteral("请联网登录后使用人员招聘与证书考试");
    emit changed();
}
