pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Whether the user may upload mods, the controller's creator status line,
// and the way on: the creator application or the platform's creator pages.
Panel {
    id: banner

    required property var workshopPage
    readonly property int panelHeight: workshopPage.shortPage ? 58 : 68
    readonly property bool canUpload: launcher.workshopCanUpload
    readonly property color stateColor: canUpload ? AppTheme.success : AppTheme.warning

    objectName: "workshopCreatorBanner"
    Layout.preferredHeight: panelHeight
    Layout.minimumHeight: panelHeight
    Layout.maximumHeight: panelHeight

    RowLayout {
        anchors.fill: parent
        anchors.margins: banner.workshopPage.shortPage ? 11 : 14
        spacing: 13

        Text {
            objectName: "workshopCreatorGlyph"
            text: banner.canUpload ? "✓" : "◇"
            textFormat: Text.PlainText
            color: banner.stateColor
            font.pixelSize: AppTheme.fs(25)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Text {
                objectName: "workshopCreatorTitle"
                Layout.fillWidth: true
                text: I18n.t(banner.canUpload ? "已认证 Mod 创作者，可上传 Mod" : "普通玩家 · 尚未认证创作者")
                textFormat: Text.PlainText
                color: banner.stateColor
                font.pixelSize: AppTheme.fs(14)
                font.bold: true
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                objectName: "workshopCreatorStatusLine"
                Layout.fillWidth: true
                text: I18n.t(launcher.workshopCreatorStatus || "")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }
        }

        UiButton {
            objectName: "workshopCreatorButton"
            // As wide as its caption: the texts beside it give way first.
            Layout.preferredWidth: implicitWidth
            Layout.minimumWidth: Math.min(implicitWidth, 104)
            compact: true
            variant: "secondary"
            text: launcher.creatorStudioVisible ? "查看创作者中心" : "申请创作者"
            onClicked: {
                if (launcher.creatorStudioVisible)
                    launcher.openWorkshopWebPage()
                else
                    launcher.applyWorkshopCreator()
            }
        }
    }
}
