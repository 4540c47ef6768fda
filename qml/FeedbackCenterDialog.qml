pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// placeholder: 反馈与消息中心; carries only what the main window calls.
Dialog {
    id: dialog

    property int currentTab: 0

    function showMessages() {
        currentTab = 0
        open()
    }
    function showSubmission() {
        currentTab = 2
        open()
    }
    function showUnreadReply() {
        currentTab = 0
        open()
    }
    function showUnreadPlatformMessage() {
        currentTab = 1
        open()
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(820, parent.width - 48)
    height: Math.min(650, parent.height - 48)
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        titleText: "反馈与消息中心"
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
