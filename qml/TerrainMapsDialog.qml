pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 我的地图; carries only what the main window calls.
Dialog {
    id: dialog

    signal refreshRequested()
    signal mapOpenRequested(string mapKey)
    signal platformOpenRequested()

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(820, parent.width - 48)
    height: Math.min(620, parent.height - 48)
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "我的地图"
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
