import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The registration dialog: its own form check, what it sends, the code
// button, the feedback it shows and what opening and closing reset.
Item {
    id: root
    width: 800
    height: 760

    Component {
        id: dialogComponent
        RegistrationDialog {}
    }

    TestCase {
        name: "RegistrationDialog"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
        }

        function openDialog(state) {
            if (state)
                fakeHarness.setLauncherState(state)
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog)
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            return dialog
        }

        function fill(dialog, values) {
            dialog.usernameField.text = values.username
            dialog.emailField.text = values.email
            dialog.codeField.text = values.code
            dialog.passwordField.text = values.password
            dialog.confirmPasswordField.text = values.confirm === undefined ? values.password : values.confirm
        }

        // A longer caption widens the code button instead of being cut.
        function test_codeButtonFitsItsCaption() {
            fakeHarness.setTranslations("ru-RU", { "获取验证码": "Получить код подтверждения" })
            fakeHarness.setCurrentLanguage("ru-RU")
            fakeHarness.bumpRevision()
            const dialog = openDialog()
            const button = findChild(dialog.contentItem, "registrationCodeButton")
            verify(button)
            const label = findChild(button, "uiButtonLabel")
            compare(label.text, "Получить код подтверждения")
            tryCompare(label, "truncated", false, eventWaitMs)
            verify(button.width >= button.implicitWidth - 0.5)
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        function test_formCheck_data() {
            const good = { username: "grid_op", email: "op@example.org", code: "123456", password: "abc123" }
            function row(tag, changes, codeSent, error, focus) {
                const values = Object.assign({}, good, changes)
                return { tag: tag, values: values, codeSent: codeSent, error: error, focus: focus }
            }
            return [
                row("two letters within spaces", { username: " ab " }, true, "请输入至少 3 位用户名", "usernameField"),
                row("two letters, a space and a letter pass", { username: "ab c" }, true, "", ""),
                row("empty e-mail", { email: "   " }, true, "请输入有效的邮箱地址", "emailField"),
                row("no code requested yet", {}, false, "请先获取邮箱验证码", "codeField"),
                row("five-character code", { code: "12345" }, true, "请输入 6 位邮箱验证码", "codeField"),
                row("code with a letter passes the dialog", { code: "12a456" }, true, "", ""),
                row("six letters", { password: "abcdef" }, true, "密码需为 6–128 个字符，并同时包含字母和数字", "passwordField"),
                row("six digits", { password: "123456" }, true, "密码需为 6–128 个字符，并同时包含字母和数字", "passwordField"),
                row("five characters", { password: "ab12c" }, true, "密码需为 6–128 个字符，并同时包含字母和数字", "passwordField"),
                row("129 characters", { password: "a1" + "x".repeat(127) }, true, "密码需为 6–128 个字符，并同时包含字母和数字", "passwordField"),
                row("128 characters", { password: "a1" + "x".repeat(126) }, true, "", ""),
                row("non-ASCII letters are not letters", { password: "ü12345" }, true, "密码需为 6–128 个字符，并同时包含字母和数字", "passwordField"),
                row("confirmation differs", { confirm: "abc124" }, true, "两次输入的密码不一致", "confirmPasswordField"),
                row("trailing space is kept", { password: "abc123 " }, true, "", "")
            ]
        }

        function test_formCheck(data) {
            const dialog = openDialog({ registrationCodeSent: data.codeSent })
            fill(dialog, data.values)
            fakeHarness.clearRecords()
            mouseClick(dialog.footerBar.primaryButton)
            compare(dialog.localError, data.error)
            if (data.error.length > 0) {
                compare(fakeHarness.launcherCalls(), [])
                verify(dialog[data.focus].activeFocus, data.focus)
                compare(dialog.feedbackText, data.error)
                verify(dialog.feedbackIsError)
            } else {
                const v = data.values
                compare(fakeHarness.launcherCalls(),
                        ["registerAccount:" + v.username + "|" + v.email + "|" + v.password + "|" + v.code])
            }
        }

        function test_enterInTheConfirmationSubmits() {
            const dialog = openDialog({ registrationCodeSent: true })
            fill(dialog, { username: "grid_op", email: "op@example.org", code: "123456", password: "abc123" })
            dialog.confirmPasswordField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(fakeHarness.launcherCalls(), ["registerAccount:grid_op|op@example.org|abc123|123456"])
        }

        function test_editingClearsOnlyTheLocalMessage() {
            const dialog = openDialog()
            mouseClick(dialog.footerBar.primaryButton)
            compare(dialog.localError, "请输入至少 3 位用户名")
            dialog.usernameField.forceActiveFocus()
            keyClick(Qt.Key_X)
            compare(dialog.localError, "")
            fakeHarness.setLauncherState({ registrationError: "邮箱已被注册", registrationStatus: "验证码已发送" })
            compare(dialog.feedbackText, "邮箱已被注册")
            keyClick(Qt.Key_Y)
            compare(dialog.feedbackText, "邮箱已被注册")
            fakeHarness.setLauncherState({ registrationError: "" })
            compare(dialog.feedbackText, "验证码已发送")
            verify(!dialog.feedbackIsError)
        }

        function test_codeButton_data() {
            return [
                { tag: "first request", state: {}, email: "op@example.org", text: "获取验证码", enabled: true },
                { tag: "only spaces", state: {}, email: "   ", text: "获取验证码", enabled: false },
                { tag: "code sent", state: { registrationCodeSent: true }, email: "op@example.org", text: "重新发送", enabled: true },
                { tag: "busy", state: { registrationBusy: true }, email: "op@example.org", text: "处理中…", enabled: false }
            ]
        }

        function test_codeButton(data) {
            const dialog = openDialog(data.state)
            dialog.emailField.text = data.email
            compare(dialog.codeButton.text, data.text)
            compare(dialog.codeButton.enabled, data.enabled)
            compare(dialog.emailField.readOnly, data.state.registrationCodeSent === true)
            if (data.enabled) {
                mouseClick(dialog.codeButton)
                compare(fakeHarness.launcherCalls(), ["requestRegistrationCode:" + data.email])
            }
        }

        function test_busyKeepsTheDialogOpen() {
            const dialog = openDialog({ registrationBusy: true })
            verify(!dialog.usernameField.enabled)
            verify(!dialog.footerBar.primaryButton.enabled)
            compare(dialog.footerBar.primaryButton.text, "正在提交…")
            keyClick(Qt.Key_Escape)
            wait(50)
            verify(dialog.visible)
            fakeHarness.setLauncherState({ registrationBusy: false })
            dialog.usernameField.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
        }

        function test_closingForgetsPasswordsOnly() {
            const dialog = openDialog()
            fill(dialog, { username: "grid_op", email: "op@example.org", code: "123456", password: "abc123" })
            dialog.passwordVisible = true
            dialog.close()
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            compare(dialog.passwordField.text, "")
            compare(dialog.confirmPasswordField.text, "")
            compare(dialog.usernameField.text, "grid_op")
            compare(dialog.codeField.text, "123456")
            verify(!dialog.passwordVisible)
            dialog.localError = "两次输入的密码不一致"
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            compare(dialog.localError, "")
            tryVerify(function() { return dialog.usernameField.activeFocus }, eventWaitMs)
        }

        function test_revealShowsBothPasswordFields() {
            const dialog = openDialog()
            compare(dialog.passwordField.echoMode, TextInput.Password)
            compare(dialog.passwordField.trailingText, "显示")
            mouseClick(findChild(dialog.contentItem, "registrationPasswordFieldTrailingButton"))
            compare(dialog.passwordField.echoMode, TextInput.Normal)
            compare(dialog.confirmPasswordField.echoMode, TextInput.Normal)
            compare(dialog.passwordField.trailingText, "隐藏")
        }

        function test_codeFieldTakesSixCharacters() {
            const dialog = openDialog()
            dialog.codeField.forceActiveFocus()
            for (const key of [Qt.Key_1, Qt.Key_2, Qt.Key_3, Qt.Key_4, Qt.Key_5, Qt.Key_6, Qt.Key_7])
                keyClick(key)
            compare(dialog.codeField.text, "123456")
        }

        function test_completionAnnouncesTheName() {
            const dialog = openDialog()
            const spy = createTemporaryObject(spyComponent, root, { target: dialog })
            fakeHarness.completeRegistration("grid_op")
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "grid_op")
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "accountCreated"
        }
    }
}
