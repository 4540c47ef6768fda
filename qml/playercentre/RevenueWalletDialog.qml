pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerTime.js" as ServerTime

// The revenue voucher ledger of the last 72 hours. Each opening loads a fresh
// first page; everything shown is the wallet service's state.
Dialog {
    id: dialog

    property var hostWindow: null
    property var wallet: launcher.revenueWallet

    readonly property bool stackedFigures: width < AppTheme.sz(650)

    function figure(text) {
        return dialog.wallet && text ? text : "—"
    }

    objectName: "revenueWalletDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: hostWindow ? Math.min(AppTheme.sz(880), hostWindow.width - 48) : 820
    height: hostWindow ? Math.min(AppTheme.sz(690), hostWindow.height - 48) : 620
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0

    onOpened: {
        if (dialog.wallet)
            dialog.wallet.refresh()
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }
    Overlay.modal: Rectangle { color: AppTheme.overlay }

    contentItem: ColumnLayout {
        spacing: 0

        PopupDialogHeader {
            Layout.fillWidth: true
            iconText: "◎"
            titleText: "云端收益券流水"
            subtitleText: "最近72小时已记录的真实收支"
            onCloseRequested: dialog.close()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 10

            GridLayout {
                objectName: "revenueWalletFigures"
                Layout.fillWidth: true
                columns: dialog.stackedFigures ? 1 : 3
                columnSpacing: 14

                Repeater {
                    model: [
                        { label: "云端收益券余额", key: "balance" },
                        { label: "窗口内收入", key: "income" },
                        { label: "窗口内支出", key: "expense" }
                    ]
                    delegate: ColumnLayout {
                        id: figureCell
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t(figureCell.modelData.label)
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            objectName: "revenueWalletFigure_" + figureCell.modelData.key
                            Layout.fillWidth: true
                            text: dialog.figure(dialog.wallet ? dialog.wallet[figureCell.modelData.key] : "")
                            textFormat: Text.PlainText
                            color: AppTheme.warning
                            font.pixelSize: AppTheme.fs(18)
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t("仅显示已记录流水，最长保留72小时；历史校准不计作收入或支出。")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "revenueWalletWindow"
                Layout.fillWidth: true
                visible: !!dialog.wallet && !!dialog.wallet.windowEnd
                // Every time of the ledger in the server's clock, UTC, with the zone named.
                text: dialog.wallet ? ServerTime.utcText(dialog.wallet.windowStart) + " — "
                                      + ServerTime.utcText(dialog.wallet.windowEnd) : ""
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WrapAnywhere
            }
            Text {
                objectName: "revenueWalletCoverage"
                Layout.fillWidth: true
                visible: !!dialog.wallet && !!dialog.wallet.coverageStartedAt
                text: dialog.wallet ? I18n.t("开始记录时间：%1").replace("%1", ServerTime.utcText(dialog.wallet.coverageStartedAt)) : ""
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "revenueWalletStatus"
                Layout.fillWidth: true
                visible: !!dialog.wallet && !!dialog.wallet.status
                text: dialog.wallet ? I18n.t(dialog.wallet.status) : ""
                textFormat: Text.PlainText
                color: dialog.wallet && dialog.wallet.busy ? AppTheme.textMuted : AppTheme.warning
                font.pixelSize: AppTheme.fs(10)
                wrapMode: Text.WordWrap
            }

            ListView {
                id: ledger
                objectName: "revenueWalletLedger"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 7
                model: dialog.wallet ? dialog.wallet.items : []
                ScrollBar.vertical: UiScrollBar {}

                delegate: Rectangle {
                    id: row
                    required property var modelData
                    readonly property string direction: modelData.direction ? String(modelData.direction) : ""
                    objectName: "revenueWalletRow"
                    width: ListView.view.width - 12
                    height: rowColumn.implicitHeight + 20
                    radius: AppTheme.radiusSmall
                    color: AppTheme.surfaceRaised

                    ColumnLayout {
                        id: rowColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 10
                        spacing: 4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                objectName: "revenueWalletRowTitle"
                                Layout.fillWidth: true
                                text: row.modelData.description ? String(row.modelData.description)
                                                                : (row.modelData.source ? String(row.modelData.source) : "")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(11)
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            }
                            Text {
                                objectName: "revenueWalletRowAmount"
                                text: (row.direction === "income" ? "+" : "") + (row.modelData.amount ? String(row.modelData.amount) : "")
                                textFormat: Text.PlainText
                                color: row.direction === "income" ? AppTheme.success : AppTheme.warning
                                font.pixelSize: AppTheme.fs(12)
                                font.bold: true
                            }
                        }
                        Text {
                            objectName: "revenueWalletRowDetail"
                            Layout.fillWidth: true
                            text: ServerTime.utcText(row.modelData.occurredAtUtc) + " · "
                                  + I18n.t(row.direction === "adjustment" ? "余额校准"
                                           : (row.direction === "income" ? "收入" : "支出"))
                                  + " · " + I18n.tf("余额 %1", String(row.modelData.balanceAfter || ""))
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                    }
                }

                Text {
                    objectName: "revenueWalletEmpty"
                    anchors.centerIn: parent
                    width: parent.width
                    visible: !!dialog.wallet && dialog.wallet.loaded && !dialog.wallet.busy && ledger.count === 0
                    text: I18n.t("最近72小时暂无已记录流水")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(11)
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                UiButton {
                    objectName: "revenueWalletRefresh"
                    compact: true
                    variant: "ghost"
                    text: "刷新"
                    enabled: !!dialog.wallet && !dialog.wallet.busy
                    onClicked: dialog.wallet.refresh()
                }
                UiButton {
                    objectName: "revenueWalletLoadMore"
                    compact: true
                    visible: !!dialog.wallet && dialog.wallet.hasMore
                    enabled: !!dialog.wallet && !dialog.wallet.busy
                    text: "加载更多"
                    onClicked: dialog.wallet.loadMore()
                }
            }
        }

        UiDialogFooter {
            Layout.fillWidth: true
            primaryVisible: false
            secondaryText: "关闭"
            autoClose: false
            onSecondaryClicked: dialog.close()
        }
    }
}
