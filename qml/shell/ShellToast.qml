import QtQuick
import QtQuick.Controls

// A short notice at the bottom of the window, above any open dialog. It never
// takes the keyboard focus and closes by itself.
Popup {
    id: toast

    // The notice as shown (already looked up).
    property string message: ""
    property bool error: false

    function show(text, isError) {
        message = text
        error = !!isError
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    modal: false
    focus: false
    z: 1000
    closePolicy: Popup.NoAutoClose
    padding: 12
    width: Math.min(520, (parent ? parent.width : 560) - 40, toastLabel.implicitWidth + leftPadding + rightPadding)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round((parent ? parent.height : height) - height - 56)

    background: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surfaceRaised
        border.width: 1
        border.color: toast.error ? AppTheme.danger : AppTheme.borderStrong
    }

    contentItem: Text {
        id: toastLabel
        objectName: "shellToastText"
        text: toast.message
        textFormat: Text.PlainText
        color: toast.error ? AppTheme.danger : AppTheme.text
        font.pixelSize: AppTheme.fs(11)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    Timer {
        id: hideTimer
        interval: 6000
        onTriggered: toast.close()
    }
}
