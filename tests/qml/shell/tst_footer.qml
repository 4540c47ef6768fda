import QtQuick
import QtTest
import KestrafenLauncher

// The footer strip on its own, under a stand-in window: which items of the
// information row show at which row widths, the transfer area and the
// buttons.
Item {
    id: root
    width: 1600
    height: 200

    // What the footer reads of the main window.
    Item {
        id: window
        property bool compactWidth: false
        property bool compactHeight: false
        property int currentPage: 0
        property color textMuted: "#8299A3"
        property int updateActions: 0
        function launcherUpdateButtonText() { return "检查启动器更新" }
        function handleLauncherUpdateAction() { updateActions++ }
        function dialogNamed(name) {
            return { playerTestersDialog: playerTestersDialog, versionHistoryDialog: versionHistoryDialog }[name]
        }
    }
    Item {
        id: playerTestersDialog
        property int opened: 0
        function open() { opened++ }
    }
    Item {
        id: versionHistoryDialog
        property int opened: 0
        function open() { opened++ }
    }

    LauncherFooter {
        id: footer
        y: 20
        width: 1200
    }

    TestCase {
        name: "Footer"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            // Each test starts from the strip's own width, whatever the one before set.
            footer.width = 1200
            window.compactWidth = false
            window.compactHeight = false
            window.currentPage = 0
            window.updateActions = 0
            playerTestersDialog.opened = 0
            versionHistoryDialog.opened = 0
        }

        function named(name) {
            const found = findChild(footer, name)
            verify(found, "no object named " + name)
            return found
        }

        // Gives the information row exactly this width.
        function rowWidth(width) {
            const actions = named("launcherFooterActions")
            const info = named("launcherFooterInfo")
            // The action group may still be settling after a state change.
            tryVerify(function() {
                footer.width = width + 22 + 20 + 16 + actions.width
                return Math.abs(info.width - width) < 0.5
            }, 2000, "row width " + info.width)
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
            fakeHarness.setLauncherState(state)
            window.compactWidth = data.compact === true
            window.currentPage = data.page
            rowWidth(data.row)
            compare(named("footerEnvironmentLine").visible, data.env)
            compare(named("footerVersionLabel").visible, true)
            compare(named("footerVersionLabel").text, "Tarsenn 3.3.64")
            compare(named("footerNotice").visible, data.notice)
            compare(named("footerSpacer").visible, !data.notice)
            compare(named("footerGameVersions").visible, data.versions)
            compare(named("footerCloudCount").visible, data.cloud)
            if (data.page === 3) {
                compare(named("footerEnvironmentLine").text, "● 本地资源： 2 个应用")
                compare(named("footerCloudCount").text, "│  云资源： 3 个应用")
            } else {
                compare(named("footerEnvironmentLine").text, "● 本地环境正常")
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
            fakeHarness.setLauncherState({ loggedIn: true })
            rowWidth(data.row)
            const version = named("footerVersionLabel")
            const environment = named("footerEnvironmentLine")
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
            fakeHarness.setLauncherState({ loggedIn: false })
            rowWidth(40)
            const version = named("footerVersionLabel")
            verify(version.truncated)
            const tip = findChild(version, "elidedTextToolTip")
            verify(tip)
            mouseMove(version, 5, version.height / 2)
            tryCompare(tip, "visible", true, 2000)
            compare(tip.text, "Tarsenn 3.3.64")
            // Off the label the tip goes, and no open tip is left to take the
            // next test's first click.
            mouseMove(root, root.width - 1, root.height - 1)
            tryCompare(tip, "visible", false, 2000)
        }

        function test_gameVersionsText_data() {
            return [
                { tag: "both known", local: "1.2.0", latest: "1.3.0", text: "本地 v1.2.0  │  最新 v1.3.0" },
                { tag: "not installed", local: "", latest: "1.3.0", text: "本地 未安装  │  最新 v1.3.0" },
                { tag: "still checking", local: "1.2.0", latest: "", text: "本地 v1.2.0  │  最新 检查中" }
            ]
        }

        function test_gameVersionsText(data) {
            fakeHarness.setLauncherState({ loggedIn: true, localVersion: data.local, latestVersion: data.latest })
            compare(named("footerGameVersions").text, data.text)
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
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true }, data.state))
            compare(named("launcherFooterInfo").visible, data.info)
            compare(named("launcherGameTransfer").visible, data.transfer)
            if (!data.transfer)
                return
            compare(footer.footerFileDetails.visible, data.fileLine)
            compare(named("footerTransferText").visible, data.statusLine)
            compare(named("footerProgressBar").value, data.state.downloadProgress)
            if (data.fileLine) {
                compare(footer.footerFileDetails.filePath, "Data/level.pak")
                compare(footer.footerFileDetails.progressText, "50% · 1 MB / 2 MB")
            } else {
                compare(named("footerTransferText").text, data.state.transferText)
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
            fakeHarness.setLauncherState(data.state)
            const testers = named("playerTestersFooterButton")
            const history = named("footerVersionHistoryButton")
            const update = named("footerLauncherUpdateButton")
            // Buttons that just appeared take their place at the next polish.
            tryVerify(function() { return !data.history || history.width > 0 })
            wait(20)
            compare(testers.visible, data.testers)
            compare(history.visible, data.history)
            verify(update.visible)
            mouseClick(update)
            compare(window.updateActions, 1)
            if (data.testers) {
                mouseClick(testers)
                compare(playerTestersDialog.opened, 1)
            }
            if (data.history) {
                mouseClick(history)
                compare(versionHistoryDialog.opened, 1)
            }
            compare(fakeHarness.launcherCalls(), [])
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
            fakeHarness.setLauncherState(data.state)
            window.compactWidth = data.compact === true
            const update = named("footerLauncherUpdateButton")
            compare(update.variant, data.variant)
            compare(update.enabled, data.enabled)
            tryCompare(update, "width", Math.max(data.width, update.implicitWidth))
        }

        function test_heightFollowsTheWindow() {
            compare(footer.height, 50)
            window.compactHeight = true
            compare(footer.height, 40)
        }
    }
}
