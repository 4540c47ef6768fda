import QtQuick
import KestrafenLauncher

// The settings dialog with local network sharing running.
Item {
    id: root
    implicitWidth: 1100
    implicitHeight: 920

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            lanEnabled: true, lanRunning: true, lanPort: 8899, lanUrl: "http://192.168.1.20:8899/?token=…",
            statusText: "启动器窗口分辨率已设置为 1280 × 800"
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    AccountSettingsDialog {
        id: dialog
        hostWindow: root
    }
}
