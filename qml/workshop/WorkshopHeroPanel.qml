pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The workshop page's title over its picture.
Panel {
    id: hero

    required property var workshopPage
    readonly property int panelHeight: workshopPage.shortPage ? 92 : 112

    objectName: "workshopHeroPanel"
    Layout.preferredHeight: panelHeight
    Layout.minimumHeight: panelHeight
    Layout.maximumHeight: panelHeight
    clip: true

    Image {
        anchors.fill: parent
        source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
        fillMode: Image.PreserveAspectCrop
        opacity: 0.38
    }

    Rectangle {
        anchors.fill: parent
        radius: hero.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.surface }
            GradientStop { position: 0.68; color: "#B80A1720" }
            GradientStop { position: 1; color: "#4A0A1720" }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: hero.workshopPage.shortPage ? 14 : 18
        spacing: 16

        Rectangle {
            id: badge
            objectName: "workshopHeroBadge"
            readonly property int badgeSize: hero.workshopPage.shortPage ? 56 : 64
            Layout.preferredWidth: badgeSize
            Layout.preferredHeight: badgeSize
            Layout.alignment: Qt.AlignVCenter
            radius: 13
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.borderStrong

            Text {
                anchors.centerIn: parent
                text: "⬡"
                textFormat: Text.PlainText
                color: AppTheme.primary
                font.pixelSize: AppTheme.fs(30)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "workshopHeroTitle"
                Layout.fillWidth: true
                text: I18n.t("Kestrafen · 创意工坊")
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(26)
                font.bold: true
                elide: Text.ElideRight
            }

            Text {
                Layout.fillWidth: true
                text: "COMMUNITY CONTENT / MOD CONTROL"
                textFormat: Text.PlainText
                color: AppTheme.info
                font.pixelSize: AppTheme.fs(11)
                font.letterSpacing: 1.7
                elide: Text.ElideRight
            }
        }
    }
}
