pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "RankingText.js" as RankingText

// Five ranking cards, each with the first three rows of one list that the
// controller keeps, leading to a fuller view. The board starts no request of
// its own.
GridLayout {
    id: board
    objectName: "homeRankingCards"

    property Item homePage
    // The width of the page's scroll area decides the column count, and fewer
    // columns where that many would cut a card's title or action.
    property real scrollWidth: width
    readonly property int widthColumns: scrollWidth >= AppTheme.sz(1080) ? 5 : (scrollWidth >= AppTheme.sz(750) ? 3 : 2)
    readonly property real cardWidthNeeded: 30 + Math.max(rankingTitle.fullWidth, authorsTitle.fullWidth,
                                                         vouchersTitle.fullWidth, knowledgeTitle.fullWidth,
                                                         debtTitle.fullWidth)
    function fits(count) {
        return scrollWidth >= count * cardWidthNeeded + (count - 1) * columnSpacing
    }
    readonly property int columnCount: widthColumns === 5 && fits(5) ? 5 : (widthColumns >= 3 && fits(3) ? 3 : 2)
    readonly property int rowCount: Math.ceil(5 / columnCount)
    readonly property real debtContentHeight: debtContent.implicitHeight
    // Every row is as high as the debt card needs.
    readonly property real rowHeight: Math.max(AppTheme.sz(178), debtContentHeight + 30)
    readonly property real boardHeight: rowCount * rowHeight + (rowCount - 1) * 10

    signal knowledgeLeaderboardRequested()

    columns: columnCount
    columnSpacing: 10
    rowSpacing: 10
    Layout.preferredHeight: boardHeight
    Layout.minimumHeight: boardHeight
    Layout.maximumHeight: boardHeight

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function numberOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function head(list) {
        const rows = homePage ? homePage.listOf(list) : []
        return rows.slice(0, 3)
    }

    // --- 1: power market --------------------------------------------------------

    Panel {
        objectName: "homePowerRankingsCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 31
        Layout.minimumWidth: 0

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 13
            spacing: 5

            CardTitle {
                id: rankingTitle
                objectName: "homeHeader_ranking"
                Layout.fillWidth: true
                iconText: "🏆"
                titleText: "排行榜"
                actionText: "查看全部"
                onAction: launcher.openRankingWebsite()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 26
                spacing: 4

                Repeater {
                    model: [{ mode: 2, label: "供电公司售电收入" }, { mode: 4, label: "城市经营净收益" }]

                    Button {
                        id: metricButton
                        required property var modelData
                        readonly property bool selected: board.homePage && board.homePage.rankingMode === modelData.mode
                        objectName: "homeRankingMetric" + modelData.mode
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredWidth: 10
                        Layout.preferredHeight: 24
                        padding: 0
                        text: I18n.t(modelData.label)
                        background: Rectangle {
                            radius: 6
                            border.width: 1
                            color: metricButton.selected ? AppTheme.surfaceRaised : AppTheme.backgroundRaised
                            border.color: metricButton.selected ? AppTheme.primary : AppTheme.divider
                        }
                        contentItem: Text {
                            text: metricButton.text
                            textFormat: Text.PlainText
                            color: metricButton.selected ? AppTheme.text : AppTheme.textMuted
                            font.bold: metricButton.selected
                            font.pixelSize: AppTheme.fs(8)
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: AppTheme.fs(7)
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        onClicked: board.homePage.rankingMode = modelData.mode
                    }
                }
            }

            Text {
                objectName: "homeRankingStatus"
                Layout.fillWidth: true
                text: board.homePage ? board.homePage.activeRankingStatus() : ""
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(8)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                objectName: "homeRankingEmpty"
                Layout.fillWidth: true
                visible: powerRows.count === 0
                text: board.homePage ? I18n.t(board.homePage.activeRankingEmptyText()) : ""
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Repeater {
                    id: powerRows
                    model: board.homePage ? board.homePage.activeRankings().slice(0, 3) : []

                    RowLayout {
                        id: powerRow
                        required property var modelData
                        required property int index
                        readonly property bool first: index === 0
                        objectName: "homeRankingRow" + index
                        Layout.fillWidth: true
                        spacing: 6

                        Text {
                            objectName: "rankingRowRank"
                            Layout.preferredWidth: 20
                            text: String(board.numberOf(powerRow.modelData.rank) || powerRow.index + 1)
                            textFormat: Text.PlainText
                            color: powerRow.first ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            font.bold: true
                        }

                        Text {
                            objectName: "rankingRowName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: board.textOf(powerRow.modelData.name).length > 0
                                  ? board.textOf(powerRow.modelData.name)
                                  : I18n.t(board.homePage.activeRankingNameFallback())
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "rankingRowValue"
                            Layout.minimumWidth: 0
                            Layout.maximumWidth: implicitWidth
                            text: board.homePage.activeRankingValue(powerRow.modelData)
                            textFormat: Text.PlainText
                            color: powerRow.first ? AppTheme.warning : AppTheme.textMuted
                            font.bold: powerRow.first
                            font.pixelSize: AppTheme.fs(9)
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // --- 2: player popularity ------------------------------------------------------

    Panel {
        objectName: "homeAuthorRankingsCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 33
        Layout.minimumWidth: 0

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6

            CardTitle {
                id: authorsTitle
                objectName: "homeHeader_authors"
                Layout.fillWidth: true
                iconText: "★"
                titleText: "玩家人气榜"
                actionText: "查看前 20 名"
                onAction: launcher.openRankingWebsite(true)
            }

            Repeater {
                id: authorRows
                model: board.head(launcher.authorRankings)

                RowLayout {
                    id: authorRow
                    required property var modelData
                    required property int index
                    readonly property bool first: index === 0
                    readonly property real ratingCount: board.numberOf(modelData.ratingCount)
                    objectName: "homeAuthorRow" + index
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        text: String(authorRow.index + 1)
                        textFormat: Text.PlainText
                        color: authorRow.first ? AppTheme.warning : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                        font.bold: true
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 1

                        Text {
                            objectName: "authorRowName"
                            Layout.fillWidth: true
                            text: board.textOf(authorRow.modelData.playerName).length > 0
                                  ? board.textOf(authorRow.modelData.playerName) : I18n.t("玩家")
                            textFormat: Text.PlainText
                            color: AppTheme.text
                            font.pixelSize: AppTheme.fs(10)
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "authorRowDetail"
                            Layout.fillWidth: true
                            text: I18n.tf("%1 人点赞", board.numberOf(authorRow.modelData.likeCount))
                                  + (authorRow.ratingCount > 0
                                     ? " · " + board.numberOf(authorRow.modelData.average).toFixed(1) + "/10" : "")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Text {
                objectName: "homeAuthorEmpty"
                Layout.fillWidth: true
                visible: authorRows.count === 0
                text: board.textOf(launcher.authorRankingsStatus).length > 0
                      ? I18n.t(launcher.authorRankingsStatus) : I18n.t("暂无玩家上榜")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // --- 3: revenue vouchers -----------------------------------------------------------

    Panel {
        objectName: "homeVoucherRankingsCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 36
        Layout.minimumWidth: 0

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 6

            CardTitle {
                id: vouchersTitle
                objectName: "homeHeader_vouchers"
                Layout.fillWidth: true
                iconText: I18n.t("券")
                titleText: "收益电网券排行榜"
                actionText: "查看全部"
                onAction: launcher.openRankingWebsite()
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("账号收益钱包余额排名")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(8)
                elide: Text.ElideRight
            }

            Repeater {
                id: voucherRows
                model: board.head(launcher.rankings)

                RowLayout {
                    id: voucherRow
                    required property var modelData
                    required property int index
                    readonly property bool first: index === 0
                    objectName: "homeVoucherRow" + index
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        Layout.preferredWidth: 20
                        text: String(board.numberOf(voucherRow.modelData.rank) || voucherRow.index + 1)
                        textFormat: Text.PlainText
                        color: voucherRow.first ? AppTheme.warning : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        font.bold: true
                    }

                    Text {
                        objectName: "voucherRowName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: board.textOf(voucherRow.modelData.name).length > 0 ? voucherRow.modelData.name : I18n.t("玩家")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "voucherRowAmount"
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: implicitWidth
                        // The amount's own key: as a unit after a number the
                        // voucher name reads differently from the wallet's title.
                        text: I18n.tf("%1 收益电网券", board.textOf(voucherRow.modelData.balanceText).length > 0
                                                      ? board.textOf(voucherRow.modelData.balanceText)
                                                      : board.homePage.grouped(voucherRow.modelData.balance || 0))
                        textFormat: Text.PlainText
                        color: voucherRow.first ? AppTheme.warning : AppTheme.textMuted
                        font.bold: voucherRow.first
                        font.pixelSize: AppTheme.fs(9)
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideRight
                    }
                }
            }

            Text {
                objectName: "homeVoucherEmpty"
                Layout.fillWidth: true
                visible: voucherRows.count === 0
                text: board.textOf(launcher.rankingsStatus).length > 0
                      ? I18n.t(launcher.rankingsStatus) : I18n.t("暂无收益电网券排名")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // --- 4: knowledge challenge -----------------------------------------------------------

    Panel {
        objectName: "homeKnowledgeRankingsCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 43
        Layout.minimumWidth: 0
        interactive: true
        onActivated: board.knowledgeLeaderboardRequested()

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 6

            CardTitle {
                id: knowledgeTitle
                objectName: "homeHeader_knowledge"
                Layout.fillWidth: true
                iconText: "◎"
                titleText: "知识挑战排名"
                actionText: "查看前 20 名"
                onAction: board.knowledgeLeaderboardRequested()
            }

            Repeater {
                id: knowledgeRows
                model: board.head(launcher.quizLeaderboard)

                Rectangle {
                    id: knowledgeRow
                    required property var modelData
                    required property int index
                    readonly property bool first: index === 0
                    objectName: "homeKnowledgeRow" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: knowledgeRowContent.implicitHeight + 14
                    radius: 6
                    color: AppTheme.backgroundRaised

                    RowLayout {
                        id: knowledgeRowContent
                        anchors.fill: parent
                        anchors.margins: 7
                        spacing: 9

                        Text {
                            Layout.preferredWidth: 20
                            text: String(knowledgeRow.index + 1)
                            textFormat: Text.PlainText
                            color: knowledgeRow.first ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                        }

                        Text {
                            objectName: "knowledgeRowName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: board.textOf(knowledgeRow.modelData.name)
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "knowledgeRowPoints"
                            text: board.homePage.grouped(knowledgeRow.modelData.knowledgePoints || 0)
                            textFormat: Text.PlainText
                            color: AppTheme.success
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                        }

                        Text {
                            Layout.minimumWidth: 0
                            Layout.maximumWidth: implicitWidth
                            text: I18n.t("知识分")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Text {
                objectName: "homeKnowledgeEmpty"
                Layout.fillWidth: true
                visible: knowledgeRows.count === 0
                text: I18n.t("暂无知识挑战排名")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
                horizontalAlignment: Text.AlignHCenter
            }

            Item {
                visible: knowledgeRows.count === 0
                Layout.fillHeight: true
            }
        }
    }

    // --- 5: bank debt -----------------------------------------------------------------------

    Panel {
        objectName: "homeDebtCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 34
        Layout.minimumWidth: 0
        interactive: true
        onActivated: board.homePage.debtRankingsRequested()

        ColumnLayout {
            id: debtContent
            anchors.fill: parent
            anchors.margins: 15
            spacing: 6

            CardTitle {
                id: debtTitle
                objectName: "homeHeader_debt"
                Layout.fillWidth: true
                iconText: "¥"
                titleText: "银行负债排行榜"
                actionText: "查看全部"
                onAction: board.homePage.debtRankingsRequested()
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("最近同步电网角色本金") + " · " + I18n.t("电网券")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Repeater {
                id: debtRows
                model: board.head(launcher.debtRankings)

                RowLayout {
                    id: debtRow
                    required property var modelData
                    required property int index
                    readonly property string title: RankingText.debtTitle(modelData, i18n.language)
                    objectName: "homeDebtRow" + index
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        Layout.preferredWidth: 16
                        Layout.alignment: Qt.AlignTop
                        text: board.textOf(debtRow.modelData.rank)
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(10)
                        font.bold: true
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 2

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6

                            Text {
                                objectName: "debtCardName"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: board.textOf(debtRow.modelData.name)
                                textFormat: Text.PlainText
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(10)
                                elide: Text.ElideRight
                            }

                            Text {
                                id: debtCardAmount
                                objectName: "debtCardAmount"
                                readonly property real cap: debtContent.width * 0.48
                                Layout.preferredWidth: Math.min(implicitWidth, cap)
                                Layout.maximumWidth: cap
                                Layout.minimumWidth: 0
                                text: board.textOf(debtRow.modelData.debtText)
                                textFormat: Text.PlainText
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(10)
                                font.bold: true
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideRight

                                HoverHandler {
                                    id: debtAmountHover
                                }

                                UiToolTip {
                                    visible: debtAmountHover.hovered && debtCardAmount.truncated
                                    text: debtCardAmount.text
                                }
                            }
                        }

                        Text {
                            objectName: "debtCardTitle"
                            Layout.fillWidth: true
                            visible: debtRow.title.length > 0
                            text: debtRow.title
                            textFormat: Text.PlainText
                            color: AppTheme.warning
                            font.pixelSize: AppTheme.fs(8)
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Text {
                objectName: "homeDebtEmpty"
                Layout.fillWidth: true
                visible: debtRows.count === 0
                text: I18n.t(board.textOf(launcher.debtRankingsStatus))
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }
}
