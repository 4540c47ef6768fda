pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Markdown from the platform (release notes, version notes). The text comes
// from a server, so it may not make the launcher fetch anything: images and
// raw HTML are neutralised before rendering, and a clicked link opens only
// when it is a web or mail link.
Text {
    id: root

    property string markdown: ""
    property string fallbackText: "暂无更新说明"

    // Turns image syntax into a plain link (its target then goes through
    // openSafeLink like any link) and stops every "<tag", "</tag", "<!" and
    // "<?" from being read as HTML, which the renderer would otherwise parse
    // and use to load images and backgrounds. A zero-width space after "<"
    // reads the same on screen, also inside code. Autolinks stay links.
    function sanitizedMarkdown(source) {
        const text = String(source)
        const withoutImages = text.replace(/!\[/g, "[")
        return withoutImages.replace(/<(?=[A-Za-z\/!?])/g, function(match, offset, whole) {
            const rest = whole.slice(offset)
            if (/^<[A-Za-z][A-Za-z0-9+.\-]{1,31}:[^\s<>]*>/.test(rest)
                    || /^<[A-Za-z0-9.!#$%&'*+\/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-.]*)>/.test(rest))
                return "<"
            return "<\u200B"
        })
    }

    function openSafeLink(link) {
        const target = (link === undefined || link === null) ? "" : String(link).trim()
        const lower = target.toLowerCase()
        if (lower.startsWith("http://") || lower.startsWith("https://") || lower.startsWith("mailto:"))
            Qt.openUrlExternally(target)
    }

    text: sanitizedMarkdown(markdown.length > 0 ? I18n.t(markdown) : I18n.t(fallbackText))
    textFormat: Text.MarkdownText
    wrapMode: Text.WordWrap
    color: AppTheme.textSecondary
    linkColor: AppTheme.primary
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(11)
    lineHeight: 1.45
    lineHeightMode: Text.ProportionalHeight

    height: Math.ceil(contentHeight)
    Layout.minimumHeight: Math.ceil(contentHeight)
    Layout.preferredHeight: Math.ceil(contentHeight)

    onLinkActivated: link => root.openSafeLink(link)

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
