// Withdrawable gold: the creator's community-mod gold that may be withdrawn,
// fetched from the earnings endpoint with a hard 256 KiB reply limit, no
// redirects, no cache and a 30 s limit.
#include "controller/withdrawablegold.h"

#include "controller/launchercontroller.h"
#include "json/decimaltext.h"

#include <QJsonDocument>
#include <QNetworkReply>

#include <memory>

namespace {

// The body of one earnings request, shared by its three handlers.
struct EarningsResponse
{
    QByteArray body;
    bool tooLarge = false;
};

void readEarningsChunk(QNetworkReply *reply, EarningsResponse &response)
{
    if (response.tooLarge)
        return;
    if (reply->bytesAvailable() > kEarningsBodyLimit - response.body.size()) {
        response.tooLarge = true;
        reply->abort();
        return;
    }
    response.body += reply->readAll();
}

// Whether a decimal text, counted in cents, lies within 0.00001 of a whole
// number: the digits after the second decimal, read as a fraction of a
// cent, are at most 0.00001 or at least 0.99999.
bool isWholeCentsWithinTolerance(const QString &decimal)
{
    const qsizetype stop = decimal.indexOf(QLatin1Char('.'));
    if (stop < 0)
        return true;
    QString rest = decimal.mid(stop + 1 + 2);
    while (rest.endsWith(QLatin1Char('0')))
        rest.chop(1);
    if (rest.isEmpty())
        return true;
    const QString head = rest.left(5).leftJustified(5, QLatin1Char('0'));
    if (head == QLatin1String("99999"))
        return true;
    // 0.00001 itself is inside; anything more is not.
    return head == QLatin1String("00000") || (head == QLatin1String("00001") && rest.size() <= 5);
}

} // namespace

QString parseWithdrawableGold(const QJsonObject &reply)
{
    if (reply.value(QStringLiteral("earningsScope")).toString() != QLatin1String("community_mod_gold_v1"))
        return {};
    // A number only, not below 0 and not above the largest amount that stays
    // exact in cents.
    const QJsonValue gold = reply.value(QStringLiteral("availableGold"));
    const QString digits = decimalTextOfJson(gold, false);
    if (digits.isEmpty() || decimalTextSign(digits) < 0 || gold.toDouble() > 90071992547409.0)
        return {};
    // At most two decimals: in cents it lies within 0.00001 of a whole
    // number, told on its own digits (0.1 + 0.2 passes, 12.345 does not).
    if (!isWholeCentsWithinTolerance(digits))
        return {};
    // Two decimals, rounded on the digits, then trimmed: 12.30 gives 12.3.
    return trimDecimalZeros(roundDecimalText(digits, 2));
}

void LauncherController::refreshWithdrawableGold()
{
    if (!isOnlineSession() || m_userId.isEmpty() || m_sessionToken.isEmpty())
        return;
    const quint64 generation = ++m_withdrawableGoldGeneration;
    if (m_pendingEarningsReply && !m_pendingEarningsReply->isFinished())
        m_pendingEarningsReply->abort();

    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    m_withdrawableGoldBalance.clear();
    m_withdrawableGoldBusy = true;
    emit onlineDataChanged();

    QUrl url = m_requests.origin().url(QStringLiteral("/wp-json/calder/v2/earnings/me"));
    // Encoded whole, so that "&", "=" or "#" in the id add nothing of their own.
    url.setQuery(QLatin1String("launcherUserId=") + QString::fromLatin1(QUrl::toPercentEncoding(userId)),
                 QUrl::StrictMode);
    QNetworkRequest request = apiRequest(url);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = m_network.get(request);
    m_pendingEarningsReply = reply;
    armReplyDeadline(reply, 30000);
    // One byte more than allowed, so a larger body is seen as larger.
    reply->setReadBufferSize(kEarningsBodyLimit + 1);

    auto response = std::make_shared<EarningsResponse>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, response] { readEarningsChunk(reply, *response); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, response] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > kEarningsBodyLimit && !response->tooLarge) {
            response->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, response, generation, userId, sessionToken] {
        reply->deleteLater();
        if (generation != m_withdrawableGoldGeneration)
            return;
        m_pendingEarningsReply.clear();
        m_withdrawableGoldBusy = false;
        m_withdrawableGoldBalance.clear();
        if (isOnlineSession() && m_userId == userId && m_sessionToken == sessionToken) {
            readEarningsChunk(reply, *response);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!response->tooLarge && !isRequestDeadlineExpired(reply) && reply->error() == QNetworkReply::NoError
                && status >= 200 && status <= 299) {
                QJsonParseError parseError;
                const QJsonDocument document = QJsonDocument::fromJson(response->body, &parseError);
                if (parseError.error == QJsonParseError::NoError && document.isObject())
                    m_withdrawableGoldBalance = parseWithdrawableGold(document.object());
            }
        }
        emit onlineDataChanged();
    });
}

void LauncherController::resetWithdrawableGold()
{
    // A reply still on its way belongs to an older generation and is dropped.
    ++m_withdrawableGoldGeneration;
    if (m_pendingEarningsReply && !m_pendingEarningsReply->isFinished())
        m_pendingEarningsReply->abort();
    m_pendingEarningsReply.clear();
    m_withdrawableGoldBalance.clear();
    m_withdrawableGoldBusy = false;
}

void LauncherController::forgetWithdrawableGold()
{
    resetWithdrawableGold();
    emit onlineDataChanged();
}
