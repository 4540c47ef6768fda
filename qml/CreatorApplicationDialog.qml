pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// PLACEHOLDER until the creator application dialog lands: the type, its
// host, size and opening as the windows use them, without the form.
Dialog {
    id: dialog

    // The application window the dialog centres on and is capped to.
    required property var hostWindow

    objectName: "creatorApplicationDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: AppTheme.dialogWidth(hostWindow.width, 760)
    height: AppTheme.dialogHeight(hostWindow.height, 820)
    x: Math.round((hostWindow.width - width) / 2)
    y: Math.round((hostWindow.height - height) / 2)
    padding: 0
    closePolicy: Popup.CloseOnEscape
    title: I18n.t("申请成为创作者")

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "✎"
        titleText: "申请成为创作者"
        onCloseRequested: dialog.close()
    }

    footer: UiDialogFooter {
        primaryVisible: false
        secondaryText: "关闭"
        autoClose: false
        onSecondaryClicked: dialog.close()
    }

    contentItem: Item {}
}
