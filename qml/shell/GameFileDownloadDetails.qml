pragma ComponentBehavior: Bound

import QtQuick

// One line naming the game file being written and its progress. The path
// comes from the content manifest and is shown as it is; the controller's
// progress text goes through the lookup like its other texts.
// The user gives the row its width: the two texts share it from there.
Row {
    id: details

    property string filePath: ""
    property string progressText: ""
    // Only the last extension of the last segment goes; a dot in a folder
    // name, or a name that starts with its only dot, cuts nothing.
    readonly property string displayPath: {
        const slash = filePath.lastIndexOf("/")
        const dot = filePath.lastIndexOf(".")
        return dot > slash + 1 ? filePath.slice(0, dot) : filePath
    }

    objectName: "gameFileDownloadDetails"
    spacing: 8
    visible: filePath.length > 0

    Text {
        id: fileName
        objectName: "gameFileDownloadName"
        // The progress text has the first claim on the row.
        width: Math.min(implicitWidth, Math.max(0, details.width - progress.implicitWidth - details.spacing))
        anchors.verticalCenter: parent.verticalCenter
        text: details.displayPath.slice(details.displayPath.lastIndexOf("/") + 1)
        textFormat: Text.PlainText
        color: AppTheme.text
        font.family: "Microsoft YaHei UI"
        font.pixelSize: AppTheme.fs(11)
        font.weight: Font.DemiBold
        elide: Text.ElideMiddle
    }

    Text {
        id: progress
        objectName: "gameFileDownloadProgress"
        width: Math.min(implicitWidth, Math.max(0, details.width - fileName.width - details.spacing))
        anchors.verticalCenter: parent.verticalCenter
        text: I18n.t(details.progressText)
        textFormat: Text.PlainText
        color: AppTheme.primary
        font.family: "Microsoft YaHei UI"
        font.pixelSize: AppTheme.fs(10)
        elide: Text.ElideRight
    }

    HoverHandler {
        id: hover
    }

    readonly property alias toolTip: tip
    UiToolTip {
        id: tip
        visible: hover.hovered && details.visible
        delay: 350
        text: details.displayPath
    }
}
