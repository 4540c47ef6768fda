pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// The player's own résumé. The inputs follow the stored résumé on every
// change of the service; the desired positions follow it only until the
// player ticks or unticks one.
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
    property bool selectionTouched: false

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function loadFromResume() {
        nameField.text = textOf(resume.displayName)
        headlineField.text = textOf(resume.headline)
        const salary = resume.expectedSalary
        salaryField.text = salary === undefined || salary === null || Number(salary) === 0 ? "0" : String(salary)
        introField.text = textOf(resume.intro)
        publicBox.checked = resume.visibility !== "hidden"
        if (!selectionTouched)
            selected = ServerLists.listOf(resume.desiredPositions)
    }

    function toggle(id, on) {
        const next = selected.filter(existing => existing !== id)
        if (on)
            next.push(id)
        selectionTouched = true
        selected = next
    }

    function salaryNumber() {
        const trimmed = salaryField.text.trim()
        if (trimmed.length === 0)
            return 0
        const value = Number(trimmed)
        return isFinite(value) ? value : 0
    }

    function save() {
        if (!canSave)
            return
        page.svc.saveResume({
            displayName: nameField.text,
            headline: headlineField.text,
            intro: introField.text,
            expectedSalary: salaryNumber(),
            visibility: publicBox.checked ? "public" : "hidden",
            desiredPositions: selected.slice()
        })
    }

    Component.onCompleted: loadFromResume()

    Connections {
        target: editor.page.svc
        ignoreUnknownSignals: true
        function onChanged() {
            editor.loadFromResume()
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
    }

    FieldLabel { text: I18n.t("一句话介绍") }
    UiTextField {
        id: headlineField
        objectName: "headlineField"
        Layout.fillWidth: true
    }

    FieldLabel { text: I18n.t("期望月薪（收益电网券）") }
    UiTextField {
        id: salaryField
        objectName: "salaryField"
        Layout.fillWidth: true
    }

    FieldLabel { text: I18n.t("个人简介") }
    TextArea {
        id: introField
        objectName: "introField"
        Layout.fillWidth: true
        Layout.preferredHeight: 110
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
        enabled: editor.canSave
        onClicked: editor.save()
    }
}
