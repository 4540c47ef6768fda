import QtQuick

// Placed inside a Text that elides: while the text is cut, hovering it shows
// the whole text. Takes no clicks. The tip itself is made on the first such
// hover.
Item {
    id: tip
    objectName: "elidedText"

    readonly property Text label: parent as Text
    readonly property bool cut: !!label && label.truncated
    readonly property bool shown: !!toolTip.tip && toolTip.tip.visible

    anchors.fill: parent

    HoverHandler {
        id: hover
        enabled: tip.cut
    }

    LazyToolTip {
        id: toolTip
        tipName: "elidedTextToolTip"
        wanted: tip.cut && hover.hovered
        delay: 500
        text: tip.label ? tip.label.text : ""
    }
}
