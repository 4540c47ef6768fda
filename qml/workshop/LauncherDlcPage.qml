pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The store for downloadable content: the catalogue one server page at a
// time, one pack's details, claims and purchases after a confirmation, the
// order waiting for an external checkout, and download or reinstall of owned
// packs. Everything but the selection and the payment being confirmed is
// launcher.dlc's.
Item {
    id: page

    objectName: "launcherDlcPage"

    readonly property var service: launcher.dlc
    property var selected: ({})
    property string paymentMethod: ""
    property real paymentAmount: 0

    readonly property bool hasSelection: !!page.selected && page.selected.id !== undefined && page.selected.id !== 0
        && page.selected.id !== null && page.selected.id !== ""

    component Panel: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border
    }

    function select(item) {
        page.selected = item
        covers.currentIndex = 0
    }

    function confirm(method, amount) {
        page.paymentMethod = method
        page.paymentAmount = amount
        confirmation.open()
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function priceText(item) {
        if (item.owned === true)
            return I18n.t("已拥有")
        if (item.priceGold === 0 && item.priceMinor === 0)
            return I18n.t("免费")
        const gold = item.priceGold > 0 ? I18n.tf("%1 金币", item.priceGold) : ""
        const cash = item.priceMinor > 0 ? "  ¥" + (item.priceMinor / 100).toFixed(2) : ""
        return gold + cash
    }

    function downloadText(item) {
        const local = page.textOf(item.localVersion)
        if (local === "")
            return "下载安装 DLC"
        return local === page.textOf(item.version) ? "重新安装 DLC" : "更新 DLC"
    }

    function confirmationText() {
        let amountLine
        if (page.paymentMethod === "free")
            amountLine = I18n.t("免费领取到当前账号")
        else if (page.paymentMethod === "gold")
            amountLine = I18n.tf("价格：%1 金币", page.paymentAmount)
        else
            amountLine = I18n.tf("价格：%1", "¥" + (page.paymentAmount / 100).toFixed(2))
        return page.textOf(page.selected.title) + "\n\n" + amountLine + "\n\n"
            + I18n.t("授权属于当前登录账号，购买后可在我的 DLC 中下载。")
    }

    // Keeps the detail panel on the newest copy of the selected pack, and
    // drops the selection when the pack is not on the loaded page.
    Connections {
        target: page.service
        function onChanged() {
            const items = page.service.items || []
            for (let i = 0; i < items.length; ++i) {
                if (items[i].id === page.selected.id) {
                    page.selected = items[i]
                    return
                }
            }
            page.selected = {}
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Panel {
            Layout.fillWidth: true
            Layout.preferredHeight: 94

            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("DLC 商城")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(26)
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("官方扩展 · 账号授权 · 安全安装")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(11)
                        elide: Text.ElideRight
                    }
                }
                UiButton {
                    objectName: "dlcIntroductionButton"
                    Layout.maximumWidth: 180
                    compact: true
                    variant: "secondary"
                    text: "官网介绍"
                    onClicked: launcher.openExternalUrl(launcher.dlcIntroductionUrl)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            UiButton {
                objectName: "allDlcFilter"
                compact: true
                text: "全部 DLC"
                variant: page.service.ownedOnly ? "secondary" : "primary"
                enabled: !page.service.busy
                onClicked: {
                    page.selected = {}
                    page.service.setOwnedOnly(false)
                }
            }
            UiButton {
                objectName: "ownedDlcFilter"
                compact: true
                text: "我的 DLC"
                variant: page.service.ownedOnly ? "primary" : "secondary"
                enabled: !page.service.busy
                onClicked: {
                    page.selected = {}
                    page.service.setOwnedOnly(true)
                }
            }
            Item { Layout.fillWidth: true }
            UiButton {
                objectName: "dlcRefresh"
                compact: true
                variant: "secondary"
                text: "刷新"
                enabled: !page.service.busy
                onClicked: page.service.refresh()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            Panel {
                Layout.fillWidth: true
                Layout.fillHeight: true

                GridView {
                    id: catalog
                    objectName: "dlcCatalog"
                    anchors.fill: parent
                    anchors.margins: 10
                    clip: true
                    model: page.service.items
                    cellWidth: width >= 580 ? width / 2 : width
                    cellHeight: 230
                    ScrollBar.vertical: UiScrollBar {}

                    delegate: StoreTile {
                        id: tile
                        width: catalog.cellWidth
                        height: catalog.cellHeight
                        selectedId: page.selected.id
                        priceText: page.priceText(tile.modelData)
                        onActivated: function(item) { page.select(item) }
                    }
                }

                Text {
                    objectName: "dlcCatalogEmpty"
                    anchors.centerIn: catalog
                    visible: catalog.count === 0
                    text: I18n.t(page.service.busy ? "正在读取 DLC…" : "暂无 DLC，敬请期待")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(13)
                }
            }

            Panel {
                Layout.preferredWidth: 330
                Layout.minimumWidth: 300
                Layout.fillHeight: true

                Flickable {
                    id: detailArea
                    anchors.fill: parent
                    anchors.margins: 16
                    clip: true
                    contentWidth: width
                    contentHeight: detailColumn.implicitHeight
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    ColumnLayout {
                        id: detailColumn
                        width: detailArea.width
                        spacing: 12

                        Text {
                            objectName: "dlcDetailTitle"
                            Layout.fillWidth: true
                            text: page.textOf(page.selected.title) !== "" ? page.textOf(page.selected.title)
                                                                          : I18n.t("选择 DLC 查看详情")
                            textFormat: Text.PlainText
                            color: AppTheme.text
                            font.pixelSize: AppTheme.fs(19)
                            font.bold: true
                            wrapMode: Text.Wrap
                        }

                        SwipeView {
                            id: covers
                            objectName: "dlcCovers"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 168
                            clip: true
                            visible: covers.count > 0
                            onCurrentIndexChanged: coverDots.currentIndex = covers.currentIndex

                            Repeater {
                                model: page.selected.covers || []
                                delegate: Item {
                                    id: coverPage
                                    required property var modelData
                                    readonly property string address: page.textOf(coverPage.modelData)
                                    Image {
                                        anchors.fill: parent
                                        fillMode: Image.PreserveAspectFit
                                        asynchronous: true
                                        source: coverPage.address.startsWith("https://") ? coverPage.address : ""
                                    }
                                }
                            }
                        }

                        PageIndicator {
                            id: coverDots
                            objectName: "dlcCoverDots"
                            Layout.alignment: Qt.AlignHCenter
                            visible: covers.count > 1
                            count: covers.count
                            interactive: true
                            onCurrentIndexChanged: covers.setCurrentIndex(coverDots.currentIndex)
                        }

                        Text {
                            objectName: "dlcDetailDescription"
                            Layout.fillWidth: true
                            text: page.textOf(page.selected.description) !== "" ? page.textOf(page.selected.description)
                                : I18n.t("DLC 与 MOD 独立管理，所有内容均由平台确认授权后下载。")
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(11)
                            wrapMode: Text.Wrap
                        }

                        UiButton {
                            objectName: "dlcDownloadButton"
                            Layout.fillWidth: true
                            visible: page.selected.owned === true
                            text: page.downloadText(page.selected)
                            enabled: !page.service.busy
                            onClicked: page.service.download(Number(page.selected.id) || 0)
                        }
                        UiButton {
                            objectName: "dlcClaimButton"
                            Layout.fillWidth: true
                            visible: page.hasSelection && page.selected.owned !== true
                                && page.selected.priceGold === 0 && page.selected.priceMinor === 0
                            text: "免费领取"
                            enabled: !page.service.busy
                            onClicked: page.confirm("free", 0)
                        }
                        UiButton {
                            objectName: "dlcGoldButton"
                            Layout.fillWidth: true
                            visible: page.hasSelection && page.selected.owned !== true && page.selected.priceGold > 0
                            text: I18n.tf("金币购买 · %1", page.textOf(page.selected.priceGold))
                            enabled: !page.service.busy
                            onClicked: page.confirm("gold", page.selected.priceGold)
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: page.hasSelection && page.selected.owned !== true && page.selected.priceMinor > 0
                            spacing: 8
                            UiButton {
                                objectName: "dlcAlipayButton"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                compact: true
                                text: "支付宝"
                                enabled: !page.service.busy
                                onClicked: page.confirm("alipay", page.selected.priceMinor)
                            }
                            UiButton {
                                objectName: "dlcWechatButton"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                compact: true
                                text: "微信支付"
                                enabled: !page.service.busy
                                onClicked: page.confirm("wechat", page.selected.priceMinor)
                            }
                        }
                        UiButton {
                            objectName: "dlcOpenPaymentButton"
                            Layout.fillWidth: true
                            visible: page.service.pendingOrder !== ""
                            text: "打开收银台"
                            enabled: !page.service.busy
                            onClicked: page.service.openPayment()
                        }
                        UiButton {
                            objectName: "dlcCheckOrderButton"
                            Layout.fillWidth: true
                            visible: page.service.pendingOrder !== ""
                            text: "查询订单"
                            enabled: !page.service.busy
                            onClicked: page.service.checkOrder()
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Text {
                objectName: "dlcMessage"
                Layout.fillWidth: true
                text: I18n.t(page.service.message)
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(10)
                wrapMode: Text.Wrap
            }
            UiButton {
                objectName: "dlcPreviousPage"
                compact: true
                variant: "secondary"
                text: "上一页"
                enabled: !page.service.busy && page.service.page > 1
                onClicked: page.service.loadPage(page.service.page - 1)
            }
            Text {
                objectName: "dlcPageCounter"
                text: page.service.page + " / " + page.service.totalPages
                textFormat: Text.PlainText
                color: AppTheme.textMuted
            }
            UiButton {
                objectName: "dlcNextPage"
                compact: true
                variant: "secondary"
                text: "下一页"
                enabled: !page.service.busy && page.service.page < page.service.totalPages
                onClicked: page.service.loadPage(page.service.page + 1)
            }
        }

        UiProgressBar {
            objectName: "dlcProgress"
            Layout.fillWidth: true
            from: 0
            to: 100
            value: page.service.progress
            visible: page.service.busy
        }
    }

    Dialog {
        id: confirmation
        objectName: "dlcPurchaseConfirmation"
        modal: true
        width: Math.min(460, page.width - 40)
        height: Math.min(320, page.height - 24)
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        title: I18n.t("确认 DLC 购买")
        // Gold the balance cannot cover is refused here, before anything is sent.
        onAccepted: {
            if (dlcBalance.affordable)
                page.service.purchase(Number(page.selected.id) || 0, page.paymentMethod, page.paymentAmount,
                                      page.textOf(page.selected.manifestHash))
        }

        footer: UiDialogFooter {
            primaryEnabled: dlcBalance.affordable
        }

        contentItem: Column {
            spacing: 12

            Text {
                objectName: "dlcConfirmationText"
                width: parent.width
                text: page.confirmationText()
                textFormat: Text.PlainText
                color: AppTheme.text
                wrapMode: Text.Wrap
            }

            // Only gold is paid from the launcher's balance.
            PurchaseBalance {
                id: dlcBalance
                width: parent.width
                visible: page.paymentMethod === "gold"
                price: page.paymentMethod === "gold" ? page.paymentAmount : 0
                balanceText: page.paymentMethod === "gold" ? launcher.rechargeGoldBalance : ""
            }

            UiButton {
                objectName: "dlcConfirmationRecharge"
                compact: true
                variant: "secondary"
                text: "前往充值"
                visible: !dlcBalance.affordable
                onClicked: launcher.openRechargePage()
            }
        }
    }

    // The pack chosen and where the lists were scrolled to, kept for the page
    // made anew; a kept pack no longer on the loaded page is let go as above.
    readonly property KeptView keptView: KeptView {
        key: "dlc.view"
        target: page
        names: ["selected"]
    }
    KeptScroll {
        key: "dlc.catalog.scroll"
        flickable: catalog
        scope: [page.service.ownedOnly, page.service.page]
    }
    KeptScroll {
        key: "dlc.detail.scroll"
        flickable: detailArea
    }
}
