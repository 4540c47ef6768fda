pragma ComponentBehavior: Bound

import QtQuick

// placeholder: 首页; the page's own work replaces this file.
Item {
    id: page

    signal actionRequested(string actionType, string actionUrl)
    signal contentRequested(string key)
    signal playerRequested()
    signal messageRequested()
    signal playerTestersRequested()
    signal debtRankingsRequested()
    signal navigateRequested(int index)
    signal settingsRequested()
    signal mapsRequested()

    Text {
        anchors.centerIn: parent
        text: I18n.t("首页")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(16)
    }
}
