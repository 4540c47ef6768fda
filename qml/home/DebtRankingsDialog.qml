pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "RankingText.js" as RankingText

// The public bank-debt board. Every opening asks the controller for a fresh
// board, which starts from an empty list; the dialog keeps no data.
Dialog {
    id: dialog
    objectName: "debtRankingsDialog"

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

    onOpened: launcher.refreshDebtRankings()

    // The board is public, but the dialog belongs to a signed-in, online
    // session; it goes away with it.
    Connections {
        target: launcher
        function onStateChanged() {
            if (dialog.visible && (!launcher.loggedIn || launcher.offlineMode))
                dialog.close()
        }
    }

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
        iconText: "¥"
        titleText: "银行负债排行榜"
        subtitleText: "公开榜单 · 银行未偿还本金 TOP 20"
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            objectName: "debtRankingsStatus"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            text: I18n.t(dialog.textOf(launcher.debtRankingsStatus))
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(10)
            wrapMode: Text.WordWrap
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 12

            ListView {
                id: rankingList
                objectName: "debtRankingList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: launcher.debtRankings || []
                ScrollBar.vertical: UiScrollBar {}

                delegate: Rectangle {
                    id: row
                    required property var modelData
                    readonly property string title: RankingText.debtTitle(modelData, i18n.language)
                    readonly property bool podium: Number(modelData.rank) >= 1 && Number(modelData.rank) <= 3
                    width: ListView.view.width
                    height: 64
                    radius: AppTheme.radiusMedium
                    color: AppTheme.surface
                    border.width: 1
                    border.color: AppTheme.border

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10

                        Text {
                            objectName: "debtRowRank"
                            Layout.preferredWidth: 34
                            text: dialog.textOf(row.modelData.rank)
                            textFormat: Text.PlainText
                            color: row.podium ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(12)
                            font.bold: true
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 3

                            Text {
                                objectName: "debtRowName"
                                Layout.fillWidth: true
                                text: dialog.textOf(row.modelData.name)
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(12)
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "debtRowTitle"
                                Layout.fillWidth: true
                                visible: row.title.length > 0
                                text: row.title
                                textFormat: Text.PlainText
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(10)
                                elide: Text.ElideRight
                            }
                        }

                        ColumnLayout {
                            Layout.preferredWidth: Math.min(240, rankingList.width * 0.42)
                            Layout.minimumWidth: 0
                            spacing: 3

                            Text {
                                id: debtAmountText
                                objectName: "debtAmountText"
                                Layout.fillWidth: true
                                text: dialog.textOf(row.modelData.debtText)
                                textFormat: Text.PlainText
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(12)
                                font.bold: true
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideRight

                                HoverHandler {
                                    id: amountHover
                                }

                                UiToolTip {
                                    objectName: "debtAmountToolTip"
                                    visible: amountHover.hovered && debtAmountText.truncated
                                    text: debtAmountText.text
                                }
                            }

                            Text {
                                Layout.fillWidth: true
                                text: I18n.t("最近同步电网角色本金") + " · " + I18n.t("电网券")
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "debtRankingsEmpty"
                anchors.centerIn: parent
                width: parent.width
                visible: rankingList.count === 0
                text: I18n.t(dialog.textOf(launcher.debtRankingsStatus))
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(11)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }
}
