pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The player's own quiz questions: a page of them (stage 0), the choice of
// bank, type and difficulty (stage 1) and the editor (stage 2). The stage
// and the question being written are kept in the session's drafts (key
// "quiz.contribution"), so the dialog may go with its page and come back as
// the player left it; the controller owns the rest.
Dialog {
    id: dialog
    objectName: "quizContributionDialog"

    property int stage: 0
    property int selectedBankId: 0
    property string selectedType: "single_choice"
    property string selectedDifficulty: "standard"
    property string editorType: ""
    property int editingId: 0
    property int editingRevision: 0
    property var correctAnswers: []
    property var pendingDelete: ({})
    property string ownerUserId: ""
    property string successMessage: ""
    property bool viewOnly: false

    readonly property var catalog: launcher.quizContributionCatalog || ({})
    readonly property var limits: catalog.limits || ({})
    readonly property bool working: launcher.quizContributionBusy === true
    readonly property bool canCreate: launcher.quizContributionReady === true && catalog.enabled === true
                                      && (catalog.banks || []).length > 0 && (catalog.types || []).length > 0
    readonly property int stemLimit: limitOf("stem", 1000)
    readonly property int optionLimit: limitOf("option", 300)
    readonly property int answerLimit: limitOf("answer", 1000)
    readonly property int explanationLimit: limitOf("explanation", 1000)
    readonly property int maxOptions: limitOf("maxOptions", 6)
    readonly property int pageNumber: Number(launcher.quizContributionPage || 1)
    readonly property int total: Number(launcher.quizContributionTotal || 0)
    readonly property int pageCount: Math.max(1, Math.ceil(total / 20))
    readonly property bool selectionValid: indexOfValue(catalog.banks, selectedBankId, "bankId") >= 0
                                           && indexOfValue(catalog.types, selectedType, "value") >= 0
                                           && indexOfValue(catalog.difficulties, selectedDifficulty, "value") >= 0
    readonly property bool choiceType: editorType === "single_choice" || editorType === "multiple_choice"
    // Bumped on every change of the option rows, so bindings that read the
    // list model re-evaluate.
    property int optionsRevision: 0
    readonly property var drafts: launcher.drafts ? launcher.drafts : null
    // Set while the draft is read back, so that reading is not taken for editing.
    property bool restoring: true

    function draftState() {
        return {
            stage: stage,
            selectedBankId: selectedBankId,
            selectedType: selectedType,
            selectedDifficulty: selectedDifficulty,
            editorType: editorType,
            editingId: editingId,
            editingRevision: editingRevision,
            correctAnswers: correctAnswers.slice(),
            options: optionRows(),
            stem: stemField.text,
            referenceAnswer: referenceField.text,
            explanation: explanationField.text,
            ownerUserId: ownerUserId,
            successMessage: successMessage,
            viewOnly: viewOnly
        }
    }

    function keepDraft() {
        if (drafts && !restoring)
            drafts.setValue("quiz.contribution", draftState())
    }

    function restoreDraft() {
        const draft = drafts ? drafts.value("quiz.contribution") : undefined
        if (draft) {
            selectedBankId = Number(draft.selectedBankId || 0)
            selectedType = textOf(draft.selectedType)
            selectedDifficulty = textOf(draft.selectedDifficulty)
            editorType = textOf(draft.editorType)
            editingId = Number(draft.editingId || 0)
            editingRevision = Number(draft.editingRevision || 0)
            const answers = draft.correctAnswers || []
            const ids = []
            for (let i = 0; i < answers.length; ++i)
                ids.push(textOf(answers[i]))
            correctAnswers = ids
            optionsModel.clear()
            const rows = draft.options || []
            for (let j = 0; j < rows.length; ++j)
                optionsModel.append({ optionId: textOf(rows[j].optionId), optionText: textOf(rows[j].optionText) })
            optionsRevision += 1
            stemField.text = textOf(draft.stem)
            referenceField.text = textOf(draft.referenceAnswer)
            explanationField.text = textOf(draft.explanation)
            ownerUserId = textOf(draft.ownerUserId)
            successMessage = textOf(draft.successMessage)
            viewOnly = draft.viewOnly === true
            stage = Number(draft.stage || 0)
        }
        restoring = false
    }

    Component.onCompleted: restoreDraft()
    onStageChanged: keepDraft()
    onSelectedBankIdChanged: keepDraft()
    onSelectedTypeChanged: keepDraft()
    onSelectedDifficultyChanged: keepDraft()
    onEditorTypeChanged: keepDraft()
    onEditingIdChanged: keepDraft()
    onEditingRevisionChanged: keepDraft()
    onCorrectAnswersChanged: keepDraft()
    onOptionsRevisionChanged: keepDraft()
    onOwnerUserIdChanged: keepDraft()
    onSuccessMessageChanged: keepDraft()
    onViewOnlyChanged: keepDraft()
    Connections {
        target: stemField
        function onTextChanged() { dialog.keepDraft() }
    }
    Connections {
        target: referenceField
        function onTextChanged() { dialog.keepDraft() }
    }
    Connections {
        target: explanationField
        function onTextChanged() { dialog.keepDraft() }
    }

    ListModel {
        id: optionsModel
        objectName: "contributionOptionsModel"
    }

    function limitOf(key, fallback) {
        const value = Number(limits[key] || 0)
        return value > 0 ? value : fallback
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function indexOfValue(rows, value, key) {
        if (!rows)
            return -1
        const wanted = textOf(value)
        for (let i = 0; i < rows.length; ++i) {
            if (textOf((rows[i] || {})[key]) === wanted)
                return i
        }
        return -1
    }

    function labelOf(rows, value, key) {
        const at = indexOfValue(rows, value, key)
        if (at < 0)
            return textOf(value)
        const row = rows[at] || {}
        return I18n.t(row.label === undefined || row.label === null ? textOf(value) : textOf(row.label))
    }

    function stateLabel(status) {
        if (status === "published")
            return I18n.t("已发布")
        if (status === "rejected")
            return I18n.t("未通过")
        return I18n.t("待审核")
    }

    function optionRows() {
        const rows = []
        for (let i = 0; i < optionsModel.count; ++i)
            rows.push({ optionId: optionsModel.get(i).optionId, optionText: optionsModel.get(i).optionText })
        return rows
    }

    function setOptionText(index, text) {
        optionsModel.setProperty(index, "optionText", text)
        optionsRevision += 1
    }

    function appendOption(id, text) {
        optionsModel.append({ optionId: id, optionText: text })
        optionsRevision += 1
    }

    function clearDraft() {
        viewOnly = false
        editingId = 0
        editingRevision = 0
        editorType = ""
        stemField.text = ""
        referenceField.text = ""
        explanationField.text = ""
        correctAnswers = []
        optionsModel.clear()
        optionsRevision += 1
    }

    function newQuestion() {
        clearDraft()
        successMessage = ""
        const banks = catalog.banks || []
        const types = catalog.types || []
        const difficulties = catalog.difficulties || []
        selectedBankId = banks.length > 0 ? Number(banks[0].bankId) : 0
        selectedType = types.length > 0 ? textOf(types[0].value) : ""
        selectedDifficulty = indexOfValue(difficulties, "standard", "value") >= 0 ? "standard"
                           : (difficulties.length > 0 ? textOf(difficulties[0].value) : "")
        stage = 1
    }

    function editQuestion(question) {
        const q = question || {}
        clearDraft()
        successMessage = ""
        editingId = Number(q.id || 0)
        editingRevision = Number(q.revision || 0)
        selectedBankId = Number(q.bankId || 0)
        selectedType = textOf(q.type)
        editorType = selectedType
        selectedDifficulty = textOf(q.difficulty)
        stemField.text = textOf(q.stem)
        explanationField.text = textOf(q.explanation)
        referenceField.text = textOf(q.referenceAnswer)
        const answers = []
        const ids = q.correctOptionIds || []
        for (let i = 0; i < ids.length; ++i)
            answers.push(textOf(ids[i]))
        const options = q.options || []
        if (selectedType === "true_false") {
            // A true/false question is stored without its two rows: they are
            // built again, and the stored answer is read onto them.
            appendOption("T", "正确")
            appendOption("F", "错误")
            const answer = answers.length === 1 ? trueFalseAnswer(answers[0], options) : ""
            correctAnswers = answer.length > 0 ? [answer] : []
        } else {
            correctAnswers = answers
            for (let j = 0; j < options.length; ++j)
                appendOption(textOf((options[j] || {}).option_id), textOf((options[j] || {}).text))
        }
        stage = 1
    }

    // "T" or "F" for a stored true/false answer: its id as the editor names
    // them, else the text or the place of the stored row it names; "" when
    // it names neither.
    function trueFalseAnswer(id, options) {
        const word = textOf(id).trim().toLowerCase()
        if (word === "t" || word === "true")
            return "T"
        if (word === "f" || word === "false")
            return "F"
        for (let i = 0; i < options.length; ++i) {
            const row = options[i] || {}
            if (textOf(row.option_id) !== textOf(id))
                continue
            const text = textOf(row.text).trim().toLowerCase()
            if (text === "正确" || text === "对" || text === "true")
                return "T"
            if (text === "错误" || text === "错" || text === "false")
                return "F"
            return i === 0 ? "T" : (i === 1 ? "F" : "")
        }
        return ""
    }

    function viewQuestion(question) {
        editQuestion(question)
        viewOnly = true
        stage = 2
    }

    function prepareEditor() {
        if (!selectionValid)
            return
        if (editorType !== selectedType) {
            optionsModel.clear()
            correctAnswers = []
            referenceField.text = ""
            if (selectedType === "true_false") {
                appendOption("T", "正确")
                appendOption("F", "错误")
            } else if (selectedType !== "short_answer") {
                const rows = Math.min(4, maxOptions)
                for (let i = 0; i < rows; ++i)
                    appendOption(String.fromCharCode(65 + i), "")
            }
            optionsRevision += 1
            editorType = selectedType
        }
        stage = 2
    }

    function hasAnswer(id) {
        return correctAnswers.indexOf(id) >= 0
    }

    function chooseAnswer(id) {
        if (editorType === "multiple_choice") {
            const list = correctAnswers.slice()
            const at = list.indexOf(id)
            if (at >= 0)
                list.splice(at, 1)
            else
                list.push(id)
            correctAnswers = list
        } else {
            correctAnswers = [id]
        }
    }

    function addOption() {
        if (optionsModel.count >= maxOptions)
            return
        appendOption(String.fromCharCode(65 + optionsModel.count), "")
    }

    function removeOption() {
        if (optionsModel.count <= 2)
            return
        const id = optionsModel.get(optionsModel.count - 1).optionId
        optionsModel.remove(optionsModel.count - 1)
        optionsRevision += 1
        const at = correctAnswers.indexOf(id)
        if (at >= 0) {
            const list = correctAnswers.slice()
            list.splice(at, 1)
            correctAnswers = list
        }
    }

    function canSubmit() {
        void optionsRevision
        if (viewOnly || working || launcher.quizContributionReady !== true)
            return false
        if (stemField.text.trim().length === 0)
            return false
        if (editingId > 0 ? catalog.allowEdit !== true : !canCreate)
            return false
        if (editorType === "short_answer")
            return referenceField.text.trim().length > 0
        if (editorType === "multiple_choice" ? correctAnswers.length < 2 : correctAnswers.length !== 1)
            return false
        const rows = optionRows()
        for (let i = 0; i < rows.length; ++i) {
            if (textOf(rows[i].optionText).trim().length === 0)
                return false
        }
        return rows.length >= 2
    }

    function buildDraft() {
        const draft = {
            bankId: selectedBankId,
            type: editorType,
            difficulty: selectedDifficulty,
            stem: stemField.text,
            explanation: explanationField.text,
            referenceAnswer: editorType === "short_answer" ? referenceField.text : "",
            options: [],
            correctOptionIds: correctAnswers.slice()
        }
        if (editorType !== "true_false") {
            const rows = optionRows()
            for (let i = 0; i < rows.length; ++i)
                draft.options.push({ option_id: rows[i].optionId, text: rows[i].optionText })
        }
        if (editingId > 0) {
            draft.id = editingId
            draft.revision = editingRevision
        }
        return draft
    }

    function submitQuestion() {
        if (canSubmit())
            launcher.saveQuizContribution(buildDraft())
    }

    function refresh() {
        launcher.refreshQuizContributions(launcher.quizContributionPage || 1)
    }

    function statusText() {
        if (working)
            return I18n.t("正在读取或提交题目…")
        if (textOf(launcher.quizContributionError).length > 0)
            return I18n.t(textOf(launcher.quizContributionError))
        if (successMessage.length > 0)
            return I18n.t(successMessage)
        if (catalog.enabled === false)
            return I18n.t("后台已关闭新题投稿，仍可查看自己的题目。")
        return ""
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: working ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: Math.min(900, (parent ? parent.width : 936) - 36)
    height: Math.min(730, (parent ? parent.height : 766) - 36)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round(((parent ? parent.height : height) - height) / 2)
    title: I18n.t("题库投稿")

    onAboutToShow: {
        const user = textOf(launcher.userId)
        if (ownerUserId !== user) {
            clearDraft()
            stage = 0
        }
        ownerUserId = user
        refresh()
    }

    Connections {
        target: launcher
        function onQuizContributionSaved(question) {
            dialog.clearDraft()
            dialog.stage = 0
            dialog.successMessage = "已提交，等待管理员审核。"
        }
        function onQuizContributionDeleted(id) {
            dialog.successMessage = "题目已删除。"
        }
        function onStateChanged() {
            if (launcher.loggedIn !== true || dialog.textOf(launcher.userId) !== dialog.ownerUserId) {
                dialog.clearDraft()
                dialog.stage = 0
                deleteDialog.close()
                dialog.close()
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
        iconText: "✎"
        titleText: "题库投稿"
        closeVisible: !dialog.working
        onCloseRequested: dialog.close()
    }

    component ContributionTextArea: TextArea {
        id: area
        property int maxChars: 1000
        Layout.fillWidth: true
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        textFormat: TextEdit.PlainText
        color: enabled ? AppTheme.text : AppTheme.textDisabled
        font.pixelSize: AppTheme.fs(11)
        padding: 10
        // The first maxChars UTF-16 units, one fewer when the cut would
        // split a surrogate pair, so no half character is kept.
        onTextChanged: {
            if (text.length <= maxChars)
                return
            const last = text.charCodeAt(maxChars - 1)
            text = text.substring(0, last >= 0xD800 && last <= 0xDBFF ? maxChars - 1 : maxChars)
        }
        background: Rectangle {
            radius: AppTheme.radiusSmall
            color: AppTheme.field
            border.width: 1
            border.color: area.activeFocus ? AppTheme.primary : AppTheme.border
        }
    }

    component FieldLabel: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(12)
        elide: Text.ElideRight
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            spacing: 8

            UiButton {
                objectName: "contributionMineButton"
                compact: true
                variant: dialog.stage === 0 ? "primary" : "secondary"
                text: "我的题目"
                enabled: !dialog.working
                // A question only being looked at is put away, so the list
                // offers a new upload again.
                onClicked: {
                    if (dialog.viewOnly)
                        dialog.clearDraft()
                    dialog.stage = 0
                }
            }

            UiButton {
                objectName: "contributionContinueButton"
                compact: true
                variant: "secondary"
                text: "继续编辑"
                visible: dialog.stage === 0 && dialog.editorType.length > 0
                enabled: !dialog.working
                onClicked: dialog.stage = 2
            }

            Item { Layout.fillWidth: true }

            UiButton {
                objectName: "contributionRefreshButton"
                compact: true
                variant: "secondary"
                iconText: "↻"
                text: "刷新"
                enabled: !dialog.working
                onClicked: dialog.refresh()
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            text: I18n.t("每次上传一道题，使用本人名字和用户名记录；新题和修改均需审核。")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(11)
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "contributionStatusText"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            visible: text.length > 0
            text: dialog.statusText()
            textFormat: Text.PlainText
            color: dialog.textOf(launcher.quizContributionError).length > 0 ? AppTheme.danger : AppTheme.primary
            font.pixelSize: AppTheme.fs(11)
            wrapMode: Text.WordWrap
        }

        Flickable {
            id: scroller
            objectName: "contributionScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 18
            Layout.rightMargin: 4
            Layout.bottomMargin: 8
            clip: true
            contentWidth: width
            contentHeight: dialog.stage === 0 ? mineColumn.implicitHeight
                         : dialog.stage === 1 ? selectionColumn.implicitHeight
                         : editorColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: UiScrollBar {}

            // --- Stage 0: the list ------------------------------------------
            ColumnLayout {
                id: mineColumn
                objectName: "mineColumn"
                width: scroller.width - 14
                visible: dialog.stage === 0
                spacing: 10

                Text {
                    objectName: "contributionMineHeading"
                    Layout.fillWidth: true
                    text: I18n.tf("我的题目 · %1", dialog.total)
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(16)
                    font.bold: true
                }

                Text {
                    objectName: "contributionEmptyText"
                    Layout.fillWidth: true
                    visible: (launcher.quizContributions || []).length === 0 && !dialog.working
                    text: I18n.t("你还没有上传题目。")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(11)
                }

                Repeater {
                    model: launcher.quizContributions || []

                    delegate: Rectangle {
                        id: card
                        objectName: "contributionCard"
                        required property var modelData
                        readonly property var question: modelData || ({})
                        readonly property string reviewNote: dialog.textOf(question.reviewNote)

                        Layout.fillWidth: true
                        Layout.preferredHeight: cardColumn.implicitHeight + 24
                        radius: AppTheme.radiusSmall
                        color: AppTheme.field
                        border.width: 1
                        border.color: AppTheme.border

                        ColumnLayout {
                            id: cardColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 12
                            spacing: 5

                            Text {
                                objectName: "contributionCardTitle"
                                Layout.fillWidth: true
                                text: dialog.stateLabel(card.question.status) + " · "
                                      + dialog.labelOf(dialog.catalog.types, card.question.type, "value")
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: AppTheme.fs(12)
                                font.bold: true
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "contributionCardStem"
                                Layout.fillWidth: true
                                text: dialog.textOf(card.question.stem)
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(12)
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                            }

                            Text {
                                Layout.fillWidth: true
                                visible: card.question.status === "published"
                                text: I18n.t("已发布，答题时显示出题玩家")
                                textFormat: Text.PlainText
                                color: AppTheme.success
                                font.pixelSize: AppTheme.fs(10)
                            }

                            Text {
                                objectName: "contributionCardAuthor"
                                Layout.fillWidth: true
                                // Blank parts are left out rather than shown as "(@)".
                                text: {
                                    const name = dialog.textOf(card.question.authorName).trim()
                                    const user = dialog.textOf(card.question.authorUsername).trim()
                                    const who = [name, user.length > 0 ? "(@" + user + ")" : ""]
                                        .filter(part => part.length > 0).join(" ")
                                    return [who, dialog.textOf(card.question.updatedAt).trim()]
                                        .filter(part => part.length > 0).join(" · ")
                                }
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(10)
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "contributionCardReviewNote"
                                Layout.fillWidth: true
                                visible: card.reviewNote.length > 0
                                text: I18n.tf("审核说明：%1", card.reviewNote)
                                textFormat: Text.PlainText
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(11)
                                wrapMode: Text.Wrap
                            }

                            RowLayout {
                                spacing: 8

                                UiButton {
                                    objectName: "contributionViewButton"
                                    compact: true
                                    variant: "secondary"
                                    text: "查看"
                                    enabled: !dialog.working
                                    onClicked: dialog.viewQuestion(card.question)
                                }

                                UiButton {
                                    objectName: "contributionEditButton"
                                    compact: true
                                    variant: "secondary"
                                    text: "编辑"
                                    visible: card.question.canEdit === true
                                    enabled: !dialog.working
                                    onClicked: dialog.editQuestion(card.question)
                                }

                                UiButton {
                                    objectName: "contributionDeleteButton"
                                    compact: true
                                    variant: "danger"
                                    text: "删除"
                                    visible: card.question.canDelete === true
                                    enabled: !dialog.working
                                    onClicked: {
                                        dialog.pendingDelete = card.question
                                        deleteDialog.open()
                                    }
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "contributionPager"
                    Layout.fillWidth: true
                    visible: dialog.total > 20
                    spacing: 10

                    UiButton {
                        objectName: "contributionPreviousPage"
                        compact: true
                        variant: "secondary"
                        text: "上一页"
                        enabled: !dialog.working && dialog.pageNumber > 1
                        onClicked: launcher.refreshQuizContributions(dialog.pageNumber - 1)
                    }

                    Text {
                        objectName: "contributionPageText"
                        text: dialog.pageNumber + " / " + dialog.pageCount
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                    }

                    UiButton {
                        objectName: "contributionNextPage"
                        compact: true
                        variant: "secondary"
                        text: "下一页"
                        enabled: !dialog.working && dialog.pageNumber * 20 < dialog.total
                        onClicked: launcher.refreshQuizContributions(dialog.pageNumber + 1)
                    }
                }
            }

            // --- Stage 1: bank, type and difficulty ---------------------------
            ColumnLayout {
                id: selectionColumn
                objectName: "selectionColumn"
                width: scroller.width - 14
                visible: dialog.stage === 1
                spacing: 8

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("第一步：选择分类、题型与难度")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(16)
                    font.bold: true
                }

                FieldLabel { text: I18n.t("题库分类") }
                UiComboBox {
                    objectName: "contributionBankSelector"
                    Layout.fillWidth: true
                    model: dialog.catalog.banks || []
                    textRole: "label"
                    // The banks and their names are the platform's.
                    translateItems: false
                    currentIndex: dialog.indexOfValue(dialog.catalog.banks, dialog.selectedBankId, "bankId")
                    enabled: !dialog.working
                    onActivated: function(index) {
                        dialog.selectedBankId = Number(dialog.catalog.banks[index].bankId)
                    }
                }

                FieldLabel { text: I18n.t("题型") }
                UiComboBox {
                    objectName: "contributionTypeSelector"
                    Layout.fillWidth: true
                    model: dialog.catalog.types || []
                    textRole: "label"
                    currentIndex: dialog.indexOfValue(dialog.catalog.types, dialog.selectedType, "value")
                    enabled: !dialog.working
                    onActivated: function(index) {
                        dialog.selectedType = dialog.textOf(dialog.catalog.types[index].value)
                    }
                }

                FieldLabel { text: I18n.t("复杂程度") }
                UiComboBox {
                    objectName: "contributionDifficultySelector"
                    Layout.fillWidth: true
                    model: dialog.catalog.difficulties || []
                    textRole: "label"
                    currentIndex: dialog.indexOfValue(dialog.catalog.difficulties, dialog.selectedDifficulty, "value")
                    enabled: !dialog.working
                    onActivated: function(index) {
                        dialog.selectedDifficulty = dialog.textOf(dialog.catalog.difficulties[index].value)
                    }
                }

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("切换题型会重置选项和答案；题干和解析仍保留。")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "contributionNoBanksWarning"
                    Layout.fillWidth: true
                    visible: (dialog.catalog.banks || []).length === 0
                    text: I18n.t("当前没有开放的题库分类，请联系管理员。")
                    textFormat: Text.PlainText
                    color: AppTheme.warning
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }
            }

            // --- Stage 2: the editor ------------------------------------------
            ColumnLayout {
                id: editorColumn
                objectName: "editorColumn"
                width: scroller.width - 14
                visible: dialog.stage === 2
                enabled: !dialog.working && !dialog.viewOnly
                spacing: 8

                Text {
                    objectName: "contributionEditorHeading"
                    Layout.fillWidth: true
                    text: [dialog.labelOf(dialog.catalog.types, dialog.editorType, "value"),
                           dialog.labelOf(dialog.catalog.banks, dialog.selectedBankId, "bankId"),
                           dialog.labelOf(dialog.catalog.difficulties, dialog.selectedDifficulty, "value")].join(" · ")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(14)
                    font.bold: true
                    elide: Text.ElideRight
                }

                FieldLabel {
                    text: I18n.t("题干") + "  " + stemField.text.length + " / " + dialog.stemLimit
                }
                ContributionTextArea {
                    id: stemField
                    objectName: "contributionStemField"
                    Layout.preferredHeight: 110
                    maxChars: dialog.stemLimit
                }

                Repeater {
                    model: (dialog.editorType === "short_answer" || dialog.editorType === "true_false") ? null : optionsModel

                    delegate: ColumnLayout {
                        id: optionEditor
                        required property int index
                        required property string optionId
                        required property string optionText
                        Layout.fillWidth: true
                        spacing: 4

                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("选项") + " " + optionEditor.optionId + "  " + optionEditor.optionText.length
                                  + " / " + dialog.optionLimit
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(11)
                        }

                        UiTextField {
                            objectName: "contributionOption" + optionEditor.optionId
                            Layout.fillWidth: true
                            text: optionEditor.optionText
                            maximumLength: dialog.optionLimit
                            onTextEdited: {
                                // The length limit may have cut a pasted pair in half.
                                const last = text.length > 0 ? text.charCodeAt(text.length - 1) : 0
                                if (last >= 0xD800 && last <= 0xDBFF)
                                    text = text.substring(0, text.length - 1)
                                dialog.setOptionText(optionEditor.index, text)
                            }
                        }
                    }
                }

                RowLayout {
                    visible: dialog.choiceType
                    spacing: 8

                    UiButton {
                        objectName: "contributionAddOption"
                        compact: true
                        variant: "secondary"
                        text: "增加选项"
                        enabled: dialog.optionsRevision >= 0 && optionsModel.count < dialog.maxOptions
                        onClicked: dialog.addOption()
                    }

                    UiButton {
                        objectName: "contributionRemoveOption"
                        compact: true
                        variant: "secondary"
                        text: "移除最后选项"
                        enabled: dialog.optionsRevision >= 0 && optionsModel.count > 2
                        onClicked: dialog.removeOption()
                    }
                }

                FieldLabel {
                    visible: dialog.editorType !== "short_answer"
                    text: I18n.t("正确答案")
                }
                Flow {
                    Layout.fillWidth: true
                    visible: dialog.editorType !== "short_answer"
                    spacing: 12

                    Repeater {
                        model: dialog.editorType === "short_answer" ? null : optionsModel

                        delegate: UiCheckBox {
                            id: answerBox
                            required property string optionId
                            required property string optionText
                            objectName: "contributionAnswer" + optionId
                            text: dialog.editorType === "true_false" ? optionText : optionId
                            checked: dialog.hasAnswer(optionId)
                            onClicked: {
                                dialog.chooseAnswer(optionId)
                                checked = Qt.binding(() => dialog.hasAnswer(answerBox.optionId))
                            }
                        }
                    }
                }

                Text {
                    Layout.fillWidth: true
                    visible: dialog.editorType === "short_answer"
                    text: I18n.t("简答题审核后进入参考题库，不参与自动判分或奖励。")
                    textFormat: Text.PlainText
                    color: AppTheme.warning
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }
                FieldLabel {
                    visible: dialog.editorType === "short_answer"
                    text: I18n.t("参考答案") + "  " + referenceField.text.length + " / " + dialog.answerLimit
                }
                ContributionTextArea {
                    id: referenceField
                    objectName: "contributionReferenceField"
                    visible: dialog.editorType === "short_answer"
                    Layout.preferredHeight: 110
                    maxChars: dialog.answerLimit
                }

                FieldLabel {
                    text: I18n.t("答案解析（选填）") + "  " + explanationField.text.length + " / " + dialog.explanationLimit
                }
                ContributionTextArea {
                    id: explanationField
                    objectName: "contributionExplanationField"
                    Layout.preferredHeight: 100
                    maxChars: dialog.explanationLimit
                }

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("请勿填写个人隐私或未授权资料。")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(11)
                    wrapMode: Text.WordWrap
                }
            }
        }
    }

    footer: UiDialogFooter {
        id: footer
        objectName: "quizContributionSubmitFooter"
        autoClose: false
        primaryVisible: !dialog.viewOnly
        primaryText: dialog.stage === 0 ? "上传一道题" : dialog.stage === 1 ? "确定并编辑" : "提交审核"
        secondaryText: dialog.stage === 0 ? "关闭"
                     : dialog.stage === 1 ? "返回我的题目"
                     : dialog.viewOnly ? "返回我的题目" : "返回选择"
        primaryEnabled: {
            if (dialog.working)
                return false
            if (dialog.stage === 0)
                return dialog.canCreate
            if (dialog.stage === 1)
                return launcher.quizContributionReady === true && dialog.selectionValid
                       && (dialog.editingId > 0 ? dialog.catalog.allowEdit === true : dialog.canCreate)
            return dialog.canSubmit()
        }
        secondaryEnabled: !dialog.working
        onPrimaryClicked: {
            if (dialog.stage === 0)
                dialog.newQuestion()
            else if (dialog.stage === 1)
                dialog.prepareEditor()
            else
                dialog.submitQuestion()
        }
        onSecondaryClicked: {
            if (dialog.stage === 0) {
                dialog.close()
            } else if (dialog.stage === 1) {
                dialog.stage = 0
            } else if (dialog.viewOnly) {
                dialog.clearDraft()
                dialog.stage = 0
            } else {
                dialog.stage = 1
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "quizContributionDeleteDialog"
        parent: Overlay.overlay
        modal: true
        padding: 18
        width: Math.min(520, (parent ? parent.width : 556) - 36)
        x: Math.round(((parent ? parent.width : width) - width) / 2)
        y: Math.round(((parent ? parent.height : height) - height) / 2)

        background: Rectangle {
            radius: AppTheme.radiusLarge
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.borderStrong
        }

        header: PopupDialogHeader {
            iconText: "!"
            titleText: "删除题目"
            onCloseRequested: deleteDialog.close()
        }

        contentItem: Text {
            text: I18n.t("确定删除这道题吗？题目会停止发布，历史答题记录仍保留。")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(11)
            wrapMode: Text.WordWrap
        }

        footer: UiDialogFooter {
            objectName: "quizContributionDeleteFooter"
            autoClose: false
            destructive: true
            primaryText: "删除"
            secondaryText: "取消"
            primaryEnabled: !dialog.working && dialog.catalog.allowDelete === true
                            && Number(dialog.pendingDelete.id || 0) > 0
            secondaryEnabled: !dialog.working
            onPrimaryClicked: {
                launcher.deleteQuizContribution(Number(dialog.pendingDelete.id || 0),
                                                Number(dialog.pendingDelete.revision || 0))
                deleteDialog.close()
            }
            onSecondaryClicked: deleteDialog.close()
        }
    }
}
