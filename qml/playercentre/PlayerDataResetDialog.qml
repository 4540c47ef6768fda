pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Permanently clearing the account's operations and layout data. The player
// types the account name; the controller decides what a press starts (a full
// reset, a full retry or a local-only retry) and reports every step.
Dialog {
    id: dialog

    required property var hostWindow
    property bool attempted: false

    readonly property bool confirmationMatches: {
        const typed = confirmAccount.text.trim().toLowerCase()
        const account = (launcher.username ? String(launcher.username) : "").trim().toLowerCase()
        return typed === account
    }
    readonly property color resetStatusColor: launcher.playerDataResetSucceeded
                                              ? AppTheme.success
                                              : (launcher.playerDataResetServerSucceeded
                                                 || launcher.playerDataResetServerIncomplete
                                                 ? AppTheme.warning : AppTheme.danger)
    readonly property bool confirmationShown: !attempted || !launcher.playerDataResetSucceeded

    function startReset() {
        attempted = true
        launcher.resetPlayerGameData(confirmAccount.text)
    }

    objectName: "playerDataResetDialog"
    title: I18n.t("永久清除游戏数据")
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: launcher.playerDataResetBusy ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : 752, 720)
    height: AppTheme.dialogHeight(hostWindow ? hostWindow.height : 718, 690)
    x: Math.round(((hostWindow ? hostWindow.width : width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : height) - height) / 2)

    onOpened: {
        attempted = false
        confirmAccount.text = ""
        confirmAccount.forceActiveFocus()
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.danger
    }
    Overlay.modal: Rectangle { color: "#C0060C12" }

    header: PopupDialogHeader {
        iconText: "!"
        titleText: "永久清除游戏数据"
        subtitleText: "玩家中心 · 危险操作"
        onCloseRequested: {
            if (!launcher.playerDataResetBusy)
                dialog.close()
        }
    }

    component Bullet: RowLayout {
        property string itemText: ""
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignTop
            text: "•"
            textFormat: Text.PlainText
            color: AppTheme.danger
            font.pixelSize: AppTheme.fs(13)
        }
        Text {
            Layout.fillWidth: true
            text: I18n.t(parent.itemText)
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(10)
            lineHeight: 1.4
            wrapMode: Text.WordWrap
        }
    }

    component KeptLine: Text {
        property string sourceText: ""
        Layout.fillWidth: true
        text: I18n.t(sourceText)
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(10)
        wrapMode: Text.WordWrap
    }

    contentItem: ScrollView {
        id: scroll
        objectName: "playerDataResetScroll"
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: UiScrollBar {
            parent: scroll
            x: scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
        }

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 14

            Item { Layout.preferredHeight: 6 }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.preferredHeight: dangerColumn.implicitHeight + 28
                radius: AppTheme.radius
                color: Qt.rgba(AppTheme.danger.r, AppTheme.danger.g, AppTheme.danger.b, 0.10)
                border.width: 1
                border.color: AppTheme.danger

                ColumnLayout {
                    id: dangerColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    spacing: 6
                    Text {
                        text: I18n.t("此操作不可恢复")
                        textFormat: Text.PlainText
                        color: AppTheme.danger
                        font.pixelSize: AppTheme.fs(16)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("服务器会永久删除当前账号除下列保留项之外的经营与布局数据，随后仅清除本机可确认属于当前账号的经营记录与布局文件；设备级游戏设置会恢复默认。无法判断账号归属的共享旧文件不会删除，启动器账号、会话和授权不受影响。")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(11)
                        lineHeight: 1.45
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        objectName: "playerDataResetGameRunning"
                        Layout.fillWidth: true
                        visible: launcher.gameRunning
                        text: I18n.t("检测到游戏仍在运行。请先退出游戏，防止本地旧存档重新写回云端。")
                        textFormat: Text.PlainText
                        color: AppTheme.danger
                        font.pixelSize: AppTheme.fs(11)
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 7
                Text {
                    text: I18n.t("将永久清除")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(13)
                    font.weight: Font.DemiBold
                }
                Bullet { itemText: "全部Kestrafen与居民玩家角色、角色绑定、角色场景和角色缓存" }
                Bullet { itemText: "当前账号可识别的所有游戏云存档与本地存档、场景、地形、电网、设备、巡检记录和账号归属照片" }
                Bullet { itemText: "模拟经营余额与收支、全部电网券及流水、供售电合同、报价、结算、退休与解约队列" }
                Bullet { itemText: "战役与关卡完成进度、临时副本解锁、成就、玩法排行榜、跨区快照，以及非保留范围内的反馈和消息" }
                Bullet { itemText: "当前账号的游戏内设置；本机共享旧版游戏设置会恢复默认，但启动器主题与语言不变" }
            }

            Rectangle {
                objectName: "playerDataResetKeptBox"
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.preferredHeight: keptColumn.implicitHeight + 24
                radius: AppTheme.radius
                color: Qt.rgba(AppTheme.success.r, AppTheme.success.g, AppTheme.success.b, 0.08)
                border.width: 1
                border.color: Qt.rgba(AppTheme.success.r, AppTheme.success.g, AppTheme.success.b, 0.55)

                ColumnLayout {
                    id: keptColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 5
                    Text {
                        text: I18n.t("会保留")
                        textFormat: Text.PlainText
                        color: AppTheme.success
                        font.pixelSize: AppTheme.fs(12)
                        font.weight: Font.DemiBold
                    }
                    KeptLine {
                        objectName: "playerDataResetPermanentUpgrades"
                        sourceText: "账号永久商城已购权益、正式电网科技与居民科技；删除或新建角色不影响这些升级记录"
                    }
                    KeptLine { sourceText: "平台账号与启动器会话、游戏购买订单，以及启动器的主题与语言设置" }
                    KeptLine { sourceText: "经平台订单核验的充值金币余额，以及已完成真实交易形成的金币收益、订单、流水、结算、提现与收款审计记录" }
                    KeptLine { sourceText: "已提交的答题记录、成绩、知识积分、收益电网券奖励发放记录、证书和答题排行榜" }
                    KeptLine { sourceText: "玩家测试名单资格、资格所需证明记录和测试名单排行榜" }
                    KeptLine { sourceText: "真实付费购买的 Mod、创作者身份、Mod 草稿与发布包、销售记录与创作者收益、Mod 安全数据和已安装的 Mod" }
                    KeptLine {
                        objectName: "playerDataResetKeptLast"
                        sourceText: "无法判断账号归属的旧版共享导出、地形地图、玩家日志、人员覆盖文件及旧巡检 UUID 照片会安全保留，避免误删同机其他账号"
                    }
                }
            }

            ColumnLayout {
                objectName: "playerDataResetConfirmation"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: dialog.confirmationShown
                spacing: 6
                Text {
                    objectName: "playerDataResetPrompt"
                    Layout.fillWidth: true
                    text: I18n.tf("请输入当前账号 %1 以确认：", launcher.username ? launcher.username : "")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(11)
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                UiTextField {
                    id: confirmAccount
                    objectName: "playerDataResetAccountField"
                    Layout.fillWidth: true
                    enabled: !launcher.playerDataResetBusy
                    placeholderText: launcher.username ? launcher.username : ""
                    invalid: text.length > 0 && !dialog.confirmationMatches
                    onAccepted: {
                        if (dialog.confirmationMatches && !launcher.playerDataResetBusy && !launcher.gameRunning)
                            dialog.startReset()
                    }
                }
            }

            Rectangle {
                objectName: "playerDataResetStatusBox"
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.preferredHeight: statusText.implicitHeight + 24
                visible: dialog.attempted && !!launcher.playerDataResetStatus
                radius: AppTheme.radius
                color: Qt.rgba(dialog.resetStatusColor.r, dialog.resetStatusColor.g, dialog.resetStatusColor.b, 0.09)
                border.width: 1
                border.color: dialog.resetStatusColor
                Text {
                    id: statusText
                    objectName: "playerDataResetStatusText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    text: I18n.t(launcher.playerDataResetStatus)
                    textFormat: Text.PlainText
                    color: dialog.resetStatusColor
                    font.pixelSize: AppTheme.fs(10)
                    lineHeight: 1.4
                    wrapMode: Text.WordWrap
                }
            }

            Item { Layout.preferredHeight: 8 }
        }
    }

    footer: UiDialogFooter {
        objectName: "playerDataResetFooter"
        destructive: true
        autoClose: false
        primaryVisible: dialog.confirmationShown
        primaryText: launcher.playerDataResetBusy ? "清除中…"
                     : (launcher.playerDataResetLocalRetryAvailable ? "重试本机清理"
                        : (launcher.playerDataResetServerIncomplete ? "重试完整清理" : "永久清除"))
        primaryEnabled: !launcher.playerDataResetBusy && dialog.confirmationShown && !launcher.gameRunning
                        && dialog.confirmationMatches
        secondaryText: dialog.attempted && launcher.playerDataResetSucceeded ? "关闭" : "取消"
        secondaryEnabled: !launcher.playerDataResetBusy
        onPrimaryClicked: dialog.startReset()
        onSecondaryClicked: dialog.close()
    }
}
