import QtQuick
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The footer strip of the real main window: which items of the information
// row show at which row widths, the transfer area, and the buttons with the
// dialogs and requests they lead to.
Item {
    id: root
    width: 200
    height: 200

    MainWindowCase {
        name: "Footer"

        // The window the footer lives in, at a width on either side of the
        // compact breakpoint.
        function footerOf(state, compact) {
            const window = createMain(state)
            sizeWindow(window, compact === true ? 1024 : 1280, 800)
            verify(window.compactWidth === (compact === true))
            return named(window, "launcherFooter")
        }

        // Gives the information row exactly this width: the strip is let go of
        // the window's edges and sized to the row plus its margins and buttons.
        function rowWidth(footer, width) {
            const actions = named(footer, "launcherFooterActions")
            const info = named(footer, "launcherFooterInfo")
            footer.anchors.left = undefined
            footer.anchors.right = undefined
            // The action group may still be settling after a state change.
            tryVerify(function() {
                footer.width = width + 22 + 20 + 16 + actions.width
                return Math.abs(info.width - width) < 0.5
            }, eventWaitMs, "row width " + info.width)
        }

        function test_informationRow_data() {
            const lists = { lumvexLocalApplications: [{}, {}], lumvexCloudResources: [{}, {}, {}] }
            return [
                { tag: "250 hides the environment", row: 250, signedIn: true, page: 0,
                  env: false, notice: false, versions: false, cloud: false },
                { tag: "251 shows the environment", row: 251, signedIn: true, page: 0,
                  env: true, notice: false, versions: false, cloud: false },
                { tag: "400 hides the notice", row: 400, signedIn: true, page: 0,
                  env: true, notice: false, versions: false, cloud: false },
                { tag: "401 shows the notice", row: 401, signedIn: true, page: 0,
                  env: true, notice: true, versions: false, cloud: false },
                { tag: "compact window never shows the notice", row: 700, signedIn: true, page: 0, compact: true,
                  env: true, notice: false, versions: false, cloud: false },
                { tag: "700 on home hides the versions", row: 700, signedIn: true, page: 0,
                  env: true, notice: true, versions: false, cloud: false },
                { tag: "800 hides the versions", row: 800, signedIn: true, page: 0,
                  env: true, notice: true, versions: false, cloud: false },
                { tag: "801 shows the versions", row: 801, signedIn: true, page: 0,
                  env: true, notice: true, versions: true, cloud: false },
                { tag: "600 on the Lumvex page hides the cloud count", row: 600, signedIn: true, page: 3,
                  env: true, notice: true, versions: false, cloud: false, lists: lists },
                { tag: "700 on the Lumvex page", row: 700, signedIn: true, page: 3,
                  env: true, notice: true, versions: false, cloud: true, lists: lists },
                { tag: "wide on the Lumvex page never shows versions", row: 1000, signedIn: true, page: 3,
                  env: true, notice: true, versions: false, cloud: true, lists: lists },
                { tag: "signed out", row: 900, signedIn: false, page: 0,
                  env: false, notice: true, versions: false, cloud: false }
            ]
        }

        function test_informationRow(data) {
            const state = { loggedIn: data.signedIn, localVersion: "1.2.0", latestVersion: "" }
            if (data.lists)
                Object.assign(state, data.lists)
            const footer = footerOf(state, data.compact)
            footer.Window.window.currentPage = data.page
            rowWidth(footer, data.row)
            compare(named(footer, "footerEnvironmentLine").visible, data.env)
            compare(named(footer, "footerVersionLabel").visible, true)
            compare(named(footer, "footerVersionLabel").text, "Tarsenn 3.3.64")
            compare(named(footer, "footerNotice").visible, data.notice)
            compare(named(footer, "footerSpacer").visible, !data.notice)
            compare(named(footer, "footerGameVersions").visible, data.versions)
            compare(named(footer, "footerCloudCount").visible, data.cloud)
            if (data.page === 3) {
                compare(named(footer, "footerEnvironmentLine").text, "● 本地资源： 2 个应用")
                compare(named(footer, "footerCloudCount").text, "│  云资源： 3 个应用")
            } else {
                compare(named(footer, "footerEnvironmentLine").text, "● 本地环境正常")
            }
        }

        // A longer environment line gives way before the version would be cut;
        // the version is cut only when the row cannot hold it alone.
        function test_versionStaysWhole_data() {
            return [250, 251, 260, 280, 300, 330, 360, 400, 401, 500].map(row => ({ tag: "row " + row, row: row }))
        }

        function test_versionStaysWhole(data) {
            fakeHarness.setTranslations("ru-RU", { "● 本地环境正常": "● Локальная среда в полном порядке" })
            fakeHarness.setCurrentLanguage("ru-RU")
            fakeHarness.bumpRevision()
            const footer = footerOf({ loggedIn: true })
            rowWidth(footer, data.row)
            const version = named(footer, "footerVersionLabel")
            const environment = named(footer, "footerEnvironmentLine")
            compare(version.truncated, false)
            compare(version.width >= version.implicitWidth, true)
            if (environment.visible)
                verify(environment.x + environment.width <= version.x, "the environment line overlaps the version")
            compare(environment.visible,
                    data.row > 250 && data.row >= environment.implicitWidth + 16 + version.implicitWidth)
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        function test_versionCutShowsWholeOnHover() {
            const footer = footerOf({ loggedIn: false })
            rowWidth(footer, 40)
            const version = named(footer, "footerVersionLabel")
            verify(version.truncated)
            verify(findChild(version, "elidedText"))
            // The tip is made by the hover that wants it.
            compare(findChild(version, "elidedTextToolTip"), null)
            mouseMove(version, 5, version.height / 2)
            tryVerify(function() { return findChild(version, "elidedTextToolTip") }, eventWaitMs)
            const tip = findChild(version, "elidedTextToolTip")
            tryCompare(tip, "visible", true, eventWaitMs)
            compare(tip.text, "Tarsenn 3.3.64")
            // Off the label the tip goes, and no open tip is left to take the
            // next test's first click.
            const content = footer.Window.window.contentItem
            mouseMove(content, content.width / 2, content.height / 2)
            tryCompare(tip, "visible", false, eventWaitMs)
        }

        function test_gameVersionsText_data() {
            return [
                { tag: "both known", local: "1.2.0", latest: "1.3.0", text: "本地 v1.2.0  │  最新 v1.3.0" },
                { tag: "not installed", local: "", latest: "1.3.0", text: "本地 未安装  │  最新 v1.3.0" },
                { tag: "still checking", local: "1.2.0", latest: "", text: "本地 v1.2.0  │  最新 检查中" }
            ]
        }

        function test_gameVersionsText(data) {
            const footer = footerOf({ loggedIn: true, localVersion: data.local, latestVersion: data.latest })
            compare(named(footer, "footerGameVersions").text, data.text)
        }

        function test_transferArea_data() {
            return [
                { tag: "no transfer", state: { progressVisible: false }, info: true, transfer: false },
                { tag: "transfer without a file", state: { progressVisible: true, transferText: "正在下载游戏…", downloadProgress: 35 },
                  info: false, transfer: true, fileLine: false, statusLine: true },
                { tag: "transfer of a named file", state: { progressVisible: true, transferText: "正在更新…",
                  gameFileDownloadPath: "Data/level.pak", gameFileDownloadDetail: "50% · 1 MB / 2 MB", downloadProgress: 50 },
                  info: false, transfer: true, fileLine: true, statusLine: false }
            ]
        }

        function test_transferArea(data) {
            const footer = footerOf(Object.assign({ loggedIn: true }, data.state))
            compare(named(footer, "launcherFooterInfo").visible, data.info)
            compare(named(footer, "launcherGameTransfer").visible, data.transfer)
            if (!data.transfer)
                return
            compare(footer.footerFileDetails.visible, data.fileLine)
            compare(named(footer, "footerTransferText").visible, data.statusLine)
            compare(named(footer, "footerProgressBar").value, data.state.downloadProgress)
            if (data.fileLine) {
                compare(footer.footerFileDetails.filePath, "Data/level.pak")
                compare(footer.footerFileDetails.progressText, "50% · 1 MB / 2 MB")
            } else {
                compare(named(footer, "footerTransferText").text, data.state.transferText)
            }
        }

        function test_buttons_data() {
            return [
                { tag: "signed out", state: { loggedIn: false, testerRewardsEnabled: true }, testers: false, history: false },
                { tag: "signed in without tester rewards", state: { loggedIn: true, testerRewardsEnabled: false },
                  testers: false, history: true },
                { tag: "signed in with tester rewards", state: { loggedIn: true, testerRewardsEnabled: true },
                  testers: true, history: true }
            ]
        }

        function test_buttons(data) {
            const footer = footerOf(data.state)
            const window = footer.Window.window
            // Made on first use; the window puts up none of them by itself here.
            window.launcherUpdatePromptShown = true
            const testers = named(footer, "playerTestersFooterButton")
            const history = named(footer, "footerVersionHistoryButton")
            const update = named(footer, "footerLauncherUpdateButton")
            // Buttons that just appeared take their place at the next polish.
            tryVerify(function() { return !data.history || history.width > 0 }, eventWaitMs)
            wait(20)
            compare(testers.visible, data.testers)
            compare(history.visible, data.history)
            verify(update.visible)
            fakeHarness.clearRecords()
            // With no update known, the button asks for a check.
            mouseClick(update)
            compare(fakeHarness.launcherCalls(), ["checkLauncherUpdate"])
            for (const button of [{ item: testers, shown: data.testers, dialog: "playerTestersDialog" },
                                  { item: history, shown: data.history, dialog: "versionHistoryDialog" }]) {
                if (!button.shown)
                    continue
                mouseClick(button.item)
                const dialog = named(window, button.dialog)
                tryVerify(function() { return dialog.opened }, eventWaitMs, button.dialog)
                dialog.close()
                tryVerify(function() { return !dialog.visible }, eventWaitMs)
            }
        }

        function test_updateButtonLook_data() {
            return [
                { tag: "nothing known", state: {}, variant: "ghost", enabled: true, width: 182 },
                { tag: "available", state: { launcherUpdateAvailable: true }, variant: "primary", enabled: true, width: 182 },
                { tag: "ready", state: { launcherUpdateReady: true }, variant: "primary", enabled: true, width: 182 },
                { tag: "extracting", state: { launcherUpdateExtracting: true }, variant: "ghost", enabled: false, width: 182 },
                { tag: "compact window", state: {}, compact: true, variant: "ghost", enabled: true, width: 150 }
            ]
        }

        function test_updateButtonLook(data) {
            const footer = footerOf(data.state, data.compact)
            const update = named(footer, "footerLauncherUpdateButton")
            compare(update.variant, data.variant)
            compare(update.enabled, data.enabled)
            tryCompare(update, "width", Math.max(data.width, update.implicitWidth), eventWaitMs)
        }

        function test_heightFollowsTheWindow() {
            const footer = footerOf({})
            const window = footer.Window.window
            compare(footer.height, 50)
            sizeWindow(window, 1280, AppTheme.compactHeightBreakpoint - 1)
            verify(window.compactHeight)
            compare(footer.height, 40)
        }
    }
}
