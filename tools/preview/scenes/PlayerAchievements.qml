import QtQuick
import KestrafenLauncher

// The achievements dialog with unlocked, locked and hidden entries and badges.
Item {
    id: root
    implicitWidth: 1100
    implicitHeight: 760

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true,
            gameDashboard: { achievementSystem: {
                level: { currentLevel: 3, title: "电网工程师", totalXp: 1260, progressPercent: 45 },
                summary: { unlocked: 1, total: 3, completionPercent: 33.3, achievementPoints: 1234.6,
                           earnedBadges: 1, totalBadges: 2 },
                steam: { configured: true, appId: 480 },
                achievements: [
                    { unlocked: true, title: "第一座变电站", description: "建成并投运第一座变电站。", symbol: "⚡",
                      points: 50, progressPercent: 100, steamApiName: "ACH_FIRST_SUBSTATION" },
                    { unlocked: false, title: "初具规模", lockedDescription: "继续连接输配电线路。", points: 80,
                      progressPercent: 75, progressCurrent: 1500, progressMax: 2000, steamApiName: "ACH_LINES_10" },
                    { unlocked: false, hidden: true, title: "秘密", lockedDescription: "继续探索即可发现这个隐藏成就。",
                      points: 120, progressPercent: 0, steamApiName: "ACH_SECRET" }
                ],
                badges: [
                    { earned: true, symbol: "⚙", title: "电网建设者", description: "完成基础建设系列成就。" },
                    { earned: false, title: "电网总工", description: "同时证明建设、运行与经营能力。",
                      progressCurrent: 1500, progressMax: 2000 }
                ]
            } }
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    PlayerAchievementsDialog {
        id: dialog
        hostWindow: root
    }
}
