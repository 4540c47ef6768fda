pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Check box of forms and option lists.
CheckBox {
    id: control

    implicitHeight: 28
    spacing: 8
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(11)

    indicator: Rectangle {
        objectName: "uiCheckBoxIndicator"
        implicitWidth: 18
        implicitHeight: 18
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 5
        color: control.checked ? AppTheme.primary
             : control.hovered ? AppTheme.surfaceHover
             : AppTheme.field
        border.width: 1
        border.color: control.checked ? AppTheme.primaryBright
                    : control.activeFocus ? AppTheme.primary
                    : AppTheme.borderStrong

        Behavior on color {
            ColorAnimation { duration: 100 }
        }

        Text {
            anchors.centerIn: parent
            visible: control.checked
            text: I18n.t("✓")
            textFormat: Text.PlainText
            color: "#062126"
            font.pixelSize: AppTheme.fs(12)
            font.bold: true
        }
    }

    contentItem: Text {
        id: checkLabel
        objectName: "uiCheckBoxLabel"
        leftPadding: control.indicator.width + control.spacing
        text: I18n.t(control.text)
        textFormat: Text.PlainText
        color: !control.enabled ? AppTheme.textDisabled
             : control.hovered ? AppTheme.text
             : AppTheme.textSecondary
        font: control.font
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: AppTheme.fs(9)
        elide: Text.ElideRight
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    // A label cut to fit shows in full on hover.
    LazyToolTip {
        tipName: "uiCheckBoxToolTip"
        wanted: control.hovered && checkLabel.truncated
        text: checkLabel.text
    }
}
