pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 清除经营与布局数据; carries only what the main window calls.
Dialog {
    id: dialog

    required property var hostWindow

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(720, (hostWindow ? hostWindow.width : 768) - 48)
    height: Math.min(690, (hostWindow ? hostWindow.height : 738) - 48)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "清除经营与布局数据"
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
