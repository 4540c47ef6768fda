import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The sign-in screen inside the main window: its size rules, what reaches the
// controller on a click or Enter, the preference boxes, the password reveal
// and the window's handling of rejection and registration.
Item {
    id: root
    width: 200
    height: 200

    Component {
        id: mainComponent
        Main {}
    }

    TestCase {
        name: "LoginPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
        }

        function createMain(state) {
            if (state)
                fakeHarness.setLauncherState(state)
            const window = createTemporaryObject(mainComponent, null)
            verify(window)
            tryVerify(function() { return window.visible && window.contentItem.width > 0 }, eventWaitMs)
            // Key events go to the focus window.
            window.requestActivate()
            tryVerify(function() { return window.active }, eventWaitMs)
            // Pages ask for their own data when they are created.
            fakeHarness.clearRecords()
            return window
        }

        function sizeWindow(window, width, height) {
            window.width = width
            window.height = height
            tryCompare(window, "width", width, eventWaitMs)
            tryCompare(window, "height", height, eventWaitMs)
            tryVerify(function() { return window.contentItem.width === width && window.contentItem.height === height }, eventWaitMs)
            wait(20)
        }

        function named(window, name) {
            const found = findChild(window, name)
            verify(found, "no object named " + name)
            return found
        }

        function page(window) {
            return named(window, "loginPage")
        }

        function loginCalls() {
            return fakeHarness.launcherCalls().filter(function(call) { return call.indexOf("login:") === 0 })
        }

        // --- Size rules --------------------------------------------------------

        // The card's subtitle, cut at the smallest window, names itself on hover.
        function test_cutSubtitleShowsWholeOnHover() {
            const window = createMain()
            sizeWindow(window, window.minimumWidth, window.minimumHeight)
            const subtitle = named(window, "loginCardSubtitle")
            verify(findChild(subtitle, "elidedText"))
            if (subtitle.truncated) {
                mouseMove(subtitle, 4, subtitle.height / 2)
                tryVerify(function() { return findChild(subtitle, "elidedTextToolTip") }, eventWaitMs)
                const tip = findChild(subtitle, "elidedTextToolTip")
                tryVerify(function() { return tip.visible }, eventWaitMs)
                compare(tip.text, "KESTRAFEN SECURE ACCESS")
            }
        }

        function test_brandColumnWidth_data() {
            return [
                { tag: "900 px", pageWidth: 900, width: 352 },
                { tag: "1138 px reaches the cap", pageWidth: 1138, width: 590 },
                { tag: "1600 px stays capped", pageWidth: 1600, width: 590 },
                { tag: "768 px reaches the floor", pageWidth: 768, width: 220 },
                { tag: "700 px runs under the card", pageWidth: 700, width: 220 }
            ]
        }

        function test_brandColumnWidth(data) {
            const window = createMain()
            const login = page(window)
            // The card sits 58 px from the right edge and is 404 wide.
            compare(login.brandColumnWidth(data.pageWidth - 58 - 404), data.width)
            if (data.pageWidth >= window.minimumWidth) {
                sizeWindow(window, data.pageWidth, window.height)
                compare(login.width, data.pageWidth)
                compare(named(window, "loginBrandColumn").width, data.width)
                compare(named(window, "loginBrandColumn").x, 62)
                compare(named(window, "loginCard").x, data.pageWidth - 58 - 404)
            }
        }

        function test_cardHeightRule_data() {
            return [
                { tag: "short form on a tall page", content: 470, page: 700, height: 536 },
                { tag: "short form on a low page scrolls", content: 470, page: 520, height: 496 },
                { tag: "long form grows the card", content: 600, page: 900, height: 656 },
                { tag: "long form capped by the page", content: 700, page: 600, height: 576 }
            ]
        }

        function test_cardHeightRule(data) {
            const window = createMain()
            compare(page(window).cardHeight(data.content, data.page), data.height)
        }

        function test_cardHeightInTheWindow_data() {
            return [
                { tag: "900 x 640", w: 900, h: 640 },
                { tag: "1024 x 768", w: 1024, h: 768 },
                { tag: "1280 x 1000", w: 1280, h: 1000 }
            ]
        }

        function test_cardHeightInTheWindow(data) {
            const window = createMain({ sessionConflict: true, errorText: "该账号已在其他设备登录，确认后可下线旧设备" })
            sizeWindow(window, data.w, data.h)
            const login = page(window)
            const content = named(window, "loginFormContent").implicitHeight
            const card = named(window, "loginCard")
            compare(card.height, Math.min(Math.max(536, content + 56), login.height - 24))
            compare(login.height, data.h - (data.h < 720 ? 56 + 40 : 72 + 50))
            // The form scrolls exactly when the card cannot hold it.
            const scroll = named(window, "loginFormScroll")
            compare(scroll.contentHeight > scroll.height, content + 56 > card.height)
            // Clipped exactly then too: a form that fits draws unclipped.
            compare(scroll.clip, content + 56 > card.height)
            compare(scroll.contentItem.clip, content + 56 > card.height)
        }

        // At the smallest window the form scrolls; neither the title nor the
        // line under it is cut (a long title moves the language selector to a
        // row above), and the scroll bar runs beside the fields, not over them.
        function test_smallestWindowKeepsTitleAndFieldsClear_data() {
            return [
                { tag: "ru-RU", language: "ru-RU", title: "Вход в центр управления", selectorAbove: true },
                { tag: "en-US", language: "en-US", title: "Sign In to Control Center", selectorAbove: true },
                { tag: "zh-CN", language: "zh-CN", title: "", selectorAbove: false }
            ]
        }

        function test_smallestWindowKeepsTitleAndFieldsClear(data) {
            if (data.title.length > 0)
                fakeHarness.setTranslations(data.language, { "登录控制中心": data.title })
            fakeHarness.setCurrentLanguage(data.language)
            fakeHarness.bumpRevision()
            const window = createMain({ sessionConflict: true, errorText: "该账号已在其他设备登录，确认后可下线旧设备" })
            sizeWindow(window, 900, 640)
            const title = named(window, "loginCardTitle")
            compare(title.text, data.title.length > 0 ? data.title : "登录控制中心")
            waitForRendering(window.contentItem, eventWaitMs)
            compare(title.truncated, false)
            compare(named(window, "loginCardSubtitle").truncated, false)
            const selector = named(window, "loginLanguageSelector")
            const selectorBottom = selector.mapToItem(window.contentItem, 0, selector.height).y
            const titleTop = title.mapToItem(window.contentItem, 0, 0).y
            compare(selectorBottom <= titleTop, data.selectorAbove)
            const scroll = named(window, "loginFormScroll")
            verify(scroll.contentHeight > scroll.height, "the form scrolls at this size")
            verify(scroll.clip && scroll.contentItem.clip, "a form that scrolls is clipped to the card")
            const bar = named(window, "loginFormScrollBar")
            verify(bar.visible)
            const content = named(window, "loginFormContent")
            const barLeft = bar.mapToItem(window.contentItem, 0, 0).x
            const contentRight = content.mapToItem(window.contentItem, content.width, 0).x
            verify(barLeft >= contentRight, barLeft + " overlaps the form ending at " + contentRight)
            const card = named(window, "loginCard")
            verify(bar.mapToItem(card, bar.width, 0).x <= card.width, "inside the card")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        // A language switch on the open sign-in screen moves the selector above
        // the title and back, and keeps what was typed.
        function test_languageSwitchKeepsTheTypedAccount() {
            fakeHarness.setTranslations("en-US", { "登录控制中心": "Sign In to Control Center" })
            const window = createMain({})
            sizeWindow(window, 900, 640)
            const header = named(window, "loginHeader")
            const field = named(window, "loginUsernameField")
            field.text = "player-7"
            compare(header.selectorAbove, false)
            fakeHarness.setCurrentLanguage("en-US")
            fakeHarness.bumpRevision()
            tryCompare(header, "selectorAbove", true, eventWaitMs)
            compare(named(window, "loginCardTitle").text, "Sign In to Control Center")
            compare(field.text, "player-7")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
            tryCompare(header, "selectorAbove", false, eventWaitMs)
            compare(field.text, "player-7")
        }

        // --- Sign-in requests ------------------------------------------------------

        function test_credentialsReachTheControllerUntouched_data() {
            return [
                { tag: "click", enter: false },
                { tag: "Enter in the password field", enter: true }
            ]
        }

        function test_credentialsReachTheControllerUntouched(data) {
            // A password that is also a source text of the language pack.
            fakeHarness.setTranslations("en-US", { "密码": "Password", "安全登录": "Sign in" })
            fakeHarness.setCurrentLanguage("en-US")
            fakeHarness.bumpRevision()
            const window = createMain({ rememberPassword: true, automaticLogin: false })
            const user = named(window, "loginUsernameField")
            const password = named(window, "loginPasswordField")
            user.text = "  demo "
            password.text = "密码"
            if (data.enter) {
                password.forceActiveFocus()
                keyClick(Qt.Key_Return)
            } else {
                mouseClick(named(window, "loginButton"))
            }
            compare(loginCalls(), ["login:  demo |密码|true|false"])
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        function test_enterHandling_data() {
            return [
                { tag: "Return in the password field", field: "loginPasswordField", key: Qt.Key_Return, busy: false, calls: 1 },
                { tag: "keypad Enter in the password field", field: "loginPasswordField", key: Qt.Key_Enter, busy: false, calls: 1 },
                { tag: "Enter while busy still asks", field: "loginPasswordField", key: Qt.Key_Return, busy: true, calls: 1 },
                { tag: "Enter in the account field does nothing", field: "loginUsernameField", key: Qt.Key_Return, busy: false, calls: 0 }
            ]
        }

        function test_enterHandling(data) {
            const window = createMain({ busy: data.busy })
            named(window, "loginUsernameField").text = "demo"
            named(window, "loginPasswordField").text = "secret1"
            named(window, data.field).forceActiveFocus()
            keyClick(data.key)
            compare(loginCalls().length, data.calls)
            compare(named(window, "loginButton").enabled, !data.busy)
        }

        // --- Preference boxes ---------------------------------------------------

        function test_preferenceCoupling_data() {
            return [
                { tag: "untick remember unticks automatic", remember: true, automatic: true, toggle: "loginRememberCheck",
                  expectRemember: false, expectAutomatic: false },
                { tag: "tick automatic ticks remember", remember: false, automatic: false, toggle: "loginAutomaticCheck",
                  expectRemember: true, expectAutomatic: true },
                { tag: "tick remember leaves automatic", remember: false, automatic: false, toggle: "loginRememberCheck",
                  expectRemember: true, expectAutomatic: false },
                { tag: "untick automatic leaves remember", remember: true, automatic: true, toggle: "loginAutomaticCheck",
                  expectRemember: true, expectAutomatic: false }
            ]
        }

        function test_preferenceCoupling(data) {
            const window = createMain({ rememberPassword: data.remember, automaticLogin: data.automatic })
            const remember = named(window, "loginRememberCheck")
            const automatic = named(window, "loginAutomaticCheck")
            compare(remember.checked, data.remember)
            compare(automatic.checked, data.automatic)
            mouseClick(named(window, data.toggle))
            compare(remember.checked, data.expectRemember)
            compare(automatic.checked, data.expectAutomatic)
            // The sign-in takes the boxes as they are now.
            named(window, "loginUsernameField").text = "demo"
            named(window, "loginPasswordField").text = "secret1"
            mouseClick(named(window, "loginButton"))
            compare(loginCalls(), ["login:demo|secret1|" + data.expectRemember + "|" + data.expectAutomatic])
        }

        function test_boxesFollowTheControllerWithoutCoupling() {
            const window = createMain({ rememberPassword: true, automaticLogin: true })
            fakeHarness.setLauncherState({ rememberPassword: false })
            compare(named(window, "loginRememberCheck").checked, false)
            // A change from the controller is not a toggle: no coupling.
            compare(named(window, "loginAutomaticCheck").checked, true)
        }

        // --- Password reveal -------------------------------------------------------

        function test_rememberedPasswordIsNeverShown() {
            const window = createMain({ rememberedUsername: "demo", rememberedPassword: "stored-secret1",
                                        rememberPassword: true })
            const password = named(window, "loginPasswordField")
            compare(named(window, "loginUsernameField").text, "demo")
            compare(password.text, "stored-secret1")
            compare(password.echoMode, TextInput.Password)
            compare(password.trailingText, "")
            // Even a reveal forced from elsewhere keeps it masked.
            window.passwordVisible = true
            compare(password.echoMode, TextInput.Password)
            window.passwordVisible = false
            // Once the player empties the field, what they type can be shown.
            password.clear()
            password.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_1)
            compare(password.trailingText, "显示")
            mouseClick(named(window, "loginPasswordFieldTrailingButton"))
            compare(password.echoMode, TextInput.Normal)
            compare(password.text, "a1")
            compare(password.trailingText, "隐藏")
        }

        function test_returnToSignInForgetsTheTypedPassword_data() {
            return [
                { tag: "sign-out, not remembered", remember: false, text: "" },
                { tag: "sign-out, remembered", remember: true, text: "typed-secret1" }
            ]
        }
        function test_returnToSignInForgetsTheTypedPassword(data) {
            const window = createMain()
            const password = named(window, "loginPasswordField")
            named(window, "loginUsernameField").text = "demo"
            password.text = "typed-secret1"
            mouseClick(named(window, "loginPasswordFieldTrailingButton"))
            compare(password.echoMode, TextInput.Normal)
            fakeHarness.setLauncherState({ loggedIn: true, rememberPassword: data.remember,
                                           rememberedUsername: "demo",
                                           rememberedPassword: data.remember ? "typed-secret1" : "" })
            // Signed out, taken over or expired: the controller says signed out.
            fakeHarness.setLauncherState({ loggedIn: false })
            compare(window.passwordVisible, false)
            compare(password.echoMode, TextInput.Password)
            compare(password.text, data.text)
            compare(password.trailingText, data.remember ? "" : "显示")
            // Further changes while signed out leave the form alone.
            password.text = "next-secret2"
            fakeHarness.emitLauncherSignal("stateChanged")
            compare(password.text, "next-secret2")
        }

        function test_rejectionHidesClearsAndFocusesThePassword() {
            const window = createMain()
            const user = named(window, "loginUsernameField")
            const password = named(window, "loginPasswordField")
            user.text = "demo"
            password.text = "wrong1"
            mouseClick(named(window, "loginPasswordFieldTrailingButton"))
            compare(password.echoMode, TextInput.Normal)
            user.forceActiveFocus()
            fakeHarness.setLauncherState({ errorText: "用户名或密码错误" })
            fakeHarness.emitLauncherSignal("loginRejected")
            compare(window.passwordVisible, false)
            compare(password.echoMode, TextInput.Password)
            compare(password.text, "")
            verify(password.activeFocus)
            compare(user.text, "demo")
        }

        function test_startUpWithAnErrorKeepsThePasswordOut() {
            const window = createMain({ rememberedUsername: "demo", rememberedPassword: "stored-secret1",
                                        errorText: "暂时无法验证启动器会话，请检查网络" })
            compare(named(window, "loginUsernameField").text, "demo")
            compare(named(window, "loginPasswordField").text, "")
        }

        // --- State shown --------------------------------------------------------------

        function test_controllerStates_data() {
            return [
                { tag: "idle", state: {}, button: "安全登录", glyph: "→", enabled: true, status: false },
                { tag: "busy", state: { busy: true, statusText: "正在安全登录…" }, button: "登录中…", glyph: "",
                  enabled: false, status: true, statusText: "正在安全登录…", error: false },
                { tag: "error", state: { errorText: "请输入用户名或邮箱和密码" }, button: "安全登录", glyph: "→",
                  enabled: true, status: true, statusText: "请输入用户名或邮箱和密码", error: true },
                { tag: "conflict", state: { sessionConflict: true, errorText: "该账号已在其他设备登录，确认后可下线旧设备" },
                  button: "安全登录", glyph: "→", enabled: true, status: true,
                  statusText: "该账号已在其他设备登录，确认后可下线旧设备", error: true, takeOver: true }
            ]
        }

        function test_controllerStates(data) {
            const window = createMain(data.state)
            const button = named(window, "loginButton")
            compare(button.text, data.button)
            compare(button.iconText, data.glyph)
            compare(button.enabled, data.enabled)
            compare(named(window, "registrationOpenButton").enabled, data.enabled)
            compare(named(window, "loginRememberCheck").enabled, data.enabled)
            compare(named(window, "loginLanguageSelector").enabled, data.enabled)
            compare(named(window, "sessionTakeOverButton").visible, data.takeOver === true)
            const status = named(window, "loginStatusLine")
            compare(status.visible, data.status)
            if (data.status) {
                compare(status.text, data.statusText)
                compare(Qt.colorEqual(status.color, "#FFB8C1"), data.error)
            }
        }

        function test_emptyFieldsMarkedInvalidSeparately() {
            const window = createMain({ errorText: "请输入用户名或邮箱和密码" })
            const user = named(window, "loginUsernameField")
            const password = named(window, "loginPasswordField")
            verify(user.invalid)
            verify(password.invalid)
            user.forceActiveFocus()
            keyClick(Qt.Key_D)
            verify(!user.invalid)
            verify(password.invalid)
            fakeHarness.setLauncherState({ errorText: "" })
            verify(!password.invalid)
        }

        function test_takeOverButtonAsksTheController() {
            const window = createMain({ sessionConflict: true })
            mouseClick(named(window, "sessionTakeOverButton"))
            compare(fakeHarness.launcherCalls(), ["takeOverSession"])
        }

        // --- Registration -----------------------------------------------------------

        function test_registrationOpensAfterTheReset() {
            const window = createMain()
            mouseClick(named(window, "registrationOpenButton"))
            compare(fakeHarness.launcherCalls(), ["resetRegistrationState"])
            tryVerify(function() { return named(window, "registrationDialog").opened }, eventWaitMs)
        }

        function test_createdAccountFillsTheSignInForm() {
            const window = createMain()
            named(window, "loginPasswordField").text = "old-secret1"
            const dialog = window.dialogNamed("registrationDialog")
            dialog.open()
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            fakeHarness.completeRegistration("newplayer")
            tryVerify(function() { return !dialog.visible }, eventWaitMs)
            compare(named(window, "loginUsernameField").text, "newplayer")
            compare(named(window, "loginPasswordField").text, "")
            tryVerify(function() { return named(window, "loginUsernameField").activeFocus }, eventWaitMs)
        }
    }
}
