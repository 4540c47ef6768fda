pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Vertical scroll bar of the scrolling views. The handle stays drawn (dimmed
// while idle) instead of fading out, so the scroll position is always seen.
ScrollBar {
    id: control

    policy: ScrollBar.AsNeeded
    interactive: true
    minimumSize: 0.08
    implicitWidth: 10
    leftPadding: 3
    rightPadding: 2
    topPadding: 2
    bottomPadding: 2

    // Nothing to scroll: neither a handle spanning the track nor the track.
    readonly property bool needed: policy === ScrollBar.AlwaysOn || size < 1.0

    contentItem: Rectangle {
        objectName: "uiScrollBarHandle"
        implicitWidth: 5
        radius: 3
        visible: control.needed
        color: control.pressed ? AppTheme.primary
             : control.hovered ? AppTheme.borderStrong
             : "#526B77"
        opacity: control.active ? 0.95 : 0.68

        Behavior on color {
            ColorAnimation { duration: 100 }
        }
        Behavior on opacity {
            NumberAnimation { duration: 120 }
        }
    }

    background: Rectangle {
        implicitWidth: 10
        visible: control.needed
        radius: 5
        color: "#2A142630"
    }
}
