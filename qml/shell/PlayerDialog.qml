pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The player centre in a large modal dialog, above a bar of sign-in
// preferences and account actions. The window answers the centre's requests
// with the dialogs it hosts; this dialog stays open beneath them.
Dialog {
    id: playerDialog

    property alias playerFooterBar: playerFooterBar
    property alias playerFooterGrid: playerFooterGrid
    property alias playerCenterContent: playerCenterContent

    objectName: "playerProfileDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    topPadding: 0
    bottomPadding: 0
    closePolicy: Popup.CloseOnEscape
    // At least its design size; on a larger window it grows with it, keeping
    // 4 % of the window free on each side, up to 1600 × 1040.
    width: AppTheme.dialogWidth(window.width, Math.min(1600, Math.max(1160, Math.round(window.width * 0.92))))
    height: AppTheme.dialogHeight(window.height, Math.min(1040, Math.max(750, Math.round(window.height * 0.92))))
    x: Math.round((window.width - width) / 2)
    y: Math.round((window.height - height) / 2)

    background: Rectangle {
        radius: 14
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    Overlay.modal: Rectangle {
        color: "#B8060C12"
    }

    contentItem: ColumnLayout {
        spacing: 0

        PopupDialogHeader {
            Layout.fillWidth: true
            iconText: "♙"
            titleText: "玩家中心"
            subtitleText: "账号资料与游戏档案"
            onCloseRequested: playerDialog.close()
        }

        ScrollView {
            id: playerProfileScroll
            objectName: "playerProfileScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            contentHeight: playerCenterContent.implicitHeight + 12
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // A scroll bar set here replaces the style's, and with it the style's
            // placement along the view's right edge.
            ScrollBar.vertical: UiScrollBar {
                parent: playerProfileScroll
                x: playerProfileScroll.width - width
                y: playerProfileScroll.topPadding
                height: playerProfileScroll.availableHeight
            }

            PlayerCenterContent {
                id: playerCenterContent
                objectName: "playerCenterContent"
                x: 18
                y: 12
                width: Math.max(0, playerProfileScroll.availableWidth - 36)
                height: implicitHeight
                visible: playerDialog.visible
                onPlayerNameRequested: window.dialogNamed("playerNameDialog").showDialog(false)
                onMapsRequested: {
                    launcher.refreshTerrainMaps()
                    window.dialogNamed("terrainMapsDialog").open()
                }
                onDebtRankingsRequested: window.dialogNamed("debtRankingsDialog").open()
                onRevenueWalletRequested: window.dialogNamed("revenueWalletDialog").open()
            }
        }

        Rectangle {
            id: playerFooterBar
            objectName: "playerFooterBar"
            readonly property bool tight: width < AppTheme.sz(1000)

            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(tight ? 104 : 64, playerFooterGrid.implicitHeight + 20)
            color: window.panel
            border.width: 1
            border.color: window.border

            GridLayout {
                id: playerFooterGrid
                objectName: "playerFooterGrid"
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                anchors.leftMargin: playerFooterBar.tight ? 14 : 28
                anchors.rightMargin: playerFooterBar.tight ? 12 : 22
                columns: playerFooterBar.tight ? 4 : 7
                rowSpacing: 8
                columnSpacing: playerFooterBar.tight ? 8 : 12

                Rectangle {
                    objectName: "playerLoginPreferences"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: playerFooterBar.tight ? 2 : 1
                    Layout.fillWidth: true
                    // Room for both captions where the bar allows it.
                    Layout.preferredWidth: Math.max(272, rememberCheck.implicitWidth + automaticCheck.implicitWidth + 14)
                    Layout.minimumWidth: 180
                    Layout.maximumWidth: playerFooterBar.tight ? 420 : 272
                    Layout.preferredHeight: 38
                    radius: 10
                    color: AppTheme.field
                    border.width: 1
                    border.color: AppTheme.border

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        spacing: 2

                        UiCheckBox {
                            id: rememberCheck
                            objectName: "playerRememberCheck"
                            Layout.fillWidth: true
                            // Shared out by need, so the longer caption gets the room.
                            Layout.preferredWidth: implicitWidth
                            Layout.minimumWidth: 0
                            text: "记住密码"
                            checked: launcher.rememberPassword
                            enabled: !launcher.busy && !launcher.offlineMode
                            // The controller stores both at once; forgetting the
                            // password also ends automatic sign-in.
                            onToggled: launcher.setLoginPreferences(checked, checked && launcher.automaticLogin)
                        }
                        UiCheckBox {
                            id: automaticCheck
                            objectName: "playerAutomaticCheck"
                            Layout.fillWidth: true
                            // Shared out by need, so the longer caption gets the room.
                            Layout.preferredWidth: implicitWidth
                            Layout.minimumWidth: 0
                            text: "自动登录"
                            checked: launcher.automaticLogin
                            enabled: !launcher.busy && !launcher.offlineMode
                            onToggled: launcher.setLoginPreferences(checked || launcher.rememberPassword, checked)
                        }
                    }
                }

                LanguageSelector {
                    objectName: "playerLanguageSelector"
                    compact: true
                    Layout.row: 0
                    Layout.column: playerFooterBar.tight ? 2 : 1
                    Layout.columnSpan: playerFooterBar.tight ? 2 : 1
                    Layout.preferredWidth: 170
                    Layout.minimumWidth: 120
                    Layout.maximumWidth: 170
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    enabled: !launcher.busy
                }

                Item {
                    visible: !playerFooterBar.tight
                    Layout.row: 0
                    Layout.column: 2
                    Layout.fillWidth: true
                }

                GhostButton {
                    objectName: "playerEnvironmentButton"
                    Layout.row: playerFooterBar.tight ? 1 : 0
                    Layout.column: playerFooterBar.tight ? 0 : 3
                    Layout.fillWidth: playerFooterBar.tight
                    Layout.minimumWidth: 88
                    text: launcher.environmentBusy ? "环境检测中…"
                                                   : (launcher.environmentCanRun ? "运行环境 ✓" : "运行环境 !")
                    enabled: !launcher.environmentBusy
                    onClicked: window.dialogNamed("systemRequirementsDialog").open()
                }

                GhostButton {
                    objectName: "playerRefreshButton"
                    Layout.row: playerFooterBar.tight ? 1 : 0
                    Layout.column: playerFooterBar.tight ? 1 : 4
                    Layout.fillWidth: playerFooterBar.tight
                    Layout.minimumWidth: 80
                    text: "刷新资料"
                    enabled: !launcher.busy
                    onClicked: launcher.refreshAll()
                }

                UiButton {
                    objectName: "playerDataResetButton"
                    Layout.row: playerFooterBar.tight ? 1 : 0
                    Layout.column: playerFooterBar.tight ? 2 : 5
                    Layout.fillWidth: playerFooterBar.tight
                    Layout.minimumWidth: 130
                    Layout.preferredHeight: 38
                    compact: true
                    variant: "danger"
                    text: "清除经营与布局数据"
                    enabled: launcher.loggedIn && !launcher.offlineMode && !launcher.playerDataResetBusy
                    onClicked: window.dialogNamed("playerDataResetDialog").open()
                }

                GhostButton {
                    objectName: "playerCloseButton"
                    Layout.row: playerFooterBar.tight ? 1 : 0
                    Layout.column: playerFooterBar.tight ? 3 : 6
                    Layout.fillWidth: playerFooterBar.tight
                    Layout.minimumWidth: 72
                    text: "关闭"
                    onClicked: playerDialog.close()
                }
            }
        }
    }
}
