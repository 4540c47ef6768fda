import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The Lumvex applications dialog: the busy overlay, the empty states, the
// status line and the confirmations follow the controller's Lumvex state.
Item {
    id: root
    width: 1300
    height: 860

    Component {
        id: dialogComponent
        LumvexApplicationsDialog { hostWindow: root }
    }

    TestCase {
        name: "LumvexApplicationsDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
        }

        function openDialog() {
            const dialog = createTemporaryObject(dialogComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name)
            verify(found, "no " + name)
            return found
        }

        function test_sizeFollowsTheHost() {
            const dialog = openDialog()
            compare(dialog.width, 1180)
            compare(dialog.height, 760)
            compare(dialog.x, 60)
            compare(dialog.y, 50)
        }

        // In a small window and a longer language the toolbar takes more lines:
        // no control overlaps another or runs past the dialog.
        function test_toolbarFitsASmallWindow_data() {
            return [{ tag: "local", cloud: false }, { tag: "cloud", cloud: true }]
        }

        function test_toolbarFitsASmallWindow(data) {
            // Russian texts under the fake's English code.
            fakeHarness.setTranslations("en-US", {
                "搜索本地应用或 Bundle": "Поиск локальных приложений или Bundle",
                "按名称": "По имени", "按日期": "По дате", "按大小": "По размеру",
                "打开目录": "Открыть папку", "导入 .3dlumvex": "Импорт .3dlumvex", "安装列表": "Список установки",
                "刷新": "Обновить", "帮助": "Справка", "全部平台": "Все платформы",
                "管理本地 .3dlumvex 应用、检查更新并按原协议启动": "Локальные приложения .3dlumvex: управление, проверка обновлений и запуск"
            })
            i18n.setLanguage("en-US")
            root.width = 900
            root.height = 640
            const dialog = openDialog()
            if (data.cloud)
                mouseClick(part(dialog, "lumvexDialogCloudTab"))
            waitForRendering(dialog.contentItem, eventWaitMs)
            const names = data.cloud
                ? ["lumvexDialogCloudSearch", "lumvexDialogCloudCategory", "lumvexDialogPlatform", "lumvexDialogCloudCount"]
                : ["lumvexDialogLocalSearch", "lumvexDialogLocalCategory", "lumvexDialogSort", "lumvexDialogImport", "lumvexDialogPending"]
            const rects = []
            for (const name of names.concat(["lumvexDialogRefresh", "lumvexDialogHelp", "lumvexDialogLocalTab",
                                             "lumvexDialogCloudTab", "lumvexDialogTabDescription"])) {
                const item = part(dialog, name)
                const r = item.mapToItem(dialog.contentItem, 0, 0, item.width, item.height)
                verify(r.x >= 0 && r.x + r.width <= dialog.contentItem.width + 0.5, name + " past the dialog: " + r)
                for (const other of rects)
                    verify(r.x >= other.r.x + other.r.width || other.r.x >= r.x + r.width
                           || r.y >= other.r.y + other.r.height || other.r.y >= r.y + r.height,
                           name + " overlaps " + other.name)
                rects.push({ name: name, r: r })
            }
            const sort = part(dialog, data.cloud ? "lumvexDialogPlatform" : "lumvexDialogSort")
            verify(sort.width >= sort.widestEntryWidth - 0.5, "drop-down narrower than its entries")
            compare(findChild(part(dialog, "lumvexDialogRefresh"), "uiButtonLabel").text, "Обновить")
            compare(part(dialog, "lumvexDialogTabDescription").truncated, false)
            root.width = 1300
            root.height = 860
            i18n.setLanguage("zh-CN")
        }

        function test_busyOverlay_data() {
            return [
                { tag: "refresh at 15", progress: 15, text: "正在加载 Lumvex 云资源分类…", bar: true, cancel: true },
                { tag: "install at 100", progress: 100, text: "正在安全安装 Demo…", bar: true, cancel: false },
                { tag: "download without total", progress: 0, text: "正在下载 Demo · 1.0 KB / 未知大小", bar: false, cancel: false },
                { tag: "no transfer text", progress: 0, text: "", shown: "正在处理 Lumvex 资源…", bar: false, cancel: false }
            ]
        }
        function test_busyOverlay(data) {
            fakeHarness.setLauncherState({ lumvexBusy: true, lumvexProgress: data.progress,
                                           lumvexTransferText: data.text })
            const dialog = openDialog()
            verify(part(dialog, "lumvexBusyOverlay").visible)
            verify(!part(dialog, "lumvexDialogLocalGrid").visible)
            verify(!part(dialog, "lumvexDialogEmptyState").visible)
            compare(part(dialog, "lumvexBusyText").text, data.shown || data.text)
            compare(part(dialog, "lumvexBusyProgress").visible, data.bar)
            compare(part(dialog, "lumvexBusyPercent").visible, data.bar)
            if (data.bar)
                compare(part(dialog, "lumvexBusyPercent").text, data.progress + "%")
            const cancel = part(dialog, "lumvexCancelDownload")
            compare(cancel.visible, data.cancel)
            if (data.cancel) {
                mouseClick(cancel)
                compare(fakeHarness.launcherCalls(), ["cancelLumvexOperation"])
            }
        }

        // The toolbars show what the controller's lists are filtered by: a
        // search typed on one tab is still in its field after the other tab was
        // shown, and so is a filter another view set (the Lumvex page).
        function test_toolbarsShowTheControllersFilters() {
            fakeHarness.setLauncherState({
                lumvexLocalCategories: [{ name: "全部分类", path: "", count: 2 }, { name: "Tools", path: "Tools", count: 1 }],
                lumvexCloudCategories: [{ id: 0, display: "全部分类" }, { id: 3, display: "Art" }]
            })
            const dialog = openDialog()
            const localSearch = part(dialog, "lumvexDialogLocalSearch")
            localSearch.forceActiveFocus()
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Z)
            compare(fakeHarness.launcherCalls(), ["filterLumvexLocal:z||name", "filterLumvexLocal:zz||name"])
            mouseClick(part(dialog, "lumvexDialogCloudTab"))
            mouseClick(part(dialog, "lumvexDialogLocalTab"))
            compare(localSearch.text, "zz")
            // Set elsewhere: shown here.
            launcher.filterLumvexLocal("Viewer", "Tools", "size")
            launcher.filterLumvexCloud("水泵", 3, "WebGL")
            compare(localSearch.text, "Viewer")
            compare(part(dialog, "lumvexDialogLocalCategory").currentIndex, 1)
            compare(part(dialog, "lumvexDialogSort").currentValue, "size")
            compare(part(dialog, "lumvexDialogCloudSearch").text, "水泵")
            compare(part(dialog, "lumvexDialogCloudCategory").currentValue, 3)
            compare(part(dialog, "lumvexDialogPlatform").currentValue, "WebGL")
        }

        // The session's end empties the controller's filters and with them the
        // dialog's fields: nothing typed by one player shows to the next.
        function test_fieldsEmptyWhenTheFiltersGo() {
            const dialog = openDialog()
            launcher.filterLumvexLocal("私人搜索", "", "date")
            launcher.filterLumvexCloud("另一个", 0, "Windows")
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
            fakeHarness.setLauncherState({ lumvexLocalSearch: "", lumvexLocalSort: "name", lumvexCloudSearch: "",
                                           lumvexCloudPlatform: "" })
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(part(dialog, "lumvexDialogLocalSearch").text, "")
            compare(part(dialog, "lumvexDialogSort").currentValue, "name")
            compare(part(dialog, "lumvexDialogCloudSearch").text, "")
            compare(part(dialog, "lumvexDialogPlatform").currentValue, "")
        }

        function test_emptyStatePerTab() {
            fakeHarness.setLauncherState({ lumvexCloudResources: [{ id: 1, assetName: "A", actionText: "下载" }] })
            const dialog = openDialog()
            verify(part(dialog, "lumvexDialogEmptyState").visible)
            compare(part(dialog, "lumvexDialogEmptyTitle").text, "暂无匹配的本地 Lumvex 应用")
            mouseClick(part(dialog, "lumvexDialogCloudTab"))
            verify(!part(dialog, "lumvexDialogEmptyState").visible)
            verify(part(dialog, "lumvexDialogCloudGrid").visible)
        }

        function test_statusAndServiceLine() {
            fakeHarness.setLauncherState({ lumvexStatus: "Lumvex 下载已取消", lumvexRuntimeReady: false })
            const dialog = openDialog()
            compare(part(dialog, "lumvexDialogStatus").text, "Lumvex 下载已取消")
            compare(part(dialog, "lumvexDialogService").text, "本地服务 · 缺失")
            verify(part(dialog, "lumvexShellMissingChip").visible)
            fakeHarness.setLauncherState({ lumvexRuntimeReady: true })
            compare(part(dialog, "lumvexDialogService").text, "本地服务 · 就绪")
            verify(!part(dialog, "lumvexShellMissingChip").visible)
        }

        function test_pendingButtonAndConfirmation() {
            fakeHarness.setLauncherState({ lumvexPendingPackageCount: 0 })
            const dialog = openDialog()
            const pending = part(dialog, "lumvexDialogPending")
            verify(!pending.enabled)
            compare(pending.text, "安装列表")
            fakeHarness.setLauncherState({ lumvexPendingPackageCount: 3 })
            verify(pending.enabled)
            compare(pending.text, "安装列表 3")
            mouseClick(pending)
            const confirm = findChild(dialog, "lumvexPendingConfirm")
            tryCompare(confirm, "opened", true, eventWaitMs)
            verify(confirm.bodyText.indexOf("检测到 3 个") === 0)
            mouseClick(confirm.footer.primaryButton)
            tryCompare(confirm, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["installPendingLumvexPackages"])
        }

        function test_deleteAsksFirst() {
            fakeHarness.setLauncherState({ lumvexRuntimeReady: true, lumvexLocalApplications: [
                { name: "Viewer", path: "/data/abdata/Viewer", category: "未分类", version: "1.0", sizeText: "1 KB",
                  stateText: "可以启动", needsRepair: false, hasUpdate: false, resourceId: 0 }] })
            const dialog = openDialog()
            const grid = part(dialog, "lumvexDialogLocalGrid")
            grid.forceLayout()
            mouseClick(findChild(grid, "lumvexDialogLocalDelete"))
            const confirm = findChild(dialog, "lumvexDeleteConfirm")
            tryCompare(confirm, "opened", true, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
            // "取消" and the header's close button delete nothing.
            mouseClick(confirm.footer.secondaryButton)
            tryCompare(confirm, "visible", false, eventWaitMs)
            mouseClick(findChild(grid, "lumvexDialogLocalDelete"))
            tryCompare(confirm, "opened", true, eventWaitMs)
            mouseClick(findChild(confirm.header, "popupDialogHeaderClose"))
            tryCompare(confirm, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
            // The confirmation's "删除" deletes that entry, once.
            mouseClick(findChild(grid, "lumvexDialogLocalDelete"))
            tryCompare(confirm, "opened", true, eventWaitMs)
            compare(confirm.footer.primaryButton.text, "删除")
            compare(confirm.footer.primaryButton.variant, "danger")
            mouseClick(confirm.footer.primaryButton)
            tryCompare(confirm, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["deleteLumvexApplication:/data/abdata/Viewer"])
        }

        function test_folderButtonHandsThePathOver() {
            // The path goes over as it is; "#", "%" and "?" must not end it.
            const path = "/data/abdata/Odd #1 %41 ?"
            fakeHarness.setLauncherState({ lumvexRuntimeReady: true, lumvexLocalApplications: [
                { name: "Odd", path: path, category: "未分类", version: "1.0", sizeText: "1 KB",
                  stateText: "可以启动", needsRepair: false, hasUpdate: false, resourceId: 0 }] })
            const dialog = openDialog()
            const grid = part(dialog, "lumvexDialogLocalGrid")
            grid.forceLayout()
            mouseClick(findChild(grid, "lumvexDialogLocalFolder"))
            compare(fakeHarness.launcherCalls(), ["openLumvexApplicationFolder:" + path])
        }

        function test_repairNeedsACloudResource_data() {
            return [
                { tag: "no resource", resourceId: 0, enabled: false },
                { tag: "cloud resource", resourceId: 42, enabled: true }
            ]
        }
        function test_repairNeedsACloudResource(data) {
            fakeHarness.setLauncherState({ lumvexRuntimeReady: true, lumvexLocalApplications: [
                { name: "Broken", path: "/data/abdata/Broken", needsRepair: true, hasUpdate: true, latestVersion: "2.0",
                  resourceId: data.resourceId, stateText: "Bundle 文件缺失" }] })
            const dialog = openDialog()
            const grid = part(dialog, "lumvexDialogLocalGrid")
            grid.forceLayout()
            const button = findChild(grid, "lumvexDialogLocalPrimary")
            compare(button.text, "修复下载")
            compare(button.enabled, data.enabled)
            verify(findChild(grid, "lumvexRepairChip").visible)
            verify(findChild(grid, "lumvexUpdateChip").visible)
            if (data.enabled) {
                mouseClick(button)
                compare(fakeHarness.launcherCalls(), ["lumvexResourcePrimaryAction:42"])
            }
        }
    }
}
