pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// placeholder: the player centre; the player centre work replaces this file.
// It carries the signals the player dialog answers, the account name and a
// sign-out button so that a session can be ended from the window meanwhile.
Item {
    id: content

    signal playerNameRequested()
    signal mapsRequested()
    signal debtRankingsRequested()
    signal revenueWalletRequested()

    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: launcher.username
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(18)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        UiButton {
            objectName: "playerCenterLogoutButton"
            text: "退出登录"
            compact: true
            enabled: launcher.loggedIn && !launcher.busy
            onClicked: launcher.logout()
        }
    }
}
