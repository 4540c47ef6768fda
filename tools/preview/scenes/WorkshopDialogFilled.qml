import QtQuick
import KestrafenLauncher

// The workshop dialog with three mods and a failed purchase, for review:
//   tarsenn-preview tools/preview/scenes/WorkshopDialogFilled.qml --fill --size 1280x800 --out dialog.png
Item {
    id: scene
    implicitWidth: 1280
    implicitHeight: 800

    Component.onCompleted: {
        fakeHarness.setCreatorAccess(false, "⏳ 创作者申请审核中，通过后可上传 Mod")
        fakeHarness.setLauncherState({
            workshopVisible: true,
            workshopNeedsRecharge: true,
            workshopStatus: "金币不足，可点击充值后重试",
            modsInstallPath: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods",
            workshopItems: [
                { id: 2101, displayName: "220kV 变电站扩展包", summary: "新增两种主变压器、GIS 间隔与配套的继电保护屏，适合大型城区电网。",
                  author: "北辰电力工作室", thumbnail: "", version: "1.4.0", installed: true, hasUpdate: true, isFree: true,
                  priceGold: 0, installedAt: "2025-05-11 20:14", localVersion: "1.3.2",
                  localFolder: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods\\grid.substation-pack",
                  primaryText: "更新到 v1.4.0" },
                { id: 2102, displayName: "山地输电走廊", summary: "陡峭地形上的输电塔与走廊规划工具。",
                  author: "岭南电网爱好者", thumbnail: "", version: "2.0.1", installed: false, hasUpdate: false, isFree: false,
                  priceGold: 120, installedAt: "", localVersion: "", localFolder: "", primaryText: "购买并安装" },
                { id: 0, displayName: "本地测试包", summary: "", author: "我", thumbnail: "", version: "",
                  installed: true, hasUpdate: false, isFree: true, priceGold: 0, installedAt: "2025-06-01 08:00",
                  localVersion: "0.1.0", localFolder: "C:\\Games\\Kestrafen\\PowerKestrafenData\\Mods\\local.test",
                  primaryText: "打开目录" }
            ]
        })
    }

    WorkshopDialog {
        hostWindow: scene
    }
}
