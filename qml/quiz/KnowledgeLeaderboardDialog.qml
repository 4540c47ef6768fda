pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The knowledge challenge ranking: the leading players as the server orders
// them, with the player's own rank. Reloaded on every opening and from the
// refresh button; a failed reload keeps the previous rows.
Dialog {
    id: dialog
    objectName: "knowledgeLeaderboardDialog"

    property var hostWindow: null
    readonly property string leaderboardError: launcher.quizLeaderboardError ? String(launcher.quizLeaderboardError) : ""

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

    // The domain line of a row: the server's name, else the name of the
    // domain in the quiz set-up, else the id itself.
    function professionDisplayName(item) {
        const row = item || {}
        const name = textOf(row.professionName)
        if (name.length > 0)
            return name
        const id = textOf(row.professionDomain) || "non_professional"
        const domains = launcher.quizDomains || []
        for (let i = 0; i < domains.length; ++i) {
            const domain = domains[i] || {}
            if (textOf(domain.domainId) === id && textOf(domain.name).length > 0)
                return textOf(domain.name)
        }
        return id === "non_professional" ? "非电网专业 / 通识" : id
    }

    function localeNumber(value) {
        return Number(value || 0).toLocaleString(Qt.locale())
    }

    function voucherText(item) {
        const row = item || {}
        if (row.rewardTarget !== "earned_grid_vouchers" || row.earnedGridVouchers === undefined
                || row.earnedGridVouchers === null)
            return "—"
        return localeNumber(row.earnedGridVouchers)
    }

    function myRankText() {
        const rank = Number(launcher.quizMyRank || 0)
        return I18n.tf("我的排名  #%1", rank > 0 ? String(rank) : "—")
    }

    function refresh() {
        if (typeof launcher.refreshQuizLeaderboard === "function")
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
        subtitleText: "TOP 20 · KNOWLEDGE CHALLENGE"
        onCloseRequested: dialog.close()
    }

    contentItem: Item {
        Rectangle {
            id: summary
            objectName: "leaderboardSummary"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 15
            height: 58
            radius: AppTheme.radiusMedium
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10

                Text {
                    text: "◆"
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(12)
                }

                Text {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t("排行榜按知识积分排序，默认展示前 20 名。")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "leaderboardMyRank"
                    text: dialog.myRankText()
                    textFormat: Text.PlainText
                    color: AppTheme.warning
                    font.pixelSize: AppTheme.fs(12)
                    font.bold: true
                }
            }
        }

        ListView {
            id: rankingList
            objectName: "rankingList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: summary.bottom
            anchors.bottom: parent.bottom
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            clip: true
            spacing: 7
            model: launcher.quizLeaderboard || []
            ScrollBar.vertical: UiScrollBar {}

            delegate: Rectangle {
                id: rankRow
                objectName: "rankRow"
                required property var modelData
                required property int index
                readonly property var item: modelData || {}
                readonly property bool current: item.isCurrentPlayer === true
                readonly property int rank: Number(item.rank || 0)

                width: ListView.view.width
                height: 66
                radius: AppTheme.radiusMedium
                color: current ? AppTheme.tintStrong : AppTheme.surfaceRaised
                border.width: 1
                border.color: current ? AppTheme.primary : AppTheme.border

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 14
                    spacing: 12

                    Text {
                        objectName: "rankText"
                        Layout.preferredWidth: 36
                        horizontalAlignment: Text.AlignHCenter
                        text: String(rankRow.rank)
                        textFormat: Text.PlainText
                        color: rankRow.rank <= 3 ? AppTheme.warning : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(17)
                        font.bold: true
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 3

                        Text {
                            objectName: "rankName"
                            Layout.fillWidth: true
                            text: dialog.textOf(rankRow.item.name)
                            textFormat: Text.PlainText
                            color: AppTheme.text
                            font.pixelSize: AppTheme.fs(12)
                            font.bold: true
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "rankDomain"
                            Layout.fillWidth: true
                            text: I18n.tf("专业  %1", I18n.builtIn(dialog.professionDisplayName(rankRow.item), "非电网专业 / 通识"))
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            elide: Text.ElideRight
                        }
                    }

                    Repeater {
                        model: [
                            { name: "rankAccuracy", width: 94, label: "正确率", size: 12, color: AppTheme.info,
                              value: String(Number(rankRow.item.accuracy || 0)) + "%" },
                            { name: "rankPoints", width: 110, label: "知识积分", size: 13, color: AppTheme.success,
                              value: dialog.localeNumber(rankRow.item.knowledgePoints) },
                            { name: "rankVouchers", width: 120, label: "累计收益电网券", size: 13,
                              color: AppTheme.warning, value: dialog.voucherText(rankRow.item) }
                        ]

                        delegate: ColumnLayout {
                            id: cell
                            required property var modelData
                            Layout.preferredWidth: cell.modelData.width
                            Layout.maximumWidth: cell.modelData.width
                            spacing: 2

                            Text {
                                Layout.fillWidth: true
                                text: I18n.t(cell.modelData.label)
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(8)
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: cell.modelData.name
                                Layout.fillWidth: true
                                text: cell.modelData.value
                                textFormat: Text.PlainText
                                color: cell.modelData.color
                                font.pixelSize: AppTheme.fs(cell.modelData.size)
                                font.bold: true
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "leaderboardEmptyText"
            anchors.centerIn: rankingList
            visible: rankingList.count === 0 && dialog.leaderboardError.length === 0
            text: I18n.t("暂无知识挑战排名，完成答题后即可上榜。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }

        // A failed reload keeps the rows last received and says so over the
        // foot of the list (in its middle when there are none).
        Rectangle {
            objectName: "leaderboardErrorBox"
            visible: dialog.leaderboardError.length > 0
            x: rankingList.x
            width: rankingList.width
            height: leaderboardErrorText.implicitHeight + 16
            y: rankingList.count === 0 ? rankingList.y + (rankingList.height - height) / 2
                                       : rankingList.y + rankingList.height - height
            radius: AppTheme.radiusSmall
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.danger

            Text {
                id: leaderboardErrorText
                objectName: "leaderboardErrorText"
                anchors.centerIn: parent
                width: parent.width - 24
                text: I18n.t(dialog.leaderboardError)
                textFormat: Text.PlainText
                color: AppTheme.danger
                font.pixelSize: AppTheme.fs(11)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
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
                Layout.minimumWidth: 0
                text: I18n.t("答题成绩与奖励均由服务器记录和结算")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "leaderboardRefreshButton"
                compact: true
                variant: "secondary"
                text: "刷新"
                onClicked: dialog.refresh()
            }

            UiButton {
                objectName: "leaderboardCloseButton"
                compact: true
                variant: "primary"
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }
}
