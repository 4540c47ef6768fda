import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The feedback centre: its entries and tabs, the submission rule, the forum
// replies and platform messages, and the order of the unread pop-ups.
Item {
    id: root
    width: 1100
    height: 800

    Component {
        id: dialogComponent
        FeedbackCenterDialog {}
    }

    readonly property var config: ({
        enabled: true,
        defaultBoard: "bug",
        titleMax: 0,
        forumUrl: "https://forum.example/",
        boards: [
            { key: "bug", label: "问题反馈", available: true, url: "https://forum.example/bugs/", message: "" },
            { key: "idea", label: "建议", available: "true", url: "", message: "" },
            { key: "closed", label: "归档", available: false, url: "", message: "本板块已归档" }
        ]
    })

    readonly property var reply: ({ id: 41, feedbackTitle: "断路器不跳闸", feedbackContent: "复现步骤……",
                                     author: "版主A", createdAt: "2026-06-01 10:00", content: "已修复" })
    readonly property var message: ({ id: 9, title: "停服维护", severity: "announcement",
                                       updatedAt: "2026-06-02", body: "今晚维护两小时" })

    TestCase {
        name: "FeedbackCenterDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setLauncherState({ loggedIn: true })
        }

        function openCentre() {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog)
            return dialog
        }

        function calls() {
            return fakeHarness.launcherCalls().filter(call => !call.startsWith("recruitment."))
        }

        function readyConfig(dialog) {
            fakeHarness.setLauncherState({ feedbackConfigReady: true, feedbackConfig: root.config })
        }

        function fillDraft(dialog, title, content) {
            dialog.submissionTab.titleField.text = title
            dialog.submissionTab.contentArea.text = content
        }

        function test_entriesOpenOnTheirTab() {
            const dialog = openCentre()
            dialog.showSubmission()
            tryVerify(() => dialog.opened, eventWaitMs)
            compare(dialog.activeTab, 2)
            compare(calls(), ["refreshFeedbackConfig"])
            tryVerify(() => dialog.submissionTab.titleField.activeFocus, eventWaitMs)
            fakeHarness.clearRecords()
            dialog.showMessages()
            compare(dialog.activeTab, 0)
            compare(calls(), ["refreshFeedback"])
            fakeHarness.clearRecords()
            mouseClick(findChild(dialog.contentItem, "feedbackTab_1"))
            compare(dialog.activeTab, 1)
            compare(calls(), [])
            verify(!findChild(dialog.contentItem, "feedbackRefreshButton").visible)
        }

        function test_unreadCountOnTheFirstTab() {
            const dialog = openCentre()
            dialog.open()
            const tab = findChild(dialog.contentItem, "feedbackTab_0")
            compare(tab.text, "论坛回复")
            fakeHarness.setLauncherState({ feedbackUnreadCount: 3 })
            compare(tab.text, "论坛回复 (3)")
        }

        function test_busyCentreCannotBeClosed() {
            const dialog = openCentre()
            dialog.showMessages()
            tryVerify(() => dialog.opened, eventWaitMs)
            fakeHarness.setLauncherState({ feedbackBusy: true })
            keyClick(Qt.Key_Escape)
            verify(dialog.visible)
            verify(!dialog.footer.secondaryButton.enabled)
            compare(findChild(dialog.contentItem, "feedbackRefreshButton").text, "刷新中…")
            fakeHarness.setLauncherState({ feedbackBusy: false })
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible, eventWaitMs)
        }

        function test_submitRule_data() {
            return [
                { tag: "all good", board: "bug", title: "标题", content: "内容", state: {}, can: true },
                { tag: "string available", board: "idea", title: "标题", content: "内容", state: {}, can: false },
                { tag: "board not available", board: "closed", title: "标题", content: "内容", state: {}, can: false },
                { tag: "blank title", board: "bug", title: "   ", content: "内容", state: {}, can: false },
                { tag: "blank content", board: "bug", title: "标题", content: " \n ", state: {}, can: false },
                { tag: "8000 characters", board: "bug", title: "标题", content: "x".repeat(8000), state: {}, can: true },
                { tag: "8001 characters", board: "bug", title: "标题", content: "x".repeat(8001), state: {}, can: false },
                { tag: "list reloading", board: "bug", title: "标题", content: "内容", state: { feedbackBusy: true }, can: false },
                { tag: "config loading", board: "bug", title: "标题", content: "内容", state: { feedbackConfigBusy: true }, can: false },
                { tag: "submissions closed", board: "bug", title: "标题", content: "内容", state: { feedbackConfigReady: false }, can: false }
            ]
        }
        function test_submitRule(data) {
            const dialog = openCentre()
            dialog.showSubmission()
            readyConfig(dialog)
            dialog.selectedBoardKey = data.board
            fillDraft(dialog, data.title, data.content)
            fakeHarness.setLauncherState(data.state)
            compare(dialog.canSubmitForum, data.can)
            compare(dialog.footer.primaryButton.enabled, data.can)
            verify(dialog.footer.primaryButton.visible)
            const counter = findChild(dialog.contentItem, "feedbackContentCounter")
            compare(counter.text, data.content.length + " / 8000")
            verify(Qt.colorEqual(counter.color, data.content.length > 8000 ? AppTheme.danger : AppTheme.textMuted))
            fakeHarness.clearRecords()
            dialog.submitForumFeedback()
            compare(calls(), data.can ? ["submitFeedback:" + data.title + "|" + data.content + "|" + data.board] : [])
        }

        function test_submissionSendsTheDraftAsTyped() {
            const dialog = openCentre()
            dialog.showSubmission()
            readyConfig(dialog)
            fillDraft(dialog, "  开关卡住  ", "步骤\n1. 合闸")
            fakeHarness.clearRecords()
            mouseClick(dialog.footer.primaryButton)
            compare(calls(), ["submitFeedback:  开关卡住  |步骤\n1. 合闸|bug"])
            fakeHarness.setLauncherState({ feedbackBusy: true, feedbackSubmitting: true })
            compare(dialog.footer.primaryButton.text, "提交中…")
            verify(!dialog.submissionTab.titleField.enabled)
            verify(!dialog.submissionTab.contentArea.enabled)
            fakeHarness.setLauncherState({ feedbackBusy: false, feedbackSubmitting: false,
                                           feedbackStatus: "反馈提交失败：timeout" })
            compare(dialog.submissionTab.titleField.text, "  开关卡住  ", "a failure keeps the draft")
            verify(Qt.colorEqual(findChild(dialog.contentItem, "feedbackSubmissionStatus").color, AppTheme.danger))
            fakeHarness.emitLauncherSignal("feedbackSubmitted")
            compare(dialog.submissionTab.titleField.text, "")
            compare(dialog.submissionTab.contentArea.text, "")
            compare(dialog.activeTab, 0)
        }

        // The launcher reloads the replies by itself (after sign-in, a
        // purchase, the game's end): keys typed meanwhile reach the title and
        // the content; only the submit button waits for the reload.
        function test_typingDuringAReloadIsKept() {
            const dialog = openCentre()
            dialog.showSubmission()
            tryVerify(() => dialog.opened, eventWaitMs)
            readyConfig(dialog)
            dialog.selectedBoardKey = "bug"
            fakeHarness.setLauncherState({ feedbackBusy: true, feedbackSubmitting: false })
            const title = dialog.submissionTab.titleField
            verify(title.enabled)
            verify(dialog.submissionTab.contentArea.enabled)
            title.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(title.text, "ab")
            dialog.submissionTab.contentArea.forceActiveFocus()
            keyClick(Qt.Key_C)
            compare(dialog.submissionTab.contentArea.text, "c")
            verify(!dialog.footer.primaryButton.enabled)
            fakeHarness.setLauncherState({ feedbackBusy: false })
            verify(dialog.footer.primaryButton.enabled)
        }

        function test_draftBelongsToTheAccount_data() {
            return [
                { tag: "signed out", state: { loggedIn: false }, kept: false, open: false },
                { tag: "another account", state: { userId: "2002" }, kept: false, open: true },
                { tag: "same account", state: { userId: "1001", feedbackStatus: "已刷新" }, kept: true, open: true }
            ]
        }
        function test_draftBelongsToTheAccount(data) {
            fakeHarness.setLauncherState({ userId: "1001" })
            const dialog = openCentre()
            dialog.showSubmission()
            readyConfig(dialog)
            tryCompare(dialog, "opened", true, eventWaitMs)
            fillDraft(dialog, "开关卡住", "步骤")
            fakeHarness.setLauncherState(data.state)
            compare(dialog.submissionTab.titleField.text, data.kept ? "开关卡住" : "")
            compare(dialog.submissionTab.contentArea.text, data.kept ? "步骤" : "")
            if (!data.open)
                tryCompare(dialog, "visible", false, eventWaitMs)
            else
                compare(dialog.visible, true)
        }

        function test_boardFallback_data() {
            return [
                { tag: "default names a board", boards: ["a", "b"], defaultBoard: "b", key: "b", shown: "板块b" },
                { tag: "no default", boards: ["a"], defaultBoard: undefined, key: "bug", shown: "正在读取论坛板块配置…" },
                { tag: "default names none", boards: ["a"], defaultBoard: "zzz", key: "zzz", shown: "正在读取论坛板块配置…" },
                { tag: "bug offered", boards: ["a", "bug"], defaultBoard: "a", key: "bug", shown: "板块bug" }
            ]
        }
        function test_boardFallback(data) {
            const dialog = openCentre()
            dialog.showSubmission()
            const boards = data.boards.map(key => ({ key: key, label: "板块" + key, available: true, url: "", message: "" }))
            const config = { enabled: true, boards: boards }
            if (data.defaultBoard !== undefined)
                config.defaultBoard = data.defaultBoard
            fakeHarness.setLauncherState({ feedbackConfigReady: true, feedbackConfig: config })
            compare(dialog.selectedBoardKey, data.key)
            compare(findChild(dialog.contentItem, "feedbackBoardSelector").displayText, data.shown)
        }

        function test_boardRowAndTitleLimit() {
            const dialog = openCentre()
            dialog.showSubmission()
            const selector = findChild(dialog.contentItem, "feedbackBoardSelector")
            verify(!selector.enabled)
            compare(dialog.submissionTab.titleField.maximumLength, 200)
            readyConfig(dialog)
            verify(selector.enabled)
            const view = findChild(dialog.contentItem, "feedbackViewBoardButton")
            verify(view.enabled)
            fakeHarness.clearRecords()
            mouseClick(view)
            compare(calls(), ["openExternalUrl:https://forum.example/bugs/"])
            dialog.selectedBoardKey = "closed"
            verify(!view.enabled)
            const notice = findChild(dialog.contentItem, "feedbackBoardMessage")
            verify(notice.visible)
            compare(notice.text, "本板块已归档")
            dialog.submissionTab.titleField.text = "一二三四五六"
            const shorter = JSON.parse(JSON.stringify(root.config))
            shorter.titleMax = 4
            fakeHarness.setLauncherState({ feedbackConfig: shorter })
            compare(dialog.submissionTab.titleField.text, "一二三四")
        }

        function test_newFeedbackButtonSkipsTheConfigurationLoad() {
            const dialog = openCentre()
            dialog.showMessages()
            tryVerify(() => dialog.opened, eventWaitMs)
            const button = findChild(dialog.contentItem, "newFeedbackButton")
            verify(button.visible)
            fakeHarness.clearRecords()
            mouseClick(button)
            compare(dialog.activeTab, 2)
            compare(calls(), [])
        }

        function test_replyList() {
            fakeHarness.setLauncherState({ feedbackItems: [
                { title: "", content: "内容一", status: "pending", boardLabel: "问题反馈", url: "", createdAt: "06-01", replies: [] },
                { title: "标题二", content: "内容二", status: "published", boardLabel: "", url: "javascript:alert(1)", createdAt: "06-02",
                  replies: [{ author: "", content: "收到", createdAt: "06-03", isUnread: true },
                            { author: "版主B", content: "已处理", createdAt: "06-04" }] }
            ] })
            const dialog = openCentre()
            dialog.showMessages()
            tryVerify(() => dialog.opened, eventWaitMs)
            const list = findChild(dialog.contentItem, "feedbackList")
            tryCompare(list, "count", 2, eventWaitMs)
            verify(!findChild(dialog.contentItem, "feedbackEmptyState").visible)
            list.forceLayout()
            tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(1) !== null, eventWaitMs)
            const first = list.itemAtIndex(0)
            compare(findChild(first, "feedbackTitle").text, "未命名反馈")
            compare(findChild(first, "feedbackStatusLine").text, "等待版主审核")
            verify(!findChild(first, "viewForumPostButton").visible)
            verify(findChild(first, "feedbackNoReplies").visible)
            verify(!findChild(first, "feedbackDivider").visible)

            const second = list.itemAtIndex(1)
            compare(findChild(second, "feedbackStatusLine").text, "论坛反馈")
            verify(!findChild(second, "feedbackNoReplies").visible)
            verify(findChild(second, "feedbackDivider").visible)
            const unread = findChild(second, "replyCard_0")
            compare(findChild(unread, "replyLabel").text, "论坛回复")
            verify(findChild(unread, "unreadPill").visible)
            verify(Qt.colorEqual(unread.border.color, AppTheme.primary))
            const read = findChild(second, "replyCard_1")
            compare(findChild(read, "replyLabel").text, "论坛回复 · 版主B")
            verify(!findChild(read, "unreadPill").visible)
            // The post's address goes to the controller as sent; the
            // controller alone decides what it refuses (its own tests say how).
            fakeHarness.clearRecords()
            mouseClick(findChild(second, "viewForumPostButton"))
            compare(calls(), ["openExternalUrl:javascript:alert(1)"])
            compare(fakeHarness.openedUrls(), [])
        }

        function test_emptyReplyList_data() {
            return [
                { tag: "loading", busy: true, status: "正在读取论坛反馈与回复…", glyph: "◌", text: "正在读取论坛反馈与回复…", button: false },
                { tag: "signed out", busy: false, status: "请先登录后查看反馈", glyph: "✉", text: "请先登录后查看反馈", button: true },
                { tag: "no status", busy: false, status: "", glyph: "✉", text: "还没有提交过反馈", button: true }
            ]
        }
        function test_emptyReplyList(data) {
            const dialog = openCentre()
            dialog.open()
            fakeHarness.setLauncherState({ feedbackBusy: data.busy, feedbackStatus: data.status })
            const empty = findChild(dialog.contentItem, "feedbackEmptyState")
            verify(empty.visible)
            compare(findChild(empty, "feedbackEmptyGlyph").text, data.glyph)
            compare(findChild(empty, "feedbackEmptyText").text, data.text)
            compare(findChild(empty, "newFeedbackButton").visible, data.button)
        }

        function test_platformMessages() {
            const dialog = openCentre()
            dialog.open()
            dialog.activeTab = 1
            const list = findChild(dialog.contentItem, "platformMessageList")
            const empty = findChild(dialog.contentItem, "platformMessagesEmpty")
            verify(empty.visible)
            fakeHarness.setLauncherState({ gameDashboard: { messageSummary: {} } })
            verify(empty.visible)
            fakeHarness.setLauncherState({ gameDashboard: { messageSummary: { items: [
                { id: 2, title: "", body: "", updatedAt: "", isUnread: false },
                { id: 1, title: "新版本", body: "3.3.64 已发布", updatedAt: "06-01", isUnread: true }
            ] } } })
            tryCompare(list, "count", 2, eventWaitMs)
            verify(!empty.visible)
            list.forceLayout()
            tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(1) !== null, eventWaitMs)
            compare(findChild(list.itemAtIndex(0), "platformMessageTitle").text, "平台通知")
            compare(findChild(list.itemAtIndex(1), "platformMessageBody").text, "3.3.64 已发布")

            // The platform's own title and body never pass the lookup (whose
            // fragments would translate words inside them); the fallback does.
            fakeHarness.setLanguageMarking(true)
            compare(findChild(list.itemAtIndex(0), "platformMessageTitle").text, "⟦平台通知⟧")
            compare(findChild(list.itemAtIndex(1), "platformMessageTitle").text, "新版本")
            compare(findChild(list.itemAtIndex(1), "platformMessageBody").text, "3.3.64 已发布")
            fakeHarness.setLanguageMarking(false)
        }

        // A longer caption widens its tab instead of being cut.
        function test_tabsFitTheirCaptions() {
            fakeHarness.setTranslations("ru-RU", { "论坛回复": "Ответы на форуме", "平台消息": "Сообщения платформы",
                                                   "提交反馈": "Отправить отзыв" })
            fakeHarness.setCurrentLanguage("ru-RU")
            fakeHarness.bumpRevision()
            const dialog = openCentre()
            dialog.open()
            for (let i = 0; i < 3; ++i) {
                const tab = findChild(dialog.contentItem, "feedbackTab_" + i)
                tryVerify(() => tab.width >= tab.implicitWidth - 0.5, eventWaitMs, "tab " + i + " " + tab.width)
                compare(findChild(tab, "uiButtonLabel").truncated, false)
            }
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        function visibleTexts(item, wanted, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.visible && child.text === wanted && child.truncated !== undefined)
                    found.push(child)
                visibleTexts(child, wanted, found)
            }
            return found
        }

        // The hint in the empty description field shows whole in the longer
        // languages at the smallest window.
        function test_contentHintShowsWhole_data() {
            return [{ tag: "en-US", language: "en-US" }, { tag: "ru-RU", language: "ru-RU" }]
        }

        function test_contentHintShowsWhole(data) {
            fakeHarness.useShippedLanguagePacks(true)
            try {
                verify(i18n.setLanguage(data.language))
                const small = createTemporaryQmlObject("import QtQuick; Item { width: 900; height: 640 }", root)
                const dialog = createTemporaryObject(dialogComponent, small)
                readyConfig(dialog)
                dialog.open()
                dialog.showSubmission()
                const area = dialog.submissionTab.contentArea
                tryVerify(() => area.visible && area.width > 0, eventWaitMs)
                waitForRendering(area)
                const hint = i18n.text("请描述复现步骤、期望结果，以及出现问题时的游戏或启动器状态")
                verify(hint.indexOf("请描述") < 0, hint)
                const shown = visibleTexts(area, hint, [])
                compare(shown.length, 1)
                verify(!shown[0].truncated, hint)
                verify(shown[0].x + shown[0].width <= area.width, shown[0].width + " > " + area.width)
                area.text = "x"
                compare(visibleTexts(area, hint, []).length, 0)
            } finally {
                i18n.setLanguage("zh-CN")
                fakeHarness.useShippedLanguagePacks(false)
            }
        }

        // --- Pop-ups -----------------------------------------------------

        function test_requestWithoutAnItemChangesNothing() {
            const dialog = openCentre()
            fakeHarness.setLauncherState({ feedbackLatestUnread: { id: 0 }, platformLatestUnread: {} })
            dialog.showUnreadReply()
            dialog.showUnreadPlatformMessage()
            wait(0)
            verify(!dialog.visible)
            compare(dialog.activeAutomaticPopup, "")
            verify(!dialog.pendingUnreadReply && !dialog.pendingPlatformMessage)
        }

        function test_replyPopupOverAClosedCentre() {
            fakeHarness.setLauncherState({ feedbackLatestUnread: root.reply })
            const dialog = openCentre()
            dialog.showUnreadReply()
            verify(dialog.visible)
            compare(dialog.activeTab, 0)
            verify(dialog.closeAfterAutomaticPopup)
            const popup = dialog.unreadReplyDialog
            tryVerify(() => popup.opened, eventWaitMs)
            compare(findChild(popup.contentItem, "unreadReplyFeedbackTitle").text, "断路器不跳闸")
            compare(findChild(popup.contentItem, "unreadReplyHeading").text, "论坛回复 · 版主A")
            compare(findChild(popup.contentItem, "unreadReplyContent").text, "已修复")
            // While the centre's list reload runs the pop-up stays put.
            fakeHarness.setLauncherState({ feedbackBusy: true })
            compare(popup.footer.primaryButton.text, "同步中…")
            verify(!popup.footer.primaryButton.enabled && !popup.footer.secondaryButton.enabled)
            keyClick(Qt.Key_Escape)
            verify(popup.visible)
            fakeHarness.setLauncherState({ feedbackBusy: false })
            mouseClick(popup.footer.secondaryButton)
            tryVerify(() => !popup.visible, eventWaitMs)
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(dialog.activeAutomaticPopup, "")
        }

        function test_readMarksTheCurrentReply() {
            fakeHarness.setLauncherState({ feedbackLatestUnread: root.reply })
            const dialog = openCentre()
            dialog.showUnreadReply()
            const popup = dialog.unreadReplyDialog
            tryVerify(() => popup.opened, eventWaitMs)
            // A newer reply arrives while the pop-up is open: no second pop-up.
            fakeHarness.setLauncherState({ feedbackLatestUnread: Object.assign({}, root.reply, { id: 42, content: "更新" }) })
            dialog.showUnreadReply()
            compare(findChild(popup.contentItem, "unreadReplyContent").text, "更新")
            fakeHarness.clearRecords()
            mouseClick(popup.footer.primaryButton)
            verify(calls().indexOf("markFeedbackReplyRead:42") >= 0, calls().join())
            tryVerify(() => !dialog.visible, eventWaitMs)
        }

        function test_replyKeepsTheTabTheCentreWasOpenedOn() {
            fakeHarness.setLauncherState({ feedbackLatestUnread: root.reply })
            const dialog = openCentre()
            dialog.showSubmission()
            tryVerify(() => dialog.opened, eventWaitMs)
            dialog.showUnreadReply()
            tryVerify(() => dialog.unreadReplyDialog.opened, eventWaitMs)
            compare(dialog.activeTab, 2)
            mouseClick(dialog.unreadReplyDialog.footer.secondaryButton)
            tryVerify(() => !dialog.unreadReplyDialog.visible, eventWaitMs)
            wait(50)
            verify(dialog.opened)
            compare(dialog.activeTab, 2)
        }

        function test_platformMessageSwitchesAnOpenCentreToItsTab() {
            fakeHarness.setLauncherState({ platformLatestUnread: root.message })
            const dialog = openCentre()
            dialog.showSubmission()
            tryVerify(() => dialog.opened, eventWaitMs)
            dialog.showUnreadPlatformMessage()
            compare(dialog.activeTab, 1)
            const popup = dialog.unreadPlatformMessageDialog
            tryVerify(() => popup.opened, eventWaitMs)
            compare(findChild(popup.contentItem, "platformUnreadChipText").text, "公告")
            compare(findChild(popup.contentItem, "platformUnreadBody").text, "今晚维护两小时")
            fakeHarness.clearRecords()
            mouseClick(popup.footer.primaryButton)
            compare(calls(), ["markPlatformMessageRead:9"])
            tryVerify(() => !popup.visible, eventWaitMs)
            wait(50)
            verify(dialog.opened)
            compare(dialog.activeTab, 1)
        }

        function test_secondKindWaitsForTheFirst() {
            fakeHarness.setLauncherState({ feedbackLatestUnread: root.reply })
            const dialog = openCentre()
            dialog.showUnreadReply()
            tryVerify(() => dialog.unreadReplyDialog.opened, eventWaitMs)
            fakeHarness.setLauncherState({ platformLatestUnread: Object.assign({}, root.message, { severity: "info", title: "" }) })
            dialog.showUnreadPlatformMessage()
            verify(dialog.pendingPlatformMessage)
            compare(dialog.activeTab, 0)
            verify(!dialog.unreadPlatformMessageDialog.visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog.unreadPlatformMessageDialog.opened, eventWaitMs)
            verify(!dialog.unreadReplyDialog.visible)
            verify(dialog.visible)
            compare(dialog.activeTab, 1)
            compare(findChild(dialog.unreadPlatformMessageDialog.contentItem, "platformUnreadTitle").text, "平台通知")
            compare(findChild(dialog.unreadPlatformMessageDialog.contentItem, "platformUnreadChipText").text, "通知")
            mouseClick(dialog.unreadPlatformMessageDialog.footer.secondaryButton)
            tryVerify(() => !dialog.visible, eventWaitMs)
            verify(!dialog.pendingPlatformMessage && !dialog.pendingUnreadReply)
        }

        function test_vanishedWaitingItemStaysOwed() {
            fakeHarness.setLauncherState({ platformLatestUnread: root.message })
            const dialog = openCentre()
            dialog.showUnreadPlatformMessage()
            tryVerify(() => dialog.unreadPlatformMessageDialog.opened, eventWaitMs)
            fakeHarness.setLauncherState({ feedbackLatestUnread: root.reply })
            dialog.showUnreadReply()
            verify(dialog.pendingUnreadReply)
            fakeHarness.setLauncherState({ feedbackLatestUnread: {} })
            mouseClick(dialog.unreadPlatformMessageDialog.footer.secondaryButton)
            tryVerify(() => !dialog.visible, eventWaitMs)
            verify(dialog.pendingUnreadReply)
            verify(!dialog.unreadReplyDialog.visible)
        }
    }
}
