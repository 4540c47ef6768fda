import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 1100
    height: 800

    QtObject {
        id: host
        property real width: 1024
        property real height: 768
        property var selectedVersion: ({})
    }

    // Wired as the main window wires them: the history reports the chosen
    // record, the window keeps it and opens the detail on top.
    Component {
        id: pairComponent
        Item {
            property alias history: history
            property alias detail: detail
            VersionHistoryDialog {
                id: history
                hostWindow: host
                onVersionSelected: version => {
                    host.selectedVersion = version
                    detail.open()
                }
            }
            VersionDetailDialog {
                id: detail
                hostWindow: host
                version: host.selectedVersion
            }
        }
    }

    readonly property var sampleVersions: [
        { version: "1.8.2", title: "配电优化", time: "2025-02-11", description: "修复 **线路** 过载提示" },
        { version: "1.8.1", title: "稳定性", time: "2025-01-20", description: "- 第一行\n- 第二行" },
        { version: "1.7.0", title: "新地图", time: "2024-12-01", description: "" }
    ]

    TestCase {
        id: testCase
        name: "VersionDialogs"
        when: windowShown

        property var pair: null

        function init() {
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            host.selectedVersion = ({})
            host.width = 1024
            host.height = 768
            fakeHarness.setVersions(root.sampleVersions)
            pair = createTemporaryObject(pairComponent, root)
        }

        function cleanup() {
            if (pair) {
                pair.detail.close()
                pair.history.close()
            }
            pair = null
        }

        function openHistory() {
            pair.history.open()
            tryCompare(pair.history, "opened", true)
            waitForRendering(pair.history.contentItem)
        }

        function entries() {
            const list = pair.history.list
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

        function test_historyListsVersionsInControllerOrder() {
            openHistory()
            const cards = entries()
            compare(cards.length, 3)
            compare(textIn(cards[0], "versionHistoryEntryTitle"), "v1.8.2 · 配电优化")
            compare(textIn(cards[1], "versionHistoryEntryTitle"), "v1.8.1 · 稳定性")
            compare(textIn(cards[2], "versionHistoryEntryTitle"), "v1.7.0 · 新地图")
            compare(textIn(cards[0], "versionHistoryEntryTime"), "2025-02-11")
            verify(cards[0].height >= 118)
            compare(cards[0].width, pair.history.list.width)

            // A refresh while open replaces the list.
            fakeHarness.setVersions([root.sampleVersions[2]])
            tryCompare(pair.history.list, "count", 1)
            compare(textIn(entries()[0], "versionHistoryEntryTitle"), "v1.7.0 · 新地图")

            fakeHarness.setVersions([])
            tryCompare(pair.history.list, "count", 0)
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
            wait(100)
            compare(fakeHarness.networkRequests(), [])
        }

        function test_titleTranslatedInHistoryButNotInDetail() {
            fakeHarness.setTranslations("en-US", {
                "配电优化": "Distribution tuning",
                "Kestrafen · 版本历史": "Kestrafen · Version history",
                "Kestrafen · v1.8.2 更新详情": "Kestrafen · v1.8.2 release notes"
            })
            i18n.setLanguage("en-US")
            openHistory()
            compare(textIn(entries()[0], "versionHistoryEntryTitle"), "v1.8.2 · Distribution tuning")
            compare(pair.history.title, "Kestrafen · Version history")
            mouseClick(entries()[0])
            tryCompare(pair.detail, "opened", true)
            compare(findChild(pair.detail.contentItem, "versionDetailHeading").text, "v1.8.2 · 配电优化")
            compare(pair.detail.title, "Kestrafen · v1.8.2 release notes")
        }

        function test_clickOpensDetailOnTopOfHistory() {
            openHistory()
            mouseClick(entries()[1])
            tryCompare(pair.detail, "opened", true)
            compare(host.selectedVersion.version, "1.8.1")
            compare(pair.history.visible, true, "the history stays open underneath")
            const detail = pair.detail.contentItem
            compare(findChild(detail, "versionDetailHeading").text, "v1.8.1 · 稳定性")
            compare(findChild(detail, "versionDetailTime").text, "2025-01-20")
            const notes = findChild(detail, "versionDetailNotes")
            compare(notes.textFormat, Text.MarkdownText)
            verify(notes.text.indexOf("第二行") >= 0)

            // Closing the detail returns to the history; the choice is kept.
            mouseClick(pair.detail.footer.secondaryButton)
            tryCompare(pair.detail, "visible", false)
            compare(pair.history.visible, true)
            compare(host.selectedVersion.version, "1.8.1")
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
            host.selectedVersion = data.record
            pair.detail.open()
            tryCompare(pair.detail, "opened", true)
            const detail = pair.detail.contentItem
            compare(findChild(detail, "versionDetailHeading").text, data.heading)
            compare(findChild(detail, "versionDetailTime").text, data.time)
            verify(findChild(detail, "versionDetailNotes").text.indexOf("暂无更新详情") >= 0)
            compare(pair.detail.header.titleText, data.headerTitle)
        }

        function test_detailNotesTakeTheFreeHeight() {
            let notes = ""
            for (let i = 0; i < 80; ++i)
                notes += "第 " + i + " 行\n\n"
            host.selectedVersion = { version: "3.0", title: "大更新", time: "2025", description: notes }
            pair.detail.open()
            tryCompare(pair.detail, "opened", true)
            waitForRendering(pair.detail.contentItem)
            const view = findChild(pair.detail.contentItem, "versionDetailNotesView")
            const heading = findChild(pair.detail.contentItem, "versionDetailHeading")
            const time = findChild(pair.detail.contentItem, "versionDetailTime")
            const content = pair.detail.contentItem
            compare(view.height, content.height - heading.height - time.height - 20)
            // The view ends at the content's foot, above the footer band.
            compare(view.mapToItem(content, 0, view.height).y, content.height)
            verify(view.contentHeight > view.height, "a long text scrolls")

            // In a low window the view keeps its floor.
            host.height = 300
            tryCompare(view, "height", 140)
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
            const dialog = pair[data.dialog]
            dialog.open()
            tryCompare(dialog, "opened", true)
            waitForRendering(dialog.contentItem)
            if (data.way === "header")
                mouseClick(findChild(dialog.header, "popupDialogHeaderClose"))
            else if (data.way === "footer")
                mouseClick(dialog.footer.secondaryButton)
            else if (data.way === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(root, 4, 4)
            tryCompare(dialog, "visible", false)
        }

        function test_sizes_data() {
            return [
                { tag: "history", dialog: "history", width: 680, height: 560, x: 172, y: 104 },
                { tag: "detail", dialog: "detail", width: 650, height: 520, x: 187, y: 124 }
            ]
        }

        function test_sizes(data) {
            const dialog = pair[data.dialog]
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.width, data.width)
            compare(dialog.height, data.height)
            compare(dialog.x, data.x)
            compare(dialog.y, data.y)
            compare(dialog.modal, true)
            host.width = 500
            host.height = 400
            compare(dialog.width, 468)
            compare(dialog.height, 372)
            compare(dialog.x, 16)
            compare(dialog.y, 14)
        }
    }
}
