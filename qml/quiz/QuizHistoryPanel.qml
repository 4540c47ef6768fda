pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Lower half of the quiz page while no paper is open: the recent attempts,
// or the wrong answers of one of them while a review is loaded.
ColumnLayout {
    id: panel

    required property var page

    readonly property bool reviewMode: panel.page.textOf(launcher.quizReviewAttemptId).length > 0
    readonly property string reviewError: panel.page.textOf(launcher.quizReviewError)
    readonly property string historyError: panel.page.textOf(launcher.quizHistoryError)

    function plain(value, fallback) {
        return value === undefined || value === null || value === "" ? fallback : String(value)
    }

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Text {
            objectName: "quizHistoryHeading"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: I18n.t(panel.reviewMode ? "错题回顾：正确答案与解析" : "最近成绩与奖励")
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(14)
            font.bold: true
            elide: Text.ElideRight
        }

        UiButton {
            objectName: "quizReviewBackButton"
            visible: panel.reviewMode
            compact: true
            variant: "ghost"
            iconText: "←"
            text: "返回成绩记录"
            onClicked: launcher.clearQuizReview()
        }
    }

    ListView {
        id: historyList
        objectName: "quizHistoryList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: !panel.reviewMode
        clip: true
        spacing: 7
        model: panel.reviewMode ? [] : (launcher.quizHistory || [])
        ScrollBar.vertical: UiScrollBar {}

        delegate: Rectangle {
            id: historyRow
            objectName: "quizHistoryRow"
            required property var modelData
            readonly property var entry: modelData || ({})
            readonly property bool submitted: entry.status === "submitted"
            readonly property int wrongCount: Number(entry.wrongCount || 0)

            width: ListView.view.width
            height: Math.max(58, rowContent.implicitHeight + 22)
            radius: 8
            color: AppTheme.backgroundRaised
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.margins: 11
                spacing: 12

                Text {
                    objectName: "quizHistoryGlyph"
                    text: historyRow.submitted ? "✓" : "·"
                    textFormat: Text.PlainText
                    color: historyRow.submitted ? AppTheme.success : AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(17)
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 2

                    Text {
                        objectName: "quizHistoryTitle"
                        Layout.fillWidth: true
                        // The platform names the round; only the launcher's own names translate.
                        text: I18n.builtIn(panel.plain(historyRow.entry.contextLabel,
                                                       panel.plain(historyRow.entry.context, "知识挑战")),
                                           ["知识挑战", "专业保命题专项", "练习模式", "答题模式"])
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(11)
                        font.bold: true
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }

                    Text {
                        objectName: "quizHistoryDetail"
                        Layout.fillWidth: true
                        text: I18n.tf("难度 %1  ·  %2 题", panel.page.difficultyName(historyRow.entry.difficulty),
                                      panel.plain(historyRow.entry.questionCount, "0"))
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }
                }

                Text {
                    objectName: "quizHistoryScore"
                    text: panel.plain(historyRow.entry.score, "0") + " / " + panel.plain(historyRow.entry.possibleScore, "0")
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(15)
                    font.bold: true
                }

                ColumnLayout {
                    Layout.minimumWidth: 0
                    spacing: 1

                    Text {
                        objectName: "quizHistoryPoints"
                        Layout.fillWidth: true
                        text: I18n.tf("+%1 积分", panel.plain(historyRow.entry.rewardPoints, "0"))
                        textFormat: Text.PlainText
                        color: AppTheme.success
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "quizHistoryVouchers"
                        Layout.fillWidth: true
                        visible: historyRow.entry.rewardTarget === "earned_grid_vouchers"
                        text: I18n.tf("%1 收益电网券", "+" + panel.plain(historyRow.entry.earnedGridVouchers, "—"))
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }
                }

                UiButton {
                    objectName: "quizHistoryReviewButton"
                    compact: true
                    // As wide as its caption in the longest language; the
                    // round's title and details beside it give way instead.
                    Layout.preferredWidth: Math.max(102, implicitWidth)
                    Layout.minimumWidth: 72
                    variant: historyRow.wrongCount > 0 ? "secondary" : "ghost"
                    text: historyRow.wrongCount > 0 ? I18n.tf("查看错题 (%1)", historyRow.wrongCount) : "查看错题"
                    enabled: historyRow.submitted
                    onClicked: launcher.loadQuizReview(panel.plain(historyRow.entry.attemptId, ""))
                }
            }
        }
    }

    ListView {
        id: reviewList
        objectName: "quizReviewList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: panel.reviewMode
        clip: true
        spacing: 8
        model: panel.reviewMode ? (launcher.quizReview || []) : []
        ScrollBar.vertical: UiScrollBar {}

        delegate: Rectangle {
            id: reviewCard
            objectName: "quizReviewCard"
            required property var modelData
            required property int index
            readonly property var entry: modelData || ({})
            readonly property string contributor: panel.page.contributorName(entry)
            readonly property string explanation: panel.plain(entry.explanation, "")

            width: ListView.view.width
            height: Math.max(118, reviewColumn.implicitHeight + 24)
            radius: 8
            color: AppTheme.backgroundRaised
            border.width: 1
            border.color: AppTheme.danger

            ColumnLayout {
                id: reviewColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 5

                Text {
                    objectName: "quizReviewStem"
                    Layout.fillWidth: true
                    text: (reviewCard.index + 1) + ". " + panel.plain(reviewCard.entry.stem, "")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "quizReviewContributor"
                    Layout.fillWidth: true
                    visible: reviewCard.contributor.length > 0
                    text: I18n.tf("出题玩家：%1", reviewCard.contributor)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "quizReviewYourAnswer"
                    Layout.fillWidth: true
                    text: I18n.tf("你的答案：%1", panel.page.answerText(reviewCard.entry, reviewCard.entry.selectedOptionIds))
                    textFormat: Text.PlainText
                    color: AppTheme.danger
                    font.pixelSize: AppTheme.fs(9)
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "quizReviewCorrectAnswer"
                    Layout.fillWidth: true
                    text: I18n.tf("正确答案：%1", panel.page.answerText(reviewCard.entry, reviewCard.entry.correctOptionIds))
                    textFormat: Text.PlainText
                    color: AppTheme.success
                    font.pixelSize: AppTheme.fs(10)
                    font.bold: true
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "quizReviewExplanation"
                    Layout.fillWidth: true
                    visible: reviewCard.explanation.length > 0
                    text: I18n.tf("解析：%1", reviewCard.explanation)
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(9)
                    wrapMode: Text.WordWrap
                }
            }
        }
    }

    BusyIndicator {
        objectName: "quizReviewBusyIndicator"
        Layout.alignment: Qt.AlignHCenter
        running: launcher.quizReviewBusy === true
        visible: running
    }

    Text {
        objectName: "quizHistoryEmptyText"
        Layout.fillWidth: true
        visible: !panel.reviewMode && (launcher.quizHistory || []).length === 0 && panel.historyError.length === 0
        text: I18n.t("还没有答题记录，完成一次答题模式后会显示在这里。")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(10)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "quizNoWrongAnswersText"
        Layout.fillWidth: true
        visible: panel.reviewMode && launcher.quizReviewBusy !== true && (launcher.quizReview || []).length === 0
                 && panel.reviewError.length === 0
        text: I18n.t("这次答题没有错题，继续保持！")
        textFormat: Text.PlainText
        color: AppTheme.success
        font.pixelSize: AppTheme.fs(10)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "quizHistoryErrorText"
        Layout.fillWidth: true
        visible: !panel.reviewMode && panel.historyError.length > 0
        text: I18n.t(panel.historyError)
        textFormat: Text.PlainText
        color: AppTheme.danger
        font.pixelSize: AppTheme.fs(10)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "quizReviewErrorText"
        Layout.fillWidth: true
        visible: panel.reviewError.length > 0
        text: I18n.t(panel.reviewError)
        textFormat: Text.PlainText
        color: AppTheme.danger
        font.pixelSize: AppTheme.fs(10)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    // Where each list was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "quiz.history.scroll"
        flickable: historyList
    }
    KeptScroll {
        key: "quiz.review.scroll"
        flickable: reviewList
        scope: panel.page.textOf(launcher.quizReviewAttemptId)
    }
}
