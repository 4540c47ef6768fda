pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Markdown from the platform (release notes, version notes), shown as sent in
// every language. The text comes from a server, so it may not make the
// launcher fetch anything: images and raw HTML are neutralised before
// rendering, and a clicked link opens only when it is a web or mail link.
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

    // The renderer paints Markdown links in the platform's link blue and
    // ignores linkColor, so links are handed to it as HTML anchors of our own
    // that carry the colour. Runs after sanitizing, so these anchors are the
    // only HTML in the result; their targets are escaped and still go through
    // openSafeLink when clicked. Code is left alone.
    function themedLinks(sanitized, colour) {
        const escapeAttribute = value => value.replace(/&/g, "&amp;").replace(/"/g, "&quot;")
            .replace(/</g, "&lt;").replace(/>/g, "&gt;")
        const anchor = (target, label) => "<a href=\"" + escapeAttribute(target) + "\" style=\"color:" + colour
            + "\">" + label + "</a>"
        const normalLabel = label => label.trim().replace(/\s+/g, " ").toLowerCase()

        // Link reference definitions: "[label]: target".
        const references = {}
        const definition = /^ {0,3}\[([^\[\]\n]+)\]:[ \t]*<?([^\s<>]+)>?/gm
        for (let match = definition.exec(sanitized); match; match = definition.exec(sanitized)) {
            if (references[normalLabel(match[1])] === undefined)
                references[normalLabel(match[1])] = match[2]
        }

        // An inline target after "](": "<...>" or a run with balanced
        // parentheses, then an optional title, then ")". Returns the target
        // and the index after ")", or null.
        const inlineTarget = (text, start) => {
            let i = start
            while (text[i] === " " || text[i] === "\t")
                ++i
            let target = ""
            if (text[i] === "<") {
                const close = text.indexOf(">", i)
                if (close < 0)
                    return null
                // Sanitizing put a zero-width space after this "<".
                target = text.slice(i + 1, close).replace(/^\u200B/, "")
                i = close + 1
            } else {
                let depth = 0
                const begin = i
                for (; i < text.length; ++i) {
                    const c = text[i]
                    if (c === "\\") { ++i; continue }
                    if (c === "(") ++depth
                    else if (c === ")") { if (depth === 0) break; --depth }
                    else if (c === " " || c === "\t" || c === "\n") break
                }
                target = text.slice(begin, i)
            }
            while (text[i] === " " || text[i] === "\t")
                ++i
            const quote = text[i]
            if (quote === "\"" || quote === "'" || quote === "(") {
                const end = text.indexOf(quote === "(" ? ")" : quote, i + 1)
                if (end < 0)
                    return null
                i = end + 1
                while (text[i] === " " || text[i] === "\t")
                    ++i
            }
            return text[i] === ")" ? { target: target, end: i + 1 } : null
        }

        // Autolinks and bare web addresses in plain text (never inside an
        // anchor made here, which would nest links).
        const linkAddresses = text => text
            .replace(/<((?:https?:\/\/|mailto:)[^\s<>]+)>/gi, (m, target) => anchor(target, target))
            .replace(/<([^\s<>@"\u200B]+@[^\s<>"]+)>/g, (m, address) => anchor("mailto:" + address, address))
            .replace(/(^|[^\w"'=>\/\\\-])(https?:\/\/[^\s<>"'）)\]，。；：！？、】》」』]+)/gi, (m, before, address) => {
                // Sentence punctuation after an address is not part of it.
                const target = address.replace(/[.,;:!?]+$/, "")
                return before + anchor(target, target) + address.slice(target.length)
            })

        const linkOutsideCode = segment => {
            let result = ""
            let plain = ""
            let i = 0
            const emit = html => {
                result += linkAddresses(plain) + html
                plain = ""
            }
            while (i < segment.length) {
                const open = segment.indexOf("[", i)
                if (open < 0)
                    break
                if (open > 0 && segment[open - 1] === "\\") {
                    plain += segment.slice(i, open + 1)
                    i = open + 1
                    continue
                }
                const close = segment.indexOf("]", open + 1)
                const label = close < 0 ? "" : segment.slice(open + 1, close)
                if (close < 0 || label.indexOf("[") >= 0 || label.length === 0) {
                    plain += segment.slice(i, open + 1)
                    i = open + 1
                    continue
                }
                let replaced = null
                if (segment[close + 1] === "(") {
                    const parsed = inlineTarget(segment, close + 2)
                    if (parsed)
                        replaced = { html: anchor(parsed.target, label), end: parsed.end }
                } else if (segment[close + 1] === "[") {
                    const refClose = segment.indexOf("]", close + 2)
                    if (refClose >= 0) {
                        const ref = segment.slice(close + 2, refClose)
                        const target = references[normalLabel(ref.length > 0 ? ref : label)]
                        if (target !== undefined)
                            replaced = { html: anchor(target, label), end: refClose + 1 }
                    }
                } else if (segment[close + 1] !== ":" && references[normalLabel(label)] !== undefined) {
                    replaced = { html: anchor(references[normalLabel(label)], label), end: close + 1 }
                }
                if (replaced) {
                    plain += segment.slice(i, open)
                    emit(replaced.html)
                    i = replaced.end
                } else {
                    plain += segment.slice(i, close + 1)
                    i = close + 1
                }
            }
            plain += segment.slice(i)
            emit("")
            return result
        }

        let fence = ""
        return sanitized.split("\n").map(line => {
            const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line)
            if (marker) {
                if (fence.length === 0)
                    fence = marker[1]
                else if (marker[1][0] === fence[0] && marker[1].length >= fence.length)
                    fence = ""
                return line
            }
            if (fence.length > 0 || /^ {0,3}\[[^\[\]\n]+\]:/.test(line))
                return line
            // Odd pieces between backtick runs are code spans.
            return line.split(/(`+[^`]*`+)/).map((piece, index) => index % 2 === 1 ? piece : linkOutsideCode(piece))
                .join("")
        }).join("\n")
    }

    function openSafeLink(link) {
        const target = (link === undefined || link === null) ? "" : String(link).trim()
        const lower = target.toLowerCase()
        if (lower.startsWith("http://") || lower.startsWith("https://") || lower.startsWith("mailto:"))
            Qt.openUrlExternally(target)
    }

    // The platform's Markdown is shown as sent, never through the lookup;
    // only the launcher's own fallback is translated.
    text: themedLinks(sanitizedMarkdown(markdown.length > 0 ? markdown : I18n.t(fallbackText)), String(linkColor))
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
