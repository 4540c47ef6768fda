import QtQuick
import KestrafenLauncher

// The tutorial dialog for a tutorial without a video.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768
    readonly property var host: root.Window.window

    onHostChanged: if (host) dialog.showTutorial({
        eyebrow: "03 / 故障处置", title: "处理故障与设备维护", duration: "约 15 分钟",
        summary: "学习隔离故障、恢复供电和安排设备维护。",
        content: "本节通过一次线路故障演练，说明故障隔离、转供和恢复送电的基本流程。"
    })

    TutorialContentDialog {
        id: dialog
        hostWindow: root.host
    }
}
