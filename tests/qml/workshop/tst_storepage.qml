import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The store page: tile prices and versions, which purchase and install
// buttons a pack offers, the confirmation and the call it leads to, the
// selection kept across reloads, and the pager, filters and pending order.
Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: pageComponent
        LauncherDlcPage { width: root.width; height: root.height }
    }

    function pack(fields) {
        const entry = { id: 11, title: "城市配网扩展", description: "新增配电网设备", covers: [], priceGold: 300,
                        priceMinor: 1990, owned: false, version: "1.2.0", localVersion: "", manifestHash: "abc123",
                        packId: "city-grid" }
        for (const key in fields)
            entry[key] = fields[key]
        return entry
    }

    TestCase {
        name: "LauncherDlcPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setLauncherState({ loggedIn: true })
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
        }

        function openPage(state) {
            if (state !== undefined)
                fakeHarness.setDlcState(state)
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page, eventWaitMs)
            fakeHarness.clearRecords()
            return page
        }

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no item named " + name)
            return found
        }

        function tiles(page) {
            const grid = child(page, "dlcCatalog")
            grid.forceLayout()
            const found = []
            const kids = grid.contentItem.children
            for (let i = 0; i < kids.length; ++i) {
                if (kids[i].modelData !== undefined)
                    found.push(kids[i])
            }
            return found.sort((a, b) => (a.y - b.y) || (a.x - b.x))
        }

        function test_tilePriceText_data() {
            return [
                { tag: "owned", item: { owned: true }, text: "已拥有" },
                { tag: "free", item: { priceGold: 0, priceMinor: 0 }, text: "免费" },
                { tag: "gold only", item: { priceMinor: 0 }, text: "300 金币" },
                { tag: "cash only", item: { priceGold: 0 }, text: "  ¥19.90" },
                { tag: "both", item: {}, text: "300 金币  ¥19.90" },
                { tag: "five fen", item: { priceGold: 0, priceMinor: 5 }, text: "  ¥0.05" },
                { tag: "missing and negative", item: { priceGold: -1, priceMinor: undefined }, text: "" }
            ]
        }
        function test_tilePriceText(data) {
            const page = openPage({ items: [pack(data.item)] })
            compare(child(tiles(page)[0], "dlcTilePrice").text, data.text)
        }

        function test_tileVersionAndCover_data() {
            return [
                { tag: "not installed, no cover", item: {}, version: "v1.2.0", placeholder: true, source: "" },
                { tag: "installed", item: { localVersion: "1.1.0" }, version: "v1.2.0 · 已安装 v1.1.0", placeholder: true,
                  source: "" },
                { tag: "https cover", item: { covers: ["https://cdn.example/c.png"] }, version: "v1.2.0", placeholder: false,
                  source: "https://cdn.example/c.png" },
                { tag: "plain box for http", item: { covers: ["http://cdn.example/c.png"] }, version: "v1.2.0",
                  placeholder: false, source: "" }
            ]
        }
        function test_tileVersionAndCover(data) {
            const page = openPage({ items: [pack(data.item)] })
            const tile = tiles(page)[0]
            compare(child(tile, "dlcTileVersion").text, data.version)
            compare(child(tile, "dlcTilePlaceholder").visible, data.placeholder)
            compare(child(tile, "dlcTileCover").source.toString(), data.source)
        }

        function test_emptyCatalogueText() {
            const page = openPage({ items: [], busy: true })
            const empty = child(page, "dlcCatalogEmpty")
            compare(empty.text, "正在读取 DLC…")
            fakeHarness.setDlcState({ busy: false })
            compare(empty.text, "暂无 DLC，敬请期待")
            fakeHarness.setDlcState({ items: [pack({})], busy: true })
            tryVerify(() => !empty.visible, eventWaitMs)
        }

        function test_columnRule_data() {
            return [
                { tag: "580", width: 580, cellWidth: 290 },
                { tag: "579", width: 579, cellWidth: 579 }
            ]
        }
        function test_columnRule(data) {
            const page = openPage({ items: [pack({})] })
            const grid = child(page, "dlcCatalog")
            grid.anchors.fill = undefined
            grid.width = data.width
            compare(grid.cellWidth, data.cellWidth)
            compare(grid.cellHeight, 230)
        }

        function test_detailButtonsByPack_data() {
            return [
                { tag: "owned", item: { owned: true }, visible: ["dlcDownloadButton"] },
                { tag: "free", item: { priceGold: 0, priceMinor: 0 }, visible: ["dlcClaimButton"] },
                { tag: "gold zero, cash missing", item: { priceGold: 0, priceMinor: undefined }, visible: [] },
                { tag: "both prices", item: {}, visible: ["dlcGoldButton", "dlcAlipayButton", "dlcWechatButton"] },
                { tag: "cash only", item: { priceGold: 0 }, visible: ["dlcAlipayButton", "dlcWechatButton"] }
            ]
        }
        function test_detailButtonsByPack(data) {
            const page = openPage({ items: [pack(data.item)] })
            page.select(page.service.items[0])
            for (const name of ["dlcDownloadButton", "dlcClaimButton", "dlcGoldButton", "dlcAlipayButton", "dlcWechatButton",
                                "dlcOpenPaymentButton", "dlcCheckOrderButton"])
                compare(child(page, name).visible, data.visible.indexOf(name) >= 0, name)
        }

        function test_downloadButtonText_data() {
            return [
                { tag: "not installed", local: "", text: "下载安装 DLC", id: 11, call: "dlc.download:11" },
                { tag: "same version", local: "1.2.0", text: "重新安装 DLC", id: 11, call: "dlc.download:11" },
                { tag: "differs only in form", local: "1.2", text: "更新 DLC", id: 11, call: "dlc.download:11" },
                { tag: "id beyond 32 bits", local: "", text: "下载安装 DLC", id: 4294967297,
                  call: "dlc.download:4294967297" }
            ]
        }
        function test_downloadButtonText(data) {
            const page = openPage({ items: [pack({ owned: true, localVersion: data.local, id: data.id })] })
            page.select(page.service.items[0])
            const button = child(page, "dlcDownloadButton")
            compare(button.text, data.text)
            waitForRendering(page, eventWaitMs)
            mouseClick(button)
            compare(fakeHarness.launcherCalls(), [data.call])
        }

        function test_confirmationLeadsToThePurchase_data() {
            return [
                { tag: "claim", item: { priceGold: 0, priceMinor: 0 }, button: "dlcClaimButton", line: "免费领取到当前账号",
                  call: "dlc.purchase:11|free|0|abc123" },
                { tag: "gold", item: {}, button: "dlcGoldButton", line: "价格：300 金币", call: "dlc.purchase:11|gold|300|abc123" },
                { tag: "alipay", item: {}, button: "dlcAlipayButton", line: "价格：¥19.90", call: "dlc.purchase:11|alipay|1990|abc123" },
                { tag: "wechat", item: {}, button: "dlcWechatButton", line: "价格：¥19.90", call: "dlc.purchase:11|wechat|1990|abc123" },
                // The selected pack's id as sent, never cut to 32 bits.
                { tag: "id beyond 32 bits", item: { id: 4294967297, priceGold: 0, priceMinor: 0 }, button: "dlcClaimButton",
                  line: "免费领取到当前账号", call: "dlc.purchase:4294967297|free|0|abc123" }
            ]
        }
        function test_confirmationLeadsToThePurchase(data) {
            fakeHarness.setLauncherValue("rechargeGoldBalance", "800")
            const page = openPage({ items: [pack(data.item)] })
            page.select(page.service.items[0])
            waitForRendering(page, eventWaitMs)
            mouseClick(child(page, data.button))
            const dialog = child(page, "dlcPurchaseConfirmation")
            tryVerify(() => dialog.opened, eventWaitMs)
            compare(child(dialog.contentItem, "dlcConfirmationText").text,
                    "城市配网扩展\n\n" + data.line + "\n\n授权属于当前登录账号，购买后可在我的 DLC 中下载。")
            // Gold is weighed against the balance; other ways of paying are not.
            const balance = child(dialog.contentItem, "purchaseBalance")
            compare(balance.visible, data.tag === "gold")
            compare(fakeHarness.launcherCalls(), [])
            mouseClick(dialog.footer.primaryButton)
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [data.call])
        }

        // A pack costing 680 with 650 gold: the confirmation shows both and
        // refuses, before anything is sent.
        function test_goldTheBalanceCannotCoverIsRefused() {
            fakeHarness.setLauncherValue("rechargeGoldBalance", "650")
            const page = openPage({ items: [pack({ priceGold: 680 })] })
            page.select(page.service.items[0])
            waitForRendering(page, eventWaitMs)
            mouseClick(child(page, "dlcGoldButton"))
            const dialog = child(page, "dlcPurchaseConfirmation")
            tryVerify(() => dialog.opened, eventWaitMs)
            compare(child(dialog.contentItem, "purchaseBalance").text, "余额不足：需要 680 金币，账户余额 650 金币")
            verify(!dialog.footer.primaryButton.enabled)
            verify(child(dialog.contentItem, "dlcConfirmationRecharge").visible)
            dialog.accept()
            compare(fakeHarness.launcherCalls(), [])
            // Paying in cash is not weighed against gold.
            page.confirm("alipay", 1990)
            tryVerify(() => dialog.opened, eventWaitMs)
            verify(dialog.footer.primaryButton.enabled)
            verify(!child(dialog.contentItem, "dlcConfirmationRecharge").visible)
        }

        function test_cancellingTheConfirmationSendsNothing() {
            const page = openPage({ items: [pack({})] })
            page.select(page.service.items[0])
            page.confirm("gold", 300)
            const dialog = child(page, "dlcPurchaseConfirmation")
            tryVerify(() => dialog.opened, eventWaitMs)
            mouseClick(dialog.footer.secondaryButton)
            tryVerify(() => !dialog.visible, eventWaitMs)
            compare(fakeHarness.launcherCalls(), [])
        }

        function test_confirmationSizeFollowsThePage_data() {
            return [
                { tag: "roomy", width: 1200, height: 800, dialogWidth: 460, dialogHeight: 320 },
                { tag: "narrow and low", width: 480, height: 330, dialogWidth: 440, dialogHeight: 306 }
            ]
        }
        function test_confirmationSizeFollowsThePage(data) {
            const page = openPage({ items: [pack({})] })
            page.width = data.width
            page.height = data.height
            const dialog = child(page, "dlcPurchaseConfirmation")
            compare(dialog.width, data.dialogWidth)
            compare(dialog.height, data.dialogHeight)
        }

        function test_selectionFollowsReloads() {
            const page = openPage({ items: [pack({}), pack({ id: 12, title: "山区线路" })] })
            mouseClick(tiles(page)[1])
            compare(page.selected.id, 12)
            compare(child(page, "dlcDetailTitle").text, "山区线路")
            // A reload that carries the pack keeps it, with its newest fields.
            fakeHarness.setDlcState({ items: [pack({ id: 12, title: "山区线路", owned: true })] })
            compare(page.selected.owned, true)
            verify(child(page, "dlcDownloadButton").visible)
            // A page without it drops the selection.
            fakeHarness.setDlcState({ items: [pack({})] })
            compare(child(page, "dlcDetailTitle").text, "选择 DLC 查看详情")
            verify(!child(page, "dlcGoldButton").visible)
        }

        function test_filtersClearTheSelection_data() {
            return [
                { tag: "all", button: "allDlcFilter", call: "dlc.setOwnedOnly:false" },
                { tag: "owned", button: "ownedDlcFilter", call: "dlc.setOwnedOnly:true" }
            ]
        }
        function test_filtersClearTheSelection(data) {
            const page = openPage({ items: [pack({})] })
            page.select(page.service.items[0])
            waitForRendering(page, eventWaitMs)
            mouseClick(child(page, data.button))
            compare(fakeHarness.launcherCalls(), [data.call])
            compare(child(page, "dlcDetailTitle").text, "选择 DLC 查看详情")
        }

        function test_filterVariantsFollowOwnedOnly() {
            const page = openPage({ ownedOnly: true })
            compare(child(page, "allDlcFilter").variant, "secondary")
            compare(child(page, "ownedDlcFilter").variant, "primary")
            fakeHarness.setDlcState({ ownedOnly: false })
            compare(child(page, "allDlcFilter").variant, "primary")
            compare(child(page, "ownedDlcFilter").variant, "secondary")
        }

        function test_pager_data() {
            return [
                { tag: "first", page: 1, total: 3, previous: false, next: true, counter: "1 / 3" },
                { tag: "middle", page: 2, total: 5, previous: true, next: true, counter: "2 / 5" },
                { tag: "last", page: 3, total: 3, previous: true, next: false, counter: "3 / 3" },
                { tag: "single", page: 1, total: 1, previous: false, next: false, counter: "1 / 1" }
            ]
        }
        function test_pager(data) {
            const page = openPage({ page: data.page, totalPages: data.total })
            const previous = child(page, "dlcPreviousPage")
            const next = child(page, "dlcNextPage")
            compare(previous.enabled, data.previous)
            compare(next.enabled, data.next)
            compare(child(page, "dlcPageCounter").text, data.counter)
            if (data.previous)
                mouseClick(previous)
            if (data.next)
                mouseClick(next)
            const expected = []
            if (data.previous)
                expected.push("dlc.loadPage:" + (data.page - 1))
            if (data.next)
                expected.push("dlc.loadPage:" + (data.page + 1))
            compare(fakeHarness.launcherCalls(), expected)
        }

        function test_busyServiceDisablesEveryAction() {
            const page = openPage({ items: [pack({})], busy: true, progress: 42, page: 2, totalPages: 3,
                                    pendingOrder: "DLC0001" })
            page.select(page.service.items[0])
            for (const name of ["allDlcFilter", "ownedDlcFilter", "dlcRefresh", "dlcPreviousPage", "dlcNextPage",
                                "dlcGoldButton", "dlcAlipayButton", "dlcWechatButton", "dlcOpenPaymentButton",
                                "dlcCheckOrderButton"])
                verify(!child(page, name).enabled, name)
            const progress = child(page, "dlcProgress")
            verify(progress.visible)
            compare(progress.value, 42)
            fakeHarness.setDlcState({ busy: false })
            verify(!progress.visible)
        }

        function test_pendingOrderActionsShowWithoutSelection() {
            const page = openPage({ items: [], pendingOrder: "DLC0001", message: "请前往收银台付款，完成后点击查询订单；不要重复支付" })
            verify(child(page, "dlcOpenPaymentButton").visible)
            verify(child(page, "dlcCheckOrderButton").visible)
            compare(child(page, "dlcMessage").text, "请前往收银台付款，完成后点击查询订单；不要重复支付")
            mouseClick(child(page, "dlcOpenPaymentButton"))
            mouseClick(child(page, "dlcCheckOrderButton"))
            mouseClick(child(page, "dlcRefresh"))
            compare(fakeHarness.launcherCalls(), ["dlc.openPayment", "dlc.checkOrder", "dlc.refresh"])
        }

        function test_introductionOpensThePlatformPage() {
            const page = openPage({})
            mouseClick(child(page, "dlcIntroductionButton"))
            compare(fakeHarness.launcherCalls(), ["openExternalUrl:https://platform.example/powerkestrafen-dlc/"])
        }
    }
}
