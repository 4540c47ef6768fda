import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The workshop dialog: it follows the controller's flag, shows the busy,
// empty and status states, enables its controls by the controller's state,
// and routes every card action through the right confirmation.
Item {
    id: root
    width: 1200
    height: 800

    Item {
        id: host
        width: 1200
        height: 800
    }

    Component {
        id: dialogComponent
        WorkshopDialog { hostWindow: host }
    }

    function mod(fields) {
        const base = { id: 3, displayName: "负荷包", summary: "", author: "南岭", thumbnail: "", version: "2.0.0",
                       installed: false, hasUpdate: false, isFree: true, priceGold: 0, localVersion: "",
                       localFolder: "", installedAt: "", primaryText: "下载并安装" }
        return Object.assign(base, fields || {})
    }

    TestCase {
        name: "WorkshopDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            host.width = 1200
            host.height = 800
        }

        function part(item, name) {
            const found = findChild(item, name)
            verify(found, "no " + name)
            return found
        }

        function openDialog(state) {
            fakeHarness.setLauncherState(Object.assign({ workshopVisible: true }, state || {}))
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog)
            tryVerify(() => dialog.opened, eventWaitMs)
            return dialog
        }

        function cards(dialog) {
            const grid = part(dialog.contentItem, "workshopDialogGrid")
            grid.forceLayout()
            const found = []
            for (const kid of grid.contentItem.children) {
                if (kid.objectName === "workshopDialogCell")
                    found.push(kid)
            }
            return found.sort((a, b) => (a.y - b.y) || (a.x - b.x))
        }

        function test_followsTheControllerFlag() {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(!dialog.visible)
            fakeHarness.setLauncherState({ workshopVisible: true })
            tryVerify(() => dialog.opened, eventWaitMs)
            // The controller closes it (sign-out): no call back.
            fakeHarness.setLauncherState({ workshopVisible: false })
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_closingTellsTheControllerOnce_data() {
            return [ { tag: "close button", escape: false }, { tag: "escape", escape: true } ]
        }
        function test_closingTellsTheControllerOnce(data) {
            const dialog = openDialog()
            if (data.escape) {
                dialog.contentItem.forceActiveFocus()
                keyClick(Qt.Key_Escape)
            } else {
                part(dialog.contentItem, "workshopDialogClose").clicked()
            }
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["closeWorkshop"])
            verify(!launcher.workshopVisible)
        }

        function test_sizeFollowsTheHost_data() {
            return [
                { tag: "large host", w: 1200, h: 800, width: 1080, height: 740, toolbar: 60, columns: 3 },
                { tag: "small host", w: 900, h: 700, width: 868, height: 672, toolbar: 92, columns: 2 },
                { tag: "tiny host", w: 300, h: 200, width: 300, height: 240, toolbar: 92, columns: 2 }
            ]
        }
        function test_sizeFollowsTheHost(data) {
            host.width = data.w
            host.height = data.h
            const dialog = openDialog({ workshopItems: [root.mod({})] })
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, Math.round((data.w - data.width) / 2))
            compare(part(dialog.contentItem, "workshopToolbar").height, data.toolbar)
            const grid = part(dialog.contentItem, "workshopDialogGrid")
            compare(grid.cellWidth, grid.width / data.columns)
        }

        function test_emptyBusyAndStatus_data() {
            return [
                { tag: "empty list", state: { workshopItems: [] }, empty: true, title: "暂无 Mod", busy: false },
                { tag: "empty installed list", state: { workshopItems: [], workshopFilter: "installed" }, empty: true,
                  title: "暂无已安装 Mod", busy: false },
                { tag: "busy without status", state: { workshopItems: [], workshopBusy: true }, empty: false,
                  busy: true, busyText: "加载中…", progress: false },
                { tag: "busy with progress",
                  state: { workshopItems: [], workshopBusy: true, workshopStatus: "正在下载 .kstfmod 包…",
                           workshopProgress: 40 },
                  empty: false, busy: true, busyText: "正在下载 .kstfmod 包…", progress: true }
            ]
        }
        function test_emptyBusyAndStatus(data) {
            const dialog = openDialog(data.state)
            const content = dialog.contentItem
            compare(part(content, "workshopDialogEmptyState").visible, data.empty)
            if (data.empty)
                compare(part(content, "workshopDialogEmptyTitle").text, data.title)
            compare(part(content, "workshopDialogBusyOverlay").visible, data.busy)
            if (data.busy) {
                compare(part(content, "workshopDialogBusyText").text, data.busyText)
                compare(part(content, "workshopDialogProgress").visible, data.progress)
            }
        }

        function test_statusLineColour_data() {
            return [
                { tag: "failure", status: "Mod 安装失败：网络错误", alarm: true },
                { tag: "not enough gold", status: "金币不足，可点击充值后重试", alarm: true },
                { tag: "summary", status: "共 3 项 · 已安装 1 个", alarm: false }
            ]
        }
        function test_statusLineColour(data) {
            const dialog = openDialog({ workshopStatus: data.status })
            const line = part(dialog.contentItem, "workshopDialogStatus")
            compare(line.text, data.status)
            compare(line.color, data.alarm ? Qt.color("#FFB8C1") : AppTheme.textMuted)
        }

        function test_controlsFollowBusyAndGame_data() {
            return [
                { tag: "idle", state: {}, tools: true, upload: true, main: [true, true], remove: true },
                { tag: "busy", state: { workshopBusy: true }, tools: false, upload: false, main: [false, false],
                  remove: false },
                { tag: "game running", state: { gameRunning: true }, tools: true, upload: true, main: [false, true],
                  remove: false }
            ]
        }
        function test_controlsFollowBusyAndGame(data) {
            const dialog = openDialog(Object.assign({
                workshopCanUpload: true, workshopNeedsRecharge: true,
                workshopItems: [root.mod({ id: 5, installed: true, localFolder: "/mods/five" }),
                                root.mod({ id: 0, installed: true, localFolder: "/mods/local" })]
            }, data.state))
            // Showing the busy overlay hides the cards, so the state is set after they exist.
            const content = dialog.contentItem
            for (const name of ["workshopDialogFilter", "workshopDialogRefresh", "workshopDialogApply"])
                compare(part(content, name).enabled, data.tools, name)
            compare(part(content, "workshopDialogUpload").enabled, data.upload)
            verify(part(content, "workshopDialogWeb").enabled)
            verify(part(content, "workshopDialogRecharge").enabled)
            verify(part(content, "workshopDialogRecharge").visible)
            const list = cards(dialog)
            compare(list.length, 2)
            compare([part(list[0], "workshopDialogCardPrimary").enabled,
                     part(list[1], "workshopDialogCardPrimary").enabled], data.main)
            compare(part(list[0], "workshopDialogCardDelete").enabled, data.remove)
        }

        function test_uploadNeedsTheRight() {
            const dialog = openDialog({ workshopCanUpload: false })
            verify(!part(dialog.contentItem, "workshopDialogUpload").enabled)
            verify(!part(dialog.contentItem, "workshopDialogRecharge").visible)
        }

        function test_toolbarCalls() {
            const dialog = openDialog()
            const content = dialog.contentItem
            const filter = part(content, "workshopDialogFilter")
            filter.currentIndex = 3
            filter.activated(3)
            filter.activated(3)
            part(content, "workshopDialogRefresh").clicked()
            part(content, "workshopDialogApply").clicked()
            part(content, "workshopDialogWeb").clicked()
            part(content, "workshopDialogRecharge").clicked()
            compare(fakeHarness.launcherCalls(), ["refreshWorkshop:installed", "refreshWorkshop:installed",
                                                  "refreshWorkshop:installed", "applyWorkshopCreator",
                                                  "openWorkshopWebPage", "openRechargePage"])
        }

        function test_cardTexts() {
            const dialog = openDialog({ workshopItems: [
                root.mod({ installed: true, hasUpdate: true, localVersion: "1.0.0", installedAt: "2025-05-01 09:00",
                           isFree: false, priceGold: 25 })
            ] })
            const cell = cards(dialog)[0]
            compare(part(cell, "workshopDialogCardVersion").text, "南岭 · Tarsenn v2.0.0 · 本地 v1.0.0")
            compare(part(cell, "workshopDialogCardUpdate").text, "可更新：v1.0.0 → v2.0.0")
            compare(part(cell, "workshopDialogCardSummary").text, "暂无介绍")
            compare(part(cell, "workshopDialogCardInstalledAt").text, "安装于 2025-05-01 09:00")
            compare(part(cell, "workshopDialogPriceText").text, "25 金币")
            compare(part(cell, "workshopDialogCard").border.color, Qt.color("#80F2B94B"))
            verify(part(cell, "workshopDialogCardPlaceholder").visible)
        }

        function test_cardActions_data() {
            return [
                { tag: "free, not installed: at once", fields: { priceGold: 0 }, confirm: false,
                  calls: ["installWorkshopMod:3|0"] },
                { tag: "local only: its folder", fields: { id: 0, installed: true, localFolder: "/mods/x" },
                  confirm: false, calls: ["openWorkshopModFolder:/mods/x"] },
                { tag: "free, installed: re-download without price",
                  fields: { installed: true, localVersion: "1.5.0" }, confirm: true, title: "重新下载",
                  message: "本地已安装「负荷包」（v1.5.0）。\n\n重新下载将安全覆盖现有文件，是否继续？",
                  calls: ["installWorkshopMod:3|0"] },
                { tag: "paid, not installed: price block",
                  fields: { isFree: false, priceGold: 60 }, confirm: true, title: "购买并安装",
                  message: "下载「负荷包」\n\n确定继续？\n\n价格：60 金币\n"
                           + "已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。",
                  calls: ["installWorkshopMod:3|60"] },
                { tag: "paid, without a price", fields: { isFree: false, priceGold: undefined }, confirm: true,
                  title: "购买并安装",
                  message: "下载「负荷包」\n\n确定继续？\n\n价格：0 金币\n"
                           + "已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。",
                  calls: ["installWorkshopMod:3|0"] },
                { tag: "paid with a decimal price", fields: { isFree: false, priceGold: "12.5" }, confirm: true,
                  title: "购买并安装",
                  message: "下载「负荷包」\n\n确定继续？\n\n价格：12.5 金币\n"
                           + "已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。",
                  calls: ["installWorkshopMod:3|12.5"] }
            ]
        }
        function test_cardActions(data) {
            const dialog = openDialog({ workshopItems: [root.mod(data.fields)] })
            part(cards(dialog)[0], "workshopDialogCardPrimary").clicked()
            const confirm = dialog.actionConfirmDialog
            if (!data.confirm) {
                compare(fakeHarness.launcherCalls(), data.calls)
                verify(!confirm.visible)
                return
            }
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
            compare(confirm.header.titleText, data.title)
            compare(confirm.contentItem.text, data.message)
            confirm.footer.primaryButton.clicked()
            tryVerify(() => !confirm.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), data.calls)
        }

        function test_deleteAsksFirst_data() {
            return [
                { tag: "confirmed", confirm: true, calls: ["deleteWorkshopMod:/mods/three"] },
                { tag: "cancelled", confirm: false, calls: [] }
            ]
        }
        function test_deleteAsksFirst(data) {
            const dialog = openDialog({ workshopItems: [root.mod({ installed: true, localFolder: "/mods/three" })] })
            part(cards(dialog)[0], "workshopDialogCardDelete").clicked()
            const confirm = dialog.actionConfirmDialog
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(confirm.header.titleText, "删除本地 Mod")
            compare(confirm.footer.primaryButton.text, "删除")
            compare(confirm.footer.primaryButton.variant, "danger")
            compare(confirm.contentItem.text,
                    "确定删除本地 Mod「负荷包」？\n\n游戏 Mod 库中将不再显示该包，可稍后重新下载。")
            if (data.confirm)
                mouseClick(confirm.footer.primaryButton)
            else
                mouseClick(confirm.footer.secondaryButton)
            tryVerify(() => !confirm.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), data.calls)
            verify(dialog.visible)
        }

        function test_confirmationWidth_data() {
            return [ { tag: "wide host", w: 1200, width: 480 }, { tag: "narrow host", w: 500, width: 452 } ]
        }
        function test_confirmationWidth(data) {
            host.width = data.w
            const dialog = openDialog({ workshopItems: [root.mod({ installed: true })] })
            dialog.requestDelete(launcher.workshopItems[0])
            const confirm = dialog.actionConfirmDialog
            tryVerify(() => confirm.opened, eventWaitMs)
            compare(confirm.width, data.width)
        }

        function test_uploadSendsTheChosenFile() {
            const dialog = openDialog({ workshopCanUpload: true })
            const files = dialog.uploadFileDialog
            const file = Qt.resolvedUrl("tst_workshopdialog.qml")
            files.selectedFile = file
            files.accepted()
            compare(fakeHarness.launcherCalls(), ["uploadWorkshopMod:" + file])
        }
    }
}
