import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The main window's title bar and resize frame: what a press reaches at
// each point, maximising, and the compact bar.
Item {
    id: root
    width: 200
    height: 200

    MainWindowCase {
        name: "MainWindowFrame"

        // The interactive item a press at a window position reaches first:
        // children before parents, higher z first, later siblings first.
        readonly property var interactiveNames: [
            "resizeHandleLeft", "resizeHandleRight", "resizeHandleTop", "resizeHandleBottom",
            "resizeHandleTopLeft", "resizeHandleTopRight", "resizeHandleBottomLeft", "resizeHandleBottomRight",
            "titleBarDragArea", "titleBarMinimizeButton", "titleBarMaximizeButton", "titleBarCloseButton"
        ]

        function hitAt(item, x, y) {
            if (!item.visible)
                return ""
            const kids = []
            for (let i = 0; i < item.children.length; ++i)
                kids.push({ item: item.children[i], index: i })
            kids.sort(function(a, b) { return a.item.z !== b.item.z ? b.item.z - a.item.z : b.index - a.index })
            for (let k = 0; k < kids.length; ++k) {
                const hit = hitAt(kids[k].item, x, y)
                if (hit.length > 0)
                    return hit
            }
            if (interactiveNames.indexOf(item.objectName) >= 0 && item.enabled) {
                const p = item.mapFromItem(null, x, y)
                if (p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height)
                    return item.objectName
            }
            return ""
        }

        // --- Title bar and resize frame --------------------------------------------

        function test_frameHits_data() {
            return [
                { tag: "left edge, halfway down", x: 3, y: 384, hit: "resizeHandleLeft",
                  edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
                { tag: "left edge, 8 px from the top", x: 3, y: 8, hit: "resizeHandleTopLeft",
                  edges: Qt.LeftEdge | Qt.TopEdge, cursor: Qt.SizeFDiagCursor },
                { tag: "10 px from the right and the top", x: 1014, y: 10, hit: "resizeHandleTopRight",
                  edges: Qt.RightEdge | Qt.TopEdge, cursor: Qt.SizeBDiagCursor },
                { tag: "10 px from the right, halfway down", x: 1014, y: 384, hit: "" },
                { tag: "title bar, 3 px below the top", x: 100, y: 3, hit: "resizeHandleTop",
                  edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
                { tag: "title bar, 6 px below the top", x: 100, y: 6, hit: "titleBarDragArea" },
                { tag: "title text", x: 150, y: 36, hit: "titleBarDragArea" },
                { tag: "minimise button over the drag area", x: 906, y: 36, hit: "titleBarMinimizeButton" },
                { tag: "maximise button", x: 960, y: 36, hit: "titleBarMaximizeButton" },
                { tag: "close button", x: 1000, y: 36, hit: "titleBarCloseButton" },
                { tag: "gap between buttons", x: 941, y: 36, hit: "" },
                { tag: "above the buttons", x: 960, y: 12, hit: "" },
                { tag: "right of the close button", x: 1017, y: 36, hit: "" },
                { tag: "bottom edge", x: 500, y: 765, hit: "resizeHandleBottom",
                  edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
                { tag: "bottom-right corner", x: 1020, y: 760, hit: "resizeHandleBottomRight",
                  edges: Qt.RightEdge | Qt.BottomEdge, cursor: Qt.SizeFDiagCursor }
            ]
        }

        function test_frameHits(data) {
            const window = createMain()
            sizeWindow(window, 1024, 768)
            compare(window.visibility, Window.Windowed)
            const hit = hitAt(window.contentItem, data.x, data.y)
            compare(hit, data.hit)
            if (data.edges !== undefined) {
                const handle = named(window, hit)
                compare(handle.resizeEdges, data.edges)
                compare(handle.cursorShape, data.cursor)
                compare(handle.acceptedButtons, Qt.LeftButton)
            }
        }

        function test_maximisedWindowHasNoHandles() {
            const window = createMain()
            window.showMaximized()
            tryCompare(window, "visibility", Window.Maximized, eventWaitMs)
            tryVerify(function() { return window.contentItem.width === window.width }, eventWaitMs)
            wait(20)
            compare(named(window, "resizeFrame").visible, false)
            compare(hitAt(window.contentItem, 100, 0), "titleBarDragArea")
            // The 8 px right of the close button.
            compare(hitAt(window.contentItem, named(window, "titleBar").width - 4, 36), "")
            const maximize = named(window, "titleBarMaximizeButton")
            compare(maximize.text, "❐")
            compare(maximize.toolTipText, "还原")
            mouseClick(maximize)
            tryCompare(window, "visibility", Window.Windowed, eventWaitMs)
            compare(maximize.text, "□")
            compare(maximize.toolTipText, "最大化")
        }

        function test_doubleClickOnTheDragAreaToggles() {
            const window = createMain()
            const drag = named(window, "titleBarDragArea")
            mouseDoubleClickSequence(drag, 150, 30)
            tryCompare(window, "visibility", Window.Maximized, eventWaitMs)
            mouseDoubleClickSequence(drag, 150, 30)
            tryCompare(window, "visibility", Window.Windowed, eventWaitMs)
        }

        function test_compactTitleBar_data() {
            return [
                { tag: "wide and tall", w: 1280, h: 800, bar: 72, logo: 48, margin: 32, tagline: true },
                { tag: "narrow", w: 1179, h: 800, bar: 72, logo: 48, margin: 16, tagline: false },
                { tag: "low", w: 1280, h: 719, bar: 56, logo: 40, margin: 32, tagline: true },
                { tag: "at the breakpoints", w: 1180, h: 720, bar: 72, logo: 48, margin: 32, tagline: true }
            ]
        }

        function test_compactTitleBar(data) {
            const window = createMain()
            sizeWindow(window, data.w, data.h)
            const bar = named(window, "titleBar")
            compare(bar.height, data.bar)
            compare(named(window, "titleBarLogo").width, data.logo)
            compare(named(window, "titleBarLogo").mapToItem(bar, 0, 0).x, data.margin)
            compare(named(window, "titleBarTagline").visible, data.tagline)
            compare(named(window, "loginPage").y, data.bar)
        }
    }
}
