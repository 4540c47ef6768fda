pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// The player's forum feedback with the staff replies to it, unread replies
// marked. Read-only: the centre reloads the list, the controller marks replies.
Item {
    id: tab

    signal newFeedbackRequested()

    objectName: "feedbackRepliesTab"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    ListView {
        id: feedbackList
        objectName: "feedbackList"
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        clip: true
        model: launcher.feedbackItems
        ScrollBar.vertical: UiScrollBar {}

        delegate: Rectangle {
            id: feedbackCard
            required property var modelData
            required property int index
            readonly property var replies: ServerLists.listOf(modelData.replies)
            readonly property string url: tab.textOf(modelData.url)

            objectName: "feedbackCard_" + index
            width: feedbackList.width
            implicitHeight: cardColumn.implicitHeight + 24
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border
            radius: AppTheme.radius

            ColumnLayout {
                id: cardColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 7

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "feedbackTitle"
                        Layout.fillWidth: true
                        text: {
                            const title = tab.textOf(feedbackCard.modelData.title)
                            return title.length > 0 ? title : I18n.t("未命名反馈")
                        }
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(13)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: tab.textOf(feedbackCard.modelData.createdAt)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                    }
                }

                Text {
                    objectName: "feedbackContent"
                    Layout.fillWidth: true
                    text: tab.textOf(feedbackCard.modelData.content)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }

                Rectangle {
                    objectName: "feedbackDivider"
                    visible: feedbackCard.replies.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "feedbackStatusLine"
                        Layout.fillWidth: true
                        text: {
                            if (feedbackCard.modelData.status === "pending")
                                return I18n.t("等待版主审核")
                            const board = tab.textOf(feedbackCard.modelData.boardLabel)
                            return board.length > 0 ? board : I18n.t("论坛反馈")
                        }
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                    }
                    UiButton {
                        objectName: "viewForumPostButton"
                        visible: feedbackCard.url.length > 0
                        compact: true
                        text: "查看论坛帖子"
                        onClicked: launcher.openExternalUrl(feedbackCard.modelData.url)
                    }
                }

                Text {
                    objectName: "feedbackNoReplies"
                    visible: feedbackCard.replies.length === 0
                    text: I18n.t("论坛暂未回复")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }

                Repeater {
                    model: feedbackCard.replies
                    delegate: Rectangle {
                        id: replyCard
                        required property var modelData
                        required property int index
                        readonly property bool unread: modelData.isUnread === true
                        readonly property string author: tab.textOf(modelData.author)

                        objectName: "replyCard_" + index
                        Layout.fillWidth: true
                        implicitHeight: replyColumn.implicitHeight + 18
                        radius: AppTheme.radiusSmall
                        color: unread ? AppTheme.tintStrong : AppTheme.backgroundRaised
                        border.width: 1
                        border.color: unread ? AppTheme.primary : AppTheme.divider

                        ColumnLayout {
                            id: replyColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 9
                            spacing: 4

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    objectName: "replyLabel"
                                    text: replyCard.author.length > 0 ? I18n.tf("论坛回复 · %1", replyCard.author) : I18n.t("论坛回复")
                                    textFormat: Text.PlainText
                                    color: AppTheme.primary
                                    font.pixelSize: AppTheme.fs(9)
                                    font.weight: Font.DemiBold
                                }
                                Rectangle {
                                    objectName: "unreadPill"
                                    visible: replyCard.unread
                                    Layout.preferredWidth: 38
                                    Layout.preferredHeight: 18
                                    radius: 9
                                    color: AppTheme.primary
                                    Text {
                                        anchors.centerIn: parent
                                        text: I18n.t("未读")
                                        textFormat: Text.PlainText
                                        color: AppTheme.background
                                        font.pixelSize: AppTheme.fs(8)
                                        font.bold: true
                                    }
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    text: tab.textOf(replyCard.modelData.createdAt)
                                    textFormat: Text.PlainText
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(8)
                                }
                            }
                            Text {
                                objectName: "replyContent"
                                Layout.fillWidth: true
                                text: tab.textOf(replyCard.modelData.content)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(10)
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "feedbackEmptyState"
        visible: feedbackList.count === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 8

        Text {
            objectName: "feedbackEmptyGlyph"
            Layout.alignment: Qt.AlignHCenter
            text: launcher.feedbackBusy ? "◌" : "✉"
            textFormat: Text.PlainText
            color: AppTheme.primary
            font.pixelSize: AppTheme.fs(28)
        }
        Text {
            objectName: "feedbackEmptyText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: launcher.feedbackStatus.length > 0 ? I18n.t(launcher.feedbackStatus) : I18n.t("还没有提交过反馈")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }
        UiButton {
            objectName: "newFeedbackButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 112
            visible: !launcher.feedbackBusy
            compact: true
            text: "提交新反馈"
            onClicked: tab.newFeedbackRequested()
        }
    }
}
