import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// Every Chinese text on screen went through the translation lookup. The fake
// lookup marks what it returns ("⟦…⟧"); a shown text with Chinese outside the
// marks bypassed it. Only the names the fixtures give players, mods and
// applications may show unmarked, and they must show exactly so.
Item {
    id: root
    width: 1400
    height: 900

    readonly property var names: ["赵霖", "标准变电站设备包", "北辰", "电网仿真实验室", "我的地形"]

    Component { id: homePage; LauncherHomePage { width: root.width; height: root.height } }
    Component { id: workshopPage; LauncherWorkshopPage { width: root.width; height: root.height } }
    Component { id: levelsPage; LauncherLevelsPage { width: root.width; height: root.height } }
    Component { id: dlcPage; LauncherDlcPage { width: root.width; height: root.height } }
    Component { id: quizPage; LauncherQuizPage { width: root.width; height: root.height } }
    Component { id: recruitmentPage; LauncherRecruitmentPage { width: root.width; height: root.height } }
    Component { id: certificatePage; LauncherCertificatePage { width: root.width; height: root.height } }
    Component { id: creatorPage; LauncherCreatorPage { width: root.width; height: root.height } }
    Component { id: applicationsPage; LauncherApplicationsPage { width: root.width; height: root.height } }
    Component { id: lumvexPage; LauncherLumvexPage { width: root.width; height: root.height } }
    Component { id: playerCentre; PlayerCenterContent { width: root.width } }
    Component { id: settingsDialog; AccountSettingsDialog { hostWindow: root } }
    Component { id: nameDialog; PlayerNameDialog { hostWindow: root } }
    Component { id: resetDialog; PlayerDataResetDialog { hostWindow: root } }
    Component { id: achievementsDialog; PlayerAchievementsDialog { hostWindow: root } }
    Component { id: walletDialog; RevenueWalletDialog { hostWindow: root } }
    Component { id: feedbackDialog; FeedbackCenterDialog {} }
    Component { id: terrainDialog; TerrainMapsDialog {} }
    Component { id: requirementsDialog; SystemRequirementsDialog { hostWindow: root.Window.window } }
    Component { id: registrationDialog; RegistrationDialog {} }
    Component { id: creatorApplicationDialog; CreatorApplicationDialog { hostWindow: root } }
    Component { id: contributionDialog; QuizContributionDialog {} }
    Component { id: profileDialog; QuizProfileDialog { hostWindow: root } }
    Component { id: leaderboardDialog; KnowledgeLeaderboardDialog { hostWindow: root } }
    Component { id: lumvexDialog; LumvexApplicationsDialog { hostWindow: root } }
    Component { id: otherAppsDialog; OtherAppsDialog { hostWindow: root } }

    TestCase {
        id: testCase
        name: "VisibleTexts"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.resetLauncherValues()
            i18n.setLanguage("zh-CN")
            fakeHarness.setLauncherState({
                loggedIn: true, userId: "1024", displayName: "赵霖", username: "zhaolin",
                workshopItems: [{ id: 1, displayName: "标准变电站设备包", summary: "", author: "北辰", thumbnail: "",
                                  version: "1.0.0", installed: false, hasUpdate: false, isFree: true, priceGold: 0,
                                  downloadCount: 3, rating: 0, updatedAt: "", installedAt: "", localFolder: "",
                                  localVersion: "", primaryText: "下载并安装" }]
            })
            fakeHarness.setGameContentState({ terrainMaps: [{ id: 5, name: "我的地形", areaKm2: 0, width: 0, height: 0,
                                                              format: "raw" }],
                                              terrainMapsLimit: 5, terrainMapsBusy: false, terrainMapsStatus: "" })
            fakeHarness.setLanguageMarking(true)
        }

        function cleanup() {
            fakeHarness.setLanguageMarking(false)
        }

        // The Chinese that a shown text holds outside the lookup's marks.
        function unmarkedChinese(text) {
            let rest = String(text)
            let previous
            do {
                previous = rest
                rest = rest.replace(/⟦[^⟦⟧]*⟧/g, "")
            } while (rest !== previous)
            for (const name of root.names)
                rest = rest.split(name).join("")
            return /[\u3400-\u9fff\uf900-\ufaff]/.test(rest) ? rest : ""
        }

        // Walks the shown texts (entered text aside); found.bypassing gets
        // those with Chinese outside the marks, found.marked counts the rest.
        function walk(item, found) {
            if (!item || !item.visible || item.opacity <= 0)
                return found
            const shown = item.textFormat !== undefined && typeof item.text === "string" && item.readOnly !== false
            if (shown && unmarkedChinese(item.text) !== "")
                found.bypassing.push((item.objectName || "(unnamed)") + ": " + item.text)
            else if (shown && item.text.indexOf("⟦") >= 0)
                found.marked += 1
            const kids = item.children
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i], found)
            return found
        }

        function test_shownTextsAreLookedUp_data() {
            return [
                { tag: "home page", component: homePage },
                { tag: "workshop page", component: workshopPage },
                { tag: "community levels page", component: levelsPage },
                { tag: "store page", component: dlcPage },
                { tag: "quiz page", component: quizPage },
                { tag: "recruitment page", component: recruitmentPage },
                { tag: "certificate page", component: certificatePage },
                { tag: "creator page", component: creatorPage },
                { tag: "applications page", component: applicationsPage },
                { tag: "Lumvex page", component: lumvexPage },
                { tag: "player centre", component: playerCentre },
                { tag: "settings dialog", component: settingsDialog, dialog: true },
                { tag: "player name dialog", component: nameDialog, dialog: true },
                { tag: "data reset dialog", component: resetDialog, dialog: true },
                { tag: "achievements dialog", component: achievementsDialog, dialog: true },
                { tag: "revenue wallet dialog", component: walletDialog, dialog: true },
                { tag: "feedback centre", component: feedbackDialog, dialog: true },
                { tag: "terrain maps dialog", component: terrainDialog, dialog: true },
                { tag: "system requirements dialog", component: requirementsDialog, dialog: true },
                { tag: "registration dialog", component: registrationDialog, dialog: true },
                { tag: "creator application dialog", component: creatorApplicationDialog, dialog: true },
                { tag: "question contribution dialog", component: contributionDialog, dialog: true },
                { tag: "quiz profile dialog", component: profileDialog, dialog: true },
                { tag: "knowledge leaderboard", component: leaderboardDialog, dialog: true },
                { tag: "Lumvex dialog", component: lumvexDialog, dialog: true },
                { tag: "other applications dialog", component: otherAppsDialog, dialog: true }
            ]
        }

        function test_shownTextsAreLookedUp(data) {
            const object = createTemporaryObject(data.component, root)
            verify(object)
            if (data.dialog) {
                object.open()
                tryVerify(function() { return object.opened }, eventWaitMs)
            }
            waitForRendering(root, eventWaitMs)
            const found = walk(root.Window.window.contentItem, { bypassing: [], marked: 0 })
            compare(found.bypassing, [], "texts shown without the lookup")
            verify(found.marked > 0, "no looked-up text was seen")
        }

        // The fixtures' names do show, unmarked: they never went through it.
        function test_namesShowAsSent() {
            const page = createTemporaryObject(workshopPage, root)
            waitForRendering(page, eventWaitMs)
            compare(findChild(page, "modTitle").text, "标准变电站设备包")
            const maps = createTemporaryObject(terrainDialog, root)
            maps.open()
            tryVerify(function() { return maps.opened }, eventWaitMs)
            const name = findChild(maps.contentItem, "terrainMapName")
            verify(name)
            compare(name.text, "我的地形")
        }
    }
}
