import QtQuick
import QtQuick.Controls
import QtMultimedia
import QtTest
import KestrafenLauncher

// The tutorial dialog: which layers of the video area show, the texts and
// their fallbacks, the time format, and that nothing plays by itself. Videos
// are local files, so no test reaches the network.
Item {
    id: root
    width: 1024
    height: 768

    Component {
        id: dialogComponent
        TutorialContentDialog {
            hostWindow: root.Window.window
        }
    }

    TestCase {
        name: "TutorialContentDialog"
        when: windowShown

        function init() {
            fakeHarness.setTranslations("en-US", { "教程详情": "Tutorial", "播放": "Play" })
            i18n.setLanguage("zh-CN")
        }

        function videoUrl(name) {
            return "file://" + fakeHarness.temporaryFilePath(name)
        }

        function openWith(item) {
            const dialog = createTemporaryObject(dialogComponent, root)
            dialog.showTutorial(item)
            tryCompare(dialog, "opened", true, eventWaitMs)
            return dialog
        }

        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
                || findChild(dialog.header, name)
            verify(found, "no " + name)
            return found
        }

        function layers(dialog) {
            return {
                thumbnail: part(dialog, "tutorialThumbnail").visible,
                video: part(dialog, "tutorialVideoOutput").visible,
                veil: part(dialog, "tutorialVeil").visible,
                play: part(dialog, "tutorialPlayButton").visible,
                note: part(dialog, "tutorialNoVideoNote").visible,
                bar: part(dialog, "tutorialControlBar").visible
            }
        }

        function test_formatTime_data() {
            return [
                { tag: "negative", value: -1, text: "00:00" },
                { tag: "not a number", value: NaN, text: "00:00" },
                { tag: "text", value: "1000", text: "00:00" },
                { tag: "infinite", value: Infinity, text: "00:00" },
                { tag: "zero", value: 0, text: "00:00" },
                { tag: "59.999 s", value: 59999, text: "00:59" },
                { tag: "one minute", value: 60000, text: "01:00" },
                { tag: "61.5 s", value: 61500, text: "01:01" },
                { tag: "just under an hour", value: 3599999, text: "59:59" },
                { tag: "no hours field", value: 6000000, text: "100:00" }
            ]
        }

        function test_formatTime(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            compare(dialog.formatTime(data.value), data.text)
        }

        function test_itemWithoutVideo() {
            const dialog = openWith({ title: "认识变电站", summary: "摘要", content: "正文", duration: "约 8 分钟" })
            compare(dialog.hasVideo, false)
            compare(layers(dialog), { thumbnail: true, video: false, veil: false, play: false, note: true, bar: false })
            compare(findChild(dialog.header, "popupDialogHeaderIcon").text, "▣")
            compare(part(dialog, "tutorialFooterNote").text, "教程内容由游戏后台配置")
            dialog.togglePlayback()
            compare(dialog.mediaPlayer, null, "no player without a video")
            compare(dialog.playing, false)
        }

        function test_itemWithVideoOpensStopped() {
            const dialog = openWith({ title: "第一课", videoUrl: videoUrl("lesson.mp4") })
            compare(dialog.hasVideo, true)
            compare(layers(dialog), { thumbnail: true, video: true, veil: true, play: true, note: false, bar: true })
            compare(findChild(dialog.header, "popupDialogHeaderIcon").text, "▶")
            compare(findChild(part(dialog, "tutorialPlayPauseButton"), "uiButtonLabel").text, "播放")
            compare(part(dialog, "tutorialElapsed").text, "00:00")
            compare(part(dialog, "tutorialFooterNote").text, "支持在线播放，关闭窗口后自动停止")
            compare(dialog.mediaPlayer.playbackState, MediaPlayer.StoppedState)
            compare(part(dialog, "tutorialSeekSlider").to, 1, "a zero duration still gives the slider a range")
        }

        function test_unreachableVideoShowsTheError() {
            const dialog = openWith({ videoUrl: videoUrl("missing.mp4") })
            dialog.togglePlayback()
            const error = part(dialog, "tutorialError")
            tryCompare(error, "visible", true, eventWaitMs)
            verify(error.text.startsWith("视频加载失败："), error.text)
            verify(part(dialog, "tutorialControlBar").visible, "the controls stay")
        }

        function test_textsAndFallbacks_data() {
            return [
                { tag: "all texts", item: { title: "标题", eyebrow: "01 / 基础", summary: "摘要", content: "正文", duration: "约 8 分钟" },
                  header: "标题", subtitle: "01 / 基础", title: "标题", chip: true, summary: true, body: "正文" },
                { tag: "no content: the summary", item: { title: "标题", summary: "摘要" },
                  header: "标题", subtitle: "TUTORIAL CONTENT", title: "标题", chip: false, summary: true, body: "摘要" },
                { tag: "nothing at all", item: {},
                  header: "教程详情", subtitle: "TUTORIAL CONTENT", title: "教程详情", chip: false, summary: false, body: "暂无教程正文" },
                { tag: "no item given", item: undefined,
                  header: "教程详情", subtitle: "TUTORIAL CONTENT", title: "教程详情", chip: false, summary: false, body: "暂无教程正文" }
            ]
        }

        function test_textsAndFallbacks(data) {
            const dialog = openWith(data.item)
            compare(findChild(dialog.header, "popupDialogHeaderTitle").text, data.header)
            compare(findChild(dialog.header, "popupDialogHeaderSubtitle").text, data.subtitle)
            compare(part(dialog, "tutorialTitle").text, data.title)
            compare(part(dialog, "tutorialDurationChip").visible, data.chip)
            compare(part(dialog, "tutorialSummary").visible, data.summary)
            compare(part(dialog, "tutorialBody").text, data.body)
        }

        function test_volumeAndMuteCarryOver() {
            const dialog = openWith({ videoUrl: videoUrl("a.mp4") })
            compare(dialog.volume, 0.8)
            compare(dialog.mediaPlayer.audioOutput.volume, 0.8)
            mouseClick(part(dialog, "tutorialMuteButton"))
            compare(dialog.mediaPlayer.audioOutput.muted, true)
            dialog.volume = 0.3
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)
            dialog.showTutorial({ videoUrl: videoUrl("b.mp4") })
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(dialog.mediaPlayer.audioOutput.muted, true)
            fuzzyCompare(dialog.mediaPlayer.audioOutput.volume, 0.3, 0.001)
            compare(part(dialog, "tutorialVolumeSlider").value, 0.3)
        }

        function test_showTutorialReplacesTheItem() {
            const dialog = openWith({ title: "甲", videoUrl: videoUrl("a.mp4") })
            dialog.showTutorial({ title: "乙" })
            compare(dialog.tutorialData.title, "乙")
            compare(dialog.hasVideo, false)
            compare(dialog.mediaPlayer, null, "no player without a video")
            verify(dialog.opened)
        }

        function test_closingWays_data() {
            return [
                { tag: "footer", name: "tutorialCloseButton" },
                { tag: "header", name: "popupDialogHeaderClose" },
                { tag: "escape", name: "" }
            ]
        }

        function test_closingWays(data) {
            const dialog = openWith({ videoUrl: videoUrl("a.mp4") })
            mouseClick(root, 5, 5)
            wait(50)
            verify(dialog.opened, "a click outside does not close it")
            if (data.name === "")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(part(dialog, data.name))
            tryCompare(dialog, "visible", false, eventWaitMs)
            compare(dialog.mediaPlayer.playbackState, MediaPlayer.StoppedState)
        }

        function test_geometryAndTranslation() {
            const dialog = openWith({ videoUrl: videoUrl("a.mp4") })
            compare(dialog.width, 900)
            compare(dialog.height, 726)
            compare(dialog.x, 62)
            compare(dialog.y, 21)
            compare(part(dialog, "tutorialVideoArea").height, 377.52)
            i18n.setLanguage("en-US")
            compare(findChild(dialog.header, "popupDialogHeaderTitle").text, "Tutorial")
            compare(findChild(part(dialog, "tutorialPlayPauseButton"), "uiButtonLabel").text, "Play")
        }
    }
}
