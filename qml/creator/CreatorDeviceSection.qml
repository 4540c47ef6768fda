pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "CreatorPageLogic.js" as Logic

// The inspector's device section: uniform scale, footprint, the collision
// group (legacy boxes and stale references) and the official simulation
// parameters of the device template.
ScrollView {
    id: section

    required property Item page
    property alias footprintWidthField: widthField
    property alias footprintDepthField: depthField
    property alias modelScaleInput: scaleField

    objectName: "creatorDeviceParametersScroll"
    clip: true
    contentWidth: availableWidth

    component Heading: CreatorText {
        color: AppTheme.info
        size: 10
        font.bold: true
    }

    component Help: CreatorText {
        Layout.fillWidth: true
        color: AppTheme.textMuted
        size: 9
        wrapMode: Text.WordWrap
    }

    component NumberField: UiTextField {
        implicitHeight: 34
        font.pixelSize: AppTheme.fs(11)
    }

    // One stale or legacy entry with its removal button.
    component StaleRow: RowLayout {
        id: staleRow
        property string rowText
        property string buttonText: "移除"
        signal remove()
        Layout.fillWidth: true
        spacing: 6

        CreatorText {
            Layout.fillWidth: true
            text: staleRow.rowText
            color: AppTheme.warning
            size: 9
            wrapMode: Text.WrapAnywhere
        }

        UiButton {
            id: removeButton
            compact: true
            text: staleRow.buttonText
            onClicked: staleRow.remove()
        }
        property alias buttonEnabled: removeButton.enabled
    }

    ColumnLayout {
        width: section.availableWidth
        spacing: 10

        Heading { text: I18n.t("模型变换") }
        Help { text: I18n.t("统一缩放会同时影响模型、碰撞体与挂点在游戏中的最终尺寸。1.0 表示按导入尺寸使用；不会改变原始模型文件。") }
        Help {
            objectName: "creatorModelUnitsHelp"
            text: I18n.t("编辑器与游戏统一使用米。3ds Max 系统单位为厘米时，100 厘米应导入为 1 米；重新导入旧模型后请检查实际尺寸。")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            CreatorText { text: I18n.t("统一缩放"); size: 10 }

            NumberField {
                id: scaleField
                objectName: "creatorModelScaleField"
                Layout.fillWidth: true
                text: "1.0"
                validator: DoubleValidator {
                    bottom: 0.01
                    top: 100
                    notation: DoubleValidator.StandardNotation
                    locale: "C"
                }
                onTextEdited: section.page.configurationSaved = false
            }

            CreatorText { text: "0.01–100"; color: AppTheme.textMuted; size: 9 }
        }

        CreatorDivider {}

        Heading { text: I18n.t("背包占地") }
        Help {
            text: I18n.tf("整台设备共用一个占地范围，绿色地面框实时显示。每格参考 %1 米，实际关卡网格为准。只改变占地格数，不拉伸模型，也不随物体或挂线点碰撞变化。",
                          section.page.currentDeviceKind() === "CityBuilding" ? "2" : "0.5")
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 6

            CreatorText { text: I18n.t("宽度（格）"); size: 9 }

            NumberField {
                id: widthField
                objectName: "creatorFootprintWidthField"
                Layout.fillWidth: true
                text: "1"
                validator: IntValidator { bottom: 1; top: 64 }
                onTextEdited: section.page.configurationSaved = false
            }

            CreatorText { text: I18n.t("深度（格）"); size: 9 }

            NumberField {
                id: depthField
                objectName: "creatorFootprintDepthField"
                Layout.fillWidth: true
                text: "1"
                validator: IntValidator { bottom: 1; top: 64 }
                onTextEdited: section.page.configurationSaved = false
            }
        }

        CreatorDivider {}

        Heading { text: I18n.t("物体与挂线点碰撞") }
        Help { text: I18n.t("物体本身在“场景节点”页勾选生成网格碰撞，无需填写大小。挂线点在“电气挂点”页单独添加并调整 Box 范围。") }
        Help {
            objectName: "creatorLegacyCollisionWarning"
            visible: section.page.hasLegacyCollisions
            color: AppTheme.warning
            text: I18n.t("此项目保留旧版 Box 碰撞设置。要改用物体网格碰撞和挂线点 Box，请先逐项移除旧盒；移除前不会自动改变已保存行为。")
        }

        Repeater {
            model: section.page.legacyColliderEntries()
            delegate: StaleRow {
                required property var modelData
                required property int index
                objectName: "creatorLegacyColliderRow" + index
                rowText: I18n.tf("%1 · 旧版 Box\n大小 %2 米", Logic.text(modelData.anchorPath).length > 0
                                                             ? Logic.text(modelData.anchorPath) : I18n.t("整台设备"),
                                 Logic.list(modelData.size).join(" × "))
                onRemove: section.page.removeLegacyCollider(index)
            }
        }

        Repeater {
            model: section.page.invalidMeshColliderPaths()
            delegate: StaleRow {
                required property var modelData
                rowText: I18n.tf("网格碰撞物体已失效：%1", modelData)
                onRemove: section.page.setNodeMeshCollider(modelData, false)
            }
        }

        Repeater {
            model: section.page.stalePortColliderIds()
            delegate: StaleRow {
                required property var modelData
                rowText: I18n.tf("挂线点碰撞引用失效：%1", modelData)
                onRemove: section.page.setPortColliderEnabled(modelData, false)
            }
        }

        Repeater {
            model: section.page.invalidPortBindings()
            delegate: StaleRow {
                required property var modelData
                readonly property bool hasBox: section.page.portColliderForId(modelData.portKey) !== null
                rowText: I18n.tf("挂点部件已失效：%1 · %2", I18n.t(modelData.label), modelData.anchorPath)
                buttonText: hasBox ? "先移除 Box" : "解除绑定"
                buttonEnabled: !hasBox
                onRemove: section.page.clearNodePort(modelData.anchorPath)
            }
        }

        CreatorDivider {}

        Heading { text: I18n.t("官方设备仿真参数") }
        Help {
            visible: text.length > 0
            text: I18n.t(Logic.text(section.page.currentDeviceTemplate().summary))
        }
        Help {
            objectName: "creatorNoParametersNote"
            visible: section.page.parameterModel.count === 0
            text: I18n.t("此设备没有创作者可修改的仿真参数；游戏将使用官方组件默认值。")
        }

        Repeater {
            model: section.page.parameterModel
            delegate: CreatorParameterCard {
                page: section.page
                Layout.fillWidth: true
            }
        }

        Item { Layout.fillHeight: true }
    }
}
