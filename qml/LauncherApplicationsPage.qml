pragma ComponentBehavior: Bound

import QtQuick

// placeholder: 其他应用; the page's own work replaces this file.
Item {
    id: page

    signal detailsRequested(var application)
    signal uninstallRequested(var application)
    signal returnToKestrafenRequested()

    Text {
        anchors.centerIn: parent
        text: I18n.t("其他应用")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
