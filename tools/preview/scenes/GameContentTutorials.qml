import QtQuick
import KestrafenLauncher

// The game content dialog on the tutorial card: the built-in card with one
// tutorial from the server that has a video.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768
    readonly property var host: root.Window.window

    Component.onCompleted: fakeHarness.setGameContentState({
        primaryEnabled: true,
        gameDashboard: { homeContent: { cards: { tutorial: { items: [
            { id: "grid-basics", eyebrow: "01 / 基础操作", title: "认识变电站与供电网络",
              summary: "了解变电站、电源、负荷与线路之间的基础关系。", duration: "约 8 分钟", videoUrl: "https://videos.invalid/1.mp4" },
            { id: "line-and-load", eyebrow: "02 / 线路与负荷", title: "连接线路并平衡负荷",
              summary: "完成线路连接，观察负荷变化并维持供需平衡。", duration: "约 12 分钟" },
            { id: "hidden", title: "未发布", enabled: false }
        ] } } } }
    })
    onHostChanged: if (host) dialog.showContent("tutorial")

    GameContentDialog {
        id: dialog
        hostWindow: root.host
    }
}
