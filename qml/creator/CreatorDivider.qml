import QtQuick
import QtQuick.Layouts

// A one-pixel separator line of the creator page.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: AppTheme.divider
}
