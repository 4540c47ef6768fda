import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The terrain maps dialog: its list states follow the controller's terrain
// map properties, its cards format the map fields, and its buttons only emit.
Item {
    id: root
    width: 1024
    height: 768

    Component {
        id: dialogComponent
        TerrainMapsDialog {}
    }

    SignalSpy {
        id: refreshSpy
        signalName: "refreshRequested"
    }

    SignalSpy {
        id: openSpy
        signalName: "mapOpenRequested"
    }

    SignalSpy {
        id: platformSpy
        signalName: "platformOpenRequested"
    }

    function map(fields) {
        const entry = { id: 1, mapKey: "k1", name: "青岛港区", thumbnailUrl: "", areaKm2: 12.5, width: 2048,
                        height: 1024, format: "raw", createdAt: "", updatedAt: "2025-03-01 10:00",
                        hasGameSave: false, gameSaveUpdatedAt: "", bounds: {} }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "TerrainMapsDialog"
        when: windowShown

        function init() {
            fakeHarness.setGameContentState({ terrainMaps: [], terrainMapsLimit: 0, terrainMapsBusy: false,
                                              terrainMapsStatus: "尚未加载我的地图" })
            fakeHarness.setTranslations("en-US", { "面积未知": "Area unknown", "分辨率未知": "Unknown size",
                                                   "最近更新：%1": "Updated: %1", "我的地图": "My maps" })
            i18n.setLanguage("zh-CN")
            fakeHarness.clearRecords()
            refreshSpy.clear()
            openSpy.clear()
            platformSpy.clear()
        }

        function openDialog() {
            const dialog = createTemporaryObject(dialogComponent, root)
            refreshSpy.target = dialog
            openSpy.target = dialog
            platformSpy.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
                || findChild(dialog.header, name)
            verify(found, "no " + name)
            return found
        }

        function card(dialog, index) {
            const list = part(dialog, "terrainMapsList")
            list.forceLayout()
            return findChild(list, "terrainMapCard_" + index)
        }

        function test_areaText_data() {
            return [
                { tag: "100", value: 100, text: "100 km²" },
                { tag: "250.6 rounds", value: 250.6, text: "251 km²" },
                { tag: "99.999 keeps two decimals", value: 99.999, text: "100.00 km²" },
                { tag: "12.5", value: 12.5, text: "12.50 km²" },
                { tag: "zero", value: 0, text: "面积未知" },
                { tag: "negative", value: -3, text: "面积未知" },
                { tag: "missing", value: undefined, text: "面积未知" },
                { tag: "not a number", value: "abc", text: "面积未知" }
            ]
        }

        function test_areaText(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            compare(dialog.areaText(data.value), data.text)
        }

        function test_resolutionAndFormat_data() {
            return [
                { tag: "both sides", entry: { width: 2048, height: 1024 }, resolution: "2048 × 1024" },
                { tag: "zero width", entry: { width: 0, height: 1024 }, resolution: "分辨率未知" },
                { tag: "missing height", entry: { width: 2048 }, resolution: "分辨率未知" },
                { tag: "no entry", entry: undefined, resolution: "分辨率未知" }
            ]
        }

        function test_resolutionAndFormat(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            compare(dialog.resolutionText(data.entry), data.resolution)
        }

        function test_formatText_data() {
            return [
                { tag: "raw", value: "raw", text: "OSTRELRAW" },
                { tag: "Raw in mixed case", value: "rAw", text: "OSTRELRAW" },
                { tag: "empty", value: "", text: "OSTRELRAW" },
                { tag: "missing", value: undefined, text: "OSTRELRAW" },
                { tag: "other format in capitals", value: "geotiff", text: "GEOTIFF" }
            ]
        }

        function test_formatText(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            i18n.setLanguage("en-US")
            compare(dialog.formatText(data.value), data.text, "never translated")
        }

        function test_listStates_data() {
            return [
                { tag: "initial", maps: [], busy: false, status: "尚未加载我的地图", limit: 0,
                  empty: true, indicator: false, emptyText: "尚未加载我的地图", refresh: true },
                { tag: "loading without a list", maps: [], busy: true, status: "正在加载我的地图…", limit: 0,
                  empty: false, indicator: true, refresh: false },
                { tag: "loading keeps the previous cards", maps: [root.map({})], busy: true,
                  status: "正在加载我的地图…", limit: 12, empty: false, indicator: true, refresh: false, counter: "1 / 12" },
                { tag: "failure with an empty list", maps: [], busy: false, status: "我的地图加载失败：登录已过期", limit: 0,
                  empty: true, indicator: false, emptyText: "我的地图加载失败：登录已过期", refresh: true },
                { tag: "empty status text", maps: [], busy: false, status: "", limit: 5,
                  empty: true, indicator: false, emptyText: "还没有创建地图", refresh: true, counter: "0 / 5" },
                { tag: "three maps of twelve", maps: [root.map({}), root.map({ id: 2 }), root.map({ id: 3 })], busy: false,
                  status: "已加载 3 张地图", limit: 12, empty: false, indicator: false, refresh: true, counter: "3 / 12" }
            ]
        }

        function test_listStates(data) {
            fakeHarness.setGameContentState({ terrainMaps: data.maps, terrainMapsBusy: data.busy,
                                              terrainMapsStatus: data.status, terrainMapsLimit: data.limit })
            const dialog = openDialog()
            compare(part(dialog, "terrainMapsEmptyState").visible, data.empty)
            compare(part(dialog, "terrainMapsBusyIndicator").visible, data.indicator)
            compare(part(dialog, "terrainMapsRefreshButton").enabled, data.refresh)
            compare(part(dialog, "terrainMapsList").count, data.maps.length)
            const status = part(dialog, "terrainMapsStatusLine")
            compare(status.text, data.status)
            verify(Qt.colorEqual(status.color, data.busy ? AppTheme.info : AppTheme.textMuted))
            if (data.emptyText !== undefined)
                compare(part(dialog, "terrainMapsEmptyText").text, data.emptyText)
            const counter = part(dialog, "terrainMapsCounter")
            compare(counter.visible, data.counter !== undefined)
            if (data.counter !== undefined)
                compare(counter.text, data.counter)
        }

        function test_cardFields_data() {
            return [
                { tag: "full entry", entry: {}, name: "青岛港区", info: "12.50 km²  ·  2048 × 1024  ·  OSTRELRAW",
                  updated: "最近更新：2025-03-01 10:00", badge: false },
                { tag: "game save badge", entry: { hasGameSave: true }, name: "青岛港区",
                  info: "12.50 km²  ·  2048 × 1024  ·  OSTRELRAW", updated: "最近更新：2025-03-01 10:00", badge: true },
                { tag: "fallbacks", entry: { name: "", areaKm2: 0, width: 0, format: "png", updatedAt: "" },
                  name: "未命名地图", info: "面积未知  ·  分辨率未知  ·  PNG", updated: "最近更新：—", badge: false }
            ]
        }

        function test_cardFields(data) {
            fakeHarness.setGameContentState({ terrainMaps: [root.map(data.entry)] })
            const dialog = openDialog()
            const first = card(dialog, 0)
            verify(first)
            compare(findChild(first, "terrainMapName").text, data.name)
            compare(findChild(first, "terrainMapInfo").text, data.info)
            compare(findChild(first, "terrainMapUpdated").text, data.updated)
            compare(findChild(first, "terrainMapSaveBadge").visible, data.badge)
            compare(findChild(first, "terrainMapPlaceholder").visible, true, "no thumbnail: the glyph shows")
        }

        function test_translatedCard() {
            fakeHarness.setGameContentState({ terrainMaps: [root.map({ areaKm2: 0, updatedAt: "" })] })
            const dialog = openDialog()
            i18n.setLanguage("en-US")
            const first = card(dialog, 0)
            compare(findChild(first, "terrainMapInfo").text, "Area unknown  ·  2048 × 1024  ·  OSTRELRAW")
            compare(findChild(first, "terrainMapUpdated").text, "Updated: —")
            compare(dialog.title, "My maps")
        }

        function test_openButtonsEmitTheKey_data() {
            return [
                { tag: "with a key", entry: { mapKey: "qd-01" }, key: "qd-01" },
                { tag: "without a key", entry: { mapKey: undefined }, key: "" }
            ]
        }

        function test_openButtonsEmitTheKey(data) {
            fakeHarness.setGameContentState({ terrainMaps: [root.map(data.entry)] })
            const dialog = openDialog()
            mouseClick(findChild(card(dialog, 0), "terrainMapOpenButton"))
            compare(openSpy.count, 1)
            compare(openSpy.signalArguments[0][0], data.key)
            verify(dialog.visible)
            compare(fakeHarness.launcherCalls(), [], "the dialog calls no controller method itself")
        }

        function test_refreshButton() {
            const dialog = openDialog()
            mouseClick(part(dialog, "terrainMapsRefreshButton"))
            compare(refreshSpy.count, 1)
            fakeHarness.setGameContentState({ terrainMapsBusy: true })
            mouseClick(part(dialog, "terrainMapsRefreshButton"))
            compare(refreshSpy.count, 1, "disabled while loading")
        }

        function test_platformButtons() {
            const dialog = openDialog()
            mouseClick(part(dialog, "terrainMapsEmptyButton"))
            compare(platformSpy.count, 1)
            verify(dialog.visible, "the empty state's button leaves the dialog open")

            mouseClick(findChild(dialog.footer, "uiDialogFooterPrimary"))
            compare(platformSpy.count, 2)
            tryCompare(dialog, "visible", false, eventWaitMs)

            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            mouseClick(findChild(dialog.footer, "uiDialogFooterSecondary"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(platformSpy.count, 2, "closing is not creating")
        }

        function test_geometryAndClosePolicy() {
            const dialog = openDialog()
            compare(dialog.width, 820)
            compare(dialog.height, 620)
            compare(dialog.x, 102)
            compare(dialog.y, 74)
            mouseClick(root, 5, 5)
            tryCompare(dialog, "visible", false, eventWaitMs)
        }
    }
}
