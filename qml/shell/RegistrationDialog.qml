pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Creates a platform account: user name, e-mail with a mailed six-digit code
// and a password typed twice. The form is checked here first; the controller
// checks again and talks to the account server.
Dialog {
    id: registrationDialog

    property bool passwordVisible: false
    property string localError: ""
    readonly property string feedbackText: localError.length > 0 ? localError
                                         : (launcher.registrationError.length > 0 ? launcher.registrationError
                                                                                   : launcher.registrationStatus)
    readonly property bool feedbackIsError: localError.length > 0 || launcher.registrationError.length > 0

    property alias usernameField: usernameField
    property alias emailField: emailField
    property alias codeField: codeField
    property alias passwordField: passwordField
    property alias confirmPasswordField: confirmPasswordField
    property alias codeButton: codeButton
    property alias footerBar: footerBar

    signal accountCreated(string username)

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(11)
    }

    function clearLocalError() {
        localError = ""
    }

    function refuse(message, field) {
        localError = message
        field.forceActiveFocus()
    }

    function submitRegistration() {
        clearLocalError()
        const password = passwordField.text
        if (usernameField.text.trim().length < 3)
            return refuse("请输入至少 3 位用户名", usernameField)
        if (emailField.text.trim().length === 0)
            return refuse("请输入有效的邮箱地址", emailField)
        if (!launcher.registrationCodeSent)
            return refuse("请先获取邮箱验证码", codeField)
        if (codeField.text.trim().length !== 6)
            return refuse("请输入 6 位邮箱验证码", codeField)
        if (password.length < 6 || password.length > 128 || !/[A-Za-z]/.test(password) || !/[0-9]/.test(password))
            return refuse("密码需为 6–128 个字符，并同时包含字母和数字", passwordField)
        if (password !== confirmPasswordField.text)
            return refuse("两次输入的密码不一致", confirmPasswordField)
        // Exactly as typed: the controller trims what it must, never the password.
        launcher.registerAccount(usernameField.text, emailField.text, password, codeField.text)
    }

    objectName: "registrationDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    title: I18n.t("创建 Tarsenn 账号")
    width: Math.min(540, (parent ? parent.width : 576) - 36)
    height: Math.min(660, (parent ? parent.height : 696) - 36)
    x: Math.round(((parent ? parent.width : 0) - width) / 2)
    y: Math.round(((parent ? parent.height : 0) - height) / 2)
    // A click outside never closes it; Escape only while nothing is sent.
    closePolicy: launcher.registrationBusy ? Popup.NoAutoClose : Popup.CloseOnEscape

    onAboutToShow: {
        localError = ""
        passwordVisible = false
    }
    onOpened: usernameField.forceActiveFocus()
    onClosed: {
        passwordVisible = false
        passwordField.clear()
        confirmPasswordField.clear()
    }

    Connections {
        target: launcher
        ignoreUnknownSignals: true
        function onRegistrationCompleted(username) {
            registrationDialog.accountCreated(username)
            registrationDialog.close()
        }
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "+"
        titleText: "创建 Tarsenn 账号"
        subtitleText: "EMAIL VERIFIED REGISTRATION"
        onCloseRequested: {
            if (!launcher.registrationBusy)
                registrationDialog.close()
        }
    }

    footer: UiDialogFooter {
        id: footerBar
        autoClose: false
        primaryText: launcher.registrationBusy ? "正在提交…" : "创建账号"
        secondaryText: "返回登录"
        primaryEnabled: !launcher.registrationBusy
        secondaryEnabled: !launcher.registrationBusy
        onPrimaryClicked: registrationDialog.submitRegistration()
        onSecondaryClicked: registrationDialog.close()
    }

    contentItem: ScrollView {
        id: registrationScroll
        clip: true
        contentWidth: availableWidth
        contentHeight: formColumn.implicitHeight + 24
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        // A scroll bar set here replaces the style's, and with it the style's
        // placement along the view's right edge.
        ScrollBar.vertical: UiScrollBar {
            parent: registrationScroll
            x: registrationScroll.width - width
            y: registrationScroll.topPadding
            height: registrationScroll.availableHeight
        }

        ColumnLayout {
            id: formColumn
            x: 22
            y: 16
            width: registrationScroll.availableWidth - 44
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: I18n.t("使用邮箱验证码创建账号，注册成功后返回登录。")
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(11)
                wrapMode: Text.WordWrap
            }

            Rectangle {
                objectName: "registrationFeedback"
                Layout.fillWidth: true
                Layout.preferredHeight: feedbackLabel.implicitHeight + 18
                visible: registrationDialog.feedbackText.length > 0
                radius: AppTheme.radius
                color: registrationDialog.feedbackIsError ? "#2AFF5B6E" : "#261AC7B7"
                border.width: 1
                border.color: registrationDialog.feedbackIsError ? AppTheme.danger : AppTheme.success

                Text {
                    id: feedbackLabel
                    objectName: "registrationFeedbackText"
                    anchors.fill: parent
                    anchors.margins: 9
                    text: I18n.t(registrationDialog.feedbackText)
                    textFormat: Text.PlainText
                    color: registrationDialog.feedbackIsError ? "#FFB8C1" : AppTheme.success
                    font.pixelSize: AppTheme.fs(10)
                    wrapMode: Text.WordWrap
                }
            }

            FieldLabel {
                text: I18n.t("用户名")
            }
            UiTextField {
                id: usernameField
                objectName: "registrationUsernameField"
                Layout.fillWidth: true
                placeholderText: I18n.t("3–32 位字母、数字、点、下划线或短横线")
                leadingText: "@"
                enabled: !launcher.registrationBusy
                onTextEdited: registrationDialog.clearLocalError()
            }

            FieldLabel {
                text: I18n.t("邮箱")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                UiTextField {
                    id: emailField
                    objectName: "registrationEmailField"
                    Layout.fillWidth: true
                    placeholderText: I18n.t("用于接收注册验证码")
                    leadingText: "✉"
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    enabled: !launcher.registrationBusy
                    // The code belongs to this address until the form is reset.
                    readOnly: launcher.registrationCodeSent
                    onTextEdited: registrationDialog.clearLocalError()
                }
                UiButton {
                    id: codeButton
                    objectName: "registrationCodeButton"
                    // A longer caption widens the button; the address field gives way.
                    Layout.preferredWidth: Math.max(112, implicitWidth)
                    Layout.preferredHeight: 48
                    variant: "secondary"
                    text: launcher.registrationBusy ? "处理中…" : (launcher.registrationCodeSent ? "重新发送" : "获取验证码")
                    enabled: !launcher.registrationBusy && emailField.text.trim().length > 0
                    onClicked: {
                        registrationDialog.clearLocalError()
                        launcher.requestRegistrationCode(emailField.text)
                    }
                }
            }

            FieldLabel {
                text: I18n.t("邮箱验证码")
            }
            UiTextField {
                id: codeField
                objectName: "registrationVerificationField"
                Layout.fillWidth: true
                placeholderText: I18n.t("请输入 6 位验证码")
                leadingText: "#"
                maximumLength: 6
                inputMethodHints: Qt.ImhDigitsOnly
                enabled: !launcher.registrationBusy
                onTextEdited: registrationDialog.clearLocalError()
            }

            FieldLabel {
                text: I18n.t("密码")
            }
            UiTextField {
                id: passwordField
                objectName: "registrationPasswordField"
                Layout.fillWidth: true
                placeholderText: I18n.t("至少 6 位，包含字母和数字")
                leadingText: "◆"
                echoMode: registrationDialog.passwordVisible ? TextInput.Normal : TextInput.Password
                trailingText: registrationDialog.passwordVisible ? "隐藏" : "显示"
                onTrailingClicked: registrationDialog.passwordVisible = !registrationDialog.passwordVisible
                enabled: !launcher.registrationBusy
                onTextEdited: registrationDialog.clearLocalError()
            }

            FieldLabel {
                text: I18n.t("确认密码")
            }
            UiTextField {
                id: confirmPasswordField
                objectName: "registrationConfirmPasswordField"
                Layout.fillWidth: true
                placeholderText: I18n.t("再次输入密码")
                leadingText: "◆"
                echoMode: registrationDialog.passwordVisible ? TextInput.Normal : TextInput.Password
                enabled: !launcher.registrationBusy
                onTextEdited: registrationDialog.clearLocalError()
                onAccepted: registrationDialog.submitRegistration()
            }

            Item {
                Layout.preferredHeight: 8
            }
        }
    }
}
