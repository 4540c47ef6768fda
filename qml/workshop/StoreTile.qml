pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// One pack of the store catalogue: cover, title, price and versions. A tap
// selects it for the detail panel.
Item {
    id: tile

    required property var modelData
    property var selectedId
    property string priceText: ""
    signal activated(var item)

    readonly property var record: tile.modelData || {}
    readonly property var coverList: tile.record.covers || []
    readonly property string firstCover: tile.coverList.length > 0 ? String(tile.coverList[0]) : ""

    Rectangle {
        objectName: "dlcTile_" + String(tile.record.id)
        anchors.fill: parent
        anchors.margins: 5
        radius: 10
        color: AppTheme.backgroundRaised
        border.width: 1
        border.color: tile.record.id === tile.selectedId ? AppTheme.primary : AppTheme.border

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: AppTheme.field
                radius: 6
                clip: true

                Image {
                    objectName: "dlcTileCover"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    source: tile.firstCover.startsWith("https://") ? tile.firstCover : ""
                }
                Text {
                    objectName: "dlcTilePlaceholder"
                    anchors.centerIn: parent
                    visible: tile.coverList.length === 0
                    text: "DLC"
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(26)
                }
            }
            Text {
                objectName: "dlcTileTitle"
                Layout.fillWidth: true
                text: tile.record.title === undefined || tile.record.title === null ? "" : String(tile.record.title)
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(14)
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "dlcTilePrice"
                Layout.fillWidth: true
                text: tile.priceText
                textFormat: Text.PlainText
                color: AppTheme.primary
                font.pixelSize: AppTheme.fs(11)
                elide: Text.ElideRight
            }
            Text {
                objectName: "dlcTileVersion"
                Layout.fillWidth: true
                readonly property string local: tile.record.localVersion ? String(tile.record.localVersion) : ""
                text: "v" + (tile.record.version === undefined ? "" : String(tile.record.version))
                    + (local !== "" ? " · " + I18n.tf("已安装 v%1", local) : "")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.activated(tile.modelData)
        }
    }
}
