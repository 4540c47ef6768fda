pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The knowledge challenge page. The controller owns every quiz value, the
// paper under way included (its answer sheet, the question shown, its
// countdown and the hand-in when the time is up); the chosen mode and
// preferences edited but not saved are kept in the session's drafts. The
// page may be dropped and made again at any moment and shows them all as
// they were. It tells the controller whether it is shown, since the
// countdown runs only then, and counts the time left down on screen.
Item {
    id: quizPage

    objectName: "launcherQuizPage"

    readonly property int currentQuestionIndex: Number(launcher.quizQuestionIndex || 0)
    readonly property var answers: launcher.quizAnswers || ({})
    // The moment the countdown ends while it runs, else 0; the time left
    // while it stands still.
    readonly property real deadline: Number(launcher.quizDeadline || 0)
    readonly property real timeLeft: Number(launcher.quizTimeLeft || 0)
    property bool preferencesDirty: false
    // Whole seconds left, as last computed from the controller's countdown.
    property int remainingSeconds: 0
    property string selectedMode: launcher.drafts ? String(launcher.drafts.value("quiz.mode", "answer")) : "answer"
    readonly property bool countdownRunning: paperQuestions().length > 0 && !isPracticePaper()
                                             && !isSubmitted() && deadline > 0

    readonly property var difficultyRows: [
        { name: "休闲", value: "leisure" },
        { name: "标准", value: "standard" },
        { name: "专业", value: "professional" },
        { name: "专家", value: "expert" }
    ]

    // The shared frame of the header, the preferences column and the main area.
    component QuizPanel: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border
        clip: true
    }

    // --- Page functions ------------------------------------------------------

    // The value, or "" for absent, null, empty, zero or false ones.
    function filled(value) {
        return (value === undefined || value === null || value === "" || value === 0 || value === false)
               ? "" : String(value)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function paper() {
        return launcher.quizPaper || {}
    }

    function paperQuestions() {
        const questions = paper().questions
        return Array.isArray(questions) ? questions : (questions ? Array.from(questions) : [])
    }

    function currentQuestion() {
        const questions = paperQuestions()
        return currentQuestionIndex >= 0 && questions.length > currentQuestionIndex
               ? (questions[currentQuestionIndex] || {}) : ({})
    }

    function selectedOptions(questionId) {
        const list = answers[String(questionId)]
        return list ? list : []
    }

    function optionSelected(questionId, optionId) {
        return selectedOptions(questionId).indexOf(String(optionId)) >= 0
    }

    function showQuestion(index) {
        launcher.setQuizQuestionIndex(index)
    }

    function chooseOption(question, optionId) {
        const q = question || {}
        const key = filled(q.questionId)
        const option = filled(optionId)
        const sheet = Object.assign({}, answers)
        if (q.type === "multiple_choice") {
            const list = (sheet[key] || []).slice()
            const at = list.indexOf(option)
            if (at >= 0)
                list.splice(at, 1)
            else
                list.push(option)
            sheet[key] = list
        } else {
            sheet[key] = [option]
        }
        launcher.setQuizAnswers(sheet)
    }

    function domainIndex(domainId) {
        const domains = launcher.quizDomains || []
        const id = filled(domainId)
        for (let i = 0; i < domains.length; ++i) {
            if (filled((domains[i] || {}).domainId) === id)
                return i
        }
        return 0
    }

    // A difficulty as the player reads it: the launcher's own name of a known
    // code, translated; any other value as the platform sent it.
    function difficultyName(value) {
        const code = value === undefined || value === null || String(value).length === 0 ? "standard" : String(value)
        for (let i = 0; i < difficultyRows.length; ++i) {
            if (difficultyRows[i].value === code)
                return I18n.t(difficultyRows[i].name)
        }
        return code
    }

    function difficultyIndex(value) {
        for (let i = 0; i < difficultyRows.length; ++i) {
            if (difficultyRows[i].value === value)
                return i
        }
        return 1
    }

    function countEntry(n) {
        return { name: I18n.tf("%1 题", n), value: n }
    }

    function questionCountModel() {
        const source = launcher.quizQuestionCountOptions
        const counts = (source === undefined || source === null) ? [5, 10, 20] : source
        const entries = []
        for (let i = 0; i < counts.length; ++i) {
            const n = Number(counts[i])
            if (n > 0)
                entries.push(countEntry(n))
        }
        return entries.length > 0 ? entries : [countEntry(5)]
    }

    function lifeSafetyChallengeEnabled() {
        const contexts = launcher.quizContexts
        return !!contexts && contexts.life_safety_challenge === true
    }

    function lifeSafetyRules() {
        const policy = launcher.quizScoringPolicy
        return (policy && policy.lifeSafetyChallenge) ? policy.lifeSafetyChallenge : ({})
    }

    function lifeSafetyChallengeTitle() {
        return filled((launcher.quizProfile || {}).professionDomain) === "non_professional"
               ? I18n.t("安全保命题") : I18n.t("专业保命题")
    }

    function currentPaperTitle() {
        const context = filled(paper().context)
        if (context === "life_safety_challenge")
            return I18n.t("专业保命题专项")
        if (context === "practice")
            return I18n.t("练习模式")
        return I18n.t("答题模式")
    }

    function isPracticePaper() {
        return paper().context === "practice"
    }

    function answeredCount() {
        const questions = paperQuestions()
        let count = 0
        for (let i = 0; i < questions.length; ++i) {
            const entry = answers[filled((questions[i] || {}).questionId)]
            if (entry && entry.length > 0)
                ++count
        }
        return count
    }

    function unansweredCount() {
        return Math.max(0, paperQuestions().length - answeredCount())
    }

    function isSubmitted() {
        return (launcher.quizLastResult || {}).status === "submitted"
    }

    function currentQuestionResult() {
        const results = (launcher.quizLastResult || {}).results || []
        const id = filled(currentQuestion().questionId)
        for (let i = 0; i < results.length; ++i) {
            if (filled((results[i] || {}).questionId) === id)
                return results[i]
        }
        return {}
    }

    function optionInList(optionId, values) {
        const list = values || []
        const id = filled(optionId)
        for (let i = 0; i < list.length; ++i) {
            if (String(list[i]) === id)
                return true
        }
        return false
    }

    function contributorName(question) {
        const contributor = (question || {}).contributor
        if (!contributor || contributor.name === undefined || contributor.name === null)
            return ""
        return String(contributor.name)
    }

    function answerText(question, optionIds) {
        const options = (question || {}).options || []
        const labels = []
        for (let i = 0; i < options.length; ++i) {
            const option = options[i] || {}
            if (optionInList(option.option_id, optionIds))
                labels.push(textOf(option.option_id) + ". " + textOf(option.text))
        }
        return labels.length > 0 ? labels.join("  /  ") : I18n.t("未作答")
    }

    function twoDigits(n) {
        return n < 10 ? "0" + n : String(n)
    }

    function countdownText() {
        const s = Math.max(0, remainingSeconds)
        return twoDigits(Math.floor(s / 60)) + ":" + twoDigits(s % 60)
    }

    // Preferences the player changed and has not saved: kept for the
    // session until saved, the controls filled from them when the page is
    // made again.
    function markPreferencesEdited() {
        preferencesDirty = true
        keepPreferencesDraft()
    }

    function keepPreferencesDraft() {
        if (!launcher.drafts)
            return
        if (!preferencesDirty) {
            launcher.drafts.remove("quiz.preferences")
            return
        }
        const domain = preferencesPanel.professionBox.currentValue
        const difficulty = preferencesPanel.difficultyBox.currentValue
        launcher.drafts.setValue("quiz.preferences", {
            professionDomain: domain === undefined || domain === null ? "" : String(domain),
            difficulty: difficulty === undefined || difficulty === null ? "" : String(difficulty),
            errorQuizEnabled: preferencesPanel.errorQuizCheck.checked,
            randomQuizEnabled: preferencesPanel.randomQuizCheck.checked
        })
    }

    function restorePreferencesDraft() {
        const draft = launcher.drafts ? launcher.drafts.value("quiz.preferences") : undefined
        if (!draft)
            return
        preferencesPanel.professionBox.currentIndex = domainIndex(draft.professionDomain)
        preferencesPanel.difficultyBox.currentIndex = difficultyIndex(String(draft.difficulty || "standard"))
        preferencesPanel.errorQuizCheck.checked = draft.errorQuizEnabled !== false
        preferencesPanel.randomQuizCheck.checked = draft.randomQuizEnabled !== false
        preferencesDirty = true
    }

    function syncPreferences() {
        if (preferencesDirty || !launcher.quizProfile)
            return
        const profile = launcher.quizProfile
        preferencesPanel.professionBox.currentIndex = domainIndex(profile.professionDomain)
        preferencesPanel.difficultyBox.currentIndex = difficultyIndex(String(filled(profile.difficulty) || "standard"))
        preferencesPanel.errorQuizCheck.checked = profile.errorQuizEnabled !== false
        preferencesPanel.randomQuizCheck.checked = profile.randomQuizEnabled !== false
    }

    function openContributionsDialog() {
        contributionDialog.open()
    }

    // --- Paper lifecycle -------------------------------------------------------

    function handleQuizChanged() {
        const attemptId = filled(paper().attemptId)
        if (attemptId.length === 0 || isSubmitted()) {
            abandonPaperDialog.close()
            submitPaperDialog.close()
        }
        // Unsaved preferences come back from the draft when the lists reload.
        if (preferencesDirty)
            restorePreferencesDraft()
        else
            syncPreferences()
    }

    // The time left on screen; the controller hands the paper in.
    function tick() {
        const left = deadline > 0 ? deadline - Date.now() : timeLeft
        remainingSeconds = Math.max(0, Math.ceil(left / 1000))
    }

    onDeadlineChanged: tick()
    onTimeLeftChanged: tick()
    // Shown is the current page of the shown page stack; the countdown
    // stands still otherwise.
    onVisibleChanged: launcher.setQuizCountdownShown(visible)
    Component.onDestruction: {
        if (launcher)
            launcher.setQuizCountdownShown(false)
    }
    onSelectedModeChanged: {
        if (launcher.drafts)
            launcher.drafts.setValue("quiz.mode", selectedMode)
    }
    onPreferencesDirtyChanged: {
        if (!preferencesDirty)
            keepPreferencesDraft()
    }

    Connections {
        target: launcher
        function onQuizChanged() { quizPage.handleQuizChanged() }
    }

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        running: quizPage.countdownRunning
        onTriggered: quizPage.tick()
    }

    Component.onCompleted: {
        launcher.setQuizCountdownShown(visible)
        tick()
        restorePreferencesDraft()
        syncPreferences()
        if (launcher.loggedIn)
            launcher.refreshQuiz()
    }

    // --- Layout ----------------------------------------------------------------

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        QuizPanel {
            id: headerPanel
            objectName: "quizHeaderPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(108, titleColumn.implicitHeight + 36, actionColumn.implicitHeight + 36)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppTheme.surface }
                GradientStop { position: 1; color: AppTheme.tintStrong }
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 15

                Rectangle {
                    Layout.preferredWidth: 58
                    Layout.preferredHeight: 58
                    Layout.alignment: Qt.AlignVCenter
                    radius: 14
                    color: AppTheme.tint
                    border.width: 1
                    border.color: AppTheme.borderStrong

                    Text {
                        anchors.centerIn: parent
                        text: "⌁"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.bold: true
                        font.pixelSize: AppTheme.fs(30)
                    }
                }

                ColumnLayout {
                    id: titleColumn
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 3

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("知识挑战")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.bold: true
                        font.pixelSize: AppTheme.fs(25)
                        wrapMode: Text.WordWrap
                    }

                    Text {
                        Layout.fillWidth: true
                        text: "KESTRAFEN KNOWLEDGE CHALLENGE"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        font.letterSpacing: 1.5
                        elide: Text.ElideRight
                    }

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("专业题库是游戏加分项，不改变电网经营主线；答对可积累独立知识等级与奖励。")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(10)
                        wrapMode: Text.WordWrap
                    }
                }

                ColumnLayout {
                    id: actionColumn
                    Layout.preferredWidth: 250
                    Layout.minimumWidth: 250
                    Layout.maximumWidth: 250
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 5

                    // Tall enough for the two lines the status may wrap to.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(22, quizStatusText.implicitHeight)

                        Text {
                            id: quizStatusText
                            objectName: "quizStatusText"
                            anchors.fill: parent
                            text: I18n.t(quizPage.textOf(launcher.quizStatus))
                            textFormat: Text.PlainText
                            color: quizPage.textOf(launcher.quizError).length > 0 ? AppTheme.danger : AppTheme.primary
                            font.pixelSize: AppTheme.fs(10)
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            ElidedTextToolTip {}
                        }
                    }

                    // Side by side where both captions fit, else one above the other.
                    GridLayout {
                        objectName: "quizHeaderActions"
                        Layout.alignment: Qt.AlignRight
                        Layout.fillWidth: true
                        columns: contributionButton.implicitWidth + syncButton.implicitWidth + columnSpacing
                                 > actionColumn.Layout.preferredWidth ? 1 : 2
                        columnSpacing: 6
                        rowSpacing: 5

                        UiButton {
                            id: contributionButton
                            objectName: "openQuizContributionButton"
                            compact: true
                            variant: "secondary"
                            text: "题库投稿"
                            Layout.fillWidth: true
                            Layout.preferredWidth: implicitWidth
                            enabled: launcher.loggedIn
                            onClicked: quizPage.openContributionsDialog()
                        }

                        UiButton {
                            id: syncButton
                            objectName: "quizSyncButton"
                            compact: true
                            variant: "secondary"
                            iconText: "↻"
                            text: "同步题库"
                            Layout.fillWidth: true
                            Layout.preferredWidth: implicitWidth
                            enabled: !launcher.quizBusy
                            onClicked: launcher.refreshQuiz()
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            QuizPanel {
                Layout.preferredWidth: 304
                Layout.fillHeight: true

                QuizPreferencesPanel {
                    id: preferencesPanel
                    anchors.fill: parent
                    page: quizPage
                }
            }

            QuizPanel {
                id: mainPanel
                objectName: "quizMainPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "quizNoPaperColumn"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10
                    visible: quizPage.paperQuestions().length === 0

                    QuizStartPanel {
                        Layout.fillWidth: true
                        page: quizPage
                    }

                    QuizHistoryPanel {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        page: quizPage
                    }
                }

                QuizPaperView {
                    anchors.fill: parent
                    visible: quizPage.paperQuestions().length > 0
                    page: quizPage
                    onAbandonRequested: abandonPaperDialog.open()
                    onSubmitRequested: submitPaperDialog.open()
                }

                BusyIndicator {
                    objectName: "quizBusyIndicator"
                    anchors.centerIn: parent
                    running: launcher.quizBusy === true
                    visible: running
                }
            }
        }
    }

    // --- Confirmations and the contribution dialog --------------------------------

    QuizConfirmDialog {
        id: abandonPaperDialog
        objectName: "quizAbandonPaperDialog"
        footerObjectName: "quizAbandonPaperFooter"
        iconText: "!"
        titleText: "退出本卷"
        destructive: true
        primaryText: "退出本卷"
        secondaryText: "继续答题"
        messageColor: AppTheme.textSecondary
        message: I18n.t(quizPage.isPracticePaper() ? "退出后本次练习的作答不会保存，也不会留下记录。"
                                               : "退出后本卷作答不会保存，也不会计入成绩与奖励。")
                 + "\n\n" + I18n.tf("已作答 %1 / %2 题。", quizPage.answeredCount(),
                                                         quizPage.paperQuestions().length)
        onPrimaryClicked: {
            launcher.clearQuizPaper()
            close()
        }
    }

    QuizConfirmDialog {
        id: submitPaperDialog
        objectName: "quizSubmitPaperDialog"
        footerObjectName: "quizSubmitPaperFooter"
        iconText: "✓"
        titleText: quizPage.isPracticePaper() ? "提交练习" : "提交并判分"
        primaryText: titleText
        secondaryText: "再检查一下"
        primaryEnabled: !launcher.quizBusy
        messageColor: quizPage.unansweredCount() > 0 ? AppTheme.warning : AppTheme.textSecondary
        message: {
            let text = I18n.tf("已作答 %1 / %2 题。", quizPage.answeredCount(), quizPage.paperQuestions().length)
            if (quizPage.unansweredCount() > 0)
                text += "\n\n" + I18n.tf("还有 %1 题未作答，未作答的题目按 0 分计。", quizPage.unansweredCount())
            text += "\n\n" + I18n.t(quizPage.isPracticePaper() ? "练习不记录成绩，提交后可以逐题查看答案与解析。"
                                                           : "提交后本卷不能再修改。")
            return text
        }
        onPrimaryClicked: {
            launcher.submitQuiz(quizPage.answers)
            close()
        }
    }

    QuizContributionDialog {
        id: contributionDialog
    }
}
