pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import "CreatorPageLogic.js" as Logic

// One simulation parameter of the device template, edited with the control
// its template names.
Rectangle {
    id: card

    required property Item page
    required property int index
    required property string parameterKey
    required property string parameterLabel
    required property string parameterDescription
    required property string parameterType
    required property string parameterControl
    required property string parameterValue
    required property string parameterUnit
    required property bool parameterRequired
    required property real parameterMinimum
    required property real parameterMaximum
    required property string parameterOptions

    readonly property bool derived: page.parameterIsDerived(parameterKey)
    readonly property var options: Logic.list(Logic.templateArray(parameterOptions))

    objectName: "creatorDeviceParameter_" + parameterKey
    implicitHeight: body.implicitHeight + 14
    radius: 8
    color: AppTheme.background
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 7
        spacing: 4

        RowLayout {
            Layout.fillWidth: true

            CreatorText {
                Layout.fillWidth: true
                text: I18n.t(card.parameterLabel) + (card.parameterRequired ? " *" : "")
                size: 9
                font.bold: true
                elide: Text.ElideRight
            }

            CreatorText {
                visible: card.parameterUnit.length > 0
                text: I18n.t(card.parameterUnit)
                color: AppTheme.textMuted
                size: 8
            }
        }

        CreatorText {
            Layout.fillWidth: true
            visible: card.parameterDescription.length > 0
            text: I18n.t(card.parameterDescription)
            color: AppTheme.textMuted
            size: 8
            wrapMode: Text.WordWrap
        }

        UiComboBox {
            objectName: "creatorParameterSelector_" + card.parameterKey
            Layout.fillWidth: true
            implicitHeight: 34
            visible: card.parameterControl === "select"
            enabled: !card.derived
            model: card.options
            textRole: "label"
            currentIndex: {
                for (let i = 0; i < card.options.length; ++i) {
                    if (Logic.text(card.options[i].value) === card.parameterValue)
                        return i
                }
                return -1
            }
            onActivated: function (chosen) {
                card.page.setParameterValue(card.index, Logic.text(card.options[chosen].value))
                card.page.applyParameterRules(card.parameterKey)
                card.page.configurationSaved = false
            }
        }

        UiTextField {
            id: numericParameterField
            objectName: "creatorParameterNumber_" + card.parameterKey
            Layout.fillWidth: true
            implicitHeight: 34
            visible: card.parameterControl === "number"
            enabled: !card.derived
            text: card.parameterValue
            validator: card.parameterType === "int" ? intValidator : doubleValidator
            onTextEdited: {
                card.page.setParameterValue(card.index, text.trim())
                card.page.configurationSaved = false
            }

            IntValidator {
                id: intValidator
                bottom: Math.trunc(card.parameterMinimum)
                top: Math.trunc(card.parameterMaximum)
            }

            DoubleValidator {
                id: doubleValidator
                bottom: card.parameterMinimum
                top: card.parameterMaximum
                notation: DoubleValidator.StandardNotation
                locale: "C"
            }
        }

        CreatorText {
            Layout.fillWidth: true
            visible: card.parameterControl === "number"
            size: 8
            wrapMode: Text.WordWrap
            color: numericParameterField.acceptableInput && isFinite(Logic.textNumber(numericParameterField.text))
                   ? AppTheme.textMuted : AppTheme.warning
            text: I18n.tf("可填写范围：%1 – %2", card.parameterMinimum, card.parameterMaximum)
                  + (card.parameterUnit.length > 0 ? " " + I18n.t(card.parameterUnit) : "")
        }

        UiTextField {
            objectName: "creatorParameterText_" + card.parameterKey
            Layout.fillWidth: true
            implicitHeight: 34
            visible: card.parameterControl === "text"
            maximumLength: 160
            text: card.parameterValue
            onEditingFinished: {
                card.page.setParameterValue(card.index, text.trim())
                card.page.configurationSaved = false
            }
        }

        UiCheckBox {
            objectName: "creatorParameterToggle_" + card.parameterKey
            visible: card.parameterControl === "toggle"
            enabled: card.page.parameterAllowed(card.parameterKey) && !card.derived
            checked: card.parameterValue === "true"
            text: checked ? "已启用" : "未启用"
            onToggled: {
                card.page.setParameterValue(card.index, checked ? "true" : "false")
                card.page.configurationSaved = false
                checked = Qt.binding(function () { return card.parameterValue === "true" })
            }
        }
    }
}
