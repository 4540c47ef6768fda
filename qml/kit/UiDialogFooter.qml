pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Button bar at the foot of a dialog: a ghost secondary and a primary button.
// With autoClose the buttons carry the standard roles so the hosting Dialog
// accepts or rejects; without it they carry none and only the signals act.
// A destructive primary button carries the destructive role: it closes the
// dialog without accepting it, so a dialog that acts on such a confirmation
// accepts itself from primaryClicked.
DialogButtonBox {
    id: footer

    property bool primaryVisible: true
    property bool primaryEnabled: true
    property bool secondaryEnabled: true
    property string primaryText: "确定"
    property string secondaryText: "取消"
    property bool destructive: false
    property bool autoClose: true
    property bool secondaryVisible: true

    signal primaryClicked()
    signal secondaryClicked()

    readonly property alias primaryButton: primary
    readonly property alias secondaryButton: secondary

    implicitHeight: AppTheme.dialogFooterHeight
    padding: 11
    spacing: 10
    alignment: Qt.AlignRight
    // The same order on every desktop: the accepting button left of the
    // rejecting one, as the launcher's users know it.
    buttonLayout: DialogButtonBox.WinLayout

    // A row instead of the style's list view: a hidden button takes no room,
    // so the visible one always ends at the bar's right edge.
    contentWidth: buttonRow.implicitWidth
    contentItem: Row {
        id: buttonRow
        spacing: footer.spacing

        Repeater {
            model: footer.contentModel
        }
    }

    background: Rectangle {
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border
    }

    UiButton {
        id: secondary
        objectName: "uiDialogFooterSecondary"
        DialogButtonBox.buttonRole: footer.autoClose ? DialogButtonBox.RejectRole : DialogButtonBox.InvalidRole
        visible: footer.secondaryVisible
        enabled: footer.secondaryEnabled
        text: footer.secondaryText
        compact: true
        variant: "ghost"
        onClicked: footer.secondaryClicked()
    }

    UiButton {
        id: primary
        objectName: "uiDialogFooterPrimary"
        DialogButtonBox.buttonRole: !footer.autoClose ? DialogButtonBox.InvalidRole
                                  : footer.destructive ? DialogButtonBox.DestructiveRole
                                  : DialogButtonBox.AcceptRole
        visible: footer.primaryVisible
        enabled: footer.primaryEnabled
        text: footer.primaryText
        compact: true
        variant: footer.destructive ? "danger" : "primary"
        onClicked: footer.primaryClicked()
    }
}
