import QtQuick
import QtQuick.Controls
import KestrafenLauncher

// The home page of a signed-in player with every region filled, for review:
//   tarsenn-preview tools/preview/scenes/HomePageFilled.qml --fill --size 1280x800 --out home.png
// --set 'show="testers"' (or "debt", "qq", "wechat", "complaints", "knowledge")
// opens that dialog over the page.
Rectangle {
    id: scene
    implicitWidth: 1280
    implicitHeight: 800
    color: AppTheme.background

    property string show: ""

    function complaint(rank, name, player, count, people, rate, problem) {
        return { rank: rank, name: name, player: player, count: count, complainants: people, responseRate: rate, topProblem: problem }
    }

    Component.onCompleted: {
        const set = fakeHarness.setLauncherValue
        set("loggedIn", true)
        set("userId", "1024")
        set("displayName", "电网调度员")
        set("accountInitials", "电网")
        set("primaryActionText", "启动游戏")
        set("primaryActionSubtitle", "启动本地Kestrafen")
        set("primaryEnabled", true)
        set("reinstallEnabled", true)
        set("nodeEditorVisible", true)
        set("nodeEditorAuthorized", true)
        set("nodeEditorStatus", "节点编辑器已就绪")
        set("gameProfileLoaded", true)
        set("rechargeGoldBalance", "128640.5")
        set("feedbackUnreadCount", 2)
        set("gameDashboard", {
            messageSummary: { unreadCount: 1 },
            powerSummary: { selectedRole: { roleType: "kestrafen" }, seller: { settledDeliveredKwh: "1843200", settledIncome: "962315" } },
            homeContent: {
                hero: { buttons: [{ id: "node-editor", title: "电网节点", actionType: "node_editor" },
                                  { id: "maps", title: "我的地图", actionType: "maps" }] },
                communityGroups: [{ id: "official-main", name: "官方玩家交流群", number: "726481935" },
                                  { id: "qq-2", name: "电网建设二群", number: "615302847", description: "新手答疑与存档分享" }],
                wechatGroups: [{ id: "official-wechat-main", name: "官方微信交流群" }]
            }
        })
        set("powerSellerRankingsStatus", "仅统计售电终端对外结算 · 不含本地与自产自销")
        set("powerIncomeRankings", [
            { rank: 1, name: "北岸电网", settledIncome: "2450310" },
            { rank: 2, name: "星火供电", settledIncome: "1867002" },
            { rank: 3, name: "电网调度员", settledIncome: "962315" }])
        set("loadPlayerRankingsStatus", "近30天Kestrafen权威结算 · 至少3期/10 kWh · 不含系统负载")
        set("authorRankingsStatus", "按点赞人数排序，同票比较综合评分")
        set("authorRankings", [
            { playerName: "潮流计算狂", likeCount: 318, ratingCount: 42, average: 9.12 },
            { playerName: "变电站小王", likeCount: 207, ratingCount: 0 },
            { playerName: "夜班调度", likeCount: 96, ratingCount: 11, average: 8.46 }])
        set("rankingsStatus", "账号收益钱包余额排名")
        set("rankings", [
            { rank: 1, name: "北岸电网", balanceText: "58,200.5" },
            { rank: 2, name: "星火供电", balanceText: "41,030" },
            { rank: 3, name: "夜班调度", balanceText: "12,880" }])
        set("quizLeaderboard", [
            { name: "继电保护专家", knowledgePoints: 12840 },
            { name: "电网调度员", knowledgePoints: 9930 },
            { name: "新手电工", knowledgePoints: 4120 }])
        set("debtRankingsStatus", "按未偿还贷款本金排序 · 前十名头衔由后台配置")
        set("debtRankings", [
            { rank: 1, name: "扩张狂人", debtText: "3,820,000.5", titleZh: "负债之王", titleEn: "King of Debt" },
            { rank: 2, name: "星火供电", debtText: "1,250,000", titleZh: "杠杆大师", titleEn: "Leverage Master" },
            { rank: 3, name: "南城经营者", debtText: "860,400", titleZh: "敢贷先锋", titleEn: "Bold Borrower" },
            { rank: 4, name: "北岸电网", debtText: "402,000" },
            { rank: 11, name: "夜班调度", debtText: "95,000" }])
        set("complaintRankingsStatus", "按近 30 天有效投诉单数排序 · 数据来自 95598 工单")
        set("complaintRankings", [
            scene.complaint(1, "北岸电网", "老张", 42, 17, 64, "频繁停电"),
            scene.complaint(2, "星火供电", "星火供电", 31, 12, 88, "电压不稳"),
            scene.complaint(3, "南城电力", "", 18, 9, 100, ""),
            scene.complaint(4, "东郊配网", "小李", 9, 4, 33, "抄表错误"),
            scene.complaint(5, "西山电网", "", 5, 3, 0, "报修慢")])
        set("testerRewardsEnabled", true)
        set("testerReward", { enabled: true, eligible: true, locked: false, rank: 3, topN: 20, mode: "discount", discountBps: 5000 })
        set("currentPlayerTester", true)
        set("playerTesterMyRank", 3)
        set("playerTestersStatus", "共 12 名玩家参与测试")
        const testers = []
        const names = ["继电保护专家", "潮流计算狂", "电网调度员", "变电站小王", "夜班调度", "新手电工", "北岸电网", "星火供电"]
        for (let i = 0; i < names.length; ++i) {
            testers.push({ rank: i + 1, name: names[i], qualifiedAt: "2025-0" + (i % 9 + 1) + "-1" + i, playTimeHours: 120.5 - i * 11,
                           feedbackCount: 24 - i * 2, gridVouchers: 58200 - i * 4100, score: 96.4 - i * 5.3, isCurrentPlayer: i === 2 })
        }
        set("playerTesters", testers)
        opener.start()
    }

    LauncherHomePage {
        id: page
        anchors.fill: parent
    }

    DebtRankingsDialog {
        id: debtDialog
        hostWindow: scene
    }

    PlayerTestersDialog {
        id: testersDialog
        hostWindow: scene
    }

    Timer {
        id: opener
        interval: 1
        onTriggered: {
            const find = name => {
                for (const child of page.data) {
                    if (child.objectName === name)
                        return child
                }
                return null
            }
            if (scene.show === "testers")
                testersDialog.open()
            else if (scene.show === "debt")
                debtDialog.open()
            else if (scene.show === "qq")
                find("communityGroupsDialog").open()
            else if (scene.show === "wechat")
                find("wechatCommunityGroupsDialog").open()
            else if (scene.show === "complaints")
                find("complaintRankingsPopup").open()
            else if (scene.show === "knowledge")
                find("knowledgeLeaderboardDialog").open()
        }
    }
}
