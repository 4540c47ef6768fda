import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The workshop page: the grid's order and paging, what each card shows and
// calls, the header's filters and creator state, the sidebar's figures, and
// the details and paid download dialogs.
Item {
    id: root
    width: 1400
    height: 900

    Component {
        id: pageComponent
        LauncherWorkshopPage { width: root.width; height: root.height }
    }

    function mod(fields) {
        const base = { id: 1, displayName: "变电站扩展", summary: "新的设备", author: "北辰", thumbnail: "",
                       version: "1.0.0", installed: false, hasUpdate: false, isFree: true, priceGold: 0,
                       downloadCount: 0, rating: 0, updatedAt: "", installedAt: "", localFolder: "",
                       localVersion: "", primaryText: "下载并安装" }
        return Object.assign(base, fields || {})
    }

    function mods(count) {
        const list = []
        for (let i = 1; i <= count; ++i)
            list.push(mod({ id: i, displayName: "Mod " + i, updatedAt: "2025-01-" + (i < 10 ? "0" + i : i) }))
        return list
    }

    TestCase {
        name: "LauncherWorkshopPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.setLanguageMarking(false)
        }

        function openPage(properties) {
            const page = createTemporaryObject(pageComponent, root, properties || {})
            verify(page)
            waitForRendering(page, eventWaitMs)
            return page
        }

        function part(item, name) {
            const found = findChild(item, name)
            verify(found, "no " + name)
            return found
        }

        function cards(page) {
            const grid = part(page, "modGrid")
            grid.forceLayout()
            const found = []
            const kids = grid.contentItem.children
            for (let i = 0; i < kids.length; ++i) {
                if (kids[i].objectName === "modCell")
                    found.push(kids[i])
            }
            return found.sort((a, b) => (a.y - b.y) || (a.x - b.x))
        }

        function titles(page) {
            return cards(page).map(cell => part(cell, "modTitle").text)
        }

        function pageButtons(page) {
            const row = part(page, "pagerRow")
            const found = []
            for (let i = 0; i < row.children.length; ++i) {
                const child = row.children[i]
                if (child.objectName === "workshopPageButton")
                    found.push(child)
            }
            return found.sort((a, b) => a.x - b.x)
        }

        function test_ordering_data() {
            return [
                { tag: "latest: installedAt stands in, no date last, equal dates larger id first",
                  sort: "latest",
                  items: [ { id: 1, updatedAt: "2025-03-01" }, { id: 2, updatedAt: "" },
                           { id: 3, updatedAt: "", installedAt: "2025-04-01 10:00" },
                           { id: 4, updatedAt: "2025-03-01" } ],
                  order: [3, 4, 1] },
                { tag: "downloads: missing counts 0",
                  sort: "downloads",
                  items: [ { id: 1, downloadCount: 5 }, { id: 2 }, { id: 3, downloadCount: 40 } ],
                  order: [3, 1, 2] },
                { tag: "rating: equal ratings by downloads, a rating beats downloads",
                  sort: "rating",
                  items: [ { id: 1, rating: 4, downloadCount: 10 }, { id: 2, rating: 4, downloadCount: 30 },
                           { id: 3, rating: 0, downloadCount: 900 }, { id: 4, rating: 0.5 } ],
                  order: [2, 1, 4] },
                { tag: "an unknown mode orders as latest",
                  sort: "stars",
                  items: [ { id: 1, updatedAt: "2025-01-01" }, { id: 2, updatedAt: "2025-06-01" } ],
                  order: [2, 1] }
            ]
        }
        function test_ordering(data) {
            const list = data.items.map(fields => root.mod(Object.assign({ displayName: "Mod " + fields.id }, fields)))
            const before = list.map(item => item.id)
            fakeHarness.setLauncherState({ workshopItems: list })
            const page = openPage()
            page.sortMode = data.sort
            const shown = page.visibleItems().map(item => item.id)
            compare(shown.slice(0, data.order.length), data.order)
            // The controller's list itself keeps its order.
            compare(launcher.workshopItems.map(item => item.id), before)
        }

        function test_pagingShowsFourAndClampsPastTheEnd() {
            fakeHarness.setLauncherState({ workshopItems: root.mods(9) })
            const page = openPage()
            compare(page.pageCount(), 3)
            compare(titles(page), ["Mod 9", "Mod 8", "Mod 7", "Mod 6"])
            page.pageIndex = 2
            compare(titles(page), ["Mod 1"])

            // A reload that leaves three: the last page shows, the index stays.
            fakeHarness.setLauncherState({ workshopItems: root.mods(3) })
            compare(page.pageIndex, 2)
            compare(titles(page), ["Mod 3", "Mod 2", "Mod 1"])
            // The page on show is the one marked.
            compare(pageButtons(page).map(b => b.variant), ["primary"])
            verify(!part(page, "workshopCurrentPageButton").visible)
            verify(part(page, "workshopPreviousPage").enabled)
            verify(!part(page, "workshopNextPage").enabled)
            part(page, "workshopPreviousPage").clicked()
            part(page, "workshopPreviousPage").clicked()
            compare(page.pageIndex, 0)
            compare(pageButtons(page)[0].variant, "primary")
        }

        function test_pageButtonsAreTheFirstPages_data() {
            return [
                { tag: "empty list", count: 0, width: 1400, buttons: ["1"] },
                { tag: "five items", count: 5, width: 1400, buttons: ["1", "2"] },
                { tag: "thirty items", count: 30, width: 1400, buttons: ["1", "2", "3", "4", "5"] },
                { tag: "thirty items, narrow", count: 30, width: 1100, buttons: ["1", "2", "3"] }
            ]
        }
        function test_pageButtonsAreTheFirstPages(data) {
            fakeHarness.setLauncherState({ workshopItems: root.mods(data.count) })
            const page = openPage({ width: data.width })
            compare(pageButtons(page).map(b => b.text), data.buttons)
            compare(part(page, "workshopItemCount").text, "共 " + data.count + " 个 Mod")
            compare(part(page, "workshopNextPage").enabled, data.buttons.length > 1)
            verify(!part(page, "workshopPreviousPage").enabled)
            pageButtons(page)[data.buttons.length - 1].clicked()
            compare(page.pageIndex, data.buttons.length - 1)
        }

        // A page past the first page buttons shows as one more button after
        // them, marked; the first pages stay as they are.
        function test_aPagePastTheFirstButtonsIsMarked_data() {
            return [
                { tag: "thirteen items, narrow, page 4", count: 13, width: 1100, index: 3, current: "4", gap: false },
                { tag: "thirty items, page 6", count: 30, width: 1400, index: 5, current: "6", gap: false },
                { tag: "thirty items, page 8", count: 30, width: 1400, index: 7, current: "8", gap: true },
                { tag: "thirty items, narrow, page 3", count: 30, width: 1100, index: 2, current: "", gap: false }
            ]
        }
        function test_aPagePastTheFirstButtonsIsMarked(data) {
            fakeHarness.setLauncherState({ workshopItems: root.mods(data.count) })
            const page = openPage({ width: data.width })
            page.pageIndex = data.index
            const current = part(page, "workshopCurrentPageButton")
            const marked = pageButtons(page).filter(b => b.variant === "primary").map(b => b.text)
            if (data.current.length > 0) {
                verify(current.visible)
                compare(current.text, data.current)
                compare(current.variant, "primary")
                compare(marked, [])
                compare(pageButtons(page).length, data.width < 1200 ? 3 : 5)
                // After the first pages, once laid out.
                tryVerify(() => current.x > pageButtons(page)[pageButtons(page).length - 1].x, eventWaitMs)
            } else {
                verify(!current.visible)
                compare(marked, [String(data.index + 1)])
            }
            compare(part(page, "workshopPagerGap").visible, data.gap)
            // Back to the first page with the arrows' neighbour: the extra button goes.
            page.pageIndex = 0
            verify(!current.visible)
            compare(pageButtons(page)[0].variant, "primary")
        }

        function test_emptyGridExplainsItself() {
            fakeHarness.setLauncherState({ workshopItems: [], workshopBusy: true })
            const page = openPage()
            const empty = part(page, "workshopGridEmptyText")
            verify(empty.visible)
            compare(empty.text, "正在加载创意工坊…")
            fakeHarness.setLauncherState({ workshopBusy: false })
            compare(empty.text, "暂无符合条件的 Mod")
            fakeHarness.setLauncherState({ workshopItems: root.mods(1) })
            verify(!empty.visible)
        }

        function test_cardMainButtonFollowsTheState_data() {
            return [
                { tag: "installed, current", fields: { installed: true, localFolder: "/mods/a" },
                  glyph: "▶", label: "启动", calls: ["launchGame"], confirm: false, deleteShown: true },
                { tag: "installed, update, free",
                  fields: { installed: true, hasUpdate: true, primaryText: "更新到 v2.0.0", localFolder: "/mods/a" },
                  glyph: "↓", label: "更新到 v2.0.0", calls: ["installWorkshopMod:7|0"], confirm: false,
                  deleteShown: true },
                { tag: "installed, update, paid",
                  fields: { installed: true, hasUpdate: true, isFree: false, priceGold: 30,
                            primaryText: "更新到 v2.0.0" },
                  glyph: "↓", label: "更新到 v2.0.0", calls: [], confirm: true, deleteShown: true },
                { tag: "not installed, free", fields: {},
                  glyph: "↓", label: "下载并安装", calls: ["installWorkshopMod:7|0"], confirm: false,
                  deleteShown: false },
                { tag: "not installed, paid", fields: { isFree: false, priceGold: 30, primaryText: "购买并安装" },
                  glyph: "↓", label: "购买并安装", calls: [], confirm: true, deleteShown: false }
            ]
        }
        function test_cardMainButtonFollowsTheState(data) {
            fakeHarness.setLauncherState({ workshopItems: [root.mod(Object.assign({ id: 7 }, data.fields))] })
            const page = openPage()
            const card = cards(page)[0]
            const button = part(card, "modPrimaryButton")
            compare(button.iconText, data.glyph)
            compare(button.text, data.label)
            verify(button.enabled)
            compare(part(card, "modDeleteButton").visible, data.deleteShown)
            button.clicked()
            compare(fakeHarness.launcherCalls(), data.calls)
            compare(page.purchaseConfirmDialog.opened || page.purchaseConfirmDialog.visible, data.confirm)
        }

        function test_cardTexts_data() {
            return [
                { tag: "installed", fields: { installed: true, installedAt: "2025-05-02 08:30", updatedAt: "2025-04-01" },
                  badge: "已安装", date: "安装时间：2025-05-02 08:30", price: "免费资源" },
                { tag: "not installed without a date", fields: { isFree: false, hasUpdate: true },
                  badge: "未安装", date: "发布时间：—", price: "付费资源" },
                { tag: "not installed", fields: { updatedAt: "2025-04-01" },
                  badge: "未安装", date: "发布时间：2025-04-01", price: "免费资源" }
            ]
        }
        function test_cardTexts(data) {
            const fields = Object.assign({ hasUpdate: false }, data.fields)
            fakeHarness.setLauncherState({ workshopItems: [root.mod(fields)] })
            const page = openPage()
            const cell = cards(page)[0]
            compare(part(cell, "installedLabel").text, data.badge)
            compare(part(cell, "modDate").text, data.date)
            compare(part(cell, "modPriceText").text, data.price)
            compare(part(cell, "modAuthor").text, "作者：北辰")
            compare(part(cell, "modVersion").text, "v1.0.0")
            const card = part(cell, "modCard")
            compare(card.border.color, fields.hasUpdate ? AppTheme.warning : AppTheme.border)
            // No picture: the preview stands in.
            verify(part(cell, "modPlaceholderImage").visible)
            verify(!part(cell, "modImage").visible)
        }

        function test_favouriteStarAndDelete() {
            fakeHarness.setLauncherState({
                workshopItems: [root.mod({ id: 5, installed: true, localFolder: "/mods/five", updatedAt: "2" }),
                                root.mod({ id: 0, displayName: "本地", updatedAt: "1" })],
                workshopFavoriteIds: [5]
            })
            const page = openPage()
            const list = cards(page)
            compare(part(list[0], "modFavoriteGlyph").text, "★")
            compare(part(list[0], "modFavoriteGlyph").color, AppTheme.warning)
            compare(part(list[1], "modFavoriteGlyph").text, "☆")
            part(list[0], "modFavoriteButton").clicked()
            part(list[0], "modDeleteButton").clicked()
            compare(fakeHarness.launcherCalls(), ["toggleWorkshopFavorite:5", "deleteWorkshopMod:/mods/five"])
        }

        function test_narrowCardsUseGlyphButtons() {
            fakeHarness.setLauncherState({ workshopItems: [root.mod({ installed: true })] })
            const page = openPage({ width: 1119 })
            verify(page.narrow)
            const details = part(cards(page)[0], "modDetailsButton")
            compare(details.iconText, "▤")
            compare(details.text, "")
            compare(details.width, 42)
            compare(details.effectiveToolTipText, "查看详情")
            compare(part(cards(page)[0], "modDeleteButton").iconText, "✕")
        }

        function test_filterBarChoices() {
            fakeHarness.setLauncherState({ workshopItems: root.mods(12) })
            const page = openPage()
            page.pageIndex = 2
            const pricing = part(page, "workshopPricingSelector")
            pricing.activated(1)
            compare(page.pricingFilter, "free")
            compare(page.pageIndex, 0)
            page.pageIndex = 2
            part(page, "workshopSortSelector").activated(1)
            compare(page.sortMode, "downloads")
            compare(page.pageIndex, 0)
            // Activating the shown entry asks again.
            pricing.activated(0)
            part(page, "workshopRefreshButton").clicked()
            compare(fakeHarness.launcherCalls(), ["refreshWorkshop:free", "refreshWorkshop:all", "refreshWorkshop:all"])
        }

        function test_refreshWaitsWhileBusy() {
            fakeHarness.setLauncherState({ workshopBusy: true })
            const page = openPage()
            verify(!part(page, "workshopRefreshButton").enabled)
            verify(part(page, "workshopPricingSelector").enabled)
        }

        function test_filterBarLayout_data() {
            return [
                { tag: "wide", width: 1400, narrow: false, labels: true, web: true },
                { tag: "narrow", width: 1119, narrow: true, labels: false, web: false }
            ]
        }
        function test_filterBarLayout(data) {
            const page = openPage({ width: data.width })
            compare(page.narrow, data.narrow)
            compare(part(page, "workshopPricingLabel").visible, data.labels)
            compare(part(page, "workshopWebButton").visible, data.web)
            const refresh = part(page, "workshopRefreshButton")
            compare(refresh.text, data.narrow ? "" : "刷新")
            if (data.narrow)
                compare(refresh.width, 60)
            part(page, "workshopMoreButton").clicked()
            compare(fakeHarness.launcherCalls(), ["openWorkshopWebPage"])
        }

        function test_creatorState_data() {
            return [
                { tag: "ordinary player", canUpload: false, studio: false, title: "普通玩家 · 尚未认证创作者",
                  glyph: "◇", button: "申请创作者", call: "applyWorkshopCreator" },
                { tag: "studio without upload right", canUpload: false, studio: true,
                  title: "普通玩家 · 尚未认证创作者", glyph: "◇", button: "查看创作者中心", call: "openWorkshopWebPage" },
                { tag: "certified creator", canUpload: true, studio: true, title: "已认证 Mod 创作者，可上传 Mod",
                  glyph: "✓", button: "查看创作者中心", call: "openWorkshopWebPage" }
            ]
        }
        function test_creatorState(data) {
            fakeHarness.setCreatorAccess(data.studio, "⏳ 创作者申请审核中，通过后可上传 Mod")
            fakeHarness.setLauncherState({ workshopCanUpload: data.canUpload })
            const page = openPage()
            compare(part(page, "workshopCreatorTitle").text, data.title)
            compare(part(page, "workshopCreatorGlyph").text, data.glyph)
            compare(part(page, "workshopCreatorGlyph").color, data.canUpload ? AppTheme.success : AppTheme.warning)
            compare(part(page, "workshopCreatorStatusLine").text, "⏳ 创作者申请审核中，通过后可上传 Mod")
            // Exactly one of upload and apply.
            compare(part(page, "workshopUploadButton").visible, data.canUpload)
            compare(part(page, "workshopApplyButton").visible, !data.canUpload)
            compare(part(page, "workshopSideStatusText").text, data.canUpload ? "已认证创作者" : "尚未认证")
            compare(part(page, "workshopSideUploadValue").text, data.canUpload ? "已开启  ●" : "未开启")
            const button = part(page, "workshopCreatorButton")
            compare(button.text, data.button)
            button.clicked()
            compare(fakeHarness.launcherCalls(), [data.call])
        }

        function test_uploadSendsTheChosenFile() {
            fakeHarness.setLauncherState({ workshopCanUpload: true })
            const page = openPage()
            const dialog = page.uploadFileDialog
            compare(dialog.nameFilters, ["Mod 包 (*.kstfmod)", "旧版 ZIP (*.zip)"])
            // The dialog takes existing files only; the page tests nothing about them.
            const file = Qt.resolvedUrl("tst_workshoppage.qml")
            dialog.selectedFile = file
            dialog.accepted()
            compare(fakeHarness.launcherCalls(), ["uploadWorkshopMod:" + file])
        }

        function test_sidebarFigures_data() {
            return [
                { tag: "no dashboard, nothing installed", dashboard: {}, installed: 0,
                  count: "0 个", stats: ["0 次", "0 人", "0 次"], modsBytes: 0, freeBytes: 5368709120,
                  used: "0.00 GB", free: "5.00 GB" },
                { tag: "dashboard mods beat the installed count", installed: 2,
                  dashboard: { creatorStats: { mods: 7, downloads: 1234567, likes: 12 } },
                  count: "7 个", stats: ["1234567 次", "0 人", "12 次"], modsBytes: 2684354560, freeBytes: -1,
                  used: "2.50 GB", free: "—" },
                { tag: "ten installed, not counted yet", dashboard: { creatorStats: {} }, installed: 10,
                  count: "10 个", stats: ["0 次", "0 人", "0 次"], freeBytes: 107374182400,
                  used: "—", free: "100.00 GB" }
            ]
        }
        function test_sidebarFigures(data) {
            const list = []
            for (let i = 0; i < data.installed + 1; ++i)
                list.push(root.mod({ id: i + 1, installed: i < data.installed }))
            const state = { workshopItems: list, gameDashboard: data.dashboard,
                            modsInstallPath: "/games/Kestrafen/PowerKestrafenData/Mods" }
            // The figures are the launcher's, never worked out from the mod count.
            if (data.modsBytes !== undefined)
                state.workshopModsBytes = data.modsBytes
            if (data.freeBytes !== undefined)
                state.workshopFreeBytes = data.freeBytes
            fakeHarness.setLauncherState(state)
            const page = openPage()
            compare(page.installedCount(), data.installed)
            compare(part(page, "workshopSideModCount").text, data.count)
            const column = part(page, "workshopSideColumn")
            const values = []
            for (const name of ["总下载量", "订阅人数", "获赞总数"]) {
                const row = column.statistics.find(entry => entry.label === name)
                values.push(String(row.value) + " " + row.suffix)
            }
            compare(values, data.stats)
            compare(part(page, "workshopSideUsedSpace").text, data.used)
            compare(part(page, "workshopSideFreeSpace").text, data.free)
            compare(part(page, "workshopSideModsPath").text, "/games/Kestrafen/PowerKestrafenData/Mods")
        }

        function test_sidebarShortcuts() {
            fakeHarness.setLauncherState({ modsInstallPath: "/games/Mods" })
            const page = openPage()
            part(page, "workshopEarningsLink").clicked()
            part(page, "workshopManageModsButton").clicked()
            part(page, "workshopOpenFolderButton").clicked()
            part(page, "workshopRulesLink").clicked()
            compare(fakeHarness.launcherCalls(), ["openEarningsPage", "openWorkshopWebPage",
                                                  "openWorkshopModsFolder", "openCommunityWebsite"])
        }

        function test_sidebarShowsTheFolderError() {
            const page = openPage()
            const error = part(page, "workshopSideFolderError")
            verify(!error.visible)
            fakeHarness.setLauncherState({ workshopModsFolderError: "无法打开游戏 Mods 目录" })
            verify(error.visible)
            compare(error.text, "无法打开游戏 Mods 目录")
        }

        function test_sidebarWidthFollowsThePage_data() {
            return [
                { tag: "narrow", width: 1119, min: 258, max: 290 },
                { tag: "wide", width: 1120, min: 310, max: 350 }
            ]
        }
        function test_sidebarWidthFollowsThePage(data) {
            const page = openPage({ width: data.width })
            const column = part(page, "workshopSideColumn")
            verify(column.width >= data.min && column.width <= data.max, "width " + column.width)
        }

        function test_shortPageTightensMargins_data() {
            return [
                { tag: "tall", height: 900, margin: 14, hero: 112 },
                { tag: "short", height: 747, margin: 10, hero: 92 }
            ]
        }
        function test_shortPageTightensMargins(data) {
            const page = openPage({ height: data.height })
            const row = part(page, "workshopMainRow")
            compare(row.x, data.margin)
            compare(part(page, "workshopHeroPanel").height, data.hero)
            // The pager stays on the page.
            const pager = part(page, "pagerRow")
            const bottom = pager.mapToItem(page, 0, pager.height).y
            verify(bottom <= page.height, "pager ends at " + bottom)
        }

        // A mod's name, summary and author are the creator's words: in English
        // they show exactly as sent on the card, in the details and in the paid
        // download confirmation, and never reach the lookup, whose fragment
        // stage would turn words inside them into English.
        function test_modTextsNeverGoThroughTheLookup() {
            const sent = { displayName: "运行变电站设备包", summary: "下载后运行", author: "电网作者" }
            fakeHarness.setLauncherState({ workshopItems: [root.mod(Object.assign({ isFree: false, priceGold: 45 }, sent))] })
            fakeHarness.setCurrentLanguage("en-US")
            fakeHarness.setLanguageMarking(true)
            const page = openPage()
            fakeHarness.clearRecords()
            fakeHarness.bumpRevision()
            const cell = cards(page)[0]
            compare(part(cell, "modTitle").text, sent.displayName)
            compare(part(cell, "modSummary").text, sent.summary)

            page.showModDetails(launcher.workshopItems[0])
            const details = page.modDetailsDialog
            tryVerify(() => details.opened, eventWaitMs)
            compare(part(details.header, "popupDialogHeaderTitle").text, sent.displayName)
            compare(part(details.contentItem, "detailSummary").text, sent.summary)
            details.close()
            tryVerify(() => !details.visible, eventWaitMs)

            page.requestInstall(launcher.workshopItems[0])
            const confirm = page.purchaseConfirmDialog
            tryVerify(() => confirm.opened, eventWaitMs)
            verify(part(confirm, "purchaseConfirmText").text.indexOf("「" + sent.displayName + "」") >= 0)

            const asked = fakeHarness.lookups()
            for (const text of [sent.displayName, sent.summary, sent.author])
                verify(!asked.some(source => source.indexOf(text) >= 0), text + " went through the lookup")
        }

        function test_detailsDialogShowsTheChosenRecord_data() {
            return [
                { tag: "full record, installed",
                  fields: { installed: true, localVersion: "0.9.0", downloadCount: 321, isFree: false, priceGold: 45,
                            localFolder: "/mods/a" },
                  version: "v1.0.0", price: "45 Tarsenn 金币", state: "已安装", summary: "新的设备",
                  author: "作者：北辰", downloads: "下载量：321", local: "本地版本：0.9.0", folder: true },
                { tag: "empty fields",
                  fields: { version: "", summary: "", author: "", installed: true, localVersion: "", isFree: false },
                  version: "v—", price: "0 Tarsenn 金币", state: "已安装", summary: "暂无介绍",
                  author: "作者：未知作者", downloads: "下载量：0", local: "本地版本：—", folder: true },
                { tag: "free whatever the price",
                  fields: { isFree: true, priceGold: 99 },
                  version: "v1.0.0", price: "免费资源", state: "未安装", summary: "新的设备",
                  author: "作者：北辰", downloads: "下载量：0", local: "", folder: false }
            ]
        }
        function test_detailsDialogShowsTheChosenRecord(data) {
            const item = root.mod(data.fields)
            fakeHarness.setLauncherState({ workshopItems: [item] })
            const page = openPage()
            part(cards(page)[0], "modDetailsButton").clicked()
            const dialog = page.modDetailsDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            const content = dialog.contentItem
            compare(part(content, "detailVersion").text, data.version)
            compare(part(content, "detailPrice").text, data.price)
            compare(part(content, "detailInstallState").text, data.state)
            compare(part(content, "detailSummary").text, data.summary)
            compare(part(content, "detailAuthor").text, data.author)
            compare(part(content, "detailDownloads").text, data.downloads)
            compare(part(content, "detailLocalVersion").visible, data.local.length > 0)
            if (data.local.length > 0)
                compare(part(content, "detailLocalVersion").text, data.local)
            verify(part(content, "detailPlaceholderImage").visible)
            compare(part(dialog.footer, "detailOpenFolderButton").visible, data.folder)

            // The list changes meanwhile: the dialog keeps its record.
            fakeHarness.setLauncherState({ workshopItems: [root.mod({ displayName: "别的", summary: "别的说明" })] })
            compare(part(content, "detailSummary").text, data.summary)
            if (data.folder) {
                part(dialog.footer, "detailOpenFolderButton").clicked()
                compare(fakeHarness.launcherCalls(), ["openWorkshopModFolder:" + (item.localFolder || "")])
                verify(dialog.opened)
            }
        }

        function test_detailsPrimaryAction_data() {
            return [
                { tag: "installed, current", fields: { installed: true }, label: "启动游戏",
                  calls: ["launchGame"], confirm: false },
                { tag: "installed, update, free", fields: { installed: true, hasUpdate: true, primaryText: "更新到 v2" },
                  label: "更新到 v2", calls: ["installWorkshopMod:4|0"], confirm: false },
                { tag: "not installed, paid", fields: { isFree: false, priceGold: 30, primaryText: "购买并安装" },
                  label: "购买并安装", calls: [], confirm: true },
                { tag: "no label", fields: { primaryText: "" }, label: "下载并安装",
                  calls: ["installWorkshopMod:4|0"], confirm: false }
            ]
        }
        function test_detailsPrimaryAction(data) {
            fakeHarness.setLauncherState({ workshopItems: [root.mod(Object.assign({ id: 4 }, data.fields))] })
            const page = openPage()
            page.showModDetails(launcher.workshopItems[0])
            const dialog = page.modDetailsDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            const primary = part(dialog.footer, "detailPrimaryButton")
            compare(primary.text, data.label)
            primary.clicked()
            compare(fakeHarness.launcherCalls(), data.calls)
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(page.purchaseConfirmDialog.visible, data.confirm)
        }

        function test_paidDownloadConfirmation_data() {
            return [
                { tag: "with a price", price: 30, shown: "价格：30 金币", sent: 30 },
                { tag: "without a price", price: undefined, shown: "价格：0 金币", sent: 0 },
                // A price keeps its decimals from the list to the request.
                { tag: "a price with decimals", price: "12.5", shown: "价格：12.5 金币", sent: "12.5" },
                { tag: "a price of six decimals", price: "0.000001", shown: "价格：0.000001 金币", sent: "0.000001" },
                { tag: "a grouped price", price: "1000.25", shown: "价格：1,000.25 金币", sent: "1000.25" }
            ]
        }
        function test_paidDownloadConfirmation(data) {
            fakeHarness.setLauncherValue("rechargeGoldBalance", "1200")
            const item = root.mod({ id: 9, displayName: "高压套件", isFree: false, priceGold: data.price })
            const page = openPage()
            page.requestInstall(item)
            const dialog = page.purchaseConfirmDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            compare(part(dialog.contentItem, "purchaseConfirmText").text, "下载「高压套件」\n\n" + data.shown)
            compare(part(dialog.contentItem, "purchaseBalance").text, "账户余额：1,200 金币")
            // Cancel calls nothing; confirm sends the shown price.
            dialog.reject()
            compare(fakeHarness.launcherCalls(), [])
            page.requestInstall(item)
            tryVerify(() => dialog.opened, eventWaitMs)
            dialog.footer.primaryButton.clicked()
            compare(fakeHarness.launcherCalls(), ["installWorkshopMod:9|" + data.sent])
            tryVerify(() => !dialog.visible, eventWaitMs)
        }

        // The confirmation shows the balance beside the price and, when it is
        // short, by how much, with the way to the recharge page. It refuses
        // nothing for the balance: a mod bought before is fetched again free of
        // charge, and the platform decides what a download costs.
        function test_paidConfirmationShowsTheShortfall_data() {
            return [
                { tag: "covered", balance: "700", price: 680, installed: false, short: false,
                  line: "账户余额：700 金币" },
                { tag: "exactly covered", balance: "680", price: 680, installed: false, short: false,
                  line: "账户余额：680 金币" },
                { tag: "short by thirty", balance: "650", price: 680, installed: false, short: true,
                  line: "余额不足：需要 680 金币，账户余额 650 金币" },
                { tag: "decimal balance", balance: "679.5", price: 680, installed: false, short: true,
                  line: "余额不足：需要 680 金币，账户余额 679.5 金币" },
                { tag: "balance not known yet", balance: "", price: 680, installed: false, short: false,
                  line: "账户余额：—" },
                { tag: "bought before and installed", balance: "0", price: 680, installed: true, short: false,
                  line: "账户余额：0 金币" },
                // Bought, then its download failed or its copy was deleted: the
                // list no longer says so, the platform still knows.
                { tag: "bought before, not installed, balance below the price", balance: "20", price: 30,
                  installed: false, short: true, line: "余额不足：需要 30 金币，账户余额 20 金币" },
                // Compared digit by digit, never as floating point.
                { tag: "decimal price just covered", balance: "12.5", price: "12.50", installed: false, short: false,
                  line: "账户余额：12.5 金币" },
                { tag: "decimal price short by a hundredth", balance: "12.49", price: "12.5", installed: false,
                  short: true, line: "余额不足：需要 12.5 金币，账户余额 12.49 金币" },
                { tag: "beyond floating point", balance: "9007199254740993", price: "9007199254740993.000001",
                  installed: false, short: true,
                  line: "余额不足：需要 9,007,199,254,740,993.000001 金币，账户余额 9,007,199,254,740,993 金币" }
            ]
        }

        function test_paidConfirmationShowsTheShortfall(data) {
            fakeHarness.setLauncherValue("rechargeGoldBalance", data.balance)
            const item = root.mod({ id: 9, displayName: "高压套件", isFree: false, priceGold: data.price,
                                    installed: data.installed, hasUpdate: data.installed })
            const page = openPage()
            page.requestInstall(item)
            const dialog = page.purchaseConfirmDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            const balance = part(dialog.contentItem, "purchaseBalance")
            compare(balance.text, data.line)
            compare(balance.color, data.short ? AppTheme.danger : AppTheme.textSecondary)
            compare(part(dialog.contentItem, "purchaseConfirmRecharge").visible, data.short)
            verify(dialog.footer.primaryButton.enabled)
            if (data.short) {
                part(dialog.contentItem, "purchaseConfirmRecharge").clicked()
                compare(fakeHarness.launcherCalls(), ["openRechargePage"])
                fakeHarness.clearRecords()
            }
            mouseClick(dialog.footer.primaryButton)
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["installWorkshopMod:9|" + data.price])
        }

        // A balance that changes while the dialog is open is weighed again.
        function test_paidConfirmationFollowsTheBalance() {
            fakeHarness.setLauncherValue("rechargeGoldBalance", "100")
            const page = openPage()
            page.requestInstall(root.mod({ id: 9, isFree: false, priceGold: 120 }))
            const dialog = page.purchaseConfirmDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            const balance = part(dialog.contentItem, "purchaseBalance")
            compare(balance.text, "余额不足：需要 120 金币，账户余额 100 金币")
            verify(dialog.footer.primaryButton.enabled)
            fakeHarness.setLauncherValue("rechargeGoldBalance", "500")
            compare(balance.text, "账户余额：500 金币")
            verify(!part(dialog.contentItem, "purchaseConfirmRecharge").visible)
        }

        // What the player started on the page shows on the page: the running
        // download with its progress, then how it ended, kept through the
        // list reload that follows.
        function test_actionProgressAndOutcomeOnThePage() {
            const page = openPage()
            const line = part(page, "workshopActivityLine")
            verify(!line.visible)
            page.requestInstall(root.mod({ id: 5, isFree: true }))
            compare(fakeHarness.launcherCalls(), ["installWorkshopMod:5|0"])
            fakeHarness.setLauncherState({ workshopBusy: true, workshopActionRunning: true,
                                           workshopStatus: "正在下载 1.0 MB / 4.0 MB", workshopProgress: 25 })
            verify(line.visible)
            compare(part(line, "workshopActivityText").text, "正在下载 1.0 MB / 4.0 MB")
            const bar = part(line, "workshopActivityProgress")
            verify(bar.visible)
            compare(bar.value, 25)
            // Done; the list reloads at once and its texts replace the status.
            fakeHarness.setLauncherState({ workshopBusy: false, workshopActionRunning: false, workshopProgress: 0,
                                           workshopStatus: "已安装 变电站扩展 v1.0.0",
                                           workshopOutcome: "已安装 变电站扩展 v1.0.0", workshopOutcomeFailed: false })
            fakeHarness.setLauncherState({ workshopBusy: true, workshopStatus: "正在加载创意工坊…" })
            fakeHarness.setLauncherState({ workshopBusy: false, workshopStatus: "共 12 项 · 已安装 1 个" })
            verify(line.visible)
            compare(part(line, "workshopActivityText").text, "已安装 变电站扩展 v1.0.0")
            verify(!bar.visible)
            compare(part(line, "workshopActivityText").color, AppTheme.textSecondary)
        }

        // The line is the controller's: a page made anew while a download or a
        // creator upload runs (the player left and came back, or started it
        // elsewhere) shows it with its progress.
        function test_runningActionShowsOnAPageMadeAnew_data() {
            return [
                { tag: "paid mod download", status: "正在下载 32.0 KB / 640.3 KB", progress: 5 },
                { tag: "creator upload", status: "正在上传源码包…", progress: 0 }
            ]
        }

        function test_runningActionShowsOnAPageMadeAnew(data) {
            fakeHarness.setLauncherState({ workshopBusy: true, workshopActionRunning: true,
                                           workshopStatus: data.status, workshopProgress: data.progress })
            const page = openPage()
            const line = part(page, "workshopActivityLine")
            verify(line.visible)
            compare(part(line, "workshopActivityText").text, data.status)
            compare(part(line, "workshopActivityGlyph").text, "↻")
            compare(part(line, "workshopActivityProgress").visible, data.progress > 0)
            compare(fakeHarness.launcherCalls(), [])
        }

        // A list load alone is no action of the player's: the line stays hidden.
        function test_listLoadShowsNoActivity() {
            fakeHarness.setLauncherState({ workshopBusy: true, workshopActionRunning: false,
                                           workshopStatus: "正在加载创意工坊…" })
            const page = openPage()
            verify(!part(page, "workshopActivityLine").visible)
        }

        // Leaving the page lets it go; the one made when the player comes back
        // shows the filter bar, the page of the grid and the chosen mods as they
        // were, from the session's drafts.
        function test_viewStateKeptOnAPageMadeAnew() {
            fakeHarness.setLauncherState({ workshopItems: root.mods(9) })
            let page = openPage()
            part(page, "workshopPricingSelector").activated(2)
            part(page, "workshopSortSelector").activated(1)
            page.pageIndex = 2
            page.showModDetails(root.mod({ id: 4, displayName: "Mod 4" }))
            page.modDetailsDialog.close()
            page.requestInstall(root.mod({ id: 6, displayName: "Mod 6", isFree: false, priceGold: 3 }))
            page.purchaseConfirmDialog.close()
            page.destroy()
            tryVerify(() => findChild(root, "launcherWorkshopPage") === null, eventWaitMs)

            page = openPage()
            compare(page.pricingFilter, "paid")
            compare(page.sortMode, "downloads")
            compare(page.pageIndex, 2)
            compare(page.selectedMod.id, 4)
            compare(page.pendingPurchase.id, 6)
            compare(part(page, "workshopPricingSelector").currentIndex, 2)
            compare(part(page, "workshopSortSelector").currentIndex, 1)
            compare(part(page, "workshopPricingSelector").displayText, "付费")
            compare(part(page, "workshopSortSelector").displayText, "最多下载")
            page.destroy()
            tryVerify(() => findChild(root, "launcherWorkshopPage") === null, eventWaitMs)

            // The next session starts from the defaults.
            fakeHarness.resetLauncher()
            page = openPage()
            compare(page.pricingFilter, "all")
            compare(page.sortMode, "latest")
            compare(page.pageIndex, 0)
            compare(part(page, "workshopPricingSelector").currentIndex, 0)
        }

        function test_outcomesOnThePage_data() {
            return [
                { tag: "refused for want of gold", outcome: "金币不足，可点击充值后重试", failed: true, recharge: true },
                { tag: "digest failure", outcome: "Mod 安装失败：Mod 包 SHA-256 校验失败", failed: true, recharge: false },
                { tag: "upload refused", outcome: "仅认证 Mod 创作者可上传，请先申请创作者", failed: true, recharge: false },
                { tag: "bought and installed", outcome: "已安装 智能电表 v1.1（已扣 30 金币）", failed: false, recharge: false },
                { tag: "nothing yet", outcome: "", failed: false, recharge: false }
            ]
        }

        function test_outcomesOnThePage(data) {
            fakeHarness.setLauncherState({ workshopOutcome: data.outcome, workshopOutcomeFailed: data.failed,
                                           workshopNeedsRecharge: data.recharge,
                                           workshopStatus: "共 12 项 · 已安装 1 个" })
            const page = openPage()
            const line = part(page, "workshopActivityLine")
            compare(line.visible, data.outcome.length > 0)
            if (!line.visible)
                return
            const text = part(line, "workshopActivityText")
            compare(text.text, data.outcome)
            compare(text.color, data.failed ? AppTheme.danger : AppTheme.textSecondary)
            compare(part(line, "workshopActivityGlyph").text, data.failed ? "!" : "✓")
            const recharge = part(line, "workshopActivityRecharge")
            compare(recharge.visible, data.recharge)
            if (data.recharge) {
                recharge.clicked()
                compare(fakeHarness.launcherCalls(), ["openRechargePage"])
            }
        }

        function test_outcomeTranslated() {
            fakeHarness.setTranslations("en-US", { "金币不足，可点击充值后重试": "Not enough gold; recharge and try again",
                                                   "已安装 %1 v%2": "Installed %1 v%2" })
            i18n.setLanguage("en-US")
            fakeHarness.setLauncherState({ workshopOutcome: "金币不足，可点击充值后重试", workshopOutcomeFailed: true })
            const page = openPage()
            compare(part(page, "workshopActivityText").text, "Not enough gold; recharge and try again")
        }

        function test_paidConfirmationWaitsWhileBusy() {
            const page = openPage()
            page.requestInstall(root.mod({ isFree: false, priceGold: 5 }))
            const dialog = page.purchaseConfirmDialog
            tryVerify(() => dialog.opened, eventWaitMs)
            verify(dialog.footer.primaryButton.enabled)
            fakeHarness.setLauncherState({ workshopBusy: true })
            verify(!dialog.footer.primaryButton.enabled)
            verify(dialog.footer.secondaryButton.enabled)
            dialog.footer.secondaryButton.clicked()
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_dialogSizesFollowTheOverlay() {
            const page = openPage()
            page.showModDetails(root.mod({}))
            const details = page.modDetailsDialog
            tryVerify(() => details.opened, eventWaitMs)
            const overlay = Overlay.overlay
            compare(details.width, Math.min(680, overlay.width - 56))
            compare(details.height, Math.min(580, overlay.height - 56))
            compare(details.x, Math.round((overlay.width - details.width) / 2))
            details.close()
            page.requestInstall(root.mod({ isFree: false }))
            tryVerify(() => page.purchaseConfirmDialog.opened, eventWaitMs)
            compare(page.purchaseConfirmDialog.width, Math.min(520, overlay.width - 48))
        }
    }
}
