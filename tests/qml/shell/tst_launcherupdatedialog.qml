import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 1100
    height: 800

    // Stands in for the main window, smaller than the overlay, so the dialog
    // is seen to size and centre on its host rather than on the overlay.
    QtObject {
        id: host
        property real width: 1024
        property real height: 768
    }

    Component {
        id: dialogComponent
        LauncherUpdateDialog {
            hostWindow: host
        }
    }

    TestCase {
        id: testCase
        name: "LauncherUpdateDialog"
        when: windowShown

        property var dialog: null

        function init() {
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            host.width = 1024
            host.height = 768
            fakeHarness.setLauncherUpdate({ latestVersion: "3.4.0", status: "发现启动器新版本 v3.4.0" })
            dialog = createTemporaryObject(dialogComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
        }

        function cleanup() {
            if (dialog)
                dialog.close()
            dialog = null
        }

        function part(name) {
            const item = findChild(dialog.contentItem, name)
            verify(item !== null, name + " exists")
            return item
        }

        function labelOf(button) {
            return findChild(button, "uiButtonLabel").text
        }

        function withState(state) {
            const full = { latestVersion: "3.4.0", status: "发现启动器新版本 v3.4.0" }
            for (const key in state)
                full[key] = state[key]
            fakeHarness.setLauncherUpdate(full)
            // The kind of install never changes while the program runs: a
            // packaged one has the dialog made for it from the start.
            if (full.packaged === true) {
                dialog.close()
                dialog = createTemporaryObject(dialogComponent, root)
                dialog.open()
                tryCompare(dialog, "opened", true, eventWaitMs)
                verify(dialog.packaged)
            }
        }

        // The buttons, badge, close button, progress bar and colours for every
        // combination of the controller's update state, changed while open.
        function test_stateTable_data() {
            return [
                { tag: "available", state: {},
                  primary: "下载并安装", primaryEnabled: true, secondary: "稍后", secondaryEnabled: true,
                  closeShown: true, progress: false },
                { tag: "downloading 37 percent", state: { downloading: true, progress: 37 },
                  primary: "启动器更新 37%", primaryEnabled: false, secondary: "取消下载", secondaryEnabled: true,
                  closeShown: true, progress: true },
                { tag: "extracting", state: { extracting: true, progress: 100 },
                  primary: "正在准备…", primaryEnabled: false, secondary: "稍后", secondaryEnabled: false,
                  closeShown: true, progress: true },
                { tag: "ready", state: { ready: true, progress: 100 },
                  primary: "重启并安装", primaryEnabled: true, secondary: "稍后", secondaryEnabled: true,
                  closeShown: true, progress: true },
                { tag: "extracting wins over ready for the buttons", state: { ready: true, extracting: true },
                  primary: "重启并安装", primaryEnabled: false, secondary: "稍后", secondaryEnabled: false,
                  closeShown: true, progress: true },
                { tag: "mandatory", state: { mandatory: true },
                  primary: "下载并安装", primaryEnabled: true, secondary: "稍后", secondaryEnabled: false,
                  closeShown: false, progress: false },
                { tag: "mandatory, downloading", state: { mandatory: true, downloading: true, progress: 5 },
                  primary: "启动器更新 5%", primaryEnabled: false, secondary: "取消下载", secondaryEnabled: true,
                  closeShown: false, progress: true },
                { tag: "mandatory, extracting", state: { mandatory: true, extracting: true },
                  primary: "正在准备…", primaryEnabled: false, secondary: "稍后", secondaryEnabled: false,
                  closeShown: false, progress: true },
                { tag: "mandatory, ready", state: { mandatory: true, ready: true, progress: 100 },
                  primary: "重启并安装", primaryEnabled: true, secondary: "稍后", secondaryEnabled: false,
                  closeShown: false, progress: true },
                { tag: "packaged", state: { packaged: true },
                  primary: null, secondary: "稍后", secondaryEnabled: true, closeShown: true, progress: false },
                { tag: "mandatory, packaged", state: { mandatory: true, packaged: true },
                  primary: null, secondary: "稍后", secondaryEnabled: true, closeShown: false, progress: false },
                { tag: "mandatory, packaged, extracting", state: { mandatory: true, packaged: true, extracting: true },
                  primary: null, secondary: "稍后", secondaryEnabled: false, closeShown: false, progress: true }
            ]
        }

        function test_stateTable(data) {
            withState(data.state)
            const mandatory = data.state.mandatory === true
            const primary = part("launcherUpdatePrimaryButton")
            const secondary = part("launcherUpdateSecondaryButton")
            if (data.primary === null) {
                compare(primary.visible, false, "a packaged install cannot update itself")
            } else {
                compare(primary.visible, true)
                compare(labelOf(primary), data.primary)
                compare(primary.enabled, data.primaryEnabled)
            }
            compare(labelOf(secondary), data.secondary)
            compare(secondary.enabled, data.secondaryEnabled)
            compare(part("launcherUpdateCloseButton").visible, data.closeShown)
            compare(part("launcherUpdateMandatoryBadge").visible, mandatory)
            compare(part("launcherUpdateProgressBar").visible, data.progress)
            compare(part("launcherUpdateProgressBar").value, data.state.progress === undefined ? 0 : data.state.progress)
            compare(dialog.closePolicy, mandatory ? Popup.NoAutoClose : Popup.CloseOnEscape)
            verify(Qt.colorEqual(dialog.background.border.color, mandatory ? AppTheme.warning : AppTheme.borderStrong))
            verify(Qt.colorEqual(part("launcherUpdateStatus").color, mandatory ? AppTheme.warning : AppTheme.textMuted))
            compare(part("launcherUpdateFooterNote").text.indexOf("MSIX") >= 0, data.state.packaged === true)
        }

        // What a click does in each state; the dialog closes only by "稍后"
        // and the header button, never by a click that hands work over.
        function test_clicks_data() {
            return [
                { tag: "download", state: {}, button: "launcherUpdatePrimaryButton",
                  calls: ["downloadLauncherUpdate"], staysOpen: true },
                { tag: "install when ready", state: { ready: true, progress: 100 }, button: "launcherUpdatePrimaryButton",
                  calls: ["installLauncherUpdate"], staysOpen: true },
                { tag: "mandatory: only the way forward", state: { mandatory: true }, button: "launcherUpdatePrimaryButton",
                  calls: ["downloadLauncherUpdate"], staysOpen: true },
                { tag: "cancel the download", state: { downloading: true, progress: 40 }, button: "launcherUpdateSecondaryButton",
                  calls: ["cancelLauncherUpdate"], staysOpen: true },
                { tag: "mandatory download can be cancelled", state: { mandatory: true, downloading: true },
                  button: "launcherUpdateSecondaryButton", calls: ["cancelLauncherUpdate"], staysOpen: true },
                { tag: "later", state: {}, button: "launcherUpdateSecondaryButton", calls: [], staysOpen: false },
                { tag: "later when ready", state: { ready: true }, button: "launcherUpdateSecondaryButton",
                  calls: [], staysOpen: false },
                { tag: "later on a mandatory packaged install", state: { mandatory: true, packaged: true },
                  button: "launcherUpdateSecondaryButton", calls: [], staysOpen: false },
                { tag: "later is disabled when mandatory", state: { mandatory: true },
                  button: "launcherUpdateSecondaryButton", calls: [], staysOpen: true },
                { tag: "nothing while downloading", state: { downloading: true }, button: "launcherUpdatePrimaryButton",
                  calls: [], staysOpen: true },
                { tag: "nothing while extracting", state: { extracting: true, ready: true },
                  button: "launcherUpdatePrimaryButton", calls: [], staysOpen: true },
                { tag: "header close", state: {}, button: "launcherUpdateCloseButton", calls: [], staysOpen: false }
            ]
        }

        function test_clicks(data) {
            withState(data.state)
            fakeHarness.clearRecords()
            waitForRendering(dialog.contentItem, eventWaitMs)
            mouseClick(part(data.button))
            compare(fakeHarness.launcherCalls(), data.calls)
            if (data.staysOpen) {
                wait(50)
                compare(dialog.opened, true)
            } else {
                tryCompare(dialog, "visible", false, eventWaitMs)
            }
        }

        function test_escapeAndPressOutside_data() {
            return [
                { tag: "not mandatory", state: {}, escapeCloses: true },
                { tag: "mandatory", state: { mandatory: true }, escapeCloses: false },
                { tag: "mandatory, packaged", state: { mandatory: true, packaged: true }, escapeCloses: false }
            ]
        }

        function test_escapeAndPressOutside(data) {
            withState(data.state)
            mouseClick(root, 4, 4)
            wait(50)
            compare(dialog.opened, true, "a press outside never closes it")
            keyClick(Qt.Key_Escape)
            if (data.escapeCloses) {
                tryCompare(dialog, "visible", false, eventWaitMs)
            } else {
                wait(50)
                compare(dialog.opened, true)
            }
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_closingDuringDownloadCancelsNothing() {
            withState({ downloading: true, progress: 12 })
            mouseClick(part("launcherUpdateCloseButton"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [], "the download goes on; the footer shows it")
        }

        function test_followsTheUpdateThroughItsSteps() {
            const primary = part("launcherUpdatePrimaryButton")
            const secondary = part("launcherUpdateSecondaryButton")
            const steps = [
                [{}, "下载并安装", "稍后"],
                [{ downloading: true, progress: 0 }, "启动器更新 0%", "取消下载"],
                [{ downloading: true, progress: 64 }, "启动器更新 64%", "取消下载"],
                [{ extracting: true, progress: 100 }, "正在准备…", "稍后"],
                [{ ready: true, progress: 100 }, "重启并安装", "稍后"],
                // A cancelled or failed download leaves the update offered again.
                [{ status: "启动器更新下载已取消" }, "下载并安装", "稍后"]
            ]
            for (const [state, primaryText, secondaryText] of steps) {
                withState(state)
                compare(labelOf(primary), primaryText)
                compare(labelOf(secondary), secondaryText)
            }
            compare(part("launcherUpdateStatus").text, "启动器更新下载已取消")
        }

        function test_texts() {
            fakeHarness.setTranslations("en-US", {
                "发现 Tarsenn 新版本 v%1": "Tarsenn v%1 is available",
                "启动器更新 %1%": "Launcher update %1%",
                "启动器功能与稳定性更新": "Launcher features and stability",
                "暂无更新说明": "No release notes",
                "启动器更新下载失败：超时": "Download failed: timed out",
                "稳定版": "Stable release"
            })
            i18n.setLanguage("en-US")
            withState({ latestVersion: "3.4.0", title: "", description: "", publishedAt: "2025-03-02 10:00",
                        status: "启动器更新下载失败：超时", downloading: true, progress: 37 })
            compare(part("launcherUpdateHeadline").text, "Tarsenn v3.4.0 is available")
            compare(labelOf(part("launcherUpdatePrimaryButton")), "Launcher update 37%",
                    "the number goes into the translated text")
            compare(part("launcherUpdateReleaseTitle").text, "Launcher features and stability")
            compare(part("launcherUpdatePublishedAt").text, "2025-03-02 10:00")
            verify(part("launcherUpdateNotes").text.indexOf("No release notes") >= 0)
            compare(part("launcherUpdateStatus").text, "Download failed: timed out")

            // The platform's own title is not translated; a version that looks
            // like a replacement pattern is put in as it is.
            withState({ latestVersion: "3.4.0-$&", title: "稳定版", description: "**重要**修复" })
            compare(part("launcherUpdateHeadline").text, "Tarsenn v3.4.0-$& is available")
            compare(part("launcherUpdateReleaseTitle").text, "稳定版")
            compare(part("launcherUpdateReleaseTitle").textFormat, Text.PlainText)
            verify(part("launcherUpdateNotes").text.indexOf("重要") >= 0)
            compare(part("launcherUpdateNotes").textFormat, Text.MarkdownText)
        }

        function test_sizeAndPlace_data() {
            return [
                { tag: "roomy host", hostWidth: 1024, hostHeight: 768, width: 650, height: 430, x: 187, y: 169 },
                { tag: "small host", hostWidth: 601, hostHeight: 401, width: 569, height: 373, x: 16, y: 14 },
                { tag: "tiny host keeps the floor", hostWidth: 200, hostHeight: 150, width: 300, height: 240 }
            ]
        }

        function test_sizeAndPlace(data) {
            host.width = data.hostWidth
            host.height = data.hostHeight
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            if (data.x !== undefined) {
                compare(dialog.x, data.x)
                compare(dialog.y, data.y)
            }
            compare(dialog.modal, true)
            compare(dialog.parent, Overlay.overlay)
        }

        function test_longNotesScrollInsideTheDialog() {
            let notes = ""
            for (let i = 0; i < 60; ++i)
                notes += "- 第 " + i + " 条更新说明\n"
            withState({ description: notes, downloading: true, progress: 10 })
            waitForRendering(dialog.contentItem, eventWaitMs)
            const view = part("launcherUpdateNotesView")
            verify(view.contentHeight > view.height, "the notes are longer than their view")
            const status = part("launcherUpdateStatus")
            const statusBottom = status.mapToItem(dialog.contentItem, 0, status.height).y
            verify(statusBottom <= dialog.availableHeight, "the status line stays inside the dialog")
            verify(part("launcherUpdatePrimaryButton").mapToItem(dialog.contentItem, 0, 0).y < dialog.availableHeight)
        }
    }
}
