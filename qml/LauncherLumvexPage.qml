pragma ComponentBehavior: Bound

import QtQuick

// placeholder: Lumvex 应用; the page's own work replaces this file.
Item {
    id: page

    Text {
        anchors.centerIn: parent
        text: I18n.t("Lumvex 应用")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
