import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The main window root: size clamp and centring, size persistence, theme
// and font scale, and the content scale of the page area.
Item {
    id: root
    width: 200
    height: 200

    MainWindowCase {
        name: "MainWindowSize"

        // --- Size clamp and centring ---------------------------------------

        function test_placement_data() {
            return [
                { tag: "fits the work area", target: [1280, 800], area: [1920, 1040], screen: [0, 0, 1920, 1080],
                  size: [1280, 800], pos: [320, 140] },
                { tag: "larger than the work area is cut to it", target: [2560, 1600], area: [1920, 1040],
                  screen: [0, 0, 1920, 1080], size: [1920, 1040], pos: [0, 20] },
                { tag: "below the minimum is raised", target: [600, 400], area: [1920, 1040],
                  screen: [0, 0, 1920, 1080], size: [900, 640], pos: [510, 220] },
                { tag: "minimum wins over a small work area", target: [1024, 768], area: [800, 560],
                  screen: [0, 0, 800, 600], size: [900, 640], pos: [0, 0] },
                { tag: "centred on a second screen", target: [1024, 768], area: [3200, 1024],
                  screen: [1920, 0, 1280, 1024], size: [1024, 768], pos: [2048, 128] },
                { tag: "half pixels round up", target: [1024, 768], area: [1921, 1081],
                  screen: [0, 0, 1921, 1081], size: [1024, 768], pos: [449, 157] },
                { tag: "screen too narrow starts at its left edge", target: [900, 640], area: [3000, 3000],
                  screen: [100, 50, 850, 1000], size: [900, 640], pos: [100, 230] },
                { tag: "screen without a size leaves the position", target: [1000, 700], area: [1000, 700],
                  screen: [0, 0, 0, 0], size: [1000, 700], pos: null }
            ]
        }

        function test_placement(data) {
            const window = createMain()
            const placed = window.placementFor(data.target[0], data.target[1], 900, 640, data.area[0], data.area[1],
                                               data.screen[0], data.screen[1], data.screen[2], data.screen[3])
            compare(placed.width, data.size[0])
            compare(placed.height, data.size[1])
            compare(placed.centred, data.pos !== null)
            if (data.pos !== null) {
                compare(placed.x, data.pos[0])
                compare(placed.y, data.pos[1])
            }
        }

        function test_scaledMinimum_data() {
            return [
                { tag: "fits the free area", scaled: 1177, area: 1920, minimum: 1177 },
                { tag: "stops at the free area", scaled: 1331, area: 1280, minimum: 1280 },
                { tag: "never below the usual minimum", scaled: 1331, area: 800, minimum: 900 },
                { tag: "the usual minimum on a small screen", scaled: 900, area: 800, minimum: 900 },
                { tag: "a screen without a size", scaled: 1331, area: 0, minimum: 1331 }
            ]
        }

        function test_scaledMinimum(data) {
            const window = createMain()
            compare(window.scaledMinimum(data.scaled, 900, data.area), data.minimum)
        }

        function test_controllerSizeRequestResizesTheWindow() {
            const window = settled(createMain())
            fakeHarness.requestWindowSize(1000, 700)
            const expectedWidth = Math.max(window.minimumWidth, Math.min(1000, window.workAreaWidth))
            const expectedHeight = Math.max(window.minimumHeight, Math.min(700, window.workAreaHeight))
            compare(window.width, expectedWidth)
            compare(window.height, expectedHeight)
            // The applied size is handed over once the window has settled.
            tryVerify(function() { return callsStartingWith("rememberCurrentWindowSize").length === 1 }, eventWaitMs)
            compare(callsStartingWith("rememberCurrentWindowSize")[0],
                    "rememberCurrentWindowSize:" + expectedWidth + "x" + expectedHeight)
        }

        function test_storedSizeAppliedAtStartUp() {
            fakeHarness.resetLauncher()
            // A stored size, as the controller reports it.
            launcher.rememberCurrentWindowSize(1100, 700)
            const window = createMain()
            compare(window.width, Math.max(window.minimumWidth, Math.min(1100, window.workAreaWidth)))
            compare(window.height, Math.max(window.minimumHeight, Math.min(700, window.workAreaHeight)))
        }

        function test_burstOfResizesPersistsOneSize() {
            const window = settled(createMain())
            // Each size reaches the window before the next (a drag), all
            // within the settling time, however slowly the machine delivers
            // them: the time is stretched for the drag.
            const persist = named(window, "windowSizePersistTimer")
            const settling = persist.interval
            persist.interval = 3600000
            for (let i = 0; i < 12; ++i) {
                window.width = 1000 + i * 10
                window.height = 700 + i * 5
                tryVerify(() => window.contentItem.width === 1000 + i * 10 && window.contentItem.height === 700 + i * 5,
                          eventWaitMs)
            }
            verify(persist.running)
            compare(callsStartingWith("rememberCurrentWindowSize"), [])
            // The last size is handed over once the drag has settled.
            persist.interval = settling
            tryVerify(() => !persist.running, eventWaitMs)
            const persisted = callsStartingWith("rememberCurrentWindowSize")
            compare(persisted.length, 1, persisted.join(", "))
            compare(persisted[0], "rememberCurrentWindowSize:1110x755")
        }

        function test_themeAndScaleFollowTheController() {
            const window = createMain()
            launcher.setTheme("phase")
            compare(AppTheme.themeId, "phase")
            const smallest = window.minimumWidth
            launcher.setFontScalePercent(130)
            compare(AppTheme.fontScalePercent, 130)
            // The window takes the controller's minimum for the new scale as
            // far as the screen's free area allows (the usual minimum stays).
            verify(launcher.minimumWindowWidth > smallest)
            compare(window.minimumWidth, Math.max(smallest, Math.min(launcher.minimumWindowWidth, window.workAreaWidth)))
            compare(window.minimumHeight, window.scaledMinimum(launcher.minimumWindowHeight, 640, window.workAreaHeight))
            launcher.setTheme("grid")
            launcher.setFontScalePercent(100)
            compare(AppTheme.fontScalePercent, 100)
        }

        // --- Content scale ------------------------------------------------------

        function test_contentScale_data() {
            return [
                { tag: "1024 x 768", w: 1024, h: 768, viewport: [948, 646], scale: 0.8972, laid: [1056.6, 720] },
                { tag: "900 x 640", w: 900, h: 640, viewport: [824, 544], scale: 0.7556, laid: [1090.6, 720] },
                { tag: "1280 x 800", w: 1280, h: 800, viewport: [1082, 678], scale: 0.9417, laid: [1149.0, 720] },
                { tag: "1920 x 1080", w: 1920, h: 1080, viewport: [1722, 958], scale: 1, laid: [1722, 958] }
            ]
        }

        function test_contentScale(data) {
            const window = createMain({ loggedIn: true })
            sizeWindow(window, data.w, data.h)
            const viewport = named(window, "pageViewport")
            const stack = named(window, "pageStack")
            compare(viewport.width, data.viewport[0])
            compare(viewport.height, data.viewport[1])
            fuzzyCompare(viewport.contentScale, data.scale, 0.0001)
            fuzzyCompare(stack.width, data.laid[0], 0.1)
            fuzzyCompare(stack.height, data.laid[1], 0.1)
        }

        function test_scaleFloor_data() {
            return [
                { tag: "tiny", w: 50, h: 40, scale: 0.1 },
                { tag: "100 x 72", w: 100, h: 72, scale: 0.1 },
                { tag: "height limits", w: 2000, h: 360, scale: 0.5 },
                { tag: "large", w: 5000, h: 5000, scale: 1 }
            ]
        }

        function test_scaleFloor(data) {
            const window = createMain({ loggedIn: true })
            fuzzyCompare(named(window, "launcherShell").scaleFor(data.w, data.h), data.scale, 0.00001)
        }
    }
}
