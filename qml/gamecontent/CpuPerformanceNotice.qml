pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Warns when the processor is judged weaker than the reference desktop
// processor, or cannot be judged; says nothing otherwise.
Rectangle {
    id: notice

    property string level: ""
    property string cpu: ""

    readonly property bool below: level === "below"

    visible: level === "below" || level === "unknown"
    implicitHeight: content.implicitHeight + 24
    radius: AppTheme.radius
    color: AppTheme.surface
    border.width: 1
    border.color: below ? AppTheme.warning : AppTheme.border

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6

        Text {
            objectName: "cpuNoticeTitle"
            Layout.fillWidth: true
            text: notice.below ? I18n.t("CPU 性能提醒") : I18n.t("CPU 配置提示")
            textFormat: Text.PlainText
            color: notice.below ? AppTheme.warning : AppTheme.text
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(12)
            font.bold: true
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "cpuNoticeModel"
            Layout.fillWidth: true
            // The model name as the system reports it: shown verbatim.
            text: notice.cpu
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(10)
            wrapMode: Text.WrapAnywhere
        }

        Text {
            objectName: "cpuNoticeExplanation"
            Layout.fillWidth: true
            text: notice.below
                  ? I18n.t("当前 CPU 型号预计低于桌面 Core i5-10400（十代 i5）参考水平。游戏潮流计算主要依赖 CPU，大型电网可能出现卡顿或运行不流畅。")
                  : I18n.t("暂无法可靠比较此 CPU 与桌面 Core i5-10400（十代 i5）的性能。游戏潮流计算主要依赖 CPU，请在购买前核对官网最低和推荐配置。")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(10)
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "cpuNoticeDisclaimer"
            Layout.fillWidth: true
            text: I18n.t("型号判断仅供参考，实际表现取决于电网规模、散热和后台负载。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.WordWrap
        }
    }
}
