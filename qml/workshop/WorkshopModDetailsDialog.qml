pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import "PlayerCentreFormat.js" as Format

// One workshop mod in full, as it was when the page chose it, with its next
// action: start the game for a current install, else download it.
Dialog {
    id: dialog

    required property var workshopPage
    readonly property var mod: workshopPage.selectedMod || ({})
    readonly property bool installed: mod.installed === true
    readonly property bool launchable: installed && mod.hasUpdate !== true

    function textOr(value, fallback) {
        return (value === undefined || value === null || String(value).length === 0) ? fallback : String(value)
    }

    function numberOr0(value) {
        const number = Number(value)
        return (value === undefined || value === null || value === "" || isNaN(number)) ? 0 : number
    }

    objectName: "workshopModDetailsDialog"
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: Math.min(680, (parent ? parent.width : 736) - 56)
    height: Math.min(580, (parent ? parent.height : 636) - 56)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round(((parent ? parent.height : height) - height) / 2)
    Overlay.modal: Rectangle { color: "#B8060C12" }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "⬡"
        titleText: dialog.textOr(dialog.mod.displayName, I18n.t("Mod 详情"))
        translateTitle: false
        subtitleText: "COMMUNITY MOD DETAILS"
        onCloseRequested: dialog.close()
    }

    contentItem: ScrollView {
        id: modDetailsScroll
        objectName: "modDetailsScroll"
        contentWidth: availableWidth
        clip: true
        ScrollBar.vertical: UiScrollBar {}

        ColumnLayout {
            width: modDetailsScroll.availableWidth
            spacing: 14

            Rectangle {
                objectName: "detailPictureBox"
                Layout.fillWidth: true
                Layout.preferredHeight: 210
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 16
                radius: 9
                clip: true
                color: AppTheme.field
                border.width: 1
                border.color: AppTheme.border

                Image {
                    id: detailModImage
                    objectName: "detailModImage"
                    anchors.fill: parent
                    source: dialog.mod.thumbnail || ""
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    visible: status === Image.Ready
                }

                Image {
                    objectName: "detailPlaceholderImage"
                    anchors.fill: parent
                    source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                    fillMode: Image.PreserveAspectCrop
                    opacity: 0.64
                    visible: detailModImage.status !== Image.Ready
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Text {
                        objectName: "detailVersion"
                        text: "v" + dialog.textOr(dialog.mod.version, "—")
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(12)
                        font.bold: true
                    }

                    Text {
                        objectName: "detailPrice"
                        text: dialog.mod.isFree === true
                              ? I18n.t("免费资源")
                              : I18n.tf("%1 Tarsenn 金币", Format.priceText(dialog.mod.priceGold))
                        textFormat: Text.PlainText
                        color: dialog.mod.isFree === true ? AppTheme.success : AppTheme.warning
                        font.pixelSize: AppTheme.fs(10)
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Text {
                        objectName: "detailInstallState"
                        text: I18n.t(dialog.installed ? "已安装" : "未安装")
                        textFormat: Text.PlainText
                        color: dialog.installed ? AppTheme.success : AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                    }
                }

                Text {
                    objectName: "detailSummary"
                    Layout.fillWidth: true
                    text: dialog.textOr(dialog.mod.summary, I18n.t("暂无介绍"))
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(12)
                    lineHeight: 1.45
                    wrapMode: Text.WordWrap
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }

                Text {
                    objectName: "detailAuthor"
                    Layout.fillWidth: true
                    text: I18n.tf("作者：%1", I18n.builtIn(dialog.textOr(dialog.mod.author, "未知作者"), "未知作者"))
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }

                Text {
                    objectName: "detailDownloads"
                    text: I18n.tf("下载量：%1", dialog.numberOr0(dialog.mod.downloadCount))
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                }

                Text {
                    objectName: "detailLocalVersion"
                    visible: dialog.installed
                    text: I18n.tf("本地版本：%1", dialog.textOr(dialog.mod.localVersion, "—"))
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                }

                Item {
                    Layout.preferredHeight: 4
                }
            }
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 9

            UiButton {
                objectName: "detailOpenFolderButton"
                visible: dialog.installed
                compact: true
                variant: "secondary"
                text: "打开目录"
                onClicked: launcher.openWorkshopModFolder(dialog.mod.localFolder || "")
            }

            Item {
                Layout.fillWidth: true
            }

            UiButton {
                objectName: "detailCloseButton"
                compact: true
                variant: "ghost"
                text: "关闭"
                onClicked: dialog.close()
            }

            UiButton {
                objectName: "detailPrimaryButton"
                Layout.minimumWidth: 124
                compact: true
                variant: "primary"
                iconText: dialog.launchable ? "▶" : "↓"
                text: dialog.launchable ? "启动游戏" : dialog.textOr(dialog.mod.primaryText, "下载并安装")
                onClicked: {
                    if (dialog.launchable)
                        launcher.launchGame()
                    else
                        dialog.workshopPage.requestInstall(dialog.workshopPage.selectedMod)
                    dialog.close()
                }
            }
        }
    }
}
