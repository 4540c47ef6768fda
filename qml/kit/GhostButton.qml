pragma ComponentBehavior: Bound

import QtQuick

// The main window's quiet button: the sign-in screen's secondary actions and
// the player dialog's footer.
UiButton {
    variant: "secondary"
    implicitHeight: 38
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: AppTheme.fs(12)
    font.weight: Font.Medium
}
