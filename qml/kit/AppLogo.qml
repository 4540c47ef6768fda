pragma ComponentBehavior: Bound

import QtQuick

// The launcher's icon, also the window icon, scaled without distortion.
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
    }
}
