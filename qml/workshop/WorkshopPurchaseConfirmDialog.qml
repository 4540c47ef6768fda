pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

import "PlayerCentreFormat.js" as Format

// States the name and price of a paid mod and the gold balance before its
// download starts, with what the balance lacks when it is short. It refuses
// nothing for the balance: a mod bought before is fetched again free of
// charge, and only the platform knows what the player owns. The price shown
// travels as the expected price, so a changed price is refused.
Dialog {
    id: dialog

    required property var workshopPage
    readonly property var mod: workshopPage.pendingPurchase || ({})
    // The price exactly as the catalogue gave it, decimals and all: shown,
    // compared with the balance and sent as the expected price.
    readonly property string price: Format.priceText(mod.priceGold)

    objectName: "launcherWorkshopPurchaseConfirm"
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(520, (parent ? parent.width : 568) - 48)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round(((parent ? parent.height : height) - height) / 2)

    background: Rectangle {
        color: AppTheme.surface
        radius: AppTheme.radiusLarge
        border.width: 1
        border.color: AppTheme.border
    }

    header: PopupDialogHeader {
        titleText: "确认付费下载"
        onCloseRequested: dialog.close()
    }

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "purchaseConfirmText"
            width: parent.width
            text: I18n.tf("下载「%1」", dialog.mod.displayName || "")
                  + "\n\n" + I18n.tf("价格：%1 金币", Format.grouped(dialog.price))
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
            wrapMode: Text.Wrap
        }

        // A copy already installed was bought before and is not charged again;
        // for any other the line names the shortfall, if any.
        PurchaseBalance {
            id: balance
            width: parent.width
            price: dialog.mod.installed === true ? "0" : dialog.price
            balanceText: launcher.rechargeGoldBalance
        }

        UiButton {
            objectName: "purchaseConfirmRecharge"
            compact: true
            variant: "secondary"
            text: "前往充值"
            visible: !balance.affordable
            onClicked: launcher.openRechargePage()
        }

        Text {
            width: parent.width
            text: I18n.t("已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。")
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
            wrapMode: Text.Wrap
        }
    }

    footer: UiDialogFooter {
        primaryText: "确认下载"
        primaryEnabled: !launcher.workshopBusy
    }

    onAccepted: workshopPage.install(mod.id, price)
}
