pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The text button of every screen: four looks, two sizes, an optional glyph.
Button {
    id: control

    property string variant: "secondary"
    property string iconText: ""
    property bool compact: false
    property string toolTipText: ""
    // False for a caption the server chose (a name or a configured title):
    // it is shown exactly as sent.
    property bool translateText: true
    // The action the button started is under way (its caption says so). The
    // owner disables the button meanwhile; it keeps its variant's resting
    // fill and a caption that reads on it, instead of the dimmed look, which
    // shows for seconds when the work blocks the interface.
    property bool busy: false
    readonly property bool iconOnly: text.length === 0 && iconText.length > 0
    // Out of sight (the window minimised or hidden) a new look is taken at
    // once: nobody sees the fade, and each of its steps is a frame of the
    // whole window (a background check that disables a button for a moment
    // would draw a dozen).
    readonly property bool fades: Window.visibility !== Window.Minimized && Window.visibility !== Window.Hidden

    readonly property bool isPrimary: variant === "primary"
    readonly property bool isDanger: variant === "danger"
    readonly property bool isGhost: variant === "ghost"

    readonly property color fillColor: {
        if (busy)
            return isPrimary ? AppTheme.primary : (isDanger ? "#4C2028" : (isGhost ? "transparent" : AppTheme.surfaceRaised))
        if (!enabled)
            return AppTheme.surfaceRaised
        if (isPrimary)
            return down ? AppTheme.primaryDeep : (hovered ? AppTheme.primaryBright : AppTheme.primary)
        if (isDanger)
            return down ? "#7B2632" : (hovered ? "#9C3442" : "#4C2028")
        if (isGhost)
            return down ? AppTheme.surfacePressed : (hovered ? "#122632" : "transparent")
        return down ? AppTheme.surfacePressed : (hovered ? AppTheme.surfaceHover : AppTheme.surfaceRaised)
    }
    readonly property color borderColor: {
        if (busy)
            return isPrimary ? AppTheme.primaryDeep : (isDanger ? "#8E3B47" : AppTheme.border)
        if (!enabled)
            return AppTheme.divider
        if (activeFocus)
            return AppTheme.primaryBright
        if (isPrimary)
            return hovered ? "#9BFFF8" : AppTheme.primaryDeep
        if (isDanger)
            return "#8E3B47"
        return hovered ? AppTheme.borderStrong : AppTheme.border
    }
    readonly property color captionColor: {
        // Dark ink on the primary fill: the light caption of a pressable
        // primary button reads poorly on the fill's lighter themes.
        if (busy)
            return isPrimary ? "#062124" : (isDanger ? "#FFDDE1" : AppTheme.text)
        if (!enabled)
            return AppTheme.textDisabled
        if (isPrimary)
            return "#F5FFFF"
        if (isDanger)
            return "#FFDDE1"
        return hovered ? AppTheme.text : AppTheme.textSecondary
    }

    implicitHeight: compact ? AppTheme.compactControlHeight : AppTheme.controlHeight
    implicitWidth: Math.max(iconOnly ? implicitHeight : (compact ? 76 : 96),
                            implicitContentWidth + leftPadding + rightPadding)
    Layout.minimumWidth: iconOnly ? implicitHeight : (compact ? 60 : 76)

    leftPadding: iconOnly ? (compact ? 6 : 9) : (compact ? 13 : 17)
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    spacing: 7
    // No clip: the caption shrinks, then elides, inside the padding, so
    // nothing reaches past the button, and a clipped button would be drawn
    // in a batch of its own.

    font.family: "Microsoft YaHei UI"
    font.pixelSize: compact ? AppTheme.fs(11) : AppTheme.fs(12)
    font.weight: isPrimary ? Font.DemiBold : Font.Medium

    scale: down ? 0.985 : 1
    Behavior on scale {
        NumberAnimation { duration: 90; easing.type: Easing.OutCubic }
    }

    contentItem: RowLayout {
        spacing: control.spacing

        Text {
            objectName: "uiButtonGlyph"
            visible: control.iconText.length > 0
            Layout.alignment: Qt.AlignVCenter
            text: I18n.t(control.iconText)
            textFormat: Text.PlainText
            color: control.captionColor
            font.family: control.font.family
            font.pixelSize: control.font.pixelSize + 1
            font.weight: Font.DemiBold
        }

        Text {
            id: caption
            objectName: "uiButtonLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            text: control.translateText ? I18n.t(control.text) : control.text
            textFormat: Text.PlainText
            color: control.captionColor
            font: control.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(9)
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        objectName: "uiButtonBackground"
        radius: AppTheme.radiusSmall + 1
        color: control.fillColor
        border.width: 1
        border.color: control.borderColor
        opacity: control.enabled || control.busy ? 1 : 0.62

        Behavior on color {
            enabled: control.fades
            ColorAnimation { duration: 120 }
        }
        Behavior on border.color {
            enabled: control.fades
            ColorAnimation { duration: 120 }
        }

        Rectangle {
            objectName: "uiButtonHighlight"
            visible: control.enabled && control.isPrimary
            x: 1
            y: 1
            width: parent.width - 2
            height: 1
            radius: 1
            color: "#90FFFFFF"
            opacity: control.hovered ? 0.85 : 0.5
        }
    }

    // The whole translated caption, not its shrunk or elided form.
    readonly property string effectiveToolTipText: toolTipText.length > 0 ? I18n.t(toolTipText)
                                                                        : (translateText ? I18n.t(text) : text)
    readonly property bool toolTipShown: hovered && (toolTipText.length > 0 || caption.truncated)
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
