import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

// The complaint ticker (its line, its refresh schedule and its motion, the
// timers driven by hand) and the rankings board (columns, height, the
// power-market modes, the other cards' rows and texts).
Item {
    id: root
    width: 1320
    height: 900

    Component {
        id: pageComponent
        LauncherHomePage {
            width: root.width
            height: root.height
        }
    }

    // A window of its own, standing for the game's.
    Component {
        id: otherWindowComponent
        Window {
            width: 120
            height: 80
            visible: true
        }
    }

    // A small popup of its own, placed in the window's coordinates.
    Component {
        id: tipComponent
        Popup {
            parent: Overlay.overlay
            width: 80
            height: 30
            closePolicy: Popup.NoAutoClose
        }
    }

    // Sized by its parent as the page's strip is, through anchors: a size
    // change of the parent reaches it from inside that change.
    Component {
        id: anchoredTickerComponent
        ComplaintTicker {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 720
        }
    }

    Component {
        id: tickerComponent
        ComplaintTicker {
            width: 600
        }
    }

    SignalSpy { id: debtSpy; signalName: "debtRankingsRequested" }

    function complaint(rank, name, count, problem) {
        return { rank: rank, name: name, player: "", count: count, complainants: 2, responseRate: 50, topProblem: problem }
    }

    TestCase {
        name: "HomeRankings"
        when: windowShown

        function init() {
            fakeHarness.resetLauncherValues()
            fakeHarness.clearRecords()
            fakeHarness.setTranslations("en-US", { "被投诉 %1 次": "%1 complaints", "北岸电网": "North Shore Grid",
                                                   "经营币": "coins" })
            i18n.setLanguage("zh-CN")
            AppTheme.fontScalePercent = 100
            fakeHarness.setLauncherValue("loggedIn", true)
            fakeHarness.setLauncherValue("complaintRankingsStatus", "正在读取 95598 投诉榜…")
        }

        function createPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            debtSpy.clear()
            debtSpy.target = page
            return page
        }

        function refreshCalls(name) {
            return fakeHarness.launcherCalls().filter(call => call === name).length
        }

        // --- Ticker line --------------------------------------------------------------

        function test_tickerText_data() {
            return [
                { tag: "loading, no rows", rows: [], status: "正在读取 95598 投诉榜…", text: "正在读取 95598 投诉榜…", hasRows: false },
                { tag: "no complaints", rows: [], status: "近 30 天暂无有效投诉记录", text: "近 30 天暂无有效投诉记录", hasRows: false },
                { tag: "offline without rows", rows: [], status: "离线模式下无法读取 95598 投诉榜", text: "离线模式下无法读取 95598 投诉榜", hasRows: false },
                { tag: "rows", status: "按近 30 天有效投诉单数排序 · 数据来自 95598 工单",
                  rows: [root.complaint(1, "北岸电网", 12, "频繁停电"), root.complaint(2, "南城供电", 3, "")],
                  text: "1. 北岸电网 · 被投诉 12 次 · 频繁停电\u3000\u3000\u30002. 南城供电 · 被投诉 3 次", hasRows: true },
                { tag: "kept rows after failure", status: "95598 投诉榜暂不可用，请稍后刷新", rows: [root.complaint(1, "北岸电网", 12, "")],
                  text: "当前显示上次成功读取的数据 · 1. 北岸电网 · 被投诉 12 次", hasRows: true },
                { tag: "kept rows when not open", status: "95598 投诉榜尚未开放，请更新服务端", rows: [root.complaint(1, "甲", 1, "")],
                  text: "当前显示上次成功读取的数据 · 1. 甲 · 被投诉 1 次", hasRows: true },
                { tag: "kept rows offline", status: "离线模式下无法读取 95598 投诉榜", rows: [root.complaint(1, "甲", 1, "")],
                  text: "当前显示上次成功读取的数据 · 1. 甲 · 被投诉 1 次", hasRows: true },
                { tag: "absent fields", status: "", rows: [{ rank: 4 }], text: "4.  · 被投诉 0 次", hasRows: true }
            ]
        }

        function test_tickerText(data) {
            fakeHarness.setLauncherValue("complaintRankings", data.rows)
            fakeHarness.setLauncherValue("complaintRankingsStatus", data.status)
            const ticker = createTemporaryObject(tickerComponent, root)
            compare(ticker.tickerText, data.text)
            compare(ticker.line.text, data.text)
            compare(ticker.line.textFormat, Text.PlainText)
            verify(Qt.colorEqual(ticker.line.color, data.hasRows ? AppTheme.textSecondary : AppTheme.textMuted))
        }

        function test_tickerTextTranslated() {
            fakeHarness.setLauncherValue("complaintRankings", [root.complaint(1, "北岸电网", 12, "")])
            const ticker = createTemporaryObject(tickerComponent, root)
            i18n.setLanguage("en-US")
            // One template with the count filled in; the company's name is not looked up.
            compare(ticker.tickerText, "1. 北岸电网 · 12 complaints")
            i18n.setLanguage("zh-CN")
        }

        // --- Refresh schedule ------------------------------------------------------------

        function test_refreshSchedule() {
            const page = createPage()
            compare(refreshCalls("refreshComplaintRankings"), 1, "once when the page is created")
            const ticker = findChild(page, "homeComplaintTicker")
            const timer = ticker.refreshTimer
            compare(timer.interval, 300000)
            compare(timer.repeat, true)
            compare(timer.running, true)
            timer.triggered()
            compare(refreshCalls("refreshComplaintRankings"), 2)

            page.visible = false
            compare(timer.running, false, "no timed refresh while the page is hidden")
            page.visible = true
            compare(timer.running, true)
            compare(refreshCalls("refreshComplaintRankings"), 2, "showing the page does not refresh by itself")
        }

        function test_popupOpensAndRefreshes() {
            fakeHarness.setLauncherValue("complaintRankings", [root.complaint(1, "北岸电网", 12, "频繁停电"),
                                                               root.complaint(4, "东郊电力", 2, "")])
            const page = createPage()
            fakeHarness.clearRecords()
            const popup = findChild(page, "complaintRankingsPopup")
            mouseClick(findChild(page, "homeComplaintTickerAction"))
            tryCompare(popup, "opened", true, eventWaitMs)
            compare(refreshCalls("refreshComplaintRankings"), 1)
            compare(popup.width, Math.min(AppTheme.sz(600), page.width - 40))
            compare(popup.height, Math.min(AppTheme.sz(560), page.height - 40))
            const list = findChild(popup.contentItem, "complaintRankingList")
            compare(list.count, 2)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false, eventWaitMs)

            mouseClick(findChild(page, "homeComplaintTicker"), 40, 10)
            tryCompare(popup, "opened", true, eventWaitMs)
            compare(refreshCalls("refreshComplaintRankings"), 2, "a tap on the strip opens it too")
            popup.close()
            tryCompare(popup, "visible", false, eventWaitMs)
        }

        function test_popupRows() {
            fakeHarness.setLauncherValue("complaintRankings", [
                { rank: 1, name: "北岸电网", player: "小李", count: 12, complainants: 5, responseRate: 80, topProblem: "频繁停电" },
                { rank: 4, name: "东郊电力", player: "东郊电力", count: 2 }])
            const page = createPage()
            const popup = findChild(page, "complaintRankingsPopup")
            popup.open()
            tryCompare(popup, "opened", true, eventWaitMs)
            const list = findChild(popup.contentItem, "complaintRankingList")
            tryVerify(() => list.itemAtIndex(1) !== null, eventWaitMs)
            const first = list.itemAtIndex(0)
            const fourth = list.itemAtIndex(1)
            compare(findChild(first, "complaintRowName").text, "北岸电网（小李）")
            compare(findChild(first, "complaintRowDetail").text, "投诉居民 5 · 答复率 80% · 主要问题：频繁停电")
            compare(findChild(first, "complaintRowCount").text, "12 次")
            verify(Qt.colorEqual(first.border.color, AppTheme.danger))
            verify(Qt.colorEqual(findChild(first, "complaintRowRank").color, AppTheme.danger))
            compare(findChild(fourth, "complaintRowName").text, "东郊电力")
            compare(findChild(fourth, "complaintRowDetail").text, "投诉居民 0 · 答复率 0%")
            verify(Qt.colorEqual(fourth.border.color, AppTheme.border))
            verify(Qt.colorEqual(findChild(fourth, "complaintRowRank").color, AppTheme.warning))
            popup.close()
            tryCompare(popup, "visible", false, eventWaitMs)
        }

        // --- Motion ------------------------------------------------------------------------

        function longBoard(count) {
            const rows = []
            for (let i = 0; i < count; ++i)
                rows.push(root.complaint(i + 1, "第" + (i + 1) + "名城市电网公司", 20 - i, "电压不稳"))
            return rows
        }

        // Where the player sees the line start, in the viewport: its picture
        // in the lane while the lane shows it, else the line itself.
        function shownX(ticker) {
            if (ticker.laneShown)
                return (ticker.laneArea.lineOrigin.x - ticker.laneArea.frameX) / ticker.laneArea.frameScale
            return ticker.line.x
        }

        // While the line moves on a platform with windows inside windows, the
        // lane paints it and the line stands still at the start under it;
        // else the line itself is where the motion has taken it.
        function checkLinePlace(ticker, what) {
            if (ticker.motionRunning && ticker.laneSupported) {
                tryVerify(() => ticker.laneShown, eventWaitMs, what + ": the lane shows the line")
                compare(ticker.line.x, 0, what + ": the line stands still under the lane")
                compare(shownX(ticker), ticker.lineTravel, what)
                const lane = ticker.laneArea
                compare(lane.text, ticker.line.text, what)
                compare(lane.font, ticker.line.font, what)
                verify(Qt.colorEqual(lane.color, ticker.line.color), what)
                verify(Qt.colorEqual(lane.background, ticker.color), what + ": the strip's own colour")
                return
            }
            compare(ticker.laneArea.visible, false, what + ": no lane")
            compare(ticker.line.x, ticker.lineTravel, what + ": the line moves itself")
        }

        function test_motionOnlyWhenOverflowing() {
            fakeHarness.setLauncherValue("complaintRankings", [root.complaint(1, "甲", 1, "")])
            const ticker = createTemporaryObject(tickerComponent, root)
            compare(ticker.motionRunning, false, "a line that fits stays still")
            compare(ticker.motion.running, false)
            compare(shownX(ticker), 0)
            checkLinePlace(ticker, "a short line")

            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            verify(ticker.line.implicitWidth > ticker.viewport.width)
            compare(ticker.motionRunning, true)
            tryCompare(ticker.motion, "running", true, eventWaitMs)
            checkLinePlace(ticker, "a long line")
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides to the left")

            ticker.width = ticker.line.implicitWidth + 600
            compare(ticker.motionRunning, false, "widening until it fits stops it")
            compare(ticker.motion.running, false)
            compare(shownX(ticker), 0)
            checkLinePlace(ticker, "widened")

            ticker.width = 600
            compare(ticker.motionRunning, true)
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "it glides again")
            ticker.visible = false
            compare(ticker.motionRunning, false, "a hidden strip stops")
            compare(ticker.motion.running, false)
            compare(shownX(ticker), 0)
            checkLinePlace(ticker, "hidden")
        }

        function test_statusNeverMoves() {
            fakeHarness.setLauncherValue("complaintRankingsStatus", "离线模式下无法读取 95598 投诉榜".repeat(10))
            const ticker = createTemporaryObject(tickerComponent, root)
            verify(ticker.line.implicitWidth > ticker.viewport.width)
            compare(ticker.motionRunning, false)
            compare(ticker.motion.running, false)
            checkLinePlace(ticker, "a long status")
        }

        function test_cycleLength_data() {
            return [
                { tag: "viewport 500, line 1500", viewport: 500, line: 1500, duration: 44000 },
                { tag: "viewport 100, line 200", viewport: 100, line: 200, duration: 8000 }
            ]
        }

        function test_cycleLength(data) {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(30))
            const ticker = createTemporaryObject(tickerComponent, root)
            compare(ticker.cycleLength(data.viewport, data.line), data.duration)
            compare(ticker.cycleDuration, ticker.cycleLength(ticker.viewport.width, ticker.line.implicitWidth))
        }

        // The motion is one declarative animation of how far the line has
        // gone: linear, from its start at the viewport's left edge to just
        // gone past it, one cycle in the cycle length, endlessly; the line
        // stands there in whole pixels.
        function test_motionIsOneLinearAnimation_data() {
            return [
                { tag: "8 rows, 600 wide", rows: 8, width: 600 },
                { tag: "30 rows, 600 wide", rows: 30, width: 600 },
                { tag: "8 rows, 300 wide", rows: 8, width: 300 },
                { tag: "1 row, 300 wide (the 8 s floor)", rows: 1, width: 300, floor: true }
            ]
        }

        function test_motionIsOneLinearAnimation(data) {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(data.rows))
            const ticker = createTemporaryObject(tickerComponent, root, { width: data.width })
            const lineWidth = ticker.line.implicitWidth
            verify(lineWidth > ticker.viewport.width)
            compare(ticker.motionRunning, true)
            const cycle = Math.max(8000, (ticker.viewport.width + lineWidth) * 22)
            if (data.floor)
                compare(cycle, 8000)
            const motion = ticker.motion
            verify(motion instanceof NumberAnimation, "a declarative animation")
            compare(motion.target, ticker)
            compare(motion.property, "travel")
            compare(motion.from, 0)
            compare(motion.to, -lineWidth)
            // Whole milliseconds are what an animation takes.
            compare(motion.duration, Math.round(cycle))
            compare(motion.easing.type, Easing.Linear)
            verify(motion.loops < 0, "endlessly: " + motion.loops)
            tryCompare(motion, "running", true, eventWaitMs)
            tryVerify(() => shownX(ticker) < 0 && shownX(ticker) > -lineWidth, eventWaitMs, "x " + shownX(ticker))
            // The line stands where the motion has taken it, in whole pixels.
            for (let i = 0; i < 3; ++i) {
                const before = shownX(ticker)
                tryVerify(() => shownX(ticker) !== before, eventWaitMs, "the line moves on")
                compare(shownX(ticker), Math.round(ticker.travel))
            }
        }

        // Out of the player's sight the line holds still: the window
        // minimised, or the game in front of it.
        function test_motionOnlyInSight() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const ticker = createTemporaryObject(tickerComponent, root)
            const window = root.Window.window
            compare(ticker.motionRunning, true)
            tryCompare(ticker.motion, "running", true, eventWaitMs)

            window.showMinimized()
            tryCompare(ticker, "motionRunning", false, 60000)
            compare(ticker.motion.running, false)
            compare(shownX(ticker), 0)
            checkLinePlace(ticker, "minimised")
            window.showNormal()
            tryCompare(ticker, "motionRunning", true, 60000)
            tryCompare(ticker.motion, "running", true, eventWaitMs)

            window.requestActivate()
            tryCompare(window, "active", true, 60000)
            fakeHarness.setLauncherValue("gameRunning", true)
            compare(ticker.motionRunning, true, "the launcher in front of its game")
            const other = otherWindowComponent.createObject(null)
            other.requestActivate()
            tryCompare(window, "active", false, 60000)
            compare(ticker.motionRunning, false, "the game in front")
            compare(ticker.motion.running, false)
            fakeHarness.setLauncherValue("gameRunning", false)
            compare(ticker.motionRunning, true)
            other.destroy()
            window.requestActivate()
            tryCompare(window, "active", true, 60000)
        }

        function test_motionPausesUnderPointer() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const ticker = createTemporaryObject(tickerComponent, root, { y: 100 })
            compare(ticker.motionRunning, true)
            compare(ticker.motionPaused, false)
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides")
            // Where the line stands at the moment the pause starts and ends.
            let pausedAt = NaN
            let resumedAt = NaN
            const note = () => {
                if (ticker.motionPaused)
                    pausedAt = shownX(ticker)
                else
                    resumedAt = shownX(ticker)
            }
            ticker.motionPausedChanged.connect(note)
            mouseMove(ticker, 20, ticker.height / 2)
            tryCompare(ticker, "motionPaused", true, eventWaitMs)
            compare(ticker.motion.running, true)
            compare(ticker.motion.paused, true, "it holds still")
            compare(shownX(ticker), pausedAt)
            mouseMove(findChild(ticker, "homeComplaintTickerAction"), 5, 5)
            compare(ticker.motionPaused, true, "the action link is part of the strip")
            mouseMove(root, 5, root.height - 5)
            tryCompare(ticker, "motionPaused", false, eventWaitMs)
            ticker.motionPausedChanged.disconnect(note)
            compare(ticker.motion.paused, false)
            compare(resumedAt, pausedAt, "it resumes from the same place")
            tryVerify(() => shownX(ticker) < pausedAt, eventWaitMs, "and glides on")
        }

        function test_newTextRestartsMotion() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const ticker = createTemporaryObject(tickerComponent, root)
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides")
            let restarts = 0
            const count = () => { if (ticker.lineTravel === 0) ++restarts }
            ticker.lineTravelChanged.connect(count)
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            compare(restarts, 0, "the same text does not restart")
            fakeHarness.setLauncherValue("complaintRankings", longBoard(9))
            compare(ticker.motionRunning, true)
            compare(shownX(ticker), 0, "new text starts over at the left edge")
            compare(ticker.motion.to, -ticker.line.implicitWidth)
            compare(ticker.motion.duration, Math.round(ticker.cycleLength(ticker.viewport.width, ticker.line.implicitWidth)))
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "and glides again")
            ticker.width = 580
            compare(ticker.motionRunning, true)
            compare(shownX(ticker), 0, "a new width starts over at the left edge")
            compare(ticker.motion.duration, Math.round(ticker.cycleLength(ticker.viewport.width, ticker.line.implicitWidth)))
            ticker.lineTravelChanged.disconnect(count)
        }

        // A resize of the window that stops or restarts the line, from inside
        // the size change of the strip's parent: the lane goes or the line
        // starts over, and the resize goes through.
        function test_resizeStopsOrRestartsTheLine_data() {
            return [
                { tag: "the line comes to fit", grow: 1400 },
                { tag: "a new width restarts the line", grow: 20 }
            ]
        }

        function test_resizeStopsOrRestartsTheLine(data) {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const before = root.width
            const ticker = createTemporaryObject(anchoredTickerComponent, root)
            const lineWidth = ticker.line.implicitWidth
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides")
            root.width = before + (data.grow > 100 ? lineWidth : data.grow)
            waitForRendering(root, eventWaitMs)
            root.width = before
            waitForRendering(root, eventWaitMs)
            root.width = before + (data.grow > 100 ? lineWidth : data.grow)
            if (data.grow > 100) {
                compare(ticker.motionRunning, false)
                compare(shownX(ticker), 0)
                waitForRendering(root, eventWaitMs)
                checkLinePlace(ticker, "come to fit")
            } else {
                compare(ticker.motionRunning, true)
                compare(shownX(ticker), 0)
                waitForRendering(root, eventWaitMs)
                checkLinePlace(ticker, "restarted")
            }
            root.width = before
            waitForRendering(root, eventWaitMs)
        }

        // The lane lies over the viewport in the overlay, cut to what of the
        // strip shows, at its scale, and follows it within the same change;
        // its window lies where the area is.
        function checkLaneOverViewport(ticker, what) {
            const overlay = ticker.laneArea.parent
            verify(overlay, what)
            const viewport = ticker.viewport
            let left = viewport.mapToItem(overlay, 0, 0).x
            let top = viewport.mapToItem(overlay, 0, 0).y
            let right = viewport.mapToItem(overlay, viewport.width, viewport.height).x
            let bottom = viewport.mapToItem(overlay, viewport.width, viewport.height).y
            // Clear of the strip's border, with a pixel to spare.
            const inset = ticker.border.width + 1
            verify(ticker.border.width >= 1, "the strip has a border")
            top = Math.max(top, ticker.mapToItem(overlay, 0, inset).y)
            bottom = Math.min(bottom, ticker.mapToItem(overlay, 0, ticker.height - inset).y)
            for (let item = viewport.parent; item; item = item.parent) {
                if (!item.clip)
                    continue
                left = Math.max(left, item.mapToItem(overlay, 0, 0).x)
                top = Math.max(top, item.mapToItem(overlay, 0, 0).y)
                right = Math.min(right, item.mapToItem(overlay, item.width, item.height).x)
                bottom = Math.min(bottom, item.mapToItem(overlay, item.width, item.height).y)
            }
            const area = ticker.laneArea
            fuzzyCompare(area.x, left, 0.01, what + ": left")
            fuzzyCompare(area.y, top, 0.01, what + ": top")
            fuzzyCompare(area.width, Math.max(0, right - left), 0.01, what + ": width")
            fuzzyCompare(area.height, Math.max(0, bottom - top), 0.01, what + ": height")
            verify(area.z < 0, "below every popup")
            const shows = area.width >= 1 && area.height >= 1
            compare(ticker.stripShown, shows, what)
            compare(area.visible, shows, what + ": shown while the strip shows")
            compare(ticker.motion.paused, !shows, what + ": held while nothing of the strip shows")
            if (!area.visible)
                return
            // The line's start stands in the lane where it stands in the strip.
            fuzzyCompare(area.frameX, viewport.mapToItem(overlay, 0, 0).x - left, 0.01, what + ": line x")
            fuzzyCompare(area.frameY, viewport.mapToItem(overlay, 0, 0).y - top, 0.01, what + ": line y")
            fuzzyCompare(area.frameScale, (viewport.mapToItem(overlay, 100, 0).x - viewport.mapToItem(overlay, 0, 0).x) / 100,
                         0.001, what + ": scale")
            compare(area.lineScale, area.frameScale, what)
            fuzzyCompare(area.lineOrigin.x, area.frameX + ticker.lineTravel * area.frameScale, 0.01, what + ": where it moved")
            fuzzyCompare(area.lineOrigin.y, area.frameY + ticker.line.y * area.frameScale, 0.01, what)
            // The lane's window lies over the area, in the window's coordinates.
            const there = area.mapToItem(null, 0, 0)
            verify(area.windowRect.x <= there.x && area.windowRect.x + 1 > there.x, what + ": window x " + area.windowRect.x)
            verify(area.windowRect.y <= there.y && area.windowRect.y + 1 > there.y, what + ": window y " + area.windowRect.y)
            verify(area.windowRect.width >= area.width && area.windowRect.width <= area.width + 2, what + ": window width")
            verify(area.windowRect.height >= area.height && area.windowRect.height <= area.height + 2, what + ": window height")
            // The lane's window never covers a pixel of the strip's border.
            verify(area.windowRect.y >= ticker.mapToItem(null, 0, ticker.border.width).y,
                   what + ": below the border's top row, window y " + area.windowRect.y)
            verify(area.windowRect.y + area.windowRect.height <= ticker.mapToItem(null, 0, ticker.height - ticker.border.width).y,
                   what + ": above the border's bottom row")
            tryCompare(area.laneWindow, "visible", true, eventWaitMs)
        }

        function test_laneOverViewportOnTheHomePage() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const page = createPage()
            page.height = 600
            const ticker = findChild(page, "homeComplaintTicker")
            if (!ticker.laneSupported)
                skip("no windows inside windows on the " + Qt.platform.pluginName + " platform")
            const scroll = findChild(page, "launcherHomeScroll")
            tryCompare(ticker.motion, "running", true, eventWaitMs)
            checkLinePlace(ticker, "first place")
            checkLaneOverViewport(ticker, "first place")

            verify(scroll.contentHeight > scroll.height)
            scroll.contentY = 200
            checkLaneOverViewport(ticker, "the page scrolled")
            scroll.contentY = scroll.contentHeight - scroll.height
            checkLaneOverViewport(ticker, "the strip scrolled out of sight")
            scroll.contentY = 0

            page.width = root.width - 200
            compare(ticker.motionRunning, true)
            checkLaneOverViewport(ticker, "the window narrower")
            page.x = 37
            checkLaneOverViewport(ticker, "the page moved")
            page.scale = 0.75
            page.transformOrigin = Item.TopLeft
            checkLaneOverViewport(ticker, "the page scaled")
        }

        // The player leaves the home page and comes back, at once or after a
        // while: the line starts over at the left edge and glides again.
        function test_glidesAgainOnReturn_data() {
            return [
                { tag: "back at once", away: 0 },
                { tag: "back after a while", away: 300 }
            ]
        }

        function test_glidesAgainOnReturn(data) {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const page = createPage()
            const ticker = findChild(page, "homeComplaintTicker")
            const window = root.Window.window
            let frames = 0
            const countFrame = () => ++frames
            window.frameSwapped.connect(countFrame)
            for (let round = 0; round < 3; ++round) {
                const what = "return " + round
                tryVerify(() => shownX(ticker) < 0, eventWaitMs, what + ": the line glides")
                page.visible = false
                compare(ticker.motionRunning, false, what)
                compare(ticker.laneArea.visible, false, what + ": no lane over the other page")
                if (data.away > 0)
                    wait(data.away)
                // The lane shows only after the window has drawn the page
                // back: before, it would lie over the other page.
                const framesAtReturn = frames
                let framesAtLane = -1
                const lane = ticker.laneArea.laneWindow
                const noteLane = () => { if (lane.visible && framesAtLane < 0) framesAtLane = frames }
                if (lane)
                    lane.visibleChanged.connect(noteLane)
                page.visible = true
                compare(ticker.motionRunning, true, what)
                compare(shownX(ticker), 0, what + ": from the left edge")
                checkLinePlace(ticker, what)
                if (lane) {
                    lane.visibleChanged.disconnect(noteLane)
                    verify(framesAtLane > framesAtReturn, what + ": the lane after a frame of the page")
                }
            }
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides after the last return")
            window.frameSwapped.disconnect(countFrame)
        }

        // Scrolled so that nothing of the strip shows, the line holds where
        // it is, and goes on from there when the strip shows again.
        function test_heldWhileScrolledAway() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const page = createPage()
            page.height = 300
            const ticker = findChild(page, "homeComplaintTicker")
            const scroll = findChild(page, "launcherHomeScroll")
            const stripTop = ticker.mapToItem(scroll.contentItem, 0, 0).y
            const stripBottom = stripTop + ticker.height
            verify(scroll.contentHeight - scroll.height > stripBottom, "room to scroll the strip away")
            scroll.contentY = stripTop
            compare(ticker.stripShown, true)
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides")
            // Far enough that the strip lies wholly above the scroll frame.
            scroll.contentY = stripBottom + 1
            compare(ticker.stripShown, false)
            compare(ticker.motionPaused, true)
            compare(ticker.motion.paused, true)
            compare(ticker.laneArea.visible, false)
            const held = shownX(ticker)
            scroll.contentY = stripTop
            compare(ticker.stripShown, true)
            compare(ticker.motion.paused, false)
            compare(shownX(ticker), held, "it goes on from where it was held")
        }

        // Anything of the overlay over the strip covers the line: it holds
        // still, and the lane (which would draw over the popup) hides.
        function test_lineHeldUnderAPopup() {
            fakeHarness.setLauncherValue("complaintRankings", longBoard(8))
            const page = createPage()
            const ticker = findChild(page, "homeComplaintTicker")
            tryVerify(() => shownX(ticker) < 0, eventWaitMs, "the line glides")
            let heldAt = NaN
            let resumedAt = NaN
            const note = () => {
                if (ticker.motionPaused)
                    heldAt = shownX(ticker)
                else
                    resumedAt = shownX(ticker)
            }
            ticker.motionPausedChanged.connect(note)

            const popup = findChild(page, "complaintRankingsPopup")
            popup.open()
            tryCompare(popup, "opened", true, eventWaitMs)
            compare(ticker.covered, true)
            compare(ticker.motionPaused, true)
            compare(ticker.motion.paused, true)
            compare(ticker.laneArea.visible, false, "no lane over the popup")
            compare(shownX(ticker), heldAt)
            popup.close()
            tryCompare(popup, "visible", false, eventWaitMs)
            compare(ticker.covered, false)
            compare(ticker.motion.paused, false)
            compare(resumedAt, heldAt, "it resumes from where it was held")
            compare(ticker.laneArea.visible, ticker.laneSupported)
            ticker.motionPausedChanged.disconnect(note)

            // A tip beside the strip leaves it moving; moved over it, it covers.
            const tip = createTemporaryObject(tipComponent, page)
            tip.open()
            tryCompare(tip, "opened", true, eventWaitMs)
            const area = ticker.laneArea
            tip.x = area.x
            tip.y = area.y + area.height + 40
            compare(ticker.covered, false)
            compare(ticker.motion.paused, false)
            tip.y = area.y + area.height - 2
            compare(ticker.covered, true, "the tip over the strip's lower edge")
            compare(ticker.motion.paused, true)
            tip.close()
            tryCompare(tip, "visible", false, eventWaitMs)
            compare(ticker.covered, false)
            compare(ticker.motion.paused, false)
        }

        // --- Rankings board ---------------------------------------------------------------

        // The width sets at most how many columns; fewer where that many would
        // cut a card's title or action (a long language, a large font).
        function test_boardColumns_data() {
            const longTitle = { "收益电网券排行榜": "Earnings Grid Voucher Rankings of the Whole Server" }
            return [
                { tag: "1400 at 100%", width: 1400, scale: 100, widthColumns: 5, columns: 5 },
                { tag: "1080 at 100%", width: 1080, scale: 100, widthColumns: 5, columns: 3 },
                { tag: "1079 at 100%", width: 1079, scale: 100, widthColumns: 3, columns: 3 },
                { tag: "800 at 100%", width: 800, scale: 100, widthColumns: 3, columns: 3 },
                { tag: "750 at 100%", width: 750, scale: 100, widthColumns: 3, columns: 2 },
                { tag: "749 at 100%", width: 749, scale: 100, widthColumns: 2, columns: 2 },
                { tag: "1800 at 130%", width: 1800, scale: 130, widthColumns: 5, columns: 5 },
                { tag: "1404 at 130%", width: 1404, scale: 130, widthColumns: 5, columns: 3 },
                { tag: "1403 at 130%", width: 1403, scale: 130, widthColumns: 3, columns: 3 },
                { tag: "974 at 130%", width: 974, scale: 130, widthColumns: 2, columns: 2 },
                { tag: "1400, a long title", width: 1400, scale: 100, widthColumns: 5, columns: 2, translations: longTitle }
            ]
        }

        function test_boardColumns(data) {
            AppTheme.fontScalePercent = data.scale
            if (data.translations) {
                fakeHarness.setTranslations("en-US", data.translations)
                fakeHarness.setCurrentLanguage("en-US")
                fakeHarness.bumpRevision()
            }
            const page = createPage()
            page.width = data.width + 28
            const board = findChild(page, "homeRankingCards")
            board.scrollWidth = data.width
            compare(board.widthColumns, data.widthColumns)
            compare(board.columns, data.columns)
            const rows = Math.ceil(5 / data.columns)
            compare(board.rowCount, rows)
            const rowHeight = Math.max(AppTheme.sz(178), board.rowHeight)
            compare(board.rowHeight, rowHeight)
            compare(board.boardHeight, rows * rowHeight + (rows - 1) * 10)
            tryVerify(() => Math.abs(board.height - board.boardHeight) < 0.5, eventWaitMs, "board " + board.height)
            waitForRendering(page, eventWaitMs)
            for (const header of ["ranking", "authors", "vouchers", "knowledge", "debt"]) {
                verify(!findChild(page, "homeHeader_" + header + "Title").truncated, header + " title cut")
                verify(findChild(page, "homeHeader_" + header + "Action").width
                       >= findChild(page, "homeHeader_" + header + "Action").implicitWidth - 0.5, header + " action cut")
            }
            AppTheme.fontScalePercent = 100
            if (data.translations) {
                fakeHarness.setCurrentLanguage("zh-CN")
                fakeHarness.bumpRevision()
            }
        }

        function test_boardRowHeightFollowsDebtCard() {
            const page = createPage()
            const board = findChild(page, "homeRankingCards")
            compare(board.rowHeight, 178, "empty cards need less than the floor")
            const rows = []
            for (let i = 0; i < 3; ++i)
                rows.push({ rank: i + 1, name: "玩家" + i, debtText: "1,000", titleZh: "头衔", titleEn: "Title" })
            fakeHarness.setLauncherValue("debtRankings", rows)
            AppTheme.fontScalePercent = 130
            verify(board.rowHeight >= AppTheme.sz(178))
            // Whatever the scale, the debt card's rows fit their row.
            verify(board.rowHeight >= board.debtContentHeight + 30)
            const debtCard = findChild(page, "homeDebtCard")
            tryVerify(() => debtCard.height >= board.debtContentHeight + 30 - 0.5, eventWaitMs)
            AppTheme.fontScalePercent = 100
        }

        function test_powerModes() {
            fakeHarness.setLauncherValue("powerSellerRankingsStatus", "正在读取供电公司售电排行…")
            fakeHarness.setLauncherValue("loadPlayerRankingsStatus", "正在读取城市经营排行…")
            fakeHarness.setLauncherValue("powerIncomeRankings", [
                { rank: 1, name: "北岸电网", settledIncome: "1234567" }, { name: "", settledIncome: 1234567.5 },
                { rank: 3, name: "丙", settledIncome: "" }, { rank: 4, name: "丁", settledIncome: 1 }])
            const page = createPage()
            compare(page.rankingMode, 2)
            const card = findChild(page, "homePowerRankingsCard")
            compare(findChild(card, "homeRankingStatus").text, "正在读取供电公司售电排行…")
            compare(findChild(card, "homeRankingEmpty").visible, false)
            const row0 = findChild(card, "homeRankingRow0")
            compare(findChild(row0, "rankingRowValue").text, "1,234,567 经营币")
            verify(Qt.colorEqual(findChild(row0, "rankingRowValue").color, AppTheme.warning))
            const row1 = findChild(card, "homeRankingRow1")
            compare(findChild(row1, "rankingRowRank").text, "2", "position when the rank is missing")
            compare(findChild(row1, "rankingRowName").text, "供电公司")
            compare(findChild(row1, "rankingRowValue").text, "1,234,567.5 经营币")
            verify(Qt.colorEqual(findChild(row1, "rankingRowValue").color, AppTheme.textMuted))
            compare(findChild(findChild(card, "homeRankingRow2"), "rankingRowValue").text, "0 经营币")
            compare(findChild(card, "homeRankingRow3"), null, "three rows at most")

            const profitButton = findChild(card, "homeRankingMetric4")
            verify(Qt.colorEqual(profitButton.background.border.color, AppTheme.divider))
            mouseClick(profitButton)
            compare(page.rankingMode, 4)
            verify(Qt.colorEqual(profitButton.background.border.color, AppTheme.primary))
            compare(findChild(card, "homeRankingStatus").text, "正在读取城市经营排行…")
            compare(findChild(card, "homeRankingEmpty").visible, true)
            compare(findChild(card, "homeRankingEmpty").text, "暂无符合门槛的城市经营结算数据")
            mouseClick(findChild(card, "homeRankingMetric2"))
            compare(page.rankingMode, 2)
        }

        function test_rankingValues_data() {
            return [
                { tag: "energy", mode: 1, row: { settledDeliveredKwh: 1234567 }, value: "1,234,567 kWh" },
                { tag: "energy missing", mode: 1, row: {}, value: "0 kWh" },
                { tag: "income", mode: 2, row: { settledIncome: 1234567 }, value: "1,234,567 经营币" },
                { tag: "score missing", mode: 3, row: {}, value: "0 分" },
                { tag: "negative profit", mode: 4, row: { netProfit: -12345 }, value: "-12,345 经营币" },
                { tag: "efficiency", mode: 5, row: { effectiveEnergyRate: 92.46 }, value: "92.5%" },
                { tag: "efficiency missing", mode: 5, row: {}, value: "0.0%" },
                { tag: "efficiency as text", mode: 5, row: { effectiveEnergyRate: "7.25" }, value: "7.3%" },
                { tag: "unknown mode", mode: 9, row: { netProfit: 1 }, value: "" }
            ]
        }

        function test_rankingValues(data) {
            const page = createPage()
            page.rankingMode = data.mode
            compare(page.activeRankingValue(data.row), data.value)
            compare(page.activeRankingNameFallback(), data.mode >= 3 ? "城市经营者" : "供电公司")
            if (data.mode === 9)
                compare(page.activeRankings(), [])
        }

        function test_authorAndVoucherCards() {
            fakeHarness.setLauncherValue("authorRankings", [
                { playerName: "星河", likeCount: 12, ratingCount: 0, average: 9 },
                { playerName: "", likeCount: "5", ratingCount: "3", average: 8.46 }])
            fakeHarness.setLauncherValue("rankingsStatus", "正在读取收益电网券排行…")
            const page = createPage()
            const first = findChild(page, "homeAuthorRow0")
            compare(findChild(first, "authorRowDetail").text, "12 人点赞")
            const second = findChild(page, "homeAuthorRow1")
            compare(findChild(second, "authorRowName").text, "玩家")
            compare(findChild(second, "authorRowDetail").text, "5 人点赞 · 8.5/10")
            compare(findChild(page, "homeAuthorEmpty").visible, false)
            compare(findChild(page, "homeVoucherEmpty").text, "正在读取收益电网券排行…")

            fakeHarness.setLauncherValue("rankings", [{ rank: 0, name: "", balance: 1234567 }, { rank: 2, name: "乙", balanceText: "5,000.5" }])
            compare(findChild(page, "homeVoucherEmpty").visible, false)
            const voucher0 = findChild(page, "homeVoucherRow0")
            compare(findChild(voucher0, "voucherRowName").text, "玩家")
            compare(findChild(voucher0, "voucherRowAmount").text, "1,234,567 收益电网券")
            compare(findChild(findChild(page, "homeVoucherRow1"), "voucherRowAmount").text, "5,000.5 收益电网券")
            // After an amount the voucher name is a unit with a key of its own,
            // so a language can word it apart from the wallet's title.
            fakeHarness.setTranslations("en-US", { "收益电网券": "Earnings Grid Vouchers",
                                                   "%1 收益电网券": "%1 earnings grid vouchers" })
            i18n.setLanguage("en-US")
            compare(findChild(voucher0, "voucherRowAmount").text, "1,234,567 earnings grid vouchers")
            compare(findChild(findChild(page, "homeVoucherRow1"), "voucherRowAmount").text,
                    "5,000.5 earnings grid vouchers")
            i18n.setLanguage("zh-CN")
            mouseClick(findChild(page, "homeHeader_authorsAction"))
            mouseClick(findChild(page, "homeHeader_vouchersAction"))
            mouseClick(findChild(page, "homeHeader_rankingAction"))
            compare(fakeHarness.launcherCalls().filter(call => call.startsWith("openRankingWebsite")),
                    ["openRankingWebsite:true", "openRankingWebsite:false", "openRankingWebsite:false"])
        }

        function test_knowledgeCard() {
            const page = createPage()
            compare(findChild(page, "homeKnowledgeEmpty").visible, true)
            fakeHarness.setLauncherValue("quizLeaderboard", [{ name: "学霸", knowledgePoints: 12345 }, { name: "二号" }])
            compare(findChild(page, "homeKnowledgeEmpty").visible, false)
            compare(findChild(findChild(page, "homeKnowledgeRow0"), "knowledgeRowPoints").text, "12,345")
            compare(findChild(findChild(page, "homeKnowledgeRow1"), "knowledgeRowPoints").text, "0")
            const dialog = findChild(page, "knowledgeLeaderboardDialog")
            fakeHarness.clearRecords()
            mouseClick(findChild(page, "homeHeader_knowledgeAction"))
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(fakeHarness.launcherCalls(), ["refreshQuizLeaderboard:20"])
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
        }

        function test_debtCard() {
            fakeHarness.setLauncherValue("debtRankingsStatus", "正在读取负债排行…")
            const page = createPage()
            compare(findChild(page, "homeDebtEmpty").text, "正在读取负债排行…")
            fakeHarness.setLauncherValue("debtRankings", [
                { rank: 1, name: "<b>负债王</b>", debtText: "123,456,789,012,345,678.123456", titleZh: "首席欠款官", titleEn: "Chief Debtor" },
                { rank: 11, name: "十一", debtText: "10", titleZh: "不显示" }])
            const row0 = findChild(page, "homeDebtRow0")
            compare(findChild(row0, "debtCardName").text, "<b>负债王</b>")
            compare(findChild(row0, "debtCardName").textFormat, Text.PlainText)
            compare(findChild(row0, "debtCardTitle").text, "首席欠款官")
            compare(findChild(findChild(page, "homeDebtRow1"), "debtCardTitle").visible, false)
            i18n.setLanguage("en-US")
            compare(findChild(row0, "debtCardTitle").text, "Chief Debtor")
            i18n.setLanguage("zh-CN")
            const amount = findChild(row0, "debtCardAmount")
            verify(amount.width <= amount.cap + 0.5)
            mouseClick(findChild(page, "homeHeader_debtAction"))
            mouseClick(findChild(page, "homeDebtCard"), 20, findChild(page, "homeDebtCard").height - 10)
            compare(debtSpy.count, 2)
        }
    }
}
