import QtQuick
import KestrafenLauncher

// The player centre with a signed-in player, a filled dashboard and rankings.
Rectangle {
    id: root
    implicitWidth: 1124
    implicitHeight: 860
    color: AppTheme.background

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, username: "lin.zhao", userId: "1042", displayName: "赵霖", accountInitials: "ZL",
            userFirstUsed: "2025-03-02 09:15:44", userLastUsed: "2026-12-14 18:40:03",
            withdrawableGoldBalance: "1234567.5", gameProfileLoaded: true, rechargeGoldBalance: "12345.5",
            earnedVoucherPending: "1500", completedMissions: 3, hasCloudSave: true, cloudStatusText: "已同步",
            cloudProgressDetail: "独立玩家数据已保存", cloudGameDate: "2031/03/05",
            outstandingLoanPrincipal: "80,000", cloudPlayTime: "1.5 小时", quizIncomeSupported: true,
            quizProfile: { earnedGridVouchers: 2500, rewardRatio: 2, dailyVoucherCap: 300 },
            localVersion: "1.4.2", latestVersion: "1.4.3",
            terrainMapsStatus: "已加载 3 张地图",
            powerSellerRankingsStatus: "已加载供电公司排行",
            powerIncomeRankings: [{ sellerUserId: "1042", rank: 4, settledIncome: "98000" }],
            powerSalesRankings: [
                { rank: 1, name: "华东供电", settledDeliveredKwh: "1250000" },
                { rank: 2, name: "北辰电力", settledDeliveredKwh: "986000.5" },
                { rank: 3, name: "赵霖", settledDeliveredKwh: "450000" },
                { rank: 4, name: "第四名", settledDeliveredKwh: "1000" }
            ],
            gameDashboard: {
                assetStats: { assetPackages: 1234 },
                powerSummary: { seller: { settledIncome: "98000.25", settledPeriods: 6 },
                                loadPlayer: { effectiveEnergyRate: 87.2 } },
                achievementSystem: {
                    level: { currentLevel: 3, title: "电网工程师", totalXp: 1260, progressPercent: 45 },
                    summary: { unlocked: 5, total: 16, completionPercent: 31.25, achievementPoints: 420,
                               earnedBadges: 1, totalBadges: 4 }
                }
            }
        })
        fakeHarness.setRevenueWallet({ balance: "3,250.5" })
    }

    PlayerCenterContent {
        x: 18
        y: 12
        width: root.width - 36
    }
}
