pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 应用详情; carries only what the main window calls.
Dialog {
    id: dialog

    required property var hostWindow
    property var application: ({})
    signal uninstallRequested(var application)

    function showApplicationDetails(value) {
        application = value || ({})
        open()
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(590, (hostWindow ? hostWindow.width : 638) - 48)
    height: Math.min(460, (hostWindow ? hostWindow.height : 508) - 48)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "应用详情"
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
