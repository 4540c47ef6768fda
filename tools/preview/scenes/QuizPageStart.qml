import QtQuick
import KestrafenLauncher

// The knowledge challenge page of a set-up player with a few past attempts:
//   tarsenn-preview tools/preview/scenes/QuizPageStart.qml --fill --size 1280x800 --out quiz.png
Rectangle {
    id: scene
    implicitWidth: 1280
    implicitHeight: 800
    color: AppTheme.background

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, quizAvailable: true, quizStatus: "知识挑战已同步",
            quizDomains: [{ domainId: "relay", name: "继电保护" }, { domainId: "non_professional", name: "非电网专业 / 通识" }],
            quizProfile: { onboardingComplete: true, professionDomain: "relay", difficulty: "professional",
                           knowledgeLevel: "助理工程师", knowledgePoints: 1280, accuracy: 86.5, totalAttempts: 14,
                           rewardAccountingAvailable: true, earnedGridVouchers: 36, rewardRatio: 0.05, dailyVoucherCap: 20 },
            quizContexts: { practice: true, life_safety_challenge: true },
            quizScoringPolicy: { lifeSafetyChallenge: { pointsPerQuestion: 20, knowledgeRewardMultiplier: 1.5, rewardRatio: 0.08 } },
            quizQuestionCountOptions: [5, 10, 20],
            quizHistory: [
                { attemptId: "a3", status: "submitted", contextLabel: "答题模式", difficulty: "professional",
                  questionCount: 10, score: 80, possibleScore: 100, rewardPoints: 16, rewardTarget: "earned_grid_vouchers",
                  earnedGridVouchers: 0.8, wrongCount: 2 },
                { attemptId: "a2", status: "submitted", contextLabel: "专业保命题专项", difficulty: "standard",
                  questionCount: 5, score: 100, possibleScore: 100, rewardPoints: 30, wrongCount: 0 },
                { attemptId: "a1", status: "abandoned", contextLabel: "答题模式", difficulty: "standard",
                  questionCount: 5, score: 0, possibleScore: 50, wrongCount: 0 }
            ]
        })
    }

    LauncherQuizPage {
        anchors.fill: parent
    }
}
