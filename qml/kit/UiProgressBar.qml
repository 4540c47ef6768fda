pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Thin progress track. The first fill is placed at once; later changes slide.
ProgressBar {
    id: control

    property bool animationReady: false

    implicitHeight: 8

    background: Rectangle {
        implicitHeight: 8
        radius: 4
        color: AppTheme.field
        border.width: 1
        border.color: AppTheme.border
    }

    contentItem: Item {
        implicitHeight: 8
        clip: true

        Rectangle {
            objectName: "uiProgressBarFill"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 4
            color: AppTheme.primary

            Behavior on width {
                enabled: control.animationReady
                NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.primaryBright
            }
        }
    }

    Component.onCompleted: animationReady = true
}
