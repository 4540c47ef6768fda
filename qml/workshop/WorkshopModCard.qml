pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One mod of the workshop page's grid: picture, install state, favourite
// star, texts and the mod's next action. A tap outside the buttons opens
// the mod's details.
Rectangle {
    id: modCard

    required property var workshopPage
    required property var mod

    readonly property bool installed: mod.installed === true
    readonly property bool hasUpdate: mod.hasUpdate === true
    readonly property bool launchable: installed && !hasUpdate
    readonly property bool favorite: {
        const ids = launcher.workshopFavoriteIds || []
        const id = Number(mod.id)
        for (let i = 0; i < ids.length; ++i) {
            if (Number(ids[i]) === id)
                return true
        }
        return false
    }
    readonly property string dateText: {
        const value = installed ? mod.installedAt : mod.updatedAt
        return (value === undefined || value === null || String(value).length === 0) ? "—" : String(value)
    }

    objectName: "modCard"
    radius: 9
    color: AppTheme.backgroundRaised
    border.width: 1
    border.color: hasUpdate ? AppTheme.warning : AppTheme.border

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: modCard.workshopPage.showModDetails(modCard.mod)
    }

    // The picture and texts above, the actions across the whole card below,
    // so that a longer caption has the card's width.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 7

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            spacing: 12

            Rectangle {
                id: thumbnailBox
                objectName: "modThumbnailBox"
                Layout.preferredWidth: Math.min(190, (modCard.width - 20) * (modCard.workshopPage.narrow ? 0.34 : 0.42))
                Layout.fillHeight: true
                radius: 7
                clip: true
                color: AppTheme.field
                border.width: 1
                border.color: AppTheme.divider

                Image {
                    id: modImage
                    objectName: "modImage"
                    anchors.fill: parent
                    source: modCard.mod.thumbnail || ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }

                Image {
                    objectName: "modPlaceholderImage"
                    anchors.fill: parent
                    source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                    fillMode: Image.PreserveAspectCrop
                    opacity: 0.58
                    visible: modImage.status !== Image.Ready
                }

                Rectangle {
                    objectName: "modInstallBadge"
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: 7
                    width: installedLabel.implicitWidth + 16
                    height: 24
                    radius: 6
                    color: modCard.installed ? "#D00C6B5B" : "#D01B2B38"

                    Text {
                        id: installedLabel
                        objectName: "installedLabel"
                        anchors.centerIn: parent
                        text: I18n.t(modCard.installed ? "已安装" : "未安装")
                        textFormat: Text.PlainText
                        color: modCard.installed ? AppTheme.success : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4

                    Text {
                        objectName: "modTitle"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: modCard.mod.displayName || ""
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.bold: true
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }

                    ToolButton {
                        id: starButton
                        objectName: "modFavoriteButton"
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 30
                        padding: 0
                        contentItem: Text {
                            objectName: "modFavoriteGlyph"
                            text: modCard.favorite ? "★" : "☆"
                            textFormat: Text.PlainText
                            color: modCard.favorite ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(21)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 6
                            color: starButton.hovered ? AppTheme.surfaceHover : "transparent"
                        }
                        UiToolTip {
                            visible: starButton.hovered
                            delay: 650
                            text: I18n.t(modCard.favorite ? "取消收藏" : "收藏")
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        onClicked: launcher.toggleWorkshopFavorite(modCard.mod.id)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 8

                    Text {
                        objectName: "modVersion"
                        text: "v" + (modCard.mod.version || "")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(10)
                    }

                    Rectangle {
                        objectName: "modPriceTag"
                        Layout.preferredWidth: priceText.implicitWidth + 14
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: 22
                        radius: 5
                        color: AppTheme.tint
                        clip: true

                        Text {
                            id: priceText
                            objectName: "modPriceText"
                            anchors.centerIn: parent
                            text: I18n.t(modCard.mod.isFree === true ? "免费资源" : "付费资源")
                            textFormat: Text.PlainText
                            color: AppTheme.info
                            font.pixelSize: AppTheme.fs(8)
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                    }
                }

                Text {
                    objectName: "modSummary"
                    // As many lines as the card has room for, none on a short card.
                    readonly property real lineHeight: Math.ceil(fontInfo.pixelSize * 1.4)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 0
                    Layout.minimumHeight: 0
                    // A fixed ask: the lines shown follow the height given, never the other way round.
                    Layout.preferredHeight: lineHeight
                    text: modCard.mod.summary || ""
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.WordWrap
                    maximumLineCount: Math.max(1, Math.min(3, Math.floor(height / lineHeight)))
                    elide: Text.ElideRight
                    clip: true
                    opacity: height >= lineHeight ? 1 : 0

                    ElidedTextToolTip {}
                }

                Text {
                    objectName: "modAuthor"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.tf("作者：%1", I18n.builtIn(modCard.mod.author || "", "未知作者"))
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }

                Text {
                    objectName: "modDate"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: modCard.installed ? I18n.tf("安装时间：%1", modCard.dateText) : I18n.tf("发布时间：%1", modCard.dateText)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 6

            UiButton {
                objectName: "modPrimaryButton"
                Layout.fillWidth: true
                Layout.minimumWidth: 72
                compact: true
                variant: "primary"
                iconText: modCard.launchable ? "▶" : "↓"
                text: modCard.launchable ? "启动" : (modCard.mod.primaryText || "")
                onClicked: {
                    if (modCard.launchable)
                        launcher.launchGame()
                    else
                        modCard.workshopPage.requestInstall(modCard.mod)
                }
            }

            UiButton {
                objectName: "modDetailsButton"
                readonly property bool glyphOnly: modCard.workshopPage.narrow
                Layout.fillWidth: !glyphOnly
                Layout.minimumWidth: glyphOnly ? 42 : 44
                Layout.maximumWidth: glyphOnly ? 42 : implicitWidth
                Layout.preferredWidth: glyphOnly ? 42 : implicitWidth
                compact: true
                variant: "secondary"
                iconText: glyphOnly ? "▤" : ""
                text: glyphOnly ? "" : "查看详情"
                toolTipText: "查看详情"
                onClicked: modCard.workshopPage.showModDetails(modCard.mod)
            }

            UiButton {
                objectName: "modDeleteButton"
                readonly property bool glyphOnly: modCard.workshopPage.narrow
                visible: modCard.installed
                Layout.fillWidth: !glyphOnly
                Layout.minimumWidth: glyphOnly ? 42 : 44
                Layout.maximumWidth: glyphOnly ? 42 : implicitWidth
                Layout.preferredWidth: glyphOnly ? 42 : implicitWidth
                compact: true
                variant: "danger"
                iconText: glyphOnly ? "✕" : ""
                text: glyphOnly ? "" : "删除"
                toolTipText: "删除"
                onClicked: modCard.workshopPage.deleteMod(modCard.mod.localFolder || "")
            }
        }
    }
}
