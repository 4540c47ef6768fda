import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: toolsWindow
    width: 1280
    height: 800
    visible: true
    title: Qt.application.displayName

    Label {
        anchors.centerIn: parent
        text: launcher.statusText
        textFormat: Text.PlainText
    }
}
