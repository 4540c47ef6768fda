import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The player centre panel: its number formats and own-rank search, the
// fallbacks of every card, the ranking selector, the responsive switch and
// what each card and button asks of the window or the controller.
Item {
    id: root
    width: 1200
    height: 900

    Component {
        id: panelComponent
        PlayerCenterContent { width: 1100 }
    }

    SignalSpy { id: nameSpy; signalName: "playerNameRequested" }
    SignalSpy { id: mapsSpy; signalName: "mapsRequested" }
    SignalSpy { id: debtSpy; signalName: "debtRankingsRequested" }
    SignalSpy { id: walletSpy; signalName: "revenueWalletRequested" }

    TestCase {
        name: "PlayerCentre"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setTranslations("en-US", {})
            i18n.setLanguage("zh-CN")
            AppTheme.fontScalePercent = 100
            fakeHarness.clearRecords()
        }

        function makePanel(state) {
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true }, state || {}))
            const panel = createTemporaryObject(panelComponent, root)
            verify(panel)
            for (const spy of [nameSpy, mapsSpy, debtSpy, walletSpy]) {
                spy.target = panel
                spy.clear()
            }
            return panel
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        function metric(panel, name) {
            const card = named(panel, name)
            return { value: card.valueText, detail: card.detailText, progress: card.progressValue, card: card }
        }

        function test_grouped_data() {
            return [
                { tag: "undefined", input: undefined, result: "0" },
                { tag: "null", input: null, result: "0" },
                { tag: "empty text", input: "", result: "0" },
                { tag: "whole number", input: 1234567, result: "1,234,567" },
                { tag: "decimal text", input: "1234567.891", result: "1,234,567.891" },
                { tag: "negative text", input: "-1234", result: "-1,234" },
                { tag: "three digits", input: 999, result: "999" },
                { tag: "already grouped", input: "12,345", result: "12,345" },
                { tag: "dash", input: "—", result: "—" },
                { tag: "number with decimals", input: 1234.5, result: "1,234.5" }
            ]
        }

        function test_grouped(data) {
            const panel = makePanel()
            compare(panel.grouped(data.input), data.result)
        }

        function test_ownRanking_data() {
            return [
                { tag: "no own id, empty row id", own: "", rows: [{ sellerUserId: "" }], index: -1 },
                { tag: "own id field", own: "7", rows: [{ sellerUserId: "3" }, { sellerUserId: "7", rank: 2 }], index: 1 },
                { tag: "falls back to userId", own: "7", rows: [{ userId: 7, rank: 5 }], index: 0 },
                { tag: "first of two", own: "7", rows: [{ sellerUserId: "7", rank: 1 }, { sellerUserId: "7", rank: 2 }], index: 0 },
                { tag: "no match", own: "7", rows: [{ sellerUserId: "70" }], index: -1 },
                { tag: "missing row", own: "7", rows: [null, { sellerUserId: "7" }], index: 1 }
            ]
        }

        function test_ownRanking(data) {
            const panel = makePanel({ userId: data.own })
            const found = panel.currentPlayerRanking(data.rows, "sellerUserId")
            if (data.index < 0)
                compare(found, null)
            else
                compare(found, data.rows[data.index])
        }

        function test_metricCards_data() {
            return [
                { tag: "nothing known", state: {},
                  seller: "—", sellerDetail: "经营币 · 暂未上榜 · 已结算 0 期",
                  energy: "—", energyDetail: "暂未上榜 · 近 30 天权威结算", bar: 0 },
                { tag: "dashboard values",
                  state: { gameDashboard: { powerSummary: { seller: { settledIncome: "98000.25", settledPeriods: 6 },
                                                            loadPlayer: { effectiveEnergyRate: 87.2 } } } },
                  seller: "98,000.25", sellerDetail: "经营币 · 暂未上榜 · 已结算 6 期",
                  energy: "87.2%", energyDetail: "暂未上榜 · 近 30 天权威结算", bar: 87.2 },
                { tag: "null income ignores the ranking",
                  state: { userId: "9", gameDashboard: { powerSummary: { seller: { settledIncome: null },
                                                                         loadPlayer: { effectiveEnergyRate: null } } },
                           powerIncomeRankings: [{ sellerUserId: "9", rank: 3, settledIncome: "500" }] },
                  seller: "0", sellerDetail: "经营币 · 我的排名 #3 · 已结算 0 期",
                  energy: "0.0%", energyDetail: "暂未上榜 · 近 30 天权威结算", bar: 0 },
                { tag: "values from own rows",
                  state: { userId: "9",
                           powerIncomeRankings: [{ sellerUserId: "9", rank: 3, settledIncome: "1500" }],
                           loadEfficiencyRankings: [{ buyerUserId: "9", rank: 8, effectiveEnergyRate: 64.25 }] },
                  seller: "1,500", sellerDetail: "经营币 · 我的排名 #3 · 已结算 0 期",
                  energy: "64.3%", energyDetail: "我的排名 #8 · 近 30 天权威结算", bar: 0 }
            ]
        }

        function test_metricCards(data) {
            const panel = makePanel(data.state)
            const seller = metric(panel, "playerSellerIncomeCard")
            compare(seller.value, data.seller)
            compare(seller.detail, data.sellerDetail)
            const energy = metric(panel, "playerEnergyRateCard")
            compare(energy.value, data.energy)
            compare(energy.detail, data.energyDetail)
            compare(energy.progress, data.bar)
        }

        function test_emptyDashboardFallbacks() {
            const panel = makePanel()
            const level = metric(panel, "playerExpertLevelCard")
            compare(level.value, "Lv.1")
            compare(level.detail, "见习调度员 · XP 0")
            compare(named(panel, "playerAchievementProgress").text, "专家成就  0 / 0")
            compare(named(panel, "playerAchievementBadges").text, "0 / 0 枚徽章 · 0 XP")
            compare(metric(panel, "playerCampaignCard").value, "0 关")
            compare(metric(panel, "playerDebtCard").value, "—")
            compare(metric(panel, "playerDebtCard").detail, "最近同步电网角色本金 · 电网券")
            compare(named(panel, "playerWithdrawableGoldAmount").text, "—")
            compare(named(panel, "playerWithdrawableGoldStatus").text, "暂不可用，请稍后刷新")
            const summary = named(panel, "playerGameSummary")
            const texts = findAllByName(summary, "playerSummaryValue").map(function(t) { return t.text })
            compare(texts, ["未安装", "检查中", "0", "—"])
        }

        // The service's own level titles are the launcher's to translate; a
        // title of the platform's own shows as sent.
        function test_expertLevelTitle_data() {
            return [
                { tag: "none", title: "", detail: "Trainee Dispatcher · XP 9120" },
                { tag: "the first service title", title: "见习调度员", detail: "Trainee Dispatcher · XP 9120" },
                { tag: "a later service title", title: "电网工程师", detail: "Grid Engineer · XP 9120" },
                { tag: "the platform's own", title: "电网工程师（试用）", detail: "电网工程师（试用） · XP 9120" }
            ]
        }

        function test_expertLevelTitle(data) {
            fakeHarness.setTranslations("en-US", { "见习调度员": "Trainee Dispatcher", "电网工程师": "Grid Engineer" })
            verify(i18n.setLanguage("en-US"))
            const level = metric(makePanel({ gameDashboard: { achievementSystem: {
                level: { currentLevel: 3, title: data.title, totalXp: 9120 } } } }), "playerExpertLevelCard")
            compare(level.detail, data.detail)
        }

        function findAllByName(parent, name) {
            const result = []
            const visit = function(item) {
                if (item.objectName === name)
                    result.push(item)
                const kids = item.children || []
                for (let i = 0; i < kids.length; ++i)
                    visit(kids[i])
            }
            visit(parent)
            return result
        }

        function test_campaignProgress_data() {
            return [
                { tag: "three missions", missions: 3, value: "3 关", detail: "总进度 30%", bar: 30 },
                { tag: "twelve missions", missions: 12, value: "12 关", detail: "总进度 100%", bar: 100 }
            ]
        }

        function test_campaignProgress(data) {
            const card = metric(makePanel({ completedMissions: data.missions }), "playerCampaignCard")
            compare(card.value, data.value)
            compare(card.detail, data.detail)
            compare(card.progress, data.bar)
        }

        function test_cloudAndDebt() {
            const panel = makePanel({ cloudStatusText: "已同步", cloudProgressDetail: "独立玩家数据已保存",
                                      cloudGameDate: "2031/03/05", hasCloudSave: false,
                                      outstandingLoanPrincipal: "80,000", playerDebtStatus: "" })
            const cloud = metric(panel, "playerCloudProgressCard")
            compare(cloud.value, "已同步")
            compare(cloud.detail, "独立玩家数据已保存 · 游戏日期 2031/03/05")
            compare(cloud.card.accentColor, AppTheme.textMuted)
            fakeHarness.setLauncherState({ hasCloudSave: true })
            compare(cloud.card.accentColor, AppTheme.success)
            compare(metric(panel, "playerDebtCard").value, "80,000")
            fakeHarness.setLauncherState({ playerDebtStatus: "后端需升级以显示银行负债" })
            compare(metric(panel, "playerDebtCard").detail, "后端需升级以显示银行负债")
            mouseClick(named(panel, "playerDebtCard"))
            compare(debtSpy.count, 1)
        }

        function test_quizVoucherCard_data() {
            return [
                { tag: "not supported", supported: false, profile: { earnedGridVouchers: 25 },
                  value: "—", detail: "后端需升级以支持知识挑战收益电网券" },
                { tag: "zero earned", supported: true, profile: { earnedGridVouchers: 0 },
                  value: "0", detail: "首次答对每积分 — 收益电网券 · 日上限 —" },
                { tag: "ratio without cap", supported: true, profile: { earnedGridVouchers: "12500.5", rewardRatio: 2 },
                  value: "12,500.5", detail: "首次答对每积分 2 收益电网券 · 日上限 —" },
                { tag: "accounting unavailable", supported: true,
                  profile: { earnedGridVouchers: 7, rewardAccountingAvailable: false, rewardRatio: 0.5 },
                  value: "7", detail: "收益奖励暂不可用，请稍后刷新" },
                { tag: "missing entry", supported: true, profile: { dailyVoucherCap: 100 },
                  value: "—", detail: "首次答对每积分 — 收益电网券 · 日上限 100" }
            ]
        }

        function test_quizVoucherCard(data) {
            const card = metric(makePanel({ quizIncomeSupported: data.supported, quizProfile: data.profile }),
                                "playerQuizVoucherCard")
            compare(card.value, data.value)
            compare(card.detail, data.detail)
        }

        function test_withdrawableGold_data() {
            return [
                { tag: "online with balance", state: { withdrawableGoldBalance: "1234567.5" },
                  amount: "1,234,567.5", status: "", button: true },
                { tag: "offline with balance", state: { withdrawableGoldBalance: "1234567.5", offlineMode: true },
                  amount: "—", status: "", button: false },
                { tag: "loading", state: { withdrawableGoldBusy: true }, amount: "—", status: "正在读取可提现金币…", button: true },
                { tag: "unavailable", state: {}, amount: "—", status: "暂不可用，请稍后刷新", button: true },
                { tag: "signed out", state: { loggedIn: false, withdrawableGoldBalance: "10" },
                  amount: "—", status: "", button: false }
            ]
        }

        function test_withdrawableGold(data) {
            const panel = makePanel(data.state)
            compare(named(panel, "playerWithdrawableGoldAmount").text, data.amount)
            const status = named(panel, "playerWithdrawableGoldStatus")
            compare(status.visible, data.status.length > 0)
            if (data.status.length > 0)
                compare(status.text, data.status)
            const button = named(panel, "playerEarningsPageButton")
            compare(button.enabled, data.button)
            if (data.button) {
                mouseClick(button)
                compare(fakeHarness.launcherCalls(), ["openEarningsPage"])
            }
        }

        function test_walletCards_data() {
            return [
                { tag: "status wins", wallet: { status: "请联网登录后查询云端收益券", balance: "" }, pending: "1500",
                  value: "—", detail: "请联网登录后查询云端收益券" },
                { tag: "pending amount", wallet: { balance: "3,250.5" }, pending: "1500",
                  value: "3,250.5", detail: "待入账 +1,500" },
                { tag: "zero pending", wallet: {}, pending: "0",
                  value: "—", detail: "云端收益余额 · 点击查询最近72小时收支" },
                { tag: "pending not a number", wallet: {}, pending: "12abc",
                  value: "—", detail: "云端收益余额 · 点击查询最近72小时收支" }
            ]
        }

        function test_walletCards(data) {
            const panel = makePanel({ earnedVoucherPending: data.pending })
            fakeHarness.setRevenueWallet(data.wallet)
            const card = named(panel, "revenueVoucherCard")
            compare(card.valueText, data.value)
            compare(card.detailText, data.detail)
            mouseClick(card)
            compare(walletSpy.count, 1)
        }

        function test_goldBalanceNeedsTheProfile() {
            const panel = makePanel({ gameProfileLoaded: false, rechargeGoldBalance: "12345.5" })
            const card = named(panel, "playerGoldBalanceCard")
            compare(card.valueText, "—")
            fakeHarness.setLauncherState({ gameProfileLoaded: true })
            compare(card.valueText, "12345.5")
            compare(findChild(card, "walletCardValue").text, "12,345.5")
            // Not actionable: a tap asks for nothing.
            mouseClick(card)
            compare(walletSpy.count, 0)
        }

        function test_mapsCard() {
            const panel = makePanel()
            fakeHarness.setGameContentState({ terrainMapsBusy: true })
            compare(named(panel, "playerMapsCount").text, "…")
            verify(named(panel, "playerMapsButton").enabled)
            fakeHarness.setGameContentState({ terrainMapsBusy: false, terrainMaps: [{}, {}, {}] })
            compare(named(panel, "playerMapsCount").text, "3 张地图")
            mouseClick(named(panel, "playerMapsButton"))
            compare(mapsSpy.count, 1)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_rankingModes() {
            const rows = [
                { rank: 1, name: "华东供电", settledDeliveredKwh: "1250000" },
                { rank: 0, name: "", settledDeliveredKwh: "" },
                { rank: 3, name: "第三", settledDeliveredKwh: "10" },
                { rank: 4, name: "第四", settledDeliveredKwh: "20" },
                { rank: 5, name: "第五", settledDeliveredKwh: "30" }
            ]
            const panel = makePanel({
                powerSalesRankings: rows, powerSellerRankingsStatus: "售电排行已加载",
                loadOperatingRankings: [{ rank: 2, name: "城市甲", operatingScore: 12345 }],
                loadEfficiencyRankings: [], loadPlayerRankingsStatus: "城市排行加载中"
            })
            compare(panel.remainingRankingMode, 1)
            compare(named(panel, "playerMoreRankingsStatus").text, "售电排行已加载")
            const list = named(panel, "playerMoreRankingsList")
            let lines = findAllByName(list, "playerMoreRankingsLine")
            compare(lines.length, 3)
            compare(findChild(lines[0], "rankingValue").text, "1,250,000 kWh")
            compare(findChild(lines[0], "rankingValue").font.bold, true)
            compare(findChild(lines[1], "rankingPosition").text, "2")
            compare(findChild(lines[1], "rankingName").text, "玩家")
            compare(findChild(lines[1], "rankingValue").text, "0 kWh")
            compare(findChild(lines[1], "rankingValue").font.bold, false)

            mouseClick(named(panel, "playerRankingMode3"))
            compare(panel.remainingRankingMode, 3)
            compare(named(panel, "playerMoreRankingsStatus").text, "城市排行加载中")
            lines = findAllByName(list, "playerMoreRankingsLine")
            compare(lines.length, 1)
            compare(findChild(lines[0], "rankingValue").text, "12,345 分")

            mouseClick(named(panel, "playerRankingMode5"))
            compare(panel.remainingRankingMode, 5)
            compare(findAllByName(list, "playerMoreRankingsLine").length, 0)
            verify(named(panel, "playerMoreRankingsEmpty").visible)

            mouseClick(named(panel, "playerRankingWebsiteButton"))
            compare(fakeHarness.launcherCalls(), ["openRankingWebsite:false"])
        }

        function test_rankingValueOtherModes_data() {
            return [
                { tag: "mode 2 uses efficiency", mode: 2, row: { effectiveEnergyRate: 87.25 }, value: "87.3%" },
                { tag: "mode 5 falsy rate", mode: 5, row: {}, value: "0.0%" },
                { tag: "mode 3 falsy score", mode: 3, row: { operatingScore: null }, value: "0 分" }
            ]
        }

        function test_rankingValueOtherModes(data) {
            const panel = makePanel({ loadPlayerRankingsStatus: "城市", powerSellerRankingsStatus: "供电" })
            panel.remainingRankingMode = data.mode
            compare(panel.remainingRankingValue(data.row), data.value)
            compare(panel.remainingRankingStatus(), "城市")
        }

        function test_stackedBreakpoint_data() {
            return [
                { tag: "850 at 100 %", width: 850, scale: 100, stacked: false },
                { tag: "849 at 100 %", width: 849, scale: 100, stacked: true },
                { tag: "900 at 100 %", width: 900, scale: 100, stacked: false },
                { tag: "900 at 115 %", width: 900, scale: 115, stacked: true },
                { tag: "977 at 115 %", width: 977, scale: 115, stacked: false }
            ]
        }

        function test_stackedBreakpoint(data) {
            AppTheme.fontScalePercent = data.scale
            const panel = makePanel()
            panel.width = data.width
            compare(panel.stacked, data.stacked)
            compare(named(panel, "playerLayout").columns, data.stacked ? 1 : 2)
        }

        function test_profileBlock_data() {
            return [
                { tag: "pending review", status: "pending", button: "改名审核中", variant: "secondary" },
                { tag: "other case", status: "Pending", button: "修改名字", variant: "ghost" },
                { tag: "none", status: "", button: "修改名字", variant: "ghost" }
            ]
        }

        function test_profileBlock(data) {
            const panel = makePanel({ playerNameRequestStatus: data.status, displayName: "", accountInitials: "",
                                      username: "lin", userId: "1042",
                                      userFirstUsed: "2025-03-02 09:15:44", userLastUsed: "" })
            const button = named(panel, "playerNameChangeButton")
            compare(button.text, data.button)
            compare(button.variant, data.variant)
            mouseClick(button)
            compare(nameSpy.count, 1)
            compare(named(panel, "playerDisplayName").text, "玩家")
            compare(named(panel, "playerLoginName").text, "@lin · 用户 ID")
            compare(named(panel, "playerIdRow").valueText, "1042")
            compare(named(panel, "playerFirstUsedRow").valueText, "2025-03-02 09:15")
            compare(named(panel, "playerLastUsedRow").valueText, "—")
        }

        function test_avatarInitials() {
            fakeHarness.setTranslations("en-US", { "玩家": "player" })
            i18n.setLanguage("en-US")
            const panel = makePanel({ displayName: "玩家", accountInitials: "玩家", displayNamePlaceholder: true,
                                      avatarUrl: "" })
            compare(named(panel, "playerAvatarInitials").text, "PL")
            compare(named(panel, "playerDisplayName").text, "player")
            verify(named(panel, "playerAvatarInitials").visible)
            // A player named like the stand-in shows that name as written.
            fakeHarness.setLauncherValue("displayNamePlaceholder", false)
            compare(named(panel, "playerAvatarInitials").text, "玩家")
            compare(named(panel, "playerDisplayName").text, "玩家")
        }

        function test_avatarLoadsOnlyWebAddresses_data() {
            return [
                { tag: "https", url: "https://example.test/a.png", source: "https://example.test/a.png" },
                { tag: "local file", url: "file:///home/player/secret.png", source: "" },
                { tag: "plain http elsewhere", url: "http://example.test/a.png", source: "" },
                { tag: "windows share", url: "smb://host/share/a.png", source: "" },
                { tag: "resource", url: "qrc:/qt/qml/KestrafenLauncher/assets/launcher.ico", source: "" },
                { tag: "empty", url: "", source: "" }
            ]
        }

        function test_avatarLoadsOnlyWebAddresses(data) {
            const panel = makePanel({ avatarUrl: data.url, accountInitials: "ZL" })
            compare(String(named(panel, "playerAvatarImage").source), data.source)
            // Until an image is ready the initials stand in.
            verify(named(panel, "playerAvatarInitials").visible)
        }

        function test_achievementsButtonOpensTheDialog() {
            const panel = makePanel()
            const dialog = named(panel, "playerAchievementsDialog")
            verify(!dialog.visible)
            mouseClick(named(panel, "playerAchievementsButton"))
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            dialog.close()
        }
    }
}
