pragma ComponentBehavior: Bound

import QtQuick

// placeholder: 社区关卡; the page's own work replaces this file.
Item {
    id: page

    Text {
        anchors.centerIn: parent
        text: I18n.t("社区关卡")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
