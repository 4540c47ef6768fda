/*
 * Gathers the player centre values that outlive a single request: balances, game progress, ranking
 * lists and the status text that goes with each kind of list. The members are plain data with no
 * checks of their own, so the controller code that fills them keeps them consistent. Texts that
 * start non-empty describe the state before the first reply or before sign-in.
 */
#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Player centre online data, rankings and version notes (onlinedata.cpp, rankings.cpp).
struct OnlineDataState
{
    // Player centre online data. Generations only grow; replies compare them
    // for equality.
    quint64 m_onlineDataGeneration = 0;
    quint64 m_complaintRankingsGeneration = 0;
    quint64 m_debtRankingsGeneration = 0;
    quint64 m_withdrawableGoldGeneration = 0;
    quint64 m_gridWalletGeneration = 0;
    quint64 m_playerTestersGeneration = 0;
    // QPointer turns null by itself when the reply is deleted, so this cannot dangle after a
    // deleteLater().
    QPointer<QNetworkReply> m_pendingEarningsReply;
    bool m_gameProfileLoaded = false;
    bool m_hasCloudSave = false;
    int m_playerLevel = 0;
    int m_playerRank = 0;
    int m_completedMissions = 0;
    // Balances stay text, so no binary rounding touches an amount.
    QString m_rechargeGoldBalance;
    QString m_withdrawableGoldBalance;
    bool m_withdrawableGoldBusy = false;
    QString m_campaignVoucherBalance;
    QString m_outstandingLoanPrincipal;
    QString m_playerDebtStatus = QStringLiteral("读取中");
    QString m_lifetimeRevenue;
    QString m_cloudGameDate;
    QString m_cloudPlayTime;
    QString m_cloudStatusText = QStringLiteral("读取中");
    QString m_cloudProgressDetail;
    // Includes "messageSummary", which markPlatformMessageRead rewrites after the server accepts.
    QVariantMap m_gameDashboard;
    QVariantList m_rankings;
    QString m_rankingsStatus;
    QVariantList m_authorRankings;
    QString m_authorRankingsStatus = QStringLiteral("请先登录启动器账号");
    QVariantList m_debtRankings;
    QString m_debtRankingsStatus = QStringLiteral("请先登录启动器账号");
    QVariantList m_complaintRankings;
    QString m_complaintRankingsStatus = QStringLiteral("正在读取 95598 投诉榜…");
    QString m_complaintTickerText;
    QVariantList m_powerSalesRankings;
    QVariantList m_powerIncomeRankings;
    QString m_powerSellerRankingsStatus = QStringLiteral("正在读取供电公司售电排行…");
    QVariantList m_loadOperatingRankings;
    QVariantList m_loadProfitRankings;
    QVariantList m_loadEfficiencyRankings;
    QString m_loadPlayerRankingsStatus = QStringLiteral("正在读取城市经营排行…");
    QVariantList m_versions;
};
