import QtQuick
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

// A kit text cut to fit its place shows in full on hover; one that fits shows
// no tooltip. Longer translations rely on this at the smallest window size.
Item {
    id: root
    width: 700
    height: 500

    Component {
        id: cardTitleComponent
        CardTitle {}
    }
    Component {
        id: headerComponent
        PopupDialogHeader {}
    }
    Component {
        id: checkBoxComponent
        UiCheckBox {}
    }
    Component {
        id: comboComponent
        UiComboBox {}
    }
    Component {
        id: textFieldComponent
        UiTextField {}
    }

    TestCase {
        id: testCase
        name: "CutTextToolTips"
        when: windowShown

        readonly property string longText: "Automatically sign in with the remembered account on every start"

        function init() {
            fakeHarness.setTranslations("en-US", { "自动登录": testCase.longText, "设置": "Settings" })
            i18n.setLanguage("en-US")
        }

        function cleanup() {
            i18n.setLanguage("zh-CN")
        }

        function make(kind, source, width) {
            const x = 20
            const y = 20
            if (kind === "cardTitle")
                return createTemporaryObject(cardTitleComponent, root, { titleText: source, width: width, x: x, y: y })
            if (kind === "header")
                return createTemporaryObject(headerComponent, root, { titleText: source, width: width, x: x, y: y })
            if (kind === "checkBox")
                return createTemporaryObject(checkBoxComponent, root, { text: source, width: width, x: x, y: y })
            if (kind === "textField")
                return createTemporaryObject(textFieldComponent, root, { placeholderText: I18n.t(source), width: width, x: x, y: y })
            return createTemporaryObject(comboComponent, root, { model: [source], width: width, x: x, y: y })
        }

        function hoverPoint(kind, item) {
            // The header's title sits right of its badge; the others start at their left edge.
            if (kind === "header")
                return Qt.point(70, item.height / 2)
            return Qt.point(Math.min(40, item.width / 2), item.height / 2)
        }

        function tipName(kind) {
            return { cardTitle: "cardTitleToolTip", header: "popupDialogHeaderTitleToolTip",
                     checkBox: "uiCheckBoxToolTip", combo: "uiComboBoxToolTip",
                     textField: "uiTextFieldPlaceholderToolTip" }[kind]
        }

        function test_cutTextShowsWhole_data() {
            const rows = []
            for (const kind of ["cardTitle", "header", "checkBox", "combo", "textField"]) {
                rows.push({ tag: kind + ": cut", kind: kind, source: "自动登录", width: 160, shown: true })
                rows.push({ tag: kind + ": fits", kind: kind, source: "设置", width: 400, shown: false })
            }
            return rows
        }

        function test_cutTextShowsWhole(data) {
            const item = make(data.kind, data.source, data.width)
            verify(item)
            waitForRendering(item, eventWaitMs)
            // No tip is made before a hover wants one.
            compare(findChild(item, tipName(data.kind)), null)
            const point = hoverPoint(data.kind, item)
            mouseMove(item, point.x, point.y)
            if (data.shown) {
                tryVerify(() => findChild(item, tipName(data.kind)), eventWaitMs, "tooltip of " + data.kind)
                const tip = findChild(item, tipName(data.kind))
                compare(tip.delay, data.kind === "cardTitle" || data.kind === "header" ? 500 : 650)
                compare(tip.opened, false, "made on the hover, shown after its delay")
                tryCompare(tip, "opened", true, eventWaitMs)
                compare(tip.text, testCase.longText)
            } else {
                // A tip is made the moment a hover wants one, shown after its
                // delay: none was made once the hover has reached the item.
                waitForRendering(item, eventWaitMs)
                compare(findChild(item, tipName(data.kind)), null, "no tip for a text that fits")
            }
            mouseMove(root, root.width - 2, root.height - 2)
        }
    }
}
