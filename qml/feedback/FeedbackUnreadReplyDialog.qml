pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Announces the newest unread staff reply to the player's feedback. Bound
// live to the controller's latest unread reply: "已读" marks whatever reply
// it holds at the moment of the click.
Dialog {
    id: popup

    readonly property var reply: launcher.feedbackLatestUnread || ({})

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function markRead() {
        const id = Number(reply.id)
        launcher.markFeedbackReplyRead(id > 0 ? id : 0)
        close()
    }

    objectName: "feedbackUnreadReplyDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: launcher.feedbackBusy ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: Math.min(620, parent.width - 40)
    height: Math.min(510, parent.height - 40)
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
        titleText: "收到新的反馈回复"
        subtitleText: "FORUM FEEDBACK REPLY"
        onCloseRequested: {
            if (!launcher.feedbackBusy)
                popup.close()
        }
    }

    footer: UiDialogFooter {
        objectName: "feedbackUnreadReplyFooter"
        autoClose: false
        primaryText: launcher.feedbackBusy ? "同步中…" : "已读"
        secondaryText: "稍后处理"
        primaryEnabled: !launcher.feedbackBusy
        secondaryEnabled: !launcher.feedbackBusy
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
            spacing: 12

            Text {
                objectName: "unreadReplyFeedbackTitle"
                Layout.fillWidth: true
                text: {
                    const title = popup.textOf(popup.reply.feedbackTitle)
                    return title.length > 0 ? title : I18n.t("你的反馈")
                }
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(16)
                font.bold: true
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.max(44, ownText.implicitHeight + 24)
                radius: AppTheme.radius
                color: AppTheme.backgroundRaised
                border.width: 1
                border.color: AppTheme.divider
                Text {
                    id: ownText
                    objectName: "unreadReplyFeedbackContent"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    text: popup.textOf(popup.reply.feedbackContent)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: replyColumn.implicitHeight + 24
                radius: AppTheme.radius
                color: AppTheme.tintStrong
                border.width: 1
                border.color: AppTheme.primary

                ColumnLayout {
                    id: replyColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "unreadReplyHeading"
                            Layout.fillWidth: true
                            readonly property string author: popup.textOf(popup.reply.author)
                            text: author.length > 0 ? I18n.tf("论坛回复 · %1", author) : I18n.t("论坛回复")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(11)
                            font.bold: true
                        }
                        Text {
                            text: popup.textOf(popup.reply.createdAt)
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                        }
                    }
                    Text {
                        objectName: "unreadReplyContent"
                        Layout.fillWidth: true
                        text: popup.textOf(popup.reply.content)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(12)
                    }
                }
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("点击“已读”后，这条回复不会在下次进入启动器时再次自动弹出。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
            }
        }
    }
}
