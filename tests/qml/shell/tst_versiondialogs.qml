import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The game's version history and one version's notes, reached the way a
// player reaches them: the footer's button in the real main window, then a
// click on an entry.
Item {
    id: root
    width: 200
    height: 200

    readonly property var sampleVersions: [
        { version: "1.8.2", title: "配电优化", time: "2025-02-11", description: "修复 **线路** 过载提示" },
        { version: "1.8.1", title: "稳定性", time: "2025-01-20", description: "- 第一行\n- 第二行" },
        { version: "1.7.0", title: "新地图", time: "2024-12-01", description: "" }
    ]

    MainWindowCase {
        name: "VersionDialogs"

        property var window: null

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setVersions(root.sampleVersions)
            window = createMain({ loggedIn: true })
            sizeWindow(window, 1024, 768)
        }

        function cleanup() {
            i18n.setLanguage("zh-CN")
            window = null
        }

        function history() { return window.dialogNamed("versionHistoryDialog") }
        function detail() { return window.dialogNamed("versionDetailDialog") }

        // Through the footer, as the player opens it.
        function openHistory() {
            const button = named(window, "footerVersionHistoryButton")
            tryVerify(function() { return button.visible && button.width > 0 }, eventWaitMs)
            mouseClick(button)
            tryCompare(history(), "opened", true, eventWaitMs)
            waitForRendering(history().contentItem, eventWaitMs)
        }

        function entries() {
            const list = history().list
            const result = []
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                result.push(list.itemAtIndex(i))
            }
            return result
        }

        function textIn(item, name) {
            return findChild(item, name).text
        }

        function openDetailOf(index) {
            openHistory()
            mouseClick(entries()[index])
            tryCompare(detail(), "opened", true, eventWaitMs)
            waitForRendering(detail().contentItem, eventWaitMs)
        }

        function test_historyListsVersionsInControllerOrder() {
            openHistory()
            const cards = entries()
            compare(cards.length, 3)
            compare(textIn(cards[0], "versionHistoryEntryTitle"), "v1.8.2 · 配电优化")
            compare(textIn(cards[1], "versionHistoryEntryTitle"), "v1.8.1 · 稳定性")
            compare(textIn(cards[2], "versionHistoryEntryTitle"), "v1.7.0 · 新地图")
            compare(textIn(cards[0], "versionHistoryEntryTime"), "2025-02-11")
            verify(cards[0].height >= 118)
            compare(cards[0].width, history().list.width)

            // A refresh while open replaces the list.
            fakeHarness.setVersions([root.sampleVersions[2]])
            tryCompare(history().list, "count", 1, eventWaitMs)
            compare(textIn(entries()[0], "versionHistoryEntryTitle"), "v1.7.0 · 新地图")

            fakeHarness.setVersions([])
            tryCompare(history().list, "count", 0, eventWaitMs)
        }

        function test_historyPreviewIsRenderedSafelyAndShort() {
            let tenLines = ""
            for (let i = 1; i <= 10; ++i)
                tenLines += "第 " + i + " 行说明\n\n"
            fakeHarness.setVersions([
                { version: "2.0", title: "长说明", time: "t", description: tenLines },
                { version: "2.1", title: "标记", time: "t", description: "<img src=\"https://example.com/x.png\"><b>粗</b> ![图](https://example.com/y.png) **收益电网券**" }
            ])
            openHistory()
            const cards = entries()
            const preview = findChild(cards[0], "versionHistoryEntryDescription")
            compare(preview.textFormat, Text.MarkdownText)
            verify(preview.contentHeight > preview.height, "ten lines are cut")
            verify(preview.height <= 3 * preview.lineStep + 1)
            verify(preview.height >= 2 * preview.lineStep)
            verify(preview.clip)
            verify(preview.y + preview.height <= cards[0].height - 13 + 1, "the preview stays inside its card")
            // Markdown is rendered, while server HTML and images stay inert.
            const markup = findChild(cards[1], "versionHistoryEntryDescription")
            compare(markup.textFormat, Text.MarkdownText)
            verify(markup.text.indexOf("<img") < 0)
            verify(markup.text.indexOf("![") < 0)
            verify(markup.text.indexOf("**收益电网券**") >= 0)
            // Laid out and drawn: whatever it would fetch has been asked for.
            waitForRendering(markup, eventWaitMs)
            compare(fakeHarness.networkRequests(), [])
        }

        // A click on an entry is the only way to a version's full notes.
        function test_clickOpensThatVersionOnTopOfHistory_data() {
            return [
                { tag: "first", index: 0, heading: "v1.8.2 · 配电优化", time: "2025-02-11", notes: "线路",
                  headerTitle: "Kestrafen · v1.8.2 更新详情" },
                { tag: "second", index: 1, heading: "v1.8.1 · 稳定性", time: "2025-01-20", notes: "第二行",
                  headerTitle: "Kestrafen · v1.8.1 更新详情" },
                { tag: "without notes", index: 2, heading: "v1.7.0 · 新地图", time: "2024-12-01", notes: "暂无更新详情",
                  headerTitle: "Kestrafen · v1.7.0 更新详情" }
            ]
        }

        function test_clickOpensThatVersionOnTopOfHistory(data) {
            openDetailOf(data.index)
            compare(window.selectedVersion.version, root.sampleVersions[data.index].version)
            compare(history().visible, true, "the history stays open underneath")
            const content = detail().contentItem
            compare(findChild(content, "versionDetailHeading").text, data.heading)
            compare(findChild(content, "versionDetailTime").text, data.time)
            const notes = findChild(content, "versionDetailNotes")
            compare(notes.textFormat, Text.MarkdownText)
            verify(notes.text.indexOf(data.notes) >= 0, notes.text)
            compare(detail().header.titleText, data.headerTitle)
            verify(detail().z >= history().z)
        }

        function test_closingTheDetailReturnsToTheHistory() {
            openDetailOf(1)
            mouseClick(detail().footer.secondaryButton)
            tryCompare(detail(), "visible", false, eventWaitMs)
            compare(history().visible, true)
            compare(window.selectedVersion.version, "1.8.1")
            // Another entry replaces the choice.
            mouseClick(entries()[0])
            tryCompare(detail(), "opened", true, eventWaitMs)
            compare(findChild(detail().contentItem, "versionDetailHeading").text, "v1.8.2 · 配电优化")
        }

        // Titles and notes are the platform's text: shown as sent in every
        // language, while the dialogs' own texts are translated.
        function test_platformTextShownAsSent() {
            fakeHarness.setVersions([{ version: "1.8.2", title: "城市运营商可与电力公司签约", time: "2025-02-11",
                                       description: "更新内容 · 启动器自动更新更稳定" }])
            fakeHarness.setTranslations("en-US", {
                "城市运营商可与电力公司签约": "City operators may sign with power companies",
                "更新内容 · 启动器自动更新更稳定": "Update notes",
                "Kestrafen · 版本历史": "Kestrafen · Version history",
                "Kestrafen · v%1 更新详情": "Kestrafen · v%1 release notes"
            })
            i18n.setLanguage("en-US")
            openDetailOf(0)
            compare(textIn(entries()[0], "versionHistoryEntryTitle"), "v1.8.2 · 城市运营商可与电力公司签约")
            verify(textIn(entries()[0], "versionHistoryEntryDescription").indexOf("更新内容 · 启动器自动更新更稳定") >= 0)
            compare(history().title, "Kestrafen · Version history")
            compare(findChild(detail().contentItem, "versionDetailHeading").text, "v1.8.2 · 城市运营商可与电力公司签约")
            verify(findChild(detail().contentItem, "versionDetailNotes").text.indexOf("更新内容 · 启动器自动更新更稳定") >= 0)
            compare(detail().title, "Kestrafen · v1.8.2 release notes")
        }

        function test_detailOfIncompleteRecord_data() {
            return [
                { tag: "no fields", record: {}, heading: "v · ", time: "", headerTitle: "Kestrafen · v 更新详情" },
                { tag: "no description", record: { version: "1.7.0", title: "新地图" }, heading: "v1.7.0 · 新地图",
                  time: "", headerTitle: "Kestrafen · v1.7.0 更新详情" },
                { tag: "null fields", record: { version: null, title: null, time: null, description: null },
                  heading: "v · ", time: "", headerTitle: "Kestrafen · v 更新详情" }
            ]
        }

        function test_detailOfIncompleteRecord(data) {
            fakeHarness.setVersions([data.record])
            openDetailOf(0)
            const content = detail().contentItem
            compare(findChild(content, "versionDetailHeading").text, data.heading)
            compare(findChild(content, "versionDetailTime").text, data.time)
            verify(findChild(content, "versionDetailNotes").text.indexOf("暂无更新详情") >= 0)
            compare(detail().header.titleText, data.headerTitle)
        }

        function test_detailNotesTakeTheFreeHeight() {
            let notes = ""
            for (let i = 0; i < 80; ++i)
                notes += "第 " + i + " 行\n\n"
            fakeHarness.setVersions([{ version: "3.0", title: "大更新", time: "2025", description: notes }])
            openDetailOf(0)
            const content = detail().contentItem
            const view = findChild(content, "versionDetailNotesView")
            const heading = findChild(content, "versionDetailHeading")
            const time = findChild(content, "versionDetailTime")
            compare(view.height, content.height - heading.height - time.height - 20)
            // The view ends at the content's foot, above the footer band.
            compare(view.mapToItem(content, 0, view.height).y, content.height)
            verify(view.contentHeight > view.height, "a long text scrolls")
        }

        function test_closeWays_data() {
            return [
                { tag: "history: header", dialog: "history", way: "header" },
                { tag: "history: footer", dialog: "history", way: "footer" },
                { tag: "history: escape", dialog: "history", way: "escape" },
                { tag: "history: press outside", dialog: "history", way: "outside" },
                { tag: "detail: header", dialog: "detail", way: "header" },
                { tag: "detail: escape", dialog: "detail", way: "escape" },
                { tag: "detail: press outside", dialog: "detail", way: "outside" }
            ]
        }

        function test_closeWays(data) {
            if (data.dialog === "history")
                openHistory()
            else
                openDetailOf(0)
            const dialog = data.dialog === "history" ? history() : detail()
            if (data.way === "header")
                mouseClick(findChild(dialog.header, "popupDialogHeaderClose"))
            else if (data.way === "footer")
                mouseClick(dialog.footer.secondaryButton)
            else if (data.way === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(window.contentItem, 4, window.height - 4)
            tryCompare(dialog, "visible", false, eventWaitMs)
            if (data.dialog === "detail")
                compare(history().visible, true, "only the detail closed")
        }

        function test_sizes_data() {
            return [
                { tag: "history", dialog: "history", width: 680, height: 560, x: 172, y: 104 },
                { tag: "detail", dialog: "detail", width: 650, height: 520, x: 187, y: 124 }
            ]
        }

        function test_sizes(data) {
            if (data.dialog === "history")
                openHistory()
            else
                openDetailOf(0)
            const dialog = data.dialog === "history" ? history() : detail()
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, data.x)
            compare(dialog.y, data.y)
            compare(dialog.modal, true)
        }
    }

    // The dialogs alone on a host smaller than any window: they never exceed
    // it less the theme's margins.
    QtObject {
        id: smallHost
        property real width: 500
        property real height: 400
    }

    Component {
        id: historyAlone
        VersionHistoryDialog { hostWindow: smallHost }
    }

    Component {
        id: detailAlone
        VersionDetailDialog { hostWindow: smallHost }
    }

    TestCase {
        name: "VersionDialogsOnASmallHost"
        when: windowShown

        function test_cappedToTheHost_data() {
            return [
                { tag: "history", component: historyAlone },
                { tag: "detail", component: detailAlone }
            ]
        }

        function test_cappedToTheHost(data) {
            const dialog = createTemporaryObject(data.component, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(dialog.width, 468)
            compare(dialog.height, 372)
            compare(dialog.x, 16)
            compare(dialog.y, 14)
        }

        function test_detailNotesKeepTheirFloor() {
            const dialog = createTemporaryObject(detailAlone, root)
            let notes = ""
            for (let i = 0; i < 80; ++i)
                notes += "第 " + i + " 行\n\n"
            dialog.version = { version: "3.0", title: "大更新", time: "2025", description: notes }
            smallHost.height = 300
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            tryCompare(findChild(dialog.contentItem, "versionDetailNotesView"), "height", 140, eventWaitMs)
            smallHost.height = 400
        }
    }
}
