pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// A small value tile: a caption over a large value. A value that had to be
// shrunk or cut shows whole in a tooltip.
Rectangle {
    id: tile

    property string labelText: ""
    property string valueText: ""
    property color accentColor: AppTheme.primary
    property bool wrapLabel: false
    readonly property bool valueNeedsTooltip: measure.advanceWidth > valueLabel.width + 0.5

    radius: AppTheme.radiusSmall + 2
    color: AppTheme.backgroundRaised
    border.width: 1
    border.color: AppTheme.border
    implicitHeight: content.implicitHeight + 16
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.minimumWidth: 0
    Layout.preferredHeight: Math.max(72, implicitHeight)

    TextMetrics {
        id: measure
        text: tile.valueText
        font.family: valueLabel.font.family
        font.bold: true
        font.pixelSize: AppTheme.fs(20)
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: Math.max(0, tile.width - 16)
        spacing: 4

        Text {
            objectName: "quizMetricLabel"
            width: parent.width
            text: I18n.t(tile.labelText)
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: tile.wrapLabel ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
            maximumLineCount: tile.wrapLabel ? 2 : 1
            elide: Text.ElideRight

            ElidedTextToolTip {}
        }

        Text {
            id: valueLabel
            objectName: "quizMetricValue"
            width: parent.width
            height: AppTheme.fs(20) * 1.3
            text: tile.valueText
            textFormat: Text.PlainText
            color: tile.accentColor
            font.bold: true
            font.pixelSize: AppTheme.fs(20)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(10)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight

            ElidedTextToolTip {}
        }
    }

    HoverHandler {
        id: hover
        cursorShape: tile.valueNeedsTooltip ? Qt.WhatsThisCursor : Qt.ArrowCursor
    }

    UiToolTip {
        id: tip
        objectName: "quizMetricToolTip"
        visible: hover.hovered && tile.valueNeedsTooltip
        delay: 450
        timeout: 8000
        width: Math.max(220, Math.min(320, tile.width))
        x: Math.round((tile.width - width) / 2)
        y: tile.height + 4
        padding: 10
        topPadding: 10
        bottomPadding: 10
        leftPadding: 10
        rightPadding: 10
        contentItem: Text {
            text: tile.valueText
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(11)
            wrapMode: Text.WrapAnywhere
        }
        background: Rectangle {
            radius: 7
            color: AppTheme.surfaceRaised
            border.width: 1
            border.color: AppTheme.borderStrong
        }
    }
}
