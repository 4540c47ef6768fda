pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The workshop page's line for the player's workshop action: the running
// download or upload with its progress, then how it ended (installed, gold
// taken, refused, failed), kept until the next action. It reads the
// controller alone, so a page made anew shows an action already running. A
// refusal for want of gold offers the recharge page.
Rectangle {
    id: line

    required property var workshopPage

    readonly property string outcome: launcher.workshopOutcome || ""
    readonly property bool running: launcher.workshopActionRunning === true
    readonly property bool failed: !running && launcher.workshopOutcomeFailed === true
    readonly property string shownText: running ? I18n.t(launcher.workshopStatus || "") : I18n.t(outcome)

    objectName: "workshopActivityLine"
    visible: running || outcome.length > 0
    implicitHeight: AppTheme.compactControlHeight
    radius: 8
    color: failed ? Qt.rgba(AppTheme.danger.r, AppTheme.danger.g, AppTheme.danger.b, 0.12) : AppTheme.surface
    border.width: 1
    border.color: failed ? AppTheme.danger : (running ? AppTheme.borderStrong : AppTheme.border)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10

        Text {
            objectName: "workshopActivityGlyph"
            text: line.running ? "↻" : (line.failed ? "!" : "✓")
            textFormat: Text.PlainText
            color: line.failed ? AppTheme.danger : (line.running ? AppTheme.info : AppTheme.success)
            font.pixelSize: AppTheme.fs(12)
            font.bold: true
        }

        Text {
            objectName: "workshopActivityText"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: line.shownText
            textFormat: Text.PlainText
            color: line.failed ? AppTheme.danger : AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(10)
            elide: Text.ElideRight

            ElidedTextToolTip {}
        }

        UiProgressBar {
            objectName: "workshopActivityProgress"
            Layout.preferredWidth: line.workshopPage.narrow ? 110 : 170
            from: 0
            to: 100
            value: launcher.workshopProgress
            visible: line.running && launcher.workshopProgress > 0
        }

        UiButton {
            objectName: "workshopActivityRecharge"
            Layout.preferredHeight: line.height - 6
            compact: true
            variant: "primary"
            text: "金币不足 · 前往充值"
            visible: !line.running && launcher.workshopNeedsRecharge === true
            onClicked: launcher.openRechargePage()
        }
    }
}
