pragma ComponentBehavior: Bound

import QtQuick

// placeholder: DLC 商城; the page's own work replaces this file.
Item {
    id: page

    Text {
        anchors.centerIn: parent
        text: I18n.t("DLC 商城")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
