import QtQuick
import KestrafenLauncher

// The first set-up of the quiz profile after a failed save.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            quizDomains: [{ domainId: "relay", name: "继电保护" }, { domainId: "dispatch", name: "电网调度" },
                          { domainId: "non_professional", name: "非电网专业 / 通识" }],
            quizProfile: {}, quizDefaults: { professionDomain: "non_professional", difficulty: "standard" },
            quizError: "题库偏好保存失败"
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.showFirstSetup()

    QuizProfileDialog {
        id: dialog
        hostWindow: root
    }
}
