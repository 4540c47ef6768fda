pragma ComponentBehavior: Bound

import QtQuick

// placeholder: 人员招聘; the page's own work replaces this file.
Item {
    id: page

    Text {
        anchors.centerIn: parent
        text: I18n.t("人员招聘")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
