pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown instead of the launcher when it must not run from its folder (an
// update of its own files is half done): what happened, and a way out.
Window {
    id: window

    // The launcher's own sentence (looked up here), with a path filled in.
    required property string problem

    title: I18n.t("Tarsenn启动程序")
    width: 560
    height: Math.max(220, content.implicitHeight + 48)
    minimumWidth: 420
    minimumHeight: 200
    visible: true
    color: AppTheme.background

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        Text {
            objectName: "startupProblemText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: I18n.builtIn(window.problem, [
                "启动器更新仍在进行中，请稍后再启动启动器",
                "启动器上次的更新未能撤销，启动器文件不完整：%1。请关闭占用这些文件的程序后重新启动，或重新安装启动器"
            ])
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(13)
        }

        UiButton {
            objectName: "startupProblemClose"
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: Qt.quit()
        }
    }
}
