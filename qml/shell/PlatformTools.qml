pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window of the creator-tools mode: the creator centre page with a title
// row, the controller's status and a permission note around it. There is no
// sign-in form: the session comes from the start-up hand-off, and until then
// the window shows the controller's status or error.
ApplicationWindow {
    id: window

    width: 1280
    height: 840
    minimumWidth: 900
    minimumHeight: 640
    visible: true
    title: I18n.t("Kestrafen · 独立创作工具")
    color: AppTheme.background

    // Set once: this window offers no appearance controls and does not
    // follow later changes.
    Component.onCompleted: {
        AppTheme.themeId = launcher.theme.length > 0 ? launcher.theme : "grid"
        AppTheme.fontScalePercent = launcher.fontScalePercent !== 0 ? launcher.fontScalePercent : 100
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Text {
                objectName: "platformToolsTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: I18n.t("Kestrafen创作工具")
                textFormat: Text.PlainText
                color: AppTheme.text
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(22)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "platformToolsRefreshButton"
                text: "刷新权限"
                enabled: launcher.loggedIn && !launcher.busy
                onClicked: launcher.refreshCreatorAccess()
            }

            // Opens nothing itself: the controller asks for the dialog when it
            // accepts the request.
            UiButton {
                objectName: "platformToolsApplyButton"
                text: "申请 / 管理资格"
                enabled: launcher.loggedIn
                onClicked: launcher.applyWorkshopCreator()
            }

            UiButton {
                objectName: "platformToolsCloseButton"
                text: "关闭"
                onClicked: window.close()
            }
        }

        Text {
            objectName: "platformToolsStatus"
            Layout.fillWidth: true
            readonly property bool showsError: launcher.errorText.length > 0
            text: I18n.t(showsError ? launcher.errorText : launcher.statusText)
            textFormat: Text.PlainText
            color: showsError ? AppTheme.danger : AppTheme.textSecondary
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(12)
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "platformToolsPermissionNote"
            Layout.fillWidth: true
            visible: launcher.loggedIn && !launcher.creatorStudioVisible
            text: I18n.t(launcher.workshopCreatorStatus.length > 0 ? launcher.workshopCreatorStatus
                                                                   : "创作者权限由官网审核；Steam 正式版不会自动授予发布资格。")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(12)
            wrapMode: Text.Wrap
        }

        LauncherCreatorPage {
            id: creatorPage
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: launcher.loggedIn && launcher.creatorStudioVisible
        }

        // Keeps the bottom note at the bottom while the page is hidden.
        Item {
            objectName: "platformToolsFiller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !creatorPage.visible
        }

        Text {
            objectName: "platformToolsBottomNote"
            Layout.fillWidth: true
            text: I18n.t("此工具用于项目、GLB / FBX 编辑、3D 预览、验证及发布。游戏可独立运行；关闭工具不影响 Steam 游戏。")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(12)
            wrapMode: Text.Wrap
        }
    }

    CreatorApplicationDialog {
        id: applicationDialog
        hostWindow: window
    }

    Connections {
        target: launcher
        function onCreatorApplicationRequested() {
            applicationDialog.open()
        }
    }
}
