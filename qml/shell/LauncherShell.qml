pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The signed-in half of the main window: the side bar with one entry per
// page and three account buttons, and the page viewport that holds every
// page at a fixed index. Every route to a page goes through selectPage.
Item {
    id: launcherShell

    property alias sideBar: sideBar
    property alias pageViewport: pageViewport
    property alias pageStack: pageStack
    readonly property Item homePage: homePageLoader.item
    readonly property Item applicationsPage: applicationsPageLoader.item

    // A page is made when it is wanted, so the sign-in screen and the home
    // page do not pay for the pages behind them, and let go once the player
    // leaves it: everything it shows comes back from the controller, and what
    // the player typed or started from its drafts and the controller's state.
    // The creator page (holdsPlayerInput) stays while its project is worked
    // on; the home page stays for the session. Loaded by address, so a page's
    // imports (Quick 3D for the creator page) are read only then.
    component PageLoader: Loader {
        id: pageLoader
        required property string pageName
        required property url pageSource
        property bool wanted: false
        property bool keptWhenLeft: false
        active: false
        source: pageLoader.active ? pageLoader.pageSource : ""
        function releaseIfLeft() {
            if (pageLoader.wanted || pageLoader.keptWhenLeft)
                return
            if (pageLoader.item && pageLoader.item.holdsPlayerInput === true)
                return
            pageLoader.active = false
        }
        // Later, not inside the change: the page may be what asked for it.
        onWantedChanged: {
            if (pageLoader.wanted)
                pageLoader.active = true
            else
                Qt.callLater(pageLoader.releaseIfLeft)
        }
        Component.onCompleted: if (pageLoader.wanted) pageLoader.active = true
        // A page that names itself keeps its own name.
        onLoaded: {
            if (pageLoader.item.objectName.length === 0)
                pageLoader.item.objectName = pageLoader.pageName
        }
    }

    // Shows a page and asks the controller for its data; selecting the page
    // already shown asks again.
    function selectPage(index) {
        if (index === 1)
            index = 0
        // The quiz page asks for its data itself when it is made.
        const quizAsksItself = index === 5 && quizPageLoader.item === null && launcher.loggedIn
        window.currentPage = index
        switch (index) {
        case 2:
            launcher.refreshWorkshop(launcher.workshopFilter || "all")
            break
        case 3:
            launcher.refreshLumvex()
            break
        case 4:
            launcher.refreshApplications()
            break
        case 5:
            if (!quizAsksItself)
                launcher.refreshQuiz()
            break
        case 6:
            launcher.refreshCreatorAccess()
            break
        case 7:
            launcherShell.refreshService(launcher.levels)
            break
        case 8:
            launcherShell.refreshService(launcher.dlc)
            break
        default:
            break
        }
    }

    function refreshService(service) {
        if (service && typeof service.refresh === "function")
            service.refresh()
    }

    // Content scale for a viewport: the pages never lay themselves out on
    // less than 1000 x 720, and the factor never drops below 0.1.
    function scaleFor(viewportWidth, viewportHeight) {
        return Math.min(1.0, Math.max(0.1, viewportWidth / 1000), Math.max(0.1, viewportHeight / 720))
    }

    objectName: "launcherShell"

    // Made at sign-in: the page shown then (the one the last session left
    // open, whichever it is) loads the new session's data as a selection would.
    Component.onCompleted: launcherShell.selectPage(window.currentPage)

    component NavItem: Button {
        id: navItem

        property int pageIndex: 0
        property string iconText: ""
        readonly property bool selected: window.currentPage === pageIndex

        implicitHeight: 56
        leftPadding: window.compactWidth ? 10 : 14
        rightPadding: 10
        hoverEnabled: true
        font.family: "Microsoft YaHei UI"
        onClicked: launcherShell.selectPage(pageIndex)

        contentItem: RowLayout {
            spacing: window.compactWidth ? 0 : 12

            Text {
                Layout.preferredWidth: 24
                horizontalAlignment: Text.AlignHCenter
                text: navItem.iconText
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fs(20)
                color: navItem.selected ? AppTheme.primary : AppTheme.textMuted
            }
            // A longer name (English, Russian) takes a second line; what is
            // still cut shows whole on hover.
            Text {
                objectName: "navLabel"
                Layout.fillWidth: true
                visible: !window.compactWidth
                text: I18n.t(navItem.text)
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fs(12)
                font.weight: navItem.selected ? Font.DemiBold : Font.Normal
                color: navItem.selected ? AppTheme.primary : AppTheme.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                lineHeight: 0.9
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }
            Rectangle {
                visible: navItem.selected
                Layout.preferredWidth: 3
                Layout.preferredHeight: 28
                radius: 2
                color: AppTheme.primary
            }
        }

        background: Rectangle {
            radius: 8
            color: navItem.selected ? AppTheme.tintStrong : (navItem.hovered ? AppTheme.surfaceHover : "transparent")
            border.width: navItem.selected ? 1 : 0
            border.color: AppTheme.border
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        UiToolTip {
            visible: window.compactWidth && navItem.hovered
            delay: 500
            text: I18n.t(navItem.text)
        }
    }

    component SideButton: Button {
        id: sideButton

        property string iconText: ""
        property int iconPixelSize: AppTheme.fs(20)

        hoverEnabled: true
        font.family: "Microsoft YaHei UI"

        contentItem: RowLayout {
            spacing: window.compactWidth ? 0 : 12

            Text {
                Layout.preferredWidth: 24
                horizontalAlignment: Text.AlignHCenter
                text: sideButton.iconText
                textFormat: Text.PlainText
                font.pixelSize: sideButton.iconPixelSize
                color: AppTheme.textMuted
            }
            Text {
                objectName: "sideButtonLabel"
                Layout.fillWidth: true
                visible: !window.compactWidth
                text: sideButton.text
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fs(12)
                color: AppTheme.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                lineHeight: 0.9
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }
        }

        background: Rectangle {
            radius: 8
            color: sideButton.hovered ? AppTheme.surfaceHover : "transparent"
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        // Without its label the glyph alone does not say what it opens.
        UiToolTip {
            objectName: "sideButtonToolTip"
            visible: window.compactWidth && sideButton.hovered
            delay: 500
            text: sideButton.text
        }
    }

    Rectangle {
        id: sideBar
        objectName: "sideBar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: window.compactWidth ? 76 : 198
        color: AppTheme.backgroundRaised
        border.width: 1
        border.color: AppTheme.divider

        // A faint glow of the theme colour along the left edge.
        Rectangle {
            anchors.fill: parent
            opacity: AppTheme.isGraphite ? 0.03 : 0.07
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: AppTheme.primary }
                GradientStop { position: 0.18; color: "transparent" }
            }
        }

        ScrollView {
            id: sideBarScroll
            objectName: "sideBarScroll"
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // A scroll bar set here replaces the style's, and with it the style's
            // placement along the view's right edge.
            ScrollBar.vertical: UiScrollBar {
                parent: sideBarScroll
                x: sideBarScroll.width - width
                y: sideBarScroll.topPadding
                height: sideBarScroll.availableHeight
            }

            ColumnLayout {
                width: sideBarScroll.availableWidth
                spacing: 7

                Item {
                    Layout.preferredHeight: 4
                    Layout.fillWidth: true
                }

                NavItem {
                    objectName: "homeNav"
                    Layout.fillWidth: true
                    text: "首页"
                    iconText: "▦"
                    pageIndex: 0
                }
                NavItem {
                    objectName: "authorizedLevelsNav"
                    Layout.fillWidth: true
                    text: "社区关卡"
                    iconText: "▤"
                    pageIndex: 7
                }
                NavItem {
                    objectName: "workshopNav"
                    Layout.fillWidth: true
                    text: "创意工坊"
                    iconText: "◇"
                    pageIndex: 2
                }
                NavItem {
                    objectName: "dlcStoreNav"
                    Layout.fillWidth: true
                    text: "DLC 商城"
                    iconText: "▧"
                    pageIndex: 8
                }
                NavItem {
                    objectName: "lumvexNav"
                    Layout.fillWidth: true
                    text: "Lumvex 应用"
                    iconText: "⬡"
                    pageIndex: 3
                }
                NavItem {
                    objectName: "applicationsNav"
                    Layout.fillWidth: true
                    text: "其他应用"
                    iconText: "▦"
                    pageIndex: 4
                }
                NavItem {
                    objectName: "quizNav"
                    Layout.fillWidth: true
                    text: "知识挑战"
                    iconText: "⌁"
                    pageIndex: 5
                }
                NavItem {
                    objectName: "recruitmentNav"
                    Layout.fillWidth: true
                    text: "人员招聘"
                    iconText: "☷"
                    pageIndex: 9
                }
                NavItem {
                    objectName: "certificateNav"
                    Layout.fillWidth: true
                    text: "岗位证书"
                    iconText: "✪"
                    pageIndex: 10
                }
                NavItem {
                    objectName: "creatorNav"
                    Layout.fillWidth: true
                    visible: launcher.creatorStudioVisible
                    text: "创作者中心"
                    iconText: "◆"
                    pageIndex: 6
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    color: AppTheme.divider
                }

                SideButton {
                    id: playerNav
                    objectName: "playerNav"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 54
                    text: I18n.t("玩家中心")
                    iconText: "♙"
                    iconPixelSize: AppTheme.fs(20)
                    onClicked: window.dialogNamed("playerProfileDialog").open()
                }
                SideButton {
                    id: feedbackNav
                    objectName: "feedbackNav"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 46
                    text: I18n.t("反馈") + (launcher.feedbackUnreadCount > 0
                                             ? " (" + launcher.feedbackUnreadCount + ")" : "")
                    iconText: "✉"
                    iconPixelSize: AppTheme.fs(18)
                    onClicked: window.dialogNamed("feedbackCenterDialog").showSubmission()
                }
                SideButton {
                    id: settingsNav
                    objectName: "settingsNav"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 54
                    text: I18n.t("设置")
                    iconText: "⚙"
                    iconPixelSize: AppTheme.fs(20)
                    onClicked: window.dialogNamed("accountSettingsDialog").open()
                }
            }
        }
    }

    Item {
        id: pageViewport
        objectName: "pageViewport"
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true

        readonly property real contentScale: launcherShell.scaleFor(width, height)

        // The standby converter lives only while the creator page is shown,
        // and never past the signed-in area.
        Connections {
            target: window
            function onCurrentPageChanged() {
                launcher.setCreatorPageActive(window.currentPage === 6)
            }
            Component.onCompleted: launcher.setCreatorPageActive(window.currentPage === 6)
            Component.onDestruction: {
                if (launcher)
                    launcher.setCreatorPageActive(false)
            }
        }

        StackLayout {
            id: pageStack
            objectName: "pageStack"
            x: 0
            y: 0
            width: Math.max(1, pageViewport.width / pageViewport.contentScale)
            height: Math.max(1, pageViewport.height / pageViewport.contentScale)
            currentIndex: window.currentPage
            transform: Scale {
                origin.x: 0
                origin.y: 0
                xScale: pageViewport.contentScale
                yScale: pageViewport.contentScale
            }

            PageLoader {
                id: homePageLoader
                pageName: "homePage"
                pageSource: "LauncherHomePage.qml"
                wanted: launcher.loggedIn
                keptWhenLeft: true
            }
            // Index 1 is reserved and never shown.
            Item {}
            PageLoader {
                pageName: "workshopPage"
                pageSource: "LauncherWorkshopPage.qml"
                wanted: window.currentPage === 2
            }
            PageLoader {
                pageName: "lumvexPage"
                pageSource: "LauncherLumvexPage.qml"
                wanted: window.currentPage === 3
            }
            PageLoader {
                id: applicationsPageLoader
                pageName: "applicationsPage"
                pageSource: "LauncherApplicationsPage.qml"
                wanted: window.currentPage === 4
            }
            PageLoader {
                id: quizPageLoader
                pageName: "quizPage"
                pageSource: "LauncherQuizPage.qml"
                wanted: window.currentPage === 5
            }
            PageLoader {
                pageName: "creatorPage"
                pageSource: "LauncherCreatorPage.qml"
                wanted: window.currentPage === 6
            }
            PageLoader {
                pageName: "levelsPage"
                pageSource: "LauncherLevelsPage.qml"
                wanted: window.currentPage === 7
            }
            PageLoader {
                pageName: "dlcPage"
                pageSource: "LauncherDlcPage.qml"
                wanted: window.currentPage === 8
            }
            PageLoader {
                pageName: "recruitmentPage"
                pageSource: "LauncherRecruitmentPage.qml"
                wanted: window.currentPage === 9
            }
            PageLoader {
                pageName: "certificatePage"
                pageSource: "LauncherCertificatePage.qml"
                wanted: window.currentPage === 10
            }
        }
    }

    Connections {
        target: homePageLoader.item
        ignoreUnknownSignals: true

        function onActionRequested(actionType, actionUrl) { window.runHomeAction(actionType, actionUrl) }
        function onNavigateRequested(index) { launcherShell.selectPage(index) }
        function onPlayerRequested() { window.dialogNamed("playerProfileDialog").open() }
        function onDebtRankingsRequested() { window.dialogNamed("debtRankingsDialog").open() }
        function onSettingsRequested() { window.dialogNamed("accountSettingsDialog").open() }
        function onMessageRequested() { window.dialogNamed("feedbackCenterDialog").showMessages() }
        function onMapsRequested() {
            launcher.refreshTerrainMaps()
            window.dialogNamed("terrainMapsDialog").open()
        }
        function onContentRequested(key) { window.dialogNamed("gameContentDialog").showContent(key) }
        function onPlayerTestersRequested() { window.dialogNamed("playerTestersDialog").open() }
    }

    Connections {
        target: applicationsPageLoader.item
        ignoreUnknownSignals: true

        function onDetailsRequested(application) { window.dialogNamed("applicationDetailsDialog").showApplicationDetails(application) }
        function onUninstallRequested(application) { window.dialogNamed("applicationUninstallDialog").showApplication(application) }
        function onReturnToKestrafenRequested() { launcherShell.selectPage(1) }
    }
}
