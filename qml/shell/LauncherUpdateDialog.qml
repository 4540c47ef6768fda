pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Offers the launcher's own update. The controller does the work (check,
// download, verification, staging, hand-off to the updater); this dialog only
// shows its state and calls download, install and cancel. A mandatory update
// cannot be put off, except on a packaged install, which cannot update itself.
Dialog {
    id: dialog

    // The window the dialog centres on and is capped to (its width and height
    // are read); without one, the overlay it sits in.
    property var hostWindow: null
    readonly property real hostWidth: hostWindow ? hostWindow.width : (parent ? parent.width : 0)
    readonly property real hostHeight: hostWindow ? hostWindow.height : (parent ? parent.height : 0)

    readonly property bool mandatory: launcher.launcherUpdateMandatory
    readonly property bool downloading: launcher.launcherUpdateDownloading
    readonly property bool extracting: launcher.launcherUpdateExtracting
    readonly property bool ready: launcher.launcherUpdateReady
    readonly property bool packaged: launcher.packagedInstall

    // The label of the primary button: the first state that applies.
    readonly property string primaryLabel: {
        if (ready)
            return I18n.t("重启并安装")
        if (downloading)
            return I18n.t("启动器更新 %1%").replace("%1", () => String(launcher.launcherUpdateProgress))
        if (extracting)
            return I18n.t("正在准备…")
        return I18n.t("下载并安装")
    }

    objectName: "launcherUpdateDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    // A press outside never closes it; Escape only while it may be put off.
    closePolicy: mandatory ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWidth, 650)
    height: AppTheme.dialogHeight(hostHeight, 430)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    padding: 0
    // The header band is part of the content; the style's title bar stays out.
    header: null

    // The window has no system frame: the dim and its block stop below the
    // window's own title bar, so that minimise and close work while the
    // offer is open (and when it cannot be put off).
    Overlay.modal: Item {
        id: dimmer
        containmentMask: shade
        Rectangle {
            id: shade
            objectName: "launcherUpdateDim"
            y: dialog.hostWindow && dialog.hostWindow.titleBarHeight !== undefined ? dialog.hostWindow.titleBarHeight : 0
            width: dimmer.width
            height: Math.max(0, dimmer.height - y)
            color: "#B8060C12"
        }
    }

    background: Rectangle {
        objectName: "launcherUpdateBackground"
        radius: 14
        color: AppTheme.background
        border.width: 1
        border.color: dialog.mandatory ? AppTheme.warning : AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header band. Inset by the border so the frame stays visible, with
        // the top corners following the dialog's.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            Layout.topMargin: 1
            Layout.leftMargin: 1
            Layout.rightMargin: 1
            topLeftRadius: 13
            topRightRadius: 13
            color: AppTheme.surface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 12
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 38
                    Layout.preferredHeight: 38
                    Layout.alignment: Qt.AlignVCenter
                    radius: 10
                    color: "#1922D3C5"
                    border.width: 1
                    border.color: "#5522D3C5"

                    Text {
                        anchors.centerIn: parent
                        text: "↻"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(19)
                        font.weight: Font.DemiBold
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 1

                    Text {
                        objectName: "launcherUpdateTitle"
                        Layout.fillWidth: true
                        text: I18n.t("Tarsenn 启动器更新")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(15)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("自动检测 · 安全下载 · 独立替换与重启")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(8)
                        font.letterSpacing: 0.8
                        elide: Text.ElideRight
                    }
                }

                Rectangle {
                    objectName: "launcherUpdateMandatoryBadge"
                    visible: dialog.mandatory
                    Layout.preferredHeight: 24
                    Layout.preferredWidth: badgeLabel.implicitWidth + 18
                    Layout.alignment: Qt.AlignVCenter
                    radius: 7
                    color: "#22F2B94B"
                    border.width: 1
                    border.color: "#66F2B94B"

                    Text {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: I18n.t("必须更新")
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(9)
                        font.weight: Font.DemiBold
                    }
                }

                UiIconButton {
                    objectName: "launcherUpdateCloseButton"
                    visible: !dialog.mandatory
                    Layout.preferredWidth: 40
                    Layout.minimumWidth: 40
                    Layout.maximumWidth: 40
                    Layout.preferredHeight: 36
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: "×"
                    variant: "danger"
                    toolTipText: "关闭"
                    onClicked: dialog.close()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 22
            spacing: 12

            Text {
                objectName: "launcherUpdateHeadline"
                Layout.fillWidth: true
                text: I18n.t("发现 Tarsenn 新版本 v%1").replace("%1", () => launcher.launcherLatestVersion)
                textFormat: Text.PlainText
                color: AppTheme.primaryBright
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(21)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Text {
                    objectName: "launcherUpdateReleaseTitle"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    // The platform's own title is shown as it comes.
                    text: launcher.launcherUpdateTitle.length > 0 ? launcher.launcherUpdateTitle
                                                                  : I18n.t("启动器功能与稳定性更新")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(13)
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "launcherUpdatePublishedAt"
                    text: launcher.launcherUpdatePublishedAt
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(10)
                }
            }

            ScrollView {
                id: notesView
                objectName: "launcherUpdateNotesView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                MarkdownText {
                    objectName: "launcherUpdateNotes"
                    width: notesView.availableWidth
                    markdown: launcher.launcherUpdateDescription
                    fallbackText: "暂无更新说明"
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                }
            }

            UiProgressBar {
                objectName: "launcherUpdateProgressBar"
                Layout.fillWidth: true
                visible: dialog.downloading || dialog.extracting || dialog.ready
                from: 0
                to: 100
                value: launcher.launcherUpdateProgress
            }

            Text {
                objectName: "launcherUpdateStatus"
                Layout.fillWidth: true
                text: I18n.t(launcher.launcherUpdateStatus)
                textFormat: Text.PlainText
                color: dialog.mandatory ? AppTheme.warning : AppTheme.textMuted
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(10)
                elide: Text.ElideRight
            }
        }

        // Footer band.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: AppTheme.dialogFooterHeight
            Layout.bottomMargin: 1
            Layout.leftMargin: 1
            Layout.rightMargin: 1
            bottomLeftRadius: 13
            bottomRightRadius: 13
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.divider

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10

                Text {
                    objectName: "launcherUpdateFooterNote"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: dialog.packaged ? I18n.t("MSIX 安装版本请通过新的 MSIX 安装包更新，玩家数据不会删除")
                                          : I18n.t("更新只替换启动器自身文件，不会删除游戏与 Lumvex 数据")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }

                UiButton {
                    objectName: "launcherUpdateSecondaryButton"
                    compact: true
                    variant: "ghost"
                    text: dialog.downloading ? I18n.t("取消下载") : I18n.t("稍后")
                    // A packaged install cannot update itself, so it may always
                    // be put off; a download can always be cancelled.
                    enabled: !dialog.extracting && (!dialog.mandatory || dialog.downloading || dialog.packaged)
                    onClicked: {
                        if (dialog.downloading)
                            launcher.cancelLauncherUpdate()
                        else
                            dialog.close()
                    }
                }

                UiButton {
                    objectName: "launcherUpdatePrimaryButton"
                    visible: !dialog.packaged
                    compact: true
                    variant: "primary"
                    Layout.minimumWidth: 132
                    text: dialog.primaryLabel
                    enabled: !dialog.downloading && !dialog.extracting
                    onClicked: {
                        if (dialog.ready)
                            launcher.installLauncherUpdate()
                        else
                            launcher.downloadLauncherUpdate()
                    }
                }
            }
        }
    }
}
