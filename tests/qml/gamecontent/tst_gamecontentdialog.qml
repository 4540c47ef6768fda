import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The game content dialog: the server's card laid over the built-in one, the
// tutorial list, the key points and the footer action.
Item {
    id: root
    width: 1024
    height: 768

    Component {
        id: dialogComponent
        GameContentDialog {
            hostWindow: root.Window.window
        }
    }

    SignalSpy {
        id: actionSpy
        signalName: "actionRequested"
    }

    SignalSpy {
        id: tutorialSpy
        signalName: "tutorialRequested"
    }

    TestCase {
        id: testCase
        name: "GameContentDialog"
        when: windowShown

        function init() {
            fakeHarness.setGameContentState({ gameDashboard: {}, primaryEnabled: true, nodeEditorVisible: false })
            fakeHarness.setTranslations("en-US", { "战役与教程": "Campaign & tutorials", "%1 个教程": "%1 tutorials" })
            i18n.setLanguage("zh-CN")
            actionSpy.clear()
            tutorialSpy.clear()
        }

        function cards(cardMap) {
            fakeHarness.setGameContentState({ gameDashboard: { homeContent: { cards: cardMap } } })
        }

        function openDialog(key) {
            const dialog = createTemporaryObject(dialogComponent, root)
            actionSpy.target = dialog
            tutorialSpy.target = dialog
            dialog.showContent(key)
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function part(dialog, name) {
            const found = findChild(dialog.header, name) || findChild(dialog.contentItem, name)
                || findChild(dialog.footer, name)
            verify(found, "no " + name)
            return found
        }

        function headerTitle(dialog) {
            return findChild(dialog.header, "popupDialogHeaderTitle").text
        }

        function tutorialRows(dialog) {
            const rows = []
            for (let i = 0; ; ++i) {
                const row = findChild(dialog.contentItem, "gameContentTutorial_" + i)
                if (!row)
                    return rows
                rows.push(row)
            }
        }

        function test_fallbackTutorialCard() {
            const dialog = openDialog("tutorial")
            compare(headerTitle(dialog), "战役与教程")
            compare(findChild(dialog.header, "popupDialogHeaderIcon").text, "▶")
            compare(part(dialog, "gameContentBannerTitle").text, "战役与教程")
            compare(part(dialog, "gameContentTutorialCount").text, "3 个教程")
            const rows = tutorialRows(dialog)
            compare(rows.length, 3)
            compare(findChild(rows[0], "gameContentTutorialTitle").text, "认识变电站与供电网络")
            compare(findChild(rows[2], "gameContentTutorialMeta").text, "约 15 分钟")
            compare(part(dialog, "gameContentChapterHeading").visible, false, "the tutorial card lists no key points")

            const action = part(dialog, "gameContentActionButton")
            verify(action.visible)
            compare(action.text, "进入教程")
            compare(action.iconText, "▶")
            verify(action.enabled)
            fakeHarness.setGameContentState({ primaryEnabled: false })
            verify(!action.enabled, "a launch action follows the primary action's state")
            verify(action.visible)
        }

        function test_serverCardOverFallback_data() {
            return [
                { tag: "title only keeps the rest", key: "tutorial", card: { title: "新手训练营" },
                  title: "新手训练营", count: 3, chapters: 0, label: "进入教程" },
                { tag: "empty items list stays empty", key: "tutorial", card: { items: [] },
                  title: "战役与教程", count: 0, chapters: 0, label: "进入教程" },
                { tag: "only the boolean false hides an item", key: "tutorial",
                  card: { items: [{ title: "A", enabled: false }, { title: "B" }, null,
                                  { title: "C", enabled: 0 }, { title: "D", enabled: "false" }, { title: "E", enabled: null }] },
                  title: "战役与教程", count: 4, chapters: 0, label: "进入教程", first: "B" },
                { tag: "items that are not a list show none", key: "tutorial", card: { items: "oops" },
                  title: "战役与教程", count: 0, chapters: 0, label: "进入教程" },
                { tag: "entry that is not an object", key: "tutorial", card: 42,
                  title: "战役与教程", count: 3, chapters: 0, label: "进入教程" },
                { tag: "null title falls back in the header only", key: "tutorial", card: { title: null },
                  title: "内容详情", bannerTitle: "", count: 3, chapters: 0, label: "进入教程" },
                { tag: "key without a card of its own", key: "maps", card: undefined,
                  title: "战役与教程", icon: "◇", count: -1, chapters: 4, label: "进入教程" },
                { tag: "its chapters come from the server", key: "maps", card: { chapters: ["地形导入"], title: "我的地图" },
                  title: "我的地图", icon: "◇", count: -1, chapters: 1, label: "进入教程" },
                { tag: "cloud progress fallback", key: "cloud_progress", card: undefined,
                  title: "云端进度", icon: "☁", count: -1, chapters: 0, label: "打开玩家中心" },
                { tag: "explicit empty chapters", key: "game_features", card: { chapters: [] },
                  title: "游戏特色", icon: "◇", count: -1, chapters: 0, label: "启动游戏" },
                { tag: "community card from the server", key: "community",
                  card: { title: "创意工坊", chapters: ["一", "二"], secondaryActionLabel: "去看看" },
                  title: "创意工坊", icon: "◇", count: -1, chapters: 2, label: "去看看" }
            ]
        }

        function test_serverCardOverFallback(data) {
            const map = {}
            if (data.card !== undefined)
                map[data.key] = data.card
            cards(map)
            const dialog = openDialog(data.key)
            compare(headerTitle(dialog), data.title)
            if (data.icon !== undefined)
                compare(findChild(dialog.header, "popupDialogHeaderIcon").text, data.icon)
            if (data.bannerTitle !== undefined)
                compare(part(dialog, "gameContentBannerTitle").text, data.bannerTitle)
            const heading = part(dialog, "gameContentTutorialHeading")
            if (data.count < 0) {
                verify(!heading.visible)
                compare(tutorialRows(dialog).length, 0)
            } else {
                verify(heading.visible)
                compare(part(dialog, "gameContentTutorialCount").text, data.count + " 个教程")
                compare(tutorialRows(dialog).length, data.count)
            }
            if (data.first !== undefined)
                compare(findChild(tutorialRows(dialog)[0], "gameContentTutorialTitle").text, data.first)
            compare(part(dialog, "gameContentChapterHeading").visible, data.chapters > 0)
            compare(part(dialog, "gameContentChapters").count, data.chapters)
            compare(part(dialog, "gameContentActionButton").text, data.label)
        }

        function test_bodyFallsBack_data() {
            return [
                { tag: "description", card: { description: "正文" }, body: "正文" },
                { tag: "empty description gives the summary", card: { description: "", summary: "摘要" }, body: "摘要" },
                { tag: "neither", card: { description: null, summary: "" }, body: "暂无详情" }
            ]
        }

        function test_bodyFallsBack(data) {
            cards({ game_features: data.card })
            const dialog = openDialog("game_features")
            compare(part(dialog, "gameContentBody").text, data.body)
        }

        function test_actionButton_data() {
            return [
                { tag: "external https", type: "external", url: "https://example.com/a", shown: true, icon: "↗" },
                { tag: "external, scheme in capitals", type: "external", url: "HTTP://example.com", shown: true, icon: "↗" },
                { tag: "external without a URL", type: "external", url: "", shown: false },
                { tag: "external, another scheme", type: "external", url: "ftp://example.com", shown: false },
                { tag: "external, script URL", type: "external", url: "javascript:alert(1)", shown: false },
                { tag: "node editor while hidden", type: "node_editor", url: "", shown: false },
                { tag: "node editor while offered", type: "node_editor", url: "", nodeEditor: true, shown: true, icon: "↗" },
                { tag: "steam demo never", type: "steam_demo", url: "", nodeEditor: true, shown: false },
                { tag: "none", type: "none", url: "", shown: false },
                { tag: "empty type counts as none", type: "", url: "", shown: false },
                { tag: "empty label hides it even with actionLabel", type: "player", url: "", label: "", shown: false },
                { tag: "player", type: "player", url: "", shown: true, icon: "↗" },
                { tag: "launch", type: "launch", url: "", shown: true, icon: "▶" }
            ]
        }

        function test_actionButton(data) {
            fakeHarness.setGameContentState({ nodeEditorVisible: data.nodeEditor === true })
            cards({ community: { actionType: data.type, actionUrl: data.url, actionLabel: "首页按钮",
                                 secondaryActionLabel: data.label === undefined ? "打开" : data.label } })
            const dialog = openDialog("community")
            const action = part(dialog, "gameContentActionButton")
            compare(action.visible, data.shown)
            if (data.shown)
                compare(action.iconText, data.icon)
        }

        function test_actionClickEmitsOnceAndCloses() {
            cards({ community: { actionType: "external", actionUrl: "https://example.com/c" } })
            const dialog = openDialog("community")
            mouseClick(part(dialog, "gameContentActionButton"))
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "external")
            compare(actionSpy.signalArguments[0][1], "https://example.com/c")
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        function test_missingActionFieldsAreSentAsNone() {
            const dialog = openDialog("cloud_progress")
            mouseClick(part(dialog, "gameContentActionButton"))
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "player")
            compare(actionSpy.signalArguments[0][1], "")
        }

        function test_tutorialChosenByRowOrButton() {
            cards({ tutorial: { items: [{ id: "one", title: "第一课", videoUrl: "https://v.example/1.mp4" }] } })
            const dialog = openDialog("tutorial")
            const row = tutorialRows(dialog)[0]
            mouseClick(row, 60, 20)
            compare(tutorialSpy.count, 1)
            compare(tutorialSpy.signalArguments[0][0].id, "one")
            mouseClick(findChild(row, "gameContentTutorialButton"))
            compare(tutorialSpy.count, 2, "a click on the button is one request, not two")
            compare(tutorialSpy.signalArguments[1][0].videoUrl, "https://v.example/1.mp4")
            verify(dialog.visible, "the main window closes the dialog, not the dialog itself")
        }

        function test_videoItemLook_data() {
            return [
                { tag: "video without duration", item: { videoUrl: "https://v.example/a.mp4" }, meta: "▶ 视频  ·  ", veil: true },
                { tag: "video with duration", item: { videoUrl: "https://v.example/a.mp4", duration: "约 3 分钟" },
                  meta: "▶ 视频  ·  约 3 分钟", veil: true },
                { tag: "no video", item: { duration: "约 3 分钟" }, meta: "约 3 分钟", veil: false }
            ]
        }

        function test_videoItemLook(data) {
            cards({ tutorial: { items: [data.item] } })
            const dialog = openDialog("tutorial")
            const row = tutorialRows(dialog)[0]
            compare(findChild(row, "gameContentTutorialMeta").text, data.meta)
            compare(findChild(row, "gameContentTutorialVeil").visible, data.veil)
            compare(findChild(row, "gameContentTutorialTitle").text, "教程")
        }

        function test_followsDashboardAndLanguageWhileOpen() {
            const dialog = openDialog("tutorial")
            cards({ tutorial: { title: "冬季电网挑战" } })
            compare(headerTitle(dialog), "冬季电网挑战")
            cards({})
            i18n.setLanguage("en-US")
            compare(headerTitle(dialog), "Campaign & tutorials")
            compare(part(dialog, "gameContentTutorialCount").text, "3 tutorials")
            // Switching the card in place.
            dialog.showContent("community")
            compare(headerTitle(dialog), "社区内容")
            verify(dialog.opened)
        }

        function test_geometryAndClosing() {
            const dialog = openDialog("tutorial")
            compare(dialog.width, 820)
            compare(dialog.height, 680)
            compare(dialog.x, 102)
            compare(dialog.y, 44)
            compare(dialog.modal, true)
            mouseClick(root, 10, 10)
            wait(50)
            verify(dialog.opened, "a click outside does not close it")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(dialog.contentKey, "tutorial")
        }

        function test_closeButtons_data() {
            return [{ tag: "footer", name: "gameContentCloseButton" }, { tag: "header", name: "popupDialogHeaderClose" }]
        }

        function test_closeButtons(data) {
            const dialog = openDialog("community")
            mouseClick(part(dialog, data.name))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(actionSpy.count, 0)
        }
    }
}
