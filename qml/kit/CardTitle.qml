pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Title row of a home card: a mark, the title and an optional text action.
// A minimum width of 0 keeps a long title from holding its card open.
RowLayout {
    id: title

    property string iconText: ""
    property string titleText: ""
    // False for a title the server chose: it is shown exactly as sent.
    property bool translateTitle: true
    property string actionText: ""
    // False for an action text already translated or chosen by the server.
    property bool translateAction: true
    property bool actionEnabled: true
    signal action()

    spacing: 8
    Layout.minimumWidth: 0

    // The width that shows the mark, the whole title and the whole action.
    readonly property real fullWidth: (iconLabel.visible ? iconLabel.implicitWidth + spacing : 0)
                                      + titleLabel.implicitWidth
                                      + (actionButton.visible ? spacing + actionButton.implicitWidth : 0)

    Text {
        id: iconLabel
        objectName: title.objectName.length > 0 ? title.objectName + "Icon" : ""
        visible: title.iconText.length > 0
        text: title.iconText
        textFormat: Text.PlainText
        color: AppTheme.primary
        font.pixelSize: AppTheme.fs(16)
    }

    Text {
        id: titleLabel
        objectName: title.objectName.length > 0 ? title.objectName + "Title" : ""
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        text: title.translateTitle ? I18n.t(title.titleText) : title.titleText
        textFormat: Text.PlainText
        color: AppTheme.text
        font.pixelSize: AppTheme.fs(14)
        font.bold: true
        elide: Text.ElideRight

        // A cut title shows in full on hover.
        HoverHandler {
            id: titleHover
        }
        LazyToolTip {
            tipName: "cardTitleToolTip"
            wanted: titleHover.hovered && titleLabel.truncated
            delay: 500
            text: titleLabel.text
        }
    }

    Button {
        id: actionButton
        objectName: title.objectName + "Action"
        visible: title.actionText.length > 0
        enabled: title.actionEnabled
        Layout.minimumWidth: 0
        Layout.maximumWidth: implicitWidth
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        padding: 0
        // The action text is the key; the chevron follows it in every language.
        text: (title.translateAction ? I18n.t(title.actionText) : title.actionText) + "  ›"
        background: null
        contentItem: Text {
            text: actionButton.text
            textFormat: Text.PlainText
            color: AppTheme.primary
            opacity: actionButton.enabled ? 1 : 0.45
            font.pixelSize: AppTheme.fs(10)
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight

            ElidedTextToolTip {}
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        onClicked: title.action()
    }
}
