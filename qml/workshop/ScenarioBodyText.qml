import QtQuick

// Body text of the community scenarios page: plain text that wraps at word
// boundaries and, where a word does not fit, anywhere.
Text {
    color: AppTheme.textSecondary
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(12)
    textFormat: Text.PlainText
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
}
