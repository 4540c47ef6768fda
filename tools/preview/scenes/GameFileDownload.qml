import QtQuick
import QtQuick.Layouts
import KestrafenLauncher

// The game file strip at three widths, as the footer's transfer area gives
// it: both texts fit, the name shrinks in its middle, the progress fills all.
Rectangle {
    implicitWidth: 760
    implicitHeight: 190
    color: AppTheme.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 22

        Repeater {
            model: [
                { width: 700, path: "Data/StreamingAssets/maps/east_lake.bundle", progress: "37% · 12.4 MB / 33.6 MB" },
                { width: 330, path: "Data/StreamingAssets/terrain/east_lake_district_high_detail_heightmap_tile_12.raw",
                  progress: "82% · 405.1 MB / 494.0 MB" },
                { width: 160, path: "Data/Managed/Assembly-CSharp.dll", progress: "5% · 1.0 MB / 20.0 MB" }
            ]

            Rectangle {
                id: slot
                required property var modelData
                Layout.preferredWidth: modelData.width + 16
                Layout.preferredHeight: 28
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.divider
                radius: 4

                GameFileDownloadDetails {
                    x: 8
                    width: slot.modelData.width
                    anchors.verticalCenter: parent.verticalCenter
                    filePath: slot.modelData.path
                    progressText: slot.modelData.progress
                }
            }
        }
    }
}
