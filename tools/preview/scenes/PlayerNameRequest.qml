import QtQuick
import KestrafenLauncher

// The player name dialog in request mode, with a request under review.
Item {
    id: root
    implicitWidth: 900
    implicitHeight: 700

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, displayName: "赵霖", accountInitials: "ZL", playerNameFirstChangeAvailable: false,
            playerNameRequestStatus: "pending", playerNameRequested: "霖光调度",
            playerNameRequestSubmittedAt: "2026-12-13 20:11", playerNameStatus: "玩家名字状态已同步"
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    PlayerNameDialog {
        id: dialog
        hostWindow: root
    }
}
