import QtQuick
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 600
    height: 600

    Component {
        id: noticeComponent
        CpuPerformanceNotice {
            width: 320
        }
    }

    Component {
        id: columnComponent
        ColumnLayout {
            width: 320
            property alias notice: inColumn
            Rectangle { Layout.fillWidth: true; implicitHeight: 20 }
            CpuPerformanceNotice { id: inColumn; Layout.fillWidth: true }
            Rectangle { Layout.fillWidth: true; implicitHeight: 20 }
        }
    }

    readonly property string belowText: "当前 CPU 型号预计低于桌面 Core i5-10400（十代 i5）参考水平。游戏潮流计算主要依赖 CPU，大型电网可能出现卡顿或运行不流畅。"
    readonly property string unknownText: "暂无法可靠比较此 CPU 与桌面 Core i5-10400（十代 i5）的性能。游戏潮流计算主要依赖 CPU，请在购买前核对官网最低和推荐配置。"

    TestCase {
        name: "CpuPerformanceNotice"
        when: windowShown

        function init() {
            fakeHarness.setTranslations("en-US", { "CPU 性能提醒": "CPU performance notice", "Intel Core i3": "should-not-show" })
            i18n.setLanguage("zh-CN")
        }

        function test_card_data() {
            return [
                { tag: "below", level: "below", shown: true, title: "CPU 性能提醒", warning: true, text: root.belowText },
                { tag: "unknown", level: "unknown", shown: true, title: "CPU 配置提示", warning: false, text: root.unknownText },
                { tag: "reference", level: "reference", shown: false },
                { tag: "not checked yet", level: "", shown: false },
                { tag: "other word", level: "Below", shown: false }
            ]
        }

        function test_card(data) {
            const notice = createTemporaryObject(noticeComponent, root, { level: data.level, cpu: "Intel Core i3" })
            compare(notice.visible, data.shown)
            if (!data.shown)
                return
            const title = findChild(notice, "cpuNoticeTitle")
            compare(title.text, data.title)
            compare(title.font.bold, true)
            compare(title.font.pixelSize, AppTheme.fs(12))
            verify(Qt.colorEqual(title.color, data.warning ? AppTheme.warning : AppTheme.text))
            verify(Qt.colorEqual(notice.border.color, data.warning ? AppTheme.warning : AppTheme.border))
            compare(notice.border.width, 1)
            compare(notice.radius, AppTheme.radius)
            verify(Qt.colorEqual(notice.color, AppTheme.surface))
            compare(findChild(notice, "cpuNoticeModel").text, "Intel Core i3")
            compare(findChild(notice, "cpuNoticeExplanation").text, data.text)
            compare(findChild(notice, "cpuNoticeDisclaimer").text, "型号判断仅供参考，实际表现取决于电网规模、散热和后台负载。")
            compare(findChild(notice, "cpuNoticeDisclaimer").font.pixelSize, AppTheme.fs(9))
        }

        function test_hiddenCardTakesNoRoom() {
            const column = createTemporaryObject(columnComponent, root)
            column.notice.level = "reference"
            waitForRendering(column, eventWaitMs)
            compare(column.implicitHeight, 40 + column.spacing)
            column.notice.level = "unknown"
            tryVerify(() => column.implicitHeight > 100, eventWaitMs)
        }

        function test_switchToBelow() {
            const notice = createTemporaryObject(noticeComponent, root, { level: "unknown", cpu: "" })
            const model = findChild(notice, "cpuNoticeModel")
            compare(model.text, "")
            verify(model.visible, "an empty model line still stands between title and explanation")
            notice.level = "below"
            verify(Qt.colorEqual(notice.border.color, AppTheme.warning))
            verify(Qt.colorEqual(findChild(notice, "cpuNoticeTitle").color, AppTheme.warning))
            compare(findChild(notice, "cpuNoticeTitle").text, "CPU 性能提醒")
            compare(findChild(notice, "cpuNoticeExplanation").text, root.belowText)
        }

        function test_longModelWrapsInsideTheCard() {
            const longModel = "X".repeat(60)
            const notice = createTemporaryObject(noticeComponent, root, { level: "below", cpu: longModel })
            const model = findChild(notice, "cpuNoticeModel")
            waitForRendering(notice, eventWaitMs)
            compare(notice.width, 320)
            compare(model.wrapMode, Text.WrapAnywhere)
            verify(model.lineCount > 1)
            verify(model.width <= notice.width - 24)
            verify(model.contentWidth <= model.width)
            compare(notice.implicitHeight, findChild(notice, "cpuNoticeTitle").parent.implicitHeight + 24)
        }

        function test_fixedTextsTranslatedModelVerbatim() {
            const notice = createTemporaryObject(noticeComponent, root, { level: "below", cpu: "Intel Core i3" })
            i18n.setLanguage("en-US")
            compare(findChild(notice, "cpuNoticeTitle").text, "CPU performance notice")
            compare(findChild(notice, "cpuNoticeModel").text, "Intel Core i3")
        }
    }
}
