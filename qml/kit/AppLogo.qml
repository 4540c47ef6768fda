pragma ComponentBehavior: Bound

import QtQuick

// The launcher's icon, also the window icon, scaled without distortion.
// Read on the picture loader's thread, and only once the window has shown its
// first frame: the first picture a window reads has Qt load every
// image-format plugin installed on the computer (how many, and how large their
// libraries, differs from one computer to the next), and that work, the
// decoding and the mipmaps took processor time the first frame needed on a
// machine with few cores. The logo comes a frame after it.
Item {
    implicitWidth: 48
    implicitHeight: 48

    AfterFirstFrame {
        id: firstFrame
    }

    Image {
        objectName: "appLogoImage"
        anchors.fill: parent
        source: firstFrame.shown ? "qrc:/qt/qml/KestrafenLauncher/assets/launcher.ico" : ""
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        smooth: true
        mipmap: true
        cache: true
        asynchronous: true
    }
}
