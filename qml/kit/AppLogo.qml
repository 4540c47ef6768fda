pragma ComponentBehavior: Bound

import QtQuick

// The launcher's icon, also the window icon, scaled without distortion.
// Read on the picture loader's thread: the first picture a window reads has
// Qt load every image-format plugin installed on the computer (how many, and
// how large their libraries, differs from one computer to the next), which
// would otherwise hold up the window's first frame; the logo may come a
// frame after it.
Item {
    implicitWidth: 48
    implicitHeight: 48

    Image {
        objectName: "appLogoImage"
        anchors.fill: parent
        source: "qrc:/qt/qml/KestrafenLauncher/assets/launcher.ico"
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        smooth: true
        mipmap: true
        cache: true
        asynchronous: true
    }
}
