pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

import "PlayerCentreFormat.js" as Format

// The compact workshop window: the controller's mods as cards with the
// workshop's status, progress and confirmations. It is shown exactly while
// the controller's workshopVisible holds; closing it tells the controller.
Dialog {
    id: workshop

    required property var hostWindow
    property var selectedMod: ({})
    property string pendingAction: ""

    readonly property color primary: AppTheme.primary
    readonly property color warm: AppTheme.warning
    readonly property color success: AppTheme.success
    readonly property color panel: AppTheme.surfaceRaised
    readonly property color inset: AppTheme.backgroundRaised
    readonly property color card: AppTheme.surface
    readonly property color border: AppTheme.border
    readonly property color textMain: AppTheme.text
    readonly property color textSecondary: AppTheme.textSecondary
    readonly property color textMuted: AppTheme.textMuted

    readonly property alias actionConfirmDialog: actionConfirmDialog
    readonly property alias uploadFileDialog: uploadFileDialog

    readonly property int hostWidth: hostWindow ? hostWindow.width : 1112
    readonly property int hostHeight: hostWindow ? hostWindow.height : 768

    // The catalogue's price text, decimals and all; "0" when it has none.
    function priceOf(mod) {
        return Format.priceText(mod ? mod.priceGold : undefined)
    }

    function activateMod(modelData) {
        selectedMod = modelData
        if (!(Number(modelData.id) > 0)) {
            launcher.openWorkshopModFolder(modelData.localFolder || "")
            return
        }
        if (modelData.installed === true || modelData.isFree !== true) {
            pendingAction = "install"
            actionConfirmDialog.open()
            return
        }
        launcher.installWorkshopMod(modelData.id, priceOf(modelData))
    }

    function requestDelete(modelData) {
        selectedMod = modelData
        pendingAction = "delete"
        actionConfirmDialog.open()
    }

    function confirmMessage() {
        const mod = selectedMod || {}
        const name = mod.displayName === undefined || mod.displayName === null ? "" : String(mod.displayName)
        // The name fills a translated template; it is never looked up itself.
        let text
        if (pendingAction === "delete")
            text = I18n.tf("确定删除本地 Mod「%1」？\n\n游戏 Mod 库中将不再显示该包，可稍后重新下载。", name)
        else if (mod.installed === true)
            text = I18n.tf("本地已安装「%1」（v%2）。\n\n重新下载将安全覆盖现有文件，是否继续？", name, mod.localVersion || "")
        else
            text = I18n.tf("下载「%1」\n\n确定继续？", name)
        if (pendingAction !== "delete" && mod.isFree !== true)
            text += "\n\n" + I18n.t("价格：") + priceOf(mod) + " " + I18n.t("金币") + "\n"
                    + I18n.t("已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。")
        return text
    }

    // Follows the controller's flag both ways.
    function followController() {
        if (launcher.workshopVisible && !visible)
            open()
        else if (!launcher.workshopVisible && visible)
            close()
    }

    Connections {
        target: launcher
        function onWorkshopChanged() { workshop.followController() }
    }
    Component.onCompleted: followController()
    onClosed: {
        if (launcher.workshopVisible)
            launcher.closeWorkshop()
    }

    component WorkshopButton: UiButton {
        compact: true
        implicitHeight: 36
        variant: "secondary"
        leftPadding: iconOnly ? 6 : 14
        rightPadding: leftPadding
        font.pixelSize: AppTheme.fs(12)
        font.weight: Font.Medium
    }

    component WorkshopPrimaryButton: UiButton {
        compact: true
        implicitHeight: 36
        variant: "primary"
        leftPadding: iconOnly ? 6 : 15
        rightPadding: leftPadding
        font.pixelSize: AppTheme.fs(12)
        font.weight: Font.DemiBold
    }

    objectName: "workshopDialog"
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: AppTheme.dialogWidth(hostWidth, 1080)
    height: AppTheme.dialogHeight(hostHeight, 740)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    Overlay.modal: Rectangle { color: "#B8060C12" }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Title bar: only its top corners are round.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: AppTheme.surface
            radius: AppTheme.radiusLarge
            border.width: 1
            border.color: workshop.border

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 1
                anchors.rightMargin: 1
                height: 12
                color: AppTheme.surface
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: workshop.border
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 8
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    radius: 9
                    color: "#1822D3C5"
                    border.width: 1
                    border.color: "#4D22D3C5"

                    Text {
                        anchors.centerIn: parent
                        text: "◇"
                        textFormat: Text.PlainText
                        color: workshop.primary
                        font.pixelSize: AppTheme.fs(16)
                        font.bold: true
                    }
                }

                ColumnLayout {
                    Layout.minimumWidth: 0
                    spacing: 1

                    Text {
                        objectName: "workshopDialogTitle"
                        text: I18n.t("Kestrafen · 创意工坊")
                        textFormat: Text.PlainText
                        color: workshop.textMain
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                    }

                    Text {
                        text: I18n.t("COMMUNITY CONTENT  /  MOD CONTROL")
                        textFormat: Text.PlainText
                        color: workshop.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        font.letterSpacing: 1.1
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                UiIconButton {
                    objectName: "workshopDialogClose"
                    Layout.preferredWidth: 38
                    Layout.minimumWidth: 38
                    Layout.maximumWidth: 38
                    Layout.preferredHeight: 36
                    text: "×"
                    toolTipText: "关闭"
                    variant: "danger"
                    onClicked: launcher.closeWorkshop()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: I18n.t("浏览、安装和管理 Tarsenn 上的 Mod / DLC。下载包会经过安全校验后写入游戏内容目录。")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: workshop.textSecondary
                font.pixelSize: AppTheme.fs(12)
            }

            Rectangle {
                objectName: "workshopCreatorStatusPanel"
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                radius: AppTheme.radius
                color: launcher.workshopCanUpload ? "#1535D39A" : AppTheme.surface
                border.width: 1
                border.color: launcher.workshopCanUpload ? "#4635D39A" : workshop.border

                Text {
                    objectName: "workshopDialogCreatorStatus"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: I18n.t(launcher.workshopCreatorStatus || "")
                    textFormat: Text.PlainText
                    color: launcher.workshopCanUpload ? "#6EE7B7" : workshop.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Rectangle {
                objectName: "workshopToolbar"
                Layout.fillWidth: true
                Layout.preferredHeight: workshop.width < 940 ? 92 : 60
                radius: AppTheme.radiusLarge
                color: workshop.panel
                border.width: 1
                border.color: workshop.border

                Flow {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8

                    Text {
                        height: 36
                        text: I18n.t("筛选")
                        textFormat: Text.PlainText
                        color: workshop.textMuted
                        font.pixelSize: AppTheme.fs(11)
                        verticalAlignment: Text.AlignVCenter
                    }

                    UiComboBox {
                        id: pricingFilter
                        objectName: "workshopDialogFilter"
                        width: 112
                        height: 36
                        enabled: !launcher.workshopBusy
                        textRole: "text"
                        valueRole: "value"
                        model: [
                            { text: "全部", value: "all" },
                            { text: "免费", value: "free" },
                            { text: "付费", value: "paid" },
                            { text: "已安装", value: "installed" }
                        ]
                        onActivated: function(index) { launcher.refreshWorkshop(model[index].value) }
                    }

                    WorkshopButton {
                        objectName: "workshopDialogRefresh"
                        iconText: "↻"
                        text: "刷新"
                        enabled: !launcher.workshopBusy
                        onClicked: launcher.refreshWorkshop(pricingFilter.currentValue || "all")
                    }

                    WorkshopPrimaryButton {
                        objectName: "workshopDialogUpload"
                        iconText: "+"
                        text: "上传 Mod"
                        enabled: launcher.workshopCanUpload && !launcher.workshopBusy
                        onClicked: uploadFileDialog.open()
                    }

                    WorkshopButton {
                        objectName: "workshopDialogApply"
                        text: "申请创作者"
                        enabled: !launcher.workshopBusy
                        onClicked: launcher.applyWorkshopCreator()
                    }

                    WorkshopButton {
                        objectName: "workshopDialogWeb"
                        text: "打开网页工坊"
                        onClicked: launcher.openWorkshopWebPage()
                    }

                    WorkshopButton {
                        objectName: "workshopDialogRecharge"
                        visible: launcher.workshopNeedsRecharge
                        text: "金币不足 · 前往充值"
                        onClicked: launcher.openRechargePage()
                    }
                }
            }

            Rectangle {
                objectName: "workshopModArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: AppTheme.radiusLarge
                color: workshop.inset
                border.width: 1
                border.color: workshop.border
                clip: true

                GridView {
                    id: modGrid
                    objectName: "workshopDialogGrid"
                    anchors.fill: parent
                    anchors.margins: 14
                    clip: true
                    model: launcher.workshopItems
                    cellWidth: width >= 930 ? width / 3 : width / 2
                    cellHeight: 304
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: UiScrollBar {}

                    delegate: Item {
                        id: cell
                        objectName: "workshopDialogCell"
                        required property var modelData
                        readonly property var mod: modelData
                        readonly property bool hovered: hover.hovered
                        readonly property bool hasUpdate: mod.hasUpdate === true
                        readonly property bool installed: mod.installed === true
                        width: modGrid.cellWidth
                        height: modGrid.cellHeight

                        HoverHandler {
                            id: hover
                            cursorShape: Qt.ArrowCursor
                        }

                        Rectangle {
                            id: modCard
                            objectName: "workshopDialogCard"
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.topMargin: cell.hovered ? -2 : 0
                            width: cell.width - 12
                            height: cell.height - 12
                            radius: AppTheme.radiusLarge
                            color: cell.hovered ? AppTheme.surfaceHover : workshop.card
                            border.width: 1
                            border.color: cell.hasUpdate ? "#80F2B94B"
                                                         : (cell.hovered ? AppTheme.borderStrong : workshop.border)

                            Behavior on anchors.topMargin {
                                NumberAnimation { duration: 130; easing.type: Easing.OutCubic }
                            }
                            Behavior on color {
                                ColorAnimation { duration: 130 }
                            }
                            Behavior on border.color {
                                ColorAnimation { duration: 130 }
                            }

                            // The texts give way at the bottom, so the buttons stay on the card.
                            ColumnLayout {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.bottom: actionRow.top
                                anchors.margins: 13
                                anchors.bottomMargin: 7
                                spacing: 7
                                clip: true

                                Rectangle {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 94
                                    radius: AppTheme.radius
                                    color: AppTheme.field
                                    border.width: 1
                                    border.color: AppTheme.divider
                                    clip: true

                                    Image {
                                        id: cardImage
                                        objectName: "workshopDialogCardImage"
                                        anchors.fill: parent
                                        source: cell.mod.thumbnail || ""
                                        asynchronous: true
                                        fillMode: Image.PreserveAspectCrop
                                        visible: status === Image.Ready
                                    }

                                    Rectangle {
                                        objectName: "workshopDialogCardPlaceholder"
                                        anchors.centerIn: parent
                                        width: 42
                                        height: 42
                                        radius: 11
                                        color: "#1422D3C5"
                                        border.width: 1
                                        border.color: "#3D22D3C5"
                                        visible: cardImage.status !== Image.Ready

                                        Text {
                                            anchors.centerIn: parent
                                            text: "◇"
                                            textFormat: Text.PlainText
                                            color: AppTheme.primary
                                            font.pixelSize: AppTheme.fs(19)
                                            font.bold: true
                                        }
                                    }
                                }

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8

                                    Text {
                                        objectName: "workshopDialogCardName"
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        text: cell.mod.displayName || ""
                                        textFormat: Text.PlainText
                                        color: workshop.textMain
                                        font.pixelSize: AppTheme.fs(14)
                                        font.weight: Font.DemiBold
                                        elide: Text.ElideRight
                                    }

                                    Rectangle {
                                        objectName: "workshopDialogPriceBadge"
                                        readonly property bool free: cell.mod.isFree === true
                                        Layout.preferredWidth: Math.min(110, Math.max(50, badgeMetrics.advanceWidth + 16))
                                        Layout.maximumWidth: 110
                                        Layout.preferredHeight: 22
                                        radius: 7
                                        color: free ? "#1835D39A" : "#18F2B94B"
                                        border.width: 1
                                        border.color: free ? "#3D35D39A" : "#3DF2B94B"

                                        TextMetrics {
                                            id: badgeMetrics
                                            font.pixelSize: AppTheme.fs(9)
                                            font.bold: true
                                            text: badgeText.text
                                        }

                                        Text {
                                            id: badgeText
                                            objectName: "workshopDialogPriceText"
                                            anchors.fill: parent
                                            anchors.leftMargin: 8
                                            anchors.rightMargin: 8
                                            text: parent.free ? I18n.t("免费")
                                                              : I18n.tf("%1 金币", workshop.priceOf(cell.mod))
                                            textFormat: Text.PlainText
                                            color: parent.free ? workshop.success : workshop.warm
                                            font.pixelSize: AppTheme.fs(9)
                                            font.bold: true
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: AppTheme.fs(7)
                                            elide: Text.ElideRight
                                        }
                                    }
                                }

                                Text {
                                    objectName: "workshopDialogCardVersion"
                                    Layout.fillWidth: true
                                    text: cell.installed
                                          ? I18n.tf("%1 · Tarsenn v%2 · 本地 v%3", cell.mod.author || "", cell.mod.version || "",
                                                    cell.mod.localVersion || "")
                                          : (cell.mod.author || "") + " · v" + (cell.mod.version || "")
                                    textFormat: Text.PlainText
                                    color: workshop.textMuted
                                    font.pixelSize: AppTheme.fs(9)
                                    elide: Text.ElideRight
                                }

                                Text {
                                    objectName: "workshopDialogCardUpdate"
                                    Layout.fillWidth: true
                                    visible: cell.hasUpdate
                                    text: I18n.tf("可更新：v%1 → v%2", cell.mod.localVersion || "", cell.mod.version || "")
                                    textFormat: Text.PlainText
                                    color: workshop.warm
                                    font.pixelSize: AppTheme.fs(10)
                                    font.bold: true
                                    elide: Text.ElideRight
                                }

                                Text {
                                    objectName: "workshopDialogCardSummary"
                                    // With both the update and the install line there is room for one line.
                                    readonly property bool crowded: cell.hasUpdate
                                                                    && String(cell.mod.installedAt || "").length > 0
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: crowded ? implicitHeight : 34
                                    text: cell.mod.summary ? cell.mod.summary : I18n.t("暂无介绍")
                                    textFormat: Text.PlainText
                                    color: workshop.textSecondary
                                    font.pixelSize: AppTheme.fs(10)
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: crowded ? 1 : 2
                                    elide: Text.ElideRight
                                }

                                Text {
                                    objectName: "workshopDialogCardInstalledAt"
                                    Layout.fillWidth: true
                                    visible: String(cell.mod.installedAt || "").length > 0
                                    text: I18n.tf("安装于 %1", cell.mod.installedAt || "")
                                    textFormat: Text.PlainText
                                    color: workshop.textMuted
                                    font.pixelSize: AppTheme.fs(9)
                                    elide: Text.ElideRight
                                }

                                Item {
                                    Layout.fillHeight: true
                                    Layout.preferredWidth: 1
                                    Layout.preferredHeight: 1
                                    Layout.minimumHeight: 0
                                }
                            }

                            RowLayout {
                                    id: actionRow
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.margins: 13
                                    spacing: 7

                                    WorkshopPrimaryButton {
                                        objectName: "workshopDialogCardPrimary"
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        Layout.preferredHeight: 34
                                        text: cell.mod.primaryText || ""
                                        enabled: !launcher.workshopBusy
                                                 && (!launcher.gameRunning || !(Number(cell.mod.id) > 0))
                                        onClicked: workshop.activateMod(cell.mod)
                                    }

                                    WorkshopButton {
                                        objectName: "workshopDialogCardDelete"
                                        Layout.preferredHeight: 34
                                        variant: "danger"
                                        visible: cell.installed
                                        text: "删除"
                                        enabled: !launcher.workshopBusy && !launcher.gameRunning
                                        onClicked: workshop.requestDelete(cell.mod)
                                    }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "workshopDialogEmptyState"
                    anchors.centerIn: parent
                    spacing: 8
                    visible: !launcher.workshopBusy && (launcher.workshopItems || []).length === 0

                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "📦"
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.fs(34)
                        opacity: 0.45
                    }
                    Text {
                        objectName: "workshopDialogEmptyTitle"
                        Layout.alignment: Qt.AlignHCenter
                        text: I18n.t(launcher.workshopFilter === "installed" ? "暂无已安装 Mod" : "暂无 Mod")
                        textFormat: Text.PlainText
                        color: workshop.textMain
                        font.pixelSize: AppTheme.fs(15)
                        font.bold: true
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: I18n.t("工坊内容上线后将显示在这里，也可前往网页工坊浏览。")
                        textFormat: Text.PlainText
                        color: workshop.textMuted
                        font.pixelSize: AppTheme.fs(11)
                    }
                }

                Rectangle {
                    objectName: "workshopDialogBusyOverlay"
                    anchors.fill: parent
                    radius: parent.radius
                    color: "#D0060C12"
                    visible: launcher.workshopBusy

                    // Keeps the cards beneath from taking clicks while busy.
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                    }

                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 10

                        BusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            running: parent.parent.visible
                        }
                        Text {
                            objectName: "workshopDialogBusyText"
                            Layout.alignment: Qt.AlignHCenter
                            text: launcher.workshopStatus ? I18n.t(launcher.workshopStatus) : I18n.t("加载中…")
                            textFormat: Text.PlainText
                            color: workshop.textMain
                            font.pixelSize: AppTheme.fs(12)
                        }
                        UiProgressBar {
                            objectName: "workshopDialogProgress"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 300
                            from: 0
                            to: 100
                            value: launcher.workshopProgress
                            visible: launcher.workshopProgress > 0
                        }
                    }
                }
            }

            Text {
                objectName: "workshopDialogStatus"
                readonly property string status: launcher.workshopStatus || ""
                Layout.fillWidth: true
                text: I18n.t(status)
                textFormat: Text.PlainText
                color: status.indexOf("失败") >= 0 || status.indexOf("不足") >= 0 ? "#FFB8C1" : workshop.textMuted
                font.pixelSize: AppTheme.fs(10)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 42
            color: AppTheme.surface
            border.width: 1
            border.color: workshop.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 10

                Text {
                    text: I18n.t("安装目录")
                    textFormat: Text.PlainText
                    color: workshop.textMuted
                    font.pixelSize: AppTheme.fs(10)
                    font.bold: true
                }
                Text {
                    objectName: "workshopDialogModsPath"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t(launcher.modsInstallPath || "")
                    textFormat: Text.PlainText
                    color: workshop.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                    elide: Text.ElideMiddle

                    ElidedTextToolTip {}
                }
            }
        }
    }

    Dialog {
        id: actionConfirmDialog
        objectName: "workshopActionConfirmDialog"
        readonly property bool deleting: workshop.pendingAction === "delete"
        readonly property string headerTitle: deleting ? "删除本地 Mod"
                                              : (workshop.selectedMod && workshop.selectedMod.installed === true
                                                 ? "重新下载" : "购买并安装")
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.CloseOnEscape
        width: Math.min(480, workshop.hostWidth - 48)
        x: Math.round((workshop.hostWidth - width) / 2)
        y: Math.round((workshop.hostHeight - height) / 2)
        title: I18n.t(headerTitle)

        background: Rectangle {
            radius: 12
            color: workshop.panel
            border.width: 1
            border.color: workshop.border
        }

        header: PopupDialogHeader {
            iconText: actionConfirmDialog.deleting ? "!" : "↓"
            titleText: actionConfirmDialog.headerTitle
            onCloseRequested: actionConfirmDialog.close()
        }

        contentItem: Text {
            objectName: "workshopActionConfirmMessage"
            text: workshop.confirmMessage()
            textFormat: Text.PlainText
            color: workshop.textSecondary
            font.pixelSize: AppTheme.fs(12)
            wrapMode: Text.WordWrap
        }

        // The buttons act themselves; the dialog is never accepted.
        footer: UiDialogFooter {
            autoClose: false
            destructive: actionConfirmDialog.deleting
            primaryText: actionConfirmDialog.deleting ? "删除" : "确定"
            onPrimaryClicked: {
                const mod = workshop.selectedMod || {}
                if (actionConfirmDialog.deleting)
                    launcher.deleteWorkshopMod(mod.localFolder || "")
                else
                    launcher.installWorkshopMod(mod.id, workshop.priceOf(mod))
                actionConfirmDialog.close()
            }
            onSecondaryClicked: actionConfirmDialog.close()
        }
    }

    FileDialog {
        id: uploadFileDialog
        objectName: "workshopDialogUploadFileDialog"
        title: I18n.t("选择 Mod 包（推荐 .kstfmod，须含 mod.manifest.json）")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("Mod 包") + " (*.kstfmod)", I18n.t("旧版 ZIP") + " (*.zip)"]
        onAccepted: {
            const files = selectedFiles
            const chosen = (files && files.length > 0) ? files[0] : selectedFile
            if (String(chosen).length > 0)
                launcher.uploadWorkshopMod(chosen)
        }
    }
}
