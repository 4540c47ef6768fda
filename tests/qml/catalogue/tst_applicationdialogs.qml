import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The catalogue dialogs: the details dialog's fallbacks and uninstall button,
// the uninstall confirmation's button state and its one removal call, and the
// other-applications dialog's busy overlay, empty state and card actions.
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
        id: detailsComponent
        ApplicationDetailsDialog { hostWindow: host }
    }

    Component {
        id: uninstallComponent
        ApplicationUninstallDialog { hostWindow: host }
    }

    Component {
        id: otherAppsComponent
        OtherAppsDialog { hostWindow: host }
    }

    SignalSpy { id: detailsUninstallSpy; signalName: "uninstallRequested" }
    SignalSpy { id: otherDetailsSpy; signalName: "detailsRequested" }
    SignalSpy { id: otherUninstallSpy; signalName: "uninstallRequested" }

    function entry(fields) {
        const base = { appId: "2", displayName: "电网调度实验室", englishName: "GridLab", version: "1.1.0",
                       localVersion: "1.0.0", summary: "调度练习", fullDescription: "完整的调度练习说明",
                       updateNotes: "- 新增接线", enabled: true, maintenance: false, current: false, installed: true,
                       updateAvailable: true, transferring: false, running: false, progress: 0,
                       initials: "电网", stateText: "发现更新", actionText: "更新到 v1.1.0", actionEnabled: true }
        return Object.assign(base, fields || {})
    }

    TestCase {
        name: "ApplicationDialogs"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            i18n.setLanguage("zh-CN")
            fakeHarness.clearRecords()
            host.width = 1200
            host.height = 800
            detailsUninstallSpy.clear()
            otherDetailsSpy.clear()
            otherUninstallSpy.clear()
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
                || findChild(dialog.header, name)
            verify(found, "no " + name)
            return found
        }

        // --- Details ----------------------------------------------------------

        function openDetails(value) {
            const dialog = createTemporaryObject(detailsComponent, root)
            detailsUninstallSpy.target = dialog
            dialog.showApplicationDetails(value)
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function test_detailsFallbacks() {
            const dialog = openDetails(null)
            compare(part(dialog, "applicationDetailsInitials").text, "AP")
            compare(part(dialog, "applicationDetailsTitle").text, "应用详情")
            compare(part(dialog, "applicationDetailsEnglishName").text, "")
            compare(part(dialog, "applicationDetailsId").text, "应用 ID 0")
            compare(part(dialog, "applicationDetailsVersion").text, "版本 v—")
            compare(part(dialog, "applicationDetailsDescription").text, "暂无介绍")
            compare(part(dialog, "applicationDetailsState").text, "")
            verify(!part(dialog, "applicationDetailsUninstall").visible)
        }

        function test_detailsDescription_data() {
            return [
                { tag: "full description", fields: {}, text: "完整的调度练习说明" },
                { tag: "summary when empty", fields: { fullDescription: "" }, text: "调度练习" }
            ]
        }

        function test_detailsDescription(data) {
            const dialog = openDetails(root.entry(data.fields))
            compare(part(dialog, "applicationDetailsDescription").text, data.text)
            compare(part(dialog, "applicationDetailsId").text, "应用 ID 2")
            compare(part(dialog, "applicationDetailsVersion").text, "版本 v1.1.0")
        }

        function test_detailsGeometry_data() {
            return [
                { tag: "large host", w: 1200, h: 800, width: 590, height: 460 },
                { tag: "600 by 480", w: 600, h: 480, width: 536, height: 416 }
            ]
        }

        function test_detailsGeometry(data) {
            host.width = data.w
            host.height = data.h
            const dialog = openDetails(root.entry())
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, Math.round((data.w - data.width) / 2))
            compare(dialog.y, Math.round((data.h - data.height) / 2))
        }

        function test_detailsUninstallButton_data() {
            return [
                { tag: "installed", fields: {}, busy: false, visible: true, enabled: true },
                { tag: "installed while busy", fields: {}, busy: true, visible: true, enabled: false },
                { tag: "the game", fields: { current: true }, busy: false, visible: false },
                { tag: "not installed", fields: { installed: false }, busy: false, visible: false }
            ]
        }

        function test_detailsUninstallButton(data) {
            fakeHarness.setCatalogueState({ applicationsBusy: data.busy })
            const dialog = openDetails(root.entry(data.fields))
            const button = part(dialog, "applicationDetailsUninstall")
            compare(button.visible, data.visible)
            if (data.visible)
                compare(button.enabled, data.enabled)
        }

        function test_detailsUninstallClosesAndForwards() {
            const application = root.entry()
            const dialog = openDetails(application)
            // The busy flag is followed live.
            fakeHarness.setCatalogueState({ applicationsBusy: true })
            verify(!part(dialog, "applicationDetailsUninstall").enabled)
            fakeHarness.setCatalogueState({ applicationsBusy: false })
            mouseClick(part(dialog, "applicationDetailsUninstall"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(detailsUninstallSpy.count, 1)
            compare(detailsUninstallSpy.signalArguments[0][0].englishName, "GridLab")
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_detailsClosesOnEscapeOnly() {
            const dialog = openDetails(root.entry())
            mouseClick(root, 5, 5)
            verify(dialog.opened, "a click outside keeps it open")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        // --- Uninstall confirmation ------------------------------------------

        function openUninstall(value) {
            const dialog = createTemporaryObject(uninstallComponent, root)
            dialog.showApplication(value)
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function test_uninstallConfirmState_data() {
            return [
                { tag: "null", value: null, busy: false, enabled: false, question: "确定卸载「」？" },
                { tag: "installed", value: root.entry(), busy: false, enabled: true,
                  question: "确定卸载「电网调度实验室」？" },
                { tag: "installed while busy", value: root.entry(), busy: true, enabled: false,
                  question: "确定卸载「电网调度实验室」？" },
                { tag: "the game", value: root.entry({ current: true }), busy: false, enabled: false,
                  question: "确定卸载「电网调度实验室」？" },
                { tag: "not installed", value: root.entry({ installed: false }), busy: false, enabled: false,
                  question: "确定卸载「电网调度实验室」？" },
                { tag: "english name only", value: root.entry({ displayName: "" }), busy: false, enabled: true,
                  question: "确定卸载「GridLab」？" }
            ]
        }

        function test_uninstallConfirmState(data) {
            fakeHarness.setCatalogueState({ applicationsBusy: data.busy })
            const dialog = openUninstall(data.value)
            compare(dialog.footer.primaryButton.enabled, data.enabled)
            verify(dialog.footer.secondaryButton.enabled)
            compare(part(dialog, "applicationUninstallQuestion").text, data.question)
        }

        function test_uninstallFollowsBusy() {
            const dialog = openUninstall(root.entry())
            verify(dialog.footer.primaryButton.enabled)
            fakeHarness.setCatalogueState({ applicationsBusy: true })
            verify(!dialog.footer.primaryButton.enabled)
            fakeHarness.setCatalogueState({ applicationsBusy: false })
            verify(dialog.footer.primaryButton.enabled)
        }

        function test_uninstallConfirmCallsOnce() {
            const dialog = openUninstall(root.entry())
            mouseClick(dialog.footer.primaryButton)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["uninstallCatalogApplication:GridLab"])
            compare(dialog.application.englishName, undefined, "the entry is forgotten")
            // Reopened for another entry, only that entry shows.
            dialog.showApplication(root.entry({ englishName: "CityCase", displayName: "城市案例" }))
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(part(dialog, "applicationUninstallQuestion").text, "确定卸载「城市案例」？")
        }

        function test_uninstallCancelRemovesNothing() {
            const dialog = openUninstall(root.entry())
            mouseClick(dialog.footer.secondaryButton)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
            compare(dialog.application.englishName, undefined)
        }

        function test_uninstallWidth_data() {
            return [
                { tag: "narrow", w: 500, width: 452 },
                { tag: "548", w: 548, width: 500 },
                { tag: "wide", w: 1200, width: 500 }
            ]
        }

        function test_uninstallWidth(data) {
            host.width = data.w
            const dialog = openUninstall(root.entry())
            compare(dialog.width, data.width)
        }

        // --- Other applications ---------------------------------------------

        function openOtherApps(state) {
            fakeHarness.setCatalogueState(state || {})
            const dialog = createTemporaryObject(otherAppsComponent, root)
            otherDetailsSpy.target = dialog
            otherUninstallSpy.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            named(dialog.contentItem, "otherAppsGrid").forceLayout()
            return dialog
        }

        function test_otherAppsStates_data() {
            return [
                { tag: "empty and idle", apps: [], busy: false, progress: 0, transfer: "",
                  empty: true, overlay: false },
                { tag: "empty and busy", apps: [], busy: true, progress: 0, transfer: "",
                  empty: false, overlay: true, busyText: "正在同步原启动器应用目录…", bar: false },
                { tag: "busy at 37", apps: [root.entry()], busy: true, progress: 37, transfer: "正在下载 GridLab",
                  empty: false, overlay: true, busyText: "正在下载 GridLab", bar: true, percent: "37%" }
            ]
        }

        function test_otherAppsStates(data) {
            const dialog = openOtherApps({ otherApplications: data.apps, applicationsBusy: data.busy,
                                           applicationProgress: data.progress,
                                           applicationTransferText: data.transfer })
            compare(part(dialog, "otherAppsEmptyState").visible, data.empty)
            compare(part(dialog, "otherAppsBusyOverlay").visible, data.overlay)
            const refresh = part(dialog, "otherAppsRefresh")
            compare(refresh.enabled, !data.busy)
            compare(refresh.text, data.busy ? "同步中…" : "刷新目录")
            if (data.overlay) {
                compare(part(dialog, "otherAppsBusyText").text, data.busyText)
                compare(part(dialog, "otherAppsBusyProgress").visible, data.bar)
                compare(part(dialog, "otherAppsBusyPercent").visible, data.bar)
                if (data.bar) {
                    compare(part(dialog, "otherAppsBusyProgress").value, data.progress)
                    compare(part(dialog, "otherAppsBusyPercent").text, data.percent)
                }
            }
        }

        function test_otherAppsCard_data() {
            return [
                { tag: "update", fields: {}, glyph: "↻", variant: "secondary", uninstall: true,
                  line: "本地 v1.0.0  /  最新 v1.1.0" },
                { tag: "start", fields: { actionText: "启动" }, glyph: "▷", variant: "primary", uninstall: true,
                  line: "本地 v1.0.0  /  最新 v1.1.0" },
                { tag: "download", fields: { installed: false, actionText: "下载", version: "" }, glyph: "⇩",
                  variant: "secondary", uninstall: false, line: "最新版本 v—" },
                { tag: "unknown versions", fields: { localVersion: "", version: "" }, glyph: "↻",
                  variant: "secondary", uninstall: true, line: "本地 v未知  /  最新 v—" },
                { tag: "the game", fields: { current: true, englishName: "GridLab", actionText: "返回Kestrafen" },
                  glyph: "←", variant: "primary", uninstall: false, line: "本地 v1.0.0  /  最新 v1.1.0" }
            ]
        }

        function test_otherAppsCard(data) {
            const dialog = openOtherApps({ otherApplications: [root.entry(data.fields)] })
            const action = part(dialog, "otherAppsAction_GridLab")
            compare(action.iconText, data.glyph)
            compare(action.variant, data.variant)
            compare(part(dialog, "otherAppsUninstall_GridLab").visible, data.uninstall)
            compare(part(dialog, "otherAppsVersion").text, data.line)
        }

        function test_otherAppsActions() {
            const dialog = openOtherApps({ otherApplications: [root.entry()] })
            mouseClick(part(dialog, "otherAppsAction_GridLab"))
            compare(fakeHarness.launcherCalls(), ["applicationPrimaryAction:GridLab"])
            verify(dialog.opened, "stays open while the controller works")
            mouseClick(part(dialog, "otherAppsDetails_GridLab"))
            compare(otherDetailsSpy.count, 1)
            mouseClick(part(dialog, "otherAppsUninstall_GridLab"))
            compare(otherUninstallSpy.count, 1)
            compare(otherUninstallSpy.signalArguments[0][0].englishName, "GridLab")
        }

        function test_otherAppsCurrentActionCloses() {
            const dialog = openOtherApps({ otherApplications: [root.entry({ current: true,
                                                                            actionText: "返回Kestrafen" })] })
            mouseClick(part(dialog, "otherAppsAction_GridLab"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_otherAppsBadgeWidth_data() {
            return [
                { tag: "short", label: 10, width: 54 },
                { tag: "medium", label: 60, width: 76 },
                { tag: "long", label: 300, width: 124 }
            ]
        }

        function test_otherAppsBadgeWidth(data) {
            const dialog = createTemporaryObject(otherAppsComponent, root)
            compare(dialog.badgeWidth(data.label), data.width)
        }

        function test_otherAppsGeometry_data() {
            return [
                { tag: "large", w: 1200, h: 800, width: 1080, height: 700, columns: 3 },
                { tag: "narrow", w: 1000, h: 700, width: 968, height: 672, columns: 2 },
                { tag: "short", w: 1200, h: 250, width: 1080, height: 240, columns: 3 }
            ]
        }

        function test_otherAppsGeometry(data) {
            host.width = data.w
            host.height = data.h
            const dialog = openOtherApps({})
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            const grid = part(dialog, "otherAppsGrid")
            tryCompare(grid, "width", data.width - 72, eventWaitMs)
            compare(Math.round(grid.width / grid.cellWidth), data.columns)
        }
    }
}
