import QtQuick
import KestrafenLauncher

// The community scenarios page with a filled list, for review. The page lays
// out at 1290 x 900 and is drawn at two thirds; --set 'show="details"',
// 'show="discussion"' (scrolled down) or 'show="purchase"' opens the details
// dialog (and the confirmation) over it:
//   tarsenn-preview tools/preview/scenes/ScenariosPage.qml --set 'show="discussion"' --delay 400 --size 1280x860 --out levels.png
Rectangle {
    id: scene
    implicitWidth: 860
    implicitHeight: 600
    color: AppTheme.background

    property string show: ""

    // The details dialog scrolled down to its access panel and comments.
    function scrollToDiscussion() {
        let view = page.commentInput.parent
        while (view && view.contentY === undefined)
            view = view.parent
        if (view)
            view.contentY = 540
    }

    Component.onCompleted: {
        fakeHarness.setLauncherState({ loggedIn: true })
        const comments = [
            { authorDisplay: "夜班值长", createdAt: "2025-04-14T09:02:00+08:00", content: "第二条线路的故障点藏得很深，建议先看录波。",
              replies: [{ authorDisplay: "海风调度员", content: "提示在变电站二楼的保护室里。" }] },
            { authorDisplay: "新手电工", createdAt: "2025-04-13T22:40:00+08:00", content: "第一次玩到天亮前恢复供电，太紧张了！" }
        ]
        const detail = { id: 501, displayName: "台风夜抢修", missionTitle: "风暴抢修", sceneName: "沿海新区变电站",
                         accountDisplayName: "海风调度员", roleDisplayName: "认证创作者", likeCount: 41, commentCount: 2,
                         downloadPriceGold: 120, downloadPriceVoucher: 6, availablePaymentCurrencies: ["gold", "grid_voucher"],
                         canPurchase: true, purchasedByMe: false, communityRevision: 3, viewerGoldBalance: 800,
                         viewerGridVoucherBalance: 12 }
        fakeHarness.setLevelsState({
            ready: true, total: 5, page: 1, totalPages: 1, missionType: "local", selectedId: 501,
            facets: [{ missionType: "local", missionKey: "storm-restore", missionTitle: "风暴抢修" }],
            message: "", detail: detail, comments: comments,
            items: [
                { id: 501, displayName: "台风夜抢修", missionTitle: "风暴抢修", sceneName: "沿海新区变电站",
                  description: "台风过境，三条 10kV 线路相继跳闸。在天亮前恢复医院和水厂的供电。", accountDisplayName: "海风调度员",
                  likeCount: 41, commentCount: 2, downloadPriceGold: 120, downloadPriceVoucher: 6,
                  availablePaymentCurrencies: ["gold", "grid_voucher"] },
                { id: 502, displayName: "春检第一天", missionTitle: "例行巡检", accountDisplayName: "老杨", likeCount: 18,
                  commentCount: 0, entitled: true },
                { id: 503, displayName: "", missionTitle: "负荷转移", sceneName: "城西站", accountDisplayName: "",
                  likeCount: 3, commentCount: 1, purchasedByMe: true, downloadPriceGold: 60 },
                { id: 504, displayName: "封存的试验站", description: "作者暂未开放", allowDownload: false, likeCount: 0,
                  accountDisplayName: "试验组" }
            ]
        })
        if (scene.show === "details" || scene.show === "discussion" || scene.show === "purchase")
            page.showLevel({ id: 501 })
        if (scene.show === "discussion")
            scrollTimer.start()
        if (scene.show === "purchase")
            Qt.callLater(() => page.showPurchase("gold"))
    }

    Timer {
        id: scrollTimer
        interval: 100
        onTriggered: scene.scrollToDiscussion()
    }

    LauncherLevelsPage {
        id: page
        width: 1290
        height: 900
        scale: 2 / 3
        transformOrigin: Item.TopLeft
    }
}
