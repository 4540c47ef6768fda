pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The notes of one game version in full, rendered as Markdown. Shows whatever
// record `version` holds when it is drawn; a missing field reads as empty.
Dialog {
    id: dialog

    // The window the dialog centres on and is capped to; without one, the
    // overlay it sits in.
    property var hostWindow: null
    readonly property real hostWidth: hostWindow ? hostWindow.width : (parent ? parent.width : 0)
    readonly property real hostHeight: hostWindow ? hostWindow.height : (parent ? parent.height : 0)

    property var version: ({})
    readonly property string versionNumber: textOf("version")
    readonly property string versionTitle: textOf("title")
    readonly property string versionTime: textOf("time")
    readonly property string versionDescription: textOf("description")
    readonly property string headerTitle: I18n.tf("Kestrafen · v%1 更新详情", versionNumber)

    function textOf(name) {
        const value = version ? version[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    objectName: "versionDetailDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: AppTheme.dialogWidth(hostWidth, 650)
    height: AppTheme.dialogHeight(hostHeight, 520)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    title: I18n.t(headerTitle)

    // The frame lies one pixel outside the header and footer bands, so it
    // runs unbroken around them.
    leftInset: -1
    rightInset: -1
    topInset: -1
    bottomInset: -1
    background: Rectangle {
        radius: 14
        color: AppTheme.surfaceRaised
        border.width: 1
        border.color: AppTheme.info
    }

    header: PopupDialogHeader {
        iconText: "◈"
        titleText: dialog.headerTitle
        subtitleText: "RELEASE NOTES"
        topLeftRadius: 13
        topRightRadius: 13
        onCloseRequested: dialog.close()
    }

    // The footer band's lower corners follow the frame.
    Binding {
        target: dialog.footer.background
        property: "bottomLeftRadius"
        value: 13
    }
    Binding {
        target: dialog.footer.background
        property: "bottomRightRadius"
        value: 13
    }

    footer: UiDialogFooter {
        objectName: "versionDetailFooter"
        primaryVisible: false
        secondaryText: "关闭"
        autoClose: false
        onSecondaryClicked: dialog.close()
    }

    contentItem: ColumnLayout {
        id: column
        spacing: 10

        PlatformText {
            id: heading
            objectName: "versionDetailHeading"
            Layout.fillWidth: true
            platformText: "v" + dialog.versionNumber + " · " + dialog.versionTitle
            color: AppTheme.text
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(18)
            font.bold: true
            wrapMode: Text.WordWrap
        }

        PlatformText {
            id: timeText
            objectName: "versionDetailTime"
            Layout.fillWidth: true
            platformText: dialog.versionTime
            color: AppTheme.textMuted
            font.family: "Microsoft YaHei UI"
            font.pixelSize: AppTheme.fs(11)
        }

        ScrollView {
            id: notesView
            objectName: "versionDetailNotesView"
            Layout.fillWidth: true
            // All the height the texts above leave, never less than 140. The
            // column is the content area between header and footer; the
            // dialog's availableHeight would still count both bands.
            Layout.preferredHeight: Math.max(140, column.height - heading.height - timeText.height
                                                  - 2 * column.spacing)
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            MarkdownText {
                objectName: "versionDetailNotes"
                width: notesView.availableWidth
                markdown: dialog.versionDescription
                fallbackText: "暂无更新详情"
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(12)
                lineHeight: 1.5
            }
        }
    }
}
