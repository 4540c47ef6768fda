#pragma once

#include "net/platformrequester.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>

class QNetworkReply;

// The player's cloud wallet of earned grid vouchers: its balance and the
// ledger of the last 72 hours, read page by page. The controller owns the one
// instance, publishes it as `revenueWallet`, installs its requester and hands
// it the session. Pages and summaries are taken only after strict checks
// (revenuewalletledger.cpp): one bad field refuses the whole page.
class RevenueWalletService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString balance READ balance NOTIFY changed)
    Q_PROPERTY(QString income READ income NOTIFY changed)
    Q_PROPERTY(QString expense READ expense NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString coverageStartedAt READ coverageStartedAt NOTIFY changed)
    Q_PROPERTY(QString windowStart READ windowStart NOTIFY changed)
    Q_PROPERTY(QString windowEnd READ windowEnd NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    static constexpr int kPageLimit = 30;
    static constexpr int kMaxPageItems = 100;
    static constexpr int kRetentionHours = 72;

    explicit RevenueWalletService(QObject *parent = nullptr);

    QString balance() const { return m_balance; }
    QString income() const { return m_income; }
    QString expense() const { return m_expense; }
    QString status() const { return m_status; }
    QString coverageStartedAt() const { return m_coverageStartedAt; }
    QString windowStart() const { return m_windowStart; }
    QString windowEnd() const { return m_windowEnd; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool hasMore() const { return m_hasMore; }
    QVariantList items() const { return m_items; }

    // Reloads the first page.
    Q_INVOKABLE void refresh();
    // Loads the next page when one was announced and nothing is running.
    Q_INVOKABLE void loadMore();

    // The session is usable when online and both texts are non-empty. An
    // unchanged session is ignored; a changed one drops the pending request
    // and all data, balance included.
    void setSession(const QString &userId, const QString &sessionToken, bool online);
    void setRequester(PlatformRequester requester) { m_requester = std::move(requester); }

    // Takes a wallet summary (a ledger page, or the data of an account
    // summary, quiz or claim reply) when it names the earned grid vouchers,
    // carries a valid balance and is not older than what is shown.
    bool applySummary(const QJsonObject &summary);

    bool isUsable() const { return m_usable; }
    bool hasRequester() const { return bool(m_requester); }
    PlatformRequester requester() const { return m_requester; }

    // A ledger integer: a string of 1 to 19 digits that fits 64 bits, or a
    // whole JSON number from 0 to 2^53 - 1.
    static bool parseLedgerInteger(const QJsonValue &value, qint64 *out);
    // A JSON string ending in a capital "Z" that reads as an ISO 8601 time.
    static bool isUtcTimestamp(const QJsonValue &value);

signals:
    void changed();

private:
    friend struct RevenueWalletServiceProbe;

    void cancelInFlight();
    void resetLedger();
    void requestLedgerPage(bool append);
    void applyLedgerReply(QNetworkReply *reply, quint64 generation, bool append);
    bool parseLedgerPage(const QJsonObject &data, bool append);

    PlatformRequester m_requester;
    QString m_userId;
    QString m_sessionToken;
    QString m_balance;
    QString m_income;
    QString m_expense;
    QString m_status;
    QString m_coverageStartedAt;
    QString m_windowStart;
    QString m_windowEnd;
    QString m_cursor;
    qint64 m_windowEndUnixSeconds = 0;
    qint64 m_ledgerEpoch = -1;
    qint64 m_walletRevision = -1;
    quint64 m_requestGeneration = 0;
    bool m_usable = false;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_hasMore = false;
    QVariantList m_items;
    QSet<qint64> m_seenItemIds;
    QPointer<QNetworkReply> m_pendingReply;
};
