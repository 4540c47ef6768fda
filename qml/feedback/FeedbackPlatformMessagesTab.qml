pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// The platform's messages as the last dashboard carried them, read and unread
// alike. Read-only; picking the tab loads nothing.
Item {
    id: tab

    objectName: "feedbackPlatformMessagesTab"

    readonly property var messages: {
        const dashboard = launcher.gameDashboard || ({})
        const summary = dashboard.messageSummary || ({})
        return ServerLists.listOf(summary.items)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    ListView {
        id: platformMessageList
        objectName: "platformMessageList"
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        clip: true
        model: tab.messages
        ScrollBar.vertical: UiScrollBar {}

        delegate: Rectangle {
            id: messageCard
            required property var modelData
            required property int index

            objectName: "platformMessageCard_" + index
            width: platformMessageList.width
            implicitHeight: messageColumn.implicitHeight + 24
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border
            radius: AppTheme.radius

            ColumnLayout {
                id: messageColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "platformMessageTitle"
                        Layout.fillWidth: true
                        text: {
                            const title = tab.textOf(messageCard.modelData.title)
                            return title.length > 0 ? title : I18n.t("平台通知")
                        }
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(13)
                        font.bold: true
                    }
                    Text {
                        text: tab.textOf(messageCard.modelData.updatedAt)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                    }
                }
                Text {
                    objectName: "platformMessageBody"
                    Layout.fillWidth: true
                    text: tab.textOf(messageCard.modelData.body)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }
            }
        }
    }

    Text {
        objectName: "platformMessagesEmpty"
        visible: tab.messages.length === 0
        anchors.centerIn: parent
        text: I18n.t("暂无平台消息")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
    }
}
