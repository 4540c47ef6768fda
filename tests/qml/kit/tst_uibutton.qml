import QtQuick
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 600
    height: 400

    TestCase {
        id: testCase
        name: "UiButton"
        when: windowShown

        Component {
            id: buttonComponent
            UiButton {}
        }

        Component {
            id: iconButtonComponent
            UiIconButton {}
        }

        function init() {
            fakeHarness.setTranslations("en-US", { "确定": "OK", "◴": "@", "全部删除": "Delete all" })
            i18n.setLanguage("zh-CN")
        }

        function cleanup() {
            AppTheme.fontScalePercent = 100
            AppTheme.themeId = "grid"
        }

        function makeButton(properties) {
            const button = createTemporaryObject(buttonComponent, root, properties)
            verify(button)
            return button
        }

        function test_size_data() {
            return [
                { tag: "regular caption", props: { text: "确定" }, iconOnly: false, height: 42, inset: 17, floor: 96, layoutMin: 76, pixel: 13 },
                { tag: "compact caption", props: { text: "确定", compact: true }, iconOnly: false, height: 36, inset: 13, floor: 76, layoutMin: 60, pixel: 13 },
                { tag: "regular icon only", props: { iconText: "◴" }, iconOnly: true, height: 42, inset: 9, floor: 42, layoutMin: 42, pixel: 13 },
                { tag: "compact icon only", props: { iconText: "◴", compact: true }, iconOnly: true, height: 36, inset: 6, floor: 36, layoutMin: 36, pixel: 13 },
                { tag: "regular empty", props: {}, iconOnly: false, height: 42, inset: 17, floor: 96, layoutMin: 76, pixel: 13 },
                { tag: "compact empty", props: { compact: true }, iconOnly: false, height: 36, inset: 13, floor: 76, layoutMin: 60, pixel: 13 },
                { tag: "glyph and caption", props: { text: "刷新", iconText: "◴" }, iconOnly: false, height: 42, inset: 17, floor: 96, layoutMin: 76, pixel: 13 },
                { tag: "long caption grows", props: { text: "这是一个非常非常长的按钮标题文本" }, iconOnly: false, height: 42, inset: 17, floor: 96, layoutMin: 76, pixel: 13 },
                { tag: "regular at 130", scale: 130, props: { text: "确定" }, iconOnly: false, height: 42, inset: 17, floor: 96, layoutMin: 76, pixel: 17 },
                { tag: "compact at 115", scale: 115, props: { text: "确定", compact: true }, iconOnly: false, height: 36, inset: 13, floor: 76, layoutMin: 60, pixel: 15 },
                { tag: "icon only at 130", scale: 130, props: { iconText: "◴" }, iconOnly: true, height: 42, inset: 9, floor: 42, layoutMin: 42, pixel: 17 }
            ]
        }

        function test_size(data) {
            AppTheme.fontScalePercent = data.scale === undefined ? 100 : data.scale
            const button = makeButton(data.props)
            compare(button.iconOnly, data.iconOnly)
            compare(button.implicitHeight, data.height)
            compare(button.leftPadding, data.inset)
            compare(button.rightPadding, data.inset)
            compare(button.Layout.minimumWidth, data.layoutMin)
            compare(button.font.pixelSize, data.pixel)
            compare(button.font.family, "Microsoft YaHei UI")
            compare(button.implicitWidth, Math.max(data.floor, button.contentItem.implicitWidth + 2 * data.inset))
            verify(button.implicitWidth >= data.floor)
            if (data.props.text !== undefined && data.props.text.length > 10)
                verify(button.implicitWidth > data.floor, "a long caption widens the button")
        }

        function test_iconOnlyRowKeepsSpacingBeforeEmptyCaption() {
            const button = makeButton({ iconText: "◴◴◴◴" })
            const glyph = findChild(button, "uiButtonGlyph")
            verify(glyph)
            // Layouts round their implicit size up to whole pixels.
            verify(Math.abs(button.contentItem.implicitWidth - (glyph.implicitWidth + 7)) < 1,
                   button.contentItem.implicitWidth + " vs " + glyph.implicitWidth)
            compare(glyph.font.pixelSize, button.font.pixelSize + 1)
            compare(glyph.font.weight, Font.DemiBold)
        }

        function test_overriddenHeightDrivesIconOnlyFloor() {
            const button = makeButton({ iconText: "◴", implicitHeight: 30 })
            compare(button.Layout.minimumWidth, 30)
            compare(button.implicitWidth, Math.max(30, button.contentItem.implicitWidth + 18))
        }

        function test_weight_data() {
            return [
                { tag: "primary", variant: "primary", weight: Font.DemiBold },
                { tag: "secondary", variant: "secondary", weight: Font.Medium },
                { tag: "ghost", variant: "ghost", weight: Font.Medium },
                { tag: "danger", variant: "danger", weight: Font.Medium },
                { tag: "unknown word", variant: "outline", weight: Font.Medium }
            ]
        }

        function test_weight(data) {
            compare(makeButton({ text: "确定", variant: data.variant }).font.weight, data.weight)
        }

        // Colours per variant and state, grid theme. "pressed" is pressed without
        // the pointer over the button.
        function test_look_data() {
            return [
                { tag: "primary rest", variant: "primary", state: "rest", fill: "#28D6C8", border: "#0B9292", caption: "#F5FFFF" },
                { tag: "primary hovered", variant: "primary", state: "hovered", fill: "#58E8DE", border: "#9BFFF8", caption: "#F5FFFF" },
                { tag: "primary pressed", variant: "primary", state: "pressed", fill: "#0B9292", border: "#0B9292", caption: "#F5FFFF" },
                { tag: "primary focused", variant: "primary", state: "focused", fill: "#28D6C8", border: "#58E8DE", caption: "#F5FFFF" },
                { tag: "primary disabled", variant: "primary", state: "disabled", fill: "#122631", border: "#19303B", caption: "#526A74" },
                { tag: "danger rest", variant: "danger", state: "rest", fill: "#4C2028", border: "#8E3B47", caption: "#FFDDE1" },
                { tag: "danger hovered", variant: "danger", state: "hovered", fill: "#9C3442", border: "#8E3B47", caption: "#FFDDE1" },
                { tag: "danger pressed", variant: "danger", state: "pressed", fill: "#7B2632", border: "#8E3B47", caption: "#FFDDE1" },
                { tag: "danger focused", variant: "danger", state: "focused", fill: "#4C2028", border: "#58E8DE", caption: "#FFDDE1" },
                { tag: "danger disabled", variant: "danger", state: "disabled", fill: "#122631", border: "#19303B", caption: "#526A74" },
                { tag: "ghost rest", variant: "ghost", state: "rest", fill: "transparent", border: "#28424F", caption: "#B6C6CC" },
                { tag: "ghost hovered", variant: "ghost", state: "hovered", fill: "#122632", border: "#3A6070", caption: "#F4F8F9" },
                { tag: "ghost pressed", variant: "ghost", state: "pressed", fill: "#0A1821", border: "#28424F", caption: "#B6C6CC" },
                { tag: "ghost disabled", variant: "ghost", state: "disabled", fill: "#122631", border: "#19303B", caption: "#526A74" },
                { tag: "secondary rest", variant: "secondary", state: "rest", fill: "#122631", border: "#28424F", caption: "#B6C6CC" },
                { tag: "secondary hovered", variant: "secondary", state: "hovered", fill: "#193440", border: "#3A6070", caption: "#F4F8F9" },
                { tag: "secondary pressed", variant: "secondary", state: "pressed", fill: "#0A1821", border: "#28424F", caption: "#B6C6CC" },
                { tag: "secondary focused", variant: "secondary", state: "focused", fill: "#122631", border: "#58E8DE", caption: "#B6C6CC" },
                { tag: "unknown word looks secondary", variant: "outline", state: "rest", fill: "#122631", border: "#28424F", caption: "#B6C6CC" },
                { tag: "unknown word hovered", variant: "outline", state: "hovered", fill: "#193440", border: "#3A6070", caption: "#F4F8F9" },
                { tag: "focused and hovered keeps focus border", variant: "ghost", state: "focusedHovered", fill: "#122632", border: "#58E8DE", caption: "#F4F8F9" },
                { tag: "focused and pressed keeps focus border", variant: "primary", state: "focusedPressed", fill: "#0B9292", border: "#58E8DE", caption: "#F5FFFF" }
            ]
        }

        function test_look(data) {
            const button = makeButton({ text: "确定", variant: data.variant, x: 20, y: 20 })
            mouseMove(root, root.width - 5, root.height - 5)
            if (data.state === "disabled")
                button.enabled = false
            if (data.state.startsWith("focused")) {
                button.forceActiveFocus()
                verify(button.activeFocus)
            }
            if (data.state === "hovered" || data.state === "focusedHovered") {
                mouseMove(button, button.width / 2, button.height / 2)
                tryCompare(button, "hovered", true, eventWaitMs)
            }
            if (data.state === "pressed" || data.state === "focusedPressed")
                button.down = true

            verify(Qt.colorEqual(button.fillColor, data.fill), "fill " + button.fillColor)
            verify(Qt.colorEqual(button.borderColor, data.border), "border " + button.borderColor)
            verify(Qt.colorEqual(button.captionColor, data.caption), "caption " + button.captionColor)

            // The drawn background reaches the state's colours after its short animation.
            const background = button.background
            tryVerify(() => Qt.colorEqual(background.color, data.fill), eventWaitMs, "drawn fill " + background.color)
            tryVerify(() => Qt.colorEqual(background.border.color, data.border), eventWaitMs, "drawn border " + background.border.color)
            compare(background.border.width, 1)
            verify(Qt.colorEqual(findChild(button, "uiButtonLabel").color, data.caption))

            const disabled = data.state === "disabled"
            compare(background.opacity, disabled ? 0.62 : 1)
            compare(findChild(button, "uiButtonLabel").opacity, 1, "only the background fades")
            const highlight = findChild(button, "uiButtonHighlight")
            compare(highlight.visible, data.variant === "primary" && !disabled)
            if (highlight.visible)
                compare(highlight.opacity, button.hovered ? 0.85 : 0.5)
        }

        function test_looksFollowTheme() {
            const button = makeButton({ text: "确定", variant: "primary" })
            AppTheme.themeId = "phase"
            verify(Qt.colorEqual(button.fillColor, "#FFD447"))
            tryVerify(() => Qt.colorEqual(button.background.color, "#FFD447"), eventWaitMs)
            compare(button.background.radius, 8)
        }

        // A new look fades in while the window shows, and is taken at once
        // while it is minimised: a fade nobody sees would draw the window
        // frame after frame.
        function test_noFadeOutOfSight() {
            const button = makeButton({ text: "确定" })
            const window = root.Window.window
            const border = () => button.background.border.color
            button.enabled = false
            verify(!Qt.colorEqual(border(), button.borderColor), "fades in while the window shows")
            tryVerify(() => Qt.colorEqual(border(), button.borderColor), eventWaitMs)

            window.showMinimized()
            tryVerify(() => window.visibility === Window.Minimized, 60000)
            button.enabled = true
            verify(Qt.colorEqual(border(), button.borderColor), "taken at once while minimised")
            button.enabled = false
            verify(Qt.colorEqual(border(), button.borderColor), "and back")
            window.showNormal()
            tryVerify(() => window.visibility !== Window.Minimized, 60000)
            button.enabled = true
            verify(!Qt.colorEqual(border(), button.borderColor), "fades again once shown")
            tryVerify(() => Qt.colorEqual(border(), button.borderColor), eventWaitMs)
        }

        function test_pressShrinks() {
            const button = makeButton({ text: "确定" })
            compare(button.scale, 1)
            mousePress(button)
            tryCompare(button, "scale", 0.985, eventWaitMs)
            mouseRelease(button)
            tryCompare(button, "scale", 1, eventWaitMs)
        }

        function test_captionAndGlyphAreTranslated() {
            const button = makeButton({ text: "确定", iconText: "◴", toolTipText: "全部删除" })
            const label = findChild(button, "uiButtonLabel")
            const glyph = findChild(button, "uiButtonGlyph")
            compare(label.text, "确定")
            i18n.setLanguage("en-US")
            compare(label.text, "OK")
            compare(glyph.text, "@")
            compare(button.effectiveToolTipText, "Delete all")
        }

        // Buttons are drawn unclipped, so what they draw must stay inside
        // them: a caption shrinks, then elides, within the padding.
        function test_contentStaysInside_data() {
            return [
                { tag: "long caption, narrow", text: "这是一个非常非常非常长的按钮标题文本，窄按钮放不下", iconText: "", width: 90, compact: false, scale: 100 },
                { tag: "long caption and glyph, largest fonts", text: "这是一个非常非常非常长的按钮标题文本", iconText: "→", width: 96, compact: false, scale: 130 },
                { tag: "compact, largest fonts", text: "Check for launcher updates now", iconText: "◴", width: 76, compact: true, scale: 130 },
                { tag: "glyph only, compact", text: "", iconText: "★", width: 0, compact: true, scale: 130 }
            ]
        }

        function test_contentStaysInside(data) {
            AppTheme.fontScalePercent = data.scale
            const properties = { text: data.text, iconText: data.iconText, compact: data.compact, x: 10, y: 10 }
            if (data.width > 0)
                properties.width = data.width
            const button = makeButton(properties)
            waitForRendering(button, eventWaitMs)
            compare(button.clip, false)
            for (const name of ["uiButtonLabel", "uiButtonGlyph"]) {
                const text = findChild(button, name)
                if (!text.visible || text.text.length === 0)
                    continue
                const left = text.mapToItem(button, 0, 0).x
                const top = text.mapToItem(button, 0, (text.height - text.contentHeight) / 2).y
                verify(left >= 0 && left + Math.min(text.width, text.contentWidth) <= button.width + 0.5,
                       name + " from " + left + " wide " + text.contentWidth + " in " + button.width)
                verify(text.contentWidth <= text.width + 0.5, name + " drawn wider than its place")
                verify(top >= -0.5 && top + text.contentHeight <= button.height + 0.5,
                       name + " from " + top + " high " + text.contentHeight + " in " + button.height)
            }
        }

        // Captions may be server or user text: shown as typed, never as markup.
        function test_markupIsShownAsText() {
            const markup = "<b>粗</b><img src=\"file:///etc/x.png\">这是一个会被截断并显示提示的很长的标题"
            const button = makeButton({ text: markup, width: 90, x: 10, y: 10 })
            const label = findChild(button, "uiButtonLabel")
            compare(label.textFormat, Text.PlainText)
            compare(label.text, markup)
            mouseMove(button, 20, 10)
            tryCompare(button.toolTip, "opened", true, eventWaitMs)
            compare(button.toolTip.contentItem.textFormat, Text.PlainText)
            compare(button.toolTip.contentItem.text, markup)
        }

        SignalSpy {
            id: clickSpy
            signalName: "clicked"
        }

        function test_disabledTakesNoClick() {
            const button = makeButton({ text: "确定", enabled: false })
            clickSpy.target = button
            clickSpy.clear()
            mouseClick(button)
            compare(clickSpy.count, 0)
            button.enabled = true
            mouseClick(button)
            compare(clickSpy.count, 1)
        }

        function test_tooltip_data() {
            return [
                { tag: "fitting caption: none", text: "确定", toolTip: "", width: 200, shown: false, tipText: "" },
                { tag: "explicit tooltip", text: "确定", toolTip: "全部删除", width: 200, shown: true, tipText: "全部删除" },
                { tag: "elided caption: whole caption", text: "这是一个非常非常非常长的按钮标题文本，窄按钮放不下", toolTip: "", width: 90, shown: true, tipText: "这是一个非常非常非常长的按钮标题文本，窄按钮放不下" }
            ]
        }

        function test_tooltip(data) {
            const button = makeButton({ text: data.text, toolTipText: data.toolTip, width: data.width, x: 10, y: 10 })
            const label = findChild(button, "uiButtonLabel")
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(button, "hovered", true, eventWaitMs)
            compare(button.toolTipShown, data.shown)
            if (data.shown) {
                // Made on the hover that wants it, and still waiting its delay.
                verify(button.toolTip)
                compare(button.toolTip.delay, 650)
                compare(button.toolTip.opened, false, "not at once")
                compare(button.effectiveToolTipText, data.tipText)
                tryCompare(button.toolTip, "opened", true, eventWaitMs)
                compare(button.toolTip.contentItem.text, data.tipText)
            } else {
                // A tip is made the moment the hover wants one, shown after
                // its delay: none was made for this hover.
                compare(button.toolTip, null, "no tip is made while none is wanted")
            }
            if (data.width < 100) {
                verify(label.truncated)
                compare(label.fontSizeMode, Text.HorizontalFit)
                compare(label.minimumPixelSize, AppTheme.fs(9))
                compare(label.elide, Text.ElideRight)
            }
            mouseMove(root, root.width - 2, root.height - 2)
            tryCompare(button, "hovered", false, eventWaitMs)
            compare(button.toolTipShown, false)
            if (data.shown) {
                // The tip made once stays and goes with the hover, as one made up front.
                tryCompare(button.toolTip, "visible", false, eventWaitMs)
                mouseMove(button, button.width / 2, button.height / 2)
                tryCompare(button.toolTip, "opened", true, eventWaitMs)
                compare(button.toolTip.contentItem.text, data.tipText)
                mouseMove(root, root.width - 2, root.height - 2)
                tryCompare(button.toolTip, "visible", false, eventWaitMs)
            }
        }

        // UiIconButton: fill and glyph by variant and state.
        function test_iconButtonLook_data() {
            return [
                { tag: "normal rest", variant: "normal", state: "rest", fill: "transparent", glyph: "#B6C6CC" },
                { tag: "normal hovered", variant: "normal", state: "hovered", fill: "#193440", glyph: "#F4F8F9" },
                { tag: "normal pressed", variant: "normal", state: "pressed", fill: "#0A1821", glyph: "#B6C6CC" },
                { tag: "normal disabled", variant: "normal", state: "disabled", fill: "transparent", glyph: "#526A74" },
                { tag: "danger rest", variant: "danger", state: "rest", fill: "transparent", glyph: "#B6C6CC" },
                { tag: "danger hovered", variant: "danger", state: "hovered", fill: "#A63849", glyph: "#FFFFFF" },
                { tag: "danger hovered and pressed", variant: "danger", state: "hoveredPressed", fill: "#A63849", glyph: "#FFFFFF" },
                { tag: "danger pressed from keyboard", variant: "danger", state: "pressed", fill: "#0A1821", glyph: "#B6C6CC" },
                { tag: "other word is normal", variant: "close", state: "hovered", fill: "#193440", glyph: "#F4F8F9" }
            ]
        }

        function test_iconButtonLook(data) {
            const button = createTemporaryObject(iconButtonComponent, root, { text: "×", variant: data.variant, x: 30, y: 30 })
            verify(button)
            mouseMove(root, root.width - 5, root.height - 5)
            if (data.state === "disabled")
                button.enabled = false
            if (data.state.startsWith("hovered")) {
                mouseMove(button, button.width / 2, button.height / 2)
                tryCompare(button, "hovered", true, eventWaitMs)
            }
            if (data.state.endsWith("ressed"))
                button.down = true
            verify(Qt.colorEqual(button.fillColor, data.fill), "fill " + button.fillColor)
            verify(Qt.colorEqual(button.glyphColor, data.glyph), "glyph " + button.glyphColor)
            tryVerify(() => Qt.colorEqual(button.background.color, data.fill), eventWaitMs)
            compare(button.background.border.width, 0)
            compare(button.background.radius, 7)
        }

        function test_iconButtonSizeFocusAndTooltip() {
            AppTheme.fontScalePercent = 130
            const button = createTemporaryObject(iconButtonComponent, root, { text: "—", toolTipText: "全部删除", x: 30, y: 30 })
            compare(button.implicitWidth, 36)
            compare(button.implicitHeight, 36)
            compare(button.font.pixelSize, AppTheme.fs(16))
            compare(button.contentItem.fontSizeMode, Text.Fit)
            compare(button.contentItem.minimumPixelSize, AppTheme.fs(9))
            button.forceActiveFocus()
            compare(button.background.border.width, 1)
            verify(Qt.colorEqual(button.background.border.color, AppTheme.primary))
            // Focus alone shows no tip, so none is made yet.
            compare(button.toolTip, null)
            compare(button.effectiveToolTipText, "全部删除")
            i18n.setLanguage("en-US")
            compare(button.effectiveToolTipText, "Delete all")
            mouseMove(button, 10, 10)
            verify(button.toolTip)
            compare(button.toolTip.delay, 650)
            tryCompare(button.toolTip, "opened", true, eventWaitMs)
            compare(button.toolTip.contentItem.text, "Delete all")
        }
    
        // WCAG contrast of two colours.
        function contrast(a, b) {
            const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            const luminance = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
            const x = luminance(a)
            const y = luminance(b)
            return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05)
        }

        // A busy button (its action under way, the button disabled meanwhile)
        // keeps its variant's resting fill, undimmed, and a caption that reads
        // on it, in every theme; a plain disabled button keeps the dimmed look.
        function test_busyCaptionReadsOnItsFill_data() {
            const rows = []
            for (const theme of ["grid", "graphite", "phase"]) {
                for (const variant of ["primary", "secondary", "danger", "ghost"])
                    rows.push({ tag: theme + " " + variant, theme: theme, variant: variant })
            }
            return rows
        }
        function test_busyCaptionReadsOnItsFill(data) {
            AppTheme.themeId = data.theme
            const resting = makeButton({ text: "正在打开…", variant: data.variant })
            const button = makeButton({ text: "正在打开…", variant: data.variant, enabled: false, busy: true })
            const background = findChild(button, "uiButtonBackground")
            compare(background.opacity, 1)
            verify(Qt.colorEqual(button.fillColor, resting.fillColor), button.fillColor + " vs " + resting.fillColor)
            // A ghost button has no fill of its own: its caption reads on the surface under it.
            const under = data.variant === "ghost" ? AppTheme.surface : button.fillColor
            verify(contrast(button.captionColor, under) >= 4.5,
                   data.tag + ": " + button.captionColor + " on " + under + " = " + contrast(button.captionColor, under))
            const dimmed = makeButton({ text: "正在打开…", variant: data.variant, enabled: false })
            compare(findChild(dimmed, "uiButtonBackground").opacity, 0.62)
            verify(Qt.colorEqual(dimmed.captionColor, AppTheme.textDisabled))
        }
    }
}
