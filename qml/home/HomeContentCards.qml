pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "HomeContent.js" as HomeContent

// The row of content cards: game features, tutorial, the player testers
// (only while tester rewards run) and the community links. No card acts by
// itself; every tap leaves the page as one of its signals.
GridLayout {
    id: cards
    objectName: "homeContentCards"

    property Item homePage
    readonly property var featuresCard: homePage ? homePage.contentCard("game_features") : ({})
    readonly property var tutorialCard: homePage ? homePage.contentCard("tutorial") : ({})
    readonly property var communityCard: homePage ? homePage.contentCard("community") : ({})
    readonly property var reward: launcher.testerReward || ({})
    readonly property var testers: launcher.playerTesters || []

    // Two cards a row where one row would cut a card's title or action (a
    // narrow window, a long language, a large font); the page scrolls.
    readonly property int cardCount: launcher.testerRewardsEnabled ? 4 : 3
    readonly property real cardWidthNeeded: 30 + Math.max(featuresTitle.fullWidth, tutorialTitle.fullWidth,
                                                         launcher.testerRewardsEnabled ? testersTitle.fullWidth : 0,
                                                         communityTitle.fullWidth)
    readonly property bool twoRows: width > 0 && width < cardCount * cardWidthNeeded + (cardCount - 1) * columnSpacing
    readonly property real rowHeight: Math.max(AppTheme.sz(190), 0.27 * (homePage ? homePage.height : 0))
    columns: twoRows ? 2 : cardCount
    columnSpacing: 10
    rowSpacing: twoRows ? 10 : 0
    Layout.preferredHeight: twoRows ? 2 * rowHeight + rowSpacing : rowHeight
    Layout.minimumHeight: (twoRows ? 2 : 1) * (communityContent.implicitHeight + 30) + rowSpacing

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function numberOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function available(card) {
        return !!homePage && homePage.actionAvailable(card.topActionType, card.topActionUrl)
    }

    function enabledAction(card) {
        return !!homePage && homePage.actionEnabled(card.topActionType)
    }

    function testerPreviewCount() {
        return Math.max(0, Math.min(10, numberOf(reward.topN), testers.length))
    }

    // --- Game features ---------------------------------------------------------

    Panel {
        id: featuresPanel
        objectName: "homeGameFeaturesCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        // Every row a row high: the rows share the grid by these, not by
        // what the cards happen to hold.
        Layout.preferredHeight: cards.rowHeight
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        clip: true
        interactive: cards.available(cards.featuresCard) && cards.enabledAction(cards.featuresCard)
        onActivated: cards.homePage.activateCard("game_features")

        FittedImage {
            anchors.fill: parent
            picture: cards.textOf(cards.featuresCard.imageUrl).length > 0
                    ? cards.textOf(cards.featuresCard.imageUrl)
                    : "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.11
            asynchronous: true
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 7

            CardTitle {
                id: featuresTitle
                objectName: "homeHeader_game_features"
                Layout.fillWidth: true
                iconText: "⚡"
                titleText: cards.textOf(cards.featuresCard.title)
                translateTitle: cards.textOf(cards.featuresCard.title) === HomeContent.cardDefaults("game_features").title
                actionText: cards.homePage ? cards.homePage.cardActionLabel("game_features") : ""
                translateAction: false
                actionEnabled: cards.enabledAction(cards.featuresCard)
                onAction: cards.homePage.activateCard("game_features")
            }

            Repeater {
                model: cards.homePage ? cards.homePage.listOf(cards.featuresCard.chapters) : []

                RowLayout {
                    id: chapterRow
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        text: "◆"
                        textFormat: Text.PlainText
                        color: AppTheme.info
                        font.pixelSize: AppTheme.fs(9)
                    }

                    Text {
                        objectName: "homeFeatureChapter"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: I18n.builtIn(chapterRow.modelData, HomeContent.cardDefaults("game_features").chapters)
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // --- Tutorial ------------------------------------------------------------------

    Panel {
        id: tutorialPanel
        objectName: "homeTutorialCard"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: cards.rowHeight
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        clip: true
        interactive: cards.available(cards.tutorialCard) && cards.enabledAction(cards.tutorialCard)
        onActivated: cards.homePage.activateCard("tutorial")

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 8

            CardTitle {
                id: tutorialTitle
                objectName: "homeHeader_tutorial"
                Layout.fillWidth: true
                iconText: "▣"
                titleText: cards.textOf(cards.tutorialCard.title)
                translateTitle: cards.textOf(cards.tutorialCard.title) === HomeContent.cardDefaults("tutorial").title
                actionText: cards.homePage ? cards.homePage.cardActionLabel("tutorial") : ""
                translateAction: false
                actionEnabled: cards.enabledAction(cards.tutorialCard)
                onAction: cards.homePage.activateCard("tutorial")
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 7
                clip: true
                color: AppTheme.field

                FittedImage {
                    anchors.fill: parent
                    picture: cards.textOf(cards.tutorialCard.imageUrl).length > 0
                            ? cards.textOf(cards.tutorialCard.imageUrl)
                            : "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                    fillMode: Image.PreserveAspectCrop
                    opacity: 0.78
                    asynchronous: true
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "homeTutorialSummary"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.builtIn(cards.tutorialCard.summary, HomeContent.cardDefaults("tutorial").summary)
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(9)
                    wrapMode: Text.WordWrap
                }

                UiButton {
                    id: tutorialButton
                    objectName: "homeTutorialButton"
                    readonly property string label: cards.homePage ? cards.homePage.cardActionLabel("tutorial") : ""
                    visible: label.length > 0
                    compact: true
                    variant: "secondary"
                    text: label
                    translateText: false
                    enabled: cards.enabledAction(cards.tutorialCard)
                    // Fixed, so the summary beside it keeps its room; a longer
                    // caption shrinks to fit and shows whole in its tooltip.
                    Layout.preferredWidth: 96
                    Layout.minimumWidth: 66
                    Layout.maximumWidth: 96
                    onClicked: cards.homePage.activateCard("tutorial")
                }
            }
        }
    }

    // --- Player testers ---------------------------------------------------------------

    Panel {
        id: testersPanel
        objectName: "playerTestersCard"
        visible: !!launcher.testerRewardsEnabled
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: cards.rowHeight
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        clip: true
        interactive: true
        onActivated: cards.homePage.playerTestersRequested()

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 13
            spacing: 5

            CardTitle {
                id: testersTitle
                objectName: "playerTestersCardTitle"
                Layout.fillWidth: true
                iconText: "★"
                titleText: "玩家测试名单"
                actionText: "查看全部"
                onAction: cards.homePage.playerTestersRequested()
            }

            Text {
                objectName: "playerTestersCardSubtitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: (cards.reward.locked ? I18n.t("奖励名单已锁定 · 前 %1 名") : I18n.t("感谢玩家参与测试与反馈 · 前 %1 名"))
                      .replace("%1", cards.numberOf(cards.reward.topN))
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(8)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            GridLayout {
                objectName: "playerTestersPreview"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 9
                rowSpacing: 2

                Repeater {
                    model: cards.testerPreviewCount()

                    RowLayout {
                        id: testerEntry
                        required property int index
                        readonly property var item: cards.testers[index] || ({})
                        readonly property bool podium: index < 3
                        objectName: "playerTesterPreview" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 10
                        Layout.minimumWidth: 0
                        spacing: 4

                        Text {
                            objectName: "playerTesterPreviewRank"
                            Layout.preferredWidth: 14
                            text: String(cards.numberOf(testerEntry.item.rank) || testerEntry.index + 1)
                            textFormat: Text.PlainText
                            color: testerEntry.podium ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            font.bold: true
                        }

                        Text {
                            objectName: "playerTesterPreviewName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: cards.textOf(testerEntry.item.name).length > 0 ? testerEntry.item.name : I18n.t("玩家")
                            textFormat: Text.PlainText
                            color: testerEntry.item.isCurrentPlayer === true ? AppTheme.primary : AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(8)
                            font.bold: testerEntry.item.isCurrentPlayer === true
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                        }

                        Text {
                            objectName: "playerTesterPreviewScore"
                            text: cards.numberOf(testerEntry.item.score).toFixed(1)
                            textFormat: Text.PlainText
                            color: testerEntry.podium ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            font.bold: testerEntry.podium
                        }
                    }
                }

                Text {
                    objectName: "playerTestersCardEmpty"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    visible: cards.testers.length === 0
                    text: launcher.playerTestersBusy ? I18n.t("正在读取玩家测试名单…") : I18n.t("暂无符合条件的玩家测试成员")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // --- Community ---------------------------------------------------------------------

    Panel {
        id: communityPanel
        objectName: "homeCommunityCard"
        // Alone on the second row, it takes the whole row.
        Layout.columnSpan: cards.twoRows && cards.cardCount % 2 === 1 ? 2 : 1
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: cards.rowHeight
        Layout.preferredWidth: 100
        Layout.minimumWidth: 0
        Layout.minimumHeight: communityContent.implicitHeight + 28
        clip: true

        ColumnLayout {
            id: communityContent
            anchors.fill: parent
            anchors.margins: 14
            spacing: 6

            CardTitle {
                id: communityTitle
                objectName: "homeHeader_community"
                Layout.fillWidth: true
                iconText: "♧"
                titleText: cards.textOf(cards.communityCard.title)
                translateTitle: cards.textOf(cards.communityCard.title) === HomeContent.cardDefaults("community").title
                actionText: cards.homePage ? cards.homePage.cardActionLabel("community") : ""
                translateAction: false
                actionEnabled: cards.enabledAction(cards.communityCard)
                onAction: cards.homePage.activateCard("community")
            }

            Flickable {
                id: communityList
                objectName: "homeCommunityList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                // Asks for room for every entry, so the row grows to show the
                // last one whole rather than cut it at the card's edge.
                implicitHeight: communityEntries.implicitHeight
                clip: true
                contentWidth: width
                contentHeight: communityEntries.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: UiScrollBar {}

                Column {
                    id: communityEntries
                    width: communityList.width
                    spacing: 6

                    Repeater {
                        id: linkRepeater
                        model: cards.homePage ? cards.homePage.communityLinks() : []

                        Button {
                            id: entry
                            required property var modelData
                            readonly property string actionType: cards.textOf(modelData.actionType)
                            objectName: "homeCommunity_" + cards.textOf(modelData.id)
                            width: communityEntries.width
                            height: Math.max(46, entryContent.implicitHeight + 14)
                            padding: 7
                            hoverEnabled: true
                            enabled: cards.homePage.actionEnabled(actionType)
                            onClicked: cards.homePage.actionRequested(actionType, cards.textOf(modelData.actionUrl))

                            background: Rectangle {
                                radius: 7
                                color: entry.hovered ? AppTheme.surfaceHover : AppTheme.backgroundRaised
                                border.width: 1
                                border.color: AppTheme.divider
                                opacity: entry.enabled ? 1 : 0.55
                            }

                            contentItem: RowLayout {
                                id: entryContent
                                spacing: 8

                                Rectangle {
                                    Layout.preferredWidth: 52
                                    Layout.fillHeight: true
                                    radius: 5
                                    clip: true
                                    color: AppTheme.field

                                    FittedImage {
                                        anchors.fill: parent
                                        picture: {
                                            const own = cards.textOf(entry.modelData.imageUrl)
                                            const card = cards.textOf(cards.communityCard.imageUrl)
                                            if (own.length > 0)
                                                return own
                                            if (card.length > 0)
                                                return card
                                            return "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                                        }
                                        fillMode: Image.PreserveAspectCrop
                                        opacity: 0.64
                                        asynchronous: true
                                    }
                                }

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    spacing: 1

                                    Text {
                                        objectName: "homeCommunityEntryTitle"
                                        Layout.fillWidth: true
                                        text: I18n.builtIn(entry.modelData.title,
                                                            HomeContent.cardDefaults("community").items.map(item => item.title))
                                        textFormat: Text.PlainText
                                        color: AppTheme.textSecondary
                                        font.pixelSize: AppTheme.fs(9)
                                        elide: Text.ElideRight

                                        ElidedTextToolTip {}
                                    }

                                    Text {
                                        Layout.fillWidth: true
                                        text: I18n.builtIn(entry.modelData.summary,
                                                            HomeContent.cardDefaults("community").items.map(item => item.summary))
                                        textFormat: Text.PlainText
                                        color: AppTheme.textMuted
                                        font.pixelSize: AppTheme.fs(8)
                                        elide: Text.ElideRight

                                        ElidedTextToolTip {}
                                    }
                                }

                                Text {
                                    text: "›"
                                    textFormat: Text.PlainText
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(12)
                                }
                            }

                            HoverHandler {
                                cursorShape: Qt.PointingHandCursor
                            }
                        }
                    }

                    Text {
                        objectName: "homeCommunityEmpty"
                        width: parent.width
                        visible: linkRepeater.count === 0
                        text: I18n.t("暂无社区内容")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }
}
