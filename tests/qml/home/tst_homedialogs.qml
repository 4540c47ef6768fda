import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The home page's dialogs: the player testers (a refresh on every opening),
// the bank debt board and the chat groups with the copied-number notice.
Item {
    id: root
    width: 1100
    height: 800

    QtObject {
        id: host
        property real width: 1012
        property real height: 748
    }

    Component {
        id: testersComponent
        PlayerTestersDialog {
            hostWindow: host
        }
    }

    Component {
        id: debtComponent
        DebtRankingsDialog {
            hostWindow: host
        }
    }

    Component {
        id: pageComponent
        LauncherHomePage {
            width: root.width
            height: root.height
        }
    }

    function refreshes(name) {
        return fakeHarness.launcherCalls().filter(call => call.startsWith(name)).length
    }

    TestCase {
        name: "HomeDialogs"
        when: windowShown

        function init() {
            fakeHarness.resetLauncherValues()
            fakeHarness.clearRecords()
            fakeHarness.setTranslations("en-US", { "玩家": "Player", "电网老王": "Old Wang" })
            i18n.setLanguage("zh-CN")
            host.width = 1012
            host.height = 748
            fakeHarness.setLauncherValue("loggedIn", true)
        }

        function openDialog(dialog) {
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
        }

        function rowOf(list, index) {
            tryVerify(() => list.itemAtIndex(index) !== null, eventWaitMs, "row " + index)
            return list.itemAtIndex(index)
        }

        function closeDialog(dialog) {
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        // --- Player testers --------------------------------------------------------------

        function test_testersRefreshOnEveryOpening() {
            const dialog = createTemporaryObject(testersComponent, root)
            compare(refreshes("refreshPlayerTesters"), 0, "nothing before it opens")
            openDialog(dialog)
            compare(fakeHarness.launcherCalls(), ["refreshPlayerTesters:100"])
            closeDialog(dialog)
            openDialog(dialog)
            compare(refreshes("refreshPlayerTesters"), 2)

            const refresh = findChild(dialog.footer, "playerTestersRefreshButton")
            compare(refresh.text, "刷新")
            mouseClick(refresh)
            compare(refreshes("refreshPlayerTesters"), 3)
            compare(fakeHarness.launcherCalls()[2], "refreshPlayerTesters:100")

            fakeHarness.setLauncherValue("playerTestersBusy", true)
            compare(refresh.text, "刷新中…")
            compare(refresh.enabled, false)
            mouseClick(refresh)
            compare(refreshes("refreshPlayerTesters"), 3, "no second request from the disabled button")
            closeDialog(dialog)
        }

        function test_testersKeepRowsWhileRefreshing() {
            fakeHarness.setLauncherValue("playerTesters", [{ rank: 1, name: "甲" }, { rank: 2, name: "乙" }])
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            const list = findChild(dialog.contentItem, "testerList")
            compare(list.count, 2, "the rows of the last load show at once")
            fakeHarness.setLauncherValue("playerTestersBusy", true)
            compare(list.count, 2)
            compare(findChild(dialog.contentItem, "testerListEmpty").visible, false)
            fakeHarness.setLauncherValue("playerTesters", [])
            compare(findChild(dialog.contentItem, "testerListEmpty").text, "正在读取玩家测试名单…")
            fakeHarness.setLauncherValue("playerTestersBusy", false)
            compare(findChild(dialog.contentItem, "testerListEmpty").text, "暂无符合条件的玩家测试成员")
            fakeHarness.setLauncherValue("playerTestersStatus", "玩家测试名单暂时无法加载：timeout")
            compare(findChild(dialog.footer, "playerTestersStatus").text, "玩家测试名单暂时无法加载：timeout")
            closeDialog(dialog)
        }

        function test_testersSize_data() {
            return [
                { tag: "large host", width: 1012, height: 748, dialogWidth: 980, dialogHeight: 720 },
                { tag: "900 by 640", width: 900, height: 640, dialogWidth: 868, dialogHeight: 612 },
                { tag: "tiny host", width: 320, height: 250, dialogWidth: 300, dialogHeight: 240 }
            ]
        }

        function test_testersSize(data) {
            host.width = data.width
            host.height = data.height
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            compare(dialog.width, data.dialogWidth)
            compare(dialog.height, data.dialogHeight)
            compare(dialog.x, Math.round((data.width - data.dialogWidth) / 2))
            compare(dialog.y, Math.round((data.height - data.dialogHeight) / 2))
            closeDialog(dialog)
        }

        function test_testersWithoutHost() {
            const dialog = createTemporaryObject(testersComponent, root, { hostWindow: null })
            compare(dialog.width, 920)
            compare(dialog.height, 660)
            compare(dialog.x, 0)
            compare(dialog.y, 0)
        }

        function test_testerRows() {
            fakeHarness.setLauncherValue("playerTesters", [
                { rank: 1, name: "电网老王", qualifiedAt: "2025-03-01", playTimeHours: 12.34, feedbackCount: 3, gridVouchers: 1234567, score: 88.96 },
                { name: "", isCurrentPlayer: true, playTimeHours: "oops" },
                { rank: 7, name: "玩家", playTimeHours: 12, score: 12, qualifiedAt: "2026-11-23T22:10:40Z" }])
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            const list = findChild(dialog.contentItem, "testerList")
            const first = rowOf(list, 0)
            compare(findChild(first, "testerRank").text, "1")
            verify(Qt.colorEqual(findChild(first, "testerRank").color, AppTheme.warning))
            compare(findChild(first, "testerName").text, "电网老王")
            compare(findChild(first, "testerQualified").text, "加入测试名单 · 2025-03-01")
            compare(findChild(first, "testerInitial").text, "电")
            compare(findChild(first, "testerPlayTime").text, Number(12.34).toLocaleString(Qt.locale(), "f", 1) + " 小时")
            compare(findChild(first, "testerVouchers").text, Number(1234567).toLocaleString(Qt.locale(), "f", 0))
            compare(findChild(first, "testerScore").text, Number(89).toLocaleString(Qt.locale(), "f", 1))
            verify(Qt.colorEqual(first.color, AppTheme.surfaceRaised))

            const second = rowOf(list, 1)
            compare(findChild(second, "testerRank").text, "0")
            compare(findChild(second, "testerName").text, "玩家")
            compare(findChild(second, "testerInitial").text, "玩")
            compare(findChild(second, "testerPlayTime").text, "0 小时")
            compare(findChild(second, "testerFeedback").text, "0 条")
            verify(Qt.colorEqual(second.color, AppTheme.tintStrong))
            verify(Qt.colorEqual(second.border.color, AppTheme.primary))

            const third = rowOf(list, 2)
            compare(findChild(third, "testerPlayTime").text, "12 小时")
            const joined = new Date("2026-11-23T22:10:40Z")
            const two = n => (n < 10 ? "0" : "") + n
            compare(findChild(third, "testerQualified").text, "加入测试名单 · " + joined.getFullYear() + "-"
                    + two(joined.getMonth() + 1) + "-" + two(joined.getDate()) + " " + two(joined.getHours()) + ":"
                    + two(joined.getMinutes()), "a server time is shown in local time")
            verify(Qt.colorEqual(findChild(third, "testerRank").color, AppTheme.textMuted))
            i18n.setLanguage("en-US")
            compare(findChild(second, "testerName").text, "Player", "the stand-in for a missing name is translated")
            compare(findChild(first, "testerName").text, "电网老王", "a player's name is shown as sent")
            i18n.setLanguage("zh-CN")
            closeDialog(dialog)
        }

        function test_testerAvatarsLoadOnlyWebImages() {
            // Addresses from the reply: only https loads, the rest keeps the initial.
            const urls = ["https://cdn.example/a.png", "file:///home/player/.ssh/id_rsa",
                          "smb://host/share/a.png", "http://cdn.example/a.png"]
            fakeHarness.setLauncherValue("playerTesters", urls.map((url, i) => ({ rank: i + 1, name: "P" + i,
                                                                                  avatarUrl: url })))
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            const list = findChild(dialog.contentItem, "testerList")
            const sources = []
            for (let i = 0; i < urls.length; ++i)
                sources.push(String(findChild(rowOf(list, i), "testerAvatar").source))
            compare(sources, ["https://cdn.example/a.png", "", "", ""])
            closeDialog(dialog)
        }

        function test_testersGrouping_data() {
            return [
                { tag: "whole", value: 12, expected: "12" },
                { tag: "whole as real", value: 12.0, expected: "12" },
                { tag: "one decimal", value: 12.34, expected: Number(12.3).toLocaleString(Qt.locale(), "f", 1) },
                { tag: "rounds up", value: 12.96, expected: Number(13).toLocaleString(Qt.locale(), "f", 1) },
                { tag: "numeric text", value: "40", expected: "40" },
                { tag: "not a number", value: "abc", expected: "0" },
                { tag: "missing", value: undefined, expected: "0" },
                { tag: "large", value: 1234567, expected: Number(1234567).toLocaleString(Qt.locale(), "f", 0) }
            ]
        }

        function test_testersGrouping(data) {
            const dialog = createTemporaryObject(testersComponent, root)
            compare(dialog.grouped(data.value), data.expected)
        }

        function test_testersStanding_data() {
            return [
                { tag: "not on the list", current: false, rank: 0, reward: {}, first: "期待你的加入", second: "提交有效反馈", success: false,
                  rule: "管理员回复反馈后自动加入；综合分由真实游戏时长 25%、有效反馈 40%、经营电网券 35% 计算。" },
                { tag: "on the list", current: true, rank: 7, reward: {}, first: "我的排名  #7", second: "测试成员", success: true,
                  rule: "管理员回复反馈后自动加入；综合分由真实游戏时长 25%、有效反馈 40%、经营电网券 35% 计算。" },
                { tag: "on the list without rank", current: true, rank: 0, reward: {}, first: "我的排名  #0", second: "测试成员", success: true,
                  rule: "管理员回复反馈后自动加入；综合分由真实游戏时长 25%、有效反馈 40%、经营电网券 35% 计算。" },
                { tag: "locked", current: false, rank: 0, reward: { locked: true }, first: "期待你的加入", second: "永久锁定名单", success: false,
                  rule: "奖励名单及免费／折扣规则已永久锁定，后续排名变化不影响资格。" }
            ]
        }

        function test_testersStanding(data) {
            fakeHarness.setLauncherValue("currentPlayerTester", data.current)
            fakeHarness.setLauncherValue("playerTesterMyRank", data.rank)
            fakeHarness.setLauncherValue("testerReward", data.reward)
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            compare(findChild(dialog.contentItem, "playerTestersStandingRank").text, data.first)
            compare(findChild(dialog.contentItem, "playerTestersStandingNote").text, data.second)
            compare(findChild(dialog.contentItem, "playerTestersRule").text, data.rule)
            verify(Qt.colorEqual(findChild(dialog.contentItem, "playerTestersStanding").border.color,
                                 data.success ? AppTheme.success : AppTheme.divider))
            closeDialog(dialog)
        }

        function test_testersClosing() {
            const dialog = createTemporaryObject(testersComponent, root)
            openDialog(dialog)
            mouseClick(root, 5, 5)
            compare(dialog.visible, true, "a press outside does not close it")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
            openDialog(dialog)
            mouseClick(findChild(dialog.footer, "playerTestersCloseButton"))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(refreshes("refreshPlayerTesters"), 2, "closing asks for nothing")
        }

        // --- Debt board ----------------------------------------------------------------------

        function test_debtOpeningAndClosing() {
            fakeHarness.setLauncherValue("debtRankingsStatus", "正在读取负债排行…")
            const dialog = createTemporaryObject(debtComponent, root)
            openDialog(dialog)
            compare(fakeHarness.launcherCalls(), ["refreshDebtRankings"])
            compare(findChild(dialog.contentItem, "debtRankingsStatus").text, "正在读取负债排行…")
            compare(findChild(dialog.contentItem, "debtRankingsEmpty").visible, true)
            compare(findChild(dialog.contentItem, "debtRankingsEmpty").text, "正在读取负债排行…")

            fakeHarness.setLauncherValue("debtRankings", [
                { rank: 3, name: "<i>甲</i>", debtText: "1,234,567.5", titleEn: "Big Borrower" },
                { rank: 11, name: "乙", debtText: "10", titleZh: "不显示", titleEn: "Hidden" }])
            compare(findChild(dialog.contentItem, "debtRankingsEmpty").visible, false)
            const list = findChild(dialog.contentItem, "debtRankingList")
            const first = rowOf(list, 0)
            compare(findChild(first, "debtRowName").text, "<i>甲</i>")
            compare(findChild(first, "debtRowName").textFormat, Text.PlainText)
            compare(findChild(first, "debtRowTitle").text, "Big Borrower", "the only title shows in every language")
            verify(Qt.colorEqual(findChild(first, "debtRowRank").color, AppTheme.warning))
            const second = rowOf(list, 1)
            compare(findChild(second, "debtRowTitle").visible, false)
            verify(Qt.colorEqual(findChild(second, "debtRowRank").color, AppTheme.textMuted))

            fakeHarness.setLauncherValue("loggedIn", true)
            compare(dialog.visible, true, "a state change while signed in leaves it open")
            mouseClick(root, 5, 5)
            compare(dialog.visible, true, "a press outside does not close it")
            fakeHarness.setLauncherValue("offlineMode", true)
            tryCompare(dialog, "visible", false, eventWaitMs)

            fakeHarness.setLauncherValue("offlineMode", false)
            openDialog(dialog)
            compare(fakeHarness.launcherCalls().filter(call => call === "refreshDebtRankings").length, 2)
            fakeHarness.setLauncherValue("loggedIn", false)
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        function test_debtSize_data() {
            return [
                { tag: "900 by 700", width: 900, height: 700, w: 830, h: 640, x: 35, y: 30 },
                { tag: "1280 by 800", width: 1280, height: 800, w: 860, h: 680, x: 210, y: 60 }
            ]
        }

        function test_debtSize(data) {
            host.width = data.width
            host.height = data.height
            const dialog = createTemporaryObject(debtComponent, root)
            openDialog(dialog)
            compare(dialog.width, data.w)
            compare(dialog.height, data.h)
            compare(dialog.x, data.x)
            compare(dialog.y, data.y)
            closeDialog(dialog)
        }

        function test_debtAmountToolTip() {
            host.width = 500
            fakeHarness.setLauncherValue("debtRankings", [
                { rank: 1, name: "甲", debtText: "12,345,678,901,234,567,890,123,456,789,012,345,678.123456" },
                { rank: 2, name: "乙", debtText: "5" }])
            const dialog = createTemporaryObject(debtComponent, root)
            openDialog(dialog)
            const list = findChild(dialog.contentItem, "debtRankingList")
            const longAmount = findChild(rowOf(list, 0), "debtAmountText")
            const shortAmount = findChild(rowOf(list, 1), "debtAmountText")
            verify(longAmount.truncated)
            verify(!shortAmount.truncated)
            mouseMove(shortAmount, shortAmount.width - 2, shortAmount.height / 2)
            compare(findChild(shortAmount, "debtAmountToolTip").visible, false, "an amount that fits has no tool tip")
            mouseMove(longAmount, longAmount.width - 5, longAmount.height / 2)
            tryCompare(findChild(longAmount, "debtAmountToolTip"), "visible", true, eventWaitMs)
            compare(findChild(longAmount, "debtAmountToolTip").text, "12,345,678,901,234,567,890,123,456,789,012,345,678.123456")
            closeDialog(dialog)
        }

        // --- Community groups ------------------------------------------------------------------

        function test_builtInGroups() {
            const page = createTemporaryObject(pageComponent, root)
            const qq = findChild(page, "communityGroupsDialog")
            const wechat = findChild(page, "wechatCommunityGroupsDialog")
            compare(qq.groups.length, 1)
            compare(qq.groups[0].id, "official-main")
            verify(qq.canCopy(qq.groups[0]), "the built-in QQ group has a number")
            compare(qq.qrSource(qq.groups[0]), "qrc:/qt/qml/KestrafenLauncher/assets/qq.jpg")
            compare(wechat.groups[0].id, "official-wechat-main")
            compare(wechat.canCopy(wechat.groups[0]), false)
            compare(wechat.qrSource(wechat.groups[0]), "qrc:/qt/qml/KestrafenLauncher/assets/wx.jpg")
            compare(String(wechat.platformAccent), String(AppTheme.success))
        }

        function test_groupRules_data() {
            return [
                { tag: "own QR", group: { id: "x", number: "123", qrUrl: "https://cdn.example/qr.png" }, platform: "qq",
                  qr: "https://cdn.example/qr.png", copy: true },
                { tag: "built-in id without QR", group: { id: "official-main", number: "1" }, platform: "qq",
                  qr: "qrc:/qt/qml/KestrafenLauncher/assets/qq.jpg", copy: true },
                { tag: "other id without QR", group: { id: "other", number: "1" }, platform: "qq", qr: "", copy: true },
                { tag: "no number", group: { id: "x" }, platform: "qq", qr: "", copy: false },
                { tag: "blank number", group: { id: "x", number: "   " }, platform: "qq", qr: "", copy: false },
                { tag: "number as a JSON number", group: { id: "x", number: 123456 }, platform: "qq", qr: "", copy: true },
                { tag: "WeChat never copies", group: { id: "x", number: "wx-1" }, platform: "wechat", qr: "", copy: false }
            ]
        }

        function test_groupRules(data) {
            const page = createTemporaryObject(pageComponent, root)
            const dialog = findChild(page, data.platform === "wechat" ? "wechatCommunityGroupsDialog" : "communityGroupsDialog")
            compare(dialog.qrSource(data.group), data.qr)
            compare(dialog.canCopy(data.group), data.copy)
        }

        function test_copyFlow() {
            fakeHarness.setLauncherValue("gameDashboard", { homeContent: { communityGroups: [
                { id: "a", name: "一群", number: " 111 " }, { id: "b", name: "二群", number: "222" },
                { id: "blank", name: "空号", number: "  " }, { id: "off", name: "停用", number: "9", enabled: false }] } })
            const page = createTemporaryObject(pageComponent, root)
            const dialog = findChild(page, "communityGroupsDialog")
            compare(dialog.groups.map(group => group.id), ["a", "b", "blank"])
            const notice = findChild(page, "qqCopiedNotice")
            const timer = findChild(page, "qqCopiedTimer")
            compare(notice.visible, false)
            compare(timer.interval, 2200)

            openDialog(dialog)
            fakeHarness.clearRecords()
            const list = findChild(dialog.contentItem, "communityGroupList")
            mouseClick(findChild(rowOf(list, 0), "communityGroupCopyButton"))
            compare(fakeHarness.launcherCalls(), ["copyText:111"])
            compare(page.qqCopiedNoticeVisible, true)
            compare(page.qqCopiedValue, "111")
            compare(findChild(page, "qqCopiedNoticeText").text, "✓ QQ群号已复制  111")
            compare(dialog.visible, true, "the dialog stays open")
            // Seen over the dialog that holds the button, not under its shade.
            compare(notice.parent, dialog.parent)
            verify(notice.z > dialog.z)

            page.copyCommunityQqGroup(dialog.groups[1])
            compare(page.qqCopiedValue, "222", "the notice shows the number copied last")
            compare(timer.running, true)

            compare(findChild(rowOf(list, 2), "communityGroupCopyButton").visible, false)
            page.copyCommunityQqGroup(dialog.groups[2])
            page.copyCommunityQqGroup({ id: "none" })
            compare(fakeHarness.launcherCalls(), ["copyText:111", "copyText:222"], "a blank number copies nothing")
            compare(page.qqCopiedValue, "222")

            timer.triggered()
            compare(page.qqCopiedNoticeVisible, false)
            closeDialog(dialog)
        }

        function test_qrViewAndReturn() {
            const page = createTemporaryObject(pageComponent, root)
            const dialog = findChild(page, "communityGroupsDialog")
            openDialog(dialog)
            const list = findChild(dialog.contentItem, "communityGroupList")
            mouseClick(findChild(rowOf(list, 0), "communityGroupQrButton"))
            compare(dialog.qrMode, true)
            compare(dialog.selectedGroup.id, "official-main")
            compare(dialog.header.titleText, "查看 QQ 群二维码")
            compare(String(findChild(dialog.contentItem, "communityQrImage").source), "qrc:/qt/qml/KestrafenLauncher/assets/qq.jpg")
            compare(findChild(dialog.footer, "communityQrCopyButton").visible, true)
            mouseClick(findChild(dialog.footer, "communityQrCopyButton"))
            compare(page.qqCopiedValue, page.fallbackCommunityGroups("qq")[0].number)
            const footerButton = findChild(dialog.footer, "communityGroupsFooterButton")
            compare(footerButton.text, "返回群列表")
            mouseClick(footerButton)
            compare(dialog.qrMode, false)
            compare(footerButton.text, "关闭")

            mouseClick(findChild(rowOf(list, 0), "communityGroupQrButton"))
            compare(dialog.qrMode, true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(dialog.qrMode, false, "it always opens on the list")
            compare(Object.keys(dialog.selectedGroup).length, 0)
        }

        function test_emptyGroupList() {
            fakeHarness.setLauncherValue("gameDashboard", { homeContent: { wechatGroups: [{ id: "w", number: "wx-7", name: "" }] } })
            const page = createTemporaryObject(pageComponent, root)
            const dialog = findChild(page, "wechatCommunityGroupsDialog")
            openDialog(dialog)
            const row = rowOf(findChild(dialog.contentItem, "communityGroupList"), 0)
            compare(findChild(row, "communityGroupName").text, "微信交流群")
            compare(findChild(row, "communityGroupNumber").text, "群标识  wx-7")
            compare(findChild(row, "communityGroupCopyButton").visible, false)
            compare(findChild(row, "communityGroupQrButton").enabled, false)
            fakeHarness.setLauncherValue("gameDashboard", { homeContent: { wechatGroups: [] } })
            compare(findChild(dialog.contentItem, "communityGroupsEmpty").visible, true)
            compare(findChild(dialog.contentItem, "communityGroupsEmpty").text, "后台暂未配置可用微信群")
            closeDialog(dialog)
        }

        function test_groupDialogSize_data() {
            return [
                { tag: "800 by 600", width: 800, height: 600, w: 720, h: 530 },
                { tag: "1280 by 800", width: 1280, height: 800, w: 720, h: 620 }
            ]
        }

        function test_groupDialogSize(data) {
            const dialog = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/KestrafenLauncher/CommunityGroupsDialog.qml"), root,
                                                 { hostWindow: { width: data.width, height: data.height } })
            openDialog(dialog)
            compare(dialog.width, data.w)
            compare(dialog.height, data.h)
            compare(dialog.x, Math.round((data.width - data.w) / 2))
            compare(dialog.y, Math.round((data.height - data.h) / 2))
            closeDialog(dialog)
        }
    }
}
