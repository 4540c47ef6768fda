pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One question of the open paper at a time. Before scoring the player picks
// options and moves between questions; once the server has scored the paper
// the options show the result and a result block ends the paper.
ColumnLayout {
    id: view

    required property var page

    signal abandonRequested()
    signal submitRequested()

    readonly property var question: page.currentQuestion()
    readonly property int questionCount: page.paperQuestions().length
    readonly property bool submitted: page.isSubmitted()
    readonly property bool practice: page.isPracticePaper()
    readonly property var result: submitted ? page.currentQuestionResult() : ({})
    readonly property var lastResult: launcher.quizLastResult || ({})
    readonly property bool recorded: lastResult.recorded !== false
    readonly property var reward: lastResult.reward || ({})
    readonly property bool lastQuestion: page.currentQuestionIndex >= questionCount - 1

    function plain(value, fallback) {
        return value === undefined || value === null || value === "" ? fallback : String(value)
    }

    function leave() {
        if (submitted)
            launcher.clearQuizPaper()
        else
            view.abandonRequested()
    }

    spacing: 10

    component Badge: Rectangle {
        id: badge
        property string label: ""
        property color textColor: AppTheme.primary
        property color borderColor: AppTheme.border
        property int pixelSize: AppTheme.fs(9)
        property int extraWidth: 18
        Layout.preferredHeight: AppTheme.sz(27)
        Layout.preferredWidth: badgeText.implicitWidth + extraWidth
        Layout.minimumWidth: badgeText.implicitWidth + extraWidth
        radius: 7
        color: AppTheme.tint
        border.width: 1
        border.color: badge.borderColor

        Text {
            id: badgeText
            objectName: "quizBadgeText"
            anchors.centerIn: parent
            text: badge.label
            textFormat: Text.PlainText
            color: badge.textColor
            font.pixelSize: badge.pixelSize
            font.bold: true
        }
    }

    component ResultCell: ColumnLayout {
        id: cell
        property string caption: ""
        property string value: ""
        property color valueColor: AppTheme.primary
        property int valueSize: AppTheme.fs(19)
        property string captionName: ""
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        spacing: 2

        Text {
            objectName: cell.captionName
            Layout.fillWidth: true
            text: I18n.t(cell.caption)
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Text {
            objectName: "quizResultValue"
            Layout.fillWidth: true
            Layout.preferredHeight: cell.valueSize * 1.3
            text: cell.value
            textFormat: Text.PlainText
            color: cell.valueColor
            font.pixelSize: cell.valueSize
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(11)
            elide: Text.ElideRight
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        spacing: 8

        Text {
            objectName: "quizPaperTitle"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: view.page.currentPaperTitle() + "  " + (view.page.currentQuestionIndex + 1) + " / " + view.questionCount
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(17)
            font.bold: true
            elide: Text.ElideRight
        }

        Badge {
            objectName: "quizReviewedBadge"
            visible: (launcher.quizPaper || {}).context === "life_safety_challenge"
            label: I18n.t("已审核保命题")
            textColor: AppTheme.warning
            borderColor: AppTheme.warning
        }

        Badge {
            objectName: "quizCountdownBadge"
            visible: !view.practice
            label: "◴ " + view.page.countdownText()
            readonly property bool urgent: view.page.remainingSeconds <= 60
            textColor: urgent ? AppTheme.danger : AppTheme.warning
            borderColor: urgent ? AppTheme.danger : AppTheme.border
            color: AppTheme.backgroundRaised
            pixelSize: AppTheme.fs(10)
            extraWidth: 20
        }

        Badge {
            objectName: "quizPracticeBadge"
            visible: view.practice
            label: I18n.t("不记录成绩")
            textColor: AppTheme.success
            borderColor: AppTheme.success
        }

        Badge {
            objectName: "quizDifficultyBadge"
            label: view.page.difficultyName(view.question.difficulty)
        }

        UiButton {
            objectName: "quizAbandonButton"
            compact: true
            variant: "ghost"
            text: "退出本卷"
            onClicked: view.leave()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: Math.max(92, stemText.implicitHeight + 34)
        radius: 10
        color: AppTheme.backgroundRaised
        border.width: 1
        border.color: AppTheme.borderStrong

        Text {
            id: stemText
            objectName: "quizQuestionStem"
            anchors.fill: parent
            anchors.margins: 17
            text: view.plain(view.question.stem, "")
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(14)
            font.bold: true
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
        }
    }

    Text {
        objectName: "quizQuestionContributor"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        readonly property string name: view.page.contributorName(view.question)
        visible: name.length > 0
        text: name.length > 0 ? I18n.tf("出题玩家：%1", name) : ""
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(10)
        elide: Text.ElideRight
    }

    ListView {
        id: optionList
        objectName: "quizOptionList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        clip: true
        spacing: 8
        model: view.question.options || []
        ScrollBar.vertical: UiScrollBar {}

        delegate: AbstractButton {
            id: optionRow
            objectName: "quizOption_" + optionId
            required property var modelData
            readonly property var option: modelData || ({})
            readonly property string optionId: view.plain(option.option_id, "")
            readonly property bool chosen: view.page.optionSelected(view.question.questionId, optionId)
            readonly property bool correctOption: view.submitted
                                                  && view.page.optionInList(optionId, view.result.correctOptionIds)
            readonly property bool wrongSelection: view.submitted && chosen && !correctOption
            readonly property string state_: correctOption ? "correct" : wrongSelection ? "wrong"
                                           : chosen ? "chosen" : (hovered && !view.submitted) ? "hover" : "idle"

            width: ListView.view.width
            height: Math.max(52, optionText.implicitHeight + 24)
            hoverEnabled: true
            onClicked: {
                if (!view.submitted)
                    view.page.chooseOption(view.question, optionId)
            }

            HoverHandler {
                cursorShape: view.submitted ? Qt.ArrowCursor : Qt.PointingHandCursor
            }

            background: Rectangle {
                radius: 9
                border.width: 1
                color: optionRow.state_ === "correct" ? Qt.rgba(AppTheme.success.r, AppTheme.success.g, AppTheme.success.b, 0.12)
                     : optionRow.state_ === "wrong" ? Qt.rgba(AppTheme.danger.r, AppTheme.danger.g, AppTheme.danger.b, 0.12)
                     : optionRow.state_ === "chosen" ? AppTheme.tintStrong
                     : optionRow.state_ === "hover" ? AppTheme.surfaceHover
                     : AppTheme.backgroundRaised
                border.color: optionRow.state_ === "correct" ? AppTheme.success
                            : optionRow.state_ === "wrong" ? AppTheme.danger
                            : optionRow.state_ === "chosen" ? AppTheme.primary
                            : AppTheme.border
            }

            contentItem: RowLayout {
                spacing: 12

                Rectangle {
                    objectName: "quizOptionMark"
                    Layout.leftMargin: 12
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    radius: 8
                    color: optionRow.state_ === "correct" ? AppTheme.success
                         : optionRow.state_ === "wrong" ? AppTheme.danger
                         : optionRow.state_ === "chosen" ? AppTheme.primary
                         : AppTheme.field
                    border.width: 1
                    border.color: optionRow.state_ === "correct" ? AppTheme.success
                                : optionRow.state_ === "wrong" ? AppTheme.danger
                                : optionRow.state_ === "chosen" ? AppTheme.primaryBright
                                : AppTheme.border

                    Text {
                        anchors.centerIn: parent
                        text: optionRow.optionId
                        textFormat: Text.PlainText
                        color: (optionRow.state_ === "correct" || optionRow.state_ === "wrong"
                                || optionRow.state_ === "chosen") ? "#062126" : AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(12)
                        font.bold: true
                    }
                }

                Text {
                    id: optionText
                    objectName: "quizOptionText"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: view.plain(optionRow.option.text, "")
                    textFormat: Text.PlainText
                    color: optionRow.state_ === "correct" ? AppTheme.success
                         : optionRow.state_ === "wrong" ? AppTheme.danger
                         : optionRow.state_ === "chosen" ? AppTheme.text
                         : AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: optionRow.correctOption
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "quizOptionCheck"
                    Layout.rightMargin: 14
                    visible: optionRow.correctOption
                    text: "✓"
                    textFormat: Text.PlainText
                    color: AppTheme.success
                    font.pixelSize: AppTheme.fs(14)
                    font.bold: true
                }
            }
        }
    }

    Rectangle {
        objectName: "quizWrongAnswerBox"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: view.submitted && view.result.correct === false
        Layout.preferredHeight: wrongColumn.implicitHeight + 24
        radius: 9
        color: Qt.rgba(AppTheme.danger.r, AppTheme.danger.g, AppTheme.danger.b, 0.10)
        border.width: 1
        border.color: AppTheme.danger

        ColumnLayout {
            id: wrongColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4

            Text {
                objectName: "quizWrongAnswerText"
                Layout.fillWidth: true
                text: I18n.tf("本题答错，正确答案：%1", view.page.answerText(view.question, view.result.correctOptionIds))
                textFormat: Text.PlainText
                color: AppTheme.success
                font.pixelSize: AppTheme.fs(10)
                font.bold: true
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "quizWrongAnswerExplanation"
                Layout.fillWidth: true
                readonly property string explanation: view.plain(view.result.explanation, "")
                visible: explanation.length > 0
                text: I18n.tf("解析：%1", explanation)
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        id: quizResultSummary
        objectName: "quizResultSummary"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: view.submitted
        Layout.preferredHeight: view.submitted ? Math.max(96, resultRow.implicitHeight + 28) : 0
        radius: 9
        color: AppTheme.tint
        border.width: 1
        border.color: AppTheme.borderStrong

        RowLayout {
            id: resultRow
            anchors.fill: parent
            anchors.margins: 14
            spacing: 14

            ResultCell {
                objectName: "quizResultScore"
                Layout.preferredWidth: 110
                caption: view.recorded ? "本卷成绩" : "本次练习"
                value: view.plain(view.lastResult.score, "0") + " / " + view.plain(view.lastResult.possibleScore, "0")
                valueColor: AppTheme.primary
                valueSize: AppTheme.fs(24)
            }

            ResultCell {
                objectName: "quizResultAccuracy"
                Layout.preferredWidth: 85
                caption: "正确率"
                value: view.plain(view.lastResult.accuracy, "0") + "%"
                valueColor: AppTheme.info
            }

            ResultCell {
                objectName: "quizResultPoints"
                Layout.preferredWidth: 115
                visible: view.recorded
                caption: "知识积分奖励"
                value: "+" + view.plain(view.reward.amount, "0")
                valueColor: AppTheme.success
            }

            ResultCell {
                objectName: "quizResultVouchers"
                Layout.preferredWidth: 175
                visible: view.recorded && view.reward.target === "earned_grid_vouchers"
                caption: "本次收益电网券"
                captionName: "quizResultEarnedCaption"
                value: "+" + view.plain(view.lastResult.earnedGridVouchers, "—")
                valueColor: AppTheme.warning
            }

            Text {
                objectName: "quizResultNotRecorded"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                visible: !view.recorded
                text: I18n.t("未记录成绩与奖励")
                textFormat: Text.PlainText
                color: AppTheme.success
                font.pixelSize: AppTheme.fs(10)
                font.bold: true
                wrapMode: Text.Wrap
            }

            UiButton {
                objectName: "quizResultDoneButton"
                variant: "primary"
                text: "完成"
                Layout.minimumWidth: Math.max(90, implicitWidth)
                onClicked: launcher.clearQuizPaper()
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 16
        spacing: 8

        UiButton {
            objectName: "quizPreviousButton"
            variant: "secondary"
            text: "上一题"
            Layout.preferredWidth: 90
            Layout.minimumWidth: 60
            enabled: view.page.currentQuestionIndex > 0
            onClicked: view.page.showQuestion(view.page.currentQuestionIndex - 1)
        }

        Item { Layout.fillWidth: true }

        Text {
            objectName: "quizProgressText"
            text: view.submitted ? I18n.t("可逐题查看答案与解析")
                                 : I18n.tf("%1 / %2 题已作答", view.page.answeredCount(), view.questionCount)
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(9)
        }

        UiButton {
            objectName: "quizNextButton"
            variant: "secondary"
            text: "下一题"
            Layout.preferredWidth: 90
            Layout.minimumWidth: 60
            visible: view.page.currentQuestionIndex < view.questionCount - 1
            onClicked: view.page.showQuestion(view.page.currentQuestionIndex + 1)
        }

        UiButton {
            objectName: "quizSubmitButton"
            variant: "primary"
            text: view.practice ? "提交练习" : "提交并判分"
            Layout.preferredWidth: 112
            Layout.minimumWidth: 82
            visible: view.lastQuestion && !view.submitted
            enabled: !launcher.quizBusy && view.page.answeredCount() > 0
            onClicked: view.submitRequested()
        }
    }
}
