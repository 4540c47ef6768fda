import QtQuick
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 900
    height: 200

    Component {
        id: detailsComponent
        GameFileDownloadDetails {
            x: 20
            y: 20
            width: 600
        }
    }

    TestCase {
        name: "GameFileDownloadDetails"
        when: windowShown

        function init() {
            i18n.setLanguage("zh-CN")
        }

        function nameOf(details) {
            return findChild(details, "gameFileDownloadName")
        }

        function progressOf(details) {
            return findChild(details, "gameFileDownloadProgress")
        }

        // The name shown and the tooltip path for the paths the content
        // manifest can name.
        function test_pathDisplay_data() {
            return [
                { tag: "folders and extension", path: "Data/maps/area.bin", name: "area", display: "Data/maps/area" },
                { tag: "two extensions", path: "pack/content.tar.gz", name: "content.tar", display: "pack/content.tar" },
                { tag: "dot only in a folder", path: "maps.old/readme", name: "readme", display: "maps.old/readme" },
                { tag: "leading dot kept", path: "Data/.cache", name: ".cache", display: "Data/.cache" },
                { tag: "leading dot without folder", path: ".bashrc", name: ".bashrc", display: ".bashrc" },
                { tag: "leading dot and an extension", path: "Data/.cache.db", name: ".cache", display: "Data/.cache" },
                { tag: "one segment", path: "file.bin", name: "file", display: "file" },
                { tag: "trailing dot", path: "Data/file.", name: "file", display: "Data/file" },
                { tag: "no extension", path: "Data/Managed/Assembly", name: "Assembly", display: "Data/Managed/Assembly" },
                { tag: "backslashes are one segment", path: "Data\\v1.2\\file.bin", name: "Data\\v1.2\\file",
                  display: "Data\\v1.2\\file" },
                { tag: "backslashes, dot in a folder only", path: "Data\\v1.2\\readme", name: "Data\\v1",
                  display: "Data\\v1" },
                { tag: "trailing slash", path: "Data/maps/", name: "", display: "Data/maps/" }
            ]
        }

        function test_pathDisplay(data) {
            const details = createTemporaryObject(detailsComponent, root, { filePath: data.path, progressText: "5% · 1 KB / 20 KB" })
            compare(details.displayPath, data.display)
            compare(nameOf(details).text, data.name)
            compare(details.toolTip.text, data.display)
            compare(progressOf(details).text, "5% · 1 KB / 20 KB")
            compare(details.visible, true)
        }

        function test_emptyPathHidesTheRow() {
            const details = createTemporaryObject(detailsComponent, root, { filePath: "", progressText: "37% · 1 MB / 3 MB" })
            compare(details.visible, false)
            details.filePath = "Data/a.bin"
            compare(details.visible, true)
            details.filePath = ""
            compare(details.visible, false)
        }

        function test_looks() {
            const details = createTemporaryObject(detailsComponent, root, { filePath: "Data/a.bin", progressText: "1%" })
            compare(details.objectName, "gameFileDownloadDetails")
            compare(details.spacing, 8)
            verify(Qt.colorEqual(nameOf(details).color, AppTheme.text))
            compare(nameOf(details).font.pixelSize, AppTheme.fs(11))
            compare(nameOf(details).font.weight, Font.DemiBold)
            compare(nameOf(details).elide, Text.ElideMiddle)
            verify(Qt.colorEqual(progressOf(details).color, AppTheme.primary))
            compare(progressOf(details).font.pixelSize, AppTheme.fs(10))
            compare(progressOf(details).elide, Text.ElideRight)
            compare(nameOf(details).textFormat, Text.PlainText)
            compare(progressOf(details).textFormat, Text.PlainText)
        }

        // The progress text has the first claim on the row's width.
        function test_widthSharing_data() {
            return [
                { tag: "both fit", rowWidth: 600, name: "area.bin", progress: "37% · 1 MB / 3 MB", nameFull: true, progressFull: true },
                { tag: "long name shrinks", rowWidth: 260, name: "a_really_long_terrain_block_name_for_the_east_district.bin",
                  progress: "37% · 1 MB / 3 MB", nameFull: false, progressFull: true },
                { tag: "progress wider than the row", rowWidth: 80, name: "area.bin",
                  progress: "37% · 1023.9 MB / 2047.9 MB · still going", nameFull: false, progressFull: false }
            ]
        }

        function test_widthSharing(data) {
            const details = createTemporaryObject(detailsComponent, root, {
                width: data.rowWidth, filePath: "Data/" + data.name, progressText: data.progress })
            const name = nameOf(details)
            const progress = progressOf(details)
            compare(name.width === name.implicitWidth, data.nameFull)
            compare(progress.width === progress.implicitWidth, data.progressFull)
            if (name.width > 0)
                compare(name.truncated, !data.nameFull)
            compare(progress.truncated, !data.progressFull)
            verify(name.width + 8 + progress.width <= details.width + 0.5, "the texts fit the row")
            if (!data.progressFull) {
                compare(name.width, 0)
                compare(progress.width, details.width - 8)
            }
            if (data.nameFull === false && data.progressFull) {
                // Elided in the middle: the beginning and the end stay readable.
                compare(name.width, details.width - progress.implicitWidth - 8)
            }
        }

        // The path is the content's own and stays as it is; the progress
        // text is the controller's and goes through the lookup.
        function test_pathStaysProgressTranslates() {
            fakeHarness.setTranslations("en-US", { "地图": "Map", "Data/地图": "translated", "1 MB / 未知大小": "1 MB / unknown size" })
            const details = createTemporaryObject(detailsComponent, root, { filePath: "Data/地图.bin", progressText: "1 MB / 未知大小" })
            i18n.setLanguage("en-US")
            compare(nameOf(details).text, "地图")
            compare(progressOf(details).text, "1 MB / unknown size")
            compare(details.toolTip.text, "Data/地图")
        }

        function test_toolTipAfterHover() {
            const details = createTemporaryObject(detailsComponent, root, { filePath: "Data/maps/area.bin", progressText: "1%" })
            compare(details.toolTip.delay, 350)
            mouseMove(details, 5, details.height / 2)
            compare(details.toolTip.opened, false, "not at once")
            tryCompare(details.toolTip, "opened", true, eventWaitMs)
            compare(details.toolTip.text, "Data/maps/area")
            mouseMove(root, root.width - 2, root.height - 2)
            tryCompare(details.toolTip, "visible", false, eventWaitMs)

            // A hidden row shows no tooltip, not even without a delay.
            details.filePath = ""
            details.toolTip.delay = 0
            mouseMove(details, 5, 5)
            waitForRendering(root, eventWaitMs)
            compare(details.toolTip.visible, false)
        }
    }
}
