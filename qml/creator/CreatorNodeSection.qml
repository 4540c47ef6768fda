pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The inspector's scene-node section: the node list, the selected node's
// name and local transform, its mesh collider and the way to its port.
ScrollView {
    id: section

    required property Item page
    property alias nameField: nodeDisplayNameField
    readonly property var transformFields: [nodeTranslationXField, nodeTranslationYField, nodeTranslationZField,
        nodeRotationXField, nodeRotationYField, nodeRotationZField, nodeScaleXField, nodeScaleYField, nodeScaleZField]
    readonly property bool hasSelection: page.selectedNodePath.length > 0

    objectName: "sceneNodeParametersScroll"
    clip: true
    contentWidth: availableWidth

    component NodeField: UiTextField {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        implicitHeight: 34
        leftPadding: 8
        rightPadding: 8
        font.pixelSize: AppTheme.fs(10)
    }

    component GroupTitle: CreatorText {
        color: AppTheme.info
        size: 9
        font.bold: true
    }

    DoubleValidator {
        id: translationValidator
        bottom: -256
        top: 256
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }

    DoubleValidator {
        id: rotationValidator
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }

    DoubleValidator {
        id: scaleValidator
        bottom: 0.0001
        top: 100
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }

    ColumnLayout {
        width: section.availableWidth
        spacing: 8

        CreatorText { text: I18n.t("选中部件 · 变换与碰撞"); color: AppTheme.info; size: 10; font.bold: true }

        CreatorText {
            Layout.fillWidth: true
            text: I18n.t("点击部件后直接填写位置、旋转和缩放，或在视口用 W 移动、E 旋转、R 缩放操作柄；参数与模型实时同步。")
            color: AppTheme.textMuted
            size: 9
            wrapMode: Text.WordWrap
        }

        ListView {
            id: sceneNodeList
            objectName: "sceneNodeList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(174, Math.max(42, contentHeight))
            clip: true
            spacing: 3
            model: section.page.availableNodePaths
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                id: sceneNodeDelegate
                required property var modelData
                readonly property string path: String(modelData)
                readonly property int depth: Math.max(0, path.split("/").length - 1)
                readonly property bool selected: path === section.page.selectedNodePath
                objectName: "creatorSceneNode_" + path
                width: sceneNodeList.width
                height: 36
                radius: 7
                color: selected ? AppTheme.surfaceHover : AppTheme.background
                border.width: 1
                border.color: selected ? AppTheme.primary : AppTheme.border

                CreatorText {
                    anchors.fill: parent
                    anchors.leftMargin: 10 + 12 * sceneNodeDelegate.depth
                    anchors.rightMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    size: 9
                    elide: Text.ElideMiddle
                    color: sceneNodeDelegate.selected ? AppTheme.text : AppTheme.textSecondary
                    text: {
                        section.page.sceneNodeOverrides
                        return (sceneNodeDelegate.depth > 0 ? "└  " : "◇  ")
                                + section.page.nodeDisplayNameForPath(sceneNodeDelegate.path)
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: section.page.selectNode(sceneNodeDelegate.path, false)
                }
            }
        }

        CreatorText {
            objectName: "creatorSelectedNodePath"
            Layout.fillWidth: true
            size: 8
            wrapMode: Text.WrapAnywhere
            color: section.hasSelection ? AppTheme.success : AppTheme.warning
            text: section.hasSelection ? I18n.tf("稳定路径 · %1", section.page.selectedNodePath) : I18n.t("导入模型后选择场景物体")
        }

        CreatorText { text: I18n.t("部件名称（游戏中保留；不改变内部连接标识）"); size: 9 }

        UiTextField {
            id: nodeDisplayNameField
            objectName: "creatorNodeDisplayNameField"
            Layout.fillWidth: true
            implicitHeight: 36
            enabled: section.hasSelection
            placeholderText: I18n.t("例如：高压套管")
            maximumLength: 80
            validator: RegularExpressionValidator { regularExpression: /^[^\/\\\x00-\x1F\x7F]{0,80}$/ }
            onTextEdited: section.page.editSelectedNodeFieldsLive()
        }

        CreatorDivider {}
        GroupTitle { text: I18n.t("位置（米）") }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 6
            NodeField { id: nodeTranslationXField; objectName: "creatorNodeTranslationXField"; placeholderText: "X"; validator: translationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeTranslationYField; objectName: "creatorNodeTranslationYField"; placeholderText: "Y"; validator: translationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeTranslationZField; objectName: "creatorNodeTranslationZField"; placeholderText: "Z"; validator: translationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
        }

        GroupTitle { text: I18n.t("旋转（度）") }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 6
            NodeField { id: nodeRotationXField; objectName: "creatorNodeRotationXField"; placeholderText: "X"; validator: rotationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeRotationYField; objectName: "creatorNodeRotationYField"; placeholderText: "Y"; validator: rotationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeRotationZField; objectName: "creatorNodeRotationZField"; placeholderText: "Z"; validator: rotationValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
        }

        GroupTitle { text: I18n.t("局部缩放") }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 6
            NodeField { id: nodeScaleXField; objectName: "creatorNodeScaleXField"; placeholderText: "X"; validator: scaleValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeScaleYField; objectName: "creatorNodeScaleYField"; placeholderText: "Y"; validator: scaleValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
            NodeField { id: nodeScaleZField; objectName: "creatorNodeScaleZField"; placeholderText: "Z"; validator: scaleValidator; enabled: section.hasSelection; onTextEdited: section.page.editSelectedNodeFieldsLive() }
        }

        CreatorText {
            Layout.fillWidth: true
            text: I18n.t("有效数值立即预览；完成后点击底栏“保存参数”。名称与变换会随 Mod 发布，游戏读取时保持一致。")
            color: AppTheme.textMuted
            size: 8
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            UiButton {
                objectName: "creatorResetSelectedNodeButton"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                compact: true
                text: "恢复节点默认值"
                enabled: section.hasSelection
                onClicked: section.page.resetSelectedNodeFields()
            }

            UiButton {
                objectName: "creatorApplySelectedNodeButton"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                compact: true
                variant: "primary"
                text: "应用到选中物体"
                enabled: section.hasSelection && section.page.editorModelLoaded
                onClicked: section.page.applySelectedNodeFields()
            }
        }

        CreatorDivider {}

        UiCheckBox {
            id: meshColliderBox
            objectName: "creatorNodeMeshColliderCheckBox"
            text: "生成物体网格碰撞"
            checked: section.page.selectedNodeMeshCollider
            enabled: section.page.authoringEnabled && section.page.editorModelLoaded
                     && !!section.page.creatorViewport && section.page.creatorViewport.selectedNodeOwnMesh && !section.page.hasLegacyCollisions
            onToggled: {
                section.page.setSelectedNodeMeshCollider(checked)
                checked = Qt.binding(function () { return section.page.selectedNodeMeshCollider })
            }
        }

        CreatorText {
            Layout.fillWidth: true
            size: 9
            wrapMode: Text.WordWrap
            color: section.page.hasLegacyCollisions ? AppTheme.warning : AppTheme.textMuted
            text: section.page.hasLegacyCollisions ? I18n.t("此项目仍有旧版 Box，请先到设备参数页明确移除旧盒后再使用新设置。")
                : !section.page.nodeHasOwnGeometry(section.page.selectedNodePath)
                  ? I18n.t("请选择自身带有网格的物体。父分组的选项不会隐式作用于所有子物体。")
                  : I18n.t("勾选后游戏按这个物体自身的网格生成碰撞，随物体的位置、旋转和缩放变化；取消勾选则不生成。不需要填写中心或大小。")
        }

        CreatorText {
            objectName: "creatorMeshCollisionBudget"
            Layout.fillWidth: true
            text: I18n.t(section.page.meshCollisionBudgetText())
            color: AppTheme.textMuted
            size: 8
            wrapMode: Text.WordWrap
        }

        UiButton {
            objectName: "creatorSelectedNodeElectricalButton"
            Layout.fillWidth: true
            compact: true
            text: I18n.tf("电气配置 · %1", I18n.t(section.page.selectedNodePortState().label))
            enabled: section.page.nodePathExists(section.page.selectedNodePath)
            onClicked: section.page.inspectorSection = 2
        }

        CreatorText {
            objectName: "creatorColliderFeedback"
            Layout.fillWidth: true
            visible: section.page.colliderFeedback.length > 0
            text: I18n.t(section.page.colliderFeedback)
            color: AppTheme.warning
            size: 9
            wrapMode: Text.WordWrap
        }
    }
}
