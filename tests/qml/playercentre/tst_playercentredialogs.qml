import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The achievements and revenue wallet dialogs of the player centre: their
// fallbacks, filters and number formats, the ledger states and what their
// buttons call.
Item {
    id: root
    width: 1024
    height: 700

    Component {
        id: achievementsComponent
        PlayerAchievementsDialog { hostWindow: root }
    }

    Component {
        id: walletComponent
        RevenueWalletDialog { hostWindow: root }
    }

    TestCase {
        name: "PlayerCentreDialogs"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setTranslations("en-US", {})
            i18n.setLanguage("zh-CN")
            AppTheme.fontScalePercent = 100
            fakeHarness.clearRecords()
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        function allNamed(parent, name) {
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

        function openAchievements(system) {
            fakeHarness.setLauncherState({ loggedIn: true, gameDashboard: system ? { achievementSystem: system } : {} })
            const dialog = createTemporaryObject(achievementsComponent, root)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            return dialog
        }

        function cardTexts(dialog, name) {
            const card = named(dialog.contentItem, name)
            return [card.valueText, card.detailText]
        }

        function delegates(list) {
            tryVerify(function() { return list.count === 0 || list.itemAtIndex(list.count - 1) !== null }, eventWaitMs)
            const result = []
            for (let i = 0; i < list.count; ++i)
                result.push(list.itemAtIndex(i))
            return result
        }

        function rows(dialog) {
            return delegates(named(dialog.contentItem, "achievementList"))
        }

        function test_emptyDashboardFallbacks() {
            const dialog = openAchievements(null)
            compare(cardTexts(dialog, "achievementLevelCard"), ["Lv.1", "见习调度员"])
            compare(cardTexts(dialog, "achievementProgressCard"), ["0 / 0", "0% 已完成"])
            compare(cardTexts(dialog, "achievementPointsCard"), ["0", "0 / 0 枚徽章"])
            compare(cardTexts(dialog, "achievementSteamCard"), ["待配置", "等待 Steam App ID"])
            verify(named(dialog.contentItem, "achievementEmpty").visible)
            compare(named(dialog.contentItem, "badgeCount").text, "0/0")
            compare(named(dialog.contentItem, "badgeList").count, 0)
        }

        function test_summaryFormats_data() {
            return [
                { tag: "level 0", summary: {}, level: { currentLevel: 0 }, levelText: "Lv.1", percent: "0% 已完成", points: "0" },
                { tag: "percent above range", summary: { completionPercent: 150 }, level: {}, levelText: "Lv.1",
                  percent: "100% 已完成", points: "0" },
                { tag: "percent below range", summary: { completionPercent: -5 }, level: {}, levelText: "Lv.1",
                  percent: "0% 已完成", points: "0" },
                { tag: "percent not a number", summary: { completionPercent: "abc" }, level: {}, levelText: "Lv.1",
                  percent: "0% 已完成", points: "0" },
                { tag: "fractional percent and points", summary: { completionPercent: 37.5, achievementPoints: 1234.6 },
                  level: { currentLevel: "12" }, levelText: "Lv.12", percent: "37.5% 已完成",
                  points: Number(1235).toLocaleString(Qt.locale(), "f", 0) }
            ]
        }

        function test_summaryFormats(data) {
            const dialog = openAchievements({ summary: data.summary, level: data.level })
            compare(cardTexts(dialog, "achievementLevelCard")[0], data.levelText)
            compare(cardTexts(dialog, "achievementProgressCard")[1], data.percent)
            compare(cardTexts(dialog, "achievementPointsCard")[0], data.points)
        }

        function test_filterKeepsOrderAndSurvivesReopening() {
            const dialog = openAchievements({
                achievements: [
                    { unlocked: true, title: "甲" }, { unlocked: false, title: "乙" }, { unlocked: 1, title: "丙" }
                ]
            })
            const titles = function() {
                return rows(dialog).map(function(card) { return findChild(card, "achievementTitle").text })
            }
            compare(titles(), ["甲", "乙", "丙"])
            mouseClick(named(dialog.contentItem, "achievementFilter_unlocked"))
            compare(dialog.filterMode, "unlocked")
            compare(titles(), ["甲", "丙"])
            compare(named(dialog.contentItem, "achievementFilter_unlocked").variant, "primary")
            compare(named(dialog.contentItem, "achievementFilter_all").variant, "ghost")
            mouseClick(named(dialog.contentItem, "achievementFilter_locked"))
            compare(titles(), ["乙"])
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            dialog.open()
            compare(dialog.filterMode, "locked")
        }

        function test_unlockedFilterWithNoneShowsTheEmptyText() {
            const dialog = openAchievements({ achievements: [{ unlocked: false, title: "乙" }] })
            mouseClick(named(dialog.contentItem, "achievementFilter_unlocked"))
            tryVerify(function() { return named(dialog.contentItem, "achievementEmpty").visible }, eventWaitMs)
        }

        function test_concealedEntry() {
            const entry = { unlocked: false, hidden: true, title: "秘密", description: "描述",
                            lockedDescription: "继续探索即可发现这个隐藏成就。", symbol: "⚡",
                            steamApiName: "ACH_SECRET", progressPercent: 10, progressCurrent: 1500, progressMax: 2000 }
            const dialog = openAchievements({ achievements: [entry] })
            let card = rows(dialog)[0]
            compare(findChild(card, "achievementTitle").text, "隐藏成就")
            compare(findChild(card, "achievementGlyph").text, "?")
            compare(findChild(card, "achievementDescription").text, "继续探索即可发现这个隐藏成就。")
            verify(!findChild(card, "achievementApiName").visible)
            const grouped = Number(1500).toLocaleString(Qt.locale(), "f", 0) + " / "
                          + Number(2000).toLocaleString(Qt.locale(), "f", 0)
            compare(findChild(card, "achievementStatus").text, grouped)

            const unlocked = Object.assign({}, entry, { unlocked: true, progressPercent: 40 })
            fakeHarness.setLauncherState({ gameDashboard: { achievementSystem: { achievements: [unlocked] } } })
            card = rows(dialog)[0]
            compare(findChild(card, "achievementTitle").text, "秘密")
            compare(findChild(card, "achievementGlyph").text, "⚡")
            compare(findChild(card, "achievementDescription").text, "描述")
            verify(findChild(card, "achievementApiName").visible)
            compare(findChild(card, "achievementStatus").text, "已解锁")
            compare(findChild(card, "achievementProgress").value, 40)
        }

        function test_badgesUseSummaryCounts() {
            const dialog = openAchievements({
                summary: { earnedBadges: 3, totalBadges: 9 },
                badges: [{ earned: false, progressCurrent: 1500, progressMax: 2000 }, { earned: true }]
            })
            compare(named(dialog.contentItem, "badgeCount").text, "3/9")
            const cards = delegates(named(dialog.contentItem, "badgeList"))
            compare(cards.length, 2)
            compare(findChild(cards[0], "badgeStatus").text, "1500 / 2000")
            compare(findChild(cards[1], "badgeStatus").text, "已获得")
        }

        // The level card translates the service's own titles and shows the
        // platform's own as sent.
        function test_achievementsLevelTitle_data() {
            return [
                { tag: "none", title: "", detail: "Trainee Dispatcher" },
                { tag: "a service title", title: "首席电网专家", detail: "Chief Grid Expert" },
                { tag: "the platform's own", title: "首席电网专家·荣誉", detail: "首席电网专家·荣誉" }
            ]
        }

        function test_achievementsLevelTitle(data) {
            fakeHarness.setTranslations("en-US", { "见习调度员": "Trainee Dispatcher", "首席电网专家": "Chief Grid Expert" })
            verify(i18n.setLanguage("en-US"))
            const dialog = openAchievements({ level: { currentLevel: 5, title: data.title } })
            compare(named(dialog.contentItem, "achievementLevelCard").detailText, data.detail)
        }

        // With the shipped packs the service's default texts read in the
        // player's language; a text of the platform's own stays as sent,
        // even where it holds words a pack knows.
        function test_serviceTextsInThePlayersLanguage() {
            fakeHarness.useShippedLanguagePacks(true)
            try {
                verify(i18n.setLanguage("en-US"))
                const dialog = openAchievements({
                    summary: { earnedBadges: 1, totalBadges: 2 },
                    achievements: [
                        { unlocked: true, title: "第一座变电站", description: "建成并投运第一座变电站。",
                          lockedDescription: "完成第一座变电站的建设与投运。" },
                        { unlocked: false, title: "战役启程", description: "完成第一个战役任务。",
                          lockedDescription: "完成任意一个战役任务。" },
                        { unlocked: true, title: "建设者之夜", description: "在夜间完成一次建设。" }
                    ],
                    badges: [
                        { earned: true, title: "电网建设者", description: "完成基础建设系列成就。" },
                        { earned: false, title: "运行·经营", description: "同时完成运行与经营的活动。" }
                    ]
                })
                const cards = rows(dialog)
                compare(cards.length, 3)
                const shown = card => [findChild(card, "achievementTitle").text, findChild(card, "achievementDescription").text]
                compare(shown(cards[0]), ["First Substation", "Build and commission your first substation."])
                compare(shown(cards[1]), [i18n.text("战役启程"), i18n.text("完成任意一个战役任务。")])
                verify(shown(cards[1])[0] !== "战役启程" && shown(cards[1])[1] !== "完成任意一个战役任务。")
                compare(shown(cards[2]), ["建设者之夜", "在夜间完成一次建设。"])

                const badges = delegates(named(dialog.contentItem, "badgeList"))
                compare(badges.length, 2)
                const badge = card => [findChild(card, "badgeTitle").text, findChild(card, "badgeDescription").text]
                compare(badge(badges[0]), ["Grid Builder", "Complete the basic construction achievement series."])
                compare(badge(badges[1]), ["运行·经营", "同时完成运行与经营的活动。"])
                for (const own of ["建设者之夜", "在夜间完成一次建设。", "运行·经营", "同时完成运行与经营的活动。"])
                    compare(fakeHarness.lookups().filter(source => source.indexOf(own) >= 0), [], own)
            } finally {
                i18n.setLanguage("zh-CN")
                fakeHarness.useShippedLanguagePacks(false)
            }
        }

        // A badge title too long for its card shows whole on hover.
        function test_cutBadgeTitleShowsWholeOnHover() {
            const title = "这是一个非常非常非常非常非常非常非常长的徽章名称，卡片放不下"
            const dialog = openAchievements({ summary: { earnedBadges: 1, totalBadges: 1 }, achievements: [],
                                              badges: [{ earned: true, title: title, description: "" }] })
            const badges = delegates(named(dialog.contentItem, "badgeList"))
            compare(badges.length, 1)
            const label = named(badges[0], "badgeTitle")
            tryVerify(() => label.width > 0 && label.truncated, eventWaitMs, "the title is cut: " + label.width)
            const point = label.mapToItem(root, 4, label.height / 2)
            mouseMove(root, point.x, point.y)
            tryVerify(() => findChild(label, "elidedTextToolTip") !== null, eventWaitMs, "a tip for the cut title")
            const tip = findChild(label, "elidedTextToolTip")
            tryCompare(tip, "opened", true, eventWaitMs)
            compare(tip.text, title)
            mouseMove(root, root.width - 2, root.height - 2)
        }

        function test_achievementsRefreshAndGeometry() {
            const dialog = openAchievements(null)
            mouseClick(named(dialog.contentItem, "achievementRefreshButton"))
            compare(fakeHarness.launcherCalls(), ["refreshAll"])
            root.width = 900
            root.height = 640
            compare(dialog.width, 868)
            compare(dialog.height, 612)
            compare(dialog.x, 16)
            root.width = 1024
            root.height = 700
        }

        // Made where no window is known yet (from outside the player centre),
        // the dialog still fits the window it is shown in.
        function test_achievementsFitWithoutAHost() {
            const window = root.Window.window
            const size = [window.width, window.height]
            window.width = 900
            window.height = 640
            tryCompare(window.contentItem, "width", 900, eventWaitMs)
            fakeHarness.setLauncherState({ loggedIn: true, gameDashboard: {} })
            const dialog = createTemporaryObject(achievementsComponent, root, { hostWindow: null })
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            const overlay = dialog.parent
            const fits = overlay && overlay.width === 900 && dialog.width <= overlay.width
                         && dialog.height <= overlay.height && dialog.x >= 0 && dialog.y >= 0
            const shown = dialog.width + "x" + dialog.height + " at " + dialog.x + "," + dialog.y
            window.width = size[0]
            window.height = size[1]
            tryCompare(window.contentItem, "width", size[0], eventWaitMs)
            verify(fits, shown)
        }

        // --- Revenue wallet ------------------------------------------------------

        function openWallet(state) {
            fakeHarness.setRevenueWallet(state || {})
            const dialog = createTemporaryObject(walletComponent, root)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            return dialog
        }

        function test_openingRefreshesEveryTime() {
            const dialog = openWallet({ busy: true })
            compare(fakeHarness.launcherCalls(), ["revenueWallet.refresh"])
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["revenueWallet.refresh", "revenueWallet.refresh"])
        }

        function test_walletStates_data() {
            return [
                { tag: "no session", state: { status: "请联网登录后查询云端收益券" },
                  balance: "—", status: "请联网登录后查询云端收益券", muted: false, empty: false, refresh: true, more: false },
                { tag: "first load", state: { busy: true, status: "正在读取云端收益券流水…", balance: "1,000" },
                  balance: "1,000", status: "正在读取云端收益券流水…", muted: true, empty: false, refresh: false, more: false },
                { tag: "empty page", state: { loaded: true, balance: "0", income: "0", expense: "0" },
                  balance: "0", status: "", muted: false, empty: true, refresh: true, more: false },
                { tag: "next page in flight", state: { loaded: true, busy: true, hasMore: true,
                                                       status: "正在读取云端收益券流水…" },
                  balance: "—", status: "正在读取云端收益券流水…", muted: true, empty: false, refresh: false, more: true },
                { tag: "failed", state: { loaded: true, hasMore: true, status: "云端收益券流水读取失败，请重试",
                                          items: [{ direction: "income", amount: "1" }] },
                  balance: "—", status: "云端收益券流水读取失败，请重试", muted: false, empty: false, refresh: true, more: true }
            ]
        }

        function test_walletStates(data) {
            const dialog = openWallet(data.state)
            compare(named(dialog.contentItem, "revenueWalletFigure_balance").text, data.balance)
            const status = named(dialog.contentItem, "revenueWalletStatus")
            compare(status.visible, data.status.length > 0)
            if (data.status.length > 0) {
                compare(status.text, data.status)
                compare(status.color, data.muted ? AppTheme.textMuted : AppTheme.warning)
            }
            compare(named(dialog.contentItem, "revenueWalletEmpty").visible, data.empty)
            const refresh = named(dialog.contentItem, "revenueWalletRefresh")
            compare(refresh.enabled, data.refresh)
            const more = named(dialog.contentItem, "revenueWalletLoadMore")
            compare(more.visible, data.more)
            if (data.more) {
                compare(more.enabled, !data.state.busy)
                if (more.enabled) {
                    fakeHarness.clearRecords()
                    mouseClick(more)
                    compare(fakeHarness.launcherCalls(), ["revenueWallet.loadMore"])
                }
            }
        }

        // One clock for every time of the ledger: the server's, in UTC, with
        // the zone named, whichever zone the server wrote a time in.
        function test_windowAndCoverageLines() {
            const dialog = openWallet({ loaded: true, windowStart: "2026-12-11T18:00:00Z" })
            verify(!named(dialog.contentItem, "revenueWalletWindow").visible)
            verify(!named(dialog.contentItem, "revenueWalletCoverage").visible)
            fakeHarness.setRevenueWallet({ loaded: true, windowStart: "2026-12-11T18:00:00Z",
                                           windowEnd: "2026-12-15T02:00:00+08:00", coverageStartedAt: "2026-11-01T00:00:00Z" })
            compare(named(dialog.contentItem, "revenueWalletWindow").text,
                    "2026-12-11 18:00 UTC — 2026-12-14 18:00 UTC")
            compare(named(dialog.contentItem, "revenueWalletCoverage").text, "开始记录时间：2026-11-01 00:00 UTC")
        }

        function test_ledgerRows_data() {
            return [
                { tag: "income", item: { description: "奖励", source: "quiz", direction: "income", amount: "1,250.5",
                                         occurredAtUtc: "T1", balanceAfter: "3,000" },
                  title: "奖励", amount: "+1,250.5", success: true, detail: "T1 · 收入 · 余额 3,000" },
                { tag: "expense shows source", item: { description: "", source: "store", direction: "expense",
                                                       amount: "-30", occurredAtUtc: "T2", balanceAfter: "2,000" },
                  title: "store", amount: "-30", success: false, detail: "T2 · 支出 · 余额 2,000" },
                { tag: "adjustment", item: { description: "", source: "", direction: "adjustment", amount: "2",
                                             occurredAtUtc: "T3", balanceAfter: "1" },
                  title: "", amount: "2", success: false, detail: "T3 · 余额校准 · 余额 1" },
                { tag: "server time in UTC", item: { description: "", source: "", direction: "income", amount: "5",
                                                     occurredAtUtc: "2026-11-23T22:10:40Z", balanceAfter: "9" },
                  title: "", amount: "+5", success: true, detail: "2026-11-23 22:10 UTC · 收入 · 余额 9" },
                { tag: "another zone, in UTC", item: { description: "", source: "", direction: "expense", amount: "-5",
                                                       occurredAtUtc: "2026-11-24T06:10:40+08:00", balanceAfter: "4" },
                  title: "", amount: "-5", success: false, detail: "2026-11-23 22:10 UTC · 支出 · 余额 4" }
            ]
        }

        function test_ledgerRows(data) {
            const dialog = openWallet({ loaded: true, items: [data.item] })
            const ledger = named(dialog.contentItem, "revenueWalletLedger")
            tryCompare(ledger, "count", 1, eventWaitMs)
            const row = delegates(ledger)[0]
            compare(findChild(row, "revenueWalletRowTitle").text, data.title)
            compare(findChild(row, "revenueWalletRowAmount").text, data.amount)
            compare(findChild(row, "revenueWalletRowAmount").color, data.success ? AppTheme.success : AppTheme.warning)
            compare(findChild(row, "revenueWalletRowDetail").text, data.detail)
        }

        function test_walletGeometry_data() {
            return [
                { tag: "1024 × 700", w: 1024, h: 700, scale: 100, width: 880, height: 652, stacked: false },
                { tag: "narrow host", w: 660, h: 700, scale: 100, width: 612, height: 652, stacked: true },
                { tag: "large font", w: 1400, h: 1000, scale: 130, width: AppTheme.roundHalfUp(880 * 1.3), height: 897, stacked: false }
            ]
        }

        function test_walletGeometry(data) {
            AppTheme.fontScalePercent = data.scale
            root.width = data.w
            root.height = data.h
            const dialog = openWallet({})
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, Math.round((data.w - dialog.width) / 2))
            compare(dialog.stackedFigures, data.stacked)
            root.width = 1024
            root.height = 700
        }
    }
}
