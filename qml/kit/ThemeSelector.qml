pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One button per colour theme, each previewing it with three swatches. The
// highlight follows AppTheme, so a change from any source moves it.
RowLayout {
    id: selector

    // The narrow form: swatches only, the name as a tooltip.
    property bool compact: false

    spacing: 6

    // Restyle at once, then let the controller store and announce the value.
    function choose(id) {
        AppTheme.themeId = id
        launcher.setTheme(id)
    }

    Repeater {
        model: [
            { id: "grid", label: "当前青", colors: ["#28D6C8", "#58B9F2", "#F2B94B"] },
            { id: "graphite", label: "高级灰", colors: ["#B7C0C5", "#68747B", "#D4B56A"] },
            { id: "phase", label: "三相序", colors: ["#FFD447", "#37D67A", "#F05B65"] }
        ]

        delegate: Button {
            id: option

            required property var modelData
            readonly property bool current: AppTheme.themeId === modelData.id

            objectName: "themeOption_" + modelData.id
            // Wide enough for the swatches and the whole name.
            Layout.preferredWidth: selector.compact ? 34 : Math.max(92, Math.ceil(themeName.implicitWidth) + 9 + 6 + 3 * 6 + 3 * 3 + 4)
            Layout.preferredHeight: selector.compact ? 30 : 36
            padding: 0

            contentItem: Item {
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: selector.compact ? 0 : 9
                    anchors.rightMargin: selector.compact ? 0 : 6
                    spacing: 3

                    Item {
                        visible: selector.compact
                        Layout.fillWidth: true
                    }

                    Repeater {
                        model: option.modelData.colors
                        delegate: Rectangle {
                            required property color modelData
                            Layout.preferredWidth: 6
                            Layout.preferredHeight: 16
                            Layout.alignment: Qt.AlignVCenter
                            radius: 3
                            color: modelData
                        }
                    }

                    Text {
                        id: themeName
                        objectName: "themeOptionName"
                        visible: !selector.compact
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 0
                        text: I18n.t(option.modelData.label)
                        textFormat: Text.PlainText
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(10)
                        color: option.current ? AppTheme.text : AppTheme.textMuted
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }

                    Item {
                        visible: selector.compact
                        Layout.fillWidth: true
                    }
                }
            }

            background: Rectangle {
                radius: 7
                color: option.down ? AppTheme.surfacePressed
                     : option.hovered ? AppTheme.surfaceHover
                     : AppTheme.field
                border.width: 1
                border.color: option.current ? AppTheme.primary : AppTheme.border
            }

            readonly property alias toolTip: tip
            UiToolTip {
                id: tip
                visible: (selector.compact || themeName.truncated) && option.hovered
                delay: 650
                text: I18n.t(option.modelData.label)
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            onClicked: selector.choose(modelData.id)
        }
    }
}
