// Stand-ins for the controller members that the home page reads before the
// areas that own them (game state, player-centre online data, testers, node
// editor, quiz and feedback) are in place. Each answers with the value the
// member has before any data arrives, so the page shows its built-in content
// and its loading texts.
#include "controller/launchercontroller.h"

QString LauncherController::primaryActionText() const
{
    return QStringLiteral("正在检查");
}

QString LauncherController::primaryActionSubtitle() const
{
    return QStringLiteral("同步应用状态");
}

bool LauncherController::primaryEnabled() const
{
    return false;
}

bool LauncherController::reinstallEnabled() const
{
    return false;
}

bool LauncherController::nodeEditorVisible() const
{
    return false;
}

bool LauncherController::nodeEditorAuthorized() const
{
    return false;
}

bool LauncherController::nodeEditorBusy() const
{
    return false;
}

QString LauncherController::nodeEditorStatus() const
{
    return {};
}

QVariantMap LauncherController::gameDashboard() const
{
    return {};
}

bool LauncherController::gameProfileLoaded() const
{
    return false;
}

QString LauncherController::rechargeGoldBalance() const
{
    return {};
}

QVariantList LauncherController::powerSalesRankings() const
{
    return {};
}

QVariantList LauncherController::powerIncomeRankings() const
{
    return {};
}

QString LauncherController::powerSellerRankingsStatus() const
{
    return QStringLiteral("正在读取供电公司售电排行…");
}

QVariantList LauncherController::loadOperatingRankings() const
{
    return {};
}

QVariantList LauncherController::loadProfitRankings() const
{
    return {};
}

QVariantList LauncherController::loadEfficiencyRankings() const
{
    return {};
}

QString LauncherController::loadPlayerRankingsStatus() const
{
    return QStringLiteral("正在读取城市经营排行…");
}

QVariantList LauncherController::authorRankings() const
{
    return {};
}

QString LauncherController::authorRankingsStatus() const
{
    return QStringLiteral("请先登录启动器账号");
}

QVariantList LauncherController::rankings() const
{
    return {};
}

QString LauncherController::rankingsStatus() const
{
    return {};
}

QVariantList LauncherController::complaintRankings() const
{
    return {};
}

QString LauncherController::complaintRankingsStatus() const
{
    return QStringLiteral("正在读取 95598 投诉榜…");
}

QVariantList LauncherController::debtRankings() const
{
    return {};
}

QString LauncherController::debtRankingsStatus() const
{
    return QStringLiteral("请先登录启动器账号");
}

QVariantList LauncherController::playerTesters() const
{
    return {};
}

bool LauncherController::playerTestersBusy() const
{
    return false;
}

QString LauncherController::playerTestersStatus() const
{
    return {};
}

int LauncherController::playerTesterMyRank() const
{
    return 0;
}

bool LauncherController::currentPlayerTester() const
{
    return false;
}

QVariantMap LauncherController::testerReward() const
{
    return {};
}

bool LauncherController::testerRewardsEnabled() const
{
    return false;
}

QVariantList LauncherController::quizLeaderboard() const
{
    return {};
}

int LauncherController::quizMyRank() const
{
    return 0;
}

int LauncherController::feedbackUnreadCount() const
{
    return 0;
}

void LauncherController::primaryAction()
{
}

void LauncherController::reinstallGame()
{
}

void LauncherController::openNodeEditor()
{
}

void LauncherController::openRechargePage()
{
}

void LauncherController::openEarningsPage()
{
}

void LauncherController::openRankingWebsite(bool)
{
}

void LauncherController::openCommunityWebsite()
{
}

void LauncherController::refreshComplaintRankings()
{
}

void LauncherController::refreshDebtRankings()
{
}

void LauncherController::refreshPlayerTesters(int)
{
}

void LauncherController::refreshQuizLeaderboard(int)
{
}
