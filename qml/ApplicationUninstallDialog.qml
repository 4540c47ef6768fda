pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 卸载应用; carries only what the main window calls.
Dialog {
    id: dialog

    required property var hostWindow
    property var application: ({})

    function showApplication(value) {
        application = value || ({})
        open()
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(500, (hostWindow ? hostWindow.width : 548) - 48)
    height: Math.min(320, (hostWindow ? hostWindow.height : 368) - 48)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "卸载应用"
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
