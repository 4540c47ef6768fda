pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window

// The frameless window's caption: logo, name and tagline on the left, a drag
// area that moves the window (double-click toggles maximised) and the three
// window buttons on the right. The same before and after sign-in.
Rectangle {
    id: titleBar

    readonly property bool maximized: window.visibility === Window.Maximized

    function toggleMaximized() {
        if (titleBar.maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    objectName: "titleBar"
    height: window.compactHeight ? 56 : 72
    color: "#F2071119"
    border.width: 1
    border.color: AppTheme.divider
    z: 20

    // Covers the bar up to 114 px short of its right edge; the window
    // buttons lie above its end.
    MouseArea {
        id: dragArea
        objectName: "titleBarDragArea"
        anchors.fill: parent
        anchors.rightMargin: 114
        acceptedButtons: Qt.LeftButton
        onPressed: window.startSystemMove()
        onDoubleClicked: titleBar.toggleMaximized()
    }

    Row {
        id: identityRow
        anchors.left: parent.left
        anchors.leftMargin: window.compactWidth ? 16 : 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AppLogo {
            objectName: "titleBarLogo"
            width: window.compactHeight ? 40 : 48
            height: width
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Text {
                objectName: "titleBarTitle"
                text: I18n.t(launcher.launcherDisplayName)
                textFormat: Text.PlainText
                color: window.textMain
                font.pixelSize: AppTheme.fs(17)
                font.weight: Font.DemiBold
            }

            Text {
                objectName: "titleBarTagline"
                visible: !window.compactWidth
                text: I18n.t("高效管理 · 安全稳定 · 简洁美观")
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(9)
                font.letterSpacing: 0.6
            }
        }
    }

    Row {
        id: windowButtons
        objectName: "titleBarButtons"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 36
        spacing: 2

        UiIconButton {
            objectName: "titleBarMinimizeButton"
            width: 36
            height: 36
            text: "—"
            font.pixelSize: AppTheme.fs(12)
            toolTipText: "最小化"
            onClicked: window.showMinimized()
        }

        UiIconButton {
            objectName: "titleBarMaximizeButton"
            width: 36
            height: 36
            text: titleBar.maximized ? "❐" : "□"
            font.pixelSize: AppTheme.fs(12)
            toolTipText: titleBar.maximized ? "还原" : "最大化"
            onClicked: titleBar.toggleMaximized()
        }

        UiIconButton {
            objectName: "titleBarCloseButton"
            width: 36
            height: 36
            text: "×"
            font.pixelSize: AppTheme.fs(17)
            toolTipText: "关闭"
            variant: "danger"
            onClicked: window.close()
        }
    }

    Rectangle {
        objectName: "titleBarAccentLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.18; color: AppTheme.primaryDeep }
            GradientStop { position: 0.82; color: AppTheme.borderStrong }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
}
