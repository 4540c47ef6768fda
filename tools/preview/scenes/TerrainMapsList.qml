import QtQuick
import KestrafenLauncher

// The terrain maps dialog with three maps of twelve.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setGameContentState({
            terrainMapsLimit: 12, terrainMapsBusy: false, terrainMapsStatus: "已加载 3 张地图",
            terrainMaps: [
                { mapKey: "qd-harbour-2025", name: "青岛港区", thumbnailUrl: "", areaKm2: 86.4, width: 2048, height: 2048,
                  format: "raw", updatedAt: "2025-04-18 21:03:00", hasGameSave: true },
                { mapKey: "chongqing-hills", name: "重庆山地城区", thumbnailUrl: "", areaKm2: 243.7, width: 4096, height: 4096,
                  format: "raw", updatedAt: "2025-02-11 15:02:00", hasGameSave: false },
                { mapKey: "", name: "", thumbnailUrl: "", areaKm2: 0, width: 1024, height: 0,
                  format: "geotiff", updatedAt: "", hasGameSave: false }
            ]
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    TerrainMapsDialog {
        id: dialog
    }
}
