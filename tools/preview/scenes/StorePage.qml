import QtQuick
import KestrafenLauncher

// The store page with a catalogue page, one pack selected and an order
// waiting for payment, for review. The page lays out at 1290 x 900 and is
// drawn at two thirds.
Rectangle {
    id: scene
    implicitWidth: 860
    implicitHeight: 600
    color: AppTheme.background

    Component.onCompleted: {
        fakeHarness.setLauncherState({ loggedIn: true })
        fakeHarness.setDlcState({
            busy: false, page: 1, totalPages: 2, pendingOrder: "DLC20250418001",
            message: "请前往收银台付款，完成后点击查询订单；不要重复支付",
            items: [
                { id: 11, title: "新手变电站合集", description: "三座小型变电站和配套教学关卡，免费领取。", covers: [],
                  version: "1.0.2", localVersion: "1.0.2", priceGold: 0, priceMinor: 0, owned: true },
                { id: 12, title: "特高压走廊", description: "±800kV 直流输电走廊与两座换流站。", covers: [], version: "2.1.0",
                  localVersion: "", priceGold: 680, priceMinor: 0, owned: false },
                { id: 13, title: "城市配网扩展", description: "新增配电网设备与老城区改造任务。", covers: [], version: "1.2.0",
                  localVersion: "", priceGold: 300, priceMinor: 1990, owned: false, manifestHash: "abc" }
            ]
        })
        page.select(page.service.items[2])
    }

    LauncherDlcPage {
        id: page
        width: 1290
        height: 900
        scale: 2 / 3
        transformOrigin: Item.TopLeft
    }
}
