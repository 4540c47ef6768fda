pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists
import "LocaleNumbers.js" as LocaleNumbers

// The player's own résumé. The inputs follow the stored résumé while they
// hold no unsaved edits: a request starting or ending, a reload or a failed
// save leaves the player's typing alone. The desired positions follow it
// only until the player ticks or unticks one. Unsaved edits are kept in the
// session's drafts (key "recruitment.resume"), so the page may be dropped
// and made again and shows them as they were.
ColumnLayout {
    id: editor

    required property Item page

    objectName: "recruitmentResumeEditor"
    spacing: 8

    readonly property var resume: page.my && page.my.resume ? page.my.resume : ({})
    readonly property bool canSave: page.svc !== null && page.svc.online && !page.svc.busy
    readonly property var positions: {
        const list = page.catalog ? ServerLists.listOf(page.catalog.positions) : []
        return list.filter(position => position && position.enabled === true)
    }
    property var selected: []
    // Edits not saved yet, which leaving the page must not lose.
    readonly property bool holdsPlayerInput: selectionTouched || hasUnsavedEdits()
    property bool selectionTouched: false
    readonly property var drafts: launcher.drafts ? launcher.drafts : null
    readonly property string draftKey: "recruitment.resume"
    // Set while the inputs are filled from the résumé or the draft, so that
    // filling them is not taken for typing.
    property bool filling: true
    // The stored résumé the inputs were last filled from, and the inputs as
    // they were then; inputs that differ from it are unsaved edits.
    property string loadedResumeKey: ""
    property string loadedInputsKey: ""
    // The inputs as sent by the last save still waiting for its answer.
    property string savedInputsKey: ""

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function inputsKey() {
        return JSON.stringify([nameField.text, headlineField.text, salaryField.text, introField.text, publicBox.checked])
    }

    function storedKey() {
        const my = page.my || {}
        return JSON.stringify([Object.keys(my).length > 0, resume.displayName, resume.headline, resume.expectedSalary,
                               resume.intro, resume.visibility, resume.desiredPositions])
    }

    function hasUnsavedEdits() {
        return inputsKey() !== loadedInputsKey
    }

    // A change of the service: only a new stored résumé can replace the
    // inputs, and then only when they hold no unsaved edits, when they are
    // exactly what the last save sent, or when the player's data was
    // dropped (signed out or another account).
    function followStoredResume() {
        const key = storedKey()
        if (key === loadedResumeKey)
            return
        const my = page.my || {}
        const dropped = Object.keys(my).length === 0
        if (dropped || !hasUnsavedEdits() || (savedInputsKey.length > 0 && inputsKey() === savedInputsKey))
            loadFromResume()
    }

    function loadFromResume() {
        filling = true
        nameField.text = textOf(resume.displayName)
        headlineField.text = textOf(resume.headline)
        const salary = resume.expectedSalary
        salaryField.text = salary === undefined || salary === null || Number(salary) === 0
                ? "0" : LocaleNumbers.plain(salary, languageCode)
        introField.text = textOf(resume.intro)
        publicBox.checked = resume.visibility !== "hidden"
        // A ticked selection that the stored résumé now holds (it was saved)
        // is no unsaved edit any more.
        const stored = ServerLists.listOf(resume.desiredPositions)
        if (!selectionTouched || JSON.stringify(stored) === JSON.stringify(selected)) {
            selected = stored
            selectionTouched = false
        }
        loadedResumeKey = storedKey()
        loadedInputsKey = inputsKey()
        savedInputsKey = ""
        filling = false
        keepDraft()
    }

    // The draft as kept between two makings of the editor: the inputs and
    // what they are compared with.
    function draftState() {
        return {
            name: nameField.text,
            headline: headlineField.text,
            salary: salaryField.text,
            intro: introField.text,
            isPublic: publicBox.checked,
            selected: selected.slice(),
            selectionTouched: selectionTouched,
            loadedResumeKey: loadedResumeKey,
            loadedInputsKey: loadedInputsKey,
            savedInputsKey: savedInputsKey
        }
    }

    // Kept while it holds unsaved edits, dropped once it holds none.
    function keepDraft() {
        if (!drafts || filling)
            return
        if (holdsPlayerInput)
            drafts.setValue(draftKey, draftState())
        else
            drafts.remove(draftKey)
    }

    function restoreDraft(draft) {
        filling = true
        nameField.text = textOf(draft.name)
        headlineField.text = textOf(draft.headline)
        salaryField.text = textOf(draft.salary)
        introField.text = textOf(draft.intro)
        publicBox.checked = draft.isPublic === true
        selected = ServerLists.listOf(draft.selected)
        selectionTouched = draft.selectionTouched === true
        loadedResumeKey = textOf(draft.loadedResumeKey)
        loadedInputsKey = textOf(draft.loadedInputsKey)
        savedInputsKey = textOf(draft.savedInputsKey)
        filling = false
        // The stored résumé may have changed while the editor was gone.
        followStoredResume()
    }

    function toggle(id, on) {
        const next = selected.filter(existing => existing !== id)
        if (on)
            next.push(id)
        selectionTouched = true
        selected = next
        keepDraft()
    }

    // The salary as typed in the player's language; an empty text is 0. A
    // text that is no number there is refused, never sent as 0.
    readonly property string languageCode: typeof i18n !== "undefined" && i18n ? String(i18n.language) : ""
    readonly property var salaryReading: {
        if (salaryField.text.trim().length === 0)
            return { ok: true, value: 0 }
        return LocaleNumbers.read(salaryField.text, languageCode)
    }

    function salaryNumber() {
        return salaryReading.ok ? salaryReading.value : 0
    }

    function save() {
        if (!canSave || !salaryReading.ok)
            return
        savedInputsKey = inputsKey()
        keepDraft()
        page.svc.saveResume({
            displayName: nameField.text,
            headline: headlineField.text,
            intro: introField.text,
            expectedSalary: salaryNumber(),
            visibility: publicBox.checked ? "public" : "hidden",
            desiredPositions: selected.slice()
        })
    }

    Component.onCompleted: {
        const draft = drafts ? drafts.value(draftKey) : undefined
        if (draft)
            restoreDraft(draft)
        else
            loadFromResume()
    }

    Connections {
        target: editor.page.svc
        ignoreUnknownSignals: true
        function onChanged() {
            editor.followStoredResume()
        }
        // A refused save keeps the inputs as unsaved edits.
        function onNotice(text, error) {
            if (error) {
                editor.savedInputsKey = ""
                editor.keepDraft()
            }
        }
    }

    component FieldLabel: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(11)
    }

    // The controls library's check box, its label kept as plain text.
    component PlainCheckBox: CheckBox {
        id: box
        font.pixelSize: AppTheme.fs(12)
        contentItem: Text {
            leftPadding: box.indicator.width + box.spacing
            text: box.text
            textFormat: Text.PlainText
            color: AppTheme.text
            font: box.font
            verticalAlignment: Text.AlignVCenter
        }
    }

    FieldLabel { text: I18n.t("显示名称") }
    UiTextField {
        id: nameField
        objectName: "nameField"
        Layout.fillWidth: true
        onTextChanged: editor.keepDraft()
    }

    FieldLabel { text: I18n.t("一句话介绍") }
    UiTextField {
        id: headlineField
        objectName: "headlineField"
        Layout.fillWidth: true
        onTextChanged: editor.keepDraft()
    }

    FieldLabel { text: I18n.t("期望月薪（收益电网券）") }
    UiTextField {
        id: salaryField
        objectName: "salaryField"
        Layout.fillWidth: true
        invalid: !editor.salaryReading.ok
        onTextChanged: editor.keepDraft()
    }
    Text {
        objectName: "salaryError"
        Layout.fillWidth: true
        visible: !editor.salaryReading.ok
        text: I18n.tf("期望月薪请只填数字，例如 %1", LocaleNumbers.example(editor.languageCode))
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.danger
        font.pixelSize: AppTheme.fs(10)
    }

    FieldLabel { text: I18n.t("个人简介") }
    TextArea {
        id: introField
        objectName: "introField"
        Layout.fillWidth: true
        Layout.preferredHeight: 110
        onTextChanged: editor.keepDraft()
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        color: AppTheme.text
        selectionColor: AppTheme.primaryDeep
        font.pixelSize: AppTheme.fs(12)
        padding: 10
        background: Rectangle {
            color: AppTheme.field
            border.width: 1
            border.color: AppTheme.border
            radius: AppTheme.radiusSmall
        }
    }

    PlainCheckBox {
        id: publicBox
        objectName: "publicBox"
        text: I18n.t("在人才市场公开")
        onCheckedChanged: editor.keepDraft()
    }

    FieldLabel { text: I18n.t("意向岗位") }
    Flow {
        id: desiredFlow
        objectName: "desiredFlow"
        Layout.fillWidth: true
        spacing: 8

        readonly property alias selected: editor.selected

        Repeater {
            model: editor.positions
            delegate: PlainCheckBox {
                required property var modelData
                objectName: "desiredPosition_" + modelData.id
                text: editor.textOf(modelData.name)
                checked: editor.selected.indexOf(modelData.id) >= 0
                onToggled: editor.toggle(modelData.id, checked)
            }
        }
    }

    Text {
        objectName: "resumeCertificates"
        Layout.fillWidth: true
        text: {
            const names = editor.page.joinNames(editor.page.my.certificates, "name")
            return I18n.tf("公开证书：%1", names.length > 0 ? names : I18n.t("暂无，请到“岗位证书”栏考试"))
        }
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(11)
    }

    UiButton {
        objectName: "saveResumeButton"
        variant: "primary"
        text: "保存简历"
        enabled: editor.canSave && editor.salaryReading.ok
        onClicked: editor.save()
    }
}
