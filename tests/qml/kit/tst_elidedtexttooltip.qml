import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// A cut text names itself whole on hover; a text that fits shows no tip.
Item {
    id: root
    width: 400
    height: 200

    Component {
        id: labelComponent
        Text {
            property alias tip: tip
            y: 20
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            ElidedTextToolTip { id: tip }
        }
    }

    TestCase {
        name: "ElidedTextToolTip"
        when: windowShown

        function test_tipOnlyWhileCut_data() {
            return [
                { tag: "cut", width: 60, text: "KESTRAFEN SECURE ACCESS", shown: true },
                { tag: "fits", width: 380, text: "KESTRAFEN SECURE ACCESS", shown: false }
            ]
        }
        function test_tipOnlyWhileCut(data) {
            const label = createTemporaryObject(labelComponent, root, { width: data.width, text: data.text })
            verify(label)
            waitForRendering(label, eventWaitMs)
            compare(label.truncated, data.shown)
            // No tip is made before a hover wants one.
            compare(findChild(label, "elidedTextToolTip"), null)
            mouseMove(label, 10, label.height / 2)
            if (data.shown) {
                tryVerify(() => label.tip.shown, eventWaitMs)
                compare(findChild(label, "elidedTextToolTip").text, data.text)
                compare(findChild(label, "elidedTextToolTip").delay, 500)
            } else {
                // A tip is made the moment a hover wants one, shown after its
                // delay: none was made once the hover has reached the text.
                waitForRendering(label, eventWaitMs)
                verify(!label.tip.shown)
                compare(findChild(label, "elidedTextToolTip"), null)
            }
            mouseMove(root, root.width - 2, root.height - 2)
            tryVerify(() => !label.tip.shown, eventWaitMs)
        }
    }
}
