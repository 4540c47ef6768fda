// Account summary: balances, level, cloud save and loan texts, the campaign
// progress and the quiz income part of the player centre refresh.
#include "controller/accountsummary.h"

#include "controller/launchercontroller.h"
#include "controller/playercentrejson.h"
#include "controller/utilities.h"
#include "json/decimalamount.h"

#include <QJsonDocument>
#include <QNetworkReply>

using namespace PlayerCentreJson;

namespace {

// The camel-case key unless it is absent; a present value of the wrong type
// is not replaced by the snake-case one.
QJsonValue firstOf(const QJsonObject &object, const char *camel, const char *snake)
{
    // JSON null is a present value, so it too stops the fallback to the snake-case key.
    const QJsonValue value = object.value(QLatin1StringView(camel));
    return value.isUndefined() ? object.value(QLatin1StringView(snake)) : value;
}

// The flag counts as known only when the companion key is literally true and the flag itself is a
// boolean; 1 or "true" in either place leaves it unknown.
bool knownFlag(const QJsonObject &data, const char *known, const char *flag)
{
    return data.value(QLatin1StringView(known)) == QJsonValue(true) && data.value(QLatin1StringView(flag)).isBool();
}

} // namespace

CloudAndLoanTexts buildCloudAndLoanTexts(const QJsonObject &data)
{
    CloudAndLoanTexts texts;
    const bool layoutKnown = knownFlag(data, "hasLayoutSaveKnown", "hasLayoutSave");
    // Stays false while the state is unknown, so cloudStatus below has to test layoutKnown first
    // to tell "unknown" from "none".
    texts.hasCloudSave = layoutKnown && data.value(QStringLiteral("hasLayoutSave")).toBool();
    texts.cloudStatus = !layoutKnown          ? QStringLiteral("布局状态待确认")
                        : texts.hasCloudSave ? QStringLiteral("布局已保存")
                                             : QStringLiteral("暂无云布局");

    if (!knownFlag(data, "hasPlayerDataKnown", "hasPlayerData"))
        texts.cloudDetail = QStringLiteral("独立玩家数据状态待确认");
    else
        texts.cloudDetail = data.value(QStringLiteral("hasPlayerData")).toBool() ? QStringLiteral("独立玩家数据已保存")
                                                                                 : QStringLiteral("暂无独立玩家数据");

    const QJsonValue known = data.value(QStringLiteral("loanOutstandingKnown"));
    const QJsonValue currency = data.value(QStringLiteral("loanCurrency"));
    // Both keys are optional, and an absent one does not block the loan. A present one must match
    // exactly: a null or numeric currency reads as empty text and hides the principal.
    const bool mayShowLoan = (known.isUndefined() || known == QJsonValue(true))
        && (currency.isUndefined() || currency.toString() == QLatin1String("grid_local_vouchers"));
    if (mayShowLoan)
        texts.loanPrincipal = formatDecimalAmount(data.value(QStringLiteral("loanOutstanding")));

    // Three outcomes: without the key the text asks for a newer back end, with a key but no usable
    // principal it reports the data as unavailable, and otherwise debtStatus stays empty.
    if (!data.contains(QStringLiteral("loanOutstanding")))
        texts.debtStatus = QStringLiteral("后端需升级以显示银行负债");
    else if (texts.loanPrincipal.isEmpty())
        texts.debtStatus = QStringLiteral("负债资料暂不可用，请稍后刷新");
    return texts;
}

QString formatCloudGameDate(int year, int month, int day)
{
    // The year alone decides whether there is a date; month and day are only raised. Year 3, month
    // 0, day 7 gives "3/01/07".
    if (year <= 0)
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(year)
        .arg(qMax(1, month), 2, 10, QLatin1Char('0'))
        .arg(qMax(1, day), 2, 10, QLatin1Char('0'));
}

// Takes ownership of the finished reply and drops it unread when the context is out of date, so an
// answer for an earlier session cannot overwrite the present one. A bad reply resets only the
// cloud and loan texts; a good one fills the summary fields and may start a claim.
void LauncherController::applyAccountSummaryReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    const bool good = !failed && status >= 200 && status <= 299 && intOr(envelope.value(QStringLiteral("code")), 0) == 0
        && dataValue.isObject();

    // The balance, level and game date keep their last values here, while the loan principal is
    // cleared so that no old debt is shown beside the "unavailable" text.
    if (!good) {
        m_cloudStatusText = QStringLiteral("暂不可用");
        m_cloudProgressDetail = QStringLiteral("独立玩家数据状态待确认");
        m_outstandingLoanPrincipal.clear();
        m_playerDebtStatus = QStringLiteral("负债资料暂不可用，请稍后刷新");
        emit onlineDataChanged();
        return;
    }

    const QJsonObject data = dataValue.toObject();
    const QJsonObject profile = data.value(QStringLiteral("profile")).toObject();
    m_gameProfileLoaded = true;

    const CloudAndLoanTexts texts = buildCloudAndLoanTexts(data);
    m_outstandingLoanPrincipal = texts.loanPrincipal;
    m_playerDebtStatus = texts.debtStatus;

    // Set only by a changed voucher balance, the one value in this summary that causes the session
    // to be saved again.
    bool sessionChanged = false;
    const QString voucherBalance =
        jsonValueToDisplayText(firstOf(data, "tarsennVoucherBalance", "tarsenn_voucher_balance"));
    // An empty text means the reply held no usable balance, and the stored one is kept.
    if (!voucherBalance.isEmpty() && voucherBalance != m_balance) {
        m_balance = voucherBalance;
        sessionChanged = true;
    }

    m_hasCloudSave = texts.hasCloudSave;
    m_cloudStatusText = texts.cloudStatus;
    m_cloudProgressDetail = texts.cloudDetail;
    m_rechargeGoldBalance = jsonValueToDisplayText(data.value(QStringLiteral("goldBalance")));
    m_campaignVoucherBalance = jsonValueToDisplayText(firstOf(profile, "currentBalance", "current_balance"));

    applyQuizVoucherReward(data);

    m_lifetimeRevenue = jsonValueToDisplayText(firstOf(profile, "totalLifetimeRevenue", "total_lifetime_revenue"));
    // The present level is passed as the fallback, so a reply without a level does not reset it.
    m_playerLevel = intOr(firstOf(profile, "nuclearLevel", "nuclear_level"), m_playerLevel);

    const QString date = formatCloudGameDate(intOr(firstOf(profile, "gameYear", "game_year"), 0),
                                             intOr(firstOf(profile, "gameMonth", "game_month"), 0),
                                             intOr(firstOf(profile, "gameDay", "game_day"), 0));
    // A reply without a game year gives year 0 and an empty date; the last known date then stays.
    if (!date.isEmpty())
        m_cloudGameDate = date;
    m_completedMissions = qMax(0, intOr(data.value(QStringLiteral("completedMissions")), 0));

    if (sessionChanged) {
        if (m_persistSession)
            saveSession();
        emit stateChanged();
    }

    // A pending amount left from before is claimed once the summary has arrived, but not while the
    // game runs or another claim is under way, which would send the same amount twice.
    if (!gameRunning() && decimalTextValue(m_earnedVoucherPending) > 0.0 && !m_earnedVoucherClaimInFlight)
        claimEarnedVouchers({}, true, 0);
    emit onlineDataChanged();
}
