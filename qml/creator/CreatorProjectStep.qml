pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Step 1 of the creator page: the project's identity (Mod ID, name, version,
// description, platform category), the creator's platform identity, and
// creating, recovering or closing the local project.
ColumnLayout {
    id: step

    required property Item page
    property alias modSlug: modSlugField
    property alias displayName: displayNameField
    property alias version: versionField
    property alias description: descriptionField
    property alias primarySelection: primarySelector
    property alias categorySelection: categorySelector

    spacing: 10

    component Label: CreatorText {
        color: AppTheme.textSecondary
        size: 10
        font.bold: true
    }

    component Caption: CreatorText {
        color: AppTheme.textMuted
        size: 9
    }

    component Value: CreatorText {
        Layout.fillWidth: true
        size: 10
        wrapMode: Text.WrapAnywhere
    }

    ScrollView {
        id: projectDetailsScroll
        objectName: "creatorProjectDetailsScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
        clip: true
        contentWidth: availableWidth

        RowLayout {
            width: projectDetailsScroll.availableWidth
            height: Math.max(projectDetailsScroll.availableHeight, projectFields.implicitHeight + 40,
                             projectInfo.implicitHeight + 36)
            spacing: 10

            Panel {
                radius: 12
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0

                ColumnLayout {
                    id: projectFields
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 12

                    CreatorText {
                        text: I18n.t("创建 Mod 项目")
                        color: AppTheme.text
                        size: 22
                        font.bold: true
                    }

                    CreatorText {
                        Layout.fillWidth: true
                        text: I18n.t("填写项目资料并选择平台固定分类。项目创建后进入独立 3D 编辑工作区。")
                        color: AppTheme.textMuted
                        wrapMode: Text.WordWrap
                    }

                    CreatorDivider {}

                    Label { text: "Mod ID" }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        CreatorText {
                            objectName: "creatorModIdPrefix"
                            text: step.page.prefix.length > 0 ? step.page.prefix : I18n.t("平台未下发命名空间")
                            color: AppTheme.info
                        }

                        UiTextField {
                            id: modSlugField
                            objectName: "creatorModSlugField"
                            Layout.fillWidth: true
                            enabled: !step.page.hasWorkspace
                            placeholderText: I18n.t("包名，例如 voltage-sensor")
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Label { text: I18n.t("显示名称") }
                            UiTextField {
                                id: displayNameField
                                objectName: "creatorDisplayNameField"
                                Layout.fillWidth: true
                                enabled: !step.page.hasWorkspace
                                placeholderText: I18n.t("例如：测量电压")
                            }
                        }

                        ColumnLayout {
                            Layout.preferredWidth: 150
                            spacing: 6
                            Label { text: I18n.t("版本") }
                            UiTextField {
                                id: versionField
                                objectName: "creatorVersionField"
                                Layout.fillWidth: true
                                enabled: !step.page.hasWorkspace
                                text: step.page.initialVersion
                                placeholderText: step.page.initialVersion
                            }
                        }
                    }

                    Label { text: I18n.t("Mod 说明") }

                    TextArea {
                        id: descriptionField
                        objectName: "creatorDescriptionField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 92
                        enabled: !step.page.hasWorkspace
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        placeholderText: I18n.t("说明用途、设备行为与使用方式（最多 2000 字符）")
                        placeholderTextColor: AppTheme.textMuted
                        color: AppTheme.text
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(11)
                        background: Rectangle {
                            radius: AppTheme.radius
                            color: AppTheme.field
                            border.width: 1
                            border.color: descriptionField.activeFocus ? AppTheme.primary : AppTheme.border
                        }
                        // A paste past the limit is cut, not refused.
                        onTextChanged: {
                            if (length > 2000)
                                remove(2000, length)
                        }
                    }

                    Label { text: I18n.t("平台固定设备分类") }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        UiComboBox {
                            id: primarySelector
                            objectName: "creatorPrimaryCategorySelector"
                            Layout.fillWidth: true
                            model: step.page.primaryModel
                            textRole: "primaryName"
                            valueRole: "primaryId"
                            enabled: !step.page.hasWorkspace
                            onActivated: {
                                step.page.categoryChosen = true
                                step.page.rebuildLeafCategories()
                            }
                        }

                        UiComboBox {
                            id: categorySelector
                            objectName: "creatorSubtypeSelector"
                            Layout.fillWidth: true
                            visible: step.page.categoryModel.count > 1
                            model: step.page.categoryModel
                            textRole: "categoryName"
                            valueRole: "categoryId"
                            enabled: !step.page.hasWorkspace
                            onActivated: step.page.categoryChosen = true
                        }
                    }

                    Item { Layout.fillHeight: true }

                    CreatorText {
                        objectName: "creatorProjectPath"
                        Layout.fillWidth: true
                        size: 9
                        elide: Text.ElideMiddle
                        text: step.page.hasWorkspace ? String(launcher.creatorWorkspacePath) : I18n.t("尚未创建本地项目")
                        color: step.page.hasWorkspace ? AppTheme.success : AppTheme.textMuted
                    }
                }
            }

            Panel {
                radius: 12
                Layout.preferredWidth: step.page.compactWorkflowHeader ? 270 : 350
                Layout.fillHeight: true

                ColumnLayout {
                    id: projectInfo
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 12

                    CreatorText {
                        text: I18n.t("项目与平台身份")
                        color: AppTheme.text
                        size: 16
                        font.bold: true
                    }

                    CreatorDivider {}

                    Caption { text: "Creator ID" }
                    Value {
                        objectName: "creatorIdValue"
                        text: String(launcher.creatorId || "").length > 0 ? String(launcher.creatorId) : I18n.t("尚未下发")
                    }

                    Caption { text: I18n.t("Mod 命名空间") }
                    Value {
                        text: step.page.prefix.length > 0 ? step.page.prefix : I18n.t("尚未下发")
                        color: AppTheme.info
                    }

                    Caption { text: I18n.t("分类策略版本") }
                    Value {
                        text: String(launcher.creatorPolicyVersion || "").length > 0 ? String(launcher.creatorPolicyVersion)
                                                                                    : I18n.t("尚未下发")
                    }

                    CreatorDivider {}

                    CreatorText {
                        text: I18n.t("工作流程")
                        color: AppTheme.text
                        size: 12
                        font.bold: true
                    }

                    CreatorText {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        color: AppTheme.textMuted
                        wrapMode: Text.WordWrap
                        text: I18n.t("① 创建项目并选择设备分类\n\n② 导入模型，在 3D 编辑器中检查外观并设置尺寸、背包占地、碰撞与电气挂点\n\n③ 检查创作内容并提交平台审核")
                    }

                    // Side by side where both captions fit, else one above the other.
                    GridLayout {
                        id: projectButtons
                        Layout.fillWidth: true
                        columns: openFolderButton.implicitWidth + closeProjectButton.implicitWidth + columnSpacing
                                 > width ? 1 : 2
                        columnSpacing: 8
                        rowSpacing: 6

                        UiButton {
                            id: openFolderButton
                            objectName: "creatorOpenProjectFolderButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            compact: true
                            text: "打开项目目录"
                            enabled: step.page.hasWorkspace
                            onClicked: launcher.openCreatorWorkspace()
                        }

                        UiButton {
                            id: closeProjectButton
                            objectName: "creatorCloseProjectButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            compact: true
                            text: "关闭当前项目"
                            toolTipText: "仅从创作中心关闭；磁盘项目不会删除"
                            enabled: step.page.hasWorkspace && launcher.creatorImportBusy !== true
                            onClicked: step.page.closeCurrentProject()
                        }
                    }
                }
            }
        }
    }

    Panel {
        objectName: "creatorWorkspaceErrorPanel"
        radius: 12
        visible: step.page.workspaceCreationFailed
        Layout.fillWidth: true
        Layout.preferredHeight: workspaceErrorBody.implicitHeight + 20

        ColumnLayout {
            id: workspaceErrorBody
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 8

            CreatorText {
                objectName: "creatorWorkspaceErrorText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.danger
                text: I18n.t(step.page.workspaceError.length > 0 ? step.page.workspaceError : "项目创建失败，请检查项目资料后重试。")
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                visible: step.page.suggestedModId.length > 0

                CreatorText {
                    objectName: "creatorSuggestedModIdText"
                    Layout.fillWidth: true
                    size: 9
                    wrapMode: Text.WrapAnywhere
                    text: I18n.tf("旧项目及其模型保留不变。将按当前所选设备类型创建新的空项目：\n%1", step.page.suggestedModId)
                }

                UiButton {
                    objectName: "creatorCreateSuggestedProjectButton"
                    compact: true
                    variant: "primary"
                    text: "使用新 ID 创建"
                    toolTipText: "按当前设备类型创建新空项目；不会复制原模型，也不会修改或删除旧项目。进入编辑器后请重新导入模型。"
                    enabled: step.page.authoringEnabled
                    onClicked: step.page.createWithSuggestedModId()
                }
            }
        }
    }

    Panel {
        radius: 12
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(64, createActionRow.implicitHeight + 20)

        RowLayout {
            id: createActionRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            CreatorText {
                Layout.fillWidth: true
                size: 9
                color: AppTheme.textMuted
                wrapMode: Text.Wrap
                text: step.page.hasWorkspace ? I18n.t("项目已经创建，可以继续编辑。") : I18n.t("项目创建后，Mod ID 与平台分类不可由客户端擅自变更。")
            }

            UiButton {
                objectName: "creatorCreateProjectButton"
                compact: true
                variant: "primary"
                text: step.page.openingEditor ? "正在打开 3D 编辑器…"
                    : step.page.hasWorkspace ? "进入 3D 编辑器  ›" : "创建项目并进入编辑器  ›"
                busy: step.page.openingEditor
                enabled: step.page.authoringEnabled && !step.page.openingEditor
                         && (step.page.hasWorkspace
                             || (step.page.prefix.length > 0 && modSlugField.text.trim().length > 0
                                 && displayNameField.text.trim().length > 0 && categorySelector.currentIndex >= 0))
                onClicked: step.page.createProjectAndContinue()
            }
        }
    }
}
