pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One button per font-scale step. Each caption is drawn at the size its step
// stands for (fixed, not scaled), so the difference shows before choosing.
RowLayout {
    id: selector

    readonly property var options: [
        { percent: 100, label: "标准", sample: 12 },
        { percent: 115, label: "较大", sample: 14 },
        { percent: 130, label: "特大", sample: 16 }
    ]

    spacing: 6

    // Restyle at once, then let the controller store and announce the value.
    function choose(percent) {
        AppTheme.fontScalePercent = percent
        launcher.setFontScalePercent(percent)
    }

    Repeater {
        model: selector.options

        delegate: Button {
            id: option

            required property var modelData
            readonly property bool current: AppTheme.fontScalePercent === modelData.percent

            objectName: "fontScaleOption" + modelData.percent
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 78
            Layout.preferredHeight: 42
            padding: 0

            contentItem: ColumnLayout {
                spacing: 0

                Item {
                    Layout.fillHeight: true
                }

                Text {
                    objectName: "fontScaleCaption"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t(option.modelData.label)
                    textFormat: Text.PlainText
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: option.modelData.sample
                    font.weight: option.current ? Font.DemiBold : Font.Normal
                    color: option.current ? AppTheme.text : AppTheme.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "fontScalePercent"
                    Layout.fillWidth: true
                    text: option.modelData.percent + "%"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: option.current ? AppTheme.primary : AppTheme.textDisabled
                    horizontalAlignment: Text.AlignHCenter
                }

                Item {
                    Layout.fillHeight: true
                }
            }

            background: Rectangle {
                radius: AppTheme.radiusSmall
                color: option.down ? AppTheme.surfacePressed
                     : option.hovered ? AppTheme.surfaceHover
                     : AppTheme.field
                border.width: 1
                border.color: option.current ? AppTheme.primary : AppTheme.border
            }

            readonly property alias toolTip: tip
            UiToolTip {
                id: tip
                visible: option.hovered
                delay: 0
                text: I18n.t("界面字体放大到 %1%").replace("%1", String(option.modelData.percent))
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            onClicked: selector.choose(modelData.percent)
        }
    }
}
