import QtQuick

// A picture decoded at the size it is shown, not at the size it was made or
// sent: a platform picture of any size holds only what its place on screen
// needs. Nothing loads before the item has a size. The decoded size follows
// the item's in steps, so a window being resized decodes again only now and
// then, and the last picture stays up until the next one is ready.
Image {
    // What to show; the item sets its own source from it once it is sized.
    property url picture

    readonly property int sizeStep: 64
    readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    function stepped(length) {
        return Math.ceil(length * pixelRatio / sizeStep) * sizeStep
    }

    source: width > 0 && height > 0 ? picture : ""
    sourceSize: Qt.size(stepped(width), stepped(height))
    retainWhileLoading: true
}
