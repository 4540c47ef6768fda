import QtQuick
import QtQuick.Controls
import KestrafenLauncher

// The workshop page of a certified creator with a full first page, for review:
//   tarsenn-preview tools/preview/scenes/WorkshopPageFilled.qml --fill --size 1280x800 --out workshop.png
// --set 'show="details"' or 'show="purchase"' opens that dialog over the page.
Rectangle {
    id: scene
    implicitWidth: 1280
    implicitHeight: 800
    color: AppTheme.background

    property string show: ""

    Component.onCompleted: {
        fakeHarness.setCreatorAccess(true, "✓ 已认证 Mod 创作者，可上传 Mod 包")
        fakeHarness.setLauncherState({
            workshopCanUpload: true,
            workshopFavoriteIds: [2101],
            modsInstallPath: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods",
            gameDashboard: { creatorStats: { mods: 3, downloads: 18342, subscribers: 412, likes: 1290 } },
            workshopItems: [
                { id: 2101, displayName: "220kV 变电站扩展包", summary: "新增两种主变压器、GIS 间隔与配套的继电保护屏，适合大型城区电网。",
                  author: "北辰电力工作室", thumbnail: "", version: "1.4.0", installed: true, hasUpdate: true, isFree: true,
                  priceGold: 0, downloadCount: 18342, rating: 4.8, updatedAt: "2025-06-02", installedAt: "2025-05-11 20:14",
                  localFolder: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods\\grid.substation-pack", localVersion: "1.3.2",
                  primaryText: "更新到 v1.4.0" },
                { id: 2102, displayName: "山地输电走廊", summary: "陡峭地形上的输电塔与走廊规划工具。",
                  author: "岭南电网爱好者", thumbnail: "", version: "2.0.1", installed: false, hasUpdate: false, isFree: false,
                  priceGold: 120, downloadCount: 5230, rating: 4.5, updatedAt: "2025-05-28", installedAt: "",
                  localFolder: "", localVersion: "", primaryText: "购买并安装" },
                { id: 2103, displayName: "城市负荷预测面板", summary: "按季节与气温预测负荷的游戏内面板。",
                  author: "调度小组", thumbnail: "", version: "0.9.3", installed: true, hasUpdate: false, isFree: true,
                  priceGold: 0, downloadCount: 912, rating: 4.1, updatedAt: "2025-04-17", installedAt: "2025-04-20 09:02",
                  localFolder: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods\\load.forecast", localVersion: "0.9.3",
                  primaryText: "重新安装" },
                { id: 2104, displayName: "夜间巡检任务包", summary: "",
                  author: "夜班电工", thumbnail: "", version: "1.0.0", installed: false, hasUpdate: false, isFree: true,
                  priceGold: 0, downloadCount: 77, rating: 3.9, updatedAt: "2025-03-01", installedAt: "",
                  localFolder: "", localVersion: "", primaryText: "下载并安装" },
                { id: 2105, displayName: "配电自动化终端", summary: "馈线自动化终端与通信装置。",
                  author: "北辰电力工作室", thumbnail: "", version: "1.1.0", installed: false, hasUpdate: false, isFree: true,
                  priceGold: 0, downloadCount: 310, rating: 4.0, updatedAt: "2025-02-11", installedAt: "",
                  localFolder: "", localVersion: "", primaryText: "下载并安装" }
            ]
        })
    }

    readonly property var host: scene.Window.window
    onHostChanged: {
        if (!host)
            return
        if (show === "details")
            page.showModDetails(launcher.workshopItems[0])
        else if (show === "purchase")
            page.requestInstall(launcher.workshopItems[1])
    }

    LauncherWorkshopPage {
        id: page
        anchors.fill: parent
    }
}
