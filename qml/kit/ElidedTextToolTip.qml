import QtQuick

// Placed inside a Text that elides: while the text is cut, hovering it shows
// the whole text. Takes no clicks.
Item {
    id: tip

    readonly property Text label: parent as Text
    readonly property bool cut: !!label && label.truncated
    readonly property alias shown: toolTip.visible

    anchors.fill: parent

    HoverHandler {
        id: hover
        enabled: tip.cut
    }

    UiToolTip {
        id: toolTip
        objectName: "elidedTextToolTip"
        visible: tip.cut && hover.hovered
        delay: 500
        text: tip.label ? tip.label.text : ""
    }
}
