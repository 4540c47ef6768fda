import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 640
    height: 480

    Component {
        id: fieldComponent
        UiTextField {}
    }

    Component {
        id: comboComponent
        UiComboBox {}
    }

    Component {
        id: checkComponent
        UiCheckBox {}
    }

    Component {
        id: listModelComponent
        ListModel {
            ListElement { name: "开始游戏"; key: "a" }
            ListElement { name: "设置"; key: "b" }
        }
    }

    Component {
        id: scrollComponent
        Flickable {
            width: 200
            height: 300
            contentWidth: 200
            ScrollBar.vertical: UiScrollBar {}
        }
    }

    SignalSpy {
        id: spy
    }

    TestCase {
        id: testCase
        name: "Inputs"
        when: windowShown

        function init() {
            fakeHarness.setTranslations("en-US", {
                "显示": "Show", "⌕": "S", "开始游戏": "Play", "设置": "Settings",
                "✓": "v", "记住密码": "Remember password", "1280 × 720": "1280 by 720"
            })
            i18n.setLanguage("zh-CN")
            spy.target = null
            spy.signalName = ""
            spy.clear()
        }

        function cleanup() {
            AppTheme.fontScalePercent = 100
            mouseMove(root, root.width - 1, root.height - 1)
        }

        // UiTextField

        function test_fieldGeometry_data() {
            return [
                { tag: "plain", props: {}, left: 14, trailing: false },
                { tag: "leading glyph", props: { leadingText: "⌕" }, left: 43, trailing: false },
                { tag: "trailing action", props: { trailingText: "显示" }, left: 14, trailing: true },
                { tag: "both", props: { leadingText: "⌕", trailingText: "隐藏" }, left: 43, trailing: true }
            ]
        }

        function test_fieldGeometry(data) {
            const field = createTemporaryObject(fieldComponent, root, data.props)
            compare(field.implicitHeight, 48)
            compare(field.leftPadding, data.left)
            compare(field.topPadding, 0)
            compare(field.bottomPadding, 0)
            compare(field.font.pixelSize, AppTheme.fs(13))
            compare(field.font.family, "Microsoft YaHei UI")
            const button = field.children.find(child => child instanceof ToolButton)
            verify(button)
            compare(button.visible, data.trailing)
            // The text always ends 1 px before the action.
            compare(field.rightPadding, data.trailing ? button.width + 1 : 14)
            if (data.trailing) {
                compare(button.height, field.height)
                compare(button.x + button.width, field.width)
                compare(button.focusPolicy, Qt.NoFocus)
            }
        }

        function test_trailingWidthBounds_data() {
            return [
                { tag: "short caption gets the minimum", caption: "x", expected: 42 },
                { tag: "very long caption gets the maximum", caption: "这是一个特别特别长的操作标题", expected: 96 },
                { tag: "medium caption follows its width", caption: "显示密码", expected: -1 }
            ]
        }

        function test_trailingWidthBounds(data) {
            const field = createTemporaryObject(fieldComponent, root, { trailingText: data.caption, width: 300 })
            const button = field.children.find(child => child instanceof ToolButton)
            const label = button.contentItem
            if (data.expected > 0)
                compare(button.width, data.expected)
            else
                compare(button.width, Math.max(42, Math.min(96, label.implicitWidth + 14)))
            verify(button.width >= 42 && button.width <= 96)
            compare(label.fontSizeMode, Text.HorizontalFit)
            compare(label.minimumPixelSize, AppTheme.fs(9))
            compare(label.elide, Text.ElideRight)
            if (data.expected === 96)
                verify(label.truncated, "what does not fit is elided")
        }

        function test_trailingObjectName() {
            const named = createTemporaryObject(fieldComponent, root, { objectName: "passwordField", trailingText: "显示" })
            verify(findChild(named, "passwordFieldTrailingButton"))
            const unnamed = createTemporaryObject(fieldComponent, root, { trailingText: "显示" })
            compare(unnamed.children.find(child => child instanceof ToolButton).objectName, "")
        }

        function test_trailingActionKeepsFocus() {
            const other = createTemporaryObject(fieldComponent, root, { x: 0, y: 100, width: 300 })
            const field = createTemporaryObject(fieldComponent, root, { objectName: "pw", trailingText: "显示", x: 0, y: 0, width: 300 })
            spy.target = field
            spy.signalName = "trailingClicked"
            const button = findChild(field, "pwTrailingButton")

            field.forceActiveFocus()
            field.text = "secret"
            field.cursorPosition = 3
            mouseClick(button)
            compare(spy.count, 1)
            verify(field.activeFocus, "the caret stays in the field")
            compare(field.cursorPosition, 3)

            // Clicking the action of an unfocused field does not pull focus either.
            other.forceActiveFocus()
            mouseClick(button)
            compare(spy.count, 2)
            verify(other.activeFocus)
        }

        function test_fieldLook_data() {
            return [
                { tag: "rest", focused: false, hovered: false, invalid: false, border: "#28424F", fill: "#07151E", bar: false, glyph: "#8299A3" },
                { tag: "hovered", focused: false, hovered: true, invalid: false, border: "#3A6070", fill: "#07151E", bar: false, glyph: "#8299A3" },
                { tag: "focused", focused: true, hovered: false, invalid: false, border: "#28D6C8", fill: "#0A1821", bar: true, glyph: "#28D6C8" },
                { tag: "invalid", focused: false, hovered: true, invalid: true, border: "#F06472", fill: "#07151E", bar: false, glyph: "#8299A3" },
                { tag: "focused and invalid", focused: true, hovered: false, invalid: true, border: "#F06472", fill: "#0A1821", bar: true, glyph: "#28D6C8" }
            ]
        }

        function test_fieldLook(data) {
            const field = createTemporaryObject(fieldComponent, root, { leadingText: "⌕", invalid: data.invalid, x: 10, y: 10, width: 300 })
            if (data.focused)
                field.forceActiveFocus()
            if (data.hovered) {
                mouseMove(field, 100, 20)
                tryCompare(field, "hovered", true, eventWaitMs)
            }
            const background = field.background
            tryVerify(() => Qt.colorEqual(background.border.color, data.border), eventWaitMs, "border " + background.border.color)
            tryVerify(() => Qt.colorEqual(background.color, data.fill), eventWaitMs, "fill " + background.color)
            compare(background.radius, AppTheme.radius)
            const bar = findChild(field, "uiTextFieldFocusBar")
            compare(bar.visible, data.bar)
            if (data.bar) {
                compare(bar.height, 2)
                verify(Qt.colorEqual(bar.color, "#28D6C8"))
                compare(bar.width, background.width - 2 * AppTheme.radius)
            }
            verify(Qt.colorEqual(findChild(field, "uiTextFieldLeading").color, data.glyph))
        }

        function test_enteredTextIsNeverTranslated() {
            const field = createTemporaryObject(fieldComponent, root, { leadingText: "⌕", trailingText: "显示", placeholderText: "设置" })
            i18n.setLanguage("en-US")
            field.text = "开始游戏"
            compare(field.text, "开始游戏")
            compare(field.displayText, "开始游戏")
            compare(field.placeholderText, "设置", "callers translate the placeholder themselves")
            compare(findChild(field, "uiTextFieldLeading").text, "S")
            compare(field.children.find(child => child instanceof ToolButton).text, "Show")
        }

        // UiComboBox

        function test_comboGeometry() {
            const box = createTemporaryObject(comboComponent, root, { model: ["开始游戏", "设置"] })
            compare(box.implicitWidth, 128)
            compare(box.implicitHeight, 40)
            compare(box.leftPadding, 13)
            compare(box.rightPadding, 36)
            compare(box.font.pixelSize, AppTheme.fs(12))
            compare(box.font.family, "Microsoft YaHei UI")
            compare(box.indicator.x, box.width - box.indicator.width - 14)
            compare(box.contentItem.rightPadding, box.indicator.width + box.spacing)
        }

        // A layout may size the box by its widest entry, as shown in the current language.
        function test_widestEntryWidth_data() {
            return [
                { tag: "strings", model: "strings", role: "" },
                { tag: "objects by role", model: "objects", role: "name" },
                { tag: "list model by role", model: "listModel", role: "name" }
            ]
        }

        function test_widestEntryWidth(data) {
            let model
            if (data.model === "strings")
                model = ["设置", "开始游戏"]
            else if (data.model === "objects")
                model = [{ name: "设置" }, { name: "开始游戏" }]
            else
                model = createTemporaryObject(listModelComponent, root)
            const box = createTemporaryObject(comboComponent, root, { model: model, textRole: data.role })
            const metrics = Qt.createQmlObject("import QtQuick; FontMetrics {}", box)
            metrics.font = box.font
            const chrome = box.leftPadding + box.rightPadding + box.indicator.width + box.spacing
            i18n.setLanguage("en-US")
            const english = Math.max(metrics.advanceWidth("Play"), metrics.advanceWidth("Settings"))
            verify(box.widestEntryWidth >= english + chrome, box.widestEntryWidth + " < " + (english + chrome))
            verify(box.widestEntryWidth <= english + chrome + 4)
            i18n.setLanguage("zh-CN")
            const chinese = Math.max(metrics.advanceWidth("设置"), metrics.advanceWidth("开始游戏"))
            verify(box.widestEntryWidth >= chinese + chrome)
            verify(box.widestEntryWidth <= chinese + chrome + 4)
        }

        function openedEntries(box) {
            box.popup.open()
            tryCompare(box.popup, "opened", true, eventWaitMs)
            const list = box.popup.contentItem
            const entries = []
            for (let i = 0; i < box.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                tryVerify(() => list.itemAtIndex(i) !== null, eventWaitMs, "entry " + i)
                entries.push(list.itemAtIndex(i))
            }
            return entries
        }

        function test_entryTexts_data() {
            return [
                { tag: "strings translated", model: "strings", translate: true, display: "Play", entries: ["Play", "Settings"] },
                { tag: "strings verbatim", model: "strings", translate: false, display: "开始游戏", entries: ["开始游戏", "设置"] },
                { tag: "objects by role", model: "objects", translate: true, display: "Play", entries: ["Play", "Settings"] },
                { tag: "objects verbatim", model: "objects", translate: false, display: "开始游戏", entries: ["开始游戏", "设置"] },
                { tag: "list model by role", model: "listModel", translate: true, display: "Play", entries: ["Play", "Settings"] },
                { tag: "controller records", model: "controller", translate: true, display: "1024 × 768", entries: ["1024 × 768", "1280 by 720"] }
            ]
        }

        function test_entryTexts(data) {
            i18n.setLanguage("en-US")
            let model
            let role = ""
            if (data.model === "strings") {
                model = ["开始游戏", "设置"]
            } else if (data.model === "objects") {
                model = [{ name: "开始游戏" }, { name: "设置" }]
                role = "name"
            } else if (data.model === "listModel") {
                model = createTemporaryObject(listModelComponent, root)
                role = "name"
            } else {
                model = launcher.windowSizePresets
                role = "label"
            }
            const box = createTemporaryObject(comboComponent, root, { model: model, textRole: role, translateItems: data.translate, width: 220 })
            compare(box.currentIndex, 0)
            compare(box.contentItem.text, data.display)
            const entries = openedEntries(box)
            for (let i = 0; i < data.entries.length; ++i)
                compare(entries[i].text, data.entries[i])
            box.popup.close()
        }

        function test_popupLayout() {
            const box = createTemporaryObject(comboComponent, root, { model: ["开始游戏", "设置", "三"], x: 20, y: 20, width: 200 })
            compare(box.popup.contentItem.model, null, "no entries exist while the list is closed")
            compare(box.indicator.text, "⌄")
            const entries = openedEntries(box)
            compare(box.indicator.text, "⌃")
            compare(box.popup.y, box.height + 5)
            compare(box.popup.width, box.width)
            compare(box.popup.padding, 6)
            compare(box.popup.implicitHeight, box.popup.contentItem.implicitHeight + 12)
            compare(box.popup.contentItem.implicitHeight, 3 * 36)
            for (const entry of entries) {
                compare(entry.width, box.width - 12)
                compare(entry.height, 36)
                compare(entry.leftPadding, 12)
            }
            verify(Qt.colorEqual(box.background.color, "#0A1821"))
            tryVerify(() => Qt.colorEqual(box.background.border.color, AppTheme.primary), eventWaitMs)
            box.popup.close()
            tryCompare(box.popup, "visible", false, eventWaitMs)
            compare(box.indicator.text, "⌄")
            verify(Qt.colorEqual(box.background.color, AppTheme.field))
        }

        function test_activatedOnlyForUserChoice() {
            const box = createTemporaryObject(comboComponent, root, { model: ["开始游戏", "设置"], x: 20, y: 20, width: 200 })
            spy.target = box
            spy.signalName = "activated"
            box.currentIndex = 1
            compare(spy.count, 0)
            const entries = openedEntries(box)
            box.popup.contentItem.positionViewAtBeginning()
            mouseClick(entries[0])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 0)
            compare(box.currentIndex, 0)
        }

        // UiCheckBox

        function test_checkBox_data() {
            return [
                { tag: "unchecked", checked: false, enabled: true, hovered: false, fill: "#07151E", border: "#3A6070", caption: "#B6C6CC", glyph: false },
                { tag: "unchecked hovered", checked: false, enabled: true, hovered: true, fill: "#193440", border: "#3A6070", caption: "#F4F8F9", glyph: false },
                { tag: "checked", checked: true, enabled: true, hovered: false, fill: "#28D6C8", border: "#58E8DE", caption: "#B6C6CC", glyph: true },
                { tag: "checked and disabled", checked: true, enabled: false, hovered: false, fill: "#28D6C8", border: "#58E8DE", caption: "#526A74", glyph: true }
            ]
        }

        function test_checkBox(data) {
            const box = createTemporaryObject(checkComponent, root, { text: "记住密码", checked: data.checked, enabled: data.enabled, x: 10, y: 10 })
            compare(box.implicitHeight, 28)
            compare(box.spacing, 8)
            compare(box.font.pixelSize, AppTheme.fs(11))
            if (data.hovered) {
                mouseMove(box, 8, 14)
                tryCompare(box, "hovered", true, eventWaitMs)
            }
            const indicator = findChild(box, "uiCheckBoxIndicator")
            compare(indicator.width, 18)
            compare(indicator.height, 18)
            compare(indicator.radius, 5)
            tryVerify(() => Qt.colorEqual(indicator.color, data.fill), eventWaitMs, "fill " + indicator.color)
            verify(Qt.colorEqual(indicator.border.color, data.border), "border " + indicator.border.color)
            compare(indicator.children[0].visible, data.glyph)
            const label = findChild(box, "uiCheckBoxLabel")
            verify(Qt.colorEqual(label.color, data.caption), "caption " + label.color)
            compare(label.leftPadding, 18 + 8)
        }

        function test_checkBoxTranslatesCaptionAndGlyph() {
            const box = createTemporaryObject(checkComponent, root, { text: "记住密码", checked: true })
            i18n.setLanguage("en-US")
            compare(findChild(box, "uiCheckBoxLabel").text, "Remember password")
            compare(findChild(box, "uiCheckBoxIndicator").children[0].text, "v")
        }

        // UiScrollBar

        function test_scrollHandle_data() {
            return [
                { tag: "ten times longer", factor: 10, share: 0.10, visible: true },
                { tag: "a hundred times longer: minimum size", factor: 100, share: 0.08, visible: true },
                { tag: "content fits: nothing drawn", factor: 0.5, share: 1, visible: false }
            ]
        }

        function test_scrollHandle(data) {
            const view = createTemporaryObject(scrollComponent, root, { contentHeight: 300 * data.factor })
            const bar = view.ScrollBar.vertical
            verify(bar)
            compare(bar.policy, ScrollBar.AsNeeded)
            compare(bar.interactive, true)
            compare(bar.minimumSize, 0.08)
            compare(bar.implicitWidth, 10)
            const handle = bar.contentItem
            compare(handle.visible, data.visible)
            compare(bar.background.visible, data.visible)
            if (data.visible) {
                compare(handle.width, 5)
                verify(Math.abs(handle.height - bar.availableHeight * data.share) < 1,
                       handle.height + " of " + bar.availableHeight)
                compare(handle.opacity, 0.68)
            }
        }
    }
}
