import QtQuick
import KestrafenLauncher

// The certificates page during an exam: one multiple-choice question with two
// options chosen and a true/false question.
Item {
    id: root
    implicitWidth: 860
    implicitHeight: 600

    Component.onCompleted: {
        fakeHarness.setRecruitmentState({
            status: "已更新 20:14:03",
            examPaper: {
                attemptKey: "att-1", certificateName: "变电运行值班员证", questionCount: 2, passScore: 80,
                remainingSeconds: 95,
                questions: [
                    { questionId: "q1", stem: "下列哪些属于一次设备？", multiple: true, type: "multiple",
                      options: [{ id: "A", text: "断路器" }, { id: "B", text: "继电保护装置" }, { id: "C", text: "隔离开关" }] },
                    { questionId: "q2", stem: "停电操作应先拉开断路器，再拉开隔离开关。", multiple: false, type: "true_false",
                      options: [{ id: "T", text: "正确" }, { id: "F", text: "错误" }] }
                ]
            }
        })
        page.choose(page.paper.questions[0], "A")
        page.choose(page.paper.questions[0], "C")
    }

    LauncherCertificatePage {
        id: page
        anchors.fill: parent
    }
}
