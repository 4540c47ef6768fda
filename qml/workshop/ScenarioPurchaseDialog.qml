pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Confirms buying a scenario's authorization at the price captured when it
// opened. The purchase goes ahead only while the live detail still offers the
// same scenario, price, revision and currency.
Dialog {
    id: dialog

    required property var levelsPage
    readonly property var service: dialog.levelsPage.service
    readonly property bool confirmable: dialog.levelsPage.canBuy
        && dialog.levelsPage.purchaseLevelId === Number(dialog.service.selectedId)
        && dialog.levelsPage.purchasePrice === dialog.levelsPage.priceFor(dialog.levelsPage.level, dialog.levelsPage.purchaseCurrency)
        && dialog.levelsPage.purchaseRevision === dialog.levelsPage.numberOf(dialog.levelsPage.level.communityRevision)
        && dialog.levelsPage.currencyAllowed(dialog.levelsPage.purchaseCurrency)
        && balance.affordable
    // The balance the scenario's detail reports for the viewer, else the
    // launcher's own.
    readonly property var balanceText: {
        const level = dialog.levelsPage.level || {}
        if (dialog.levelsPage.purchaseCurrency === "grid_voucher")
            return "viewerGridVoucherBalance" in level ? level.viewerGridVoucherBalance : launcher.gridVoucherBalance
        return "viewerGoldBalance" in level ? level.viewerGoldBalance : launcher.rechargeGoldBalance
    }

    objectName: "authorizedLevelPurchaseConfirm"
    parent: Overlay.overlay
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    width: AppTheme.dialogWidth(parent ? parent.width : 1200, 540)
    x: Math.round(((parent ? parent.width : 1200) - width) / 2)
    y: Math.round(((parent ? parent.height : 860) - height) / 2)
    Overlay.modal: Rectangle { color: AppTheme.overlay }

    // A price the balance cannot cover is refused here, before anything is sent.
    onAccepted: {
        if (dialog.confirmable)
            dialog.service.purchase(dialog.levelsPage.purchaseCurrency, dialog.levelsPage.purchasePrice)
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "▤"
        titleText: "确认购买关卡授权"
        onCloseRequested: dialog.close()
    }

    footer: UiDialogFooter {
        objectName: "authorizedLevelPurchaseFooter"
        primaryText: "确认购买"
        primaryEnabled: dialog.confirmable
    }

    contentItem: ColumnLayout {
        spacing: 16

        ScenarioBodyText {
            objectName: "authorizedLevelPurchaseName"
            Layout.fillWidth: true
            text: "「" + dialog.levelsPage.purchaseName + "」"
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(17)
            font.bold: true
        }
        ScenarioBodyText {
            objectName: "authorizedLevelPurchasePrice"
            Layout.fillWidth: true
            text: I18n.tf("本次支付：%1 %2", String(dialog.levelsPage.purchasePrice),
                          dialog.levelsPage.currencyLabel(dialog.levelsPage.purchaseCurrency))
            color: AppTheme.warning
            font.pixelSize: AppTheme.fs(16)
        }
        PurchaseBalance {
            id: balance
            Layout.fillWidth: true
            price: dialog.levelsPage.purchasePrice
            balanceText: dialog.balanceText
            currencyName: dialog.levelsPage.purchaseCurrency === "grid_voucher" ? "电网券" : "金币"
        }
        UiButton {
            objectName: "authorizedLevelPurchaseRecharge"
            compact: true
            variant: "secondary"
            text: "前往充值"
            visible: !balance.affordable && dialog.levelsPage.purchaseCurrency !== "grid_voucher"
            onClicked: launcher.openRechargePage()
        }
        ScenarioBodyText {
            Layout.fillWidth: true
            text: I18n.t("确认后将从账户余额扣除对应金额，并为当前账号开通该关卡授权。")
        }
        ScenarioBodyText {
            Layout.fillWidth: true
            text: I18n.t("价格变化时需刷新并重新确认，已购买的关卡不会重复扣费。")
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(10)
        }
    }
}
