pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The creator page's step header: title and status, the three step buttons
// and the access refresh.
Panel {
    id: header

    required property Item page
    readonly property bool compact: page.compactWorkflowHeader

    objectName: "creatorWorkflowHeader"
    radius: 12

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        ColumnLayout {
            visible: !header.compact
            Layout.preferredWidth: 270
            Layout.maximumWidth: 270
            spacing: 2

            CreatorText {
                text: I18n.t("Mod 创作者中心")
                color: AppTheme.text
                size: 18
                font.bold: true
            }

            CreatorText {
                objectName: "creatorHeaderStatus"
                Layout.fillWidth: true
                size: 9
                // Two lines, then cut with the whole message on hover.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: I18n.t(header.page.workspaceCreationFailed ? header.page.workspaceError
                                                                 : String(launcher.creatorStudioStatus || ""))
                color: header.page.workspaceCreationFailed ? AppTheme.danger
                     : launcher.creatorStudioVisible === true ? AppTheme.success : AppTheme.warning

                ElidedTextToolTip {}
            }
        }

        Rectangle {
            visible: !header.compact
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: AppTheme.divider
        }

        UiButton {
            objectName: "creatorStepButton1"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            compact: true
            text: header.compact ? "1  项目" : "1  创建项目"
            variant: header.page.currentStep === 0 ? "primary" : "secondary"
            onClicked: header.page.currentStep = 0
        }

        CreatorText {
            visible: !header.compact
            text: "›"
            color: AppTheme.textMuted
            size: 19
        }

        UiButton {
            objectName: "creatorStepButton2"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            compact: true
            text: header.compact ? "2  编辑" : "2  3D 编辑器"
            variant: header.page.currentStep === 1 ? "primary" : "secondary"
            enabled: header.page.hasWorkspace
            onClicked: header.page.currentStep = 1
        }

        CreatorText {
            visible: !header.compact
            text: "›"
            color: AppTheme.textMuted
            size: 19
        }

        UiButton {
            objectName: "creatorStepButton3"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            compact: true
            text: header.compact ? "3  发布" : "3  检查与发布"
            variant: header.page.currentStep === 2 ? "primary" : "secondary"
            enabled: header.page.authoringEnabled && launcher.creatorModelReady === true && header.page.editorModelLoaded
            onClicked: header.page.continueToPublish()
        }

        UiButton {
            objectName: "creatorRefreshAccessButton"
            compact: true
            text: launcher.creatorAccessChecking === true ? "验证中…" : (header.compact ? "刷新" : "刷新权限")
            enabled: launcher.creatorAccessChecking !== true
            onClicked: launcher.refreshCreatorAccess()
        }
    }
}
