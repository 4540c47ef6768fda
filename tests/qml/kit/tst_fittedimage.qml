import QtQuick
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 1400
    height: 900

    readonly property string hero: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"

    Component {
        id: fittedComponent
        FittedImage {
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }

    TestCase {
        name: "FittedImage"
        when: windowShown

        function create(width, height) {
            return createTemporaryObject(fittedComponent, root, { width: width, height: height, picture: root.hero })
        }

        // The picture is 1920 by 720: shown small, it is decoded small, and
        // still covers its place without being stretched up.
        function test_decodedAtTheShownSize_data() {
            return [
                { tag: "wide", width: 300, height: 100 },
                { tag: "tall", width: 120, height: 400 },
                { tag: "large", width: 1200, height: 600 }
            ]
        }

        function test_decodedAtTheShownSize(data) {
            const image = create(data.width, data.height)
            tryCompare(image, "status", Image.Ready, eventWaitMs)
            verify(image.implicitWidth >= data.width && image.implicitHeight >= data.height,
                   "decoded " + image.implicitWidth + "x" + image.implicitHeight)
            // Within one size step of what covering the place needs.
            const cover = Math.max(data.width / 1920, data.height / 720)
            verify(image.implicitWidth <= Math.ceil(1920 * cover) + 2 * image.sizeStep,
                   "decoded " + image.implicitWidth + " wide")
        }

        function test_nothingLoadsBeforeTheItemHasASize() {
            const image = create(0, 200)
            compare(String(image.source), "")
            compare(image.status, Image.Null)
            image.width = 200
            compare(String(image.source), root.hero)
            tryCompare(image, "status", Image.Ready, eventWaitMs)
        }

        // A bigger place decodes again, larger; the picture shown meanwhile stays.
        function test_growsWithItsPlace() {
            const image = create(200, 100)
            tryCompare(image, "status", Image.Ready, eventWaitMs)
            const before = image.implicitWidth
            image.width = 1000
            image.height = 400
            tryVerify(function() { return image.status === Image.Ready && image.implicitWidth >= 1000 }, eventWaitMs)
            verify(image.implicitWidth > before)
        }
    }
}
