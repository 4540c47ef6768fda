pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The game's version notes, in the order the controller gives them. A click on
// an entry reports the record; the window remembers it and opens the detail
// dialog on top of this one.
Dialog {
    id: dialog

    // The window the dialog centres on and is capped to; without one, the
    // overlay it sits in.
    property var hostWindow: null
    readonly property real hostWidth: hostWindow ? hostWindow.width : (parent ? parent.width : 0)
    readonly property real hostHeight: hostWindow ? hostWindow.height : (parent ? parent.height : 0)
    readonly property alias list: versionList

    signal versionSelected(var version)

    function textOf(record, name) {
        const value = record ? record[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    objectName: "versionHistoryDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: AppTheme.dialogWidth(hostWidth, 680)
    height: AppTheme.dialogHeight(hostHeight, 560)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    title: I18n.t("Kestrafen · 版本历史")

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
        iconText: "◴"
        titleText: "Kestrafen · 版本历史"
        subtitleText: "VERSION HISTORY"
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
        objectName: "versionHistoryFooter"
        primaryVisible: false
        secondaryText: "关闭"
        autoClose: false
        onSecondaryClicked: dialog.close()
    }

    contentItem: ListView {
        id: versionList
        objectName: "versionHistoryList"
        clip: true
        spacing: 9
        model: launcher.versions
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: UiScrollBar {}

        delegate: Rectangle {
            id: card

            required property var modelData
            required property int index

            objectName: "versionHistoryEntry"
            width: ListView.view.width
            // The design height, grown where the font's lines need more room.
            height: Math.max(AppTheme.sz(118), entryColumn.implicitHeight + 2 * entryColumn.anchors.margins)
            radius: 9
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border

            ColumnLayout {
                id: entryColumn
                anchors.fill: parent
                anchors.margins: 13
                spacing: 5

                PlatformText {
                    objectName: "versionHistoryEntryTitle"
                    Layout.fillWidth: true
                    platformText: "v" + dialog.textOf(card.modelData, "version") + " · "
                                  + dialog.textOf(card.modelData, "title")
                    color: AppTheme.text
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(15)
                    font.bold: true
                }

                PlatformText {
                    objectName: "versionHistoryEntryTime"
                    Layout.fillWidth: true
                    platformText: dialog.textOf(card.modelData, "time")
                    color: AppTheme.textMuted
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(10)
                }

                // A preview of the notes: rendered like the detail dialog
                // (images and HTML neutralised), cut after three lines.
                MarkdownText {
                    id: entryPreview
                    objectName: "versionHistoryEntryDescription"
                    readonly property real lineStep: Math.ceil(fontMetrics.height * lineHeight)
                    Layout.fillWidth: true
                    Layout.minimumHeight: 0
                    Layout.preferredHeight: Math.min(Math.ceil(contentHeight), 3 * lineStep)
                    Layout.maximumHeight: 3 * lineStep
                    height: Math.min(Math.ceil(contentHeight), 3 * lineStep)
                    clip: true
                    markdown: dialog.textOf(card.modelData, "description")
                    fallbackText: ""
                    color: AppTheme.textSecondary
                    font.family: "Microsoft YaHei UI"
                    font.pixelSize: AppTheme.fs(11)
                    FontMetrics {
                        id: fontMetrics
                        font: entryPreview.font
                    }
                }

                Item {
                    Layout.fillHeight: true
                }
            }

            TapHandler {
                onTapped: dialog.versionSelected(card.modelData)
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
