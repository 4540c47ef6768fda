pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The full 95598 complaint board, one row per grid company. Company and
// player names come from players, so they are always plain text.
Popup {
    id: complaintRankingsPopup
    objectName: "complaintRankingsPopup"

    property Item homePage

    parent: Overlay.overlay
    width: Math.min(AppTheme.sz(600), (homePage ? homePage.width : 640) - 40)
    height: Math.min(AppTheme.sz(560), (homePage ? homePage.height : 600) - 40)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    modal: true
    dim: true
    focus: true
    padding: 18
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function countOf(value) {
        return value === undefined || value === null ? "0" : String(value)
    }

    background: Rectangle {
        radius: 12
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: "95598"
                textFormat: Text.PlainText
                color: AppTheme.warning
                font.pixelSize: AppTheme.fs(16)
                font.bold: true
            }

            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: I18n.t("电网公司被投诉排行榜 · 近 30 天")
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(14)
                font.bold: true
                elide: Text.ElideRight
            }

            Button {
                id: closeButton
                objectName: "complaintRankingsClose"
                padding: 4
                text: "×"
                background: null
                contentItem: Text {
                    text: closeButton.text
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(16)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                onClicked: complaintRankingsPopup.close()
            }
        }

        Text {
            objectName: "complaintRankingsStatus"
            Layout.fillWidth: true
            text: I18n.t(complaintRankingsPopup.textOf(launcher.complaintRankingsStatus))
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.WordWrap
        }

        ListView {
            id: complaintRankingList
            objectName: "complaintRankingList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: launcher.complaintRankings || []
            ScrollBar.vertical: UiScrollBar {}

            delegate: Rectangle {
                id: complaintRow
                required property var modelData
                readonly property bool podium: Number(modelData.rank) >= 1 && Number(modelData.rank) <= 3
                readonly property string name: complaintRankingsPopup.textOf(modelData.name)
                readonly property string player: complaintRankingsPopup.textOf(modelData.player)
                readonly property string problem: complaintRankingsPopup.textOf(modelData.topProblem)
                width: ListView.view.width
                height: complaintRowContent.implicitHeight + 16
                radius: 8
                color: AppTheme.field
                border.width: 1
                border.color: podium ? AppTheme.danger : AppTheme.border

                RowLayout {
                    id: complaintRowContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Text {
                        objectName: "complaintRowRank"
                        Layout.preferredWidth: 26
                        text: complaintRankingsPopup.textOf(complaintRow.modelData.rank)
                        textFormat: Text.PlainText
                        color: complaintRow.podium ? AppTheme.danger : AppTheme.warning
                        font.pixelSize: AppTheme.fs(14)
                        font.bold: true
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 2

                        Text {
                            objectName: "complaintRowName"
                            Layout.fillWidth: true
                            text: complaintRow.player.length > 0 && complaintRow.player !== complaintRow.name
                                  ? complaintRow.name + "（" + complaintRow.player + "）" : complaintRow.name
                            textFormat: Text.PlainText
                            color: AppTheme.text
                            font.pixelSize: AppTheme.fs(11)
                            font.bold: true
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "complaintRowDetail"
                            Layout.fillWidth: true
                            text: I18n.tf("投诉居民 %1 · 答复率 %2%", complaintRankingsPopup.countOf(complaintRow.modelData.complainants),
                                          complaintRankingsPopup.countOf(complaintRow.modelData.responseRate))
                                  + (complaintRow.problem.length > 0 ? " · " + I18n.tf("主要问题：%1", complaintRow.problem) : "")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight
                        }
                    }

                    Text {
                        objectName: "complaintRowCount"
                        text: I18n.tf("%1 次", complaintRankingsPopup.countOf(complaintRow.modelData.count))
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(13)
                        font.bold: true
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: I18n.t("居民可在游戏内对签约电网公司发起 95598 投诉；电网公司可在游戏内逐单答复。判定无效的工单不计入排行。")
                  + " " + I18n.t("投诉量受服务用户规模影响，不代表投诉率。")
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(8)
            wrapMode: Text.WordWrap
        }
    }
}
