// Player centre online data: the reload that sends every request at once and
// lets each reply replace what it answers, the reset used by the end of a
// session and the player data reset, the reply context that drops late
// replies, the dashboard reply and the page openers.
#include "controller/launchercontroller.h"

#include "controller/playercentrejson.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

const QString kSignInText = QStringLiteral("请先登录启动器账号");

} // namespace

LauncherController::OnlineReplyContext LauncherController::onlineReplyContext() const
{
    return {m_userId, m_sessionToken, m_onlineDataGeneration};
}

bool LauncherController::isCurrent(const OnlineReplyContext &context) const
{
    return isOnlineSession() && m_userId == context.userId && m_onlineDataGeneration == context.generation
        && m_sessionToken == context.sessionToken;
}

void LauncherController::refreshOnlineData()
{
    // A reload of the same player: every board and list it loads starts
    // empty, so none of them shows the figures of before when its reply
    // fails. What the player made (a running exam, drafts, a claim, transfer
    // or post in flight) stays; only the end of the session clears that
    // (endSession). An earlier reload's replies still on their way are
    // dropped for the newer ones.
    ++m_onlineDataGeneration;
    refreshWithdrawableGold();

    const OnlineReplyContext context = onlineReplyContext();

    // Shown with the next onlineDataChanged, which the debt refresh below
    // emits in every case.
    m_gameDashboard.clear();
    m_rankings.clear();
    m_rankingsStatus = QStringLiteral("正在读取收益电网券排行…");
    m_powerSalesRankings.clear();
    m_powerIncomeRankings.clear();
    m_powerSellerRankingsStatus = QStringLiteral("正在读取供电公司售电排行…");
    m_loadOperatingRankings.clear();
    m_loadProfitRankings.clear();
    m_loadEfficiencyRankings.clear();
    m_loadPlayerRankingsStatus = QStringLiteral("正在读取城市经营排行…");
    m_authorRankings.clear();
    m_authorRankingsStatus = QStringLiteral("正在读取玩家人气榜…");
    // The testers list too; a testers request of the reload before is
    // dropped, so the one below goes out.
    ++m_playerTestersGeneration;
    m_playerTestersBusy = false;
    m_playerTesters.clear();
    m_playerTesterMyRank = 0;
    m_currentPlayerTester = false;
    m_testerReward.clear();

    refreshTerrainMaps();
    refreshFeedback();
    refreshFeedbackConfig();
    refreshPlayerTesters(100);
    refreshDebtRankings();
    refreshComplaintRankings();

    const auto get = [this, &context](const QString &path,
                                      void (LauncherController::*handler)(QNetworkReply *, const OnlineReplyContext &)) {
        QNetworkReply *reply = getPlatformUrl(path);
        connect(reply, &QNetworkReply::finished, this, [this, reply, context, handler] { (this->*handler)(reply, context); });
    };
    get(QStringLiteral("/wp-json/calder/v1/community/author-rankings?limit=3"),
        &LauncherController::applyAuthorRankingsReply);
    get(QStringLiteral("/wp-json/calder/v1/ranking/balance?limit=20"), &LauncherController::applyBalanceRankingsReply);
    get(QStringLiteral("/wp-json/calder/v1/power/rankings/sellers?limit=20"),
        &LauncherController::applyPowerSellerRankingsReply);
    get(QStringLiteral("/wp-json/calder/v1/power/rankings/load-players?limit=20"),
        &LauncherController::applyLoadPlayerRankingsReply);

    // Public notes: applied whenever they arrive.
    QNetworkReply *versions = getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions"));
    connect(versions, &QNetworkReply::finished, this, [this, versions] { applyVersionsReply(versions); });

    const QString name = displayName();
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("launcherDisplayName"), name},
        {QStringLiteral("launcherNickname"), name},
    };
    QNetworkReply *summary = postFeatureApi(QStringLiteral("launcher/account-summary"), body);
    connect(summary, &QNetworkReply::finished, this,
            [this, summary, context] { applyAccountSummaryReply(summary, context); });
    QNetworkReply *dashboard = postFeatureApi(QStringLiteral("launcher/dashboard"), body);
    connect(dashboard, &QNetworkReply::finished, this,
            [this, dashboard, context] { applyDashboardReply(dashboard, context); });
}

void LauncherController::clearOnlineData()
{
    // The services bound to the session start over as well; the next push of
    // the session (stateChanged) gives them their sign-in again, with nothing
    // of the data before.
    m_revenueWallet.setSession(QString(), QString(), false);
    m_recruitment.setSession(QString(), QString(), false);
    ++m_onlineDataGeneration;
    m_outstandingLoanPrincipal.clear();
    m_playerDebtStatus = QStringLiteral("读取中");

    resetWithdrawableGold();

    m_gameProfileLoaded = false;
    m_hasCloudSave = false;
    m_playerLevel = 0;
    m_playerRank = 0;
    m_completedMissions = 0;
    m_rechargeGoldBalance.clear();
    m_campaignVoucherBalance.clear();
    m_lifetimeRevenue.clear();
    m_cloudGameDate.clear();
    m_cloudPlayTime.clear();
    m_cloudStatusText = QStringLiteral("读取中");
    m_cloudProgressDetail = QStringLiteral("独立玩家数据状态待确认");

    m_rankings.clear();
    m_rankingsStatus = kSignInText;
    m_gameDashboard.clear();

    // Platform messages and feedback: what every refresh starts afresh.
    m_platformLatestUnread.clear();
    m_platformMessageReadBusy = false;
    clearFeedbackOnlineState();
    m_playerTestersBusy = false;
    m_playerTestersStatus.clear();
    ++m_playerTestersGeneration;
    m_playerTesters.clear();
    m_playerTesterMyRank = 0;
    m_currentPlayerTester = false;
    m_testerReward.clear();
    emit platformMessageChanged();

    m_earnedVoucherPending = QStringLiteral("0");
    m_earnedVoucherStatus.clear();
    m_pendingGridVoucherBalance = QStringLiteral("0");
    m_gridVoucherBalance = QStringLiteral("0");
    m_tarsennToGridRatio = 1.0;
    m_gridTransferEnabled = false;
    m_gridTransferMin = 1.0;
    m_gridTransferMax = 100000.0;
    m_gridTransferBusy = false;
    // A claim in flight is not the refresh's to end: it moves the player's
    // vouchers, and only its own reply (or the session's end) frees it.
    m_gridTransferStatus.clear();
    m_gridTransferUsers.clear();
    m_gridTransferHistory.clear();

    emit gridWalletChanged();
    emit feedbackChanged();
    emit playerTestersChanged();
}

void LauncherController::applyDashboardReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    // Only a whole non-zero number refuses; text and fractions count as 0.
    const bool codeOk = PlayerCentreJson::intOr(envelope.value(QStringLiteral("code")), 0) == 0;
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    if (!failed && status >= 200 && status <= 299 && codeOk && data.isObject()) {
        m_gameDashboard = data.toObject().toVariantMap();
        applyPlatformMessageSummary(data.toObject());
    }
    emit onlineDataChanged();
}

void LauncherController::openPlatformPage(const QString &pathAndQuery)
{
    const QUrl page = m_requests.origin().url(pathAndQuery);
    if (page.isValid())
        openUrlInShell(page);
}

void LauncherController::openEarningsPage()
{
    openPlatformPage(QStringLiteral("/calderwick-account/?tab=earnings"));
}

void LauncherController::openRechargePage()
{
    openPlatformPage(QStringLiteral("/calderwick-account/?tab=recharge"));
}

void LauncherController::openRankingWebsite(bool authors)
{
    openPlatformPage(authors ? QStringLiteral("/calderwick-ranking/?rank=authors")
                             : QStringLiteral("/calderwick-ranking/"));
}
