pragma ComponentBehavior: Bound

import QtQuick

// The card surface of the home page's regions. A tappable panel shows the
// pointing hand and reports the tap; the region decides what it means.
Rectangle {
    id: panel

    property bool interactive: false
    signal activated()

    radius: 10
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border

    HoverHandler {
        enabled: panel.interactive
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        enabled: panel.interactive
        onTapped: panel.activated()
    }
}
