pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 答题档案; carries only what the main window calls.
Dialog {
    id: dialog

    property var hostWindow: null
    function showFirstSetup() {
        open()
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(660, (hostWindow ? hostWindow.width : 708) - 48)
    height: Math.min(620, (hostWindow ? hostWindow.height : 668) - 48)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "答题档案"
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
