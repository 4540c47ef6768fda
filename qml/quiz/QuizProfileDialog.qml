pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// First set-up of the knowledge challenge profile: profession domain,
// default difficulty and the two in-game quiz switches, saved to the
// platform. The main window opens it once per sign-in while the set-up is
// not complete; later changes are made on the knowledge challenge page.
Dialog {
    id: dialog

    property var hostWindow: null
    property bool firstSetup: true
    property bool waitingForSave: false

    readonly property var difficultyRows: [
        { name: "休闲", value: "leisure" },
        { name: "标准", value: "standard" },
        { name: "专业", value: "professional" },
        { name: "专家", value: "expert" }
    ]
    readonly property bool domainLocked: (launcher.quizProfile || {}).onboardingComplete === true
                                         && launcher.quizAllowDomainOverride !== true
    readonly property string titleText: firstSetup ? "先选择你的专业领域" : "修改专业与题库偏好"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function firstFilled(values) {
        for (let i = 0; i < values.length; ++i) {
            const text = textOf(values[i])
            if (text.length > 0)
                return text
        }
        return ""
    }

    function domainIndex(domainId) {
        const domains = launcher.quizDomains || []
        const id = textOf(domainId)
        for (let i = 0; i < domains.length; ++i) {
            if (textOf((domains[i] || {}).domainId) === id)
                return i
        }
        return 0
    }

    function difficultyIndex(value) {
        for (let i = 0; i < difficultyRows.length; ++i) {
            if (difficultyRows[i].value === value)
                return i
        }
        return 1
    }

    // A flag the profile holds at all wins (null counts as on); else the
    // defaults decide; on unless explicitly false.
    function switchState(profile, defaults, key) {
        if (key in profile)
            return profile[key] !== false
        return defaults[key] !== false
    }

    function syncFromProfile() {
        const profile = launcher.quizProfile || {}
        const defaults = launcher.quizDefaults || {}
        professionBox.currentIndex = domainIndex(firstFilled([profile.professionDomain, defaults.professionDomain,
                                                              "non_professional"]))
        difficultyBox.currentIndex = difficultyIndex(firstFilled([profile.difficulty, defaults.difficulty,
                                                                  "standard"]))
        errorQuizCheck.checked = switchState(profile, defaults, "errorQuizEnabled")
        randomQuizCheck.checked = switchState(profile, defaults, "randomQuizEnabled")
    }

    function showFirstSetup() {
        firstSetup = true
        waitingForSave = false
        syncFromProfile()
        open()
    }

    function showEditor() {
        firstSetup = false
        waitingForSave = false
        syncFromProfile()
        open()
    }

    function save() {
        const domains = launcher.quizDomains || []
        const domain = domains[professionBox.currentIndex] || {}
        const difficulty = difficultyRows[difficultyBox.currentIndex] || {}
        waitingForSave = true
        launcher.saveQuizProfile(textOf(domain.domainId) || "non_professional",
                                 textOf(difficulty.value) || "standard",
                                 errorQuizCheck.checked, randomQuizCheck.checked)
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    title: I18n.t(titleText)
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : parent.width, 660)
    x: Math.round(((hostWindow ? hostWindow.width : parent.width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : parent.height) - height) / 2)

    onOpened: syncFromProfile()

    Connections {
        target: launcher
        function onQuizChanged() {
            if (!dialog.waitingForSave || launcher.quizBusy)
                return
            if ((launcher.quizProfile || {}).onboardingComplete === true) {
                dialog.waitingForSave = false
                dialog.close()
            } else if (dialog.textOf(launcher.quizError).length > 0) {
                dialog.waitingForSave = false
            }
        }
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "⌁"
        titleText: dialog.titleText
        subtitleText: "PERSONALIZED QUIZ PROFILE"
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 14

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.preferredHeight: 86
            radius: AppTheme.radius
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 14

                Text {
                    text: "◎"
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(30)
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("根据专业自动分发题库")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(15)
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("专业玩家优先获得本专业题，并混入通识和安全题；非电网专业玩家只获得通识、安全及较低难度内容。")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(10)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }

        GridLayout {
            id: fields
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            columns: width >= 560 ? 2 : 1
            columnSpacing: 14
            rowSpacing: 10

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Text {
                    text: I18n.t("专业领域")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }

                UiComboBox {
                    id: professionBox
                    objectName: "quizProfileProfessionBox"
                    Layout.fillWidth: true
                    model: launcher.quizDomains || []
                    textRole: "name"
                    // The platform's domain names, shown as sent.
                    translateItems: false
                    valueRole: "domainId"
                    enabled: !dialog.domainLocked
                }

                Text {
                    objectName: "quizProfileLockNote"
                    Layout.fillWidth: true
                    visible: dialog.domainLocked
                    text: I18n.t("后台已锁定首次选择的专业")
                    textFormat: Text.PlainText
                    color: AppTheme.warning
                    font.pixelSize: AppTheme.fs(8)
                    wrapMode: Text.Wrap
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Text {
                    text: I18n.t("默认答题难度")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }

                UiComboBox {
                    id: difficultyBox
                    objectName: "quizProfileDifficultyBox"
                    Layout.fillWidth: true
                    model: dialog.difficultyRows
                    textRole: "name"
                    valueRole: "value"
                }
            }
        }

        UiCheckBox {
            id: errorQuizCheck
            objectName: "quizProfileErrorQuizCheck"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            text: "允许游戏操作失败后推荐对应答题"
        }

        UiCheckBox {
            id: randomQuizCheck
            objectName: "quizProfileRandomQuizCheck"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            text: "允许游戏过程中出现随机知识挑战"
        }

        Text {
            objectName: "quizProfileNote"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            text: I18n.t(launcher.quizAllowDomainOverride === true
                         ? "专业只影响题库分发和独立知识评分，不影响电网经营主线；可在知识挑战页面修改。"
                         : "专业只影响题库分发和独立知识评分，不影响电网经营主线；首次保存后由后台锁定专业。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "quizProfileError"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            visible: dialog.textOf(launcher.quizError).length > 0
            text: I18n.t(dialog.textOf(launcher.quizError))
            textFormat: Text.PlainText
            color: AppTheme.danger
            font.pixelSize: AppTheme.fs(10)
            wrapMode: Text.Wrap
        }

        Item {
            Layout.preferredHeight: 4
        }
    }

    footer: UiDialogFooter {
        objectName: "quizProfileFooter"
        autoClose: false
        primaryText: dialog.firstSetup ? "保存并开始" : "保存修改"
        secondaryText: dialog.firstSetup ? "稍后设置" : "取消"
        primaryEnabled: !launcher.quizBusy && professionBox.currentIndex >= 0
        onPrimaryClicked: dialog.save()
        onSecondaryClicked: dialog.close()
    }
}
