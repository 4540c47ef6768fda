pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Changing the player name: the first change applies at once, every later one
// is a request an administrator reviews. The controller holds the state; the
// dialog holds only the typed texts and the outcome of this opening.
Dialog {
    id: dialog

    property var hostWindow: null
    property bool automaticPrompt: false
    // Older name of the flag, still read by the main window's tests.
    property alias promptedAutomatically: dialog.automaticPrompt
    property bool completed: false
    property string completionMessage: ""

    readonly property bool requestPending: launcher.playerNameRequestStatus === "pending"
    readonly property string feedbackText: completionMessage.length > 0 ? completionMessage : launcher.playerNameStatus
    readonly property bool inputValid: {
        const typed = nameField.text.trim()
        if (typed.length < 2 || typed.length > 20)
            return false
        // The stand-in is no name of the player's: any name is a change from it.
        const current = launcher.displayName && !launcher.displayNamePlaceholder ? String(launcher.displayName).trim() : ""
        return typed.toLowerCase() !== current.toLowerCase()
    }
    readonly property bool inputsEnabled: !requestPending && !launcher.playerNameBusy && !completed

    function showDialog(promptedAutomatically) {
        automaticPrompt = promptedAutomatically === true
        completed = false
        completionMessage = ""
        nameField.text = ""
        reasonArea.text = ""
        open()
        launcher.refreshPlayerName()
    }

    function submit() {
        completionMessage = ""
        if (!inputValid) {
            completionMessage = "请输入与当前玩家名字不同的 2–20 位新名字"
            nameField.forceActiveFocus()
            return
        }
        launcher.submitPlayerNameChange(nameField.text, reasonArea.text)
    }

    objectName: "playerNameDialog"
    title: I18n.t("修改玩家名字")
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: launcher.playerNameBusy ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : 760, 620)
    height: AppTheme.dialogHeight(hostWindow ? hostWindow.height : 680, 610)
    x: Math.round(((hostWindow ? hostWindow.width : 900) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : 700) - height) / 2)

    onOpened: nameField.forceActiveFocus()

    Connections {
        target: launcher
        function onPlayerNameOperationCompleted(appliedImmediately, message) {
            dialog.completed = true
            dialog.completionMessage = message
            if (appliedImmediately)
                nameField.text = launcher.displayName
        }
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "♙"
        titleText: "修改玩家名字"
        subtitleText: "玩家中心"
        onCloseRequested: {
            if (!launcher.playerNameBusy)
                dialog.close()
        }
    }

    contentItem: ScrollView {
        id: scroll
        objectName: "playerNameScroll"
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
            x: 20
            width: Math.max(0, scroll.availableWidth - 40)
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 82
                radius: AppTheme.radius
                color: AppTheme.tint
                border.width: 1
                border.color: AppTheme.borderStrong

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 13
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 46
                        Layout.preferredHeight: 46
                        radius: 23
                        color: AppTheme.tintStrong
                        Text {
                            anchors.centerIn: parent
                            text: I18n.playerInitials()
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(16)
                            font.bold: true
                        }
                    }
                    Text {
                        objectName: "playerNameCurrent"
                        Layout.fillWidth: true
                        text: I18n.tf("当前玩家名字：%1", I18n.playerName())
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.bold: true
                        elide: Text.ElideRight
                    }
                }
            }

            Rectangle {
                objectName: "playerNameRuleCard"
                Layout.fillWidth: true
                Layout.preferredHeight: ruleText.implicitHeight + 24
                radius: AppTheme.radius
                color: launcher.playerNameFirstChangeAvailable ? AppTheme.backgroundRaised : AppTheme.surfaceRaised
                border.width: 1
                border.color: launcher.playerNameFirstChangeAvailable ? AppTheme.success : AppTheme.warning
                Text {
                    id: ruleText
                    objectName: "playerNameRule"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    text: I18n.t(launcher.playerNameFirstChangeAvailable
                                 ? "首次修改无需申请，提交后立即生效；该机会仅有一次。"
                                 : "首次直接修改机会已使用。再次改名将提交申请，审核通过后生效。")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }
            }

            Rectangle {
                objectName: "playerNamePendingCard"
                Layout.fillWidth: true
                Layout.preferredHeight: pendingColumn.implicitHeight + 22
                visible: dialog.requestPending
                radius: AppTheme.radius
                color: AppTheme.backgroundRaised
                border.width: 1
                border.color: AppTheme.warning
                ColumnLayout {
                    id: pendingColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 11
                    spacing: 3
                    Text {
                        Layout.fillWidth: true
                        text: I18n.tf("改名申请审核中：%1", launcher.playerNameRequested)
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(12)
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "playerNamePendingDetail"
                        Layout.fillWidth: true
                        text: launcher.playerNameRequestSubmittedAt
                              ? I18n.tf("提交时间：%1", launcher.playerNameRequestSubmittedAt)
                              : I18n.t("请等待平台管理员处理，审核完成后可再次提交申请。")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Text {
                objectName: "playerNameFieldLabel"
                Layout.fillWidth: true
                text: I18n.t(launcher.playerNameFirstChangeAvailable ? "设置新的玩家名字" : "申请新的玩家名字")
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(11)
                font.bold: true
            }

            UiTextField {
                id: nameField
                objectName: "playerNameField"
                Layout.fillWidth: true
                maximumLength: 20
                leadingText: "♙"
                placeholderText: I18n.t("请输入 2–20 个字符")
                enabled: dialog.inputsEnabled
                invalid: text.length > 0 && !dialog.inputValid
                onAccepted: {
                    if (dialog.inputValid)
                        dialog.submit()
                }
            }

            ColumnLayout {
                objectName: "playerNameReasonBlock"
                Layout.fillWidth: true
                visible: !launcher.playerNameFirstChangeAvailable
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("申请说明（选填，最多 200 个字符）")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                }
                TextArea {
                    id: reasonArea
                    objectName: "playerNameReasonArea"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 92
                    enabled: dialog.inputsEnabled
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(12)
                    placeholderText: I18n.t("请简要说明再次修改玩家名字的原因")
                    placeholderTextColor: AppTheme.textMuted
                    textFormat: TextEdit.PlainText
                    background: Rectangle {
                        radius: AppTheme.radius
                        color: AppTheme.field
                        border.width: 1
                        border.color: reasonArea.activeFocus ? AppTheme.primary : AppTheme.border
                    }
                    // Typing or pasting past the limit keeps the first 200.
                    onTextChanged: {
                        if (text.length > 200) {
                            const position = Math.min(cursorPosition, 200)
                            text = text.substring(0, 200)
                            cursorPosition = position
                        }
                    }
                }
            }

            Rectangle {
                objectName: "playerNameFeedback"
                Layout.fillWidth: true
                Layout.preferredHeight: feedbackLabel.implicitHeight + 18
                visible: dialog.feedbackText.length > 0
                radius: AppTheme.radius
                color: dialog.completed ? AppTheme.tint : AppTheme.backgroundRaised
                border.width: 1
                border.color: dialog.completed ? AppTheme.success : AppTheme.border
                Text {
                    id: feedbackLabel
                    objectName: "playerNameFeedbackText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 9
                    text: I18n.t(dialog.feedbackText)
                    textFormat: Text.PlainText
                    color: dialog.completed ? AppTheme.success : AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.WordWrap
                }
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("玩家名字用于启动器、游戏资料和社区展示。")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }

            Item { Layout.preferredHeight: 4 }
        }
    }

    footer: UiDialogFooter {
        objectName: "playerNameFooter"
        autoClose: false
        primaryVisible: !dialog.completed
        primaryText: launcher.playerNameBusy ? "正在提交…"
                                             : (launcher.playerNameFirstChangeAvailable ? "确认首次修改" : "提交修改申请")
        primaryEnabled: dialog.inputValid && !dialog.requestPending && !launcher.playerNameBusy && !launcher.offlineMode
        secondaryText: dialog.completed ? "完成" : "稍后处理"
        secondaryEnabled: !launcher.playerNameBusy
        onPrimaryClicked: dialog.submit()
        onSecondaryClicked: dialog.close()
    }
}
