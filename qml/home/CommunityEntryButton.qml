pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Entry to a chat platform's group list, drawn over the hero picture.
Button {
    id: entry

    property string iconText: ""
    property string titleText: ""
    property string subtitleText: ""
    property color accentColor: AppTheme.primary

    padding: 0
    // Narrow sides, so the short titles of the compact width fit whole.
    leftPadding: 6
    rightPadding: 6
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 9

        Text {
            Layout.alignment: Qt.AlignVCenter
            text: entry.iconText
            textFormat: Text.PlainText
            color: entry.accentColor
            font.pixelSize: AppTheme.fs(18)
            font.bold: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                objectName: "communityEntryTitle"
                Layout.fillWidth: true
                text: I18n.t(entry.titleText)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppTheme.fs(11)
                font.bold: true
                elide: Text.ElideRight
                ElidedTextToolTip {}
            }

            Text {
                objectName: "communityEntrySubtitle"
                Layout.fillWidth: true
                visible: entry.subtitleText.length > 0
                text: entry.subtitleText
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(8)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }
        }

        Text {
            Layout.alignment: Qt.AlignVCenter
            text: "›"
            textFormat: Text.PlainText
            color: entry.accentColor
            font.pixelSize: AppTheme.fs(17)
        }
    }

    background: Rectangle {
        radius: 9
        color: entry.hovered ? "#E0122A35" : "#C70A1822"
        border.width: 1
        border.color: entry.hovered ? entry.accentColor : AppTheme.borderStrong
        Behavior on border.color {
            ColorAnimation { duration: 120 }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
