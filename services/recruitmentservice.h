#pragma once

#include "services/platformrequester.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Staff market and position-certificate exams. The controller owns the one
// instance, publishes it as `recruitment`, installs its requester and hands it
// the session. The market and the exams are not available yet; until then the
// service keeps the session and reports that through `status`.
class RecruitmentService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantMap catalog READ catalog NOTIFY changed)
    Q_PROPERTY(QVariantMap my READ my NOTIFY changed)
    Q_PROPERTY(QVariantList postings READ postings NOTIFY changed)
    Q_PROPERTY(QVariantList resumes READ resumes NOTIFY changed)
    Q_PROPERTY(int postingsPage READ postingsPage NOTIFY changed)
    Q_PROPERTY(int postingsPerPage READ postingsPerPage NOTIFY changed)
    Q_PROPERTY(int resumesPage READ resumesPage NOTIFY changed)
    Q_PROPERTY(int resumesPerPage READ resumesPerPage NOTIFY changed)

public:
    explicit RecruitmentService(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    bool online() const { return m_online; }
    QString status() const;
    QVariantMap catalog() const { return m_catalog; }
    QVariantMap my() const { return m_my; }
    QVariantList postings() const { return m_postings; }
    QVariantList resumes() const { return m_resumes; }
    int postingsPage() const { return m_postingsPage; }
    int postingsPerPage() const { return m_postingsPerPage; }
    int resumesPage() const { return m_resumesPage; }
    int resumesPerPage() const { return m_resumesPerPage; }

    // The session is usable when online and both texts are non-empty. An
    // unchanged session is ignored; a changed one empties the data.
    void setSession(const QString &userId, const QString &sessionToken, bool online);
    void setRequester(PlatformRequester requester) { m_requester = std::move(requester); }

    bool hasRequester() const { return bool(m_requester); }
    PlatformRequester requester() const { return m_requester; }

signals:
    void changed();
    void notice(const QString &text, bool error);

private:
    PlatformRequester m_requester;
    QString m_userId;
    QString m_sessionToken;
    QString m_status;
    bool m_online = false;
    int m_pendingRequests = 0;
    bool m_busy = false;
    int m_postingsPage = 1;
    int m_postingsPerPage = 40;
    int m_resumesPage = 1;
    int m_resumesPerPage = 40;
    quint64 m_generation = 0;
    QVariantMap m_catalog;
    QVariantMap m_my;
    QVariantList m_postings;
    QVariantList m_resumes;
};
