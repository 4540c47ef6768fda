pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Window

// The launcher's main window: a frameless window that draws its own border,
// resize handles and title bar, shows the sign-in screen or the navigation
// shell between the title bar and the footer, and hosts every dialog for its
// whole life. Regions declared in other files reach this root as "window".
ApplicationWindow {
    id: window

    // Start at the default size; start-up replaces it with the stored one.
    width: launcher.defaultWindowWidth
    height: launcher.defaultWindowHeight
    // A larger font scale raises the minimum only as far as the screen's free
    // area: past it the frameless title bar and the footer would be out of
    // reach. The usual scale's minimum stays whatever the screen.
    minimumWidth: window.scaledMinimum(launcher.minimumWindowWidth, window.usualMinimumWidth,
                                       Screen.desktopAvailableWidth)
    minimumHeight: window.scaledMinimum(launcher.minimumWindowHeight, window.usualMinimumHeight,
                                        Screen.desktopAvailableHeight)
    visible: true
    color: AppTheme.background
    title: I18n.t(launcher.launcherDisplayName)
    flags: Qt.Window | Qt.FramelessWindowHint
    font.family: "Microsoft YaHei UI"

    palette.window: AppTheme.surface
    palette.windowText: AppTheme.text
    palette.base: AppTheme.field
    palette.text: AppTheme.text
    palette.button: AppTheme.surfaceRaised
    palette.buttonText: AppTheme.textSecondary
    palette.highlight: AppTheme.primary
    palette.highlightedText: "#062124"
    palette.placeholderText: AppTheme.textMuted

    // Colour aliases the regions of the window use.
    readonly property color primary: AppTheme.primary
    readonly property color cool: AppTheme.info
    readonly property color panel: AppTheme.surfaceRaised
    readonly property color card: AppTheme.surface
    readonly property color border: AppTheme.border
    readonly property color textMain: AppTheme.text
    readonly property color textSecondary: AppTheme.textSecondary
    readonly property color textMuted: AppTheme.textMuted

    property var selectedVersion: ({})
    property bool passwordVisible: false
    property bool launcherUpdatePromptShown: false
    property bool quizOnboardingPrompted: false
    property bool playerNamePromptShown: false
    // The sign-in state last seen; a change to signed out is a return to the
    // sign-in screen (sign-out, take-over elsewhere, expired session).
    property bool signedInBefore: false
    property int currentPage: 0
    // While set, the signed-in area is not made even for a signed-in player:
    // the start holds it until the window's own items are made.
    property bool signedInAreaHeld: false
    // A 3D view went away; what it left with the renderer is given back.
    signal sceneViewClosed()
    // The navigation shell while a player is signed in, else null.
    readonly property Item launcherShell: launcherShellLoader.item
    readonly property bool compactWidth: width < AppTheme.compactWidthBreakpoint
    readonly property bool compactHeight: height < AppTheme.compactHeightBreakpoint
    // The window's own caption with its buttons: a dialog that dims the window
    // leaves it usable, since the window has no system frame.
    readonly property real titleBarHeight: titleBar.height
    readonly property int workAreaWidth: Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : width
    readonly property int workAreaHeight: Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : height

    // Dialogs are made the first time they are asked for and kept from then
    // on. They are named by type, so the window loads none of their types
    // (nor what those import) before one is wanted; "host" marks the ones
    // that size themselves within the window. wireDialog gives them the
    // window's handlers.
    property var madeDialogs: ({})
    readonly property var dialogComponents: ({
        playerProfileDialog: { type: "PlayerDialog" },
        versionDetailDialog: { type: "VersionDetailDialog", host: true },
        accountSettingsDialog: { type: "AccountSettingsDialog", host: true },
        quizProfileDialog: { type: "QuizProfileDialog", host: true },
        applicationDetailsDialog: { type: "ApplicationDetailsDialog", host: true },
        applicationUninstallDialog: { type: "ApplicationUninstallDialog", host: true },
        tutorialContentDialog: { type: "TutorialContentDialog", host: true },
        gameContentDialog: { type: "GameContentDialog", host: true },
        // Hosted for the workshop, catalogue and Lumvex pages.
        workshopDialog: { type: "WorkshopDialog", host: true },
        otherAppsDialog: { type: "OtherAppsDialog", host: true },
        lumvexApplicationsDialog: { type: "LumvexApplicationsDialog", host: true },
        launcherUpdateDialog: { type: "LauncherUpdateDialog", host: true },
        versionHistoryDialog: { type: "VersionHistoryDialog", host: true },
        feedbackCenterDialog: { type: "FeedbackCenterDialog" },
        debtRankingsDialog: { type: "DebtRankingsDialog", host: true },
        revenueWalletDialog: { type: "RevenueWalletDialog", host: true },
        playerTestersDialog: { type: "PlayerTestersDialog", host: true },
        terrainMapsDialog: { type: "TerrainMapsDialog" },
        playerDataResetDialog: { type: "PlayerDataResetDialog", host: true },
        creatorApplicationDialog: { type: "CreatorApplicationDialog", host: true },
        playerNameDialog: { type: "PlayerNameDialog", host: true },
        registrationDialog: { type: "RegistrationDialog" },
        systemRequirementsDialog: { type: "SystemRequirementsDialog", host: true }
    })

    function dialogNamed(name) {
        let made = window.madeDialogs[name]
        if (!made) {
            const entry = window.dialogComponents[name]
            const initial = { objectName: name }
            if (entry.host)
                initial.hostWindow = window
            made = Qt.createComponent("KestrafenLauncher", entry.type).createObject(window, initial)
            window.wireDialog(name, made)
            window.madeDialogs[name] = made
        }
        return made
    }

    // What the window does on the signals of the dialogs it hosts.
    function wireDialog(name, dialog) {
        switch (name) {
        case "applicationDetailsDialog":
            dialog.uninstallRequested.connect(function(application) {
                window.dialogNamed("applicationUninstallDialog").showApplication(application)
            })
            break
        case "gameContentDialog":
            dialog.tutorialRequested.connect(function(tutorial) {
                dialog.close()
                window.dialogNamed("tutorialContentDialog").showTutorial(tutorial)
            })
            dialog.actionRequested.connect(function(actionType, actionUrl) { window.runHomeAction(actionType, actionUrl) })
            break
        case "otherAppsDialog":
            dialog.detailsRequested.connect(function(application) {
                window.dialogNamed("applicationDetailsDialog").showApplicationDetails(application)
            })
            dialog.uninstallRequested.connect(function(application) {
                window.dialogNamed("applicationUninstallDialog").showApplication(application)
            })
            break
        case "versionDetailDialog":
            dialog.version = Qt.binding(function() { return window.selectedVersion })
            break
        case "versionHistoryDialog":
            // The detail opens on top; the history stays open underneath.
            dialog.versionSelected.connect(function(version) {
                window.selectedVersion = version ? version : ({})
                window.dialogNamed("versionDetailDialog").open()
            })
            break
        case "terrainMapsDialog":
            dialog.refreshRequested.connect(function() { launcher.refreshTerrainMaps() })
            dialog.mapOpenRequested.connect(function(mapKey) { launcher.openTerrainMap(mapKey) })
            dialog.platformOpenRequested.connect(function() { launcher.openTerrainWorkshop() })
            break
        case "registrationDialog":
            dialog.accountCreated.connect(function(username) {
                loginPage.usernameField.text = username
                loginPage.passwordField.clear()
                loginPage.usernameField.forceActiveFocus()
            })
            break
        default:
            break
        }
    }

    // The dialogs that serve the sign-in screen; they stay when a session ends.
    readonly property var signedOutDialogs: ["registrationDialog", "launcherUpdateDialog"]

    // Every popup of the signed-in area, however deep: those the shell's
    // pages declare, the dialogs made on demand (less the sign-in screen's)
    // and every popup these declare in turn. Found by walking the objects, so
    // a dialog added later needs no list of its own.
    function signedInPopups() {
        const found = []
        const walk = object => {
            if (!object)
                return
            // The controls' base type: every styled popup, dialog, menu and
            // tooltip derives from it.
            if (object instanceof T.Popup) {
                found.push(object)
                walk(object.header)
                walk(object.footer)
                walk(object.contentItem)
                for (let i = 0; i < object.contentData.length; ++i)
                    walk(object.contentData[i])
            } else if (object instanceof Item) {
                for (let i = 0; i < object.data.length; ++i)
                    walk(object.data[i])
            }
        }
        walk(launcherShell)
        for (const name in window.madeDialogs) {
            if (window.signedOutDialogs.indexOf(name) < 0)
                walk(window.madeDialogs[name])
        }
        return found
    }

    // Nothing of a session stays on screen after it ends, whichever way it
    // ended (sign-out, take-over elsewhere, ended by the server).
    function closeSignedInPopups() {
        for (const popup of window.signedInPopups())
            popup.close()
    }

    // The window's minimum at the usual font scale.
    readonly property int usualMinimumWidth: 900
    readonly property int usualMinimumHeight: 640

    // The minimum for a font scale's minimum on a screen with this much free
    // room (0 when the screen reports none).
    function scaledMinimum(scaled, usual, area) {
        return area > 0 ? Math.max(Math.min(usual, scaled), Math.min(scaled, area)) : scaled
    }

    // Size and position for a requested size: clamped to the work area, never
    // below the minimum (the minimum wins), centred on the screen when the
    // screen reports a size. Kept apart from resizeTo so it can be checked
    // against any screen.
    function placementFor(targetWidth, targetHeight, minWidth, minHeight, areaWidth, areaHeight,
                          screenX, screenY, screenWidth, screenHeight) {
        const newWidth = Math.max(minWidth, Math.min(targetWidth, areaWidth))
        const newHeight = Math.max(minHeight, Math.min(targetHeight, areaHeight))
        const centred = screenWidth > 0 && screenHeight > 0
        return {
            width: newWidth,
            height: newHeight,
            centred: centred,
            x: centred ? screenX + Math.max(0, Math.round((screenWidth - newWidth) / 2)) : 0,
            y: centred ? screenY + Math.max(0, Math.round((screenHeight - newHeight) / 2)) : 0
        }
    }

    function resizeTo(targetWidth, targetHeight) {
        const placed = placementFor(targetWidth, targetHeight, window.minimumWidth, window.minimumHeight,
                                    window.workAreaWidth, window.workAreaHeight,
                                    Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)
        // A minimised window stays minimised.
        if (window.visibility === Window.Maximized || window.visibility === Window.FullScreen)
            window.showNormal()
        window.width = placed.width
        window.height = placed.height
        if (placed.centred) {
            window.x = placed.x
            window.y = placed.y
        }
        return placed
    }

    function runHomeAction(actionType, actionUrl) {
        const url = actionUrl === undefined || actionUrl === null ? "" : String(actionUrl)
        switch (actionType) {
        case "launch": launcher.primaryAction(); break
        case "player": window.dialogNamed("playerProfileDialog").open(); break
        case "maps":
            launcher.refreshTerrainMaps()
            window.dialogNamed("terrainMapsDialog").open()
            break
        case "community": launcher.openCommunityWebsite(); break
        case "external":
            if (url.length > 0)
                launcher.openExternalUrl(url)
            break
        case "workshop": launcherShell.selectPage(2); break
        case "levels": launcherShell.selectPage(7); break
        case "dlc": launcherShell.selectPage(8); break
        case "lumvex": launcherShell.selectPage(3); break
        case "applications": launcherShell.selectPage(4); break
        case "quiz": launcherShell.selectPage(5); break
        case "node_editor": launcher.openNodeEditor(); break
        case "settings": window.dialogNamed("accountSettingsDialog").open(); break
        case "messages": window.dialogNamed("feedbackCenterDialog").showMessages(); break
        default: break
        }
    }

    function maybePromptPlayerName() {
        if (!launcher.loggedIn || !launcher.playerNamePromptRequired || window.playerNamePromptShown)
            return
        window.playerNamePromptShown = true
        Qt.callLater(function() {
            if (launcher.loggedIn && launcher.playerNamePromptRequired)
                window.dialogNamed("playerNameDialog").showDialog(true)
        })
    }

    // Nothing the last player typed survives their session: a password that
    // was not remembered goes, and the remembered one comes back masked.
    function resetSignInForm() {
        window.passwordVisible = false
        loginPage.fillRememberedPassword(launcher.rememberPassword ? launcher.rememberedPassword : "")
    }

    function handleLoginFailure() {
        window.passwordVisible = false
        loginPage.passwordField.clear()
        loginPage.passwordField.forceActiveFocus()
    }

    function launcherUpdateButtonText() {
        if (launcher.launcherUpdateReady)
            return I18n.t("重启并安装更新")
        if (launcher.launcherUpdateExtracting)
            return I18n.t("正在准备更新…")
        if (launcher.launcherUpdateDownloading)
            return I18n.t("启动器更新 %1%").replace("%1", String(Math.round(launcher.launcherUpdateProgress)))
        if (launcher.launcherUpdateChecking)
            return I18n.t("正在检查更新…")
        if (launcher.launcherUpdateAvailable)
            return I18n.t("启动器更新 v%1").replace("%1", launcher.launcherLatestVersion)
        return I18n.t("检查启动器更新")
    }

    function editingText() {
        const item = window.activeFocusItem
        return !!item && item.visible && item.cursorPosition !== undefined && item.readOnly !== true
    }

    function handleLauncherUpdateAction() {
        if (launcher.launcherUpdateReady)
            launcher.installLauncherUpdate()
        else if (launcher.launcherUpdateAvailable)
            window.dialogNamed("launcherUpdateDialog").open()
        else
            launcher.checkLauncherUpdate()
    }

    function promptQuizOnboarding() {
        if (!launcher.loggedIn || !launcher.quizAvailable)
            return
        if (window.onboardingComplete() || window.quizOnboardingPrompted)
            return
        window.quizOnboardingPrompted = true
        Qt.callLater(function() {
            if (launcher.loggedIn && launcher.quizAvailable && !window.onboardingComplete())
                window.dialogNamed("quizProfileDialog").showFirstSetup()
        })
    }

    function onboardingComplete() {
        const profile = launcher.quizProfile
        return !!profile && profile.onboardingComplete === true
    }

    Component.onCompleted: {
        AppTheme.themeId = launcher.theme.length > 0 ? launcher.theme : "grid"
        AppTheme.fontScalePercent = launcher.fontScalePercent !== 0 ? launcher.fontScalePercent : 100
        resizeTo(launcher.windowWidth, launcher.windowHeight)
        // Start-up defaults, not bindings: a binding would overwrite the
        // player's edits on every state change.
        loginPage.usernameField.text = launcher.rememberedUsername
        loginPage.fillRememberedPassword(launcher.errorText.length > 0 ? "" : launcher.rememberedPassword)
        window.signedInBefore = launcher.loggedIn
        Qt.callLater(window.maybePromptPlayerName)
    }

    // A drag delivers a stream of sizes; hand over the one the user settles on.
    onWidthChanged: windowSizePersistTimer.restart()
    onHeightChanged: windowSizePersistTimer.restart()

    Timer {
        id: windowSizePersistTimer
        objectName: "windowSizePersistTimer"
        interval: 700
        repeat: false
        onTriggered: {
            if (window.visibility === Window.Windowed)
                launcher.rememberCurrentWindowSize(window.width, window.height)
        }
    }

    // The launcher update prompt, once per run, when an update is known.
    function promptLauncherUpdateIfDue() {
        // A modal prompt would take the keys meant for the account or
        // password field: it waits until sign-in or until the player leaves
        // the field.
        if (!launcher.loggedIn && window.editingText())
            return
        if (launcher.launcherUpdateAvailable && !window.launcherUpdatePromptShown) {
            window.launcherUpdatePromptShown = true
            window.dialogNamed("launcherUpdateDialog").open()
        }
    }

    Timer {
        id: launcherUpdatePromptTimer
        interval: 700
        repeat: true
        running: true
        onTriggered: window.promptLauncherUpdateIfDue()
    }

    Connections {
        target: launcher
        ignoreUnknownSignals: true

        function onThemeChanged() { AppTheme.themeId = launcher.theme }
        function onFontScaleChanged() { AppTheme.fontScalePercent = launcher.fontScalePercent }
        function onWindowSizeRequested(width, height) {
            // The size taken, which the screen's free area may have cut, is
            // the one the controller's confirmation names.
            const placed = window.resizeTo(width, height)
            launcher.windowSizeShown(placed.width, placed.height)
        }
        function onLoginRejected() { window.handleLoginFailure() }
        function onCreatorApplicationRequested() { window.dialogNamed("creatorApplicationDialog").open() }
        function onStateChanged() {
            if (!launcher.loggedIn) {
                if (window.signedInBefore) {
                    window.resetSignInForm()
                    window.closeSignedInPopups()
                }
                window.quizOnboardingPrompted = false
                window.playerNamePromptShown = false
            }
            window.signedInBefore = launcher.loggedIn
            window.maybePromptPlayerName()
        }
        function onPlayerNameChanged() { window.maybePromptPlayerName() }
        function onWorkshopChanged() {
            // Set directly: leaving the creator centre refreshes nothing.
            if (window.currentPage === 6 && !launcher.creatorStudioVisible)
                window.currentPage = 0
        }
        function onQuizChanged() { window.promptQuizOnboarding() }
        function onBrowserOpenFailed(url) {
            shellToast.show(I18n.tf("无法打开浏览器，请手动访问：%1", url), true)
        }
        function onFeedbackReplyAvailable() {
            if (!launcher.loggedIn)
                return
            Qt.callLater(function() {
                if (launcher.loggedIn)
                    window.dialogNamed("feedbackCenterDialog").showUnreadReply()
            })
        }
        function onPlatformMessageAvailable() {
            if (!launcher.loggedIn)
                return
            Qt.callLater(function() {
                if (launcher.loggedIn)
                    window.dialogNamed("feedbackCenterDialog").showUnreadPlatformMessage()
            })
        }
    }

    // --- Frame -------------------------------------------------------------

    // Hands a left press to the window manager as a resize of its edges.
    component ResizeHandle: MouseArea {
        required property int resizeEdges
        acceptedButtons: Qt.LeftButton
        enabled: window.visibility === Window.Windowed
        onPressed: window.startSystemResize(resizeEdges)
    }

    Rectangle {
        id: windowBorder
        objectName: "windowBorder"
        anchors.fill: parent
        z: 100
        color: "transparent"
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    Item {
        id: resizeFrame
        objectName: "resizeFrame"
        anchors.fill: parent
        z: 300
        visible: window.visibility === Window.Windowed

        readonly property int thickness: 5
        readonly property int cornerSize: 12

        ResizeHandle {
            objectName: "resizeHandleLeft"
            resizeEdges: Qt.LeftEdge
            x: 0
            y: resizeFrame.cornerSize
            width: resizeFrame.thickness
            height: resizeFrame.height - 2 * resizeFrame.cornerSize
            cursorShape: Qt.SizeHorCursor
        }
        ResizeHandle {
            objectName: "resizeHandleRight"
            resizeEdges: Qt.RightEdge
            x: resizeFrame.width - resizeFrame.thickness
            y: resizeFrame.cornerSize
            width: resizeFrame.thickness
            height: resizeFrame.height - 2 * resizeFrame.cornerSize
            cursorShape: Qt.SizeHorCursor
        }
        ResizeHandle {
            objectName: "resizeHandleTop"
            resizeEdges: Qt.TopEdge
            x: resizeFrame.cornerSize
            y: 0
            width: resizeFrame.width - 2 * resizeFrame.cornerSize
            height: resizeFrame.thickness
            cursorShape: Qt.SizeVerCursor
        }
        ResizeHandle {
            objectName: "resizeHandleBottom"
            resizeEdges: Qt.BottomEdge
            x: resizeFrame.cornerSize
            y: resizeFrame.height - resizeFrame.thickness
            width: resizeFrame.width - 2 * resizeFrame.cornerSize
            height: resizeFrame.thickness
            cursorShape: Qt.SizeVerCursor
        }
        ResizeHandle {
            objectName: "resizeHandleTopLeft"
            resizeEdges: Qt.LeftEdge | Qt.TopEdge
            x: 0
            y: 0
            width: resizeFrame.cornerSize
            height: resizeFrame.cornerSize
            cursorShape: Qt.SizeFDiagCursor
        }
        ResizeHandle {
            objectName: "resizeHandleTopRight"
            resizeEdges: Qt.RightEdge | Qt.TopEdge
            x: resizeFrame.width - resizeFrame.cornerSize
            y: 0
            width: resizeFrame.cornerSize
            height: resizeFrame.cornerSize
            cursorShape: Qt.SizeBDiagCursor
        }
        ResizeHandle {
            objectName: "resizeHandleBottomLeft"
            resizeEdges: Qt.LeftEdge | Qt.BottomEdge
            x: 0
            y: resizeFrame.height - resizeFrame.cornerSize
            width: resizeFrame.cornerSize
            height: resizeFrame.cornerSize
            cursorShape: Qt.SizeBDiagCursor
        }
        ResizeHandle {
            objectName: "resizeHandleBottomRight"
            resizeEdges: Qt.RightEdge | Qt.BottomEdge
            x: resizeFrame.width - resizeFrame.cornerSize
            y: resizeFrame.height - resizeFrame.cornerSize
            width: resizeFrame.cornerSize
            height: resizeFrame.cornerSize
            cursorShape: Qt.SizeFDiagCursor
        }
    }

    WindowTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    // --- Content between the title bar and the footer ------------------------

    LoginPage {
        id: loginPage
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: footer.top
        visible: !launcher.loggedIn
    }

    // Made at sign-in, so the sign-in screen's first frame builds none of it,
    // and let go with every page in it at sign-out.
    Loader {
        id: launcherShellLoader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: footer.top
        active: launcher.loggedIn && !window.signedInAreaHeld
        visible: launcher.loggedIn
        source: "LauncherShell.qml"
    }

    LauncherFooter {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    // --- Made with the window and kept for its life ---------------------------

    ShellToast {
        id: shellToast
        objectName: "shellToast"
    }
}
