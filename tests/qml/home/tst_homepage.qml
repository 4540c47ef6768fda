import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The home page against the fake controller: the game card's primary
// action over the game states, the home actions and what they emit, the
// configured shortcuts and community entries, the account panel's figures
// and the content cards.
Item {
    id: root
    width: 1240
    height: 900

    Component {
        id: pageComponent
        LauncherHomePage {
            width: root.width
            height: root.height
        }
    }

    SignalSpy { id: actionSpy; signalName: "actionRequested" }
    SignalSpy { id: contentSpy; signalName: "contentRequested" }
    SignalSpy { id: playerSpy; signalName: "playerRequested" }
    SignalSpy { id: messageSpy; signalName: "messageRequested" }
    SignalSpy { id: testersSpy; signalName: "playerTestersRequested" }

    TestCase {
        id: testCase
        name: "LauncherHomePage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncherValues()
            fakeHarness.clearRecords()
            fakeHarness.setTranslations("en-US", {
                "下载游戏": "Download game", "启动游戏": "Start game", "玩家": "Player", "经营币": "coins",
                "消息中心": "Messages", "重新安装": "Reinstall"
            })
            i18n.setLanguage("zh-CN")
            AppTheme.fontScalePercent = 100
            fakeHarness.setLauncherValue("loggedIn", true)
            fakeHarness.setLauncherValue("userId", "1024")
        }

        function createPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            fakeHarness.clearRecords()
            for (const spy of [actionSpy, contentSpy, playerSpy, messageSpy, testersSpy]) {
                spy.clear()
                spy.target = page
            }
            return page
        }

        function dashboard(homeContent, extra) {
            const value = extra || {}
            if (homeContent !== undefined)
                value.homeContent = homeContent
            fakeHarness.setLauncherValue("gameDashboard", value)
        }

        // --- Primary action ------------------------------------------------------

        // What the controller reports in each game state, and what the button
        // must then show and do.
        function test_primaryButton_data() {
            return [
                { tag: "checking", text: "正在检查", subtitle: "同步应用状态", enabled: false },
                { tag: "checking while busy", text: "正在处理", subtitle: "同步应用状态", enabled: false },
                { tag: "not installed", text: "下载游戏", subtitle: "下载桌面版", enabled: true, english: "Download game" },
                { tag: "not installed with release", text: "下载游戏", subtitle: "下载 v1.4.2", enabled: true },
                { tag: "downloading", text: "下载游戏 45%", subtitle: "下载 v1.4.2", enabled: false },
                { tag: "installed", text: "启动游戏", subtitle: "启动本地Kestrafen", enabled: true, english: "Start game" },
                { tag: "update available", text: "更新游戏", subtitle: "更新至 v1.4.2", enabled: true },
                { tag: "updating", text: "更新游戏 12%", subtitle: "更新至 v1.4.2", enabled: false },
                { tag: "web version", text: "打开游戏", subtitle: "浏览器运行 Web 版本", enabled: true },
                { tag: "platform page", text: "打开官网", subtitle: "查看下载与公告", enabled: true },
                { tag: "paused for maintenance", text: "维护中", subtitle: "应用维护期间暂停下载与启动", enabled: false },
                { tag: "paused", text: "暂不可用", subtitle: "请稍后再试", enabled: false },
                { tag: "running", text: "游戏运行中", subtitle: "启动本地Kestrafen", enabled: false },
                { tag: "preparing launch", text: "正在准备启动…", subtitle: "正在连接游戏服务，失败后可重试", enabled: false },
                { tag: "offline with the game installed", text: "需要联网登录", subtitle: "获取服务器玩家数据后才能启动", enabled: false }
            ]
        }

        function test_primaryButton(data) {
            fakeHarness.setLauncherValue("primaryActionText", data.text)
            fakeHarness.setLauncherValue("primaryActionSubtitle", data.subtitle)
            fakeHarness.setLauncherValue("primaryEnabled", data.enabled)
            const page = createPage()
            const button = findChild(page, "homePrimaryActionButton")
            verify(button)
            compare(button.text, data.text)
            compare(findChild(button, "uiButtonLabel").text, data.text)
            compare(button.enabled, data.enabled)
            compare(button.variant, "primary")
            compare(button.iconText, "▶")
            compare(button.width, 205)
            compare(button.height, 50)
            compare(findChild(page, "homePrimaryActionSubtitle").text, data.subtitle)

            fakeHarness.clearRecords()
            mouseClick(button)
            compare(fakeHarness.launcherCalls().filter(call => call === "primaryAction").length, data.enabled ? 1 : 0)

            if (data.english) {
                i18n.setLanguage("en-US")
                compare(findChild(button, "uiButtonLabel").text, data.english)
                i18n.setLanguage("zh-CN")
            }
        }

        function test_primaryButtonFollowsController() {
            fakeHarness.setLauncherValue("primaryActionText", "下载游戏")
            fakeHarness.setLauncherValue("primaryEnabled", true)
            const page = createPage()
            const button = findChild(page, "homePrimaryActionButton")
            fakeHarness.setLauncherValue("primaryActionText", "下载游戏 3%")
            fakeHarness.setLauncherValue("primaryEnabled", false)
            compare(button.text, "下载游戏 3%")
            compare(button.enabled, false)
        }

        function test_reinstallAndErrorLine() {
            const page = createPage()
            const reinstall = findChild(page, "reinstallGameButton")
            const error = findChild(page, "homeErrorText")
            compare(reinstall.enabled, false)
            compare(reinstall.variant, "ghost")
            compare(error.visible, false)
            const heightWithoutError = findChild(page, "homeHeroColumn").implicitHeight

            fakeHarness.setLauncherValue("reinstallEnabled", true)
            mouseClick(reinstall)
            compare(fakeHarness.launcherCalls(), ["reinstallGame"])

            fakeHarness.setLauncherValue("errorText", "离线模式不能下载或更新，请联网登录后操作")
            compare(error.visible, true)
            compare(error.text, "离线模式不能下载或更新，请联网登录后操作")
            compare(error.textFormat, Text.PlainText)
            tryVerify(() => findChild(page, "homeHeroColumn").implicitHeight > heightWithoutError, eventWaitMs)
            // A failure another page shows on its own line stays there.
            verify(fakeHarness.setLauncherValue("errorTextOnItsPage", true))
            compare(error.visible, false)
            verify(fakeHarness.setLauncherValue("errorTextOnItsPage", false))
            compare(error.visible, true)
            fakeHarness.setLauncherValue("errorText", "")
            compare(error.visible, false)
        }

        // --- Actions ---------------------------------------------------------------

        function test_actionAvailability_data() {
            return [
                { tag: "none", type: "none", url: "", available: false },
                { tag: "steam_demo", type: "steam_demo", url: "", available: false },
                { tag: "node editor hidden", type: "node_editor", url: "", available: false },
                { tag: "node editor shown", type: "node_editor", url: "", nodeEditorVisible: true, available: true },
                { tag: "external https", type: "external", url: "https://example.org/x", available: true },
                { tag: "external capitals", type: "external", url: "HTTP://example.org", available: true },
                { tag: "external ftp", type: "external", url: "ftp://example.org", available: false },
                { tag: "external no scheme", type: "external", url: "example.org", available: false },
                { tag: "external empty", type: "external", url: "", available: false },
                { tag: "external missing", type: "external", url: undefined, available: false },
                { tag: "detail", type: "detail", url: "", available: true },
                { tag: "unknown type", type: "teleport", url: "", available: true },
                { tag: "missing type", type: undefined, url: "", available: true }
            ]
        }

        function test_actionAvailability(data) {
            fakeHarness.setLauncherValue("nodeEditorVisible", !!data.nodeEditorVisible)
            const page = createPage()
            compare(page.actionAvailable(data.type, data.url), data.available)
        }

        function test_actionEnablement() {
            const page = createPage()
            compare(page.actionEnabled("launch"), false)
            fakeHarness.setLauncherValue("primaryEnabled", true)
            compare(page.actionEnabled("launch"), true)
            compare(page.actionEnabled("node_editor"), true)
            fakeHarness.setLauncherValue("nodeEditorBusy", true)
            compare(page.actionEnabled("node_editor"), false)
            compare(page.actionEnabled("detail"), true)
            compare(page.actionEnabled("external"), true)
        }

        function test_activateCard_data() {
            return [
                { tag: "default game features", cards: undefined, key: "game_features", content: ["game_features"], action: [] },
                { tag: "default tutorial", cards: undefined, key: "tutorial", content: ["tutorial"], action: [] },
                { tag: "default community", cards: undefined, key: "community", content: [], action: [["community", ""]] },
                { tag: "default cloud progress", cards: undefined, key: "cloud_progress", content: [], action: [["player", ""]] },
                { tag: "external with url", cards: { tutorial: { topActionType: "external", topActionUrl: "https://a.example/t" } },
                  key: "tutorial", content: [], action: [["external", "https://a.example/t"]] },
                { tag: "external rejected", cards: { tutorial: { topActionType: "external", topActionUrl: "javascript:alert(1)" } },
                  key: "tutorial", content: [], action: [] },
                { tag: "none", cards: { tutorial: { topActionType: "none" } }, key: "tutorial", content: [], action: [] },
                { tag: "launch while disabled", cards: { tutorial: { topActionType: "launch" } }, key: "tutorial", content: [], action: [] },
                { tag: "launch while enabled", cards: { tutorial: { topActionType: "launch" } }, key: "tutorial",
                  primaryEnabled: true, content: [], action: [["launch", ""]] },
                { tag: "missing url is empty text", cards: { tutorial: { topActionType: "maps", topActionUrl: null } }, key: "tutorial",
                  content: [], action: [["maps", ""]] }
            ]
        }

        function test_activateCard(data) {
            fakeHarness.setLauncherValue("primaryEnabled", !!data.primaryEnabled)
            dashboard(data.cards === undefined ? undefined : { cards: data.cards })
            const page = createPage()
            page.activateCard(data.key)
            compare(contentSpy.count, data.content.length)
            for (let i = 0; i < data.content.length; ++i)
                compare(contentSpy.signalArguments[i][0], data.content[i])
            compare(actionSpy.count, data.action.length)
            for (let j = 0; j < data.action.length; ++j) {
                compare(actionSpy.signalArguments[j][0], data.action[j][0])
                compare(actionSpy.signalArguments[j][1], data.action[j][1])
            }
        }

        function test_cardActionLabel() {
            dashboard({ cards: { tutorial: { topActionType: "none" },
                                 game_features: { topActionType: "node_editor", actionLabel: "节点" },
                                 community: { topActionType: "launch" } } })
            const page = createPage()
            compare(page.cardActionLabel("tutorial"), "", "a hidden action has no label")
            compare(page.cardActionLabel("game_features"), "", "the node editor action is hidden while not visible")
            fakeHarness.setLauncherValue("nodeEditorVisible", true)
            fakeHarness.setLauncherValue("nodeEditorBusy", true)
            compare(page.cardActionLabel("game_features"), "节点", "a disabled action keeps its label")
            compare(page.cardActionLabel("community"), "社区关卡")
            const link = findChild(page, "homeHeader_game_featuresAction")
            compare(link.visible, true)
            compare(link.enabled, false)
            compare(findChild(page, "homeGameFeaturesCard").interactive, false)
            compare(findChild(page, "homeHeader_tutorialAction").visible, false)
            compare(findChild(page, "homeTutorialButton").visible, false)
            compare(findChild(page, "homeTutorialCard").interactive, false)
        }

        function test_unreadMessages_data() {
            return [
                { tag: "nothing", dashboard: undefined, feedback: 0, expected: 0 },
                { tag: "feedback only", dashboard: {}, feedback: 2, expected: 2 },
                { tag: "both", dashboard: { messageSummary: { unreadCount: 3 } }, feedback: 2, expected: 5 },
                { tag: "count as text", dashboard: { messageSummary: { unreadCount: "4" } }, feedback: 0, expected: 4 },
                { tag: "count not a number", dashboard: { messageSummary: { unreadCount: "many" } }, feedback: 1, expected: 1 }
            ]
        }

        function test_unreadMessages(data) {
            if (data.dashboard !== undefined)
                fakeHarness.setLauncherValue("gameDashboard", data.dashboard)
            fakeHarness.setLauncherValue("feedbackUnreadCount", data.feedback)
            const page = createPage()
            compare(page.unreadMessages(), data.expected)
            const tileLabel = findChild(findChild(page, "homeAccountTile2"), "homeAccountTileLabel")
            compare(tileLabel.text, data.expected > 0 ? "消息中心 (" + data.expected + ")" : "消息中心")
        }

        // --- Hero content ---------------------------------------------------------------

        function test_heroShortcuts() {
            dashboard({ hero: { buttons: [
                { id: "node-editor", title: "电网节点", actionType: "node_editor" },
                { id: "wiki", title: "百科", actionType: "external", actionUrl: "https://wiki.example/" },
                { id: "bad", title: "坏链接", actionType: "external", actionUrl: "file:///etc/passwd" },
                { id: "off", title: "关闭", actionType: "maps", enabled: false },
                { title: "无编号", actionType: "detail" },
                { id: "demo", title: "试玩", actionType: "steam_demo" }
            ] } })
            const page = createPage()
            compare(findChild(page, "homeNodeEditorButton"), null, "hidden while the node editor is not offered")
            const wiki = findChild(page, "homeShortcut_wiki")
            verify(wiki)
            compare(wiki.variant, "secondary")
            compare(wiki.iconText, "↗")
            compare(findChild(page, "homeShortcut_bad"), null)
            compare(findChild(page, "homeShortcut_off"), null)
            compare(findChild(page, "homeShortcut_demo"), null)
            const unnamed = findChild(page, "homeShortcut_")
            verify(unnamed, "a button without an id")
            mouseClick(wiki)
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "external")
            compare(actionSpy.signalArguments[0][1], "https://wiki.example/")
            mouseClick(unnamed)
            compare(actionSpy.count, 2)
            compare(actionSpy.signalArguments[1][0], "detail")
            compare(actionSpy.signalArguments[1][1], "")

            fakeHarness.setLauncherValue("nodeEditorVisible", true)
            fakeHarness.setLauncherValue("nodeEditorStatus", "正在同步节点编辑器权限")
            let nodeEditor = findChild(page, "homeNodeEditorButton")
            verify(nodeEditor)
            compare(nodeEditor.variant, "secondary")
            compare(nodeEditor.iconText, "⌘")
            compare(nodeEditor.toolTipText, "正在同步节点编辑器权限")
            fakeHarness.setLauncherValue("nodeEditorAuthorized", true)
            compare(nodeEditor.variant, "primary")
            fakeHarness.setLauncherValue("nodeEditorBusy", true)
            compare(nodeEditor.enabled, false)
        }

        function test_heroDefaultsAndEmptyButtons() {
            fakeHarness.setLauncherValue("nodeEditorVisible", true)
            const page = createPage()
            compare(findChild(page, "homeHeroTitle").text, "Kestrafen")
            verify(findChild(page, "homeNodeEditorButton"), "the built-in node editor button")
            compare(findChild(page, "homeHeroTitle").textFormat, Text.PlainText)
            dashboard({ hero: { title: "<b>标题</b>", buttons: [] } })
            compare(findChild(page, "homeHeroTitle").text, "<b>标题</b>")
            compare(findChild(page, "homeNodeEditorButton"), null, "an empty list from the platform stays empty")
            compare(findChild(page, "homeConfiguredButtons").visible, false)
        }

        // With marking on, every text that went through the lookup shows in
        // brackets: the built-in texts must, whatever the platform sent must not
        // (the lookup's fragment stage would translate words inside it).
        function test_platformTextsSkipTheLookup() {
            fakeHarness.setLanguageMarking(true)
            fakeHarness.setLauncherValue("nodeEditorVisible", true)
            const page = createPage()
            const shown = name => findChild(page, name).text
            compare(shown("homeHeroTitle"), "⟦Kestrafen⟧")
            compare(shown("homeHeroSubtitle"), "⟦建设 · 运营 · 掌控未来能源⟧")
            compare(shown("homeHeroTag"), "⟦策略模拟⟧")
            compare(shown("homeHeader_game_featuresTitle"), "⟦游戏特色⟧")
            compare(shown("homeFeatureChapter"), "⟦真实电力拓扑与潮流计算模拟⟧")
            compare(shown("homeCommunityEntryTitle"), "⟦MOD 创意工坊⟧")
            compare(findChild(findChild(page, "homeNodeEditorButton"), "uiButtonLabel").text, "⟦电网节点⟧")

            dashboard({
                hero: { eyebrow: "建设快讯", title: "搭建设施", subtitle: "建设 · 运营", summary: "新版本：建设更快",
                        tags: ["建设"], buttons: [{ id: "wiki", title: "建设百科", actionType: "external",
                                                   actionUrl: "https://wiki.example/" },
                                                 { id: "quiz", title: "知识挑战", actionType: "quiz", actionUrl: "" },
                                                 { id: "quizOwn", title: "知识挑战赛", actionType: "quiz", actionUrl: "" },
                                                 { id: "notQuiz", title: "知识挑战", actionType: "external",
                                                   actionUrl: "https://quiz.example/" }] },
                cards: {
                    game_features: { title: "建设特色", chapters: ["建设与运营"] },
                    tutorial: { title: "建设教程", summary: "学会建设" },
                    community: { title: "建设社区", items: [{ id: "club", title: "建设俱乐部", summary: "一起建设",
                                                             actionType: "external", actionUrl: "https://club.example/" }] }
                }
            })
            compare(shown("homeHeroEyebrow"), "建设快讯")
            compare(shown("homeHeroTitle"), "搭建设施")
            compare(shown("homeHeroSubtitle"), "建设 · 运营")
            compare(shown("homeHeroSummary"), "新版本：建设更快")
            compare(shown("homeHeroTag"), "建设")
            compare(findChild(findChild(page, "homeShortcut_wiki"), "uiButtonLabel").text, "建设百科")
            // The launcher's own name of the page a button opens is translated;
            // the platform's own label, or that name on another action, is not.
            compare(findChild(findChild(page, "homeShortcut_quiz"), "uiButtonLabel").text, "⟦知识挑战⟧")
            compare(findChild(findChild(page, "homeShortcut_quizOwn"), "uiButtonLabel").text, "知识挑战赛")
            compare(findChild(findChild(page, "homeShortcut_notQuiz"), "uiButtonLabel").text, "知识挑战")
            compare(shown("homeHeader_game_featuresTitle"), "建设特色")
            compare(shown("homeHeader_tutorialTitle"), "建设教程")
            compare(shown("homeHeader_communityTitle"), "建设社区")
            compare(shown("homeFeatureChapter"), "建设与运营")
            compare(shown("homeTutorialSummary"), "学会建设")
            compare(shown("homeCommunityEntryTitle"), "建设俱乐部")
        }

        function cleanup() {
            fakeHarness.setLanguageMarking(false)
        }

        function test_heroImageFallback_data() {
            return [
                { tag: "missing", imageUrl: undefined, expected: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png" },
                { tag: "empty", imageUrl: "", expected: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png" },
                { tag: "null", imageUrl: null, expected: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png" },
                { tag: "configured", imageUrl: "https://cdn.example/hero.png", expected: "https://cdn.example/hero.png" }
            ]
        }

        function test_heroImageFallback(data) {
            dashboard({ hero: { imageUrl: data.imageUrl } })
            const page = createPage()
            compare(String(findChild(page, "homeHeroImage").picture), data.expected)
        }

        function test_heroRowHeight_data() {
            return [
                { tag: "900 high at 100%", height: 900, scale: 100, preferred: 344 },
                { tag: "720 high at 100%", height: 720, scale: 100, preferred: 309.6 },
                { tag: "600 high at 100%", height: 600, scale: 100, preferred: 300 },
                { tag: "720 high at 130%", height: 720, scale: 130, preferred: 390 },
                { tag: "1200 high at 130%", height: 1200, scale: 130, preferred: 447 }
            ]
        }

        function test_heroRowHeight(data) {
            AppTheme.fontScalePercent = data.scale
            const page = createPage()
            page.height = data.height
            const row = findChild(page, "homeHeroRow")
            const hero = findChild(page, "homeHeroPanel")
            const wanted = () => Math.max(data.preferred, AppTheme.sz(300),
                                          findChild(page, "homeHeroColumn").implicitHeight + 32,
                                          findChild(page, "accountContent").implicitHeight + 32)
            tryVerify(() => Math.abs(row.height - wanted()) < 0.5, eventWaitMs, "row " + row.height + ", wanted " + wanted())
            compare(hero.height, row.height)
            AppTheme.fontScalePercent = 100
        }

        // The scroll content ends with the last row: four rows, 12 px apart,
        // packed from the top however tall the page is.
        function test_scrollContentEndsWithTheLastRow_data() {
            return [{ tag: "900 high", height: 900 }, { tag: "2600 high", height: 2600 }]
        }
        function test_scrollContentEndsWithTheLastRow(data) {
            const page = createPage()
            page.height = data.height
            const scroll = findChild(page, "launcherHomeScroll")
            const column = scroll.contentItem.children[0]
            const rows = []
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i].visible)
                    rows.push(column.children[i])
            }
            compare(rows.length, 4)
            const rowsHeight = () => {
                let sum = 0
                for (const row of rows)
                    sum += row.height
                return sum + 3 * 12
            }
            // Rows sit on whole pixels, so a row may start 1 px off the sum.
            tryVerify(() => Math.abs(column.implicitHeight - rowsHeight()) < 1.5, eventWaitMs,
                      "column " + column.implicitHeight + ", rows " + rowsHeight())
            compare(rows[0].y, 0)
            for (let i = 1; i < rows.length; ++i)
                fuzzyCompare(rows[i].y, rows[i - 1].y + rows[i - 1].height + 12, 1.5, "row " + i)
            fuzzyCompare(column.height, rows[3].y + rows[3].height, 1.5)
            compare(scroll.contentHeight, Math.max(scroll.height, column.implicitHeight))
        }

        // --- Community entries --------------------------------------------------------------

        function test_communityEntries() {
            const page = createPage()
            const hero = findChild(page, "homeHeroPanel")
            const qq = findChild(page, "homeQqGroupsEntry")
            const wechat = findChild(page, "homeWechatGroupsEntry")
            verify(hero.width >= 680)
            compare(qq.visible, true, "the built-in QQ group")
            compare(wechat.visible, true, "the built-in WeChat group")
            compare(qq.width, 174)
            compare(qq.titleText, "玩家 QQ 交流")
            compare(qq.subtitleText, "1 个群可加入")
            compare(wechat.titleText, "玩家微信交流")

            dashboard({ communityGroups: [], wechatGroups: [{ id: "a" }, { id: "b" }, { id: "c", enabled: false }] })
            compare(qq.visible, false)
            compare(wechat.subtitleText, "2 个群可加入")
            const entries = wechat.parent
            tryCompare(entries, "width", wechat.width, eventWaitMs)
            tryCompare(wechat, "x", 0, eventWaitMs)
            compare(entries.x + entries.width, hero.width - 18, "the remaining entry stays at the right edge")
        }

        function test_communityEntriesCompact_data() {
            return [
                { tag: "679", width: 679, compact: true },
                { tag: "680", width: 680, compact: false }
            ]
        }

        function test_communityEntriesCompact(data) {
            const page = createPage()
            const hero = findChild(page, "homeHeroPanel")
            // The account panel takes 345 of the row and 14 go between them.
            page.width = data.width + 345 + 14 + 28
            tryCompare(hero, "width", data.width, eventWaitMs)
            const qq = findChild(page, "homeQqGroupsEntry")
            const wechat = findChild(page, "homeWechatGroupsEntry")
            compare(qq.width, data.compact ? 106 : 174)
            compare(qq.titleText, data.compact ? "QQ群" : "玩家 QQ 交流")
            compare(wechat.titleText, data.compact ? "微信群" : "玩家微信交流")
            compare(qq.subtitleText.length > 0, !data.compact)
            // A title cut by the fixed width names itself on hover.
            const title = findChild(qq, "communityEntryTitle")
            verify(findChild(title, "elidedText"))
            // The built-in Chinese titles fit either width.
            waitForRendering(page, eventWaitMs)
            compare(title.truncated, false, "QQ title " + title.implicitWidth + " wide cut at " + title.width)
            compare(findChild(wechat, "communityEntryTitle").truncated, false, "WeChat title cut")
        }

        // --- Account panel ------------------------------------------------------------------

        function test_grouped_data() {
            return [
                { tag: "number", value: 1234567, expected: "1,234,567" },
                { tag: "decimal text", value: "1234.5678", expected: "1,234.5678" },
                { tag: "negative", value: -1000, expected: "-1,000" },
                { tag: "short", value: 999, expected: "999" },
                { tag: "undefined", value: undefined, expected: "0" },
                { tag: "null", value: null, expected: "0" },
                { tag: "empty", value: "", expected: "0" },
                { tag: "no four digits", value: "12-345", expected: "12-345" },
                { tag: "decimal number", value: 1234567.5, expected: "1,234,567.5" }
            ]
        }

        function test_grouped(data) {
            const page = createPage()
            compare(page.grouped(data.value), data.expected)
        }

        function test_roleFigures_data() {
            const sellerRows = [{ sellerUserId: "7", settledDeliveredKwh: 5, settledIncome: 6 },
                                { sellerUserId: "1024", settledDeliveredKwh: 12000, settledIncome: 3400 },
                                { sellerUserId: "1024", settledDeliveredKwh: 1, settledIncome: 1 }]
            return [
                { tag: "no role, nothing known", summary: {}, line: "", labels: ["供电公司售电收入", "城市经营净收益"], values: ["—", "—"] },
                { tag: "no role, figures from summaries", summary: { seller: { settledIncome: 1234567 }, loadPlayer: { netProfit: -12345 } },
                  line: "", labels: ["供电公司售电收入", "城市经营净收益"], values: ["1,234,567 经营币", "-12,345 经营币"] },
                { tag: "power company", summary: { selectedRole: { roleType: "kestrafen" }, seller: { settledDeliveredKwh: 0, settledIncome: null } },
                  line: "当前角色：供电公司", labels: ["供电公司售电量", "供电公司售电收入"], values: ["0 kWh", "0 经营币"] },
                { tag: "power company from own ranking row", summary: { selectedRole: { roleType: "kestrafen" } },
                  sales: sellerRows, income: sellerRows,
                  line: "当前角色：供电公司", labels: ["供电公司售电量", "供电公司售电收入"], values: ["12,000 kWh", "3,400 经营币"] },
                { tag: "city operator reads current role metrics", summary: {
                      selectedRole: { roleType: "resident" }, currentRoleMetrics: { netProfit: 88, effectiveEnergyRate: 12.34 },
                      loadPlayer: { netProfit: 1, effectiveEnergyRate: 1 } },
                  line: "当前角色：城市经营者", labels: ["城市经营净收益", "城市有效用能率"], values: ["88 经营币", "12.3%"] },
                { tag: "city operator with unset rate", summary: { selectedRole: { roleType: "resident" }, currentRoleMetrics: { effectiveEnergyRate: null } },
                  profit: [{ buyerUserId: 1024, netProfit: "5000" }],
                  line: "当前角色：城市经营者", labels: ["城市经营净收益", "城市有效用能率"], values: ["5,000 经营币", "0.0%"] },
                { tag: "row matched through userId", summary: {}, income: [{ userId: "1024", settledIncome: 77 }],
                  line: "", labels: ["供电公司售电收入", "城市经营净收益"], values: ["77 经营币", "—"] }
            ]
        }

        function test_roleFigures(data) {
            dashboard(undefined, { powerSummary: data.summary })
            if (data.sales)
                fakeHarness.setLauncherValue("powerSalesRankings", data.sales)
            if (data.income)
                fakeHarness.setLauncherValue("powerIncomeRankings", data.income)
            if (data.profit)
                fakeHarness.setLauncherValue("loadProfitRankings", data.profit)
            const page = createPage()
            const role = findChild(page, "homeAccountRole")
            compare(role.visible, data.line.length > 0)
            compare(role.text, data.line)
            for (let i = 0; i < 2; ++i) {
                const tile = findChild(page, "homeAccountTile" + i)
                compare(findChild(tile, "homeAccountTileLabel").text, data.labels[i])
                compare(findChild(tile, "homeAccountTileValue").text, data.values[i])
            }
        }

        function test_ownRankingRow() {
            const page = createPage()
            const rows = [{ sellerUserId: "", userId: "" }, { sellerUserId: 1024, name: "mine" }, { sellerUserId: "1024", name: "second" }]
            compare(page.currentPlayerRanking(rows, "sellerUserId").name, "mine", "ids compare as text, first match wins")
            compare(page.currentPlayerRanking(undefined, "sellerUserId"), null)
            fakeHarness.setLauncherValue("userId", "")
            compare(page.currentPlayerRanking(rows, "sellerUserId"), null, "an empty own id matches nothing")
        }

        function test_tilesAndClicks() {
            const page = createPage()
            compare(findChild(page, "homeAccountTile3") !== null, true, "the cloud tile with the default card")
            compare(findChild(findChild(page, "homeAccountTile3"), "homeAccountTileLabel").text, "云端进度")
            mouseClick(findChild(page, "homeAccountTile0"))
            compare(playerSpy.count, 1)
            mouseClick(findChild(page, "homeAccountTile2"))
            compare(messageSpy.count, 1)
            mouseClick(findChild(page, "homeAccountTile3"))
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "player")

            dashboard({ cards: { cloud_progress: { topActionType: "none" } } })
            compare(findChild(page, "homeAccountTile3"), null, "three tiles when the cloud action is not available")
            const message = findChild(page, "homeAccountTile2")
            const first = findChild(page, "homeAccountTile0")
            compare(message.width, first.width, "the lone tile keeps the cell size")
            compare(message.height, first.height)
        }

        function test_balance_data() {
            return [
                { tag: "loaded", loaded: true, balance: "1234567.5", expected: "● 1,234,567.5" },
                { tag: "not loaded", loaded: false, balance: "1234567.5", expected: "● —" },
                { tag: "loaded but empty", loaded: true, balance: "", expected: "● —" }
            ]
        }

        function test_balance(data) {
            fakeHarness.setLauncherValue("gameProfileLoaded", data.loaded)
            fakeHarness.setLauncherValue("rechargeGoldBalance", data.balance)
            const page = createPage()
            compare(findChild(page, "homeGoldBalance").text, data.expected)
            mouseClick(findChild(page, "homeRechargeButton"))
            mouseClick(findChild(page, "homeEarningsButton"))
            compare(fakeHarness.launcherCalls(), ["openRechargePage", "openEarningsPage"])
        }

        function test_accountIdentity() {
            // A player without a name of their own: the controller's stand-in.
            fakeHarness.setLauncherValue("displayName", "玩家")
            fakeHarness.setLauncherValue("accountInitials", "玩家")
            fakeHarness.setLauncherValue("displayNamePlaceholder", true)
            const page = createPage()
            compare(findChild(page, "homeAccountName").text, "玩家")
            compare(findChild(page, "homeAccountUserId").text, "ID: 1024")
            compare(findChild(page, "homeAccountInitials").visible, true)
            i18n.setLanguage("en-US")
            compare(findChild(page, "homeAccountName").text, "Player")
            compare(findChild(page, "homeAccountInitials").text, "PL")
            // A player who is really called that keeps the name as written.
            fakeHarness.setLauncherValue("displayNamePlaceholder", false)
            compare(findChild(page, "homeAccountName").text, "玩家")
            compare(findChild(page, "homeAccountInitials").text, "玩家")
            i18n.setLanguage("zh-CN")
            fakeHarness.setLauncherValue("displayName", "<i>电网</i>")
            compare(findChild(page, "homeAccountName").text, "<i>电网</i>")
            compare(findChild(page, "homeAccountName").textFormat, Text.PlainText)
        }

        function test_rewardBadge_data() {
            return [
                { tag: "not eligible", reward: { enabled: true, rank: 3, topN: 50 }, visible: false },
                { tag: "unlocked without rank", reward: { eligible: true, topN: 50, discountBps: 1250 }, visible: true,
                  text: "★ 前 50 名测试玩家 · 第 0 名", warning: true,
                  tip: "当前进入奖励前 50 名；名单锁定后资格永久有效。\n奖励：优惠 12.5%" },
                { tag: "locked and free", reward: { eligible: true, locked: true, rank: 7, mode: "free", discountBps: 1250 }, visible: true,
                  text: "★ 测试奖励已锁定 · 第 7 名", warning: false,
                  tip: "奖励资格永久有效，不受活动开关或后续排名变化影响。\n奖励：免费领取完整版" },
                { tag: "numbers as text", reward: { eligible: true, rank: "4", topN: "20" }, visible: true,
                  text: "★ 前 20 名测试玩家 · 第 4 名", warning: true,
                  tip: "当前进入奖励前 20 名；名单锁定后资格永久有效。\n奖励：优惠 0%" }
            ]
        }

        function test_rewardBadge(data) {
            fakeHarness.setLauncherValue("testerReward", data.reward)
            const page = createPage()
            const badge = findChild(page, "testerRewardBadge")
            compare(badge.visible, data.visible)
            if (!data.visible)
                return
            compare(findChild(badge, "testerRewardBadgeText").text, data.text)
            verify(Qt.colorEqual(badge.border.color, data.warning ? AppTheme.warning : AppTheme.success))
            compare(findChild(page, "testerRewardBadgeToolTip").text, data.tip)
        }

        // --- Content cards --------------------------------------------------------------------

        // The tutorial card's button keeps its width of 96 whatever its
        // caption; a longer caption of another language shrinks to fit, and
        // the button's tooltip holds it whole.
        function test_tutorialButtonKeepsItsWidth_data() {
            return [
                { tag: "Chinese", language: "zh-CN", caption: "开始学习" },
                { tag: "English", language: "en-US", caption: "Start Learning" },
                { tag: "Russian", language: "en-US", caption: "Начать обучение" }
            ]
        }

        function test_tutorialButtonKeepsItsWidth(data) {
            // Stands in for the player's pack.
            if (data.language !== "zh-CN") {
                fakeHarness.setTranslations(data.language, { "开始学习": data.caption })
                verify(i18n.setLanguage(data.language))
            }
            const page = createPage()
            const button = findChild(page, "homeTutorialButton")
            const label = findChild(button, "uiButtonLabel")
            tryCompare(label, "text", data.caption, 60000)
            tryVerify(function() { return button.width > 0 }, 60000)
            compare(button.width, 96)
            compare(button.effectiveToolTipText, data.caption)
            verify(i18n.setLanguage("zh-CN"))
        }

        function test_contentCardsDefaults() {
            const page = createPage()
            const featuresLink = findChild(page, "homeHeader_game_featuresAction")
            compare(featuresLink.text, "了解更多  ›")
            mouseClick(featuresLink)
            compare(contentSpy.count, 1)
            compare(contentSpy.signalArguments[0][0], "game_features")
            mouseClick(findChild(page, "homeTutorialButton"))
            compare(contentSpy.signalArguments[1][0], "tutorial")
            const workshop = findChild(page, "homeCommunity_workshop")
            verify(workshop)
            verify(findChild(page, "homeCommunity_levels"))
            verify(findChild(page, "homeCommunity_dlc"))
            mouseClick(workshop)
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "external")
            verify(actionSpy.signalArguments[0][1].endsWith("/kestrafen-mod-dlc/"))
            mouseClick(findChild(page, "homeHeader_communityAction"))
            compare(actionSpy.signalArguments[1][0], "community")
            compare(findChild(page, "homeCommunityEmpty").visible, false)
        }

        // On the smallest page the three default entries fit in the list, the last one too.
        function test_communityEntriesFitTheSmallestPage() {
            const page = createPage()
            page.width = 836
            page.height = 520
            waitForRendering(page, eventWaitMs)
            const list = findChild(page, "homeCommunityList")
            const dlc = findChild(page, "homeCommunity_dlc")
            verify(list && dlc)
            tryVerify(function() { return dlc.height >= 46 }, eventWaitMs)
            const bottom = dlc.mapToItem(list, 0, dlc.height).y
            verify(bottom <= list.height + 0.5, "the last entry ends at " + bottom + " in a list " + list.height + " high")
        }

        function test_communityLinks() {
            dashboard({ cards: { community: { imageUrl: "https://cdn.example/card.png", items: [
                { id: "off", title: "停用", actionType: "workshop", enabled: false },
                { id: "bad", title: "坏", actionType: "external", actionUrl: "ftp://x" },
                { id: "play", title: "开始", actionType: "launch" },
                { id: "maps", title: "地图", actionType: "maps" }
            ] } } })
            const page = createPage()
            compare(page.communityLinks().map(link => link.id), ["play", "maps"])
            compare(findChild(page, "homeCommunity_play").enabled, false, "launch follows the primary action")
            fakeHarness.setLauncherValue("primaryEnabled", true)
            compare(findChild(page, "homeCommunity_play").enabled, true)
            mouseClick(findChild(page, "homeCommunity_maps"))
            compare(actionSpy.signalArguments[0][0], "maps")
            compare(actionSpy.signalArguments[0][1], "")

            dashboard({ cards: { community: { items: [] } } })
            compare(findChild(page, "homeCommunityEmpty").visible, true)
        }

        function test_testersCard_data() {
            const testers = []
            for (let i = 0; i < 20; ++i)
                testers.push({ rank: i + 1, name: "测试员" + i, score: 90 - i })
            return [
                { tag: "rewards off", enabled: false, reward: {}, testers: testers, columns: 3, shown: false },
                { tag: "topN 3 of 20", enabled: true, reward: { enabled: true, topN: 3 }, testers: testers, columns: 4, shown: true,
                  entries: 3, subtitle: "感谢玩家参与测试与反馈 · 前 3 名", empty: false },
                { tag: "topN 50 of 20", enabled: true, reward: { enabled: true, topN: 50, locked: true }, testers: testers, columns: 4,
                  shown: true, entries: 10, subtitle: "奖励名单已锁定 · 前 50 名", empty: false },
                { tag: "no topN", enabled: true, reward: { enabled: true }, testers: testers, columns: 4, shown: true,
                  entries: 0, subtitle: "感谢玩家参与测试与反馈 · 前 0 名", empty: false },
                { tag: "empty list", enabled: true, reward: { enabled: true, topN: 10 }, testers: [], columns: 4, shown: true,
                  entries: 0, subtitle: "感谢玩家参与测试与反馈 · 前 10 名", empty: true }
            ]
        }

        function test_testersCard(data) {
            fakeHarness.setLauncherValue("testerRewardsEnabled", data.enabled)
            fakeHarness.setLauncherValue("testerReward", data.reward)
            fakeHarness.setLauncherValue("playerTesters", data.testers)
            const page = createPage()
            compare(findChild(page, "homeContentCards").columns, data.columns)
            // A page too narrow for every card's title and action in one row
            // puts two cards a row, and then cuts none of them.
            page.width = 620
            const grid = findChild(page, "homeContentCards")
            compare(grid.columns, 2)
            waitForRendering(page, eventWaitMs)
            for (const header of ["homeHeader_game_featuresTitle", "homeHeader_tutorialTitle", "homeHeader_communityTitle"])
                verify(!findChild(page, header).truncated, header)
            // An odd card alone on the last row takes the whole row.
            const community = findChild(page, "homeCommunityCard")
            fuzzyCompare(community.width, data.enabled ? (grid.width - grid.columnSpacing) / 2 : grid.width, 1)
            // Both rows are a row high, and no card lies over another.
            const shown = ["homeGameFeaturesCard", "homeTutorialCard", "playerTestersCard", "homeCommunityCard"]
                .map(name => findChild(page, name)).filter(card => card.visible)
            for (const card of shown)
                verify(card.height >= grid.rowHeight - 1, card.objectName + " is " + card.height + " px high")
            for (let i = 0; i < shown.length; ++i) {
                for (let j = i + 1; j < shown.length; ++j) {
                    const a = shown[i].mapToItem(grid, 0, 0)
                    const b = shown[j].mapToItem(grid, 0, 0)
                    const apart = a.x + shown[i].width <= b.x + 0.5 || b.x + shown[j].width <= a.x + 0.5
                        || a.y + shown[i].height <= b.y + 0.5 || b.y + shown[j].height <= a.y + 0.5
                    verify(apart, shown[i].objectName + " overlaps " + shown[j].objectName)
                }
            }
            page.width = root.width
            const card = findChild(page, "playerTestersCard")
            compare(card.visible, data.shown)
            if (!data.shown)
                return
            compare(findChild(card, "playerTestersCardSubtitle").text, data.subtitle)
            for (let i = 0; i < 10; ++i)
                compare(findChild(card, "playerTesterPreview" + i) !== null, i < data.entries, "entry " + i)
            compare(findChild(card, "playerTestersCardEmpty").visible, data.empty)
            mouseClick(card)
            compare(testersSpy.count, 1)
            mouseClick(findChild(card, "playerTestersCardTitleAction"))
            compare(testersSpy.count, 2)
        }

        function test_testerEntryFallbacks() {
            fakeHarness.setLauncherValue("testerRewardsEnabled", true)
            fakeHarness.setLauncherValue("testerReward", { topN: "5" })
            fakeHarness.setLauncherValue("playerTesters", [
                { name: "", score: 12.345 }, { rank: "0", name: "自己", isCurrentPlayer: true }, { rank: 9, name: "<b>x</b>", score: "7" }])
            const page = createPage()
            const first = findChild(page, "playerTesterPreview0")
            compare(findChild(first, "playerTesterPreviewRank").text, "1")
            compare(findChild(first, "playerTesterPreviewName").text, "玩家")
            compare(findChild(first, "playerTesterPreviewScore").text, "12.3")
            const second = findChild(page, "playerTesterPreview1")
            compare(findChild(second, "playerTesterPreviewRank").text, "2")
            compare(findChild(second, "playerTesterPreviewScore").text, "0.0")
            verify(Qt.colorEqual(findChild(second, "playerTesterPreviewName").color, AppTheme.primary))
            compare(findChild(second, "playerTesterPreviewName").font.bold, true)
            const third = findChild(page, "playerTesterPreview2")
            compare(findChild(third, "playerTesterPreviewRank").text, "9")
            compare(findChild(third, "playerTesterPreviewScore").text, "7.0")
            compare(findChild(third, "playerTesterPreviewName").textFormat, Text.PlainText)
        }
    }
}
