import QtQuick
import KestrafenLauncher

// The knowledge leaderboard with the signed-in player ranked fourth.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            quizMyRank: 4,
            quizDomains: [{ domainId: "relay", name: "继电保护" }, { domainId: "dispatch", name: "电网调度" }],
            quizLeaderboard: [
                { rank: 1, name: "变电运维老周", professionDomain: "relay", accuracy: 96.4, knowledgePoints: 18420,
                  rewardTarget: "earned_grid_vouchers", earnedGridVouchers: 921 },
                { rank: 2, name: "调度小林", professionName: "电网调度", accuracy: 93, knowledgePoints: 15210,
                  rewardTarget: "earned_grid_vouchers", earnedGridVouchers: 760.5 },
                { rank: 3, name: "安规达人", accuracy: 91.25, knowledgePoints: 12800 },
                { rank: 4, name: "我", professionDomain: "dispatch", accuracy: 88, knowledgePoints: 9600,
                  rewardTarget: "earned_grid_vouchers", earnedGridVouchers: null, isCurrentPlayer: true },
                { rank: 5, name: "新手电工", professionDomain: "non_professional", accuracy: 72.5, knowledgePoints: 3100 }
            ]
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    KnowledgeLeaderboardDialog {
        id: dialog
        hostWindow: root
    }
}
