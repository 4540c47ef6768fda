pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One catalogue entry in full: names, id and version, description, update
// notes and state. It shows the entry as it was when opened; only the
// uninstall button follows the catalogue's busy flag.
Dialog {
    id: dialog
    objectName: "applicationDetailsDialog"

    required property var hostWindow
    property var application: ({})
    signal uninstallRequested(var application)

    readonly property var entry: application || ({})
    readonly property int hostWidth: hostWindow ? hostWindow.width : 654
    readonly property int hostHeight: hostWindow ? hostWindow.height : 524

    function showApplicationDetails(value) {
        application = value || ({})
        open()
    }

    function pattern(text, value) {
        return I18n.t(text).replace("%1", value)
    }

    readonly property string titleText: entry.displayName ? String(entry.displayName) : I18n.t("应用详情")
    readonly property string initialsText: String(entry.initials || "APP").substring(0, 2).toUpperCase()
    readonly property string idText: pattern("应用 ID %1", entry.appId ? String(entry.appId) : "0")
    readonly property string versionText: pattern("版本 v%1", entry.version ? String(entry.version) : "—")
    readonly property string descriptionText: {
        if (entry.fullDescription)
            return String(entry.fullDescription)
        if (entry.summary)
            return String(entry.summary)
        return I18n.t("暂无介绍")
    }
    readonly property bool removable: entry.installed === true && entry.current !== true

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(590, hostWidth - 64)
    height: Math.min(460, hostHeight - 64)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)
    title: titleText

    Overlay.modal: Rectangle { color: "#B8060C12" }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: Rectangle {
        implicitHeight: 62
        color: AppTheme.surface
        radius: AppTheme.radiusLarge

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 8
            spacing: 11

            Rectangle {
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                radius: 10
                color: "#1822D3C5"
                border.width: 1
                border.color: "#4D22D3C5"

                Text {
                    objectName: "applicationDetailsInitials"
                    anchors.centerIn: parent
                    text: dialog.initialsText
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(10)
                    font.weight: Font.DemiBold
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    objectName: "applicationDetailsTitle"
                    Layout.fillWidth: true
                    text: dialog.titleText
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(15)
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "applicationDetailsEnglishName"
                    Layout.fillWidth: true
                    text: dialog.entry.englishName || ""
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(8)
                    font.letterSpacing: 0.8
                    elide: Text.ElideRight
                }
            }

            UiIconButton {
                objectName: "applicationDetailsClose"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 36
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                text: "×"
                variant: "danger"
                toolTipText: "关闭"
                onClicked: dialog.close()
            }
        }
    }

    contentItem: ScrollView {
        id: scroller
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            x: 20
            width: Math.max(0, scroller.availableWidth - 40)
            spacing: 14

            Item { Layout.preferredHeight: 0 }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "applicationDetailsId"
                    text: dialog.idText
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }

                Item { Layout.fillWidth: true }

                Text {
                    objectName: "applicationDetailsVersion"
                    text: dialog.versionText
                    textFormat: Text.PlainText
                    color: AppTheme.info
                    font.pixelSize: AppTheme.fs(10)
                    font.weight: Font.DemiBold
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: descriptionColumn.implicitHeight + 28
                radius: AppTheme.radiusMedium
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.border

                ColumnLayout {
                    id: descriptionColumn
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 7

                    Text {
                        text: I18n.t("应用说明")
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(11)
                        font.weight: Font.DemiBold
                    }

                    Text {
                        objectName: "applicationDetailsDescription"
                        Layout.fillWidth: true
                        text: dialog.descriptionText
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(10)
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: notesColumn.implicitHeight + 28
                radius: AppTheme.radiusMedium
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.border

                ColumnLayout {
                    id: notesColumn
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 7

                    Text {
                        text: I18n.t("更新说明")
                        textFormat: Text.PlainText
                        color: AppTheme.info
                        font.pixelSize: AppTheme.fs(11)
                        font.weight: Font.DemiBold
                    }

                    MarkdownText {
                        objectName: "applicationDetailsNotes"
                        Layout.fillWidth: true
                        markdown: dialog.entry.updateNotes ? String(dialog.entry.updateNotes) : ""
                        fallbackText: "暂无更新说明"
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(10)
                        lineHeight: 1.4
                    }
                }
            }
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 10

            Text {
                objectName: "applicationDetailsState"
                Layout.fillWidth: true
                text: dialog.entry.stateText ? I18n.t(dialog.entry.stateText) : ""
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "applicationDetailsUninstall"
                compact: true
                variant: "danger"
                text: "卸载"
                visible: dialog.removable
                enabled: !launcher.applicationsBusy
                onClicked: {
                    const shown = dialog.application
                    dialog.close()
                    dialog.uninstallRequested(shown)
                }
            }

            UiButton {
                objectName: "applicationDetailsCloseButton"
                compact: true
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }
}
