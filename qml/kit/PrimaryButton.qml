pragma ComponentBehavior: Bound

import QtQuick

// The main window's large call to action (the sign-in button).
UiButton {
    variant: "primary"
    implicitHeight: 52
    font.pixelSize: AppTheme.fs(15)
    font.weight: Font.DemiBold
}
