pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// The sign-in screen shown while no player is signed in: hero picture, brand
// column and the sign-in card. It validates nothing itself; the controller
// answers every attempt through its state and its rejection signal.
Item {
    id: loginPage

    property alias usernameField: usernameField
    property alias passwordField: passwordField
    property alias rememberCheck: rememberCheck
    property alias automaticLoginCheck: automaticLoginCheck
    property alias loginButton: loginButton
    property alias loginCard: loginCard
    property alias loginBrandColumn: loginBrandColumn
    property alias loginFormContent: loginFormContent

    // True while the password field holds the remembered password rather
    // than something typed in this window; such a password is never shown
    // in clear, so the reveal switch stays away until the field is emptied.
    property bool passwordFromMemory: false

    function fillRememberedPassword(password) {
        passwordField.text = password
        passwordFromMemory = password.length > 0
    }

    function brandColumnWidth(cardX) {
        return Math.max(220, Math.min(590, cardX - loginBrandColumn.x - 24))
    }

    function cardHeight(contentHeight, pageHeight) {
        return Math.min(Math.max(536, contentHeight + 56), pageHeight - 24)
    }

    function submit() {
        launcher.login(usernameField.text, passwordField.text, rememberCheck.checked, automaticLoginCheck.checked)
    }

    objectName: "loginPage"

    // The picture waits for the screen's first frame: its decoding and its
    // texture would otherwise hold that frame up, the more so on a busy machine.
    AfterFirstFrame {
        id: firstFrame
    }

    // Made only while the screen shows: the decoded picture and its texture
    // are the screen's largest holdings, and a hidden item would keep its
    // texture in the scene graph.
    Loader {
        objectName: "loginHeroLoader"
        anchors.fill: parent
        active: loginPage.visible && firstFrame.shown
        sourceComponent: FittedImage {
            objectName: "loginHero"
            picture: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            // Not kept in the picture cache either, so it is gone once let go.
            cache: false
        }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#F0060D13" }
            GradientStop { position: 0.48; color: "#C607121A" }
            GradientStop { position: 0.72; color: "#D7071119" }
            GradientStop { position: 1.0; color: "#FA060C12" }
        }
    }

    Item {
        id: loginGrid
        objectName: "loginGrid"
        anchors.fill: parent
        // Every line starts inside the grid, so none needs a clip.
        opacity: 0.10

        Repeater {
            model: Math.max(0, Math.ceil(loginGrid.width / 72))
            Rectangle {
                required property int index
                x: index * 72
                width: 1
                height: loginGrid.height
                color: AppTheme.primary
            }
        }
        Repeater {
            model: Math.max(0, Math.ceil(loginGrid.height / 72))
            Rectangle {
                required property int index
                y: index * 72
                width: loginGrid.width
                height: 1
                color: AppTheme.primary
            }
        }
    }

    Column {
        id: loginBrandColumn
        objectName: "loginBrandColumn"
        x: 62
        anchors.verticalCenter: parent.verticalCenter
        width: loginPage.brandColumnWidth(loginCard.x)
        spacing: 14

        Rectangle {
            objectName: "loginStudioChip"
            height: 28
            width: Math.min(loginStudioContent.implicitWidth + 24, loginBrandColumn.width)
            radius: 6
            color: "#1816AFA8"
            border.width: 1
            border.color: "#4D22D3C5"

            Row {
                id: loginStudioContent
                anchors.centerIn: parent
                spacing: 8

                Rectangle {
                    width: 5
                    height: 5
                    radius: 3
                    color: AppTheme.success
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: I18n.t("Ostrel  /  独立游戏")
                    textFormat: Text.PlainText
                    color: window.primary
                    font.pixelSize: AppTheme.fs(10)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.1
                }
            }
        }

        Item {
            width: 1
            height: 4
        }

        Text {
            objectName: "loginBrandTitle"
            width: loginBrandColumn.width
            text: I18n.t("Kestrafen")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppTheme.fs(62)
            font.weight: Font.Bold
            font.letterSpacing: 2
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(30)
            elide: Text.ElideRight
        }

        Rectangle {
            width: 74
            height: 3
            radius: 2
            color: AppTheme.warning
        }

        Text {
            width: loginBrandColumn.width
            text: I18n.t("BUILD THE GRID  ·  POWER THE FUTURE")
            textFormat: Text.PlainText
            color: window.primary
            font.pixelSize: AppTheme.fs(14)
            font.weight: Font.DemiBold
            font.letterSpacing: 1.8
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(10)
            elide: Text.ElideRight
        }

        Text {
            width: loginBrandColumn.width
            text: I18n.t("规划变电网络，调度城市能源。\n登录控制中心，继续你的电网事业。")
            textFormat: Text.PlainText
            color: window.textSecondary
            font.pixelSize: AppTheme.fs(15)
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.55
            wrapMode: Text.WordWrap
        }

        Flow {
            width: loginBrandColumn.width
            spacing: 18

            Repeater {
                model: ["●  版本自动检测", "●  云端档案", "●  安全启动协议"]
                Text {
                    required property string modelData
                    text: I18n.t(modelData)
                    textFormat: Text.PlainText
                    color: window.textMuted
                    font.pixelSize: AppTheme.fs(10)
                }
            }
        }
    }

    Rectangle {
        id: loginCard
        objectName: "loginCard"
        anchors.right: parent.right
        anchors.rightMargin: 58
        anchors.verticalCenter: parent.verticalCenter
        width: 404
        height: loginPage.cardHeight(loginFormContent.implicitHeight, loginPage.height)
        radius: AppTheme.radiusLarge
        color: "#F20B151E"
        border.width: 1
        border.color: "#3D517080"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 1
            height: 3
            radius: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: AppTheme.primary }
                GradientStop { position: 0.74; color: AppTheme.primaryDeep }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }

        ScrollView {
            id: loginFormScroll
            objectName: "loginFormScroll"
            anchors.fill: parent
            anchors.margins: 28
            // Clipped only while the form is taller than the card: a clip
            // puts everything inside into batches of its own. The view's own
            // flickable clips by default, so it follows the same rule.
            readonly property bool overflows: contentHeight > availableHeight
            clip: overflows
            Binding {
                target: loginFormScroll.contentItem
                property: "clip"
                value: loginFormScroll.overflows
            }
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // A scroll bar set here replaces the style's. It runs in the card's
            // right margin, beside the form rather than over its fields.
            ScrollBar.vertical: UiScrollBar {
                objectName: "loginFormScrollBar"
                parent: loginCard
                x: loginCard.width - width - Math.max(2, (loginFormScroll.anchors.rightMargin - width) / 2)
                y: loginFormScroll.y + loginFormScroll.topPadding
                height: loginFormScroll.availableHeight
            }

            ColumnLayout {
                id: loginFormContent
                objectName: "loginFormContent"
                width: loginFormScroll.availableWidth
                spacing: 10

                // The card's width is fixed and the language selector shares
                // the title's row; where the title would not fit beside it on
                // one line, the selector takes a row of its own above.
                GridLayout {
                    id: loginHeader
                    objectName: "loginHeader"
                    Layout.fillWidth: true
                    columnSpacing: 12
                    rowSpacing: 10
                    columns: 3
                    readonly property real selectorWidth: 132
                    readonly property real besideWidth: width - 38 - selectorWidth - 2 * columnSpacing
                    readonly property bool selectorAbove: width > 0 && titleMetrics.advanceWidth > besideWidth

                    TextMetrics {
                        id: titleMetrics
                        font: loginCardTitle.font
                        text: loginCardTitle.text
                    }

                    LanguageSelector {
                        objectName: "loginLanguageSelector"
                        compact: true
                        Layout.row: 0
                        Layout.column: loginHeader.selectorAbove ? 0 : 2
                        Layout.columnSpan: loginHeader.selectorAbove ? 3 : 1
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.preferredWidth: loginHeader.selectorWidth
                        Layout.minimumWidth: loginHeader.selectorWidth
                        enabled: !launcher.busy
                    }

                    AppLogo {
                        Layout.row: loginHeader.selectorAbove ? 1 : 0
                        Layout.column: 0
                        Layout.preferredWidth: 38
                        Layout.preferredHeight: 38
                    }

                    ColumnLayout {
                        Layout.row: loginHeader.selectorAbove ? 1 : 0
                        Layout.column: 1
                        Layout.columnSpan: loginHeader.selectorAbove ? 2 : 1
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 1

                        Text {
                            id: loginCardTitle
                            objectName: "loginCardTitle"
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            text: I18n.t("登录控制中心")
                            textFormat: Text.PlainText
                            color: window.textMain
                            font.pixelSize: AppTheme.fs(19)
                            font.weight: Font.DemiBold
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            ElidedTextToolTip {}
                        }
                        Text {
                            id: loginCardSubtitle
                            Layout.fillWidth: true
                            objectName: "loginCardSubtitle"
                            text: I18n.t("KESTRAFEN SECURE ACCESS")
                            textFormat: Text.PlainText
                            color: window.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            font.letterSpacing: 1.1
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            ElidedTextToolTip {}
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 8
                    Layout.fillWidth: true
                }

                Text {
                    text: I18n.t("账号")
                    textFormat: Text.PlainText
                    color: window.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    font.weight: Font.Medium
                }

                UiTextField {
                    id: usernameField
                    objectName: "loginUsernameField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    placeholderText: I18n.t("请输入用户名或邮箱")
                    leadingText: "@"
                    invalid: launcher.errorText.length > 0 && text.length === 0
                }

                Text {
                    text: I18n.t("密码")
                    textFormat: Text.PlainText
                    color: window.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    font.weight: Font.Medium
                }

                UiTextField {
                    id: passwordField
                    objectName: "loginPasswordField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    placeholderText: I18n.t("请输入密码")
                    leadingText: "◆"
                    invalid: launcher.errorText.length > 0 && text.length === 0
                    echoMode: window.passwordVisible && !loginPage.passwordFromMemory ? TextInput.Normal
                                                                                     : TextInput.Password
                    trailingText: loginPage.passwordFromMemory ? "" : (window.passwordVisible ? "隐藏" : "显示")
                    onTrailingClicked: window.passwordVisible = !window.passwordVisible
                    onTextChanged: {
                        if (text.length === 0)
                            loginPage.passwordFromMemory = false
                    }
                    // Enter runs the same call as a click, busy or not; the
                    // controller drops a request while it is busy.
                    onAccepted: loginButton.clicked()
                }

                GridLayout {
                    id: checkGrid
                    Layout.fillWidth: true
                    columnSpacing: 12
                    rowSpacing: 6
                    columns: width >= rememberCheck.implicitWidth + automaticLoginCheck.implicitWidth + 12 ? 2 : 1

                    UiCheckBox {
                        id: rememberCheck
                        objectName: "loginRememberCheck"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: "记住密码"
                        enabled: !launcher.busy
                        checked: launcher.rememberPassword
                        // Without a remembered password there is nothing to
                        // sign in with automatically.
                        onToggled: {
                            if (!checked)
                                automaticLoginCheck.checked = false
                        }
                    }

                    UiCheckBox {
                        id: automaticLoginCheck
                        objectName: "loginAutomaticCheck"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: "自动登录"
                        enabled: !launcher.busy
                        checked: launcher.automaticLogin
                        onToggled: {
                            if (checked)
                                rememberCheck.checked = true
                        }
                    }
                }

                PrimaryButton {
                    id: loginButton
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    text: launcher.busy ? "登录中…" : "安全登录"
                    iconText: launcher.busy ? "" : "→"
                    enabled: !launcher.busy
                    onClicked: loginPage.submit()
                }

                GhostButton {
                    objectName: "registrationOpenButton"
                    Layout.fillWidth: true
                    text: "没有账号？创建 Tarsenn 账号"
                    enabled: !launcher.busy
                    onClicked: {
                        if (typeof launcher.resetRegistrationState === "function")
                            launcher.resetRegistrationState()
                        window.dialogNamed("registrationDialog").open()
                    }
                }

                GhostButton {
                    objectName: "sessionTakeOverButton"
                    Layout.fillWidth: true
                    visible: launcher.sessionConflict
                    text: "下线其他设备并在本机登录"
                    enabled: !launcher.busy
                    onClicked: launcher.takeOverSession()
                }

                Text {
                    objectName: "loginStatusLine"
                    Layout.fillWidth: true
                    visible: launcher.errorText.length > 0 || launcher.busy
                    text: I18n.t(launcher.errorText.length > 0 ? launcher.errorText : launcher.statusText)
                    textFormat: Text.PlainText
                    color: launcher.errorText.length > 0 ? "#FFB8C1" : window.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    radius: 8
                    color: "#70081118"
                    border.width: 1
                    border.color: AppTheme.divider

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 9

                        Text {
                            text: "▣"
                            textFormat: Text.PlainText
                            color: AppTheme.success
                            font.pixelSize: AppTheme.fs(13)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("原版游戏启动协议 · Windows DPAPI 本机加密")
                            textFormat: Text.PlainText
                            color: window.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
    }
}
