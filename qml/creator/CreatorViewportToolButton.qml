pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Square icon-only button of the 3D editor's floating tool column. It never
// takes focus, so the viewport's input area keeps the keyboard shortcuts.
ToolButton {
    id: control

    property url iconSource
    property bool selected: false
    property string toolTipText: ""

    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    text: ""
    display: AbstractButton.IconOnly
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: null

    icon.source: iconSource
    icon.width: Math.max(16, width - 2 * padding)
    icon.height: Math.max(16, height - 2 * padding)
    icon.color: !enabled ? "#586C78"
              : down ? "#FFFFFF"
              : (selected || hovered || visualFocus) ? AppTheme.primary
              : "#E6E6E6"

    Accessible.name: I18n.t(toolTipText)
    Accessible.description: selected ? I18n.t("当前操作") : ""

    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.delay: 650
    ToolTip.text: I18n.t(toolTipText)

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
