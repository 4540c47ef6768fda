pragma ComponentBehavior: Bound

import QtQuick

// PLACEHOLDER until the creator centre page lands: an empty page with the
// name and objectName the windows use, so both can host it today.
Rectangle {
    id: page

    objectName: "launcherCreatorPage"
    color: AppTheme.surface
    radius: AppTheme.radiusLarge
    border.width: 1
    border.color: AppTheme.border

    Text {
        anchors.centerIn: parent
        text: I18n.t("创作者中心")
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.family: "Microsoft YaHei UI"
        font.pixelSize: AppTheme.fs(15)
    }
}
