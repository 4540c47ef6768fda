import QtQuick
import KestrafenLauncher

// The terrain maps dialog after a failed load with no list.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setGameContentState({ terrainMaps: [], terrainMapsLimit: 0, terrainMapsBusy: false,
                                          terrainMapsStatus: "我的地图加载失败：登录已过期，请重新登录" })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    TerrainMapsDialog {
        id: dialog
    }
}
