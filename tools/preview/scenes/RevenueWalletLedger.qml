import QtQuick
import KestrafenLauncher

// The revenue wallet dialog with a loaded page and a further page to come.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 740

    Component.onCompleted: {
        fakeHarness.setRevenueWallet({
            balance: "3,250.5", income: "1,250.5", expense: "32", loaded: true, hasMore: true,
            windowStart: "2026-12-11T18:00:00Z", windowEnd: "2026-12-14T18:00:00Z",
            coverageStartedAt: "2026-11-01T00:00:00Z",
            items: [
                { id: "1", description: "知识挑战奖励", source: "quiz", direction: "income", amount: "1,250.5",
                  occurredAtUtc: "2026-12-14T10:02:11Z", balanceAfter: "3,250.5" },
                { id: "2", description: "", source: "store", direction: "expense", amount: "-30",
                  occurredAtUtc: "2026-12-13T08:40:00Z", balanceAfter: "2,000" },
                { id: "3", description: "余额校准", source: "", direction: "adjustment", amount: "-2",
                  occurredAtUtc: "2026-12-12T23:59:59Z", balanceAfter: "2,030" }
            ]
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) dialog.open()

    RevenueWalletDialog {
        id: dialog
        hostWindow: root
    }
}
