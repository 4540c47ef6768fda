pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The bar under the 3D editor: import state or the first validation problem,
// import progress, model and icon import, save and the move to publishing.
Panel {
    id: footer

    required property Item page
    readonly property bool importing: launcher.creatorImportBusy === true
    readonly property bool inProgress: {
        page.modelImportPhase
        launcher.creatorImportStage
        return page.modelImportInProgress()
    }
    readonly property real progress: {
        launcher.creatorImportProgress
        return page.backendImportProgress()
    }
    readonly property string validationMessage: {
        page.markerRevision
        page.parameterRevision
        page.collisionConfiguration
        page.invalidPortColliderFields
        page.sceneNodeOverrides
        page.configurationFieldsAcceptable
        return !importing && launcher.creatorModelReady === true && page.editorModelLoaded
                ? page.editorValidationText() : ""
    }

    objectName: "creatorEditorFooter"
    radius: 12
    Layout.preferredHeight: Math.max(page.compactEditorActions ? 132 : 92, editorFooterContent.implicitHeight + 16)

    ColumnLayout {
        id: editorFooterContent
        anchors.fill: parent
        anchors.margins: 8
        spacing: 5

        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            BusyIndicator {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                running: footer.inProgress
                visible: footer.inProgress
            }

            Rectangle {
                width: 8
                height: 8
                radius: 4
                visible: !footer.inProgress
                color: footer.page.modelImportFeedbackColor()
            }

            CreatorText {
                objectName: "creatorEditorFooterMessage"
                Layout.fillWidth: true
                size: 9
                elide: Text.ElideMiddle
                text: I18n.t(footer.validationMessage.length > 0 ? footer.validationMessage : footer.page.modelImportFeedback)
                color: footer.validationMessage.length > 0 ? AppTheme.warning : footer.page.modelImportFeedbackColor()
            }

            CreatorText {
                objectName: "creatorImportPercent"
                visible: footer.importing && footer.progress >= 0
                text: Math.round(footer.progress) + "%"
                color: AppTheme.info
                size: 9
                font.bold: true
            }

            CreatorText {
                visible: !footer.page.compactEditorActions
                text: I18n.t("步骤 2 / 3  ·  3D 编辑器")
                size: 9
                font.bold: true
            }
        }

        UiProgressBar {
            objectName: "creatorModelImportProgress"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            visible: footer.importing
            from: 0
            to: 100
            value: Math.max(0, footer.progress)
            indeterminate: footer.progress < 0
        }

        GridLayout {
            Layout.fillWidth: true
            columns: footer.page.compactEditorActions ? 1 : 2
            columnSpacing: 8
            rowSpacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                UiButton {
                    objectName: "creatorModelImportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    variant: "primary"
                    text: footer.importing ? "正在处理模型…" : launcher.creatorModelReady === true ? "替换模型" : "导入模型"
                    enabled: footer.page.authoringEnabled && !footer.importing
                    onClicked: footer.page.openModelDialog()
                }

                UiButton {
                    objectName: "creatorIconImportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    text: "设置图标"
                    toolTipText: String(launcher.creatorIconSummary || "").length > 0
                                 ? String(launcher.creatorIconSummary) : "图标可选；未提供时使用平台默认 Mod 图标"
                    enabled: footer.page.authoringEnabled && !footer.importing
                    onClicked: footer.page.openIconDialog()
                }

                UiButton {
                    objectName: "creatorEditorOpenFolderButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    text: "打开目录"
                    enabled: footer.page.hasWorkspace
                    onClicked: launcher.openCreatorWorkspace()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                UiButton {
                    objectName: "creatorBackToProjectButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    text: "‹  返回项目"
                    enabled: !footer.importing
                    onClicked: footer.page.currentStep = 0
                }

                UiButton {
                    objectName: "creatorSaveParametersButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    text: footer.page.configurationSaved ? "参数已保存" : "保存参数"
                    enabled: footer.page.editorGate
                    onClicked: footer.page.saveDeviceConfiguration()
                }

                UiButton {
                    objectName: "creatorContinuePublishButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    compact: true
                    variant: "primary"
                    text: "下一步：检查与发布  ›"
                    enabled: footer.page.editorGate
                    onClicked: footer.page.continueToPublish()
                }
            }
        }
    }
}
