pragma ComponentBehavior: Bound

import QtQuick

// placeholder: 岗位证书; the page's own work replaces this file.
Item {
    id: page

    Text {
        anchors.centerIn: parent
        text: I18n.t("岗位证书")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
