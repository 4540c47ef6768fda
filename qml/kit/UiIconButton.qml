pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Square glyph button of the title bar and of dialog headers.
ToolButton {
    id: control

    property string variant: "normal"
    property string toolTipText: ""

    readonly property bool isDanger: variant === "danger"
    readonly property color fillColor: {
        if (isDanger && hovered)
            return "#A63849"
        if (down)
            return AppTheme.surfacePressed
        if (hovered)
            return AppTheme.surfaceHover
        return "transparent"
    }
    readonly property color glyphColor: {
        if (!enabled)
            return AppTheme.textDisabled
        if (isDanger && hovered)
            return "#FFFFFF"
        if (hovered)
            return AppTheme.text
        return AppTheme.textSecondary
    }

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(16)

    contentItem: Text {
        objectName: "uiIconButtonGlyph"
        text: I18n.t(control.text)
        textFormat: Text.PlainText
        font: control.font
        color: control.glyphColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: AppTheme.fs(9)
    }

    background: Rectangle {
        objectName: "uiIconButtonBackground"
        radius: AppTheme.radiusSmall
        color: control.fillColor
        border.width: control.activeFocus ? 1 : 0
        border.color: AppTheme.primary

        Behavior on color {
            ColorAnimation { duration: 110 }
        }
    }

    readonly property string effectiveToolTipText: I18n.t(toolTipText)
    readonly property bool toolTipShown: hovered && toolTipText.length > 0
    // Null until the tip is first wanted.
    readonly property UiToolTip toolTip: tip.tip
    LazyToolTip {
        id: tip
        wanted: control.toolTipShown
        text: control.effectiveToolTipText
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
