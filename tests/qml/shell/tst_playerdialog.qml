import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The player dialog in the main window: its size and layout forms, the
// sign-in preference boxes, the account actions and the dialogs its player
// centre opens.
Item {
    id: root
    width: 200
    height: 200

    Component {
        id: mainComponent
        Main {}
    }

    TestCase {
        name: "PlayerDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
        }

        function openPlayerDialog(state, width, height) {
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true }, state || {}))
            const window = createTemporaryObject(mainComponent, null)
            verify(window)
            tryVerify(function() { return window.visible && window.contentItem.width > 0 }, eventWaitMs)
            // Key events go to the focus window.
            window.requestActivate()
            tryVerify(function() { return window.active }, eventWaitMs)
            sizeWindow(window, width || 1400, height || 900)
            window.runHomeAction("player", "")
            const dialog = named(window, "playerProfileDialog")
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            fakeHarness.clearRecords()
            return { window: window, dialog: dialog }
        }

        function sizeWindow(window, width, height) {
            window.width = width
            window.height = height
            tryCompare(window, "width", width, eventWaitMs)
            tryCompare(window, "height", height, eventWaitMs)
            tryVerify(function() { return window.contentItem.width === width && window.contentItem.height === height }, eventWaitMs)
            wait(20)
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        // The centre keeps its design size of 1160 × 750 where the window
        // allows it, and grows with a larger window up to 1600 × 1040.
        function test_layoutForm_data() {
            return [
                { tag: "1000 wide at 100 %", w: 1000, h: 900, scale: 100, dialog: 968, height: 828, columns: 4 },
                { tag: "1280 × 900 grows", w: 1280, h: 900, scale: 100, dialog: 1178, height: 828, columns: 7 },
                { tag: "1400 wide at 130 %", w: 1400, h: 900, scale: 130, dialog: 1288, height: 828, columns: 4 },
                { tag: "1400 wide at 100 %", w: 1400, h: 900, scale: 100, dialog: 1288, height: 828, columns: 7 },
                { tag: "short window", w: 1400, h: 700, scale: 100, dialog: 1288, height: 672, columns: 7 },
                { tag: "1920 × 1200 reaches the cap", w: 1920, h: 1200, scale: 100, dialog: 1600, height: 1040, columns: 7 }
            ]
        }

        function test_layoutForm(data) {
            launcher.setFontScalePercent(data.scale)
            const opened = openPlayerDialog({}, data.w, data.h)
            compare(opened.dialog.width, data.dialog)
            compare(opened.dialog.height, data.height)
            compare(opened.dialog.x, Math.round((opened.window.width - opened.dialog.width) / 2))
            compare(opened.dialog.y, Math.round((opened.window.height - opened.dialog.height) / 2))
            const bar = opened.dialog.playerFooterBar
            tryCompare(bar, "width", data.dialog, eventWaitMs)
            compare(bar.tight, data.columns === 4)
            compare(opened.dialog.playerFooterGrid.columns, data.columns)
            wait(20)
            // Wide, the buttons sit at the right end of one row.
            const close = named(opened.dialog.contentItem, "playerCloseButton")
            const environment = named(opened.dialog.contentItem, "playerEnvironmentButton")
            if (data.columns === 7) {
                compare(close.mapToItem(bar, 0, 0).y, environment.mapToItem(bar, 0, 0).y)
                verify(bar.width - (close.mapToItem(bar, 0, 0).x + close.width) <= 23)
            } else {
                verify(environment.mapToItem(bar, 0, 0).y > named(opened.dialog.contentItem, "playerLanguageSelector").mapToItem(bar, 0, 0).y)
            }
            launcher.setFontScalePercent(100)
        }

        function test_preferenceBoxes_data() {
            return [
                { tag: "automatic on while remember is off", remember: false, automatic: false,
                  box: "playerAutomaticCheck", call: "setLoginPreferences:true|true" },
                { tag: "remember off while automatic is on", remember: true, automatic: true,
                  box: "playerRememberCheck", call: "setLoginPreferences:false|false" },
                { tag: "remember on keeps automatic off", remember: false, automatic: false,
                  box: "playerRememberCheck", call: "setLoginPreferences:true|false" },
                { tag: "automatic off keeps remember", remember: true, automatic: true,
                  box: "playerAutomaticCheck", call: "setLoginPreferences:true|false" }
            ]
        }

        function test_preferenceBoxes(data) {
            const opened = openPlayerDialog({ rememberPassword: data.remember, automaticLogin: data.automatic })
            mouseClick(named(opened.dialog.contentItem, data.box))
            compare(fakeHarness.launcherCalls(), [data.call])
        }

        function test_enabledStates_data() {
            return [
                { tag: "online", state: {}, boxes: true, reset: true, refresh: true, language: true },
                { tag: "offline session", state: { offlineMode: true }, boxes: false, reset: false, refresh: true, language: true },
                { tag: "busy", state: { busy: true }, boxes: false, reset: true, refresh: false, language: false },
                { tag: "reset running", state: { playerDataResetBusy: true }, boxes: true, reset: false, refresh: true, language: true },
                { tag: "signed out", state: { loggedIn: false }, boxes: true, reset: false, refresh: true, language: true }
            ]
        }

        function test_enabledStates(data) {
            const opened = openPlayerDialog(data.state)
            const content = opened.dialog.contentItem
            compare(named(content, "playerRememberCheck").enabled, data.boxes)
            compare(named(content, "playerAutomaticCheck").enabled, data.boxes)
            compare(named(content, "playerDataResetButton").enabled, data.reset)
            compare(named(content, "playerRefreshButton").enabled, data.refresh)
            compare(named(content, "playerLanguageSelector").enabled, data.language)
            verify(named(content, "playerCloseButton").enabled)
        }

        function test_environmentButton_data() {
            return [
                { tag: "checking", state: { environmentBusy: true }, text: "环境检测中…", enabled: false },
                { tag: "can run", state: { environmentCanRun: true }, text: "运行环境 ✓", enabled: true },
                { tag: "cannot run", state: { environmentCanRun: false }, text: "运行环境 !", enabled: true }
            ]
        }

        function test_environmentButton(data) {
            const opened = openPlayerDialog(data.state)
            const button = named(opened.dialog.contentItem, "playerEnvironmentButton")
            compare(button.text, data.text)
            compare(button.enabled, data.enabled)
            if (data.enabled) {
                mouseClick(button)
                const requirements = named(opened.window, "systemRequirementsDialog")
                verify(requirements.visible)
                verify(opened.dialog.visible)
            }
        }

        function test_actions() {
            const opened = openPlayerDialog({})
            const content = opened.dialog.contentItem
            mouseClick(named(content, "playerRefreshButton"))
            compare(fakeHarness.launcherCalls(), ["refreshAll"])
            mouseClick(named(content, "playerDataResetButton"))
            verify(named(opened.window, "playerDataResetDialog").visible)
            named(opened.window, "playerDataResetDialog").close()
            mouseClick(named(content, "playerCloseButton"))
            tryVerify(function() { return !opened.dialog.visible }, eventWaitMs)
        }

        function test_centreRequests_data() {
            return [
                // The player name and revenue wallet dialogs reload their state on opening.
                { tag: "player name", signal: "playerNameRequested", dialog: "playerNameDialog",
                  calls: ["refreshPlayerName"] },
                { tag: "maps", signal: "mapsRequested", dialog: "terrainMapsDialog", calls: ["refreshTerrainMaps"] },
                // The debt rankings dialog reloads its list whenever it opens.
                { tag: "debt rankings", signal: "debtRankingsRequested", dialog: "debtRankingsDialog",
                  calls: ["refreshDebtRankings"] },
                { tag: "revenue wallet", signal: "revenueWalletRequested", dialog: "revenueWalletDialog",
                  calls: ["revenueWallet.refresh"] }
            ]
        }

        function test_centreRequests(data) {
            const opened = openPlayerDialog({})
            opened.dialog.playerCenterContent[data.signal]()
            compare(fakeHarness.launcherCalls(), data.calls)
            verify(named(opened.window, data.dialog).visible)
            verify(opened.dialog.visible)
            if (data.dialog === "playerNameDialog")
                compare(named(opened.window, "playerNameDialog").promptedAutomatically, false)
        }

        function test_escapeCloses() {
            const opened = openPlayerDialog({})
            opened.dialog.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !opened.dialog.visible }, eventWaitMs)
        }

        // The centre shows the session's data: it does not stay over the
        // sign-in screen, nor do the dialogs it opened.
        function test_signOutClosesTheCentreAndWhatItOpened() {
            const opened = openPlayerDialog({})
            opened.dialog.playerCenterContent.revenueWalletRequested()
            const wallet = named(opened.window, "revenueWalletDialog")
            tryVerify(function() { return wallet.opened }, eventWaitMs)
            fakeHarness.setLauncherState({ loggedIn: false })
            tryVerify(function() { return !opened.dialog.visible && !wallet.visible }, eventWaitMs)
        }
    }
}
