pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "HomeContent.js" as HomeContent

// Page 0 of the main window: the game card with the primary action, the
// account panel, the complaint ticker, the content cards and the rankings.
// The page never navigates or opens a window dialog itself: it emits one of
// its signals and the window answers. It owns only its own popups.
Item {
    id: page
    objectName: "launcherHomePage"

    property bool qqCopiedNoticeVisible: false
    property string qqCopiedValue: ""
    property int rankingMode: 2

    signal navigateRequested(int index)
    signal actionRequested(string actionType, string actionUrl)
    signal playerRequested()
    signal settingsRequested()
    signal messageRequested()
    signal mapsRequested()
    signal contentRequested(string key)
    signal playerTestersRequested()
    signal debtRankingsRequested()

    // --- Small readers --------------------------------------------------------

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // Counts may arrive as numbers or as numeric texts; anything else is 0.
    function numberOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function listOf(value) {
        const result = []
        if (!value || typeof value.length !== "number" || typeof value === "string")
            return result
        for (let i = 0; i < value.length; ++i)
            result.push(value[i])
        return result
    }

    // --- Home content and actions ---------------------------------------------

    function homeContent() {
        const dashboard = launcher.gameDashboard
        return dashboard && dashboard.homeContent ? dashboard.homeContent : {}
    }

    function contentCard(key) {
        return HomeContent.card(homeContent(), key)
    }

    function heroContentData() {
        return HomeContent.hero(homeContent())
    }

    function actionAvailable(type, url) {
        const kind = textOf(type)
        if (kind === "none" || kind === "steam_demo")
            return false
        if (kind === "node_editor")
            return !!launcher.nodeEditorVisible
        if (kind === "external")
            return /^https?:\/\//i.test(textOf(url))
        return true
    }

    function actionEnabled(type) {
        const kind = textOf(type)
        if (kind === "launch")
            return !!launcher.primaryEnabled
        if (kind === "node_editor")
            return !launcher.nodeEditorBusy
        return true
    }

    function activateCard(key) {
        const card = contentCard(key)
        if (!actionAvailable(card.topActionType, card.topActionUrl) || !actionEnabled(card.topActionType))
            return
        if (card.topActionType === "detail")
            page.contentRequested(key)
        else
            page.actionRequested(textOf(card.topActionType), textOf(card.topActionUrl))
    }

    // Translated here: only the launcher's own label, never one the platform set.
    function cardActionLabel(key) {
        const card = contentCard(key)
        return actionAvailable(card.topActionType, card.topActionUrl)
            ? I18n.builtIn(textOf(card.actionLabel), HomeContent.cardDefaults(key).actionLabel) : ""
    }

    function heroButtons() {
        return HomeContent.enabledItems(heroContentData().buttons)
            .filter(button => actionAvailable(button.actionType, button.actionUrl))
    }

    function unreadMessages() {
        const dashboard = launcher.gameDashboard
        const summary = dashboard && dashboard.messageSummary ? dashboard.messageSummary : {}
        return Math.max(0, numberOf(summary.unreadCount)) + Math.max(0, numberOf(launcher.feedbackUnreadCount))
    }

    function communityLinks() {
        return HomeContent.enabledItems(contentCard("community").items)
            .filter(link => actionAvailable(link.actionType, link.actionUrl))
    }

    // --- Community groups -------------------------------------------------------

    // The launcher's own groups: only their texts translate, never a group the
    // platform sent.
    function fallbackCommunityGroups(platform) {
        if (platform === "wechat") {
            return [{ id: "official-wechat-main", name: "官方微信交流群", number: "",
                      description: "扫描二维码加入微信群，获取最新资讯、攻略分享与活动通知。", qrUrl: "", enabled: true,
                      builtIn: true }]
        }
        return [{ id: "official-main", name: "官方玩家交流群", number: "726481935",
                  description: "获取最新资讯、攻略分享、技术支持与福利活动。", qrUrl: "", enabled: true,
                  builtIn: true }]
    }

    function communityGroups(platform) {
        return HomeContent.groups(homeContent(), platform, fallbackCommunityGroups(platform))
    }

    // A blank number copies nothing and must not claim it did.
    function copyCommunityQqGroup(group) {
        const number = group ? textOf(group.number).trim() : ""
        if (number.length === 0)
            return
        launcher.copyText(number)
        page.qqCopiedValue = number
        page.qqCopiedNoticeVisible = true
        qqCopiedTimer.restart()
    }

    // --- Account figures ---------------------------------------------------------

    function grouped(value) {
        const text = (value === undefined || value === null || value === "") ? "0" : String(value)
        const pieces = text.split(".")
        pieces[0] = pieces[0].replace(/\B(?=(\d{3})+(?!\d))/g, ",")
        return pieces.join(".")
    }

    function powerSummary() {
        const dashboard = launcher.gameDashboard
        return dashboard && dashboard.powerSummary ? dashboard.powerSummary : {}
    }

    function selectedRole() {
        return powerSummary().selectedRole || {}
    }

    function selectedRoleType() {
        const type = selectedRole().roleType
        return type ? String(type) : ""
    }

    function currentRoleMetrics() {
        return powerSummary().currentRoleMetrics || {}
    }

    function currentRoleLabel() {
        const type = selectedRoleType()
        if (type === "kestrafen")
            return "当前角色：供电公司"
        if (type === "resident")
            return "当前角色：城市经营者"
        return ""
    }

    function sellerSummary() {
        return powerSummary().seller || {}
    }

    function loadPlayerSummary() {
        return powerSummary().loadPlayer || {}
    }

    function sellerDisplaySummary() {
        return sellerSummary()
    }

    function cityDisplaySummary() {
        return selectedRoleType() === "resident" ? currentRoleMetrics() : loadPlayerSummary()
    }

    function currentPlayerRanking(items, userIdKey) {
        const own = textOf(launcher.userId)
        if (own.length === 0)
            return null
        const rows = listOf(items)
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i] || {}
            const id = row[userIdKey] || row.userId || ""
            if (String(id) === own)
                return row
        }
        return null
    }

    // The summary wins whenever it carries the field at all, even as null or
    // 0; only a missing field sends the lookup to the player's ranking row.
    function metricFigure(summary, field, items, userIdKey) {
        if (summary[field] !== undefined)
            return { found: true, value: summary[field] || 0 }
        const row = currentPlayerRanking(items, userIdKey)
        if (row)
            return { found: true, value: row[field] || 0 }
        return { found: false, value: 0 }
    }

    function sellerMetricValue() {
        const figure = metricFigure(sellerDisplaySummary(), "settledDeliveredKwh", launcher.powerSalesRankings, "sellerUserId")
        return figure.found ? grouped(figure.value) + " kWh" : "—"
    }

    function sellerIncomeMetricValue() {
        const figure = metricFigure(sellerDisplaySummary(), "settledIncome", launcher.powerIncomeRankings, "sellerUserId")
        return figure.found ? I18n.tf("%1 经营币", grouped(figure.value)) : "—"
    }

    function cityProfitMetricValue() {
        const figure = metricFigure(cityDisplaySummary(), "netProfit", launcher.loadProfitRankings, "buyerUserId")
        return figure.found ? I18n.tf("%1 经营币", grouped(figure.value)) : "—"
    }

    function cityEfficiencyMetricValue() {
        const figure = metricFigure(cityDisplaySummary(), "effectiveEnergyRate", launcher.loadEfficiencyRankings, "buyerUserId")
        return figure.found ? numberOf(figure.value).toFixed(1) + "%" : "—"
    }

    function accountRoleMetrics() {
        const type = selectedRoleType()
        if (type === "kestrafen") {
            return [{ icon: "⚡", label: "供电公司售电量", value: sellerMetricValue(), action: 4 },
                    { icon: "¥", label: "供电公司售电收入", value: sellerIncomeMetricValue(), action: 4 }]
        }
        if (type === "resident") {
            return [{ icon: "◆", label: "城市经营净收益", value: cityProfitMetricValue(), action: 5 },
                    { icon: "◉", label: "城市有效用能率", value: cityEfficiencyMetricValue(), action: 5 }]
        }
        return [{ icon: "¥", label: "供电公司售电收入", value: sellerIncomeMetricValue(), action: 4 },
                { icon: "◆", label: "城市经营净收益", value: cityProfitMetricValue(), action: 5 }]
    }

    // --- Rankings board -----------------------------------------------------------

    function activeRankings() {
        let list
        switch (page.rankingMode) {
        case 1: list = launcher.powerSalesRankings; break
        case 2: list = launcher.powerIncomeRankings; break
        case 3: list = launcher.loadOperatingRankings; break
        case 4: list = launcher.loadProfitRankings; break
        case 5: list = launcher.loadEfficiencyRankings; break
        default: return []
        }
        return listOf(list)
    }

    function activeRankingValue(item) {
        const row = item || {}
        switch (page.rankingMode) {
        case 1: return grouped(row.settledDeliveredKwh || 0) + " kWh"
        case 2: return I18n.tf("%1 经营币", grouped(row.settledIncome || 0))
        case 3: return I18n.tf("%1 分", grouped(row.operatingScore || 0))
        case 4: return I18n.tf("%1 经营币", grouped(row.netProfit || 0))
        case 5: return numberOf(row.effectiveEnergyRate).toFixed(1) + "%"
        }
        return ""
    }

    function activeRankingStatus() {
        return page.rankingMode >= 3 ? I18n.t(launcher.loadPlayerRankingsStatus)
                                     : I18n.t(launcher.powerSellerRankingsStatus)
    }

    function activeRankingNameFallback() {
        return page.rankingMode >= 3 ? "城市经营者" : "供电公司"
    }

    function activeRankingEmptyText() {
        return page.rankingMode >= 3 ? "暂无符合门槛的城市经营结算数据" : "暂无已结算供电公司数据"
    }

    // --- Layout -------------------------------------------------------------------

    Flickable {
        id: homeScroll
        objectName: "launcherHomeScroll"
        anchors.fill: parent
        anchors.margins: 14
        contentWidth: width
        contentHeight: Math.max(height, homeLayout.implicitHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: UiScrollBar {}

        // As tall as its rows: a taller column would spread them apart, and
        // a filler row to stop that would add its own 12 px below the last.
        ColumnLayout {
            id: homeLayout
            width: homeScroll.width
            height: implicitHeight
            spacing: 12

            RowLayout {
                id: heroRow
                objectName: "homeHeroRow"
                Layout.fillWidth: true
                // A nested layout would otherwise take the page's spare height.
                Layout.fillHeight: false
                spacing: 14
                Layout.preferredHeight: Math.min(AppTheme.sz(344), Math.max(AppTheme.sz(300), page.height * 0.43))
                Layout.minimumHeight: Math.max(AppTheme.sz(300), heroCard.contentImplicitHeight + 32,
                                               accountPanel.contentImplicitHeight + 32)

                HomeHeroCard {
                    id: heroCard
                    homePage: page
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onQqGroupsRequested: qqCommunityGroupsDialog.open()
                    onWechatGroupsRequested: wechatCommunityGroupsDialog.open()
                }

                HomeAccountPanel {
                    id: accountPanel
                    homePage: page
                    Layout.preferredWidth: 345
                    Layout.minimumWidth: 320
                    Layout.maximumWidth: 365
                    Layout.fillHeight: true
                }
            }

            ComplaintTicker {
                id: complaintTicker
                Layout.fillWidth: true
                onPopupRequested: complaintRankingsPopup.open()
            }

            HomeContentCards {
                id: contentCards
                homePage: page
                Layout.fillWidth: true
                Layout.fillHeight: false
            }

            HomeRankingBoard {
                id: rankingBoard
                homePage: page
                scrollWidth: homeScroll.width
                Layout.fillWidth: true
                Layout.fillHeight: false
                onKnowledgeLeaderboardRequested: knowledgeLeaderboardDialog.open()
            }
        }
    }

    // The copy buttons live in the group dialogs, so the notice is drawn on
    // the window overlay above them and their shade; it takes no input.
    Rectangle {
        id: qqCopiedNotice
        objectName: "qqCopiedNotice"
        parent: page.Overlay.overlay ? page.Overlay.overlay : page
        z: 100
        visible: page.qqCopiedNoticeVisible
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.bottomMargin: 22
        width: qqCopiedText.implicitWidth + 42
        height: 42
        radius: 9
        color: "#F20C292C"
        border.width: 1
        border.color: AppTheme.success

        Text {
            id: qqCopiedText
            objectName: "qqCopiedNoticeText"
            anchors.centerIn: parent
            text: I18n.tf("✓ QQ群号已复制  %1", page.qqCopiedValue)
            textFormat: Text.PlainText
            color: AppTheme.success
            font.pixelSize: AppTheme.fs(11)
            font.weight: Font.DemiBold
        }
    }

    Timer {
        id: qqCopiedTimer
        objectName: "qqCopiedTimer"
        interval: 2200
        repeat: false
        onTriggered: page.qqCopiedNoticeVisible = false
    }

    CommunityGroupsDialog {
        id: qqCommunityGroupsDialog
        objectName: "communityGroupsDialog"
        hostWindow: page.Window.window
        platform: "qq"
        defaultGroupId: "official-main"
        defaultQrSource: "qrc:/qt/qml/KestrafenLauncher/assets/qq.jpg"
        groups: page.communityGroups("qq")
        onCopyRequested: group => page.copyCommunityQqGroup(group)
    }

    CommunityGroupsDialog {
        id: wechatCommunityGroupsDialog
        objectName: "wechatCommunityGroupsDialog"
        hostWindow: page.Window.window
        platform: "wechat"
        defaultGroupId: "official-wechat-main"
        defaultQrSource: "qrc:/qt/qml/KestrafenLauncher/assets/wx.jpg"
        groups: page.communityGroups("wechat")
    }

    KnowledgeLeaderboardDialog {
        id: knowledgeLeaderboardDialog
        hostWindow: page.Window.window
    }

    ComplaintRankingsPopup {
        id: complaintRankingsPopup
        homePage: page
        onOpened: complaintTicker.refresh()
    }
}
