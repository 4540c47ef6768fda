pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Placeholder until the quiz interface lands: the knowledge ranking with the
// player's own rank, reloaded on every opening and from its refresh button.
Dialog {
    id: dialog
    objectName: "knowledgeLeaderboardDialog"

    property var hostWindow: null

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: hostWindow ? Math.min(860, hostWindow.width - 70) : 820
    height: hostWindow ? Math.min(680, hostWindow.height - 60) : 620
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function refresh() {
        launcher.refreshQuizLeaderboard(20)
    }

    onOpened: refresh()

    Overlay.modal: Rectangle {
        color: "#C0060C12"
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "◎"
        titleText: "知识挑战排名"
        onCloseRequested: dialog.close()
    }

    contentItem: Item {
        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 18
            clip: true
            spacing: 6
            model: launcher.quizLeaderboard || []
            ScrollBar.vertical: UiScrollBar {}

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 46
                radius: AppTheme.radiusMedium
                color: row.modelData.isCurrentPlayer === true ? AppTheme.tintStrong : AppTheme.surfaceRaised
                border.width: 1
                border.color: row.modelData.isCurrentPlayer === true ? AppTheme.primary : AppTheme.border

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10

                    Text {
                        Layout.preferredWidth: 32
                        text: String(row.index + 1)
                        textFormat: Text.PlainText
                        color: row.index < 3 ? AppTheme.warning : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(12)
                        font.bold: true
                    }

                    Text {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: dialog.textOf(row.modelData.name)
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(11)
                        elide: Text.ElideRight
                    }

                    Text {
                        text: dialog.textOf(row.modelData.knowledgePoints || 0) + " " + I18n.t("知识分")
                        textFormat: Text.PlainText
                        color: AppTheme.success
                        font.pixelSize: AppTheme.fs(11)
                        font.bold: true
                    }
                }
            }
        }

        Text {
            anchors.centerIn: parent
            visible: list.count === 0
            text: I18n.t("暂无知识挑战排名")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: (launcher.quizMyRank > 0 ? I18n.t("我的排名") + "  #" + launcher.quizMyRank : "")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                compact: true
                variant: "secondary"
                text: "刷新"
                onClicked: dialog.refresh()
            }

            UiButton {
                compact: true
                variant: "primary"
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }
}
