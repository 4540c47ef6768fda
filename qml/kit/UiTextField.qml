pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Single-line entry with an optional leading glyph, an optional trailing text
// action (the password show/hide switch) and an invalid marking. What the
// user types is never translated.
TextField {
    id: control

    property string leadingText: ""
    property string trailingText: ""
    property bool invalid: false
    signal trailingClicked()

    readonly property bool hasTrailing: trailingText.length > 0

    implicitHeight: 48
    leftPadding: leadingText.length > 0 ? 43 : 14
    rightPadding: hasTrailing ? trailingButton.width + 1 : 14
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter

    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(13)
    color: enabled ? AppTheme.text : AppTheme.textDisabled
    placeholderTextColor: AppTheme.textMuted
    selectionColor: AppTheme.primaryDeep
    selectedTextColor: AppTheme.text
    selectByMouse: true

    background: Rectangle {
        objectName: "uiTextFieldBackground"
        radius: AppTheme.radius
        color: control.activeFocus ? "#0A1821" : AppTheme.field
        border.width: 1
        border.color: control.invalid ? AppTheme.danger
                    : control.activeFocus ? AppTheme.primary
                    : control.hovered ? AppTheme.borderStrong
                    : AppTheme.border

        Behavior on color {
            ColorAnimation { duration: 120 }
        }
        Behavior on border.color {
            ColorAnimation { duration: 120 }
        }

        Text {
            objectName: "uiTextFieldLeading"
            visible: control.leadingText.length > 0
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.t(control.leadingText)
            textFormat: Text.PlainText
            color: control.activeFocus ? AppTheme.primary : AppTheme.textMuted
            font.pixelSize: AppTheme.fs(15)
            font.weight: Font.DemiBold
        }

        Rectangle {
            objectName: "uiTextFieldFocusBar"
            visible: control.activeFocus
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: AppTheme.radius
            anchors.rightMargin: AppTheme.radius
            height: 2
            radius: 1
            color: AppTheme.primary
        }
    }

    ToolButton {
        id: trailingButton
        objectName: control.objectName.length > 0 ? control.objectName + "TrailingButton" : ""
        visible: control.hasTrailing
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        z: 2
        // Clicking the action must leave the caret in the field.
        focusPolicy: Qt.NoFocus
        width: Math.max(42, Math.min(96, trailingLabel.implicitWidth + 14))
        padding: 0
        text: I18n.t(control.trailingText)

        contentItem: Text {
            id: trailingLabel
            text: trailingButton.text
            textFormat: Text.PlainText
            color: trailingButton.hovered ? AppTheme.primary : AppTheme.textMuted
            font.pixelSize: AppTheme.fs(13)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(9)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            color: "transparent"
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        onClicked: control.trailingClicked()
    }

    // A hint cut to fit the empty field shows in full on hover.
    FontMetrics {
        id: placeholderMetrics
        font: control.font
    }
    readonly property bool placeholderCut: placeholderText.length > 0
        && placeholderMetrics.advanceWidth(placeholderText) > width - leftPadding - rightPadding
    LazyToolTip {
        tipName: "uiTextFieldPlaceholderToolTip"
        wanted: control.hovered && control.text.length === 0 && control.placeholderCut
        text: control.placeholderText
    }
}
