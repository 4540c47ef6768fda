pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Tooltip of the kit's controls. Captions can come from the server or from
// users (a mod title on a button), so the text is always plain, never rich.
ToolTip {
    id: tip

    padding: 8
    topPadding: 5
    bottomPadding: 5
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(11)

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        color: AppTheme.text
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: AppTheme.surfaceRaised
        radius: 6
        border.width: 1
        border.color: AppTheme.borderStrong
    }
}
