import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The Lumvex page: its grids, badge and buttons follow the controller's
// Lumvex lists and flags, and every action is a controller call.
Item {
    id: root
    width: 1400
    height: 900

    Component {
        id: pageComponent
        LauncherLumvexPage { width: root.width; height: root.height }
    }

    function localApp(fields) {
        const entry = { name: "Viewer", path: "/data/abdata/Tools/Viewer", category: "Tools", version: "1.0",
                        sizeText: "1.0 MB", stateText: "可以启动", thumbnail: "", hasUpdate: false,
                        needsRepair: false, resourceId: 0 }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    function cloudItem(fields) {
        const entry = { id: 7, assetName: "变电站漫游", categoryPath: "training", version: "1.2", description: "说明",
                        thumbnail: "", priceText: "免费", sizeText: "2.0 KB", actionText: "下载" }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "LauncherLumvexPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
        }

        // The grid's delegates of one kind, in reading order.
        function delegates(grid, name) {
            grid.forceLayout()
            const found = []
            const kids = grid.contentItem.children
            for (let i = 0; i < kids.length; ++i) {
                if (kids[i].objectName === name)
                    found.push(kids[i])
            }
            return found.sort((a, b) => (a.y - b.y) || (a.x - b.x))
        }

        function openPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            return page
        }

        function localCards(page) {
            const grid = findChild(page, "localGrid")
            tryVerify(() => grid.width > 0, eventWaitMs)
            return delegates(grid, "lumvexLocalCard")
        }

        // Each action's outcome shows on the page where it was started, a
        // failure in the danger colour, a running download with its progress.
        function test_statusLineShowsEachOutcome_data() {
            return [
                { tag: "launch refused", status: "无法打开系统浏览器启动 Lumvex 应用", failed: true, busy: false },
                { tag: "folder not opened", status: "无法打开 Lumvex 应用目录", failed: true, busy: false },
                { tag: "download failed", status: "Lumvex 下载失败：HTTP 404", failed: true, busy: false },
                { tag: "installed", status: "变电站漫游 已安装，可以启动", failed: false, busy: false },
                { tag: "downloading", status: "正在下载 变电站漫游 · 1.0 KB / 2.0 KB", failed: false, busy: true }
            ]
        }

        function test_statusLineShowsEachOutcome(data) {
            fakeHarness.setLauncherState({ lumvexStatus: data.status, lumvexStatusFailed: data.failed,
                                           lumvexBusy: data.busy, lumvexProgress: data.busy ? 50 : 0 })
            const page = openPage()
            const line = findChild(page, "lumvexStatusLine")
            verify(line.visible)
            const text = findChild(line, "lumvexStatusText")
            compare(text.text, data.status)
            compare(text.color, data.failed ? AppTheme.danger : AppTheme.textSecondary)
            const bar = findChild(line, "lumvexStatusProgress")
            compare(bar.visible, data.busy)
            if (data.busy)
                compare(bar.value, 50)
        }

        // The status is a pack template filled with the platform's text: the
        // template translates, the text it holds stays as sent.
        function test_statusLineTranslatesTheTemplate() {
            fakeHarness.useShippedLanguagePacks(true)
            i18n.setLanguage("en-US")
            fakeHarness.setLauncherState({ lumvexStatus: "Lumvex 下载失败：资源包不存在", lumvexStatusFailed: true })
            const page = openPage()
            const shown = findChild(page, "lumvexStatusText").text
            fakeHarness.useShippedLanguagePacks(false)
            verify(shown.indexOf("下载失败") < 0, shown)
            verify(shown.endsWith("资源包不存在"), shown)
        }

        function test_addTilesFillTheFirstRow_data() {
            return [
                { tag: "empty, wide", width: 1400, apps: 0, cards: 0, tiles: 4 },
                { tag: "empty, 3 columns", width: 1000, apps: 0, cards: 0, tiles: 3 },
                { tag: "two apps of four columns", width: 1400, apps: 2, cards: 2, tiles: 2 },
                { tag: "as many apps as columns", width: 1400, apps: 4, cards: 4, tiles: 0 },
                { tag: "narrow single column", width: 560, apps: 0, cards: 0, tiles: 1 }
            ]
        }
        function test_addTilesFillTheFirstRow(data) {
            const apps = []
            for (let i = 0; i < data.apps; ++i)
                apps.push(root.localApp({ name: "App" + i, path: "/data/abdata/App" + i }))
            fakeHarness.setLauncherState({ lumvexLocalApplications: apps })
            const page = createTemporaryObject(pageComponent, root, { width: data.width })
            waitForRendering(page, eventWaitMs)
            const grid = findChild(page, "localGrid")
            tryVerify(() => grid.width > 0, eventWaitMs)
            tryCompare(grid, "count", Math.max(grid.columnCount, data.apps), eventWaitMs)
            compare(delegates(grid, "lumvexLocalCard").length, data.cards)
            compare(delegates(grid, "lumvexAddTile").length, data.tiles)
        }

        function test_localCardShowsEntryAndActs() {
            fakeHarness.setLauncherState({ lumvexLocalApplications: [
                root.localApp({}),
                root.localApp({ name: "Broken", path: "/data/abdata/Broken", needsRepair: true, resourceId: 42,
                                stateText: "Bundle 文件缺失", category: "", version: "" })
            ] })
            const page = openPage()
            const cards = localCards(page)
            compare(cards.length, 2)
            compare(findChild(cards[1], "lumvexLocalCategory").text, "本地应用")
            compare(findChild(cards[1], "lumvexLocalVersion").text, "v—")
            compare(findChild(cards[1], "lumvexLocalState").text, "1.0 MB  ·  Bundle 文件缺失")

            // The cards lie below the test window's visible area; the buttons are pressed directly.
            findChild(cards[0], "lumvexLocalPrimary").clicked()
            findChild(cards[1], "lumvexLocalPrimary").clicked()
            findChild(cards[0], "lumvexLocalDelete").clicked()
            compare(fakeHarness.launcherCalls(), ["launchLumvexApplication:/data/abdata/Tools/Viewer",
                                                  "lumvexResourcePrimaryAction:42",
                                                  "deleteLumvexApplication:/data/abdata/Tools/Viewer"])
        }

        function test_searchAndTabsFilterThroughTheController() {
            const page = openPage()
            const search = findChild(page, "lumvexSearchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            mouseClick(findChild(page, "lumvexCloudTab"))
            compare(fakeHarness.launcherCalls(), ["filterLumvexLocal:a||name", "filterLumvexLocal:ab||name",
                                                  "filterLumvexCloud:ab|0|"])
            compare(page.activeTab, 1)
        }

        // The page is let go when the player leaves it. The one made when the
        // player comes back shows the tab and where its grid was scrolled to
        // (from the session's drafts) and the search the list is filtered by
        // (from the controller), also one set in the Lumvex dialog.
        function test_pageMadeAnewShowsItsFiltersAndPlace() {
            const resources = []
            for (let i = 0; i < 12; ++i)
                resources.push(cloudItem({ id: i + 1, assetName: "资源 " + i }))
            fakeHarness.setLauncherState({ lumvexCloudResources: resources })
            let page = createTemporaryObject(pageComponent, root, { width: 1000, height: 600 })
            waitForRendering(page, eventWaitMs)
            mouseClick(findChild(page, "lumvexCloudTab"))
            const search = findChild(page, "lumvexSearchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_X)
            let grid = findChild(page, "cloudGrid")
            tryVerify(() => grid.visible && grid.contentHeight > grid.height, eventWaitMs)
            grid.positionViewAtEnd()
            tryVerify(() => grid.contentY > 0, eventWaitMs)
            const scrolled = grid.contentY - grid.originY
            page.destroy()
            tryVerify(() => findChild(root, "cloudGrid") === null, eventWaitMs)

            page = createTemporaryObject(pageComponent, root, { width: 1000, height: 600 })
            waitForRendering(page, eventWaitMs)
            compare(page.activeTab, 1)
            compare(findChild(page, "lumvexSearchField").text, "x")
            grid = findChild(page, "cloudGrid")
            tryVerify(() => Math.abs(grid.contentY - grid.originY - scrolled) < 1, eventWaitMs)

            // The dialog filters the cloud list: the page's field says so.
            launcher.filterLumvexCloud("水泵", 0, "WebGL")
            compare(findChild(page, "lumvexSearchField").text, "水泵")
            compare(page.searchText, "水泵")
            compare(findChild(page, "lumvexSecondBox").currentValue, "WebGL")
        }

        function test_busyDisablesRefreshAndCloudActions() {
            fakeHarness.setLauncherState({ lumvexCloudResources: [root.cloudItem({})], lumvexPendingPackageCount: 0 })
            const page = openPage()
            mouseClick(findChild(page, "lumvexCloudTab"))
            const grid = findChild(page, "cloudGrid")
            tryVerify(() => grid.visible && grid.width > 0, eventWaitMs)
            tryVerify(() => findChild(grid, "lumvexCloudAction") !== null, eventWaitMs)
            const action = findChild(grid, "lumvexCloudAction")
            verify(action.enabled)
            verify(findChild(page, "lumvexRefreshButton").enabled)
            verify(!findChild(page, "lumvexPendingButton").enabled)

            fakeHarness.setLauncherState({ lumvexBusy: true, lumvexPendingPackageCount: 3 })
            verify(!action.enabled)
            verify(!findChild(page, "lumvexRefreshButton").enabled)
            verify(findChild(page, "lumvexPendingButton").enabled)
            verify(findChild(page, "lumvexImportButton").enabled)

            fakeHarness.setLauncherState({ lumvexBusy: false })
            fakeHarness.clearRecords()
            action.clicked()
            findChild(page, "lumvexPendingButton").clicked()
            compare(fakeHarness.launcherCalls(), ["lumvexResourcePrimaryAction:7", "installPendingLumvexPackages"])
        }

        function test_badgeFollowsRuntimeAndSharing() {
            fakeHarness.setLauncherState({ lumvexRuntimeReady: false, lanRunning: false, lanUrl: "" })
            const page = openPage()
            compare(findChild(page, "lumvexServiceState").text, "本机服务： ○ 未就绪")
            compare(findChild(page, "lumvexServiceAddress").text, "127.0.0.1")
            fakeHarness.setLauncherState({ lumvexRuntimeReady: true, lanRunning: true,
                                           lanUrl: "http://192.168.1.20:8899/lan-index.html?auth_token=t" })
            compare(findChild(page, "lumvexServiceState").text, "本机服务： ● 运行正常")
            compare(findChild(page, "lumvexServiceAddress").text, "http://192.168.1.20:8899/lan-index.html?auth_token=t")
        }

        function test_narrowToolbarDropsLabels() {
            const page = createTemporaryObject(pageComponent, root, { width: 1149 })
            verify(page.narrow)
            compare(findChild(page, "lumvexRefreshButton").text, "")
            page.width = 1150
            verify(!page.narrow)
            compare(findChild(page, "lumvexRefreshButton").text, "刷新")
        }

        // A longer caption widens its tab at the smallest window instead of
        // running past the tab's edge.
        function test_longTabCaptionsFit() {
            fakeHarness.setTranslations("ru-RU", { "本地应用": "Локальные приложения", "云资源": "Облачные ресурсы" })
            fakeHarness.setCurrentLanguage("ru-RU")
            fakeHarness.bumpRevision()
            const page = createTemporaryObject(pageComponent, root, { width: 740, height: 480 })
            verify(page)
            waitForRendering(page, eventWaitMs)
            for (const name of ["lumvexLocalTab", "lumvexCloudTab"]) {
                const caption = findChild(page, name + "Caption")
                compare(caption.text.length > 0, true)
                compare(caption.truncated, false, name)
                verify(caption.implicitWidth <= caption.width + 0.5, name + " " + caption.implicitWidth + " > " + caption.width)
            }
            compare(findChild(page, "lumvexLocalTabCaption").text, "Локальные приложения")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        // The tabs keep their row height, so the toolbar and the lists stay
        // on the page at every window size, and a long cloud list scrolls.
        function test_tabsLeaveRoomForToolbarAndLists_data() {
            return [
                { tag: "1024x768 window", width: 860, height: 600 },
                { tag: "900x640 window", width: 740, height: 480 },
                { tag: "large", width: 1400, height: 900 }
            ]
        }
        function test_tabsLeaveRoomForToolbarAndLists(data) {
            const resources = []
            for (let i = 0; i < 12; ++i)
                resources.push(cloudItem({ id: i + 1, assetName: "资源 " + i }))
            fakeHarness.setLauncherState({ lumvexCloudResources: resources })
            const page = createTemporaryObject(pageComponent, root, { width: data.width, height: data.height })
            verify(page)
            waitForRendering(page, eventWaitMs)
            const tab = findChild(page, "lumvexCloudTab")
            compare(tab.height, 55)
            const search = findChild(page, "lumvexSearchField")
            const searchBottom = search.mapToItem(page, 0, search.height).y
            verify(searchBottom <= page.height, "search field below the page: " + searchBottom)
            mouseClick(tab)
            const grid = findChild(page, "cloudGrid")
            tryVerify(() => grid.visible && grid.height > 100, eventWaitMs)
            const gridBottom = grid.mapToItem(page, 0, grid.height).y
            verify(gridBottom <= page.height, "list below the page: " + gridBottom)
            verify(grid.contentHeight > grid.height)
            grid.positionViewAtEnd()
            tryVerify(() => grid.contentY > 0, eventWaitMs)
        }
    }
}
