import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The prompts the main window opens by itself on the controller's signals:
// launcher update, player name, quiz onboarding, unread replies, sign-out.
Item {
    id: root
    width: 200
    height: 200

    MainWindowCase {
        name: "MainWindowPrompts"

        // --- Signals of the controller -----------------------------------------

        function test_updateButtonText_data() {
            return [
                { tag: "ready wins", state: { launcherUpdateReady: true, launcherUpdateDownloading: true }, text: "重启并安装更新" },
                { tag: "extracting", state: { launcherUpdateExtracting: true, launcherUpdateAvailable: true }, text: "正在准备更新…" },
                { tag: "downloading", state: { launcherUpdateDownloading: true, launcherUpdateProgress: 42 }, text: "启动器更新 42%" },
                { tag: "checking", state: { launcherUpdateChecking: true }, text: "正在检查更新…" },
                { tag: "available", state: { launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" }, text: "启动器更新 v3.4.0" },
                { tag: "nothing known", state: {}, text: "检查启动器更新" }
            ]
        }

        function test_updateButtonText(data) {
            const window = createMain(data.state)
            compare(window.launcherUpdateButtonText(), data.text)
            compare(named(window, "footerLauncherUpdateButton").text, data.text)
        }

        function test_updateButtonTextTranslatesBeforeFilling() {
            fakeHarness.setTranslations("en-US", { "启动器更新 %1%": "Launcher update %1% (%1)" })
            fakeHarness.setCurrentLanguage("en-US")
            const window = createMain({ launcherUpdateDownloading: true, launcherUpdateProgress: 7 })
            compare(window.launcherUpdateButtonText(), "Launcher update 7% (%1)")
            fakeHarness.setCurrentLanguage("zh-CN")
        }

        function test_updateAction_data() {
            return [
                { tag: "ready installs", state: { launcherUpdateReady: true, launcherUpdateAvailable: true },
                  calls: ["installLauncherUpdate"], dialog: false },
                { tag: "available opens the dialog", state: { launcherUpdateAvailable: true }, calls: [], dialog: true },
                { tag: "otherwise checks", state: {}, calls: ["checkLauncherUpdate"], dialog: false }
            ]
        }

        function test_updateAction(data) {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            // Keep the automatic prompt out of this test.
            window.launcherUpdatePromptShown = true
            fakeHarness.setLauncherState(data.state)
            fakeHarness.clearRecords()
            window.handleLauncherUpdateAction()
            compare(fakeHarness.launcherCalls(), data.calls)
            compare(dialog.visible, data.dialog)
        }

        function test_updatePromptOpensOncePerRun() {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" })
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            verify(window.launcherUpdatePromptShown)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            fakeHarness.setLauncherState({ launcherLatestVersion: "3.5.0" })
            // The prompt's next look, as its timer takes it: shown once is enough.
            window.promptLauncherUpdateIfDue()
            verify(!dialog.visible)
        }

        function test_updatePromptWaitsWhileTheSignInFormIsTyped() {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            const field = named(window, "loginUsernameField")
            field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus }, eventWaitMs)
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" })
            // The prompt's looks while the field is typed in leave it closed.
            window.promptLauncherUpdateIfDue()
            keyClick(Qt.Key_A)
            window.promptLauncherUpdateIfDue()
            keyClick(Qt.Key_B)
            verify(!dialog.visible)
            verify(field.activeFocus)
            compare(field.text, "ab")
            // Signed in, the form is gone and the prompt follows.
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            // "稍后" keeps it closed for the rest of the run.
            mouseClick(named(window, "launcherUpdateSecondaryButton"))
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            fakeHarness.setLauncherState({ launcherLatestVersion: "3.5.0" })
            window.promptLauncherUpdateIfDue()
            verify(!dialog.visible)
        }

        // A page no browser took is named, so the player can open it by
        // hand; the notice leaves the keyboard where it was.
        function test_browserFailureNamesTheAddress() {
            const window = createMain()
            const field = named(window, "loginUsernameField")
            field.forceActiveFocus()
            const toast = named(window, "shellToast")
            verify(!toast.visible)
            fakeHarness.failBrowserOpen("https://127.0.0.1:8443/calderwick-account/?tab=recharge")
            tryVerify(function() { return toast.opened }, eventWaitMs)
            compare(named(window, "shellToastText").text,
                    "无法打开浏览器，请手动访问：https://127.0.0.1:8443/calderwick-account/?tab=recharge")
            verify(field.activeFocus)
        }

        function test_playerNamePromptOncePerSession() {
            const window = createMain()
            const dialog = window.dialogNamed("playerNameDialog")
            fakeHarness.setLauncherState({ loggedIn: true, playerNamePromptRequired: true })
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            compare(dialog.promptedAutomatically, true)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            fakeHarness.emitLauncherSignal("playerNameChanged")
            fakeHarness.emitLauncherSignal("stateChanged")
            wait(50)
            verify(!dialog.visible)
            // Signing out re-arms it for the next session.
            fakeHarness.setLauncherState({ loggedIn: false })
            verify(!window.playerNamePromptShown)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return dialog.opened }, eventWaitMs)
        }

        function test_playerNamePromptCancelledBySignOut() {
            const window = createMain()
            const dialog = window.dialogNamed("playerNameDialog")
            fakeHarness.setLauncherState({ loggedIn: true, playerNamePromptRequired: true })
            // Signed out before the deferred step runs.
            fakeHarness.setLauncherState({ loggedIn: false })
            wait(50)
            verify(!dialog.visible)
        }

        function test_quizOnboardingOncePerSession_data() {
            return [
                { tag: "no key counts as not onboarded", profile: {}, opens: true },
                { tag: "false", profile: { onboardingComplete: false }, opens: true },
                { tag: "a truthy text is not true", profile: { onboardingComplete: "true" }, opens: true },
                { tag: "complete", profile: { onboardingComplete: true }, opens: false }
            ]
        }

        function test_quizOnboardingOncePerSession(data) {
            const window = createMain({ loggedIn: true })
            fakeHarness.setLauncherState({ quizAvailable: true, quizProfile: data.profile })
            wait(50)
            // Made when first asked for: not there when it never opened.
            if (!data.opens) {
                compare(findChild(window, "quizProfileDialog"), null)
                return
            }
            const dialog = named(window, "quizProfileDialog")
            compare(dialog.visible, data.opens)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            fakeHarness.emitLauncherSignal("quizChanged")
            wait(50)
            verify(!dialog.visible)
        }

        function test_leavingCreatorCentreShowsHome_data() {
            return [
                { tag: "creator page", page: 6, after: 0 },
                { tag: "another page", page: 2, after: 2 }
            ]
        }

        function test_leavingCreatorCentreShowsHome(data) {
            const window = createMain({ loggedIn: true, creatorStudioVisible: true })
            window.currentPage = data.page
            fakeHarness.clearRecords()
            fakeHarness.setLauncherState({ creatorStudioVisible: false })
            compare(window.currentPage, data.after)
            compare(fakeHarness.launcherCalls(), [])
        }

        // When a session ends, nothing of it stays over the sign-in screen:
        // the dialogs made on demand, the pages' own dialogs and the popups
        // these open on top. The sign-in screen's own dialogs stay.
        function test_sessionEndClosesEverySignedInPopup() {
            const window = createMain({ loggedIn: true })
            const made = ["playerProfileDialog", "feedbackCenterDialog", "revenueWalletDialog", "versionHistoryDialog",
                          "versionDetailDialog", "quizProfileDialog", "playerNameDialog", "creatorApplicationDialog",
                          "accountSettingsDialog", "lumvexApplicationsDialog"]
            const kept = ["launcherUpdateDialog", "registrationDialog"]
            const declared = ["workshopModDetailsDialog", "launcherWorkshopPurchaseConfirm", "lumvexPageHelpDialog",
                              "dlcPurchaseConfirmation", "feedbackUnreadReplyDialog"]
            // The pages are made when first shown; their dialogs with them.
            for (const action of ["workshop", "lumvex", "dlc"])
                window.runHomeAction(action, "")
            const popups = []
            for (const name of made.concat(kept))
                popups.push(window.dialogNamed(name))
            for (const name of declared)
                popups.push(named(window, name))
            const openAll = () => {
                for (const popup of popups) {
                    popup.open()
                    tryVerify(function() { return popup.opened }, eventWaitMs, popup.objectName)
                }
            }

            // The sweep itself, while the signed-in area still stands: it
            // closes each of them, the pages' own ones too, and leaves the
            // sign-in screen's.
            openAll()
            const hidden = []
            for (const popup of popups)
                popup.aboutToHide.connect(function() { hidden.push(popup.objectName) })
            window.closeSignedInPopups()
            for (const popup of popups) {
                const stays = kept.indexOf(popup.objectName) >= 0
                compare(hidden.indexOf(popup.objectName) >= 0, !stays, popup.objectName)
                tryVerify(function() { return popup.visible === stays }, eventWaitMs, popup.objectName)
            }

            // The session's end: whether closed by the sweep or gone with the
            // area that held them, none of them is left open.
            openAll()
            window.currentPage = 5
            fakeHarness.setLauncherState({ loggedIn: false })
            for (const popup of popups) {
                if (kept.indexOf(popup.objectName) < 0)
                    tryVerify(function() { return !popup.visible }, eventWaitMs, popup.objectName)
            }
            for (const name of kept)
                verify(named(window, name).visible, name)
            compare(window.currentPage, 5)
            // The signed-in area goes with the session.
            tryVerify(function() { return findChild(window, "launcherShell") === null }, eventWaitMs)
            compare(named(window, "loginPage").visible, true)
        }

        // A dialog nobody listed closes too: the sweep walks what the window
        // holds instead of a list of names. (The shell's own popups go with
        // the shell; one inside a dialog made on demand outlives it.)
        function test_sessionEndClosesAPopupAddedLater() {
            const window = createMain({ loggedIn: true })
            const host = window.dialogNamed("playerProfileDialog")
            host.open()
            tryVerify(function() { return host.opened }, eventWaitMs)
            const extra = createTemporaryQmlObject(
                "import QtQuick; import QtQuick.Controls; Item { property alias popup: inner; " +
                "Popup { id: inner; Popup { objectName: \"nestedPopup\" } } }", host.contentItem)
            extra.popup.open()
            const nested = extra.popup.contentData[0]
            nested.open()
            tryVerify(function() { return extra.popup.opened && nested.opened }, eventWaitMs)
            fakeHarness.setLauncherState({ loggedIn: false })
            tryVerify(function() { return !extra.popup.visible && !nested.visible }, eventWaitMs)
        }

        function test_signedOutStartClosesNothing() {
            const window = createMain()
            const registration = window.dialogNamed("registrationDialog")
            registration.open()
            tryVerify(function() { return registration.opened }, eventWaitMs)
            fakeHarness.emitLauncherSignal("stateChanged")
            wait(50)
            verify(registration.visible)
        }

        // The sign-in screen's picture is held only while the screen shows.
        function test_signInPictureHeldOnlyWhileShown() {
            const window = createMain({ loggedIn: true })
            compare(findChild(window, "loginHero"), null)
            fakeHarness.setLauncherState({ loggedIn: false })
            tryVerify(function() { return findChild(window, "loginHero") !== null }, eventWaitMs)
            const hero = named(window, "loginHero")
            verify(String(hero.source).endsWith("CalderwickHero.png"))
            tryVerify(function() { return hero.status === Image.Ready }, eventWaitMs)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "loginHero") === null }, eventWaitMs)
        }

        function test_creatorApplicationRequestOpensItsDialog() {
            const window = createMain({ loggedIn: true })
            fakeHarness.emitLauncherSignal("creatorApplicationRequested")
            verify(named(window, "creatorApplicationDialog").visible)
        }

        function test_unreadRelays_data() {
            return [
                { tag: "reply while signed in", signal: "feedbackReplyAvailable", loggedIn: true, tab: 0 },
                { tag: "message while signed in", signal: "platformMessageAvailable", loggedIn: true, tab: 1 },
                { tag: "reply while signed out", signal: "feedbackReplyAvailable", loggedIn: false },
                { tag: "message while signed out", signal: "platformMessageAvailable", loggedIn: false }
            ]
        }

        function test_unreadRelays(data) {
            const window = createMain({ loggedIn: data.loggedIn })
            const dialog = window.dialogNamed("feedbackCenterDialog")
            fakeHarness.setLauncherState({ feedbackLatestUnread: { id: 5 }, platformLatestUnread: { id: 6 } })
            fakeHarness.emitLauncherSignal(data.signal)
            verify(!dialog.visible, "opens only at the next turn of the event loop")
            wait(50)
            compare(dialog.visible, data.loggedIn)
            if (data.loggedIn) {
                compare(dialog.activeTab, data.tab)
                // The pop-up opened over the centre; putting it off closes both.
                const popup = data.tab === 0 ? dialog.unreadReplyDialog : dialog.unreadPlatformMessageDialog
                tryVerify(() => popup.opened, eventWaitMs)
                popup.close()
                tryVerify(() => !dialog.visible, eventWaitMs)
            }
            // Nothing was remembered for a later sign-in.
            dialog.close()
            fakeHarness.setLauncherState({ loggedIn: true })
            wait(50)
            verify(!dialog.visible)
        }
    }
}
