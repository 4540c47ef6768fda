import QtQuick
import KestrafenLauncher

// A scored paper on the knowledge challenge page, on a wrongly answered question:
//   tarsenn-preview tools/preview/scenes/QuizPaperScored.qml --fill --size 1280x800 --out paper.png
Rectangle {
    id: scene
    implicitWidth: 1280
    implicitHeight: 800
    color: AppTheme.background

    Component.onCompleted: {
        const options = [{ option_id: "A", text: "先合隔离开关，再合断路器" },
                         { option_id: "B", text: "先合断路器，再合隔离开关" },
                         { option_id: "C", text: "两者同时合上" }]
        fakeHarness.setLauncherState({
            quizAvailable: true, quizProfile: { onboardingComplete: true },
            quizPaper: { attemptId: "p1", context: "launcher_random", durationSeconds: 600, questions: [
                { questionId: 1, type: "single_choice", stem: "线路送电时，隔离开关与断路器的正确操作顺序是？",
                  difficulty: "standard", options: options, contributor: { name: "调度老李" } },
                { questionId: 2, type: "single_choice", stem: "验电前应先做什么？", difficulty: "leisure",
                  options: options }] },
            quizLastResult: { status: "submitted", recorded: true, score: 10, possibleScore: 20, accuracy: 50,
                              reward: { amount: 4, target: "earned_grid_vouchers" }, earnedGridVouchers: 0.2,
                              results: [{ questionId: 1, correct: false, correctOptionIds: ["A"],
                                          explanation: "送电时先合电源侧隔离开关，最后合断路器，防止带负荷合闸。" },
                                        { questionId: 2, correct: true, correctOptionIds: ["B"] }] }
        })
        page.chooseOption(page.paperQuestions()[0], "B")
    }

    LauncherQuizPage {
        id: page
        anchors.fill: parent
    }
}
