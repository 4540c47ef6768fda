pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Confirms the removal of an installed catalogue application. The entry is
// the map the requesting view passed in; the removal itself, its progress
// and its outcome belong to the controller.
Dialog {
    id: dialog
    objectName: "applicationUninstallDialog"

    required property var hostWindow
    property var application: ({})

    readonly property var entry: application || ({})
    readonly property string shownName: entry.displayName ? String(entry.displayName)
                                                          : (entry.englishName ? String(entry.englishName) : "")
    readonly property bool confirmable: entry.installed === true && entry.current !== true
                                        && !launcher.applicationsBusy
    readonly property int hostWidth: hostWindow ? hostWindow.width : 548
    readonly property int hostHeight: hostWindow ? hostWindow.height : 400

    function showApplication(value) {
        application = value || ({})
        open()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(500, hostWidth - 48)
    height: implicitHeight
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    title: I18n.t("卸载本地应用")

    Overlay.modal: Rectangle { color: "#B8060C12" }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.danger
    }

    header: PopupDialogHeader {
        iconText: "!"
        titleText: "卸载本地应用"
        subtitleText: dialog.entry.displayName ? String(dialog.entry.displayName) : ""
        translateSubtitle: false
        onCloseRequested: dialog.close()
    }

    contentItem: Item {
        implicitHeight: body.implicitHeight + 36

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            anchors.topMargin: 18
            spacing: 12

            Text {
                objectName: "applicationUninstallQuestion"
                Layout.fillWidth: true
                text: I18n.tf("确定卸载「%1」？", dialog.shownName)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(14)
                font.weight: Font.DemiBold
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("将永久删除该应用及其完整的本地应用文件夹，以释放磁盘空间；之后可以随时重新下载。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(11)
                lineHeight: 1.45
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("此操作无法撤销，请先退出该应用并保存其中的重要本地文件。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.danger
                font.pixelSize: AppTheme.fs(10)
            }
        }
    }

    footer: UiDialogFooter {
        objectName: "applicationUninstallFooter"
        primaryText: "确认卸载"
        secondaryText: "取消"
        destructive: true
        primaryEnabled: dialog.confirmable
        // The destructive button closes without accepting.
        onPrimaryClicked: dialog.accept()
    }

    onAccepted: {
        const name = dialog.entry.englishName ? String(dialog.entry.englishName) : ""
        launcher.uninstallCatalogApplication(name)
        application = ({})
    }
    onRejected: application = ({})
}
