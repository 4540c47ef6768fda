pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 玩家名称; carries only what the main window calls.
Dialog {
    id: dialog

    property var hostWindow: null
    property bool promptedAutomatically: false

    function showDialog(automatic) {
        promptedAutomatically = automatic === true
        open()
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(620, (hostWindow ? hostWindow.width : 668) - 48)
    height: Math.min(610, (hostWindow ? hostWindow.height : 658) - 48)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "玩家名称"
        onCloseRequested: dialog.close()
    }

    contentItem: Item {
        Text {
            anchors.centerIn: parent
            text: I18n.t("尚未开放")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(12)
        }
    }
}
