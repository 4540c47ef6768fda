pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// One community scenario in the grid: cover, access badge and price, title,
// author, summary and counts. A click anywhere opens its details.
Item {
    id: cell

    required property var modelData
    required property var levelsPage

    readonly property var item: cell.modelData || {}
    readonly property var service: cell.levelsPage.service
    readonly property bool clickable: cell.service.ready && !cell.service.actionBusy
    readonly property string titleText: cell.item.displayName ? String(cell.item.displayName)
        : (cell.item.missionTitle ? String(cell.item.missionTitle) : I18n.t("未命名关卡"))
    readonly property string summaryText: {
        const description = cell.item.description ? String(cell.item.description).trim() : ""
        if (description.length > 0)
            return description
        if (cell.item.missionTitle)
            return String(cell.item.missionTitle)
        return cell.item.sceneName ? String(cell.item.sceneName) : ""
    }
    readonly property color chipColor: cell.levelsPage.accessColor(cell.item)

    Rectangle {
        id: card
        objectName: "authorizedLevelCard_" + String(cell.item.id)
        anchors.fill: parent
        anchors.rightMargin: 10
        anchors.bottomMargin: 12
        color: AppTheme.backgroundRaised
        clip: true

        Image {
            id: coverImage
            objectName: "authorizedLevelCover_" + String(cell.item.id)
            anchors.fill: parent
            source: cell.levelsPage.remoteCover(cell.item.coverUrl)
            asynchronous: true
            sourceSize: Qt.size(960, 540)
            fillMode: Image.PreserveAspectCrop
        }

        Image {
            objectName: "authorizedLevelFallbackCover"
            anchors.fill: parent
            visible: coverImage.status !== Image.Ready
            source: visible ? "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png" : ""
            asynchronous: true
            sourceSize: Qt.size(960, 540)
            fillMode: Image.PreserveAspectCrop
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(card.height, details.height + AppTheme.sz(32))
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.36; color: "#64071118" }
                GradientStop { position: 1; color: "#7B071118" }
            }
        }

        Item {
            id: topRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: AppTheme.sz(12)
            height: badge.height

            Rectangle {
                id: badge
                anchors.left: parent.left
                width: ownershipLabel.implicitWidth + AppTheme.sz(18)
                height: ownershipLabel.implicitHeight + AppTheme.sz(9)
                radius: AppTheme.radiusSmall
                color: AppTheme.backgroundRaised
                ScenarioBodyText {
                    id: ownershipLabel
                    objectName: "authorizedLevelBadge"
                    anchors.centerIn: parent
                    text: cell.levelsPage.badgeLabel(cell.item)
                    color: cell.chipColor
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.NoWrap
                }
            }

            Rectangle {
                objectName: "authorizedLevelPriceChip"
                anchors.right: parent.right
                visible: !cell.levelsPage.isFree(cell.item) && !cell.levelsPage.hasAuthorization(cell.item)
                width: Math.min(priceTag.implicitWidth + AppTheme.sz(18),
                                Math.max(0, topRow.width - ownershipLabel.implicitWidth - AppTheme.sz(34)))
                height: ownershipLabel.implicitHeight + AppTheme.sz(9)
                radius: AppTheme.radiusSmall
                color: AppTheme.backgroundRaised
                ScenarioBodyText {
                    id: priceTag
                    objectName: "authorizedLevelPrice"
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.sz(9)
                    anchors.rightMargin: AppTheme.sz(9)
                    verticalAlignment: Text.AlignVCenter
                    text: cell.levelsPage.priceLabel(cell.item)
                    color: cell.chipColor
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }

        MouseArea {
            objectName: "authorizedLevelCardArea"
            anchors.fill: parent
            enabled: cell.clickable
            cursorShape: Qt.PointingHandCursor
            onClicked: cell.levelsPage.showLevel(cell.modelData)
        }

        ColumnLayout {
            id: details
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: AppTheme.sz(14)
            spacing: AppTheme.sz(3)

            ScenarioCoverText {
                id: cardTitle
                objectName: "authorizedLevelTitle"
                Layout.fillWidth: true
                text: cell.titleText
                font.pixelSize: AppTheme.fs(18)
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            ScenarioCoverText {
                objectName: "authorizedLevelAuthor"
                Layout.fillWidth: true
                text: I18n.tf("作者：%1", cell.item.accountDisplayName ? String(cell.item.accountDisplayName)
                                                                       : I18n.t("未知作者"))
                font.pixelSize: AppTheme.fs(11)
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            ScenarioCoverText {
                objectName: "authorizedLevelSummary"
                Layout.fillWidth: true
                visible: cell.summaryText !== "" && cell.summaryText !== cardTitle.text
                text: cell.summaryText
                font.pixelSize: AppTheme.fs(11)
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.sz(4)
                spacing: AppTheme.sz(8)
                ScenarioCoverText {
                    objectName: "authorizedLevelCounts"
                    Layout.fillWidth: true
                    text: I18n.tf("♡ %1   评论 %2", String(cell.levelsPage.numberOf(cell.item.likeCount)),
                                  String(cell.levelsPage.numberOf(cell.item.commentCount)))
                    font.pixelSize: AppTheme.fs(10)
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                UiButton {
                    objectName: "authorizedLevelDetailsButton_" + String(cell.item.id)
                    compact: true
                    variant: "secondary"
                    text: "查看详情与讨论"
                    enabled: cell.clickable
                    onClicked: cell.levelsPage.showLevel(cell.modelData)
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: 1
            border.color: AppTheme.border
        }
    }
}
