pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Title band of the dialogs. It only reports the close click; the dialog
// decides whether it may close (it may be busy).
Rectangle {
    id: header

    property string iconText: "◇"
    property string titleText: ""
    property string subtitleText: ""
    // Off for a title or subtitle that a player or a creator chose (a mod's
    // name, say): such names are shown as they are, never looked up.
    property bool translateTitle: true
    property bool translateSubtitle: true
    property bool closeVisible: true
    signal closeRequested()

    implicitHeight: subtitleText.length > 0 ? 62 : 54
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.divider

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 10
        spacing: 11

        Rectangle {
            objectName: "popupDialogHeaderBadge"
            Layout.preferredWidth: 36
            Layout.minimumWidth: 36
            Layout.maximumWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            radius: 9
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.borderStrong

            Text {
                objectName: "popupDialogHeaderIcon"
                anchors.centerIn: parent
                // A glyph, never a translatable text.
                text: header.iconText
                textFormat: Text.PlainText
                color: AppTheme.primary
                font.pixelSize: AppTheme.fs(16)
                font.weight: Font.DemiBold
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                id: headerTitle
                objectName: "popupDialogHeaderTitle"
                Layout.fillWidth: true
                text: header.translateTitle ? I18n.t(header.titleText) : header.titleText
                textFormat: Text.PlainText
                color: AppTheme.text
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(15)
                font.weight: Font.DemiBold
                elide: Text.ElideRight

                // A cut title shows in full on hover.
                HoverHandler {
                    id: headerTitleHover
                }
                LazyToolTip {
                    tipName: "popupDialogHeaderTitleToolTip"
                    wanted: headerTitleHover.hovered && headerTitle.truncated
                    delay: 500
                    text: headerTitle.text
                }
            }

            Text {
                objectName: "popupDialogHeaderSubtitle"
                Layout.fillWidth: true
                visible: header.subtitleText.length > 0
                text: header.translateSubtitle ? I18n.t(header.subtitleText) : header.subtitleText
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(8)
                font.letterSpacing: 0.7
                elide: Text.ElideRight
            }
        }

        UiIconButton {
            objectName: "popupDialogHeaderClose"
            visible: header.closeVisible
            Layout.preferredWidth: 40
            Layout.minimumWidth: 40
            Layout.maximumWidth: 40
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            text: "×"
            variant: "danger"
            toolTipText: "关闭"
            onClicked: header.closeRequested()
        }
    }
}
