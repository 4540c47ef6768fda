pragma ComponentBehavior: Bound

import QtQuick

// A UiToolTip made the first time it is wanted rather than with its control.
// Most controls never show theirs, and each made up front is a popup with its
// own items and bindings built before the window's first frame. Once made it
// stays, so from then on it shows, waits and hides as one declared in place.
// The tip sits on the item this helper is placed in.
Loader {
    id: lazy

    // True while the tip should show (after its delay).
    property bool wanted: false
    property string text: ""
    property int delay: 650
    property string tipName: ""
    readonly property UiToolTip tip: item as UiToolTip
    property bool made: false

    active: wanted || made
    onLoaded: made = true

    sourceComponent: UiToolTip {
        parent: lazy.parent
        objectName: lazy.tipName
        // Made hidden, then shown: a tip made already visible would skip
        // its delay.
        visible: lazy.made && lazy.wanted
        delay: lazy.delay
        text: lazy.text
    }
}
