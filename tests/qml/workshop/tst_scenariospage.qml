import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The community scenarios page: its access and price rules, the list
// controls and what they call, the empty states, the cards, the details
// dialog with its comment draft, and the purchase confirmation.
Item {
    id: root
    width: 1400
    height: 960

    Component {
        id: pageComponent
        LauncherLevelsPage { width: root.width; height: root.height }
    }

    function scene(fields) {
        const entry = { id: 7, displayName: "北郊变电站检修", missionTitle: "主变检修", sceneName: "北郊站",
                        description: "夜间检修演练", coverUrl: "", accountDisplayName: "林工",
                        likeCount: 12, commentCount: 3 }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    // A paid detail that can be bought with both currencies.
    function paidDetail(fields) {
        const entry = scene({ downloadPriceGold: 120, downloadPriceVoucher: 30, canPurchase: true, purchasedByMe: false,
                              availablePaymentCurrencies: ["gold", "grid_voucher"], communityRevision: 4,
                              viewerGoldBalance: 500, viewerGridVoucherBalance: 80 })
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "LauncherLevelsPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setLauncherState({ loggedIn: true })
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.setLanguageMarking(false)
        }

        function openPage(levels) {
            if (levels !== undefined)
                fakeHarness.setLevelsState(levels)
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            fakeHarness.clearRecords()
            return page
        }

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no item named " + name)
            return found
        }

        function dialog(page, name) {
            const found = findChild(page, name)
            verify(found, "no dialog named " + name)
            return found
        }

        function inDialog(dlg, name) {
            const found = findChild(dlg.contentItem, name) || findChild(dlg.footer, name) || findChild(dlg.header, name)
            verify(found, "no item named " + name + " in " + dlg.objectName)
            return found
        }

        // Scrolls the details dialog until the item shows, then clicks it.
        function clickInDetails(dlg, item) {
            const flick = dlg.contentItem.contentItem
            const at = item.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
            waitForRendering(item, eventWaitMs)
            mouseClick(item)
        }

        function cards(page) {
            const grid = child(page, "authorizedLevelsGrid")
            grid.forceLayout()
            const found = []
            const kids = grid.contentItem.children
            for (let i = 0; i < kids.length; ++i) {
                if (kids[i].modelData !== undefined)
                    found.push(kids[i])
            }
            return found.sort((a, b) => (a.y - b.y) || (a.x - b.x))
        }

        function test_accessAndPriceRules_data() {
            const both = ["gold", "grid_voucher"]
            return [
                { tag: "made by me, free and closed", item: { ownedByMe: true, allowDownload: false },
                  authorized: true, badge: "已授权", color: "success", price: "已授权" },
                { tag: "bought", item: { purchasedByMe: true, downloadPriceGold: 50 },
                  authorized: true, badge: "已授权", color: "success", price: "已授权" },
                { tag: "paid and entitled", item: { entitled: true, downloadPriceVoucher: 5 },
                  authorized: true, badge: "已授权", color: "success", price: "已授权" },
                { tag: "free, entitled, open", item: { entitled: true },
                  authorized: false, badge: "免费关卡", color: "info", price: "免费" },
                { tag: "free and closed", item: { entitled: true, allowDownload: false, downloadPriceGold: 0 },
                  authorized: false, badge: "暂不开放获取", color: "textMuted", price: "暂不开放获取" },
                { tag: "gold only", item: { downloadPriceGold: 120, availablePaymentCurrencies: ["gold"] },
                  authorized: false, badge: "社区关卡", color: "warning", price: "120 金币" },
                { tag: "voucher only", item: { downloadPriceVoucher: 12.5, availablePaymentCurrencies: ["grid_voucher"] },
                  authorized: false, badge: "社区关卡", color: "warning", price: "12.5 电网券" },
                { tag: "both currencies, gold first",
                  item: { downloadPriceGold: 120, downloadPriceVoucher: 30, availablePaymentCurrencies: ["grid_voucher", "gold"] },
                  authorized: false, badge: "社区关卡", color: "warning", price: "120 金币 / 30 电网券" },
                { tag: "listed gold at price 0", item: { downloadPriceVoucher: 30, availablePaymentCurrencies: both },
                  authorized: false, badge: "社区关卡", color: "warning", price: "0 金币 / 30 电网券" },
                { tag: "no currency listed", item: { downloadPriceGold: 120 },
                  authorized: false, badge: "社区关卡", color: "warning", price: "查看授权详情" },
                { tag: "price given as text", item: { downloadPriceGold: "80", availablePaymentCurrencies: ["gold"] },
                  authorized: false, badge: "社区关卡", color: "warning", price: "80 金币" }
            ]
        }
        function test_accessAndPriceRules(data) {
            const page = openPage()
            compare(page.hasAuthorization(data.item), data.authorized)
            compare(page.badgeLabel(data.item), data.badge)
            compare(page.accessColor(data.item), AppTheme[data.color])
            compare(page.priceLabel(data.item), data.price)
        }

        function test_remoteCover_data() {
            return [
                { tag: "https", value: "https://cdn.example/a.png", result: "https://cdn.example/a.png" },
                { tag: "capital scheme, blanks", value: "  HTTPS://cdn.example/a.png ", result: "HTTPS://cdn.example/a.png" },
                { tag: "host only", value: "https://cdn.example", result: "https://cdn.example" },
                { tag: "query after host", value: "https://cdn.example?x=1", result: "https://cdn.example?x=1" },
                { tag: "http", value: "http://cdn.example/a.png", result: "" },
                { tag: "relative", value: "/covers/a.png", result: "" },
                { tag: "empty host", value: "https:///a.png", result: "" },
                { tag: "blank in host", value: "https://cdn example/a.png", result: "" },
                { tag: "missing", value: undefined, result: "" }
            ]
        }
        function test_remoteCover(data) {
            compare(openPage().remoteCover(data.value), data.result)
        }

        function test_signedOutServiceDisablesEveryListControl() {
            const page = openPage({ ready: false })
            compare(child(page, "authorizedLevelsStateMessage").text, "联网登录后即可浏览社区关卡、购买和参与讨论。")
            for (const name of ["authorizedLevelsRefresh", "authorizedLevelsSearch", "authorizedLevelsSearchButton",
                                "authorizedLevelsSort", "communityLevelsTypeFilter", "authorizedLevelsPreviousPage",
                                "authorizedLevelsNextPage"])
                verify(!child(page, name).enabled, name)
            compare(child(page, "authorizedLevelsCount").text, "共 0 个关卡")
            compare(child(page, "authorizedLevelsPosition").text, "1 / 1")
            compare(child(page, "authorizedLevelsEmptyHeadline").text, "社区关卡需要联网登录")
            verify(!child(page, "authorizedLevelsEmptyHint").visible)
            verify(!child(page, "authorizedLevelsEmptyAction").visible)
        }

        function test_stateMessagePrefersTheError() {
            const page = openPage({ ready: true, message: "评论已发布" })
            const panel = child(page, "authorizedLevelsStatePanel")
            compare(child(page, "authorizedLevelsStateMessage").text, "评论已发布")
            compare(panel.border.color, AppTheme.border)
            fakeHarness.setLevelsState({ error: "请求超时，请检查网络后刷新" })
            compare(child(page, "authorizedLevelsStateMessage").text, "请求超时，请检查网络后刷新")
            compare(panel.border.color, AppTheme.danger)
            fakeHarness.setLevelsState({ error: "", message: "" })
            verify(!panel.visible)
        }

        function test_searchSortAndFiltersCallTheService() {
            const page = openPage({ ready: true, page: 2, totalPages: 3, total: 60 })
            const search = child(page, "authorizedLevelsSearch")
            search.forceActiveFocus()
            search.text = "  变电站 "
            keyClick(Qt.Key_Return)
            mouseClick(child(page, "authorizedLevelsSearchButton"))
            const sort = child(page, "authorizedLevelsSort")
            sort.activated(1)
            child(page, "communityLevelsTypeFilter").activated(2)
            mouseClick(child(page, "authorizedLevelsPreviousPage"))
            mouseClick(child(page, "authorizedLevelsNextPage"))
            compare(fakeHarness.launcherCalls(), ["levels.search:变电站", "levels.search:变电站", "levels.setSort:popular",
                                                  "levels.setMissionType:online", "levels.loadPage:1", "levels.loadPage:3"])
            compare(child(page, "authorizedLevelsCount").text, "共 60 个关卡")
            compare(child(page, "authorizedLevelsPosition").text, "2 / 3")
        }

        function test_listLoadDisablesListControlsButNotEnter() {
            const page = openPage({ ready: true, listBusy: true, busy: true, page: 2, totalPages: 3 })
            for (const name of ["authorizedLevelsSearchButton", "authorizedLevelsSort", "communityLevelsTypeFilter",
                                "authorizedLevelsPreviousPage", "authorizedLevelsNextPage", "authorizedLevelsRefresh"])
                verify(!child(page, name).enabled, name)
            const search = child(page, "authorizedLevelsSearch")
            verify(search.enabled)
            search.forceActiveFocus()
            search.text = "a"
            keyClick(Qt.Key_Return)
            compare(fakeHarness.launcherCalls(), ["levels.search:a"])
        }

        function test_pagerBounds_data() {
            return [
                { tag: "first of several", page: 1, total: 3, previous: false, next: true },
                { tag: "last", page: 3, total: 3, previous: true, next: false },
                { tag: "single", page: 1, total: 1, previous: false, next: false }
            ]
        }
        function test_pagerBounds(data) {
            const page = openPage({ ready: true, page: data.page, totalPages: data.total })
            compare(child(page, "authorizedLevelsPreviousPage").enabled, data.previous)
            compare(child(page, "authorizedLevelsNextPage").enabled, data.next)
        }

        function test_missionOptionsFollowTheType() {
            const facets = [
                { missionType: "online", missionKey: "m1", missionTitle: "电网调度" },
                { missionType: "online", missionKey: "m1", missionTitle: "重复" },
                { missionType: "online", missionKey: "", missionTitle: "无键" },
                { missionType: "online", missionKey: "m2", missionTitle: "" },
                { missionType: "local", missionKey: "m3", missionTitle: "本地任务" },
                { missionType: "online", missionKey: "m4", missionTitle: "负荷平衡" }
            ]
            const page = openPage({ ready: true, facets: facets, missionType: "" })
            const filter = child(page, "communityLevelsMissionFilter")
            verify(!filter.visible)
            fakeHarness.setLevelsState({ missionType: "online", missionKey: "m4" })
            verify(filter.visible)
            const options = page.missionOptions()
            compare(options.map(o => o.text), ["全部关卡", "电网调度", "负荷平衡"])
            compare(options.map(o => o.value), ["", "m1", "m4"])
            compare(filter.currentIndex, 2)
            compare(child(page, "communityLevelsTypeFilter").currentIndex, 2)
            fakeHarness.setLevelsState({ missionKey: "gone" })
            compare(filter.currentIndex, 0)
            filter.activated(1)
            compare(fakeHarness.launcherCalls(), ["levels.setMissionKey:m1"])
        }

        function test_sortAndTypeFallBackToTheFirstItem() {
            const page = openPage({ ready: true, sort: "oldest", missionType: "weird" })
            compare(child(page, "authorizedLevelsSort").currentIndex, 0)
            compare(child(page, "communityLevelsTypeFilter").currentIndex, 0)
        }

        function test_emptyStates_data() {
            return [
                { tag: "loading", state: { listBusy: true, query: "x" }, headline: "正在加载社区关卡…", hint: false, button: "" },
                { tag: "failed search retries", state: { error: "平台请求失败，请检查网络后刷新", query: "x" },
                  headline: "暂时无法加载关卡", hint: true, button: "重试", calls: ["levels.refresh"] },
                { tag: "nothing found", state: { query: "x", missionType: "local" }, headline: "没有找到匹配的关卡", hint: true,
                  button: "清除搜索", calls: ["levels.search:"] },
                { tag: "empty category", state: { missionType: "local" }, headline: "此分类暂无玩家分享的关卡", hint: true,
                  button: "清除分类筛选", calls: ["levels.setMissionType:"] },
                { tag: "no scenarios", state: {}, headline: "暂无社区关卡", hint: true, button: "" }
            ]
        }
        function test_emptyStates(data) {
            const state = { ready: true, items: [] }
            for (const key in data.state)
                state[key] = data.state[key]
            const page = openPage(state)
            child(page, "authorizedLevelsSearch").text = "x"
            compare(child(page, "authorizedLevelsEmptyHeadline").text, data.headline)
            compare(child(page, "authorizedLevelsEmptyHint").visible, data.hint)
            const action = child(page, "authorizedLevelsEmptyAction")
            compare(action.visible, data.button !== "")
            if (data.button === "")
                return
            compare(action.text, data.button)
            mouseClick(action)
            compare(fakeHarness.launcherCalls(), data.calls)
            if (data.button === "清除搜索")
                compare(child(page, "authorizedLevelsSearch").text, "")
        }

        function test_emptyStateHiddenWhileCardsShow() {
            const page = openPage({ ready: true, items: [scene({})], error: "点赞状态未确认，请刷新后再操作" })
            verify(!child(page, "authorizedLevelsEmptyState").visible)
            compare(cards(page).length, 1)
        }

        function test_cellGeometry_data() {
            return [
                { tag: "1140", width: 1140, cellWidth: 380, cellHeight: 266 },
                { tag: "1139", width: 1139, cellWidth: 569.5, cellHeight: 345 },
                { tag: "600", width: 600, cellWidth: 300, cellHeight: 260 },
                { tag: "599", width: 599, cellWidth: 599, cellHeight: 345 },
                { tag: "1500", width: 1500, cellWidth: 500, cellHeight: 345 }
            ]
        }
        function test_cellGeometry(data) {
            const page = openPage({ ready: true, items: [scene({})] })
            const grid = child(page, "authorizedLevelsGrid")
            grid.anchors.fill = undefined
            grid.width = data.width
            compare(grid.cellWidth, data.cellWidth)
            compare(grid.cellHeight, data.cellHeight)
        }

        function test_cardTexts_data() {
            return [
                { tag: "full", item: {}, title: "北郊变电站检修", author: "作者：林工", summary: "夜间检修演练",
                  counts: "♡ 12   评论 3" },
                { tag: "mission as title, no summary",
                  item: { displayName: "", description: "", sceneName: "" }, title: "主变检修", summary: null },
                { tag: "blank description falls to scene",
                  item: { description: "   ", missionTitle: "", sceneName: "北郊站" }, title: "北郊变电站检修", summary: "北郊站" },
                { tag: "nothing at all",
                  item: { displayName: "", missionTitle: "", sceneName: "", description: "", accountDisplayName: "",
                          likeCount: undefined, commentCount: 0 },
                  title: "未命名关卡", author: "作者：未知作者", summary: null, counts: "♡ 0   评论 0" },
                { tag: "large count ungrouped", item: { likeCount: 1200 }, counts: "♡ 1200   评论 3" }
            ]
        }
        function test_cardTexts(data) {
            const page = openPage({ ready: true, items: [scene(data.item)] })
            const card = cards(page)[0]
            verify(card)
            if (data.title !== undefined)
                compare(child(card, "authorizedLevelTitle").text, data.title)
            if (data.author !== undefined)
                compare(child(card, "authorizedLevelAuthor").text, data.author)
            if (data.summary !== undefined) {
                const summary = child(card, "authorizedLevelSummary")
                compare(summary.visible, data.summary !== null)
                if (data.summary !== null)
                    compare(summary.text, data.summary)
            }
            if (data.counts !== undefined)
                compare(child(card, "authorizedLevelCounts").text, data.counts)
        }

        // A scenario's title, mission, author and description are the
        // author's words: in English they show exactly as sent on the card, in
        // the details and in the purchase confirmation, and never reach the
        // lookup, whose fragment stage would turn words inside them into English.
        function test_scenarioTextsNeverGoThroughTheLookup() {
            const sent = { displayName: "运行检修关卡", missionTitle: "主变运行", description: "下载后运行检修",
                           accountDisplayName: "电网作者" }
            fakeHarness.setCurrentLanguage("en-US")
            fakeHarness.setLanguageMarking(true)
            const page = openPage({ ready: true, items: [scene(sent)], selectedId: 7, detail: paidDetail(sent) })
            fakeHarness.clearRecords()
            fakeHarness.bumpRevision()
            const card = cards(page)[0]
            compare(child(card, "authorizedLevelTitle").text, sent.displayName)
            compare(child(card, "authorizedLevelSummary").text, sent.description)
            const author = child(card, "authorizedLevelAuthor").text
            verify(author.indexOf(sent.accountDisplayName) > 0, author)

            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            compare(findChild(details.header, "popupDialogHeaderTitle").text, sent.displayName)
            clickInDetails(details, inDialog(details, "authorizedLevelBuyGold"))
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            verify(inDialog(confirm, "authorizedLevelPurchaseName").text.indexOf(sent.displayName) >= 0)

            const asked = fakeHarness.lookups()
            for (const text of [sent.displayName, sent.missionTitle, sent.description, sent.accountDisplayName])
                verify(!asked.some(source => source.indexOf(text) >= 0), text + " went through the lookup")
        }

        function test_cardChipsFollowTheAccessRules() {
            const page = openPage({ ready: true, items: [
                scene({ id: 1, downloadPriceGold: 120, availablePaymentCurrencies: ["gold"] }),
                scene({ id: 2, purchasedByMe: true, downloadPriceGold: 120 }),
                scene({ id: 3 })
            ] })
            const found = cards(page)
            compare(found.length, 3)
            compare(child(found[0], "authorizedLevelBadge").text, "社区关卡")
            verify(child(found[0], "authorizedLevelPriceChip").visible)
            compare(child(found[0], "authorizedLevelPrice").text, "120 金币")
            compare(child(found[1], "authorizedLevelBadge").text, "已授权")
            verify(!child(found[1], "authorizedLevelPriceChip").visible)
            compare(child(found[2], "authorizedLevelBadge").text, "免费关卡")
            verify(!child(found[2], "authorizedLevelPriceChip").visible)
            compare(findChild(found[0], "authorizedLevelCover_1").source.toString(), "")
        }

        function test_cardClicksOpenTheScenarioUnlessAnActionRuns() {
            const page = openPage({ ready: true, items: [scene({ id: 7 }), scene({ id: 0 })] })
            const found = cards(page)
            mouseClick(found[0], 40, 60)
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["levels.openLevel:7"])
            details.close()
            tryVerify(() => !details.visible, eventWaitMs)
            fakeHarness.clearRecords()
            mouseClick(found[1], 40, 60)
            compare(fakeHarness.launcherCalls(), [])
            verify(!details.visible)

            fakeHarness.setLevelsState({ actionBusy: true })
            const button = child(found[0], "authorizedLevelDetailsButton_7")
            verify(!button.enabled)
            mouseClick(found[0], 40, 60)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_closingTheDetailsEndsTheSelection() {
            const page = openPage({ ready: true })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            mouseClick(inDialog(details, "authorizedLevelDetailClose"))
            tryVerify(() => !details.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["levels.openLevel:7", "levels.closeLevel"])
        }

        function test_commentDraftBelongsToOneScenario() {
            const page = openPage({ ready: true })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            page.showLevel({ id: 7 })
            page.commentInput.text = "好关卡"
            details.close()
            page.showLevel({ id: "7" })
            compare(page.commentInput.text, "好关卡")
            page.showLevel({ id: 8 })
            compare(page.commentInput.text, "")
            compare(page.draftLevelId, 8)
        }

        function test_commentPostedClearsOnlyTheMatchingDraft_data() {
            return [
                { tag: "same scenario and text", id: 7, text: "好关卡", cleared: true },
                { tag: "other scenario", id: 8, text: "好关卡", cleared: false },
                { tag: "edited since posting", id: 7, text: "好", cleared: false }
            ]
        }
        function test_commentPostedClearsOnlyTheMatchingDraft(data) {
            const page = openPage({ ready: true })
            page.showLevel({ id: 7 })
            page.commentInput.text = "  好关卡 "
            fakeHarness.emitCommentPosted(data.id, data.text)
            compare(page.commentInput.text, data.cleared ? "" : "  好关卡 ")
        }

        function test_resetsClearViewStateAndCloseDialogs_data() {
            return [
                { tag: "service no longer ready", signOut: false },
                { tag: "signed out", signOut: true }
            ]
        }
        function test_resetsClearViewStateAndCloseDialogs(data) {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({}) })
            child(page, "authorizedLevelsSearch").text = "检修"
            page.showLevel({ id: 7 })
            page.commentInput.text = "草稿"
            page.showPurchase("gold")
            const details = dialog(page, "authorizedLevelDetailsDialog")
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened && details.opened, eventWaitMs)
            if (data.signOut)
                fakeHarness.setLauncherState({ loggedIn: false })
            else
                fakeHarness.setLevelsState({ ready: false })
            tryVerify(() => !confirm.visible && !details.visible, eventWaitMs)
            compare(page.commentInput.text, "")
            compare(child(page, "authorizedLevelsSearch").text, "")
            compare(page.draftLevelId, 0)
            verify(fakeHarness.launcherCalls().indexOf("levels.purchase:gold|120") < 0)
        }

        function test_hidingThePageClosesBothDialogs() {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({}) })
            page.showLevel({ id: 7 })
            page.showPurchase("grid_voucher")
            const details = dialog(page, "authorizedLevelDetailsDialog")
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            page.visible = false
            tryVerify(() => !confirm.visible && !details.visible, eventWaitMs)
            verify(fakeHarness.launcherCalls().indexOf("levels.purchase:grid_voucher|30") < 0)
            verify(fakeHarness.launcherCalls().indexOf("levels.closeLevel") >= 0)
        }

        function test_accessPanel_data() {
            return [
                { tag: "authorized, usable", detail: { purchasedByMe: true },
                  headline: "已授权 · 在游戏内打开", color: "success", explanation: "进入游戏后，通过浏览社区关卡找到此关卡并打开。",
                  balance: false, buy: false },
                { tag: "authorized, account barred", detail: { purchasedByMe: true, purchaseAccessAllowed: false },
                  headline: "已授权", color: "success", explanation: "当前账号暂无法使用此关卡。", balance: false, buy: false },
                { tag: "free, open", detail: { downloadPriceGold: 0, downloadPriceVoucher: 0, entitled: true },
                  headline: "免费 · 在游戏内打开", color: "info", explanation: "进入游戏后，通过浏览社区关卡找到此关卡并打开。",
                  balance: true, buy: false },
                { tag: "free, closed", detail: { downloadPriceGold: 0, downloadPriceVoucher: 0, allowDownload: false },
                  headline: "暂不开放获取", color: "textMuted", explanation: "作者暂未开放此关卡的获取。", balance: true, buy: false },
                { tag: "paid, purchasable", detail: {},
                  headline: "120 金币 / 30 电网券", color: "warning", explanation: "选择支付方式购买关卡授权，授权与官网账号同步。",
                  balance: true, buy: true, enabled: true },
                { tag: "paid, not for sale", detail: { canPurchase: false },
                  headline: "120 金币 / 30 电网券", color: "warning", explanation: "此关卡当前暂不可购买。", balance: true, buy: false },
                { tag: "paid, account barred", detail: { purchaseAccessAllowed: false },
                  headline: "120 金币 / 30 电网券", color: "warning", explanation: "当前账号暂无法使用此关卡。",
                  balance: true, buy: true, enabled: false },
                { tag: "paid, no balance known", detail: { viewerGoldBalance: undefined }, headline: "120 金币 / 30 电网券",
                  color: "warning", explanation: "选择支付方式购买关卡授权，授权与官网账号同步。", balance: false, buy: true,
                  enabled: true }
            ]
        }
        function test_accessPanel(data) {
            const detail = paidDetail(data.detail)
            if ("viewerGoldBalance" in data.detail && data.detail.viewerGoldBalance === undefined)
                delete detail.viewerGoldBalance
            const page = openPage({ ready: true, selectedId: 7, detail: detail })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            const headline = inDialog(details, "authorizedLevelAccessHeadline")
            compare(headline.text, data.headline)
            compare(headline.color, AppTheme[data.color])
            compare(inDialog(details, "authorizedLevelAccessExplanation").text, data.explanation)
            const balance = inDialog(details, "authorizedLevelBalance")
            compare(balance.visible, data.balance)
            if (data.balance)
                compare(balance.text, "账户余额：500 金币  /  80 电网券")
            compare(inDialog(details, "authorizedLevelBuyRow").visible, data.buy)
            if (data.buy) {
                compare(inDialog(details, "authorizedLevelBuyGold").enabled, data.enabled)
                compare(inDialog(details, "authorizedLevelBuyVoucher").enabled, data.enabled)
            }
        }

        function test_uncertainPurchaseBlocksBuying() {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({}), purchaseUncertain: true })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            verify(inDialog(details, "authorizedLevelUncertainPurchase").visible)
            verify(!inDialog(details, "authorizedLevelBuyGold").enabled)
            page.showPurchase("gold")
            verify(!dialog(page, "authorizedLevelPurchaseConfirm").visible)
        }

        function test_commentLengthRules_data() {
            return [
                { tag: "blank", text: "    ", length: 0, enabled: false },
                { tag: "2000", text: "评".repeat(2000), length: 2000, enabled: true },
                { tag: "2001", text: "评".repeat(2001), length: 2001, enabled: false },
                { tag: "astral counts once", text: " 😀😀a ", length: 3, enabled: true }
            ]
        }
        function test_commentLengthRules(data) {
            const page = openPage({ ready: true, selectedId: 7, detail: scene({}) })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            page.commentInput.text = data.text
            compare(page.commentLength, data.length)
            const counter = inDialog(details, "authorizedLevelCommentCounter")
            compare(counter.text, data.length + " / 2000")
            compare(counter.color, data.length > 2000 ? AppTheme.danger : AppTheme.textMuted)
            const submit = inDialog(details, "authorizedLevelCommentSubmit")
            compare(submit.enabled, data.enabled)
            if (data.enabled) {
                fakeHarness.clearRecords()
                clickInDetails(details, submit)
                compare(fakeHarness.launcherCalls(), ["levels.postComment:" + data.text.trim()])
            }
        }

        function test_likeAndCommentsWaitForTheService() {
            const page = openPage({ ready: true, selectedId: 7, detail: scene({ likedByMe: true, likeCount: 13 }) })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            const like = inDialog(details, "authorizedLevelLike")
            compare(like.text, "已点赞 13")
            compare(like.variant, "primary")
            fakeHarness.clearRecords()
            clickInDetails(details, like)
            compare(fakeHarness.launcherCalls(), ["levels.toggleLike"])
            page.commentInput.text = "好"
            fakeHarness.setLevelsState({ actionBusy: true })
            verify(!like.enabled)
            verify(!page.commentInput.enabled)
            const submit = inDialog(details, "authorizedLevelCommentSubmit")
            verify(!submit.enabled)
            compare(submit.text, "提交中…")
        }

        function test_commentsAndPager() {
            const comments = [
                { authorDisplay: "王工", createdAt: "2024-05-01T08:30:00+08:00", content: "很真实",
                  replies: [{ authorDisplay: "林工", content: "谢谢" }, { content: "同感" }] },
                { createdAt: "2024-05", content: "无名评论" }
            ]
            const page = openPage({ ready: true, selectedId: 7, detail: scene({}), comments: comments,
                                    commentPage: 2, commentTotalPages: 3 })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            verify(!inDialog(details, "authorizedLevelNoComments").visible)
            const column = inDialog(details, "authorizedLevelDetailColumn")
            const cardsFound = []
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName === "authorizedLevelComment")
                    cardsFound.push(column.children[i])
            }
            compare(cardsFound.length, 2)
            compare(child(cardsFound[0], "authorizedLevelCommentTime").text, "2024-05-01 08:30")
            compare(child(cardsFound[1], "authorizedLevelCommentTime").text, "2024-05")
            compare(child(cardsFound[1], "authorizedLevelCommentAuthor").text, "玩家")
            const replies = []
            for (let i = 0; i < cardsFound[0].children[0].children.length; ++i) {
                const item = cardsFound[0].children[0].children[i]
                if (item.objectName === "authorizedLevelReply")
                    replies.push(item.text)
            }
            compare(replies, ["林工：谢谢", "玩家：同感"])
            fakeHarness.clearRecords()
            clickInDetails(details, inDialog(details, "authorizedLevelCommentsPrevious"))
            clickInDetails(details, inDialog(details, "authorizedLevelCommentsNext"))
            compare(fakeHarness.launcherCalls(), ["levels.loadComments:1", "levels.loadComments:3"])
            fakeHarness.setLevelsState({ comments: [], commentTotalPages: 1, error: "评论响应无效，请刷新" })
            verify(!inDialog(details, "authorizedLevelCommentPager").visible)
            verify(!inDialog(details, "authorizedLevelNoComments").visible)
            compare(inDialog(details, "authorizedLevelDetailStatus").text, "评论响应无效，请刷新")
            fakeHarness.setLevelsState({ error: "" })
            verify(inDialog(details, "authorizedLevelNoComments").visible)
        }

        function test_detailColumnWaitsForAScenario() {
            const page = openPage({ ready: true, selectedId: 7, detail: {}, detailBusy: true })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            verify(!inDialog(details, "authorizedLevelDetailColumn").visible)
            fakeHarness.setLevelsState({ detail: scene({ missionTitle: "", sceneName: "", roleDisplayName: "调度员" }),
                                         detailBusy: false })
            verify(inDialog(details, "authorizedLevelDetailColumn").visible)
            verify(!inDialog(details, "authorizedLevelDetailMission").visible)
            verify(!inDialog(details, "authorizedLevelDetailScene").visible)
            compare(inDialog(details, "authorizedLevelDetailAuthor").text, "作者：林工  ·  调度员")
            fakeHarness.clearRecords()
            mouseClick(inDialog(details, "authorizedLevelDetailRefresh"))
            compare(fakeHarness.launcherCalls(), ["levels.refresh"])
        }

        function test_purchaseConfirmationCapturesTheOffer_data() {
            return [
                { tag: "gold", currency: "gold", price: "本次支付：120 金币", balance: "账户余额：500 金币",
                  call: "levels.purchase:gold|120" },
                { tag: "voucher", currency: "grid_voucher", price: "本次支付：30 电网券", balance: "账户余额：80 电网券",
                  call: "levels.purchase:grid_voucher|30" }
            ]
        }
        function test_purchaseConfirmationCapturesTheOffer(data) {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({}) })
            page.showLevel({ id: 7 })
            const details = dialog(page, "authorizedLevelDetailsDialog")
            tryVerify(() => details.opened, eventWaitMs)
            clickInDetails(details, inDialog(details, data.currency === "gold" ? "authorizedLevelBuyGold" : "authorizedLevelBuyVoucher"))
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(inDialog(confirm, "authorizedLevelPurchaseName").text, "「北郊变电站检修」")
            compare(inDialog(confirm, "authorizedLevelPurchasePrice").text, data.price)
            compare(inDialog(confirm, "purchaseBalance").text, data.balance)
            compare(page.purchaseLevelId, 7)
            compare(page.purchaseRevision, 4)
            const footer = confirm.footer
            verify(footer.primaryButton.enabled)
            fakeHarness.clearRecords()
            mouseClick(footer.primaryButton)
            tryVerify(() => !confirm.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [data.call])
            verify(details.visible)
        }

        function test_changedOfferDisablesConfirming_data() {
            return [
                { tag: "price", change: { downloadPriceGold: 150 } },
                { tag: "revision", change: { communityRevision: 5 } },
                { tag: "currency withdrawn", change: { availablePaymentCurrencies: ["grid_voucher"] } },
                { tag: "no longer for sale", change: { canPurchase: false } },
                { tag: "other scenario", selectedId: 8 },
                { tag: "action running", busy: true }
            ]
        }
        function test_changedOfferDisablesConfirming(data) {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({}) })
            page.showLevel({ id: 7 })
            page.showPurchase("gold")
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            verify(confirm.footer.primaryButton.enabled)
            if (data.change)
                fakeHarness.setLevelsState({ detail: paidDetail(data.change) })
            if (data.selectedId)
                fakeHarness.setLevelsState({ selectedId: data.selectedId })
            if (data.busy)
                fakeHarness.setLevelsState({ actionBusy: true })
            verify(!confirm.footer.primaryButton.enabled)
        }

        // The balance the price is paid from shows beside it, and a price it
        // cannot cover is refused in the dialog, before anything is sent.
        function test_purchaseWeighsTheBalance_data() {
            return [
                { tag: "gold short", currency: "gold", detail: { viewerGoldBalance: 100 }, refused: true,
                  line: "余额不足：需要 120 金币，账户余额 100 金币", recharge: true },
                { tag: "vouchers short", currency: "grid_voucher", detail: { viewerGridVoucherBalance: 8 }, refused: true,
                  line: "余额不足：需要 30 电网券，账户余额 8 电网券", recharge: false },
                { tag: "gold covered", currency: "gold", detail: { viewerGoldBalance: 120 }, refused: false,
                  line: "账户余额：120 金币", recharge: false },
                { tag: "no balance in the detail: the launcher's", currency: "gold",
                  detail: { viewerGoldBalance: undefined }, launcherGold: "90", refused: true,
                  line: "余额不足：需要 120 金币，账户余额 90 金币", recharge: true }
            ]
        }
        function test_purchaseWeighsTheBalance(data) {
            if (data.launcherGold !== undefined)
                fakeHarness.setLauncherValue("rechargeGoldBalance", data.launcherGold)
            const detail = paidDetail(data.detail)
            for (const key in data.detail) {
                if (data.detail[key] === undefined)
                    delete detail[key]
            }
            const page = openPage({ ready: true, selectedId: 7, detail: detail })
            page.showLevel({ id: 7 })
            page.showPurchase(data.currency)
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(inDialog(confirm, "purchaseBalance").text, data.line)
            compare(confirm.footer.primaryButton.enabled, !data.refused)
            compare(inDialog(confirm, "authorizedLevelPurchaseRecharge").visible, data.recharge)
            fakeHarness.clearRecords()
            confirm.accept()
            compare(fakeHarness.launcherCalls().filter(call => call.startsWith("levels.purchase")).length,
                    data.refused ? 0 : 1)
        }

        function test_cancelAndEscapeSendNothing() {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail({ displayName: "", missionTitle: "" }) })
            page.showLevel({ id: 7 })
            page.showPurchase("gold")
            const confirm = dialog(page, "authorizedLevelPurchaseConfirm")
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(inDialog(confirm, "authorizedLevelPurchaseName").text, "「」")
            mouseClick(confirm.footer.secondaryButton)
            tryVerify(() => !confirm.visible, eventWaitMs)
            page.showPurchase("gold")
            tryVerify(() => confirm.opened, eventWaitMs)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !confirm.visible, eventWaitMs)
            verify(fakeHarness.launcherCalls().every(call => !call.startsWith("levels.purchase")))
        }

        function test_showPurchaseRefusesWhatCannotBeBought_data() {
            return [
                { tag: "currency not offered", detail: { availablePaymentCurrencies: ["grid_voucher"] }, currency: "gold" },
                { tag: "free", detail: { downloadPriceGold: 0, downloadPriceVoucher: 0 }, currency: "gold" },
                { tag: "already bought", detail: { purchasedByMe: true }, currency: "gold" },
                { tag: "not for sale", detail: { canPurchase: false }, currency: "gold" }
            ]
        }
        function test_showPurchaseRefusesWhatCannotBeBought(data) {
            const page = openPage({ ready: true, selectedId: 7, detail: paidDetail(data.detail) })
            page.showPurchase(data.currency)
            wait(0)
            verify(!dialog(page, "authorizedLevelPurchaseConfirm").visible)
        }
    }
}
