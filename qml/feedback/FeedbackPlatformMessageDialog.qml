pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Announces the platform's latest unread message. Bound live to the
// controller's latest unread message: "已读" marks whatever message it holds
// at the moment of the click.
Dialog {
    id: popup

    readonly property var message: launcher.platformLatestUnread || ({})
    readonly property bool announcement: message.severity === "announcement"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function markRead() {
        const id = Number(message.id)
        launcher.markPlatformMessageRead(id > 0 ? id : 0)
        close()
    }

    objectName: "platformUnreadMessageDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(620, parent.width - 40)
    height: Math.min(430, parent.height - 40)
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "✉"
        titleText: "收到新的平台通知"
        subtitleText: "PLATFORM MESSAGE"
        onCloseRequested: popup.close()
    }

    footer: UiDialogFooter {
        objectName: "platformUnreadMessageFooter"
        autoClose: false
        primaryText: "已读"
        secondaryText: "稍后处理"
        onPrimaryClicked: popup.markRead()
        onSecondaryClicked: popup.close()
    }

    contentItem: ScrollView {
        id: scroller
        clip: true
        contentWidth: availableWidth
        padding: 18
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: UiScrollBar {}

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Text {
                    objectName: "platformUnreadTitle"
                    Layout.fillWidth: true
                    text: {
                        const title = popup.textOf(popup.message.title)
                        return title.length > 0 ? title : I18n.t("平台通知")
                    }
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(17)
                    font.bold: true
                }
                Rectangle {
                    objectName: "platformUnreadChip"
                    Layout.alignment: Qt.AlignTop
                    readonly property color tone: popup.announcement ? AppTheme.warning : AppTheme.primary
                    implicitWidth: chipText.implicitWidth + 16
                    implicitHeight: chipText.implicitHeight + 6
                    radius: height / 2
                    color: popup.announcement ? Qt.rgba(tone.r, tone.g, tone.b, 0.18) : AppTheme.tintStrong
                    border.width: 1
                    border.color: tone
                    Text {
                        id: chipText
                        objectName: "platformUnreadChipText"
                        anchors.centerIn: parent
                        text: I18n.t(popup.announcement ? "公告" : "通知")
                        textFormat: Text.PlainText
                        color: parent.tone
                        font.pixelSize: AppTheme.fs(9)
                        font.bold: true
                    }
                }
            }

            Text {
                objectName: "platformUnreadDate"
                Layout.fillWidth: true
                visible: text.length > 0
                text: popup.textOf(popup.message.updatedAt)
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: bodyText.implicitHeight + 24
                radius: AppTheme.radius
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.border
                Text {
                    id: bodyText
                    objectName: "platformUnreadBody"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    text: popup.textOf(popup.message.body)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(12)
                }
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("点击“已读”后，这条通知不会在下次进入启动器时再次自动弹出。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
            }
        }
    }
}
