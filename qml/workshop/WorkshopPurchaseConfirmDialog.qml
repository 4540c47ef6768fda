pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// States the name and price of a paid mod before its download starts; the
// price shown travels as the expected price, so a changed price is refused.
Dialog {
    id: dialog

    required property var workshopPage
    readonly property var mod: workshopPage.pendingPurchase || ({})
    readonly property int price: {
        const number = Number(mod.priceGold)
        return (mod.priceGold === undefined || mod.priceGold === null || mod.priceGold === "" || isNaN(number))
               ? 0 : number
    }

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

    contentItem: Text {
        objectName: "purchaseConfirmText"
        text: I18n.tf("下载「%1」", dialog.mod.displayName || "")
              + "\n\n" + I18n.t("价格：") + dialog.price + " " + I18n.t("金币")
              + "\n\n" + I18n.t("已购买的内容重复下载不再次扣费；价格发生变化时需刷新并重新确认。")
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(12)
        wrapMode: Text.Wrap
    }

    footer: UiDialogFooter {
        primaryText: "确认下载"
        primaryEnabled: !launcher.workshopBusy
    }

    onAccepted: launcher.installWorkshopMod(mod.id, price)
}
