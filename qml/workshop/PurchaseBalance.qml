import QtQuick

import "PlayerCentreFormat.js" as Format

// The balance a purchase is paid from, shown beside its price in a
// confirmation, and whether it covers the price. A balance the launcher does
// not know yet refuses nothing: the platform decides then.
Text {
    id: line

    // The price in the currency below: an amount text as the platform gave
    // it, or a number.
    property var price: 0
    // The balance as the platform gave it; empty while not known.
    property var balanceText: ""
    // The currency's name, a launcher text ("金币", "电网券").
    property string currencyName: "金币"

    readonly property string balanceValue: balanceText === undefined || balanceText === null ? ""
                                                                                            : String(balanceText).trim()
    readonly property string priceValue: Format.priceText(price)
    readonly property bool known: Format.amountText(balanceValue) !== ""
    // Compared digit by digit: 0.3 against 0.1 + 0.2 is never a matter of
    // floating-point luck.
    readonly property bool affordable: !known || Format.compareAmounts(balanceValue, priceValue) >= 0

    objectName: "purchaseBalance"
    text: !known ? I18n.tf("账户余额：%1", "—")
                 : affordable ? I18n.tf("账户余额：%1 %2", Format.grouped(balanceValue), I18n.t(currencyName))
                              : I18n.tf("余额不足：需要 %1 %3，账户余额 %2 %3", Format.grouped(priceValue),
                                        Format.grouped(balanceValue), I18n.t(currencyName))
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: affordable ? AppTheme.textSecondary : AppTheme.danger
    font.pixelSize: AppTheme.fs(12)
    font.bold: !affordable
}
