import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The system requirements dialog: rows and verdict shown from the controller's
// check result, the footer line, the two actions and the geometry rules.
Item {
    id: root
    width: 1024
    height: 768

    Component {
        id: dialogComponent
        SystemRequirementsDialog {
            hostWindow: root.Window.window
        }
    }

    Component {
        id: hostComponent
        Window {
            visible: true
        }
    }

    Component {
        id: hostedDialogComponent
        SystemRequirementsDialog {}
    }

    function row(id, title, status, critical) {
        return { id: id, title: title, value: title + "值", detail: "说明 · 第二项", status: status, critical: critical === true }
    }

    readonly property var checkedRows: [
        row("os", "操作系统", "pass"), row("cpu", "处理器", "warning"), row("memory", "系统内存", "fail", true),
        row("directx", "DirectX 图形能力", "pass"), row("gpu", "图形处理器", "unknown"), row("disk", "安装磁盘", "pass"),
        row("permission", "目录权限", "pass"), row("game_files", "游戏运行文件", "info")
    ]

    TestCase {
        name: "SystemRequirementsDialog"
        when: windowShown

        function init() {
            fakeHarness.setGameContentState({
                environmentItems: [], environmentCanRun: true, environmentStatus: "尚未检测运行环境",
                environmentCheckedAt: "尚未检测", environmentBusy: false, firewallBusy: false, firewallStatus: ""
            })
            fakeHarness.setTranslations("en-US", { "重新检测": "Check again", "处理器": "Processor",
                                                   "检测于 2025-01-01 10:00:00": "Checked 2025-01-01 10:00:00" })
            i18n.setLanguage("zh-CN")
            fakeHarness.clearRecords()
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

        function label(button) {
            return findChild(button, "uiButtonLabel").text
        }

        function cell(dialog, index) {
            const grid = part(dialog, "environmentGrid")
            grid.forceLayout()
            return findChild(grid, "environmentRow_" + index)
        }

        function test_statusVocabulary_data() {
            return [
                { tag: "pass", status: "pass", colour: "success", glyph: "✓" },
                { tag: "warning", status: "warning", colour: "warning", glyph: "!" },
                { tag: "fail", status: "fail", colour: "danger", glyph: "×" },
                { tag: "info", status: "info", colour: "info", glyph: "i" },
                { tag: "unknown", status: "unknown", colour: "textMuted", glyph: "?" },
                { tag: "case matters", status: "PASS", colour: "textMuted", glyph: "?" },
                { tag: "empty", status: "", colour: "textMuted", glyph: "?" }
            ]
        }

        function test_statusVocabulary(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(Qt.colorEqual(dialog.statusColor(data.status), AppTheme[data.colour]))
            compare(dialog.statusIcon(data.status), data.glyph)
        }

        function test_rowsShownInOrderTwoPerLine() {
            fakeHarness.setGameContentState({ environmentItems: root.checkedRows, environmentCanRun: false,
                                              environmentStatus: "发现 1 项运行环境问题" })
            const dialog = openDialog()
            const grid = part(dialog, "environmentGrid")
            compare(grid.count, 8)
            compare(grid.cellWidth, grid.width / 2)
            compare(grid.cellHeight, 112)
            for (let i = 0; i < 4; ++i) {
                const c = cell(dialog, i)
                verify(c, "cell " + i)
                compare(c.x, (i % 2) * grid.cellWidth)
                compare(c.y, Math.floor(i / 2) * 112)
                compare(findChild(c, "environmentRowTitle").text, root.checkedRows[i].title)
            }
            const failed = cell(dialog, 2)
            compare(findChild(failed, "environmentRowValue").text, "系统内存值")
            compare(findChild(failed, "environmentRowDetail").text, "说明 · 第二项")
            compare(findChild(failed, "environmentRowGlyph").text, "×")
            verify(Qt.colorEqual(findChild(failed, "environmentRowGlyph").color, AppTheme.danger))
            const disc = findChild(failed, "environmentRowDisc")
            fuzzyCompare(disc.color.a, 0.12, 0.01)
            fuzzyCompare(disc.color.r, AppTheme.danger.r, 0.01)
            const card = findChild(failed, "environmentRowCard")
            compare(card.width, grid.cellWidth - 10)
            compare(card.height, 102)
        }

        function test_verdict_data() {
            return [
                { tag: "never checked", canRun: true, busy: false, status: "尚未检测运行环境", glyph: "✓", good: true },
                { tag: "checked, can run", canRun: true, busy: false, status: "已满足Kestrafen运行要求", glyph: "✓", good: true },
                { tag: "checked, warnings", canRun: true, busy: false, status: "基本满足运行要求，2 项建议优化", glyph: "✓", good: true },
                { tag: "critical failure", canRun: false, busy: false, status: "发现 1 项运行环境问题", glyph: "!", good: false },
                { tag: "running after a failure keeps the colours", canRun: false, busy: true,
                  status: "正在检测当前运行环境…", glyph: "…", good: false },
                { tag: "running after success", canRun: true, busy: true, status: "正在检测当前运行环境…", glyph: "…", good: true }
            ]
        }

        function test_verdict(data) {
            fakeHarness.setGameContentState({ environmentCanRun: data.canRun, environmentBusy: data.busy,
                                              environmentStatus: data.status, environmentItems: root.checkedRows })
            const dialog = openDialog()
            const colour = data.good ? AppTheme.success : AppTheme.danger
            compare(part(dialog, "environmentVerdictGlyph").text, data.glyph)
            verify(Qt.colorEqual(part(dialog, "environmentVerdictGlyph").color, colour))
            compare(part(dialog, "environmentVerdict").text, data.status)
            verify(Qt.colorEqual(part(dialog, "environmentVerdict").color, colour))
            verify(Qt.colorEqual(part(dialog, "environmentSummary").color, data.good ? "#1235D39A" : "#12F06472"))
            verify(Qt.colorEqual(part(dialog, "environmentSummary").border.color, data.good ? "#4935D39A" : "#49F06472"))
            compare(part(dialog, "environmentHint").text,
                    data.good ? "普通配置建议不会阻止启动；可根据提示降低画质或更新驱动。"
                              : "存在关键问题，请查看红色项目；检测不会擅自修改系统设置。")
            compare(part(dialog, "environmentBusyOverlay").visible, data.busy)
            compare(part(dialog, "environmentGrid").count, 8, "the previous rows stay under the overlay")
            const recheck = part(dialog, "environmentRecheckButton")
            compare(label(recheck), data.busy ? "检测中…" : "重新检测")
            compare(recheck.enabled, !data.busy)
        }

        function test_footerLine_data() {
            return [
                { tag: "check time before any firewall step", firewall: "", text: "检测于 2025-01-01 10:00:00" },
                { tag: "firewall text wins", firewall: "Windows 防火墙未拦截Kestrafen", text: "Windows 防火墙未拦截Kestrafen" }
            ]
        }

        function test_footerLine(data) {
            fakeHarness.setGameContentState({ environmentCheckedAt: "检测于 2025-01-01 10:00:00", firewallStatus: data.firewall })
            const dialog = openDialog()
            compare(part(dialog, "environmentFooterLine").text, data.text)
        }

        function test_actionsCallTheController() {
            const dialog = openDialog()
            mouseClick(part(dialog, "environmentRepairButton"))
            mouseClick(part(dialog, "environmentRecheckButton"))
            compare(fakeHarness.launcherCalls(), ["repairGameFirewall", "checkSystemRequirements"])

            // Each action is independent of the other one's work.
            fakeHarness.clearRecords()
            fakeHarness.setGameContentState({ firewallBusy: true, firewallStatus: "正在检查 Windows 防火墙…" })
            const repair = part(dialog, "environmentRepairButton")
            compare(label(repair), "配置中…")
            verify(!repair.enabled)
            mouseClick(repair)
            mouseClick(part(dialog, "environmentRecheckButton"))
            compare(fakeHarness.launcherCalls(), ["checkSystemRequirements"])
            compare(part(dialog, "environmentFooterLine").text, "正在检查 Windows 防火墙…")
            verify(dialog.visible, "neither action closes the dialog")
        }

        function test_languageChangeRetranslates() {
            fakeHarness.setGameContentState({ environmentItems: root.checkedRows,
                                              environmentCheckedAt: "检测于 2025-01-01 10:00:00" })
            const dialog = openDialog()
            i18n.setLanguage("en-US")
            compare(label(part(dialog, "environmentRecheckButton")), "Check again")
            compare(findChild(cell(dialog, 1), "environmentRowTitle").text, "Processor")
            compare(part(dialog, "environmentFooterLine").text, "Checked 2025-01-01 10:00:00")
        }

        function test_closing() {
            const dialog = openDialog()
            mouseClick(root, 5, 5)
            wait(50)
            verify(dialog.opened, "a click on the dimmed area does not close it")
            mouseClick(part(dialog, "environmentCloseButton"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            mouseClick(part(dialog, "environmentCloseGlyph"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [], "closing starts or stops nothing")
        }

        function test_geometry_data() {
            return [
                { tag: "1024 by 768", w: 1024, h: 768, width: 980, height: 650, x: 22, y: 59 },
                { tag: "900 by 640", w: 900, h: 640, width: 868, height: 612, x: 16, y: 14 },
                { tag: "320 by 260: the floors", w: 320, h: 260, width: 300, height: 240, x: 10, y: 10 }
            ]
        }

        function test_geometry(data) {
            const host = createTemporaryObject(hostComponent, root, { width: data.w, height: data.h })
            tryCompare(host, "width", data.w, eventWaitMs)
            const dialog = createTemporaryObject(hostedDialogComponent, root, { hostWindow: host })
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, data.x)
            compare(dialog.y, data.y)
            host.width = data.w + 100
            const widened = Math.max(300, Math.min(980, data.w + 100 - 32))
            tryCompare(dialog, "width", widened, eventWaitMs)
            tryCompare(dialog, "x", Math.round((data.w + 100 - widened) / 2), eventWaitMs)
        }
    }
}
