pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Left column of the knowledge challenge page: the quiz profile with its save
// button, and the player's knowledge level read from the profile.
Flickable {
    id: panel
    objectName: "quizPreferencesFlickable"

    required property var page
    property alias professionBox: professionBox
    property alias difficultyBox: difficultyBox
    property alias errorQuizCheck: errorQuizCheck
    property alias randomQuizCheck: randomQuizCheck

    readonly property var profile: launcher.quizProfile || ({})
    readonly property bool domainLocked: profile.onboardingComplete === true
                                         && launcher.quizAllowDomainOverride !== true
    readonly property bool scrollable: column.implicitHeight > height

    function plain(value, fallback) {
        return value === undefined || value === null ? fallback : String(value)
    }

    function earnedSummary() {
        if (launcher.quizIncomeSupported === false)
            return I18n.t("后端需升级以支持知识挑战收益电网券")
        if (profile.rewardAccountingAvailable === false)
            return I18n.t("收益奖励暂不可用，请稍后刷新")
        const ratio = plain(profile.rewardRatio, "—")
        const cap = plain(profile.dailyVoucherCap, "—")
        return plain(profile.earnedGridVouchers, "—")
               + "  ·  " + I18n.t("每积分奖励 %1 收益电网券").replace("%1", ratio)
               + "  ·  " + I18n.tf("每日上限 %1", cap)
    }

    function save() {
        const domain = professionBox.currentValue
        const difficulty = difficultyBox.currentValue
        launcher.saveQuizProfile(domain === undefined || domain === null ? "non_professional" : String(domain),
                                 difficulty === undefined || difficulty === null ? "standard" : String(difficulty),
                                 errorQuizCheck.checked, randomQuizCheck.checked)
        page.preferencesDirty = false
    }

    clip: true
    contentWidth: width
    contentHeight: column.height + 30
    interactive: scrollable
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: UiScrollBar {
        policy: panel.scrollable ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    ColumnLayout {
        id: column
        x: 15
        y: 15
        width: panel.width - 30
        height: Math.max(panel.height - 30, implicitHeight)
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: I18n.t("专业与题库偏好")
            textFormat: Text.PlainText
            color: AppTheme.text
            font.bold: true
            font.pixelSize: AppTheme.fs(15)
            wrapMode: Text.WordWrap
        }

        Text {
            Layout.fillWidth: true
            text: I18n.t("首次进入请选择专业领域。非电网专业玩家将优先获得通识、安全和较低难度题目。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.Wrap
        }

        Text {
            text: I18n.t("专业领域")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(10)
        }

        UiComboBox {
            id: professionBox
            objectName: "quizProfessionBox"
            Layout.fillWidth: true
            model: launcher.quizDomains || []
            textRole: "name"
            // The platform's domain names, shown as sent.
            translateItems: false
            valueRole: "domainId"
            enabled: !panel.domainLocked
            onActivated: panel.page.markPreferencesEdited()
        }

        Text {
            objectName: "quizDomainLockNote"
            Layout.fillWidth: true
            visible: panel.domainLocked
            text: I18n.t("后台已锁定首次选择的专业，仅按该专业分发题库。")
            textFormat: Text.PlainText
            color: AppTheme.warning
            font.pixelSize: AppTheme.fs(8)
            wrapMode: Text.Wrap
        }

        Text {
            text: I18n.t("题库难度")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(10)
        }

        UiComboBox {
            id: difficultyBox
            objectName: "quizDifficultyBox"
            Layout.fillWidth: true
            model: panel.page.difficultyRows
            textRole: "name"
            valueRole: "value"
            currentIndex: 1
            onActivated: panel.page.markPreferencesEdited()
        }

        UiCheckBox {
            id: errorQuizCheck
            objectName: "quizErrorQuizCheck"
            Layout.fillWidth: true
            text: "允许操作错误后弹出答题"
            checked: true
            onClicked: panel.page.markPreferencesEdited()
        }

        UiCheckBox {
            id: randomQuizCheck
            objectName: "quizRandomQuizCheck"
            Layout.fillWidth: true
            text: "允许游戏过程中随机出题"
            checked: true
            onClicked: panel.page.markPreferencesEdited()
        }

        UiButton {
            objectName: "quizSavePreferencesButton"
            Layout.fillWidth: true
            variant: "primary"
            text: "保存题库偏好"
            enabled: !launcher.quizBusy && professionBox.currentIndex >= 0
            onClicked: panel.save()
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.divider
        }

        Text {
            text: I18n.t("我的知识等级")
            textFormat: Text.PlainText
            color: AppTheme.text
            font.bold: true
            font.pixelSize: AppTheme.fs(13)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: column.width
            spacing: 8

            QuizMetric {
                objectName: "quizLevelMetric"
                labelText: "等级"
                valueText: I18n.builtIn(panel.plain(panel.profile.knowledgeLevel, "") || "学员", "学员")
                accentColor: AppTheme.primary
            }

            QuizMetric {
                objectName: "quizPointsMetric"
                labelText: "知识积分"
                valueText: panel.plain(panel.profile.knowledgePoints, "0")
                accentColor: AppTheme.success
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: column.width
            spacing: 8

            QuizMetric {
                objectName: "quizAccuracyMetric"
                labelText: "正确率"
                valueText: panel.plain(panel.profile.accuracy, "0") + "%"
                accentColor: AppTheme.info
            }

            QuizMetric {
                objectName: "quizAttemptsMetric"
                labelText: "答题次数"
                valueText: panel.plain(panel.profile.totalAttempts, "0")
                accentColor: AppTheme.warning
            }
        }

        QuizMetric {
            objectName: "quizEarnedSummaryMetric"
            Layout.preferredHeight: Math.max(54, implicitHeight)
            labelText: "累计收益电网券"
            wrapLabel: true
            valueText: panel.earnedSummary()
            accentColor: AppTheme.warning
        }

        Item {
            Layout.fillHeight: true
        }

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 2
            text: I18n.t("Unity 后续建筑名称：Kestrafen学院")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.Wrap
        }
    }
}
