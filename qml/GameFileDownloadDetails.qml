pragma ComponentBehavior: Bound

import QtQuick

// placeholder: the name and progress of the game file being written; the
// download details work replaces this file.
Row {
    id: details

    property string filePath: ""
    property string progressText: ""

    objectName: "gameFileDownloadDetails"
    spacing: 8
    visible: filePath.length > 0

    Text {
        text: details.filePath
        textFormat: Text.PlainText
        color: AppTheme.text
        font.pixelSize: AppTheme.fs(11)
        font.weight: Font.DemiBold
    }
    Text {
        text: details.progressText
        textFormat: Text.PlainText
        color: AppTheme.primary
        font.pixelSize: AppTheme.fs(10)
    }
}
