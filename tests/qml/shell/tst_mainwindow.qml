import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The main window root: size clamp and centring, size persistence, the home
// action router, the frame's hit areas, page selection and content scaling,
// and the prompts it opens by itself.
Item {
    id: root
    width: 200
    height: 200

    Component {
        id: mainComponent
        Main {}
    }

    TestCase {
        id: test
        name: "MainWindow"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
        }

        function createMain(state) {
            if (state)
                fakeHarness.setLauncherState(state)
            const window = createTemporaryObject(mainComponent, null)
            verify(window)
            tryVerify(function() { return window.visible && window.contentItem.width > 0 })
            // Key events go to the focus window.
            window.requestActivate()
            tryVerify(function() { return window.active })
            // Pages ask for their own data when they are created.
            fakeHarness.clearRecords()
            return window
        }

        // The platform applies a new size on its next turn; layouts follow at
        // the next polish.
        function sizeWindow(window, width, height) {
            window.width = width
            window.height = height
            tryCompare(window, "width", width)
            tryCompare(window, "height", height)
            tryVerify(function() { return window.contentItem.width === width && window.contentItem.height === height })
            wait(20)
        }

        // Lets the start-up size settle and forgets what start-up recorded.
        function settled(window) {
            wait(800)
            fakeHarness.clearRecords()
            return window
        }

        function named(window, name) {
            const found = findChild(window, name)
            verify(found, "no object named " + name)
            return found
        }

        function callsStartingWith(prefix) {
            return fakeHarness.launcherCalls().filter(function(call) { return call.indexOf(prefix) === 0 })
        }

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

        function test_controllerSizeRequestResizesTheWindow() {
            const window = settled(createMain())
            fakeHarness.requestWindowSize(1000, 700)
            const expectedWidth = Math.max(window.minimumWidth, Math.min(1000, window.workAreaWidth))
            const expectedHeight = Math.max(window.minimumHeight, Math.min(700, window.workAreaHeight))
            compare(window.width, expectedWidth)
            compare(window.height, expectedHeight)
            // The applied size is handed over once the window has settled.
            tryVerify(function() { return callsStartingWith("rememberCurrentWindowSize").length === 1 }, 3000)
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
            // well within the settling time.
            for (let i = 0; i < 12; ++i) {
                window.width = 1000 + i * 10
                window.height = 700 + i * 5
                tryCompare(window, "width", 1000 + i * 10)
            }
            wait(1000)
            const persisted = callsStartingWith("rememberCurrentWindowSize")
            compare(persisted.length, 1, persisted.join(", "))
            compare(persisted[0], "rememberCurrentWindowSize:1110x755")
        }

        function test_themeAndScaleFollowTheController() {
            const window = createMain()
            launcher.setTheme("phase")
            compare(AppTheme.themeId, "phase")
            launcher.setFontScalePercent(130)
            compare(AppTheme.fontScalePercent, 130)
            compare(window.minimumWidth, 1331)
            launcher.setTheme("grid")
            launcher.setFontScalePercent(100)
            compare(AppTheme.fontScalePercent, 100)
        }

        // --- Home actions ------------------------------------------------------

        function test_runHomeAction_data() {
            return [
                { tag: "launch", type: "launch", url: "", calls: ["primaryAction"] },
                { tag: "player", type: "player", url: "", calls: [], dialog: "playerProfileDialog" },
                { tag: "maps", type: "maps", url: "", calls: ["refreshTerrainMaps"], dialog: "terrainMapsDialog" },
                { tag: "community", type: "community", url: "", calls: ["openCommunityWebsite"] },
                { tag: "external", type: "external", url: "https://example.org/news",
                  calls: ["openExternalUrl:https://example.org/news"] },
                { tag: "external without address", type: "external", url: "", calls: [] },
                { tag: "workshop", type: "workshop", url: "", calls: ["refreshWorkshop:all"], page: 2 },
                { tag: "levels", type: "levels", url: "", calls: ["levels.refresh"], page: 7 },
                { tag: "dlc", type: "dlc", url: "", calls: ["dlc.refresh"], page: 8 },
                { tag: "lumvex", type: "lumvex", url: "", calls: ["refreshLumvex"], page: 3 },
                { tag: "applications", type: "applications", url: "", calls: ["refreshApplications"], page: 4 },
                { tag: "quiz", type: "quiz", url: "", calls: ["refreshQuiz"], page: 5 },
                { tag: "node editor", type: "node_editor", url: "", calls: ["openNodeEditor"] },
                { tag: "settings", type: "settings", url: "", calls: [], dialog: "accountSettingsDialog" },
                // The centre asks for the reply list, and again as it opens on
                // that tab; the controller ignores the second while loading.
                { tag: "messages", type: "messages", url: "", calls: ["refreshFeedback", "refreshFeedback"],
                  dialog: "feedbackCenterDialog" },
                { tag: "case matters", type: "Launch", url: "", calls: [] },
                { tag: "none", type: "none", url: "https://example.org/", calls: [] },
                { tag: "detail", type: "detail", url: "", calls: [] }
            ]
        }

        function test_runHomeAction(data) {
            const window = settled(createMain({ loggedIn: true }))
            // Made on first use; make them now so each can be checked.
            window.dialogNamed("playerProfileDialog")
            window.dialogNamed("accountSettingsDialog")
            window.dialogNamed("terrainMapsDialog")
            window.dialogNamed("feedbackCenterDialog")
            fakeHarness.clearRecords()
            window.runHomeAction(data.type, data.url)
            compare(fakeHarness.launcherCalls(), data.calls)
            compare(window.currentPage, data.page !== undefined ? data.page : 0)
            const dialogs = ["playerProfileDialog", "terrainMapsDialog", "accountSettingsDialog", "feedbackCenterDialog"]
            for (const name of dialogs) {
                const dialog = named(window, name)
                compare(dialog.visible, name === data.dialog, name)
                dialog.close()
            }
            if (data.dialog === "feedbackCenterDialog")
                compare(named(window, "feedbackCenterDialog").activeTab, 0)
        }

        // The sign-in screen comes up without any dialog behind it; each is
        // made when first asked for, once.
        function test_dialogsMadeOnFirstRequest() {
            const window = settled(createMain())
            const names = Object.keys(window.dialogComponents)
            verify(names.indexOf("registrationDialog") >= 0)
            verify(names.indexOf("launcherUpdateDialog") >= 0)
            for (const name of names)
                compare(findChild(window, name), null, name)
            for (const name of names) {
                const made = window.dialogNamed(name)
                verify(made, name)
                compare(made.objectName, name)
                compare(window.dialogNamed(name), made, name)
            }
        }

        function test_gameContentDialogRoutes() {
            const window = createMain({ loggedIn: true })
            compare(findChild(window, "gameContentDialog"), null)
            const content = window.dialogNamed("gameContentDialog")
            compare(named(window, "gameContentDialog"), content)
            const tutorial = window.dialogNamed("tutorialContentDialog")
            content.showContent("tutorial")
            tryVerify(function() { return content.opened })
            content.tutorialRequested({ id: "t1", title: "入门" })
            tryVerify(function() { return !content.visible && tutorial.visible })
            compare(tutorial.tutorialData.id, "t1")
            tutorial.close()
            fakeHarness.clearRecords()
            content.actionRequested("workshop", "")
            compare(window.currentPage, 2)
            compare(fakeHarness.launcherCalls(), ["refreshWorkshop:all"])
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
            tryCompare(window, "visibility", Window.Maximized)
            tryVerify(function() { return window.contentItem.width === window.width })
            wait(20)
            compare(named(window, "resizeFrame").visible, false)
            compare(hitAt(window.contentItem, 100, 0), "titleBarDragArea")
            // The 8 px right of the close button.
            compare(hitAt(window.contentItem, named(window, "titleBar").width - 4, 36), "")
            const maximize = named(window, "titleBarMaximizeButton")
            compare(maximize.text, "❐")
            compare(maximize.toolTipText, "还原")
            mouseClick(maximize)
            tryCompare(window, "visibility", Window.Windowed)
            compare(maximize.text, "□")
            compare(maximize.toolTipText, "最大化")
        }

        function test_doubleClickOnTheDragAreaToggles() {
            const window = createMain()
            const drag = named(window, "titleBarDragArea")
            mouseDoubleClickSequence(drag, 150, 30)
            tryCompare(window, "visibility", Window.Maximized)
            mouseDoubleClickSequence(drag, 150, 30)
            tryCompare(window, "visibility", Window.Windowed)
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

        // --- Page selection and content scale ----------------------------------------

        function test_selectPage_data() {
            return [
                { tag: "home", index: 0, page: 0, calls: [] },
                { tag: "reserved index shows home", index: 1, page: 0, calls: [] },
                { tag: "workshop with its filter", index: 2, filter: "paid", page: 2, calls: ["refreshWorkshop:paid"] },
                { tag: "workshop without a filter", index: 2, filter: "", page: 2, calls: ["refreshWorkshop:all"] },
                { tag: "lumvex", index: 3, page: 3, calls: ["refreshLumvex"] },
                { tag: "applications", index: 4, page: 4, calls: ["refreshApplications"] },
                { tag: "quiz", index: 5, page: 5, calls: ["refreshQuiz"] },
                { tag: "creator", index: 6, page: 6, calls: ["refreshCreatorAccess"] },
                { tag: "levels", index: 7, page: 7, calls: ["levels.refresh"] },
                { tag: "dlc", index: 8, page: 8, calls: ["dlc.refresh"] },
                // The career pages load their own data as they become visible,
                // so selecting the shown one again asks for nothing more.
                { tag: "recruitment", index: 9, page: 9, calls: ["recruitment.refresh", "recruitment.loadPostings:||1"],
                  again: false },
                { tag: "certificates", index: 10, page: 10, calls: ["recruitment.refresh"], again: false }
            ]
        }

        function test_selectPage(data) {
            const window = createMain({ loggedIn: true })
            if (data.filter !== undefined)
                fakeHarness.setLauncherState({ workshopFilter: data.filter })
            // A page is made the first time it is shown and asks for its data
            // then; show it once first, so only the selection's requests count.
            window.currentPage = data.page
            window.currentPage = 4
            fakeHarness.clearRecords()
            const shell = named(window, "launcherShell")
            shell.selectPage(data.index)
            compare(window.currentPage, data.page)
            compare(named(window, "pageStack").currentIndex, data.page)
            compare(fakeHarness.launcherCalls(), data.calls)
            // Selecting the shown page asks for its data again.
            shell.selectPage(data.index)
            compare(fakeHarness.launcherCalls().length, (data.again === false ? 1 : 2) * data.calls.length)
        }

        function test_navigationEntriesMarkTheirPage() {
            const window = createMain({ loggedIn: true, creatorStudioVisible: false })
            sizeWindow(window, 1280, 800)
            const names = { homeNav: 0, authorizedLevelsNav: 7, workshopNav: 2, dlcStoreNav: 8, lumvexNav: 3,
                            applicationsNav: 4, quizNav: 5, recruitmentNav: 9, certificateNav: 10 }
            for (const name in names) {
                const entry = named(window, name)
                mouseClick(entry)
                compare(window.currentPage, names[name], name)
                for (const other in names)
                    compare(named(window, other).selected, other === name, name + " marks " + other)
            }
            compare(named(window, "creatorNav").visible, false)
            fakeHarness.setLauncherState({ creatorStudioVisible: true })
            compare(named(window, "creatorNav").visible, true)
            tryVerify(function() { return named(window, "creatorNav").y > named(window, "certificateNav").y })
            tryVerify(function() { return named(window, "playerNav").y > named(window, "creatorNav").y })
        }

        // Pages are made when first shown and kept: the sign-in screen holds
        // none of them, the home page comes with the session.
        function test_pagesAreMadeWhenFirstShown() {
            const window = createMain()
            compare(findChild(window, "launcherHomePage"), null)
            compare(findChild(window, "launcherCreatorPage"), null)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "launcherHomePage") !== null })
            compare(findChild(window, "launcherWorkshopPage"), null)
            compare(findChild(window, "launcherCreatorPage"), null)
            const shell = named(window, "launcherShell")
            shell.selectPage(2)
            const workshop = named(window, "launcherWorkshopPage")
            verify(workshop.visible)
            shell.selectPage(0)
            compare(findChild(window, "launcherWorkshopPage"), workshop)
            compare(workshop.visible, false)
            verify(named(window, "launcherHomePage").visible)
            compare(findChild(window, "launcherCreatorPage"), null)
        }

        // Each page keeps the object name it declares for itself, so tests and
        // tools find it by that name; a page without one gets the host's.
        function test_pagesKeepTheirOwnNames_data() {
            return [
                { tag: "home", index: 0, name: "launcherHomePage" },
                { tag: "workshop", index: 2, name: "launcherWorkshopPage" },
                { tag: "lumvex", index: 3, name: "lumvexPage" },
                { tag: "applications", index: 4, name: "launcherApplicationsPage" },
                { tag: "quiz", index: 5, name: "launcherQuizPage" },
                { tag: "creator", index: 6, name: "launcherCreatorPage" },
                { tag: "levels", index: 7, name: "launcherLevelsPage" },
                { tag: "store", index: 8, name: "launcherDlcPage" },
                { tag: "recruitment", index: 9, name: "launcherRecruitmentPage" },
                { tag: "certificates", index: 10, name: "launcherCertificatePage" }
            ]
        }
        function test_pagesKeepTheirOwnNames(data) {
            const window = createMain({ loggedIn: true })
            named(window, "launcherShell").selectPage(data.index)
            tryVerify(function() { return findChild(window, data.name) !== null }, 5000, data.name)
            verify(findChild(window, data.name).visible)
        }

        function test_returnToKestrafenShowsHome() {
            const window = createMain({ loggedIn: true })
            window.currentPage = 4
            named(window, "launcherApplicationsPage").returnToKestrafenRequested()
            compare(window.currentPage, 0)
            compare(named(window, "homeNav").selected, true)
        }

        function test_sideBarForm_data() {
            return [
                { tag: "1179 px", w: 1179, width: 76, labels: false },
                { tag: "1180 px", w: 1180, width: 198, labels: true }
            ]
        }

        function test_sideBarForm(data) {
            const window = createMain({ loggedIn: true, feedbackUnreadCount: 3 })
            sizeWindow(window, data.w, 800)
            compare(named(window, "sideBar").width, data.width)
            // At 800 px the entries are taller than the view: the bar shows
            // along the view's right edge.
            const scroll = named(window, "sideBarScroll")
            const bar = scroll.ScrollBar.vertical
            verify(bar.size < 1)
            tryCompare(bar, "height", scroll.availableHeight)
            compare(bar.x, scroll.width - bar.width)
            compare(named(window, "feedbackNav").text, "反馈 (3)")
            fakeHarness.setLauncherState({ feedbackUnreadCount: 0 })
            compare(named(window, "feedbackNav").text, "反馈")
        }

        // Icon-only account entries name themselves on hover.
        function test_iconOnlyAccountEntriesHaveToolTips_data() {
            return [
                { tag: "player centre", name: "playerNav", text: "玩家中心" },
                { tag: "feedback", name: "feedbackNav", text: "反馈" },
                { tag: "settings", name: "settingsNav", text: "设置" }
            ]
        }
        function test_iconOnlyAccountEntriesHaveToolTips(data) {
            const window = createMain({ loggedIn: true })
            sizeWindow(window, 1024, 768)
            verify(window.compactWidth)
            const entry = named(window, data.name)
            // The side bar scrolls at this height; bring the entry into view.
            const flick = named(window, "sideBarScroll").contentItem
            flick.contentY = Math.max(0, Math.min(entry.mapToItem(flick.contentItem, 0, 0).y,
                                                  flick.contentHeight - flick.height))
            wait(50)
            mouseMove(entry, entry.width / 2, entry.height / 2)
            tryVerify(function() { return entry.hovered })
            const tip = findChild(entry, "sideButtonToolTip")
            verify(tip, "no tooltip on " + data.name)
            tryVerify(function() { return tip.visible }, 3000)
            compare(tip.text, data.text)
            mouseMove(window.contentItem, 5, 5)
        }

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
            const window = createMain()
            fuzzyCompare(named(window, "launcherShell").scaleFor(data.w, data.h), data.scale, 0.00001)
        }

        // --- Signals of the controller -----------------------------------------

        function test_updateButtonText_data() {
            return [
                { tag: "ready wins", state: { launcherUpdateReady: true, launcherUpdateDownloading: true }, text: "重启并安装更新" },
                { tag: "extracting", state: { launcherUpdateExtracting: true, launcherUpdateAvailable: true }, text: "正在准备更新…" },
                { tag: "downloading", state: { launcherUpdateDownloading: true, launcherUpdateProgress: 42 }, text: "启动器更新 42%" },
                { tag: "checking", state: { launcherUpdateChecking: true }, text: "正在检查更新…" },
                { tag: "available", state: { launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" }, text: "启动器更新 v3.4.0" },
                { tag: "nothing known", state: {}, text: "检查启动器更新" }
            ]
        }

        function test_updateButtonText(data) {
            const window = createMain(data.state)
            compare(window.launcherUpdateButtonText(), data.text)
            compare(named(window, "footerLauncherUpdateButton").text, data.text)
        }

        function test_updateButtonTextTranslatesBeforeFilling() {
            fakeHarness.setTranslations("en-US", { "启动器更新 %1%": "Launcher update %1% (%1)" })
            fakeHarness.setCurrentLanguage("en-US")
            const window = createMain({ launcherUpdateDownloading: true, launcherUpdateProgress: 7 })
            compare(window.launcherUpdateButtonText(), "Launcher update 7% (%1)")
            fakeHarness.setCurrentLanguage("zh-CN")
        }

        function test_updateAction_data() {
            return [
                { tag: "ready installs", state: { launcherUpdateReady: true, launcherUpdateAvailable: true },
                  calls: ["installLauncherUpdate"], dialog: false },
                { tag: "available opens the dialog", state: { launcherUpdateAvailable: true }, calls: [], dialog: true },
                { tag: "otherwise checks", state: {}, calls: ["checkLauncherUpdate"], dialog: false }
            ]
        }

        function test_updateAction(data) {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            // Keep the automatic prompt out of this test.
            window.launcherUpdatePromptShown = true
            fakeHarness.setLauncherState(data.state)
            fakeHarness.clearRecords()
            window.handleLauncherUpdateAction()
            compare(fakeHarness.launcherCalls(), data.calls)
            compare(dialog.visible, data.dialog)
        }

        function test_updatePromptOpensOncePerRun() {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" })
            tryVerify(function() { return dialog.opened }, 3000)
            verify(window.launcherUpdatePromptShown)
            dialog.close()
            tryVerify(function() { return !dialog.visible })
            fakeHarness.setLauncherState({ launcherLatestVersion: "3.5.0" })
            wait(1600)
            verify(!dialog.visible)
        }

        function test_updatePromptWaitsWhileTheSignInFormIsTyped() {
            const window = createMain()
            const dialog = window.dialogNamed("launcherUpdateDialog")
            const field = named(window, "loginUsernameField")
            field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus })
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" })
            wait(1600)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            verify(!dialog.visible)
            verify(field.activeFocus)
            compare(field.text, "ab")
            // Signed in, the form is gone and the prompt follows.
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return dialog.opened }, 3000)
            // "稍后" keeps it closed for the rest of the run.
            mouseClick(named(window, "launcherUpdateSecondaryButton"))
            tryVerify(function() { return !dialog.visible })
            fakeHarness.setLauncherState({ launcherLatestVersion: "3.5.0" })
            wait(1600)
            verify(!dialog.visible)
        }

        // A page no browser took is named, so the player can open it by
        // hand; the notice leaves the keyboard where it was.
        function test_browserFailureNamesTheAddress() {
            const window = createMain()
            const field = named(window, "loginUsernameField")
            field.forceActiveFocus()
            const toast = named(window, "shellToast")
            verify(!toast.visible)
            fakeHarness.failBrowserOpen("https://127.0.0.1:8443/calderwick-account/?tab=recharge")
            tryVerify(function() { return toast.opened })
            compare(named(window, "shellToastText").text,
                    "无法打开浏览器，请手动访问：https://127.0.0.1:8443/calderwick-account/?tab=recharge")
            verify(field.activeFocus)
        }

        function test_playerNamePromptOncePerSession() {
            const window = createMain()
            const dialog = window.dialogNamed("playerNameDialog")
            fakeHarness.setLauncherState({ loggedIn: true, playerNamePromptRequired: true })
            tryVerify(function() { return dialog.opened })
            compare(dialog.promptedAutomatically, true)
            dialog.close()
            tryVerify(function() { return !dialog.visible })
            fakeHarness.emitLauncherSignal("playerNameChanged")
            fakeHarness.emitLauncherSignal("stateChanged")
            wait(50)
            verify(!dialog.visible)
            // Signing out re-arms it for the next session.
            fakeHarness.setLauncherState({ loggedIn: false })
            verify(!window.playerNamePromptShown)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return dialog.opened })
        }

        function test_playerNamePromptCancelledBySignOut() {
            const window = createMain()
            const dialog = window.dialogNamed("playerNameDialog")
            fakeHarness.setLauncherState({ loggedIn: true, playerNamePromptRequired: true })
            // Signed out before the deferred step runs.
            fakeHarness.setLauncherState({ loggedIn: false })
            wait(50)
            verify(!dialog.visible)
        }

        function test_quizOnboardingOncePerSession_data() {
            return [
                { tag: "no key counts as not onboarded", profile: {}, opens: true },
                { tag: "false", profile: { onboardingComplete: false }, opens: true },
                { tag: "a truthy text is not true", profile: { onboardingComplete: "true" }, opens: true },
                { tag: "complete", profile: { onboardingComplete: true }, opens: false }
            ]
        }

        function test_quizOnboardingOncePerSession(data) {
            const window = createMain({ loggedIn: true })
            fakeHarness.setLauncherState({ quizAvailable: true, quizProfile: data.profile })
            wait(50)
            // Made when first asked for: not there when it never opened.
            if (!data.opens) {
                compare(findChild(window, "quizProfileDialog"), null)
                return
            }
            const dialog = named(window, "quizProfileDialog")
            compare(dialog.visible, data.opens)
            dialog.close()
            tryVerify(function() { return !dialog.visible })
            fakeHarness.emitLauncherSignal("quizChanged")
            wait(50)
            verify(!dialog.visible)
        }

        function test_leavingCreatorCentreShowsHome_data() {
            return [
                { tag: "creator page", page: 6, after: 0 },
                { tag: "another page", page: 2, after: 2 }
            ]
        }

        function test_leavingCreatorCentreShowsHome(data) {
            const window = createMain({ loggedIn: true, creatorStudioVisible: true })
            window.currentPage = data.page
            fakeHarness.clearRecords()
            fakeHarness.setLauncherState({ creatorStudioVisible: false })
            compare(window.currentPage, data.after)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_signOutClosesSessionDialogsOnly() {
            const window = createMain({ loggedIn: true })
            const session = ["quizProfileDialog", "playerNameDialog", "creatorApplicationDialog"]
            const kept = ["playerProfileDialog", "feedbackCenterDialog"]
            for (const name of session.concat(kept))
                window.dialogNamed(name)
            for (const name of session.concat(kept)) {
                named(window, name).open()
                tryVerify(function() { return named(window, name).opened }, 2000, name)
            }
            window.currentPage = 5
            fakeHarness.setLauncherState({ loggedIn: false })
            for (const name of session)
                tryVerify(function() { return !named(window, name).visible }, 2000, name)
            for (const name of kept)
                verify(named(window, name).visible, name)
            compare(window.currentPage, 5)
            compare(named(window, "launcherShell").visible, false)
            compare(named(window, "loginPage").visible, true)
        }

        // The sign-in screen's picture is held only while the screen shows.
        function test_signInPictureHeldOnlyWhileShown() {
            const window = createMain({ loggedIn: true })
            const hero = named(window, "loginHero")
            compare(String(hero.source), "")
            compare(hero.status, Image.Null)
            fakeHarness.setLauncherState({ loggedIn: false })
            verify(String(hero.source).endsWith("CalderwickHero.png"))
            tryVerify(function() { return hero.status === Image.Ready })
            fakeHarness.setLauncherState({ loggedIn: true })
            compare(hero.status, Image.Null)
        }

        function test_creatorApplicationRequestOpensItsDialog() {
            const window = createMain({ loggedIn: true })
            fakeHarness.emitLauncherSignal("creatorApplicationRequested")
            verify(named(window, "creatorApplicationDialog").visible)
        }

        function test_unreadRelays_data() {
            return [
                { tag: "reply while signed in", signal: "feedbackReplyAvailable", loggedIn: true, tab: 0 },
                { tag: "message while signed in", signal: "platformMessageAvailable", loggedIn: true, tab: 1 },
                { tag: "reply while signed out", signal: "feedbackReplyAvailable", loggedIn: false },
                { tag: "message while signed out", signal: "platformMessageAvailable", loggedIn: false }
            ]
        }

        function test_unreadRelays(data) {
            const window = createMain({ loggedIn: data.loggedIn })
            const dialog = window.dialogNamed("feedbackCenterDialog")
            fakeHarness.setLauncherState({ feedbackLatestUnread: { id: 5 }, platformLatestUnread: { id: 6 } })
            fakeHarness.emitLauncherSignal(data.signal)
            verify(!dialog.visible, "opens only at the next turn of the event loop")
            wait(50)
            compare(dialog.visible, data.loggedIn)
            if (data.loggedIn) {
                compare(dialog.activeTab, data.tab)
                // The pop-up opened over the centre; putting it off closes both.
                const popup = data.tab === 0 ? dialog.unreadReplyDialog : dialog.unreadPlatformMessageDialog
                tryVerify(() => popup.opened)
                popup.close()
                tryVerify(() => !dialog.visible)
            }
            // Nothing was remembered for a later sign-in.
            dialog.close()
            fakeHarness.setLauncherState({ loggedIn: true })
            wait(50)
            verify(!dialog.visible)
        }

        function test_terrainMapsRequestsReachTheController() {
            const window = createMain({ loggedIn: true })
            const maps = window.dialogNamed("terrainMapsDialog")
            maps.refreshRequested()
            maps.mapOpenRequested("grid-7")
            maps.platformOpenRequested()
            compare(fakeHarness.launcherCalls(), ["refreshTerrainMaps", "openTerrainMap:grid-7", "openTerrainWorkshop"])
        }
    }
}
