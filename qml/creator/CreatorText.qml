import QtQuick

// A plain text of the creator page: shown as written, never as markup.
Text {
    property int size: 10
    textFormat: Text.PlainText
    color: AppTheme.textSecondary
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(size)
}
