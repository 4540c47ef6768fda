import QtQuick
import QtQuick.Layouts
import KestrafenLauncher

// Every button look side by side: variants down, states across.
Rectangle {
    implicitWidth: 860
    implicitHeight: 560
    color: AppTheme.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        Text {
            text: I18n.t("按钮") + "  ·  " + AppTheme.themeId + "  ·  " + AppTheme.fontScalePercent + "%"
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(15)
            font.weight: Font.DemiBold
        }

        GridLayout {
            columns: 5
            rowSpacing: 12
            columnSpacing: 12

            Repeater {
                model: ["primary", "secondary", "ghost", "danger"]
                delegate: RowLayout {
                    id: row
                    required property string modelData
                    Layout.columnSpan: 5
                    spacing: 12
                    UiButton { text: "开始游戏"; variant: row.modelData }
                    UiButton { text: "按下"; variant: row.modelData; down: true }
                    UiButton { text: "不可用"; variant: row.modelData; enabled: false }
                    UiButton { text: "刷新"; iconText: "◴"; variant: row.modelData; compact: true }
                    UiButton { iconText: "▦"; variant: row.modelData }
                    UiButton { text: "这是一个放不下的很长很长的按钮标题"; variant: row.modelData; Layout.preferredWidth: 120 }
                }
            }
        }

        RowLayout {
            spacing: 12
            UiButton {
                id: focused
                text: "键盘焦点"
                Component.onCompleted: forceActiveFocus()
            }
            UiIconButton { text: "—"; toolTipText: "最小化" }
            UiIconButton { text: "□" }
            UiIconButton { text: "×"; variant: "danger"; down: true }
            UiIconButton { text: "×"; variant: "danger"; enabled: false }
        }

        Item { Layout.fillHeight: true }
    }
}
