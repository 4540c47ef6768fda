// The revenue wallet's session, request generations and ledger paging.
#include "services/revenuewalletservice.h"

#include "net/platformrequests.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

const QString kLedgerPath = QStringLiteral("launcher/revenue-wallet/ledger");

QString signInText()
{
    return QStringLiteral("请联网登录后查询云端收益券");
}

QString failedText()
{
    return QStringLiteral("云端收益券流水读取失败，请重试");
}

} // namespace

RevenueWalletService::RevenueWalletService(QObject *parent)
    : QObject(parent)
{
}

// The version goes back to -1 along with the balance, because applySummary would otherwise refuse
// another account's lower epoch or revision as outdated.
void RevenueWalletService::setSession(const QString &userId, const QString &sessionToken, bool online)
{
    const bool usable = online && !userId.isEmpty() && !sessionToken.isEmpty();
    if (userId == m_userId && sessionToken == m_sessionToken && usable == m_usable)
        return;
    cancelInFlight();
    resetLedger();
    m_balance.clear();
    m_ledgerEpoch = -1;
    m_walletRevision = -1;
    m_userId = userId;
    m_sessionToken = sessionToken;
    m_usable = usable;
    m_status = usable ? QString() : signInText();
    emit changed();
}

// The abort can emit finished before it returns, so the generation is raised and the pointer and
// busy flag are cleared first; the local copy keeps the reply reachable.
void RevenueWalletService::cancelInFlight()
{
    ++m_requestGeneration;
    const QPointer<QNetworkReply> reply = m_pendingReply;
    m_pendingReply.clear();
    m_busy = false;
    // Its finished handler then sees a newer generation and does nothing.
    if (reply)
        reply->abort();
}

// Clears only what belongs to the loaded pages. Balance, version and status are left to the
// callers, which also emit changed.
void RevenueWalletService::resetLedger()
{
    m_items.clear();
    m_seenItemIds.clear();
    m_cursor.clear();
    m_windowStart.clear();
    m_windowEnd.clear();
    m_coverageStartedAt.clear();
    m_income.clear();
    m_expense.clear();
    m_windowEndUnixSeconds = 0;
    m_loaded = false;
    m_hasMore = false;
}

void RevenueWalletService::refresh()
{
    requestLedgerPage(false);
}

void RevenueWalletService::loadMore()
{
    // A second call while a page is loading would cancel that page through requestLedgerPage, so
    // it is ignored.
    if (m_busy || !m_loaded || !m_hasMore)
        return;
    requestLedgerPage(true);
}

void RevenueWalletService::requestLedgerPage(bool append)
{
    if (!m_usable || !m_requester) {
        m_status = signInText();
        emit changed();
        return;
    }
    cancelInFlight();
    // Read after cancelInFlight, which raises it. The reply handler compares this copy to tell
    // whether its request is still the current one.
    const quint64 generation = m_requestGeneration;

    // A further page sends the stored cursor and window end to continue the same window; a first
    // page sends an empty cursor and 0.
    const QJsonObject body{
        {QStringLiteral("limit"), kPageLimit},
        {QStringLiteral("cursor"), append ? m_cursor : QString()},
        {QStringLiteral("windowEndUnixSeconds"), append ? m_windowEndUnixSeconds : qint64(0)},
    };
    m_busy = true;
    m_status = QStringLiteral("正在读取云端收益券流水…");
    emit changed();

    // A handler of changed may have signed out or started another request;
    // then that call owns the state.
    if (generation != m_requestGeneration || !m_usable)
        return;

    QNetworkReply *reply = m_requester(kLedgerPath, body);
    // Without a reply no finished signal will come, so busy must be cleared here.
    if (!reply) {
        m_busy = false;
        m_status = failedText();
        emit changed();
        return;
    }
    m_pendingReply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, append] { applyLedgerReply(reply, generation, append); });
}

void RevenueWalletService::applyLedgerReply(QNetworkReply *reply, quint64 generation, bool append)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool networkError = reply->error() != QNetworkReply::NoError;
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    const QByteArray body = reply->readAll();
    // Released before the generation check, so that superseded replies are freed too.
    reply->deleteLater();

    if (generation != m_requestGeneration || !m_usable)
        return;
    m_pendingReply.clear();
    m_busy = false;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject envelope = document.object();
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    // parseLedgerPage stands last because it changes the wallet; the chain reaches it only for a
    // 2xx reply within the size limit whose envelope has code 0 and a data object.
    const bool accepted = !networkError && !tooLarge && status >= 200 && status <= 299
        && parseError.error == QJsonParseError::NoError && document.isObject() && code.isDouble()
        && code.toDouble() == 0.0 && data.isObject() && parseLedgerPage(data.toObject(), append);

    // A refused reply keeps the rows, cursor and hasMore, so loadMore can try the same page again.
    if (accepted)
        m_status.clear();
    else if (status == 404)
        m_status = QStringLiteral("后端需升级以查询云端收益券流水");
    else
        m_status = failedText();
    emit changed();
}
