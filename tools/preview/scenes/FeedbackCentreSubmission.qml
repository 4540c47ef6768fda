import QtQuick
import KestrafenLauncher

// The feedback centre's submission tab with a draft and an archived board.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, feedbackStatus: "请选择板块并填写反馈", feedbackConfigReady: true,
            feedbackConfig: { enabled: true, defaultBoard: "bug", titleMax: 80, boards: [
                { key: "bug", label: "问题反馈", available: true, url: "https://forum.example/bugs", message: "" },
                { key: "archive", label: "旧版本", available: false, url: "", message: "本板块已归档" }] }
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) {
        centre.showSubmission()
        centre.submissionTab.titleField.text = "断路器合闸后不显示电流"
        centre.submissionTab.contentArea.text = "1. 进入东郊变电站\n2. 合上 101 断路器\n期望：电流表显示负荷电流"
    }

    FeedbackCenterDialog {
        id: centre
    }
}
