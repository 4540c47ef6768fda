import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// The main window's routing: the home action router, page selection and
// the side bar, and the requests of the dialogs it owns.
Item {
    id: root
    width: 200
    height: 200

    MainWindowCase {
        name: "MainWindowNavigation"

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
            tryVerify(function() { return content.opened }, eventWaitMs)
            content.tutorialRequested({ id: "t1", title: "入门" })
            tryVerify(function() { return !content.visible && tutorial.visible }, eventWaitMs)
            compare(tutorial.tutorialData.id, "t1")
            tutorial.close()
            fakeHarness.clearRecords()
            content.actionRequested("workshop", "")
            compare(window.currentPage, 2)
            compare(fakeHarness.launcherCalls(), ["refreshWorkshop:all"])
        }

        // --- Page selection and the side bar ------------------------------------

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

        // The page a new session opens on (the one the last session left
        // shown) asks for its data at the sign-in, whichever page it is.
        function test_pageShownAtSignInLoadsItsData_data() {
            return test_selectPage_data().filter(row => row.index > 1)
        }

        function test_pageShownAtSignInLoadsItsData(data) {
            const window = createMain({ loggedIn: false, creatorStudioVisible: true })
            if (data.filter !== undefined)
                fakeHarness.setLauncherState({ workshopFilter: data.filter })
            window.currentPage = data.page
            fakeHarness.clearRecords()
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "launcherShell") !== null }, eventWaitMs)
            tryVerify(function() {
                const calls = fakeHarness.launcherCalls()
                return data.calls.every(call => calls.indexOf(call) >= 0)
            }, eventWaitMs, JSON.stringify(fakeHarness.launcherCalls()))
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
            tryVerify(function() { return named(window, "creatorNav").y > named(window, "certificateNav").y }, eventWaitMs)
            tryVerify(function() { return named(window, "playerNav").y > named(window, "creatorNav").y }, eventWaitMs)
        }

        // Pages are made when shown and let go when left: the sign-in screen
        // holds none of them, the home page comes with the session and stays,
        // and what the player typed on a page comes back with the next one.
        function test_pagesLiveWhileShown() {
            const window = createMain()
            compare(findChild(window, "launcherHomePage"), null)
            compare(findChild(window, "launcherCreatorPage"), null)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "launcherHomePage") !== null }, eventWaitMs)
            const home = named(window, "launcherHomePage")
            compare(findChild(window, "launcherWorkshopPage"), null)
            compare(findChild(window, "launcherCreatorPage"), null)
            const shell = named(window, "launcherShell")
            shell.selectPage(2)
            verify(named(window, "launcherWorkshopPage").visible)
            shell.selectPage(0)
            tryVerify(function() { return findChild(window, "launcherWorkshopPage") === null }, eventWaitMs)
            compare(named(window, "launcherHomePage"), home)
            verify(home.visible)

            // What the player typed does not keep a page: it goes when left,
            // and the next one shows the typing again from the session's drafts.
            shell.selectPage(7)
            named(window, "authorizedLevelsSearch").text = "风电"
            shell.selectPage(0)
            tryVerify(function() { return findChild(window, "launcherLevelsPage") === null }, eventWaitMs)
            shell.selectPage(7)
            verify(named(window, "launcherLevelsPage").visible)
            compare(named(window, "authorizedLevelsSearch").text, "风电")
            shell.selectPage(0)
            tryVerify(function() { return findChild(window, "launcherLevelsPage") === null }, eventWaitMs)
        }

        // The creator page stays when left while it holds a project, or what
        // the player typed or chose for a new one, and shows it again; one
        // that holds nothing goes as the other pages do.
        function test_creatorPageStaysWhileItHoldsWork_data() {
            const catalogue = [
                { primaryId: "sub", primaryName: "变电设备", primaryOrder: 1, categoryId: "vt", categoryName: "电压互感器",
                  deviceKind: "VoltageTransformer", role: "measure" },
                { primaryId: "city", primaryName: "城市建筑", primaryOrder: 2, categoryId: "house", categoryName: "住宅",
                  deviceKind: "CityBuilding", role: "load" }
            ]
            return [
                { tag: "nothing held", catalogue: catalogue, stays: false },
                { tag: "a project", catalogue: catalogue, state: { creatorWorkspacePath: "/home/u/creator/com.gridworks.vt" },
                  stays: true },
                { tag: "a typed package name", catalogue: catalogue, field: "creatorModSlugField", text: "voltage-sensor",
                  stays: true },
                { tag: "a typed display name", catalogue: catalogue, field: "creatorDisplayNameField", text: "测量电压",
                  stays: true },
                { tag: "a typed description", catalogue: catalogue, field: "creatorDescriptionField", text: "说明",
                  stays: true },
                { tag: "an emptied version", catalogue: catalogue, field: "creatorVersionField", text: "", stays: true },
                { tag: "a chosen category", catalogue: catalogue, chooseCategory: 1, stays: true }
            ]
        }
        function test_creatorPageStaysWhileItHoldsWork(data) {
            const window = createMain({ loggedIn: true, creatorStudioVisible: true })
            fakeHarness.setCreatorPageState(Object.assign({ creatorCategoryCatalog: data.catalogue }, data.state || {}))
            const shell = named(window, "launcherShell")
            shell.selectPage(6)
            const page = named(window, "launcherCreatorPage")
            verify(page.visible)
            if (data.field !== undefined)
                named(window, data.field).text = data.text
            if (data.chooseCategory !== undefined) {
                // As the box does when the player picks a row.
                const primary = named(window, "creatorPrimaryCategorySelector")
                primary.currentIndex = data.chooseCategory
                primary.activated(data.chooseCategory)
            }
            // Past the workshop page, whose going shows the creator page's
            // own check has run.
            shell.selectPage(2)
            shell.selectPage(0)
            tryVerify(function() { return findChild(window, "launcherWorkshopPage") === null }, eventWaitMs)
            compare(findChild(window, "launcherCreatorPage") !== null, data.stays)

            shell.selectPage(6)
            const again = named(window, "launcherCreatorPage")
            verify(again.visible)
            compare(again === page, data.stays)
            if (data.field !== undefined)
                compare(named(window, data.field).text, data.text)
            if (data.chooseCategory !== undefined)
                compare(named(window, "creatorPrimaryCategorySelector").currentIndex, data.chooseCategory)
            if (!data.stays) {
                compare(named(window, "creatorModSlugField").text, "")
                compare(named(window, "creatorVersionField").text, "1.0.0")
                compare(named(window, "creatorPrimaryCategorySelector").currentIndex, 0)
            }
        }

        // The navigation shell exists only for a session: the sign-in screen
        // builds none of it, sign-out lets it go with its pages, and the next
        // session comes back to the page shown before.
        function test_shellLivesForTheSession() {
            const window = createMain()
            compare(findChild(window, "launcherShell"), null)
            compare(window.launcherShell, null)
            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "launcherShell") !== null }, eventWaitMs)
            compare(window.launcherShell, named(window, "launcherShell"))
            window.launcherShell.selectPage(7)
            tryVerify(function() { return findChild(window, "launcherLevelsPage") !== null }, eventWaitMs)

            fakeHarness.setLauncherState({ loggedIn: false })
            tryVerify(function() { return findChild(window, "launcherShell") === null }, eventWaitMs)
            compare(findChild(window, "launcherHomePage"), null)
            verify(named(window, "loginPage").visible)

            fakeHarness.setLauncherState({ loggedIn: true })
            tryVerify(function() { return findChild(window, "launcherShell") !== null }, eventWaitMs)
            compare(window.currentPage, 7)
            compare(named(window, "pageStack").currentIndex, 7)
            // The side bar's page entry drives the new shell.
            mouseClick(named(window, "homeNav"))
            compare(window.currentPage, 0)
            tryVerify(function() { return findChild(window, "launcherHomePage") !== null }, eventWaitMs)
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
            tryVerify(function() { return findChild(window, data.name) !== null }, eventWaitMs, data.name)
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
            tryCompare(bar, "height", scroll.availableHeight, eventWaitMs)
            compare(bar.x, scroll.width - bar.width)
            compare(named(window, "feedbackNav").text, "反馈 (3)")
            fakeHarness.setLauncherState({ feedbackUnreadCount: 0 })
            compare(named(window, "feedbackNav").text, "反馈")
        }

        // With its names in English or Russian the wide side bar shows every
        // entry whole, on a second line where one is not enough.
        function test_sideBarNamesFitInEnglishAndRussian_data() {
            return [
                { tag: "en-US", code: "en-US", names: {
                    "首页": "Home", "社区关卡": "Community Scenarios", "创意工坊": "Workshop", "DLC 商城": "DLC Store",
                    "Lumvex 应用": "Lumvex Applications", "其他应用": "Other Applications",
                    "知识挑战": "Knowledge Challenge", "人员招聘": "Recruitment", "岗位证书": "Position Certificates",
                    "创作者中心": "Creator Center", "玩家中心": "Player Center", "反馈": "Feedback", "设置": "Settings" } },
                { tag: "ru-RU", code: "ru-RU", names: {
                    "首页": "Главная", "社区关卡": "Сценарии сообщества", "创意工坊": "Мастерская",
                    "DLC 商城": "Магазин DLC", "Lumvex 应用": "Приложения Lumvex", "其他应用": "Другие приложения",
                    "知识挑战": "Испытание знаний", "人员招聘": "Найм персонала", "岗位证书": "Сертификаты",
                    "创作者中心": "Центр автора", "玩家中心": "Центр игрока", "反馈": "Отзывы", "设置": "Настройки" } }
            ]
        }
        function test_sideBarNamesFitInEnglishAndRussian(data) {
            fakeHarness.setTranslations(data.code, data.names)
            fakeHarness.setCurrentLanguage(data.code)
            const window = createMain({ loggedIn: true, creatorStudioVisible: true })
            sizeWindow(window, 1280, 900)
            verify(!window.compactWidth)
            const labels = []
            const collect = item => {
                if (item.objectName === "navLabel" || item.objectName === "sideButtonLabel")
                    labels.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(named(window, "sideBar"))
            verify(labels.length >= 13, "side bar labels found: " + labels.length)
            for (const label of labels) {
                verify(label.text.length > 0)
                verify(!label.truncated, label.text + " is cut")
                verify(label.contentWidth <= label.width + 0.5, label.text + " runs past its room")
            }
            fakeHarness.setCurrentLanguage("zh-CN")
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
            tryVerify(function() { return entry.hovered }, eventWaitMs)
            const tip = findChild(entry, "sideButtonToolTip")
            verify(tip, "no tooltip on " + data.name)
            tryVerify(function() { return tip.visible }, eventWaitMs)
            compare(tip.text, data.text)
            mouseMove(window.contentItem, 5, 5)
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
