pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "我的地图": the terrain maps the player made on the platform's map service.
// It only shows the controller's terrain map state and asks for work through
// its signals; the main window connects them and refreshes before opening.
Dialog {
    id: dialog
    objectName: "terrainMapsDialog"

    signal refreshRequested()
    signal mapOpenRequested(string mapKey)
    signal platformOpenRequested()

    function areaText(value) {
        const area = Number(value) || 0
        if (area <= 0)
            return I18n.t("面积未知")
        return (area >= 100 ? area.toFixed(0) : area.toFixed(2)) + " km²"
    }

    function resolutionText(mapData) {
        const width = Number(mapData ? mapData.width : 0) || 0
        const height = Number(mapData ? mapData.height : 0) || 0
        if (width <= 0 || height <= 0)
            return I18n.t("分辨率未知")
        return String(width) + " × " + String(height)
    }

    function formatText(value) {
        let format = value === undefined || value === null ? "" : String(value)
        if (format.length === 0)
            format = "raw"
        format = format.toUpperCase()
        return format === "RAW" ? "OSTRELRAW" : format
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    readonly property var maps: launcher.terrainMaps || []
    readonly property bool busy: launcher.terrainMapsBusy

    parent: Overlay.overlay
    width: parent ? Math.min(820, parent.width - 48) : 820
    height: parent ? Math.min(620, parent.height - 48) : 620
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    modal: true
    title: I18n.t("我的地图")
    leftPadding: 18
    rightPadding: 18
    topPadding: 14
    bottomPadding: 12

    onAccepted: platformOpenRequested()

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        objectName: "terrainMapsHeader"
        // Follows the frame's rounded corners.
        radius: AppTheme.radiusLarge
        bottomLeftRadius: 0
        bottomRightRadius: 0
        iconText: "▧"
        titleText: "我的地图"
        subtitleText: "TERRAIN MAP LIBRARY"
        onCloseRequested: dialog.close()
    }

    footer: UiDialogFooter {
        objectName: "terrainMapsFooter"
        primaryText: "创建新地图"
        secondaryText: "关闭"

        background: Rectangle {
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border
            radius: AppTheme.radiusLarge
            topLeftRadius: 0
            topRightRadius: 0
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("地图平台作品")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(16)
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "terrainMapsStatusLine"
                    Layout.fillWidth: true
                    text: I18n.t(launcher.terrainMapsStatus)
                    textFormat: Text.PlainText
                    color: dialog.busy ? AppTheme.info : AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }
            }

            Text {
                objectName: "terrainMapsCounter"
                visible: launcher.terrainMapsLimit > 0
                text: dialog.maps.length + " / " + launcher.terrainMapsLimit
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
            }

            UiButton {
                objectName: "terrainMapsRefreshButton"
                compact: true
                variant: "secondary"
                iconText: "↻"
                text: "刷新列表"
                enabled: !dialog.busy
                onClicked: dialog.refreshRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.divider
        }

        Item {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "terrainMapsList"
                anchors.fill: parent
                clip: true
                spacing: 9
                model: dialog.maps
                ScrollBar.vertical: UiScrollBar {}

                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    readonly property bool hovered: cardHover.hovered
                    readonly property string name: dialog.textOf(modelData.name)
                    readonly property string updatedAt: dialog.textOf(modelData.updatedAt)

                    objectName: "terrainMapCard_" + index
                    width: list.width
                    // The design height, unless larger fonts need more.
                    height: Math.max(116, cardColumn.implicitHeight + 20)
                    radius: AppTheme.radiusMedium
                    color: hovered ? AppTheme.surfaceHover : AppTheme.surface
                    border.width: 1
                    border.color: hovered ? AppTheme.primary : AppTheme.border

                    HoverHandler {
                        id: cardHover
                        cursorShape: Qt.PointingHandCursor
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 12

                        Rectangle {
                            Layout.preferredWidth: 150
                            Layout.minimumWidth: 150
                            Layout.maximumWidth: 150
                            Layout.fillHeight: true
                            radius: 8
                            color: AppTheme.backgroundRaised
                            border.width: 1
                            border.color: AppTheme.divider
                            clip: true

                            Image {
                                id: thumbnail
                                objectName: "terrainMapThumbnail"
                                anchors.fill: parent
                                source: dialog.textOf(card.modelData.thumbnailUrl)
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                cache: true
                            }

                            Text {
                                objectName: "terrainMapPlaceholder"
                                anchors.centerIn: parent
                                visible: thumbnail.status !== Image.Ready
                                text: "▧"
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: AppTheme.fs(28)
                            }
                        }

                        ColumnLayout {
                            id: cardColumn
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.minimumWidth: 0
                            spacing: 5

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8

                                Text {
                                    objectName: "terrainMapName"
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    text: card.name.length > 0 ? card.name : I18n.t("未命名地图")
                                    textFormat: Text.PlainText
                                    color: AppTheme.text
                                    font.pixelSize: AppTheme.fs(14)
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }

                                Rectangle {
                                    objectName: "terrainMapSaveBadge"
                                    visible: card.modelData.hasGameSave === true
                                    Layout.preferredHeight: 22
                                    Layout.preferredWidth: badgeLabel.implicitWidth + 14
                                    radius: 11
                                    color: AppTheme.tint
                                    border.width: 1
                                    border.color: AppTheme.borderStrong

                                    Text {
                                        id: badgeLabel
                                        anchors.centerIn: parent
                                        text: I18n.t("已有游戏存档")
                                        textFormat: Text.PlainText
                                        color: AppTheme.success
                                        font.pixelSize: AppTheme.fs(8)
                                    }
                                }
                            }

                            Text {
                                objectName: "terrainMapInfo"
                                Layout.fillWidth: true
                                text: dialog.areaText(card.modelData.areaKm2) + "  ·  "
                                      + dialog.resolutionText(card.modelData) + "  ·  "
                                      + dialog.formatText(card.modelData.format)
                                textFormat: Text.PlainText
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(10)
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "terrainMapUpdated"
                                Layout.fillWidth: true
                                text: I18n.tf("最近更新：%1", card.updatedAt.length > 0 ? card.updatedAt : "—")
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                                elide: Text.ElideRight
                            }

                            Item {
                                Layout.fillHeight: true
                            }

                            UiButton {
                                objectName: "terrainMapOpenButton"
                                Layout.alignment: Qt.AlignRight
                                compact: true
                                variant: "secondary"
                                iconText: "↗"
                                text: "在地图平台打开"
                                onClicked: dialog.mapOpenRequested(dialog.textOf(card.modelData.mapKey))
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "terrainMapsEmptyState"
                anchors.centerIn: parent
                width: Math.min(420, listArea.width - 32)
                visible: !dialog.busy && dialog.maps.length === 0
                spacing: 10

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "▧"
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(36)
                }

                Text {
                    objectName: "terrainMapsEmptyText"
                    Layout.fillWidth: true
                    text: launcher.terrainMapsStatus.length > 0 ? I18n.t(launcher.terrainMapsStatus)
                                                                : I18n.t("还没有创建地图")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(12)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("前往地图平台框选真实区域并保存，创建后会自动出现在这里。")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }

                UiButton {
                    objectName: "terrainMapsEmptyButton"
                    Layout.alignment: Qt.AlignHCenter
                    compact: true
                    variant: "primary"
                    text: "打开地图平台"
                    onClicked: dialog.platformOpenRequested()
                }
            }

            BusyIndicator {
                objectName: "terrainMapsBusyIndicator"
                anchors.centerIn: parent
                visible: dialog.busy
                running: dialog.busy
                palette.dark: AppTheme.primary
            }
        }

        Text {
            Layout.fillWidth: true
            text: I18n.t("地图数据来自 Tarsenn 地图平台，仅显示当前登录账号创建的地图。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(8)
            wrapMode: Text.Wrap
        }
    }
}
