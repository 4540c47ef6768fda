pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Confirmation before a quiz paper is left or handed in. Only its primary
// button acts; every other way out leaves the paper as it was.
Dialog {
    id: dialog

    property string iconText: "!"
    property string titleText: ""
    property string message: ""
    property color messageColor: AppTheme.textSecondary
    property string primaryText: "确定"
    property string secondaryText: "取消"
    property bool primaryEnabled: true
    property bool destructive: false
    property string footerObjectName: ""

    signal primaryClicked()

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    title: I18n.t(titleText)
    width: Math.min(460, (parent ? parent.width : 508) - 48)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round(((parent ? parent.height : height) - height) / 2)

    Overlay.modal: Rectangle {
        color: "#B8060C12"
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: dialog.iconText
        titleText: dialog.titleText
        onCloseRequested: dialog.close()
    }

    contentItem: Text {
        objectName: "quizConfirmMessage"
        leftPadding: 18
        rightPadding: 18
        topPadding: 14
        bottomPadding: 14
        text: dialog.message
        textFormat: Text.PlainText
        color: dialog.messageColor
        font.pixelSize: AppTheme.fs(11)
        wrapMode: Text.WordWrap
    }

    footer: UiDialogFooter {
        objectName: dialog.footerObjectName
        autoClose: false
        destructive: dialog.destructive
        primaryText: dialog.primaryText
        secondaryText: dialog.secondaryText
        primaryEnabled: dialog.primaryEnabled
        onPrimaryClicked: dialog.primaryClicked()
        onSecondaryClicked: dialog.close()
    }
}
