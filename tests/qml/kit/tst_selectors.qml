import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 900
    height: 700

    Component {
        id: themeComponent
        ThemeSelector {}
    }

    Component {
        id: fontComponent
        FontScaleSelector {
            width: 300
        }
    }

    Component {
        id: languageComponent
        LanguageSelector {}
    }

    Component {
        id: resolutionComponent
        ResolutionSelector {}
    }

    Component {
        id: logoComponent
        AppLogo {}
    }

    // Records what AppTheme held when the controller announced a change, to
    // prove the selectors restyle first and store second.
    Connections {
        id: announcements
        target: launcher
        property string themeAtAnnouncement: ""
        property int scaleAtAnnouncement: 0
        function onThemeChanged() { themeAtAnnouncement = AppTheme.themeId }
        function onFontScaleChanged() { scaleAtAnnouncement = AppTheme.fontScalePercent }
    }

    readonly property var defaultLanguages: [
        { code: "zh-CN", name: "Chinese (Simplified)", nativeName: "简体中文" },
        { code: "en-US", name: "English", nativeName: "English" },
        { code: "ja-JP", name: "Japanese", nativeName: "日本語" }
    ]

    TestCase {
        id: testCase
        name: "Selectors"
        when: windowShown

        function init() {
            fakeHarness.clearPresets()
            fakeHarness.setLanguages(root.defaultLanguages)
            fakeHarness.setTranslations("en-US", { "高级灰": "Graphite", "界面字体放大到 %1%": "Enlarge fonts to %1%", "简体中文": "Simplified Chinese" })
            fakeHarness.setTranslations("zh-CN", {})
            i18n.setLanguage("zh-CN")
            launcher.setTheme("grid")
            launcher.setFontScalePercent(100)
            launcher.applyWindowSize(1280, 720)
            AppTheme.themeId = "grid"
            AppTheme.fontScalePercent = 100
            announcements.themeAtAnnouncement = ""
            announcements.scaleAtAnnouncement = 0
            fakeHarness.clearRecords()
        }

        function cleanup() {
            AppTheme.themeId = "grid"
            AppTheme.fontScalePercent = 100
        }

        // ThemeSelector

        function test_themeChoice_data() {
            return [
                { tag: "graphite", id: "graphite", announced: true },
                { tag: "phase", id: "phase", announced: true },
                { tag: "the active theme again", id: "grid", announced: false }
            ]
        }

        function test_themeChoice(data) {
            const selector = createTemporaryObject(themeComponent, root, { x: 10, y: 10 })
            const option = findChild(selector, "themeOption_" + data.id)
            verify(option)
            mouseClick(option)
            compare(AppTheme.themeId, data.id)
            compare(fakeHarness.launcherCalls(), ["setTheme:" + data.id])
            compare(announcements.themeAtAnnouncement, data.announced ? data.id : "",
                    "AppTheme already restyled when the controller announces")
            for (const id of ["grid", "graphite", "phase"]) {
                const entry = findChild(selector, "themeOption_" + id)
                compare(entry.current, id === data.id)
                verify(Qt.colorEqual(entry.background.border.color, id === data.id ? AppTheme.primary : AppTheme.border))
            }
        }

        function test_themeEntries() {
            const selector = createTemporaryObject(themeComponent, root, { x: 10, y: 10 })
            compare(selector.spacing, 6)
            const graphite = findChild(selector, "themeOption_graphite")
            compare(graphite.width, 92)
            compare(graphite.height, 36)
            // The highlight follows a change made elsewhere, without a call.
            AppTheme.themeId = "graphite"
            verify(graphite.current)
            compare(fakeHarness.launcherCalls(), [])
            mouseMove(graphite, 20, 10)
            tryCompare(graphite, "hovered", true, eventWaitMs)
            compare(graphite.toolTip.visible, false, "full entries show no tooltip")
            selector.compact = true
            tryCompare(graphite, "width", 34, eventWaitMs)
            tryCompare(graphite, "height", 30, eventWaitMs)
            mouseMove(graphite, 10, 10)
            i18n.setLanguage("en-US")
            compare(graphite.toolTip.text, "Graphite")
        }

        // A longer name widens its entry rather than being cut.
        function test_themeEntryFitsItsName() {
            fakeHarness.setTranslations("en-US", { "高级灰": "Graphite industrial grey" })
            i18n.setLanguage("en-US")
            const selector = createTemporaryObject(themeComponent, root, { x: 10, y: 10 })
            const graphite = findChild(selector, "themeOption_graphite")
            const name = findChild(graphite, "themeOptionName")
            compare(name.text, "Graphite industrial grey")
            tryVerify(() => graphite.width > 92, eventWaitMs)
            compare(name.truncated, false)
            compare(findChild(selector, "themeOption_grid").width, 92)
        }

        // FontScaleSelector

        function test_fontScaleChoice_data() {
            return [
                { tag: "115", percent: 115, announced: true },
                { tag: "130", percent: 130, announced: true },
                { tag: "the current step again", percent: 100, announced: false }
            ]
        }

        function test_fontScaleChoice(data) {
            const selector = createTemporaryObject(fontComponent, root, { x: 10, y: 10 })
            const option = findChild(selector, "fontScaleOption" + data.percent)
            verify(option)
            mouseClick(option)
            compare(AppTheme.fontScalePercent, data.percent)
            compare(fakeHarness.launcherCalls()[0], "setFontScalePercent:" + data.percent)
            compare(announcements.scaleAtAnnouncement, data.announced ? data.percent : 0)
            for (const percent of [100, 115, 130])
                compare(findChild(selector, "fontScaleOption" + percent).current, percent === data.percent)
        }

        function test_fontScaleOptions() {
            const selector = createTemporaryObject(fontComponent, root, { x: 10, y: 10 })
            compare(selector.options.map(o => o.percent), [100, 115, 130])
            compare(selector.options.map(o => o.label), ["标准", "较大", "特大"])
            compare(selector.options.map(o => o.sample), [12, 14, 16])
            for (const scale of [100, 115, 130]) {
                AppTheme.fontScalePercent = scale
                for (const option of selector.options) {
                    const button = findChild(selector, "fontScaleOption" + option.percent)
                    // Captions keep the size their step stands for at every scale.
                    compare(findChild(button, "fontScaleCaption").font.pixelSize, option.sample)
                    compare(findChild(button, "fontScalePercent").font.pixelSize, 9)
                    compare(findChild(button, "fontScalePercent").text, option.percent + "%")
                    compare(findChild(button, "fontScaleCaption").font.weight,
                            scale === option.percent ? Font.DemiBold : Font.Normal)
                }
            }
        }

        function test_fontScaleTooltip() {
            const selector = createTemporaryObject(fontComponent, root, { x: 10, y: 10 })
            const option = findChild(selector, "fontScaleOption115")
            compare(option.toolTip.text, "界面字体放大到 115%")
            compare(option.toolTip.delay, 0)
            i18n.setLanguage("en-US")
            compare(option.toolTip.text, "Enlarge fonts to 115%", "translated whole, then filled")
            mouseMove(option, 10, 10)
            tryCompare(option, "hovered", true, eventWaitMs)
            compare(option.toolTip.visible, true)
        }

        // LanguageSelector

        function test_languageShowsCurrent_data() {
            return [
                { tag: "first", code: "zh-CN", index: 0, shown: "简体中文" },
                { tag: "other", code: "ja-JP", index: 2, shown: "日本語" },
                { tag: "unknown code shows the first entry", code: "fr-FR", index: 0, shown: "简体中文" }
            ]
        }

        function test_languageShowsCurrent(data) {
            fakeHarness.setCurrentLanguage(data.code)
            const selector = createTemporaryObject(languageComponent, root)
            compare(selector.currentIndex, data.index)
            compare(selector.contentItem.text, data.shown)
            compare(selector.textRole, "nativeName")
            compare(fakeHarness.languageCalls(), [], "showing the value never calls the service")
        }

        function test_languageFollowsService() {
            const selector = createTemporaryObject(languageComponent, root)
            compare(selector.currentIndex, 0)
            fakeHarness.setCurrentLanguage("ja-JP")
            compare(selector.currentIndex, 2)
            // A reordered list keeps the current language selected.
            fakeHarness.setLanguages([root.defaultLanguages[2], root.defaultLanguages[0], root.defaultLanguages[1]])
            compare(selector.currentIndex, 0)
            compare(selector.contentItem.text, "日本語")
            fakeHarness.setLanguages([])
            compare(selector.count, 0)
            compare(selector.currentIndex, -1)
            compare(fakeHarness.languageCalls(), [])
        }

        function test_languageChoice() {
            const selector = createTemporaryObject(languageComponent, root, { x: 600, y: 10 })
            selector.popup.open()
            tryCompare(selector.popup, "opened", true, eventWaitMs)
            const list = selector.popup.contentItem
            tryVerify(() => list.itemAtIndex(1) !== null, eventWaitMs)
            mouseClick(list.itemAtIndex(1))
            compare(fakeHarness.languageCalls(), ["setLanguage:en-US"])
            compare(i18n.language, "en-US")
            compare(selector.currentIndex, 1)
            compare(selector.contentItem.text, "English")
            // Choosing the current entry again asks again.
            selector.activated(1)
            compare(fakeHarness.languageCalls(), ["setLanguage:en-US", "setLanguage:en-US"])
            selector.activated(7)
            compare(fakeHarness.languageCalls().length, 2)
        }

        // The list's right edge stands on the box's right edge, so a wider
        // list extends to the left.
        function verifyListRightAligned(box, listWidth) {
            box.popup.open()
            tryCompare(box.popup, "opened", true, eventWaitMs)
            compare(box.popup.width, listWidth)
            const left = box.popup.background.mapToItem(box, 0, 0).x
            verify(Math.abs(left + listWidth - box.width) < 1, "list from " + left + " in a box " + box.width + " wide")
            const list = box.popup.contentItem
            list.positionViewAtBeginning()
            tryVerify(() => list.itemAtIndex(0) !== null, eventWaitMs)
            compare(list.itemAtIndex(0).width, box.width - 12)
            box.popup.close()
            tryCompare(box.popup, "visible", false, eventWaitMs)
        }

        function test_languageGeometry() {
            const selector = createTemporaryObject(languageComponent, root, { x: 500, y: 10 })
            compare(selector.implicitWidth, 170)
            selector.compact = true
            compare(selector.implicitWidth, 132)
            verifyListRightAligned(selector, 196)
            selector.width = 240
            verifyListRightAligned(selector, 240)
            i18n.setLanguage("en-US")
            compare(selector.contentItem.text, "English")
            selector.popup.open()
            tryCompare(selector.popup, "opened", true, eventWaitMs)
            const list = selector.popup.contentItem
            list.positionViewAtBeginning()
            tryVerify(() => list.itemAtIndex(0) !== null, eventWaitMs)
            compare(list.itemAtIndex(0).text, "Simplified Chinese", "entries pass through I18n.t")
            selector.popup.close()
        }

        // ResolutionSelector

        function labels(selector) {
            return selector.options.map(option => option.label)
        }

        readonly property var allPresets: ["1024 × 768", "1280 × 720", "1280 × 800", "1366 × 768",
                                           "1440 × 900", "1600 × 900", "1680 × 1050", "1920 × 1080"]

        function test_resolutionPresetAndExtraEntry() {
            const selector = createTemporaryObject(resolutionComponent, root)
            compare(labels(selector), allPresets)
            compare(selector.currentIndex, 1)
            compare(selector.contentItem.text, "1280 × 720")

            // The window was dragged to a size that is no preset.
            launcher.rememberCurrentWindowSize(1500, 900)
            compare(labels(selector), allPresets.concat(["1500 \u00D7 900"]))
            compare(selector.currentIndex, 8)
            compare(selector.contentItem.text, "1500 × 900")

            // Choosing a preset removes the extra entry again.
            fakeHarness.clearRecords()
            selector.activated(0)
            compare(fakeHarness.launcherCalls(), ["applyWindowSize:1024x768"])
            compare(labels(selector), allPresets)
            compare(selector.currentIndex, 0)
        }

        function test_resolutionChoiceFromList() {
            const selector = createTemporaryObject(resolutionComponent, root, { x: 600, y: 10 })
            compare(selector.implicitWidth, 168)
            verifyListRightAligned(selector, 190)
            selector.popup.open()
            tryCompare(selector.popup, "opened", true, eventWaitMs)
            const list = selector.popup.contentItem
            list.positionViewAtIndex(4, ListView.Contain)
            tryVerify(() => list.itemAtIndex(4) !== null, eventWaitMs)
            mouseClick(list.itemAtIndex(4))
            compare(fakeHarness.launcherCalls(), ["applyWindowSize:1440x900"])
            compare(launcher.windowWidth, 1440)
            compare(selector.currentIndex, 4)
            // The current entry again re-issues the resize.
            selector.activated(4)
            compare(fakeHarness.launcherCalls(), ["applyWindowSize:1440x900", "applyWindowSize:1440x900"])
            selector.activated(-1)
            selector.activated(99)
            compare(fakeHarness.launcherCalls().length, 2)
        }

        function test_resolutionAfterLargerFontStep() {
            launcher.applyWindowSize(1440, 900)
            const selector = createTemporaryObject(resolutionComponent, root)
            compare(selector.currentIndex, 4)
            // The step raises the minimum but leaves the size: the presets are
            // not read again, so the list still offers the small sizes.
            launcher.setFontScalePercent(115)
            compare(labels(selector), allPresets)
            fakeHarness.clearRecords()
            // A size below the new minimum is asked for as chosen. The list
            // then shows what the controller reports: its presets for the
            // scale, and the size it applied as the chosen extra entry.
            selector.activated(0)
            compare(fakeHarness.launcherCalls(), ["applyWindowSize:1024x768"])
            const applied = launcher.windowWidth + " × " + launcher.windowHeight
            const offered = launcher.windowSizePresets.map(preset => preset.label)
            verify(offered.indexOf(applied) < 0, "the applied size is no preset")
            compare(labels(selector), offered.concat([applied]))
            compare(selector.currentIndex, offered.length)
        }

        function test_resolutionWithoutPresets() {
            fakeHarness.setPresets([])
            launcher.applyWindowSize(1300, 760)
            const selector = createTemporaryObject(resolutionComponent, root)
            compare(labels(selector), ["1300 × 760"])
            compare(selector.currentIndex, 0)
        }

        // AppLogo

        function test_logo_data() {
            return [
                { tag: "default", width: undefined, height: undefined, side: 48 },
                { tag: "title bar compact", width: 40, height: 40, side: 40 },
                { tag: "sign-in", width: 38, height: 38, side: 38 },
                { tag: "wide host box", width: 80, height: 40, side: 40 }
            ]
        }

        function test_logo(data) {
            const props = {}
            if (data.width !== undefined) {
                props.width = data.width
                props.height = data.height
            }
            const logo = createTemporaryObject(logoComponent, root, props)
            compare(logo.implicitWidth, 48)
            compare(logo.implicitHeight, 48)
            const image = findChild(logo, "appLogoImage")
            tryCompare(image, "status", Image.Ready, eventWaitMs)
            compare(image.source.toString(), "qrc:/qt/qml/KestrafenLauncher/assets/launcher.ico")
            compare(image.fillMode, Image.PreserveAspectFit)
            verify(image.mipmap && image.smooth && image.cache)
            // One 256 × 256 picture, scaled down without distortion.
            compare(image.implicitWidth, 256)
            compare(image.implicitHeight, 256)
            compare(image.paintedWidth, data.side)
            compare(image.paintedHeight, data.side)
        }

        function test_logo_waits_for_a_frame() {
            // Nothing is read before the window has shown a frame with it.
            const logo = createTemporaryObject(logoComponent, root)
            const image = findChild(logo, "appLogoImage")
            compare(image.source.toString(), "")
            tryCompare(image, "status", Image.Ready, eventWaitMs)
            // With no window to show it, it is read all the same.
            const alone = createTemporaryObject(logoComponent, null)
            const aloneImage = findChild(alone, "appLogoImage")
            compare(aloneImage.source.toString(), "")
            tryCompare(aloneImage, "status", Image.Ready, eventWaitMs)
        }
    }
}
