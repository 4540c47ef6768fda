pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Upper half of the quiz page while no paper is open: the mode choice, the
// readiness of the profile, the question count and the start buttons.
ColumnLayout {
    id: panel

    required property var page

    readonly property bool practice: page.selectedMode === "practice"
    readonly property bool onboarded: (launcher.quizProfile || {}).onboardingComplete === true
    readonly property bool lifeSafety: !practice && page.lifeSafetyChallengeEnabled()
    readonly property bool canStart: launcher.quizAvailable === true && !launcher.quizBusy && onboarded

    function chosenCount() {
        const value = questionCountBox.currentValue
        return value === undefined || value === null ? 5 : Number(value)
    }

    function start() {
        launcher.startQuiz(practice ? "practice" : "launcher_random", chosenCount())
    }

    function startLifeSafety() {
        launcher.startQuiz("life_safety_challenge", chosenCount())
    }

    function rulesText() {
        const rules = page.lifeSafetyRules()
        const ratio = ("rewardRatio" in rules) ? String(rules.rewardRatio) : "—"
        return I18n.t("保命题专项：每题 %1 分").replace("%1", rules.pointsPerQuestion || 20)
               + " · " + I18n.t("知识奖励 %1 倍").replace("%1", rules.knowledgeRewardMultiplier || 1.5)
               + " · " + I18n.t("首次答对每积分 %1 收益电网券").replace("%1", ratio)
    }

    spacing: 10

    component ModeButton: AbstractButton {
        id: modeButton
        property string title: ""
        property string subtitle: ""
        property bool selected: false
        property color modeColor: AppTheme.primary

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        implicitHeight: modeContent.implicitHeight + 16
        hoverEnabled: true

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        background: Rectangle {
            radius: 7
            border.width: 1
            color: modeButton.selected ? AppTheme.tintStrong
                                       : (modeButton.hovered ? AppTheme.surfaceHover : "transparent")
            border.color: modeButton.selected ? modeButton.modeColor : AppTheme.border
            opacity: modeButton.enabled ? 1 : 0.5
        }

        contentItem: Column {
            id: modeContent
            spacing: 2
            topPadding: 6
            leftPadding: 10
            rightPadding: 10

            Text {
                width: modeContent.width - 20
                text: I18n.t(modeButton.title)
                textFormat: Text.PlainText
                color: modeButton.selected ? modeButton.modeColor : AppTheme.text
                font.pixelSize: AppTheme.fs(11)
                font.bold: true
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                width: modeContent.width - 20
                text: I18n.t(modeButton.subtitle)
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(8)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // The title and its notes, then the start controls in a row that wraps
    // rather than cut a caption.
    GridLayout {
        id: startHeader
        readonly property real controlsWidth: questionCountBox.width + startButton.width
                                              + (lifeSafetyButton.visible ? lifeSafetyButton.width + 8 : 0) + 8
        Layout.fillWidth: true
        columns: width - controlsWidth - columnSpacing >= 260 ? 2 : 1
        columnSpacing: 10
        rowSpacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: I18n.t("知识挑战学习中心")
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(18)
                font.bold: true
                wrapMode: Text.WordWrap
            }

            Text {
                objectName: "quizModeDescription"
                Layout.fillWidth: true
                text: I18n.t(panel.practice ? "练习模式不记录成绩、积分或电网券，答错后直接学习正确答案。"
                                            : "答题模式会记录成绩与知识积分，并按后台比例自动奖励收益电网券。")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
                wrapMode: Text.WordWrap
            }

            Text {
                objectName: "quizLifeSafetyNote"
                Layout.fillWidth: true
                visible: panel.lifeSafety
                text: I18n.t("保命题专项只使用已审核保命题，并采用独立得分和奖励规则。")
                textFormat: Text.PlainText
                color: AppTheme.warning
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }
        }

        Flow {
            objectName: "quizStartControls"
            Layout.fillWidth: startHeader.columns === 1
            Layout.preferredWidth: startHeader.columns === 1 ? -1 : startHeader.controlsWidth
            Layout.alignment: Qt.AlignTop
            spacing: 8

            UiComboBox {
                id: questionCountBox
                objectName: "questionCountBox"
                width: Math.max(96, widestEntryWidth)
                model: panel.page.questionCountModel()
                textRole: "name"
                valueRole: "value"
                // The count chosen stays for the session, however often the
                // page is made or the counts reload.
                function restoreChoice() {
                    const wanted = launcher.drafts ? launcher.drafts.value("quiz.questionCount") : undefined
                    if (wanted === undefined || wanted === null)
                        return
                    const entries = model || []
                    for (let i = 0; i < entries.length; ++i) {
                        if (Number(entries[i].value) === Number(wanted)) {
                            currentIndex = i
                            return
                        }
                    }
                }
                Component.onCompleted: restoreChoice()
                onModelChanged: restoreChoice()
                onActivated: {
                    if (launcher.drafts)
                        launcher.drafts.setValue("quiz.questionCount", Number(currentValue))
                }
            }

            UiButton {
                id: startButton
                objectName: "quizStartButton"
                width: Math.max(132, implicitWidth)
                variant: "primary"
                iconText: "▶"
                text: panel.practice ? "开始练习" : "开始答题"
                enabled: panel.canStart
                onClicked: panel.start()
            }

            UiButton {
                id: lifeSafetyButton
                objectName: "quizLifeSafetyButton"
                width: Math.max(142, implicitWidth)
                visible: panel.lifeSafety
                variant: "secondary"
                iconText: "⚠"
                text: panel.page.lifeSafetyChallengeTitle()
                enabled: panel.canStart
                onClicked: panel.startLifeSafety()
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(58, answerModeButton.implicitHeight + 14, practiceModeButton.implicitHeight + 14)
        radius: 9
        color: AppTheme.backgroundRaised
        border.width: 1
        border.color: AppTheme.border

        RowLayout {
            anchors.fill: parent
            anchors.margins: 7
            spacing: 8

            ModeButton {
                id: answerModeButton
                objectName: "answerModeButton"
                title: "答题模式"
                subtitle: "记录成绩 · 积分 · 收益电网券"
                selected: !panel.practice
                modeColor: AppTheme.primary
                onClicked: panel.page.selectedMode = "answer"
            }

            ModeButton {
                id: practiceModeButton
                objectName: "practiceModeButton"
                title: "练习模式"
                subtitle: "不记录成绩 · 错题显示正确答案"
                selected: panel.practice
                modeColor: AppTheme.success
                enabled: (launcher.quizContexts || {}).practice !== false
                onClicked: panel.page.selectedMode = "practice"
            }
        }
    }

    Rectangle {
        objectName: "quizReadinessCard"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(78, readinessRow.implicitHeight + 28)
        radius: 9
        color: panel.onboarded ? AppTheme.tint : AppTheme.surface
        border.width: 1
        border.color: panel.onboarded ? AppTheme.borderStrong : AppTheme.warning

        RowLayout {
            id: readinessRow
            objectName: "quizReadinessRow"
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12

            Item {
                Layout.preferredWidth: Math.max(AppTheme.sz(32), AppTheme.fs(28))
                Layout.preferredHeight: Math.max(AppTheme.sz(38), AppTheme.fs(38))
                Layout.alignment: Qt.AlignVCenter

                Text {
                    objectName: "quizReadinessGlyph"
                    anchors.centerIn: parent
                    text: panel.onboarded ? "✓" : "!"
                    textFormat: Text.PlainText
                    color: panel.onboarded ? AppTheme.success : AppTheme.warning
                    font.pixelSize: AppTheme.fs(24)
                    font.bold: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
                spacing: 3

                Text {
                    objectName: "quizReadinessMessage"
                    Layout.fillWidth: true
                    text: I18n.t(!panel.onboarded ? "请先在左侧选择专业领域（或非电网专业）并保存。"
                                 : panel.practice ? "已就绪：练习结果仅用于本次学习，不会进入成绩记录。"
                                 : "专业与难度已配置，可以开始答题。")
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "quizLifeSafetyRules"
                    Layout.fillWidth: true
                    visible: panel.onboarded && panel.lifeSafety
                    text: panel.rulesText()
                    textFormat: Text.PlainText
                    color: AppTheme.warning
                    font.pixelSize: AppTheme.fs(9)
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
