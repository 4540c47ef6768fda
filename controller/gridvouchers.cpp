// Earned grid vouchers: the quiz rewards that the platform books as pending
// and the launcher claims into the cloud wallet while the game is not
// running, with automatic retries of a deferred claim. Transfers are not
// supported; their members only say so.
#include "controller/launchercontroller.h"

#include "controller/playercentrejson.h"
#include "controller/utilities.h"
#include "json/decimaltext.h"

#include <QJsonDocument>
#include <QNetworkReply>

using namespace PlayerCentreJson;

namespace {

const QString kTarget = QStringLiteral("earned_grid_vouchers");
const QString kUpgradeText = QStringLiteral("后端需升级以支持知识挑战收益电网券");
const QString kWaitingText = QStringLiteral("收益奖励正在等待游戏同步，请稍后重试");
// A caller waits for the claim in flight at most this often (20 s at the
// usual 100 ms): longer than any claim request may take, so only a claim
// that never ends is given up on.
constexpr int kMaxClaimWaits = 200;
constexpr int kDeferredRetryMs = 1000;
constexpr int kLastAutomaticAttempt = 3;

} // namespace

void LauncherController::claimEarnedVouchers(std::function<void(bool)> completion, bool automatic, int attempt,
                                             int waits)
{
    if (!isOnlineSession() || gameRunning()) {
        if (completion)
            completion(false);
        return;
    }
    if (m_earnedVoucherClaimInFlight) {
        if (!completion)
            return;
        if (waits >= kMaxClaimWaits) {
            m_earnedVoucherStatus = QStringLiteral("收益电网券自动入账仍未完成，请稍后重试");
            emit gridWalletChanged();
            completion(false);
            return;
        }
        // A caller that waits is served as soon as the running claim ends.
        const QString userId = m_userId;
        QTimer::singleShot(m_claimRepostIntervalMs, this, [this, completion, automatic, attempt, waits, userId] {
            // The session changed meanwhile: the waiting caller's session is gone.
            if (m_userId != userId) {
                completion(false);
                return;
            }
            claimEarnedVouchers(completion, automatic, attempt, waits + 1);
        });
        return;
    }
    m_earnedVoucherClaimInFlight = true;
    const quint64 generation = ++m_gridWalletGeneration;
    const QString userId = m_userId;
    m_earnedVoucherStatus = QStringLiteral("正在自动领取收益电网券…");
    emit gridWalletChanged();

    QJsonObject body = platformIdentityFields();
    body.insert(QStringLiteral("target"), kTarget);
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/quiz-income/claim"), body);
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        applyEarnedVoucherClaimReply(reply, completion, automatic, attempt, generation, userId);
    });
}

void LauncherController::applyEarnedVoucherClaimReply(QNetworkReply *reply, const std::function<void(bool)> &completion,
                                                      bool automatic, int attempt, quint64 generation,
                                                      const QString &userId)
{
    const bool deadlineExpired = isRequestDeadlineExpired(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also flags an HTTP error status as a reply error; only a failure
    // without a status is a network error, so a status gets its own text.
    const bool networkError = (reply->error() != QNetworkReply::NoError && status == 0)
        || PlatformRequests::isReplyBodyTooLarge(reply);
    const QString errorText = reply->errorString();
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();

    const auto finish = [&completion](bool ok) {
        if (completion)
            completion(ok);
    };
    // The session's end made the reply stale and has already cleared the
    // flag; a refresh of the same session does neither.
    if (generation != m_gridWalletGeneration || !isOnlineSession() || m_userId != userId) {
        finish(false);
        return;
    }
    m_earnedVoucherClaimInFlight = false;

    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    const QJsonObject data = dataValue.toObject();
    const QJsonObject claim = data.value(QStringLiteral("claim")).toObject();
    const bool good = !networkError && status >= 200 && status <= 299
        && intOr(envelope.value(QStringLiteral("code")), 0) == 0 && dataValue.isObject();
    const bool targetMatches = data.value(QStringLiteral("target")).toString() == kTarget
        && claim.value(QStringLiteral("target")).toString() == kTarget;

    if (good && targetMatches) {
        // Set first, so the hand-off's onlineDataChanged announces it too.
        m_gameProfileLoaded = true;
        applyQuizVoucherReward(data);
        if (claim.value(QStringLiteral("deferred")).toBool(false)) {
            m_earnedVoucherStatus = kWaitingText;
            emit gridWalletChanged();
            if (automatic && attempt < kLastAutomaticAttempt) {
                QTimer::singleShot(kDeferredRetryMs, this, [this, userId, attempt] {
                    if (isOnlineSession() && !gameRunning() && m_userId == userId)
                        claimEarnedVouchers({}, true, attempt + 1);
                });
            }
            finish(false);
            return;
        }
        // A number (anything else counts as 0), shown above 0 with exactly
        // two decimals rounded on its digits.
        const QString claimed = decimalTextOfJson(claim.value(QStringLiteral("claimedAmount")), false);
        m_earnedVoucherStatus = decimalTextSign(claimed) > 0
            ? QStringLiteral("已自动入账 %1 收益电网券").arg(roundDecimalText(claimed, 2))
            : QStringLiteral("收益电网券余额已同步");
        emit gridWalletChanged();
        finish(true);
        return;
    }

    const QJsonValue message = envelope.value(QStringLiteral("message"));
    if (status == 404 || (good && !targetMatches))
        m_earnedVoucherStatus = kUpgradeText;
    else if (deadlineExpired)
        m_earnedVoucherStatus = QStringLiteral("连接游戏服务超时，请检查网络后重试");
    else if (message.isString() && !message.toString().isEmpty())
        m_earnedVoucherStatus = message.toString();
    else if (networkError)
        m_earnedVoucherStatus = errorText.isEmpty() ? QStringLiteral("无法连接游戏服务，请检查网络后重试")
                                                    : QStringLiteral("无法连接游戏服务：%1").arg(errorText);
    else if (status < 1)
        m_earnedVoucherStatus = QStringLiteral("收益电网券自动入账失败");
    else
        m_earnedVoucherStatus = QStringLiteral("游戏服务请求失败（HTTP %1）").arg(status);
    emit gridWalletChanged();
    finish(false);
}

bool LauncherController::applyQuizVoucherReward(const QJsonObject &data)
{
    // The wallet decides for itself whether this carries a summary.
    m_revenueWallet.applySummary(data);

    if (data.value(QStringLiteral("target")).toString() != kTarget) {
        m_earnedVoucherPending = QStringLiteral("0");
        m_earnedVoucherStatus = kUpgradeText;
        emit gridWalletChanged();
        return false;
    }

    QJsonValue pending = data.value(QStringLiteral("earnedVoucherPending"));
    if (pending.isUndefined())
        pending = data.value(QStringLiteral("claim")).toObject().value(QStringLiteral("pendingAmount"));
    if (!pending.isUndefined() && !pending.isNull()) {
        const QString text = jsonValueToDisplayText(pending);
        m_earnedVoucherPending = text.isEmpty() ? QStringLiteral("0") : text;
    }

    const bool unavailable = data.value(QStringLiteral("rewardAccountingAvailable")) == QJsonValue(false)
        || data.value(QStringLiteral("profile")).toObject().value(QStringLiteral("rewardAccountingAvailable"))
            == QJsonValue(false);
    if (unavailable)
        m_earnedVoucherStatus = QStringLiteral("收益奖励暂不可用，请稍后刷新");
    else if (decimalTextValue(m_earnedVoucherPending) > 0.0)
        m_earnedVoucherStatus = gameRunning() ? kWaitingText : QStringLiteral("收益奖励待入账，启动器将自动领取");
    else
        m_earnedVoucherStatus.clear();
    emit gridWalletChanged();
    emit onlineDataChanged();
    return true;
}

void LauncherController::setGridTransferUnsupported()
{
    m_gridTransferEnabled = false;
    m_gridTransferBusy = false;
    m_gridTransferStatus = QStringLiteral("收益电网券不支持转账");
}

void LauncherController::refreshGridVoucherTransfers()
{
    setGridTransferUnsupported();
    m_gridTransferHistory.clear();
    emit gridWalletChanged();
}

void LauncherController::searchGridVoucherUsers(const QString &query)
{
    Q_UNUSED(query)
    setGridTransferUnsupported();
    m_gridTransferUsers.clear();
    emit gridWalletChanged();
}

void LauncherController::transferGridVouchers(const QString &recipientUserId, const QString &amount)
{
    Q_UNUSED(recipientUserId)
    Q_UNUSED(amount)
    setGridTransferUnsupported();
    emit gridWalletChanged();
}
