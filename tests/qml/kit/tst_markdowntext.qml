import QtQuick
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 640
    height: 720

    Component {
        id: markdownComponent
        MarkdownText {
            width: 400
        }
    }

    // What the framework does with the same source when nothing guards it.
    Component {
        id: unguardedComponent
        Text {
            width: 400
            textFormat: Text.MarkdownText
            wrapMode: Text.WordWrap
        }
    }

    Component {
        id: layoutComponent
        ColumnLayout {
            width: 400
            property alias markdownItem: inLayout
            MarkdownText {
                id: inLayout
                Layout.fillWidth: true
                lineHeight: 1.37
                markdown: "第一行说明文字\n\n第二段"
            }
        }
    }

    Rectangle {
        id: tallPicture
        width: 40
        height: 300
        color: "#FF00FF"
    }

    TestCase {
        id: testCase
        name: "MarkdownText"
        when: windowShown

        property string picturePath: ""

        function initTestCase() {
            const path = fakeHarness.temporaryFilePath("tall.png")
            verify(path.length > 0)
            let saved = false
            tallPicture.grabToImage(result => { saved = result.saveToFile(path) })
            tryVerify(() => saved, eventWaitMs, "test picture written")
            picturePath = path
        }

        function init() {
            fakeHarness.setTranslations("en-US", { "暂无更新说明": "No release notes", "暂无更新详情": "No details" })
            i18n.setLanguage("zh-CN")
            fakeHarness.clearRecords()
        }

        // The anchors that carry the link colour are the only HTML the view adds.
        function withoutOwnAnchors(text) {
            return text.replace(/<a href="[^"<>]*" style="color:#[0-9a-f]{6,8}">|<\/a>/g, "")
        }

        function anchor(target, label, colour) {
            return "<a href=\"" + target + "\" style=\"color:" + (colour || "#28d6c8") + "\">" + label + "</a>"
        }

        function test_openSafeLink_data() {
            return [
                { tag: "https", link: "https://example.com/notes?id=3", opened: "https://example.com/notes?id=3" },
                { tag: "http", link: "http://example.com/", opened: "http://example.com/" },
                { tag: "capital scheme and blanks", link: "  HTTPS://Example.com/Path \n", opened: "https://example.com/Path" },
                { tag: "mailto", link: "mailto:support@example.com", opened: "mailto:support@example.com" },
                { tag: "capital mailto", link: "MAILTO:support@example.com", opened: "mailto:support@example.com" },
                { tag: "ftp", link: "ftp://example.com/file", opened: "" },
                { tag: "file", link: "file:///etc/passwd", opened: "" },
                { tag: "javascript", link: "javascript:alert(1)", opened: "" },
                { tag: "data", link: "data:text/html,<b>x</b>", opened: "" },
                { tag: "custom scheme", link: "steam://run/1", opened: "" },
                { tag: "about", link: "about:blank", opened: "" },
                { tag: "relative path", link: "notes/1.html", opened: "" },
                { tag: "absolute path", link: "/etc/passwd", opened: "" },
                { tag: "anchor", link: "#section", opened: "" },
                { tag: "web scheme without slashes", link: "https:example.com", opened: "" },
                { tag: "web scheme with one slash", link: "http:/example.com", opened: "" },
                { tag: "scheme lookalike", link: "httpsx://example.com", opened: "" },
                { tag: "empty", link: "", opened: "" },
                { tag: "blank", link: "   ", opened: "" },
                { tag: "undefined", link: undefined, opened: "" },
                { tag: "null", link: null, opened: "" }
            ]
        }

        function test_openSafeLink(data) {
            const md = createTemporaryObject(markdownComponent, root)
            md.openSafeLink(data.link)
            compare(fakeHarness.openedUrls(), data.opened.length > 0 ? [data.opened] : [])
            // Links never take the controller's path (it refuses mail links).
            verify(!fakeHarness.launcherCalls().some(call => call.startsWith("openExternalUrl")))
        }

        function test_activatedLinksGoThroughTheAllowList() {
            const md = createTemporaryObject(markdownComponent, root)
            md.linkActivated("file:///etc/passwd")
            md.linkActivated("javascript:alert(1)")
            compare(fakeHarness.openedUrls(), [])
            md.linkActivated(" https://example.com/a ")
            compare(fakeHarness.openedUrls(), ["https://example.com/a"])
        }

        function clickFirstLink(md) {
            for (let y = 1; y < md.height; y += 2) {
                for (let x = 1; x < md.width; x += 2) {
                    if (md.linkAt(x, y).length > 0) {
                        mouseClick(md, x, y)
                        return md.linkAt(x, y)
                    }
                }
            }
            return ""
        }

        function test_clickedLinks_data() {
            return [
                { tag: "inline", markdown: "详见 [公告](https://example.com/news) 。", opened: ["https://example.com/news"] },
                { tag: "inline with title", markdown: "[公告](https://example.com/n \"标题\")", opened: ["https://example.com/n"] },
                { tag: "angle target", markdown: "[公告](<https://example.com/a b>)", opened: ["https://example.com/a b"] },
                { tag: "parentheses in target", markdown: "[维基](https://example.com/wiki/A_(b))", opened: ["https://example.com/wiki/A_(b)"] },
                { tag: "ampersand in target", markdown: "[查询](https://example.com/?a=1&b=2)", opened: ["https://example.com/?a=1&b=2"] },
                { tag: "quote in target", markdown: "[引号](https://example.com/\"x)", opened: ["https://example.com/%22x"] },
                { tag: "reference", markdown: "[说明][r]\n\n[r]: https://example.com/r", opened: ["https://example.com/r"] },
                { tag: "collapsed reference", markdown: "[R][]\n\n[r]: https://example.com/r", opened: ["https://example.com/r"] },
                { tag: "shortcut reference", markdown: "[r]\n\n[r]: <https://example.com/r>", opened: ["https://example.com/r"] },
                { tag: "autolink", markdown: "见 <https://example.com/auto>", opened: ["https://example.com/auto"] },
                { tag: "mail autolink", markdown: "联系 <dev@example.com>", opened: ["mailto:dev@example.com"] },
                { tag: "mail link", markdown: "联系 [我们](mailto:dev@example.com)", opened: ["mailto:dev@example.com"] },
                { tag: "bare address", markdown: "详见 https://example.com/bare。", opened: ["https://example.com/bare"] },
                { tag: "image becomes a link", markdown: "![图](https://example.com/i.png)", opened: ["https://example.com/i.png"] },
                { tag: "file link", markdown: "打开 [文件](file:///etc/passwd)", opened: [] },
                { tag: "script link", markdown: "打开 [脚本](javascript:alert(1))", opened: [] },
                { tag: "relative link", markdown: "打开 [相对](notes/1.html)", opened: [] }
            ]
        }

        function test_clickedLinks(data) {
            const md = createTemporaryObject(markdownComponent, root, { markdown: data.markdown, x: 10, y: 10 })
            waitForRendering(md, eventWaitMs)
            verify(clickFirstLink(md).length > 0, "a link is rendered: " + md.text)
            compare(fakeHarness.openedUrls(), data.opened)
        }

        function test_shownText_data() {
            return [
                { tag: "empty shows the fallback", markdown: "", fallback: undefined, language: "zh-CN", shown: "暂无更新说明" },
                { tag: "fallback is translated", markdown: "", fallback: undefined, language: "en-US", shown: "No release notes" },
                { tag: "own fallback", markdown: "", fallback: "暂无更新详情", language: "en-US", shown: "No details" },
                { tag: "blanks are not empty", markdown: "   ", fallback: undefined, language: "en-US", shown: "   " },
                { tag: "markdown as is", markdown: "**新版本** 修复问题", fallback: undefined, language: "zh-CN", shown: "**新版本** 修复问题" }
            ]
        }

        function test_shownText(data) {
            const props = { markdown: data.markdown }
            if (data.fallback !== undefined)
                props.fallbackText = data.fallback
            const md = createTemporaryObject(markdownComponent, root, props)
            i18n.setLanguage(data.language)
            compare(md.text, data.shown)
            compare(md.textFormat, Text.MarkdownText)
        }

        // The platform's Markdown is shown as sent in every language: never
        // looked up, whole or in part, even where the pack knows it.
        function test_platformMarkdownNeverLookedUp_data() {
            return [
                { tag: "en-US", language: "en-US" },
                { tag: "ja-JP", language: "ja-JP" }
            ]
        }

        function test_platformMarkdownNeverLookedUp(data) {
            const source = "# 更新内容\n\n- 启动器自动更新更稳定\n- 问题反馈"
            fakeHarness.setTranslations(data.language, { [source]: "Translated whole", "更新内容": "Update notes" })
            i18n.setLanguage(data.language)
            fakeHarness.clearRecords()
            const md = createTemporaryObject(markdownComponent, root, { markdown: source })
            compare(md.text, source)
            compare(fakeHarness.lookups().filter(text => text.indexOf("更新") >= 0), [])
            // Marked lookups would show in brackets after the next revision.
            fakeHarness.setLanguageMarking(true)
            fakeHarness.bumpRevision()
            compare(md.text, source)
            fakeHarness.setLanguageMarking(false)
        }

        function test_looks() {
            const md = createTemporaryObject(markdownComponent, root, { markdown: "说明" })
            verify(Qt.colorEqual(md.color, AppTheme.textSecondary))
            verify(Qt.colorEqual(md.linkColor, AppTheme.primary))
            compare(md.font.pixelSize, AppTheme.fs(11))
            compare(md.lineHeight, 1.45)
            compare(md.lineHeightMode, Text.ProportionalHeight)
            compare(md.wrapMode, Text.WordWrap)
        }

        function test_heightIsWholePixelsOfContent() {
            const md = createTemporaryObject(markdownComponent, root, { markdown: "一行\n\n两行", lineHeight: 1.37 })
            compare(md.height, Math.ceil(md.contentHeight))
            compare(md.Layout.preferredHeight, Math.ceil(md.contentHeight))
            compare(md.Layout.minimumHeight, Math.ceil(md.contentHeight))
            const before = md.height
            md.markdown = "一行\n\n两行\n\n三行\n\n四行"
            verify(md.height > before)
            compare(md.height, Math.ceil(md.contentHeight))

            const column = createTemporaryObject(layoutComponent, root)
            const inLayout = column.markdownItem
            tryCompare(inLayout, "height", Math.ceil(inLayout.contentHeight), eventWaitMs)
            verify(Number.isInteger(inLayout.height))
        }

        // The server's Markdown may not make the launcher load anything: a
        // local picture would show (and prove the file exists), a remote one
        // would be fetched.
        function test_picturesAreNeverLoaded_data() {
            return [
                { tag: "markdown image", source: "前\n\n![图](file://%1)\n\n后", shownUnguarded: true },
                { tag: "reference image", source: "前 ![图][p] 后\n\n[p]: file://%1", shownUnguarded: true },
                { tag: "html image", source: "前\n\n<img src=\"file://%1\" width=\"40\" height=\"300\">\n\n后", shownUnguarded: false },
                { tag: "inline html image", source: "前 <img src=\"file://%1\"> 后", shownUnguarded: false },
                { tag: "html table background", source: "<table background=\"file://%1\" height=\"300\"><tr><td>x</td></tr></table>", shownUnguarded: false }
            ]
        }

        function test_picturesAreNeverLoaded(data) {
            const source = data.source.replace("%1", picturePath)
            // Where the unguarded renderer loads the picture, the check can see
            // it. Raw HTML is not rendered as such by this Qt version; it is
            // neutralised all the same in case a later one does.
            const md = createTemporaryObject(markdownComponent, root, { markdown: source })
            if (data.shownUnguarded) {
                // Made after the guarded text: once this one shows the
                // picture, the guarded one would show it too.
                const control = createTemporaryObject(unguardedComponent, root, { text: source })
                tryVerify(() => control.contentHeight > 250, eventWaitMs, "the unguarded text shows the picture")
            }
            waitForRendering(md, eventWaitMs)
            verify(md.contentHeight < 200, "height " + md.contentHeight)
            verify(!/<[A-Za-z\/!?]/.test(withoutOwnAnchors(md.text)), "no raw html left: " + md.text)
            verify(md.text.indexOf("![") < 0)
        }

        function test_remotePicturesAreNeverFetched() {
            const source = "![a](https://images.example.com/a.png)\n\n<img src=\"http://images.example.com/b.png\">\n\n"
                    + "![c][r]\n\n[r]: https://images.example.com/c.png"
            const md = createTemporaryObject(markdownComponent, root, { markdown: source })
            // Laid out and drawn: whatever it would fetch has been asked for.
            waitForRendering(md, eventWaitMs)
            compare(fakeHarness.networkRequests(), [])
            compare(fakeHarness.openedUrls(), [])
            verify(md.text.length > 0)
            // The unguarded renderer does fetch, so the record would show it;
            // it asks after the guarded text, and is the only one that asked.
            // One picture: Qt's own text item can read a freed picture when
            // several remote ones finish loading together.
            createTemporaryObject(unguardedComponent, root, { text: "![a](https://images.example.com/a.png)" })
            tryVerify(() => fakeHarness.networkRequests().length > 0, eventWaitMs, "the unguarded text fetches")
            compare(fakeHarness.networkRequests().length, 1)
        }

        function test_neutralisingKeepsLinksAndText() {
            const md = createTemporaryObject(markdownComponent, root, {
                markdown: "见 <https://example.com/a> 或 <dev@example.com>，3 < 5，`a<b`，[文档](https://example.com/doc)" })
            // A zero-width space after "<" reads the same, also inside code.
            compare(md.text, "见 " + anchor("https://example.com/a", "https://example.com/a") + " 或 "
                    + anchor("mailto:dev@example.com", "dev@example.com") + "，3 < 5，`a<\u200Bb`，"
                    + anchor("https://example.com/doc", "文档"))
            const tags = createTemporaryObject(markdownComponent, root, { markdown: "<b>粗</b><!-- c --><?x?><a href=\"x\">y</a>" })
            compare(tags.text, "<\u200Bb>粗<\u200B/b><\u200B!-- c --><\u200B?x?><\u200Ba href=\"x\">y<\u200B/a>")
        }

        function test_targetsAreEscaped() {
            const md = createTemporaryObject(markdownComponent, root, { markdown: "[x](https://e.com/?a=1&b=\"2\">)" })
            compare(md.text, anchor("https://e.com/?a=1&amp;b=&quot;2&quot;&gt;", "x"))
        }

        function test_linksTakeTheThemeColour_data() {
            return [
                { tag: "grid", theme: "grid", colour: "#28d6c8" },
                { tag: "graphite", theme: "graphite", colour: "#b7c0c5" },
                { tag: "phase", theme: "phase", colour: "#ffd447" }
            ]
        }

        function test_linksTakeTheThemeColour(data) {
            const md = createTemporaryObject(markdownComponent, root, {
                markdown: "见 [公告](https://example.com/n)\n\n`[代码](x)` 与 `https://c.example.com`\n\n```\n[块](y) https://b.example.com\n```" })
            AppTheme.themeId = data.theme
            compare(md.text, "见 " + anchor("https://example.com/n", "公告", data.colour)
                    + "\n\n`[代码](x)` 与 `https://c.example.com`\n\n```\n[块](y) https://b.example.com\n```")
            AppTheme.themeId = "grid"
        }
    }
}
