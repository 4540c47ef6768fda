pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "PlayerCentreFormat.js" as Format

// The player centre: profile, balances and maps on the left; metrics,
// achievements, the game summary and more rankings on the right. It only
// reads controller properties and reports what the player asks for through
// its signals; its one own state is the ranking list being shown.
Item {
    id: content

    readonly property bool stacked: width < AppTheme.sz(850)
    property int remainingRankingMode: 1

    signal playerNameRequested()
    signal mapsRequested()
    signal debtRankingsRequested()
    signal revenueWalletRequested()

    implicitHeight: playerLayout.implicitHeight

    // --- Data functions ------------------------------------------------------

    function grouped(value) { return Format.grouped(value) }

    function dashboard() { return Format.objectOr(launcher.gameDashboard) }

    function assetStat(name, fallback) {
        const board = launcher.gameDashboard
        if (!board || !board.assetStats)
            return fallback
        const stats = board.assetStats
        return Object.prototype.hasOwnProperty.call(stats, name) ? stats[name] : fallback
    }

    function achievementSystem() { return Format.objectOr(dashboard().achievementSystem) }
    function expertLevel() { return Format.objectOr(achievementSystem().level) }
    function achievementSummary() { return Format.objectOr(achievementSystem().summary) }
    function powerSummary() { return Format.objectOr(dashboard().powerSummary) }
    function sellerSummary() { return Format.objectOr(powerSummary().seller) }
    function loadPlayerSummary() { return Format.objectOr(powerSummary().loadPlayer) }

    function currentPlayerRanking(items, userIdKey) {
        const own = launcher.userId === undefined || launcher.userId === null ? "" : String(launcher.userId)
        if (own.length === 0 || !items)
            return null
        for (let i = 0; i < items.length; ++i) {
            const row = items[i] || ({})
            let id = row[userIdKey]
            if (id === undefined || id === null)
                id = row.userId
            if (id === undefined || id === null)
                id = ""
            if (String(id) === own)
                return row
        }
        return null
    }

    function positionText(row) {
        return row ? I18n.tf("我的排名 #%1", row.rank) : I18n.t("暂未上榜")
    }

    function sellerIncomeValue() {
        const seller = sellerSummary()
        if (Object.prototype.hasOwnProperty.call(seller, "settledIncome"))
            return grouped(seller.settledIncome ? seller.settledIncome : 0)
        const row = currentPlayerRanking(launcher.powerIncomeRankings, "sellerUserId")
        if (row)
            return grouped(row.settledIncome ? row.settledIncome : 0)
        return "—"
    }

    function sellerIncomeDetail() {
        const row = currentPlayerRanking(launcher.powerIncomeRankings, "sellerUserId")
        const periods = Format.numberOr(sellerSummary().settledPeriods, 0)
        return I18n.tf("经营币 · %1 · 已结算 %2 期", positionText(row), periods)
    }

    function loadEfficiencyValue() {
        const load = loadPlayerSummary()
        if (Object.prototype.hasOwnProperty.call(load, "effectiveEnergyRate"))
            return Format.oneDecimalPercent(load.effectiveEnergyRate)
        const row = currentPlayerRanking(launcher.loadEfficiencyRankings, "buyerUserId")
        if (row)
            return Format.oneDecimalPercent(row.effectiveEnergyRate)
        return "—"
    }

    function loadEfficiencyDetail() {
        const row = currentPlayerRanking(launcher.loadEfficiencyRankings, "buyerUserId")
        return I18n.tf("%1 · 近 30 天权威结算", positionText(row))
    }

    function remainingRankings() {
        let list
        if (remainingRankingMode === 1)
            list = launcher.powerSalesRankings
        else if (remainingRankingMode === 3)
            list = launcher.loadOperatingRankings
        else
            list = launcher.loadEfficiencyRankings
        return list ? list : []
    }

    function remainingRankingValue(item) {
        const row = item || ({})
        if (remainingRankingMode === 1)
            return grouped(row.settledDeliveredKwh ? row.settledDeliveredKwh : 0) + " kWh"
        if (remainingRankingMode === 3)
            return I18n.tf("%1 分", grouped(row.operatingScore ? row.operatingScore : 0))
        return Format.oneDecimalPercent(row.effectiveEnergyRate)
    }

    function remainingRankingStatus() {
        return I18n.t(remainingRankingMode === 1 ? launcher.powerSellerRankingsStatus
                                                 : launcher.loadPlayerRankingsStatus)
    }

    function firstCharacters(text, count) {
        const value = text === undefined || text === null ? "" : String(text)
        return value.length === 0 ? "—" : value.substring(0, count)
    }

    // --- Shared cards ----------------------------------------------------------

    component Panel: Rectangle {
        radius: 10
        color: AppTheme.surfaceRaised
        border.width: 1
        border.color: AppTheme.border
        clip: true
    }

    component DetailRow: RowLayout {
        property string iconText: ""
        property string labelText: ""
        property string valueText: ""
        spacing: 8

        Text {
            Layout.preferredWidth: 20
            horizontalAlignment: Text.AlignHCenter
            text: parent.iconText
            textFormat: Text.PlainText
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }
        Text {
            Layout.fillWidth: true
            text: I18n.t(parent.labelText)
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(10)
            elide: Text.ElideRight
        }
        Text {
            Layout.maximumWidth: 160
            horizontalAlignment: Text.AlignRight
            text: I18n.t(parent.valueText)
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(10)
            elide: Text.ElideRight
        }
    }

    component MetricCard: Panel {
        id: metric
        property string iconText: "⬡"
        property string titleText: ""
        property string valueText: "—"
        property string detailText: ""
        // False for a detail already translated, or holding what the server named.
        property bool translateDetail: true
        property color accentColor: AppTheme.primary
        property bool showProgress: false
        property real progressValue: 0

        implicitHeight: metricColumn.implicitHeight + 24

        ColumnLayout {
            id: metricColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.alignment: Qt.AlignTop
                    text: metric.iconText
                    textFormat: Text.PlainText
                    color: metric.accentColor
                    font.pixelSize: AppTheme.fs(12)
                }
                Text {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t(metric.titleText)
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                    // A single long word ("Энергоэффективность") breaks rather than run past the card.
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }
            }
            Text {
                id: metricValue
                Layout.fillWidth: true
                Layout.preferredHeight: AppTheme.fs(22) * 1.3
                text: I18n.t(metric.valueText)
                textFormat: Text.PlainText
                color: metric.accentColor
                font.pixelSize: AppTheme.fs(22)
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: AppTheme.fs(15)
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter

                HoverHandler { id: valueHover }
                UiToolTip {
                    visible: valueHover.hovered && metricValue.truncated
                    text: metric.valueText
                }
            }
            UiProgressBar {
                Layout.fillWidth: true
                visible: metric.showProgress
                from: 0
                to: 100
                value: metric.progressValue
            }
            Text {
                Layout.fillWidth: true
                text: metric.translateDetail ? I18n.t(metric.detailText) : metric.detailText
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { Layout.fillHeight: true }
        }
    }

    component WalletCard: Rectangle {
        id: wallet
        property bool actionable: false
        property string titleText: ""
        property string detailText: ""
        property string valueText: "—"
        property string symbolText: "◎"
        property color accentColor: AppTheme.primary
        signal clicked()

        implicitHeight: walletColumn.implicitHeight + 20
        radius: 10
        color: AppTheme.tintStrong
        border.width: 1
        border.color: accentColor
        clip: true

        ColumnLayout {
            id: walletColumn
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "walletCardTitle"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t(wallet.titleText)
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                    wrapMode: Text.WordWrap
                    // Three short lines for a long name ("Доходные купоны энергосети").
                    maximumLineCount: 3
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }
                Text {
                    Layout.minimumWidth: implicitWidth
                    text: wallet.symbolText
                    textFormat: Text.PlainText
                    color: wallet.accentColor
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                }
            }
            Text {
                Layout.fillWidth: true
                text: I18n.t(wallet.detailText)
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "walletCardValue"
                Layout.fillWidth: true
                Layout.preferredHeight: AppTheme.fs(25) * 1.3
                text: Format.grouped(wallet.valueText)
                textFormat: Text.PlainText
                color: wallet.accentColor
                font.pixelSize: AppTheme.fs(25)
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: AppTheme.fs(16)
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: wallet.actionable
            cursorShape: wallet.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: wallet.clicked()
        }
    }

    // --- Layout ----------------------------------------------------------------

    GridLayout {
        id: playerLayout
        objectName: "playerLayout"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        columns: content.stacked ? 1 : 2
        columnSpacing: 12
        rowSpacing: 12

        Panel {
            id: profilePanel
            objectName: "playerProfilePanel"
            Layout.alignment: Qt.AlignTop
            // Grows with a wider centre, so its name and cards keep their words.
            Layout.preferredWidth: content.stacked ? content.width
                                                   : Math.max(AppTheme.sz(320), Math.round(content.width * 0.32))
            Layout.fillWidth: content.stacked
            Layout.minimumWidth: 0
            Layout.preferredHeight: profileColumn.implicitHeight + 24

            ColumnLayout {
                id: profileColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 5

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Rectangle {
                        objectName: "playerAvatar"
                        Layout.preferredWidth: 54
                        Layout.preferredHeight: 54
                        radius: 8
                        color: AppTheme.tint
                        border.width: 1
                        border.color: AppTheme.borderStrong
                        clip: true

                        Text {
                            objectName: "playerAvatarInitials"
                            anchors.centerIn: parent
                            visible: avatarImage.status !== Image.Ready
                            text: I18n.playerInitials()
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(18)
                            font.bold: true
                        }
                        Image {
                            id: avatarImage
                            objectName: "playerAvatarImage"
                            anchors.fill: parent
                            anchors.margins: 1
                            source: launcher.remoteImageUrl(launcher.avatarUrl)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                objectName: "playerDisplayName"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: I18n.playerName()
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(15)
                                font.bold: true
                                elide: Text.ElideRight

                                ElidedTextToolTip {}
                            }
                            UiButton {
                                objectName: "playerNameChangeButton"
                                readonly property bool pending: launcher.playerNameRequestStatus === "pending"
                                compact: true
                                variant: pending ? "secondary" : "ghost"
                                text: pending ? "改名审核中" : "修改名字"
                                onClicked: content.playerNameRequested()
                            }
                        }
                        Text {
                            objectName: "playerLoginName"
                            Layout.fillWidth: true
                            text: I18n.tf("@%1 · 用户 ID", launcher.username)
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(10)
                            elide: Text.ElideRight
                        }
                    }
                }

                DetailRow {
                    objectName: "playerIdRow"
                    Layout.fillWidth: true
                    iconText: "♙"
                    labelText: "玩家 ID"
                    valueText: String(launcher.userId)
                }
                DetailRow {
                    objectName: "playerFirstUsedRow"
                    Layout.fillWidth: true
                    iconText: "◫"
                    labelText: "首次登录"
                    valueText: content.firstCharacters(launcher.userFirstUsed, 16)
                }
                DetailRow {
                    objectName: "playerLastUsedRow"
                    Layout.fillWidth: true
                    iconText: "◴"
                    labelText: "最近登录"
                    valueText: content.firstCharacters(launcher.userLastUsed, 16)
                }

                // Withdrawable gold.
                Rectangle {
                    id: withdrawableGoldCard
                    objectName: "playerWithdrawableGoldCard"
                    Layout.fillWidth: true
                    Layout.minimumHeight: goldColumn.implicitHeight + 20
                    Layout.preferredHeight: Math.max(AppTheme.sz(85), goldColumn.implicitHeight + 20)
                    implicitHeight: Math.max(AppTheme.sz(85), goldColumn.implicitHeight + 20)
                    radius: 9
                    color: AppTheme.backgroundRaised
                    border.width: 1
                    border.color: AppTheme.warning

                    ColumnLayout {
                        id: goldColumn
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 4

                        GridLayout {
                            id: withdrawableGoldHeader
                            objectName: "withdrawableGoldHeader"
                            readonly property bool stacked: goldTitle.implicitWidth + earningsButton.implicitWidth
                                                            + AppTheme.sz(72) + 12 > goldColumn.width
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            columns: stacked ? 2 : 3
                            columnSpacing: 6
                            rowSpacing: 4

                            Text {
                                id: goldTitle
                                text: I18n.t("可提现金币")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(11)
                                font.bold: true
                            }
                            Text {
                                objectName: "playerWithdrawableGoldAmount"
                                Layout.fillWidth: true
                                Layout.minimumWidth: AppTheme.sz(72)
                                Layout.preferredHeight: AppTheme.fs(19) * 1.3
                                text: launcher.loggedIn && !launcher.offlineMode && launcher.withdrawableGoldBalance
                                      ? Format.grouped(launcher.withdrawableGoldBalance) : "—"
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignRight
                                verticalAlignment: Text.AlignVCenter
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(19)
                                font.bold: true
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: AppTheme.fs(12)
                                elide: Text.ElideRight
                            }
                            UiButton {
                                id: earningsButton
                                objectName: "playerEarningsPageButton"
                                Layout.columnSpan: withdrawableGoldHeader.stacked ? 2 : 1
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                                compact: true
                                variant: "ghost"
                                text: "收益与提现"
                                enabled: launcher.loggedIn && !launcher.offlineMode
                                onClicked: launcher.openEarningsPage()
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("仅关卡与 Mod 出售所得金币可提现；充值金币、电网券不计入")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "playerWithdrawableGoldStatus"
                            Layout.fillWidth: true
                            visible: launcher.withdrawableGoldBusy || !launcher.withdrawableGoldBalance
                            text: launcher.withdrawableGoldBusy ? I18n.t("正在读取可提现金币…")
                                                                : I18n.t("暂不可用，请稍后刷新")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            elide: Text.ElideRight
                        }
                    }
                }

                // Revenue vouchers and gold balance.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumHeight: AppTheme.sz(96)
                    spacing: 8

                    WalletCard {
                        id: revenueVoucherCard
                        objectName: "revenueVoucherCard"
                        readonly property var service: launcher.revenueWallet
                        readonly property real pending: {
                            const text = launcher.earnedVoucherPending
                            if (!text || !/^\s*-?\d+(\.\d+)?\s*$/.test(String(text)))
                                return 0
                            return Number(text)
                        }
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 0
                        actionable: true
                        titleText: "收益电网券"
                        detailText: {
                            if (service && service.status)
                                return service.status
                            if (pending > 0)
                                return I18n.tf("待入账 +%1", Format.grouped(launcher.earnedVoucherPending))
                            return "云端收益余额 · 点击查询最近72小时收支"
                        }
                        valueText: service && service.balance ? service.balance : "—"
                        symbolText: I18n.t("券")
                        accentColor: AppTheme.warning
                        onClicked: content.revenueWalletRequested()
                    }
                    WalletCard {
                        objectName: "playerGoldBalanceCard"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 0
                        titleText: "金币余额"
                        detailText: "账户可用金币 · 可提现部分单独列出"
                        valueText: launcher.gameProfileLoaded && launcher.rechargeGoldBalance
                                   ? launcher.rechargeGoldBalance : "—"
                        symbolText: "G"
                        accentColor: AppTheme.info
                    }
                }

                // Terrain maps.
                Panel {
                    objectName: "playerMapsCard"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: mapsColumn.implicitHeight + 20
                    implicitHeight: mapsColumn.implicitHeight + 20

                    ColumnLayout {
                        id: mapsColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 10
                        spacing: 4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: I18n.t("我的地图")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(12)
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "playerMapsCount"
                                text: launcher.terrainMapsBusy
                                      ? "…"
                                      : I18n.tf("%1 张地图", launcher.terrainMaps ? launcher.terrainMaps.length : 0)
                                textFormat: Text.PlainText
                                color: AppTheme.info
                                font.pixelSize: AppTheme.fs(11)
                            }
                            UiButton {
                                objectName: "playerMapsButton"
                                compact: true
                                variant: "secondary"
                                text: "查看地图"
                                onClicked: content.mapsRequested()
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t(launcher.terrainMapsStatus)
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                // Without another sign-out control in the window, the
                // account ends here.
                UiButton {
                    objectName: "playerCenterLogoutButton"
                    Layout.alignment: Qt.AlignRight
                    compact: true
                    variant: "ghost"
                    text: "退出登录"
                    enabled: launcher.loggedIn && !launcher.busy
                    onClicked: launcher.logout()
                }
            }
        }

        ColumnLayout {
            id: rightColumn
            objectName: "playerRightColumn"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            spacing: 10

            GridLayout {
                objectName: "playerMetricGrid"
                Layout.fillWidth: true
                columns: width < AppTheme.sz(700) ? 2 : 4
                columnSpacing: 10
                rowSpacing: 10

                MetricCard {
                    objectName: "playerSellerIncomeCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "¥"
                    titleText: "供电公司售电收入"
                    valueText: content.sellerIncomeValue()
                    detailText: content.sellerIncomeDetail()
                    accentColor: AppTheme.success
                }
                MetricCard {
                    objectName: "playerEnergyRateCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "◉"
                    titleText: "城市有效用能率"
                    valueText: content.loadEfficiencyValue()
                    detailText: content.loadEfficiencyDetail()
                    accentColor: AppTheme.primary
                    showProgress: true
                    progressValue: Format.numberOr(content.loadPlayerSummary().effectiveEnergyRate, 0)
                }
                MetricCard {
                    objectName: "playerExpertLevelCard"
                    readonly property var level: content.expertLevel()
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "◆"
                    titleText: "专家等级"
                    valueText: "Lv." + Format.numberOr(level.currentLevel, 1)
                    translateDetail: false
                    detailText: I18n.builtIn(Format.expertLevelTitle(level.title), Format.expertLevelTitles) + " · XP "
                                + Format.numberOr(level.totalXp, 0)
                    accentColor: AppTheme.info
                    showProgress: true
                    progressValue: Format.numberOr(level.progressPercent, 0)
                }
                MetricCard {
                    objectName: "playerQuizVoucherCard"
                    readonly property var profile: launcher.quizProfile ? launcher.quizProfile : ({})
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "◎"
                    titleText: I18n.t("累计收益电网券")
                    valueText: launcher.quizIncomeSupported && profile.earnedGridVouchers !== undefined
                               && profile.earnedGridVouchers !== null
                               ? Format.grouped(profile.earnedGridVouchers) : "—"
                    detailText: {
                        if (!launcher.quizIncomeSupported)
                            return I18n.t("后端需升级以支持知识挑战收益电网券")
                        if (profile.rewardAccountingAvailable === false)
                            return I18n.t("收益奖励暂不可用，请稍后刷新")
                        const shown = function(value) {
                            return value === undefined || value === null ? "—" : String(value)
                        }
                        return I18n.t("首次答对每积分 %1 收益电网券").replace("%1", shown(profile.rewardRatio))
                                + " · " + I18n.tf("日上限 %1", shown(profile.dailyVoucherCap))
                    }
                    accentColor: AppTheme.warning
                }
            }

            GridLayout {
                objectName: "playerStateGrid"
                Layout.fillWidth: true
                columns: width < AppTheme.sz(520) ? 1 : 3
                columnSpacing: 10
                rowSpacing: 10

                MetricCard {
                    objectName: "playerCampaignCard"
                    readonly property int percent: Math.max(0, Math.min(100, 10 * launcher.completedMissions))
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "⚑"
                    titleText: "战役进度"
                    valueText: I18n.tf("%1 关", String(launcher.completedMissions))
                    detailText: I18n.tf("总进度 %1%", percent)
                    accentColor: AppTheme.info
                    showProgress: true
                    progressValue: percent
                }
                MetricCard {
                    objectName: "playerCloudProgressCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "☁"
                    titleText: "云端数据状态"
                    valueText: launcher.cloudStatusText
                    detailText: I18n.t(launcher.cloudProgressDetail)
                                + (launcher.cloudGameDate ? " · " + I18n.tf("游戏日期 %1", launcher.cloudGameDate) : "")
                    accentColor: launcher.hasCloudSave ? AppTheme.success : AppTheme.textMuted
                }
                MetricCard {
                    objectName: "playerDebtCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    iconText: "¥"
                    titleText: "银行负债"
                    valueText: launcher.outstandingLoanPrincipal ? launcher.outstandingLoanPrincipal : "—"
                    detailText: launcher.playerDebtStatus
                                ? I18n.t(launcher.playerDebtStatus)
                                : I18n.t("最近同步电网角色本金") + " · " + I18n.t("电网券")
                    accentColor: AppTheme.warning

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: content.debtRankingsRequested()
                    }
                }
            }

            Panel {
                objectName: "playerAchievementCard"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredHeight: achievementRow.implicitHeight + 24
                implicitHeight: achievementRow.implicitHeight + 24

                RowLayout {
                    id: achievementRow
                    readonly property var summary: content.achievementSummary()
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    spacing: 12

                    Text {
                        text: "★"
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(19)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 4
                        Text {
                            objectName: "playerAchievementProgress"
                            Layout.fillWidth: true
                            text: I18n.tf("专家成就  %1 / %2", Format.numberOr(achievementRow.summary.unlocked, 0),
                                          Format.numberOr(achievementRow.summary.total, 0))
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(12)
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        UiProgressBar {
                            Layout.fillWidth: true
                            from: 0
                            to: 100
                            value: Format.numberOr(achievementRow.summary.completionPercent, 0)
                        }
                        Text {
                            objectName: "playerAchievementBadges"
                            Layout.fillWidth: true
                            text: I18n.tf("%1 / %2 枚徽章 · %3 XP", Format.numberOr(achievementRow.summary.earnedBadges, 0),
                                          Format.numberOr(achievementRow.summary.totalBadges, 0),
                                          Format.numberOr(achievementRow.summary.achievementPoints, 0))
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight
                        }
                    }
                    UiButton {
                        objectName: "playerAchievementsButton"
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: implicitWidth
                        compact: true
                        variant: "primary"
                        text: "查看全部成就"
                        onClicked: achievementsDialog.open()
                    }
                }
            }

            Panel {
                objectName: "playerGameSummary"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredHeight: summaryGrid.implicitHeight + 24
                implicitHeight: summaryGrid.implicitHeight + 24

                GridLayout {
                    id: summaryGrid
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    columns: width < AppTheme.sz(540) ? 2 : 4
                    columnSpacing: 12
                    rowSpacing: 10

                    Repeater {
                        model: [
                            { icon: "▣", label: "游戏当前版本",
                              value: launcher.localVersion ? "v" + launcher.localVersion : I18n.t("未安装"),
                              color: AppTheme.info },
                            { icon: "☁", label: "游戏最新版本",
                              value: launcher.latestVersion ? "v" + launcher.latestVersion : I18n.t("检查中"),
                              color: AppTheme.success },
                            { icon: "⬡", label: "游戏资产", value: content.assetStat("assetPackages", 0),
                              color: AppTheme.primary },
                            { icon: "◴", label: "游戏时长",
                              value: launcher.cloudPlayTime ? launcher.cloudPlayTime : "—",
                              color: AppTheme.info }
                        ]

                        delegate: RowLayout {
                            id: summaryItem
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 6
                            Text {
                                text: summaryItem.modelData.icon
                                textFormat: Text.PlainText
                                color: summaryItem.modelData.color
                                font.pixelSize: AppTheme.fs(15)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: I18n.t(summaryItem.modelData.label)
                                    textFormat: Text.PlainText
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(9)
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "playerSummaryValue"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: AppTheme.fs(16) * 1.3
                                    text: I18n.t(summaryItem.modelData.value === null
                                                 || summaryItem.modelData.value === undefined
                                                 ? "—" : String(summaryItem.modelData.value))
                                    textFormat: Text.PlainText
                                    color: summaryItem.modelData.color
                                    font.pixelSize: AppTheme.fs(16)
                                    font.bold: true
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: AppTheme.fs(12)
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }

            Panel {
                objectName: "playerMoreRankingsCard"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredHeight: rankingColumn.implicitHeight + 20
                implicitHeight: rankingColumn.implicitHeight + 20

                ColumnLayout {
                    id: rankingColumn
                    readonly property var rows: content.remainingRankings().slice(0, 3)
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 10
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            text: "🏆"
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(14)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("更多玩家排行榜")
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(12)
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        UiButton {
                            objectName: "playerRankingWebsiteButton"
                            compact: true
                            variant: "secondary"
                            text: "查看全部"
                            onClicked: launcher.openRankingWebsite()
                        }
                    }
                    Text {
                        objectName: "playerMoreRankingsStatus"
                        Layout.fillWidth: true
                        text: content.remainingRankingStatus()
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 24
                        Layout.preferredHeight: 24
                        Layout.maximumHeight: 24
                        spacing: 4

                        Repeater {
                            model: [
                                { mode: 1, label: "供电售电量" },
                                { mode: 3, label: "城市经营分" },
                                { mode: 5, label: "城市用能率" }
                            ]
                            delegate: Button {
                                id: modeButton
                                required property var modelData
                                readonly property bool current: content.remainingRankingMode === modelData.mode
                                objectName: "playerRankingMode" + modelData.mode
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.preferredHeight: 24
                                padding: 0
                                contentItem: Text {
                                    text: I18n.t(modeButton.modelData.label)
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: modeButton.current ? AppTheme.text : AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(8)
                                    font.bold: modeButton.current
                                    elide: Text.ElideRight
                                }
                                background: Rectangle {
                                    radius: 5
                                    color: modeButton.current ? AppTheme.tintStrong : AppTheme.backgroundRaised
                                    border.width: 1
                                    border.color: modeButton.current ? AppTheme.primary : AppTheme.divider
                                }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                onClicked: content.remainingRankingMode = modelData.mode
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "playerMoreRankingsList"
                        Layout.fillWidth: true
                        spacing: 2

                        Repeater {
                            model: rankingColumn.rows
                            delegate: RowLayout {
                                id: rankingLine
                                required property var modelData
                                required property int index
                                readonly property var row: modelData || ({})
                                objectName: "playerMoreRankingsLine"
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    objectName: "rankingPosition"
                                    Layout.preferredWidth: 18
                                    text: rankingLine.row.rank ? String(rankingLine.row.rank) : String(rankingLine.index + 1)
                                    textFormat: Text.PlainText
                                    color: rankingLine.index === 0 ? AppTheme.warning : AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(8)
                                    font.bold: true
                                }
                                Text {
                                    objectName: "rankingName"
                                    Layout.fillWidth: true
                                    text: rankingLine.row.name ? rankingLine.row.name : I18n.t("玩家")
                                    textFormat: Text.PlainText
                                    color: AppTheme.textSecondary
                                    font.pixelSize: AppTheme.fs(8)
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "rankingValue"
                                    text: content.remainingRankingValue(rankingLine.row)
                                    textFormat: Text.PlainText
                                    color: rankingLine.index === 0 ? AppTheme.warning : AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(8)
                                    font.bold: rankingLine.index === 0
                                }
                            }
                        }
                        Text {
                            objectName: "playerMoreRankingsEmpty"
                            visible: rankingColumn.rows.length === 0
                            text: I18n.t("暂无符合条件的玩家排名")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                        }
                    }
                }
            }
        }
    }

    PlayerAchievementsDialog {
        id: achievementsDialog
        objectName: "playerAchievementsDialog"
        hostWindow: content.Window.window
    }
}
