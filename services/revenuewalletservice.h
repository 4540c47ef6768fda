#pragma once

#include "services/platformrequester.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QNetworkReply;

// The player's cloud wallet of earned grid vouchers. The controller owns the
// one instance, publishes it as `revenueWallet`, installs its requester and
// hands it the session. Reading the ledger is not available yet; until then
// the service keeps the session and reports that through `status`.
class RevenueWalletService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString balance READ balance NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit RevenueWalletService(QObject *parent = nullptr);

    QString balance() const { return m_balance; }
    QString status() const;
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool hasMore() const { return m_hasMore; }
    QVariantList items() const { return m_items; }

    // The session is usable when online and both texts are non-empty. An
    // unchanged session is ignored; a changed one drops the pending request
    // and the data.
    void setSession(const QString &userId, const QString &sessionToken, bool online);
    void setRequester(PlatformRequester requester) { m_requester = std::move(requester); }

    bool isUsable() const { return m_usable; }
    bool hasRequester() const { return bool(m_requester); }
    PlatformRequester requester() const { return m_requester; }

signals:
    void changed();

private:
    void cancelInFlight();

    PlatformRequester m_requester;
    QString m_userId;
    QString m_sessionToken;
    QString m_balance;
    QString m_status;
    quint64 m_requestGeneration = 0;
    bool m_usable = false;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_hasMore = false;
    QVariantList m_items;
    QPointer<QNetworkReply> m_pendingReply;
};
