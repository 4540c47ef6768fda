import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 1024
    height: 768
    visible: true
    title: launcher.launcherDisplayName

    Label {
        anchors.centerIn: parent
        text: launcher.statusText
        textFormat: Text.PlainText
    }
}
