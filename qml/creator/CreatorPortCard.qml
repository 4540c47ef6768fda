pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import "CreatorPageLogic.js" as Logic

// The card of one electrical port, shown only for the selected part's port:
// voltage, binding state, the series removal and the optional port box.
Rectangle {
    id: card

    required property Item page
    required property int index
    required property string portKey
    required property string portLabel
    required property string portDescription
    required property string anchorPath
    required property bool portEnabled
    required property real portKind
    required property string voltageMode
    required property string voltageParameterKey
    required property real fixedVoltage
    required property string zeroPortKinds

    readonly property bool shown: index === page.selectedNodePortIndex
    readonly property bool hasBox: {
        page.collisionConfiguration
        return page.portColliderForId(portKey) !== null
    }
    readonly property bool pathExists: page.nodePathExists(anchorPath)
    readonly property bool usedTwice: {
        page.markerRevision
        return page.anchorPathUsedTwice(anchorPath)
    }

    objectName: "creatorPortCard_" + portKey
    visible: shown
    height: shown ? portBody.implicitHeight + 14 : 0
    radius: 8
    color: AppTheme.background
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: portBody
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 7
        spacing: 4

        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                CreatorText {
                    Layout.fillWidth: true
                    text: I18n.t(card.portLabel)
                    size: 9
                    font.bold: true
                    elide: Text.ElideRight
                }

                CreatorText {
                    Layout.fillWidth: true
                    visible: card.portDescription.length > 0
                    text: I18n.t(card.portDescription)
                    color: AppTheme.textMuted
                    size: 8
                    wrapMode: Text.WordWrap
                }
            }

            UiButton {
                objectName: "creatorRemovePortButton_" + card.portKey
                compact: true
                text: "删除"
                visible: card.page.canRemoveTemplatePort(card.index)
                onClicked: card.page.removeTemplatePort(card.index)
            }
        }

        RowLayout {
            Layout.fillWidth: true

            CreatorText { text: I18n.t("连接电压（自动）"); color: AppTheme.textMuted; size: 8 }

            CreatorText {
                objectName: "creatorPortVoltage_" + card.portKey
                Layout.fillWidth: true
                color: AppTheme.info
                size: 9
                text: {
                    card.page.parameterRevision
                    return Number(card.page.portVoltage({ portKind: card.portKind, voltageMode: card.voltageMode,
                                                          voltageParameterKey: card.voltageParameterKey,
                                                          fixedVoltage: card.fixedVoltage,
                                                          zeroPortKinds: card.zeroPortKinds }))
                           .toLocaleString(Qt.locale(), "f", 3) + " kV"
                }
            }
        }

        CreatorText {
            objectName: "creatorPortBindingState_" + card.portKey
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            size: 8
            text: card.usedTwice ? I18n.t("节点重复，请绑定独立节点") : card.pathExists ? I18n.t("已绑定") : I18n.t("请选择部件")
            color: card.pathExists && !card.usedTwice ? AppTheme.success : AppTheme.warning
        }

        CreatorDivider {}

        UiCheckBox {
            objectName: "creatorPortColliderCheckBox_" + card.portKey
            text: "挂线点碰撞范围（Box）"
            checked: card.hasBox
            enabled: !card.page.hasLegacyCollisions && card.portEnabled && card.pathExists
            onToggled: {
                card.page.setPortColliderEnabled(card.portKey, checked)
                checked = Qt.binding(function () { return card.hasBox })
            }
        }

        CreatorText {
            Layout.fillWidth: true
            text: I18n.t("可选：设置这一个电线连接位置的碰撞范围。中心相对所绑定部件的原点，范围 ±256 米；大小各轴 0.001～256 米。黄色 Box 随部件变换实时变化，不是设备本体碰撞。")
            color: AppTheme.textMuted
            size: 8
            wrapMode: Text.WordWrap
        }

        Repeater {
            model: card.hasBox ? [["center", 0, "中心 X"], ["center", 1, "中心 Y"], ["center", 2, "中心 Z"],
                                  ["size", 0, "大小 X"], ["size", 1, "大小 Y"], ["size", 2, "大小 Z"]] : []
            delegate: RowLayout {
                id: portBoxFieldRow
                required property var modelData
                readonly property string group: modelData[0]
                readonly property int axis: modelData[1]
                readonly property string fieldKey: card.portKey + "." + group + "." + axis
                readonly property bool invalid: card.page.invalidPortColliderFields[fieldKey] === true
                Layout.fillWidth: true

                CreatorText {
                    Layout.preferredWidth: 90
                    text: I18n.t(portBoxFieldRow.modelData[2]) + I18n.t("（米）")
                    size: 9
                }

                UiTextField {
                    id: portBoxField
                    objectName: "creatorPortCollider_" + card.portKey + "_" + portBoxFieldRow.group + portBoxFieldRow.axis
                    Layout.fillWidth: true
                    implicitHeight: 32
                    color: portBoxFieldRow.invalid ? AppTheme.warning : AppTheme.text
                    // Out-of-range numbers stay typed and marked; the range is checked on edit.
                    validator: RegularExpressionValidator { regularExpression: /^-?\d*\.?\d*$/ }
                    readonly property string shownValue: {
                        card.page.collisionConfiguration
                        return card.page.portColliderFieldValue(card.portKey, portBoxFieldRow.group, portBoxFieldRow.axis)
                    }
                    onShownValueChanged: {
                        if (!activeFocus && !portBoxFieldRow.invalid)
                            text = shownValue
                    }
                    onActiveFocusChanged: {
                        if (!activeFocus && !portBoxFieldRow.invalid)
                            text = shownValue
                    }
                    Component.onCompleted: text = shownValue
                    onTextEdited: card.page.editPortColliderField(card.portKey, portBoxFieldRow.group,
                                                                  portBoxFieldRow.axis, text)
                }
            }
        }
    }
}
