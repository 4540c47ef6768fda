import QtQuick
import KestrafenLauncher

// The game content dialog on a card with key points and an external action.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768
    readonly property var host: root.Window.window

    Component.onCompleted: fakeHarness.setGameContentState({
        gameDashboard: { homeContent: { cards: { community: {
            actionType: "external", actionUrl: "https://example.com/community", secondaryActionLabel: "打开社区"
        } } } }
    })
    onHostChanged: if (host) dialog.showContent("community")

    GameContentDialog {
        id: dialog
        hostWindow: root.host
    }
}
