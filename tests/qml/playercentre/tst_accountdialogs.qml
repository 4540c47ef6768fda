import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The player name, player data reset and settings dialogs: their input rules,
// what each button calls with which arguments, and the states that lock them.
Item {
    id: root
    width: 1024
    height: 768

    Component {
        id: nameComponent
        PlayerNameDialog { hostWindow: root }
    }

    Component {
        id: resetComponent
        PlayerDataResetDialog { hostWindow: root }
    }

    Component {
        id: settingsComponent
        AccountSettingsDialog { hostWindow: root }
    }

    TestCase {
        name: "AccountDialogs"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setTranslations("en-US", {})
            i18n.setLanguage("zh-CN")
            AppTheme.fontScalePercent = 100
            fakeHarness.clearRecords()
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        // --- Player name -----------------------------------------------------------

        function openName(state) {
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true, displayName: "赵霖",
                                                         playerNameFirstChangeAvailable: true }, state || {}))
            const dialog = createTemporaryObject(nameComponent, root)
            dialog.showDialog(false)
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            return dialog
        }

        function test_nameValidity_data() {
            return [
                { tag: "spaces only", text: "    ", valid: false, marked: true },
                { tag: "two letters padded", text: "  ab  ", valid: true, marked: false },
                { tag: "one letter", text: "a", valid: false, marked: true },
                { tag: "same name other case", text: "赵霖", valid: false, marked: true },
                { tag: "case only differs", text: "  ZHAO  ", display: "zhao", valid: false, marked: true },
                { tag: "twenty characters", text: "abcdefghijabcdefghij", valid: true, marked: false },
                { tag: "empty", text: "", valid: false, marked: false }
            ]
        }

        function test_nameValidity(data) {
            const dialog = openName(data.display ? { displayName: data.display } : {})
            const field = named(dialog.contentItem, "playerNameField")
            field.text = data.text
            compare(dialog.inputValid, data.valid)
            compare(field.invalid, data.marked)
            compare(dialog.footer.primaryButton.enabled, data.valid)
        }

        function test_openingRefreshesAndResets() {
            const dialog = openName()
            compare(fakeHarness.launcherCalls(), ["refreshPlayerName"])
            compare(dialog.automaticPrompt, false)
            named(dialog.contentItem, "playerNameField").text = "新名字"
            fakeHarness.completePlayerNameOperation(false, "已提交")
            verify(dialog.completed)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            dialog.showDialog(true)
            compare(dialog.automaticPrompt, true)
            verify(!dialog.completed)
            compare(dialog.completionMessage, "")
            compare(named(dialog.contentItem, "playerNameField").text, "")
            verify(dialog.footer.primaryButton.visible)
        }

        function test_submitSendsTheTypedTexts() {
            const dialog = openName({ playerNameFirstChangeAvailable: false })
            fakeHarness.clearRecords()
            named(dialog.contentItem, "playerNameField").text = "  霖光 "
            named(dialog.contentItem, "playerNameReasonArea").text = " 想换个名字 "
            mouseClick(dialog.footer.primaryButton)
            compare(fakeHarness.launcherCalls(), ["submitPlayerNameChange:  霖光 | 想换个名字 "])
        }

        function test_invalidSubmitExplainsAndSendsNothing() {
            const dialog = openName()
            fakeHarness.clearRecords()
            named(dialog.contentItem, "playerNameField").text = "赵霖"
            dialog.submit()
            compare(fakeHarness.launcherCalls(), [])
            compare(dialog.feedbackText, "请输入与当前玩家名字不同的 2–20 位新名字")
            verify(named(dialog.contentItem, "playerNameField").activeFocus)
        }

        function test_nameFooterStates_data() {
            return [
                { tag: "first change", state: {}, primary: "确认首次修改", secondary: "稍后处理", inputs: true,
                  reason: false, secondaryEnabled: true },
                { tag: "request mode", state: { playerNameFirstChangeAvailable: false }, primary: "提交修改申请",
                  secondary: "稍后处理", inputs: true, reason: true, secondaryEnabled: true },
                { tag: "busy", state: { playerNameBusy: true }, primary: "正在提交…", secondary: "稍后处理",
                  inputs: false, reason: false, secondaryEnabled: false },
                { tag: "review pending", state: { playerNameFirstChangeAvailable: false, playerNameRequestStatus: "pending",
                                                  playerNameRequested: "霖光" },
                  primary: "提交修改申请", secondary: "稍后处理", inputs: false, reason: true, secondaryEnabled: true }
            ]
        }

        function test_nameFooterStates(data) {
            const dialog = openName(data.state)
            named(dialog.contentItem, "playerNameField").text = "全新名字"
            compare(dialog.footer.primaryText, data.primary)
            compare(dialog.footer.secondaryText, data.secondary)
            compare(dialog.footer.secondaryEnabled, data.secondaryEnabled)
            compare(named(dialog.contentItem, "playerNameField").enabled, data.inputs)
            compare(named(dialog.contentItem, "playerNameReasonBlock").visible, data.reason)
            compare(dialog.footer.primaryButton.enabled, data.inputs)
            compare(named(dialog.contentItem, "playerNamePendingCard").visible, !!data.state.playerNameRequestStatus)
        }

        function test_pendingCardWithoutTime() {
            const dialog = openName({ playerNameRequestStatus: "pending", playerNameRequested: "霖光",
                                      playerNameRequestSubmittedAt: "" })
            compare(named(dialog.contentItem, "playerNamePendingDetail").text,
                    "请等待平台管理员处理，审核完成后可再次提交申请。")
            fakeHarness.setLauncherState({ playerNameRequestSubmittedAt: "2026-12-13 20:11" })
            compare(named(dialog.contentItem, "playerNamePendingDetail").text, "提交时间：2026-12-13 20:11")
        }

        function test_offlineDisablesSubmitButNotEnter() {
            const dialog = openName({ offlineMode: true })
            const field = named(dialog.contentItem, "playerNameField")
            field.text = "霖光"
            verify(!dialog.footer.primaryButton.enabled)
            fakeHarness.clearRecords()
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(fakeHarness.launcherCalls(), ["submitPlayerNameChange:霖光|"])
        }

        function test_busyBlocksClosing() {
            const dialog = openName({ playerNameBusy: true })
            keyClick(Qt.Key_Escape)
            wait(50)
            verify(dialog.visible)
            fakeHarness.setLauncherState({ playerNameBusy: false })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
        }

        function test_completion_data() {
            return [
                { tag: "applied", applied: true, field: "新显示名" },
                { tag: "awaiting review", applied: false, field: "打出的名字" }
            ]
        }

        function test_completion(data) {
            const dialog = openName()
            named(dialog.contentItem, "playerNameField").text = "打出的名字"
            fakeHarness.setLauncherState({ displayName: "新显示名" })
            fakeHarness.completePlayerNameOperation(data.applied, "修改成功")
            verify(dialog.completed)
            compare(named(dialog.contentItem, "playerNameFeedbackText").text, "修改成功")
            compare(named(dialog.contentItem, "playerNameField").text, data.field)
            verify(!named(dialog.contentItem, "playerNameField").enabled)
            verify(!dialog.footer.primaryButton.visible)
            compare(dialog.footer.secondaryText, "完成")
        }

        function test_lengthLimits() {
            const dialog = openName({ playerNameFirstChangeAvailable: false })
            const field = named(dialog.contentItem, "playerNameField")
            field.text = "abcdefghijabcdefghijXYZ"
            compare(field.text.length, 20)
            const reason = named(dialog.contentItem, "playerNameReasonArea")
            reason.text = "x".repeat(300)
            compare(reason.text.length, 200)
        }

        // --- Player data reset -------------------------------------------------------

        function openReset(state) {
            fakeHarness.setLauncherState(Object.assign({ loggedIn: true, username: "alice" }, state || {}))
            const dialog = createTemporaryObject(resetComponent, root)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            fakeHarness.clearRecords()
            return dialog
        }

        // The kept items box holds all its lines at the smallest window.
        function test_keptBoxHoldsItsLines() {
            root.width = 900
            root.height = 640
            const dialog = openReset()
            const box = named(dialog.contentItem, "playerDataResetKeptBox")
            const last = named(dialog.contentItem, "playerDataResetKeptLast")
            waitForRendering(dialog.contentItem, eventWaitMs)
            const bottom = last.mapToItem(box, 0, last.height).y
            verify(last.lineCount > 1, "the last line wraps at this width")
            verify(bottom <= box.height - 12 + 0.5, "the last line ends at " + bottom + " in a box " + box.height + " high")
            root.width = 1024
            root.height = 768
        }

        function test_confirmationRule_data() {
            return [
                { tag: "padded upper case", user: "alice", text: " ALICE ", matches: true, marked: false },
                { tag: "empty field", user: "alice", text: "", matches: false, marked: false },
                { tag: "other name", user: "alice", text: "bob", matches: false, marked: true },
                { tag: "signed out, empty field", user: "", text: "", matches: true, marked: false }
            ]
        }

        function test_confirmationRule(data) {
            const dialog = openReset({ username: data.user })
            const field = named(dialog.contentItem, "playerDataResetAccountField")
            field.text = data.text
            compare(dialog.confirmationMatches, data.matches)
            compare(field.invalid, data.marked)
            compare(dialog.footer.primaryButton.enabled, data.matches)
        }

        function test_pressSendsTheTextAsTyped() {
            const dialog = openReset()
            named(dialog.contentItem, "playerDataResetAccountField").text = " ALICE "
            mouseClick(dialog.footer.primaryButton)
            verify(dialog.attempted)
            compare(fakeHarness.launcherCalls(), ["resetPlayerGameData: ALICE "])
        }

        function test_enterOnlyWhenAllowed_data() {
            return [
                { tag: "matching", text: "alice", running: false, calls: ["resetPlayerGameData:alice"] },
                { tag: "not matching", text: "bob", running: false, calls: [] },
                { tag: "game running", text: "alice", running: true, calls: [] }
            ]
        }

        function test_enterOnlyWhenAllowed(data) {
            const dialog = openReset({ gameRunning: data.running })
            const field = named(dialog.contentItem, "playerDataResetAccountField")
            field.text = data.text
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(fakeHarness.launcherCalls(), data.calls)
            compare(dialog.attempted, data.calls.length > 0)
            compare(named(dialog.contentItem, "playerDataResetStatusBox").visible, false)
        }

        function test_gameRunningBlocksUntilItEnds() {
            const dialog = openReset({ gameRunning: true })
            named(dialog.contentItem, "playerDataResetAccountField").text = "alice"
            verify(named(dialog.contentItem, "playerDataResetGameRunning").visible)
            verify(!dialog.footer.primaryButton.enabled)
            fakeHarness.setLauncherState({ gameRunning: false })
            verify(!named(dialog.contentItem, "playerDataResetGameRunning").visible)
            verify(dialog.footer.primaryButton.enabled)
        }

        function test_resetViews_data() {
            return [
                { tag: "running on the server", state: { playerDataResetBusy: true, playerDataResetStatus: "正在由服务器永久清除游戏数据，请勿关闭启动器…" },
                  primary: "清除中…", primaryVisible: true, secondary: "取消", secondaryEnabled: false, colour: "danger" },
                { tag: "done", state: { playerDataResetSucceeded: true, playerDataResetServerSucceeded: true, playerDataResetStatus: "完成" },
                  primary: "永久清除", primaryVisible: false, secondary: "关闭", secondaryEnabled: true, colour: "success" },
                { tag: "local retry", state: { playerDataResetServerSucceeded: true, playerDataResetLocalRetryAvailable: true,
                                               playerDataResetStatus: "本机有残留" },
                  primary: "重试本机清理", primaryVisible: true, secondary: "取消", secondaryEnabled: true, colour: "warning" },
                { tag: "full retry", state: { playerDataResetServerIncomplete: true, playerDataResetStatus: "云端仍有残留" },
                  primary: "重试完整清理", primaryVisible: true, secondary: "取消", secondaryEnabled: true, colour: "warning" },
                { tag: "failed", state: { playerDataResetStatus: "服务器没有确认游戏数据清除完成" },
                  primary: "永久清除", primaryVisible: true, secondary: "取消", secondaryEnabled: true, colour: "danger" }
            ]
        }

        function test_resetViews(data) {
            const dialog = openReset()
            named(dialog.contentItem, "playerDataResetAccountField").text = "alice"
            mouseClick(dialog.footer.primaryButton)
            fakeHarness.setLauncherState(data.state)
            compare(dialog.footer.primaryText, data.primary)
            compare(dialog.footer.primaryButton.visible, data.primaryVisible)
            compare(named(dialog.contentItem, "playerDataResetConfirmation").visible, data.primaryVisible)
            compare(dialog.footer.secondaryText, data.secondary)
            compare(dialog.footer.secondaryEnabled, data.secondaryEnabled)
            const box = named(dialog.contentItem, "playerDataResetStatusBox")
            verify(box.visible)
            compare(named(dialog.contentItem, "playerDataResetStatusText").text, data.state.playerDataResetStatus)
            compare(dialog.resetStatusColor, AppTheme[data.colour])
        }

        function test_busyBlocksEveryWayOut() {
            const dialog = openReset({ playerDataResetBusy: true })
            keyClick(Qt.Key_Escape)
            wait(50)
            verify(dialog.visible)
            verify(!dialog.footer.secondaryEnabled)
            verify(!named(dialog.contentItem, "playerDataResetAccountField").enabled)
        }

        function test_reopeningStartsAfresh() {
            const dialog = openReset({ playerDataResetLocalRetryAvailable: true, playerDataResetServerSucceeded: true,
                                       playerDataResetStatus: "本机清理仍待完成" })
            // A retry due from earlier is announced, its status is not.
            compare(dialog.footer.primaryText, "重试本机清理")
            verify(!named(dialog.contentItem, "playerDataResetStatusBox").visible)
            named(dialog.contentItem, "playerDataResetAccountField").text = "alice"
            mouseClick(dialog.footer.primaryButton)
            verify(named(dialog.contentItem, "playerDataResetStatusBox").visible)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            verify(!dialog.attempted)
            compare(named(dialog.contentItem, "playerDataResetAccountField").text, "")
        }

        // --- Settings -----------------------------------------------------------------

        function openSettings(state) {
            fakeHarness.setLauncherState(state || {})
            const dialog = createTemporaryObject(settingsComponent, root)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            fakeHarness.clearRecords()
            return dialog
        }

        function test_portEntry_data() {
            return [
                { tag: "below range", keys: "80", calls: [], refused: "80" },
                { tag: "above range", keys: "65536", calls: [], refused: "65536" },
                { tag: "cleared", keys: "", calls: [], refused: "" },
                { tag: "accepted", keys: "2048", calls: ["setLanPort:2048"] },
                { tag: "highest", keys: "65535", calls: ["setLanPort:65535"] },
                { tag: "typed group separator", keys: "2,048", calls: ["setLanPort:2048"] },
                { tag: "typed sign", keys: "+2048", calls: ["setLanPort:2048"] },
                // Pasted whole: a number only a locale reads is never sent as 0.
                { tag: "pasted group separator", pasted: "2,048", calls: [], refused: "2,048" },
                { tag: "pasted blank separator", pasted: "2 048", calls: [], refused: "2 048" },
                { tag: "pasted sign", pasted: "+2048", calls: [], refused: "+2048" },
                { tag: "pasted digits", pasted: "4096", calls: ["setLanPort:4096"] }
            ]
        }

        function test_portEntry(data) {
            const dialog = openSettings()
            const field = named(dialog.contentItem, "settingsLanPort")
            const refusal = named(dialog.contentItem, "settingsLanPortRefusal")
            compare(field.text, "8899")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            if (data.pasted !== undefined)
                field.text = data.pasted
            else
                for (const ch of data.keys)
                    keyClick(ch)
            keyClick(Qt.Key_Return)
            compare(fakeHarness.launcherCalls(), data.calls)
            if (data.refused === undefined) {
                verify(!refusal.visible)
                return
            }
            // Refused where it was typed: the field shows the port sharing runs
            // on, and a message says why the typed one was not taken.
            compare(field.text, "8899")
            compare(refusal.visible, data.refused.length > 0)
            if (data.refused.length > 0) {
                verify(field.invalid)
                compare(refusal.text, "端口 " + data.refused + " 不可用：请填写 1024–65535 之间的端口，局域网共享仍使用端口 8899")
            }
            // Typing again clears the refusal.
            keyClick(Qt.Key_Backspace)
            verify(!refusal.visible)
        }

        function test_portRefusedOnLeavingTheField() {
            const dialog = openSettings()
            const field = named(dialog.contentItem, "settingsLanPort")
            field.forceActiveFocus()
            field.selectAll()
            keyClick("8")
            keyClick("0")
            named(dialog.contentItem, "settingsLanEnabled").forceActiveFocus()
            compare(fakeHarness.launcherCalls(), [])
            compare(field.text, "8899")
            verify(named(dialog.contentItem, "settingsLanPortRefusal").visible)
        }

        function test_sharingStates_data() {
            return [
                { tag: "stopped", running: false, url: "服务未启动", port: true, copy: false },
                { tag: "running", running: true, url: "http://192.168.1.20:8899/?token=t", port: false, copy: true }
            ]
        }

        function test_sharingStates(data) {
            const dialog = openSettings({ lanRunning: data.running, lanEnabled: true,
                                          lanUrl: "http://192.168.1.20:8899/?token=t" })
            compare(named(dialog.contentItem, "settingsLanUrl").text, data.url)
            compare(named(dialog.contentItem, "settingsLanPort").enabled, data.port)
            const copy = named(dialog.contentItem, "settingsCopyLanUrl")
            compare(copy.enabled, data.copy)
            verify(named(dialog.contentItem, "settingsLanEnabled").checked)
            if (data.copy) {
                copy.click()
                compare(fakeHarness.launcherCalls(), ["copyLanUrl"])
            }
        }

        function test_checkBoxesCallTheController() {
            const dialog = openSettings()
            // The lower cards lie below the fold; click() acts as the user would.
            named(dialog.contentItem, "settingsLanEnabled").click()
            named(dialog.contentItem, "settingsRememberWindowSize").click()
            compare(fakeHarness.launcherCalls(), ["setLanEnabled:true", "setRememberWindowSize:false"])
            named(dialog.contentItem, "settingsResetWindowSize").click()
            verify(fakeHarness.launcherCalls().indexOf("resetWindowSize") >= 0)
        }

        function test_settingsTextsFollowTheController() {
            const dialog = openSettings({ statusText: "启动器窗口分辨率已设置为 1280 × 800" })
            compare(named(dialog.contentItem, "accountSettingsStatus").text, "启动器窗口分辨率已设置为 1280 × 800")
            compare(named(dialog.contentItem, "settingsDefaultSize").text, "默认 1024 × 768")
            launcher.setFontScalePercent(130)
            compare(named(dialog.contentItem, "settingsMinimumSizeNote").text,
                    "最小可用窗口为 1331 × 998；也可以直接拖动窗口边缘或双击标题栏最大化。")
            launcher.setFontScalePercent(100)
        }

        function test_settingsGeometry_data() {
            return [
                { tag: "large host", w: 1100, h: 920, width: 1020, height: 875 },
                { tag: "smallest window", w: 900, h: 640, width: 868, height: 612 },
                { tag: "tiny host", w: 320, h: 260, width: 300, height: 240 }
            ]
        }

        function test_settingsGeometry(data) {
            root.width = data.w
            root.height = data.h
            const dialog = openSettings()
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, Math.round((data.w - data.width) / 2))
            root.width = 1024
            root.height = 768
            named(dialog.contentItem, "accountSettingsCloseButton").clicked()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
        }
    }
}
