pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The application to become a mod creator. The dialog keeps only the form;
// the application service checks, uploads, submits and reports every outcome
// in its message.
Dialog {
    id: dialog

    // The application window the dialog centres on and is capped to.
    required property var hostWindow
    readonly property var service: launcher.creatorApplication ? launcher.creatorApplication : null
    readonly property var policy: service && service.policy ? service.policy : ({})
    readonly property bool canEdit: service !== null && service.ready === true && service.editable === true
                                    && service.busy !== true && !submitInFlight
    property var selectedSoftware: []
    property var selectedLanguages: []
    property bool initialized: false
    property bool submitInFlight: false
    property string validationMessage: ""
    property string consentTermsText: ""
    readonly property string termsText: policy.termsText === undefined || policy.termsText === null
                                        ? "" : String(policy.termsText)
    readonly property var images: service && service.images ? service.images : []

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function optionsOf(value) {
        return Array.isArray(value) ? value : (value && value.length !== undefined ? Array.prototype.slice.call(value) : [])
    }

    function choiceIndex(value) {
        if (value === undefined || value === null)
            return 0
        return value === true ? 1 : 2
    }

    function restore() {
        if (!service || service.ready !== true)
            return
        const saved = service.application ? service.application : ({})
        penNameField.text = textOf(saved.penName).length > 0 ? textOf(saved.penName) : I18n.playerName()
        descriptionField.text = textOf(saved.message)
        modelingChoice.currentIndex = choiceIndex(saved.hasModelingSkills)
        programmingChoice.currentIndex = choiceIndex(saved.hasProgrammingSkills)
        selectedSoftware = optionsOf(saved.modelingSoftware).slice()
        selectedLanguages = optionsOf(saved.programmingLanguages).slice()
        termsBox.checked = false
        initialized = true
    }

    function toggleSelection(list, value, checked) {
        const copy = optionsOf(list).slice()
        const at = copy.indexOf(value)
        if (checked && at < 0)
            copy.push(value)
        else if (!checked && at >= 0)
            copy.splice(at, 1)
        return copy
    }

    function submit() {
        if (!service || !canEdit || submitInFlight)
            return
        validationMessage = ""
        if (modelingChoice.currentIndex === 0 || programmingChoice.currentIndex === 0) {
            validationMessage = "请选择是否具备建模和编程能力"
            return
        }
        const modeling = modelingChoice.currentIndex === 1
        const programming = programmingChoice.currentIndex === 1
        submitInFlight = true
        service.submit({
            penName: penNameField.text,
            message: descriptionField.text,
            hasModelingSkills: modeling,
            modelingSoftware: modeling ? selectedSoftware.slice() : [],
            hasProgrammingSkills: programming,
            programmingLanguages: programming ? selectedLanguages.slice() : [],
            termsAccepted: termsBox.checked,
            termsVersion: textOf(policy.termsVersion)
        })
    }

    objectName: "creatorApplicationDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    width: AppTheme.dialogWidth(hostWindow.width, 760)
    height: AppTheme.dialogHeight(hostWindow.height, 820)
    x: Math.round((hostWindow.width - width) / 2)
    y: Math.round((hostWindow.height - height) / 2)
    closePolicy: Popup.CloseOnEscape

    onOpened: {
        initialized = false
        submitInFlight = false
        validationMessage = ""
        restore()
    }

    onClosed: {
        termsBox.checked = false
        submitInFlight = false
        validationMessage = ""
    }

    // Consent refers to the terms that were on screen when it was given.
    onTermsTextChanged: {
        if (termsBox.checked && termsText !== consentTermsText)
            termsBox.checked = false
    }

    Connections {
        target: dialog.service
        ignoreUnknownSignals: true
        function onChanged() {
            if (dialog.opened && !dialog.initialized)
                dialog.restore()
            if (dialog.submitInFlight && dialog.service.busy !== true && dialog.service.status !== "pending")
                dialog.submitInFlight = false
        }
        function onSubmitted() {
            dialog.submitInFlight = false
            if (dialog.opened)
                dialog.close()
        }
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "✎"
        titleText: "申请 Mod 创作者"
        subtitleText: "填写技能、提交作品并确认平台规则"
        onCloseRequested: dialog.close()
    }

    footer: UiDialogFooter {
        objectName: "creatorApplicationFooter"
        autoClose: false
        primaryText: dialog.service && dialog.service.busy === true ? "正在处理…" : "提交申请"
        primaryVisible: !dialog.service || dialog.service.editable === true
        primaryEnabled: dialog.canEdit && termsBox.checked
        secondaryText: "关闭"
        onPrimaryClicked: dialog.submit()
        onSecondaryClicked: dialog.close()
    }

    component SectionLabel: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: AppTheme.text
        font.family: "Microsoft YaHei UI"
        font.pixelSize: AppTheme.fs(11)
        font.bold: true
        wrapMode: Text.WordWrap
    }

    component Hint: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.family: "Microsoft YaHei UI"
        font.pixelSize: AppTheme.fs(9)
        wrapMode: Text.WordWrap
    }

    // A flow of check boxes over the policy's options of one kind.
    component OptionGrid: Flow {
        id: grid
        property var options: []
        property var selected: []
        property string namePrefix
        property string wideValue: ""
        property bool optionsEnabled: false
        signal toggledOption(var value, bool checked)
        readonly property int columns: width >= 620 ? 3 : width >= 390 ? 2 : 1
        readonly property real optionWidth: Math.floor((width - 8 * (columns - 1)) / columns)
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: grid.options
            delegate: UiCheckBox {
                required property var modelData
                readonly property int span: String(modelData.value) === grid.wideValue ? Math.min(2, grid.columns) : 1
                objectName: grid.namePrefix + modelData.value
                width: grid.optionWidth * span + 8 * (span - 1)
                text: String(modelData.label === undefined ? "" : modelData.label)
                checked: grid.selected.indexOf(modelData.value) >= 0
                enabled: grid.optionsEnabled
                onClicked: grid.toggledOption(modelData.value, checked)
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        ScrollView {
            id: creatorApplicationScroll
            objectName: "creatorApplicationScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: UiScrollBar {}

            ColumnLayout {
                width: creatorApplicationScroll.availableWidth
                spacing: 12

                Item { Layout.preferredHeight: 3 }

                Text {
                    objectName: "creatorApplicationStatus"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: AppTheme.info
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(10)
                    text: dialog.service && dialog.service.status === "pending"
                          ? I18n.t("申请审核中，以下为已提交资料。审核结果可在此查看。")
                          : I18n.t(launcher.workshopCreatorStatus)
                }

                ColumnLayout {
                    id: skillsSection
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8
                    enabled: dialog.canEdit

                    SectionLabel { text: I18n.t("创作者名称（可选，最多 120 字）") }

                    UiTextField {
                        id: penNameField
                        objectName: "creatorApplicationPenName"
                        Layout.fillWidth: true
                        implicitHeight: 40
                        maximumLength: 120
                        placeholderText: I18n.t("请输入创作者名称")
                    }

                    SectionLabel { text: I18n.t("3D 建模能力") }

                    UiComboBox {
                        id: modelingChoice
                        objectName: "creatorApplicationModeling"
                        Layout.fillWidth: true
                        model: ["请选择", "会建模", "暂无建模能力"]
                    }

                    OptionGrid {
                        visible: modelingChoice.currentIndex === 1
                        options: dialog.optionsOf(dialog.policy.modelingSoftware)
                        selected: dialog.selectedSoftware
                        optionsEnabled: dialog.canEdit
                        namePrefix: "creatorApplicationModelingOption_"
                        onToggledOption: function (value, checked) {
                            dialog.selectedSoftware = dialog.toggleSelection(dialog.selectedSoftware, value, checked)
                        }
                    }

                    SectionLabel { text: I18n.t("编程能力") }

                    UiComboBox {
                        id: programmingChoice
                        objectName: "creatorApplicationProgramming"
                        Layout.fillWidth: true
                        model: ["请选择", "会编程", "暂无编程能力"]
                    }

                    Hint {
                        visible: programmingChoice.currentIndex === 1
                        text: I18n.t("会使用的编程语言（可选）")
                    }

                    OptionGrid {
                        visible: programmingChoice.currentIndex === 1
                        options: dialog.optionsOf(dialog.policy.programmingLanguages)
                        selected: dialog.selectedLanguages
                        optionsEnabled: dialog.canEdit
                        namePrefix: "creatorApplicationProgrammingOption_"
                        wideValue: "javascript-typescript"
                        onToggledOption: function (value, checked) {
                            dialog.selectedLanguages = dialog.toggleSelection(dialog.selectedLanguages, value, checked)
                        }
                    }

                    SectionLabel { text: I18n.t("技能与作品说明（10 至 2000 字）") }

                    TextArea {
                        id: descriptionField
                        objectName: "creatorApplicationDescription"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 110
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        placeholderText: I18n.t("介绍您的制作经验、作品及计划创作的 Mod")
                        placeholderTextColor: AppTheme.textMuted
                        color: AppTheme.text
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(11)
                        background: Rectangle {
                            radius: AppTheme.radius
                            color: AppTheme.field
                            border.width: 1
                            border.color: descriptionField.activeFocus ? AppTheme.primary : AppTheme.border
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8

                    SectionLabel { text: I18n.t("作品图片（1 至 3 张）") }
                    Hint { text: I18n.t("PNG、JPEG 或 WebP；每张不超过 5 MiB，最长边 4096 像素。") }

                    Flow {
                        Layout.fillWidth: true
                        spacing: 10

                        Repeater {
                            model: dialog.images
                            delegate: Column {
                                id: tile
                                required property var modelData
                                required property int index
                                spacing: 6

                                Rectangle {
                                    width: 146
                                    height: 104
                                    radius: 6
                                    clip: true
                                    color: AppTheme.surfaceRaised

                                    Image {
                                        anchors.fill: parent
                                        source: tile.modelData ? launcher.remoteImageUrl(tile.modelData.url) : ""
                                        fillMode: Image.PreserveAspectFit
                                        sourceSize.width: 292
                                        sourceSize.height: 208
                                        asynchronous: true
                                    }
                                }

                                UiButton {
                                    objectName: "creatorApplicationRemoveImage" + tile.index
                                    width: 146
                                    compact: true
                                    text: "移除图片"
                                    visible: dialog.service !== null && dialog.service.editable === true
                                    enabled: dialog.canEdit
                                    onClicked: dialog.service.removeImage(tile.index)
                                }
                            }
                        }
                    }

                    UiButton {
                        objectName: "creatorApplicationUpload"
                        compact: true
                        text: "选择作品图片"
                        visible: dialog.service !== null && dialog.service.editable === true
                        enabled: dialog.canEdit && dialog.images.length < 3
                        onClicked: imageDialog.open()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8

                    SectionLabel { text: I18n.t("创作与金币收益规则") }

                    Text {
                        objectName: "creatorApplicationTermsText"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: AppTheme.textSecondary
                        font.family: "Microsoft YaHei UI"
                        font.pixelSize: AppTheme.fs(10)
                        text: dialog.termsText.length > 0 ? dialog.termsText : I18n.t("正在加载平台申请条件…")
                    }

                    UiButton {
                        objectName: "creatorApplicationEarningsButton"
                        compact: true
                        text: "查看金币收益规则"
                        onClicked: launcher.openEarningsPage()
                    }

                    UiCheckBox {
                        id: termsBox
                        objectName: "creatorApplicationTerms"
                        Layout.fillWidth: true
                        text: "我已阅读并同意以上创作者申请、内容归属和金币收益规则"
                        visible: dialog.service !== null && dialog.service.editable === true
                        enabled: dialog.canEdit
                        onClicked: {
                            dialog.validationMessage = ""
                            dialog.consentTermsText = dialog.termsText
                        }
                    }
                }

                Item { Layout.preferredHeight: 8 }
            }
        }

        Text {
            objectName: "creatorApplicationMessage"
            readonly property string message: dialog.validationMessage.length > 0 ? I18n.t(dialog.validationMessage)
                                            : dialog.service ? I18n.t(dialog.service.message) : ""
            Layout.fillWidth: true
            Layout.margins: 12
            visible: message.length > 0
            text: message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: AppTheme.warning
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(9)
        }
    }

    FileDialog {
        id: imageDialog
        title: I18n.t("选择作品图片")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("作品图片") + " (*.png *.jpg *.jpeg *.webp)"]
        onAccepted: {
            if (dialog.service)
                dialog.service.uploadImage(selectedFile)
        }
    }
}
