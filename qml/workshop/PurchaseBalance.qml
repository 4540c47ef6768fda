import QtQuick

import "PlayerCentreFormat.js" as Format

// The balance a purchase is paid from, shown beside its price in a
// confirmation, and whether it covers the price. A balance the launcher does
// not know yet refuses nothing: the platform decides then.
Text {
    id: line

    // The price in the currency below.
    property real price: 0
    // The balance as the platform gave it; empty while not known.
    property var balanceText: ""
    // The currency's name, a launcher text ("金币", "电网券").
    property string currencyName: "金币"

    readonly property string balanceValue: balanceText === undefined || balanceText === null ? ""
                                                                                            : String(balanceText).trim()
    readonly property bool known: balanceValue.length > 0 && isFinite(Number(balanceValue))
    readonly property real balance: known ? Number(balanceValue) : 0
    readonly property bool affordable: !known || balance >= price

    objectName: "purchaseBalance"
    text: !known ? I18n.tf("账户余额：%1", "—")
                 : affordable ? I18n.tf("账户余额：%1 %2", Format.grouped(balanceValue), I18n.t(currencyName))
                              : I18n.tf("余额不足：需要 %1 %3，账户余额 %2 %3", Format.grouped(price),
                                        Format.grouped(balanceValue), I18n.t(currencyName))
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: affordable ? AppTheme.textSecondary : AppTheme.danger
    font.pixelSize: AppTheme.fs(12)
    font.bold: !affordable
}
