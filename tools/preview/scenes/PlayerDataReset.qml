import QtQuick
import KestrafenLauncher

// The player data reset dialog while the game still runs.
Item {
    id: root
    implicitWidth: 900
    implicitHeight: 760

    Component.onCompleted: {
        fakeHarness.setLauncherState({ loggedIn: true, username: "lin.zhao", gameRunning: true })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    PlayerDataResetDialog {
        id: dialog
        hostWindow: root
    }
}
