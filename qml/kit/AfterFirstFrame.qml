import QtQuick

// `shown` turns on once the window holding it has shown a frame, or after two
// seconds should no frame come: work that waits on it (decoding a picture,
// making its texture) does not hold up the window's first frame.
Item {
    id: gate

    property bool shown: false

    visible: false

    Connections {
        target: gate.Window.window
        enabled: !gate.shown
        function onFrameSwapped() { gate.shown = true }
    }

    Timer {
        interval: 2000
        running: !gate.shown
        onTriggered: gate.shown = true
    }
}
