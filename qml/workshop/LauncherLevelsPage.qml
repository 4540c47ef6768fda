pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Community scenarios: search, sort, filter and page through the scenarios
// players share, open one's details and discussion, and buy access to a paid
// one. The list, filters and paging live in launcher.levels; the search
// text and the comment being written (with the scenario it is for) are kept
// in the session's drafts, so the page may be dropped and made again; the
// page itself keeps only the purchase being confirmed.
Item {
    id: page

    objectName: "launcherLevelsPage"
    readonly property var drafts: launcher.drafts ? launcher.drafts : null
    // Set while the drafts are read back.
    property bool restoring: true

    readonly property var service: launcher.levels
    readonly property var level: page.service.detail ? page.service.detail : ({})
    readonly property bool interactive: page.service.ready && !page.service.detailBusy && !page.service.actionBusy
    readonly property bool authorized: page.hasAuthorization(page.level)
    readonly property bool canOpenInGame: page.level.purchaseAccessAllowed !== false
        && (page.authorized || (page.isFree(page.level) && page.level.allowDownload !== false))
    readonly property bool canBuy: page.interactive && !page.authorized && !page.isFree(page.level)
        && !!page.level.canPurchase && page.level.purchaseAccessAllowed !== false
        && page.service.purchaseUncertain === false

    property string purchaseCurrency: "gold"
    property real purchasePrice: 0
    property real purchaseLevelId: 0
    property real purchaseRevision: 0
    property string purchaseName: ""
    property real draftLevelId: 0

    readonly property var commentInput: levelDetails.commentInput
    readonly property int commentLength: page.codePointCount(String(levelDetails.commentInput.text).trim())

    component Panel: ScenarioPanel {}
    component BodyText: ScenarioBodyText {}
    component CoverText: ScenarioCoverText {}

    // Characters as the service counts them: a surrogate pair is one.
    function codePointCount(text) {
        let count = 0
        for (let i = 0; i < text.length; ++i) {
            const unit = text.charCodeAt(i)
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.length) {
                const next = text.charCodeAt(i + 1)
                if (next >= 0xDC00 && next <= 0xDFFF)
                    ++i
            }
            ++count
        }
        return count
    }

    // A record's number: unset fields count as 0, text converts as QML does.
    function numberOf(value) {
        return value ? Number(value) : 0
    }

    function remoteCover(value) {
        const text = value ? String(value).trim() : ""
        return /^https:\/\/[^\/?#\s]+(?:[\/?#]|$)/i.test(text) ? text : ""
    }

    function refresh() {
        page.service.refresh()
    }

    function clearSearch() {
        searchInput.text = ""
        page.service.search("")
    }

    function missionOptions() {
        const options = [{ text: I18n.t("全部关卡"), value: "" }]
        const facets = page.service.facets || []
        const seen = {}
        for (let i = 0; i < facets.length; ++i) {
            const facet = facets[i] || {}
            const key = facet.missionKey ? String(facet.missionKey) : ""
            if (facet.missionType !== page.service.missionType || key.length === 0 || !facet.missionTitle
                    || seen.hasOwnProperty(key))
                continue
            seen[key] = true
            options.push({ text: String(facet.missionTitle), value: key })
        }
        return options
    }

    function selectedMissionIndex(options) {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === page.service.missionKey)
                return i
        }
        return 0
    }

    function showLevel(item) {
        const id = page.numberOf(item ? item.id : 0)
        if (!(id > 0))
            return
        if (page.draftLevelId !== id) {
            levelDetails.commentInput.text = ""
            page.draftLevelId = id
        }
        page.service.openLevel(id)
        levelDetails.open()
    }

    function currencyAllowed(currency) {
        const list = page.level.availablePaymentCurrencies || []
        for (let i = 0; i < list.length; ++i) {
            if (list[i] === currency)
                return true
        }
        return false
    }

    function currencyLabel(currency) {
        return I18n.t(currency === "grid_voucher" ? "电网券" : "金币")
    }

    function priceFor(item, currency) {
        const record = item || {}
        return page.numberOf(currency === "grid_voucher" ? record.downloadPriceVoucher : record.downloadPriceGold)
    }

    function isFree(item) {
        return !(page.priceFor(item, "gold") > 0) && !(page.priceFor(item, "grid_voucher") > 0)
    }

    function hasAuthorization(item) {
        const record = item || {}
        return !!record.ownedByMe || !!record.purchasedByMe || (!page.isFree(record) && !!record.entitled)
    }

    function badgeLabel(item) {
        if (page.hasAuthorization(item))
            return I18n.t("已授权")
        if (page.isFree(item))
            return I18n.t((item || {}).allowDownload === false ? "暂不开放获取" : "免费关卡")
        return I18n.t("社区关卡")
    }

    function accessColor(item) {
        if (page.hasAuthorization(item))
            return AppTheme.success
        if (page.isFree(item))
            return (item || {}).allowDownload === false ? AppTheme.textMuted : AppTheme.info
        return AppTheme.warning
    }

    function priceLabel(item) {
        const record = item || {}
        if (record.ownedByMe || record.purchasedByMe)
            return I18n.t("已授权")
        if (page.isFree(record))
            return I18n.t(record.allowDownload === false ? "暂不开放获取" : "免费")
        if (record.entitled)
            return I18n.t("已授权")
        const list = record.availablePaymentCurrencies || []
        const pieces = []
        if (list.indexOf("gold") >= 0)
            pieces.push(String(page.priceFor(record, "gold")) + " " + page.currencyLabel("gold"))
        if (list.indexOf("grid_voucher") >= 0)
            pieces.push(String(page.priceFor(record, "grid_voucher")) + " " + page.currencyLabel("grid_voucher"))
        return pieces.length > 0 ? pieces.join(" / ") : I18n.t("查看授权详情")
    }

    function showPurchase(currency) {
        if (!page.canBuy || !page.currencyAllowed(currency))
            return
        page.purchaseCurrency = currency
        page.purchasePrice = page.priceFor(page.level, currency)
        page.purchaseLevelId = Number(page.service.selectedId)
        page.purchaseRevision = page.numberOf(page.level.communityRevision)
        page.purchaseName = page.level.displayName ? String(page.level.displayName)
            : (page.level.missionTitle ? String(page.level.missionTitle) : "")
        purchaseConfirm.open()
    }

    // Sign-out or a session change: nothing typed for the former session
    // survives, and no dialog stays open over the next one.
    function clearViewState() {
        levelDetails.commentInput.text = ""
        searchInput.text = ""
        page.draftLevelId = 0
        purchaseConfirm.close()
        levelDetails.close()
    }

    onVisibleChanged: {
        if (!page.visible) {
            purchaseConfirm.close()
            levelDetails.close()
        }
    }

    function keepCommentDraft() {
        if (!page.drafts || page.restoring)
            return
        const text = String(levelDetails.commentInput.text)
        if (text.length === 0)
            page.drafts.remove("levels.comment")
        else
            page.drafts.setValue("levels.comment", { levelId: page.draftLevelId, text: text })
    }

    onDraftLevelIdChanged: keepCommentDraft()
    Component.onCompleted: {
        if (page.drafts) {
            searchInput.text = String(page.drafts.value("levels.search", ""))
            const comment = page.drafts.value("levels.comment")
            if (comment) {
                page.draftLevelId = page.numberOf(comment.levelId)
                levelDetails.commentInput.text = String(comment.text || "")
            }
        }
        page.restoring = false
    }

    Connections {
        target: searchInput
        function onTextChanged() {
            if (page.drafts && !page.restoring)
                page.drafts.setValue("levels.search", String(searchInput.text))
        }
    }
    Connections {
        target: levelDetails.commentInput
        function onTextChanged() { page.keepCommentDraft() }
    }

    Connections {
        target: page.service
        function onChanged() {
            if (!page.service.ready)
                page.clearViewState()
        }
        function onCommentPosted(sceneId, submittedContent) {
            if (Number(sceneId) === page.draftLevelId
                    && String(levelDetails.commentInput.text).trim() === submittedContent)
                levelDetails.commentInput.text = ""
        }
    }

    Connections {
        target: launcher
        function onStateChanged() {
            if (!launcher.loggedIn)
                page.clearViewState()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Panel {
            Layout.fillWidth: true
            Layout.preferredHeight: AppTheme.sz(100)
            clip: true

            Image {
                anchors.fill: parent
                source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
                fillMode: Image.PreserveAspectCrop
                sourceSize: Qt.size(1280, 360)
                opacity: 0.18
                asynchronous: true
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                Rectangle {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: 12
                    color: AppTheme.tint
                    border.width: 1
                    border.color: AppTheme.borderStrong
                    Text {
                        anchors.centerIn: parent
                        text: "▤"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(28)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 5
                    BodyText {
                        Layout.fillWidth: true
                        text: I18n.t("社区关卡")
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(24)
                        font.bold: true
                    }
                    BodyText {
                        Layout.fillWidth: true
                        text: I18n.t("探索玩家分享的关卡，查看授权，与玩家交流体验。")
                        color: AppTheme.textMuted
                    }
                }

                UiButton {
                    objectName: "authorizedLevelsRefresh"
                    compact: true
                    iconText: "↻"
                    text: "刷新"
                    enabled: page.service.ready && !page.service.busy
                    onClicked: page.refresh()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            UiTextField {
                id: searchInput
                objectName: "authorizedLevelsSearch"
                Layout.fillWidth: true
                Layout.minimumWidth: 140
                Layout.preferredHeight: 42
                placeholderText: I18n.t("搜索关卡名称、任务或作者")
                leadingText: "⌕"
                enabled: page.service.ready
                onAccepted: page.service.search(searchInput.text.trim())
            }
            UiButton {
                objectName: "authorizedLevelsSearchButton"
                compact: true
                text: "搜索"
                enabled: page.service.ready && !page.service.listBusy
                onClicked: page.service.search(searchInput.text.trim())
            }
            UiComboBox {
                objectName: "authorizedLevelsSort"
                Layout.preferredWidth: 148
                textRole: "text"
                valueRole: "value"
                model: [{ text: "最新发布", value: "latest" }, { text: "最多点赞", value: "popular" }]
                currentIndex: page.service.sort === "popular" ? 1 : 0
                enabled: page.service.ready && !page.service.listBusy
                onActivated: function(index) { page.service.setSort(index === 1 ? "popular" : "latest") }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            BodyText {
                text: I18n.t("关卡类型")
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(11)
                wrapMode: Text.NoWrap
            }
            UiComboBox {
                id: missionTypeFilter
                objectName: "communityLevelsTypeFilter"
                readonly property var types: ["", "local", "online", "resident"]
                Layout.preferredWidth: AppTheme.sz(184)
                Layout.minimumWidth: 168
                textRole: "text"
                valueRole: "value"
                model: [{ text: "全部类型", value: "" }, { text: "本地关卡", value: "local" },
                        { text: "在线关卡", value: "online" }, { text: "居民玩家关卡", value: "resident" }]
                currentIndex: Math.max(0, types.indexOf(page.service.missionType))
                enabled: page.service.ready && !page.service.listBusy
                onActivated: function(index) {
                    page.service.setMissionType(missionTypeFilter.types[index])
                    page.levelGrid.positionViewAtBeginning()
                }
            }
            BodyText {
                text: I18n.t("官方关卡")
                visible: page.service.missionType !== ""
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(11)
                wrapMode: Text.NoWrap
            }
            UiComboBox {
                id: missionKeyFilter
                objectName: "communityLevelsMissionFilter"
                readonly property var options: page.missionOptions()
                visible: page.service.missionType !== ""
                Layout.fillWidth: true
                Layout.minimumWidth: 170
                Layout.maximumWidth: AppTheme.sz(390)
                popup.height: Math.min(missionKeyFilter.popup.implicitHeight, AppTheme.sz(280))
                translateItems: false
                textRole: "text"
                valueRole: "value"
                model: options
                currentIndex: page.selectedMissionIndex(options)
                enabled: page.service.ready && !page.service.listBusy
                onActivated: function(index) {
                    page.service.setMissionKey(missionKeyFilter.options[index].value)
                    page.levelGrid.positionViewAtBeginning()
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
            }
        }

        Panel {
            objectName: "authorizedLevelsStatePanel"
            Layout.fillWidth: true
            Layout.preferredHeight: stateMessage.implicitHeight + 24
            visible: page.service.error !== "" || page.service.message !== "" || !page.service.ready
            border.color: page.service.error !== "" ? AppTheme.danger : AppTheme.border

            BodyText {
                id: stateMessage
                objectName: "authorizedLevelsStateMessage"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                anchors.verticalCenter: parent.verticalCenter
                text: !page.service.ready ? I18n.t("联网登录后即可浏览社区关卡、购买和参与讨论。")
                    : I18n.t(page.service.error !== "" ? page.service.error : page.service.message)
                color: page.service.error !== "" ? AppTheme.danger : AppTheme.textSecondary
            }
        }

        ScenarioGrid {
            id: levelArea
            levelsPage: page
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 150
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            BodyText {
                objectName: "authorizedLevelsCount"
                text: I18n.tf("共 %1 个关卡", page.service.total)
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
                wrapMode: Text.NoWrap
            }
            Item { Layout.fillWidth: true }
            UiButton {
                objectName: "authorizedLevelsPreviousPage"
                compact: true
                text: "上一页"
                enabled: page.service.ready && !page.service.listBusy && page.service.page > 1
                onClicked: {
                    page.service.loadPage(page.service.page - 1)
                    page.levelGrid.positionViewAtBeginning()
                }
            }
            BodyText {
                objectName: "authorizedLevelsPosition"
                text: Math.max(1, page.service.page) + " / " + Math.max(1, page.service.totalPages)
                color: AppTheme.textMuted
                wrapMode: Text.NoWrap
            }
            UiButton {
                objectName: "authorizedLevelsNextPage"
                compact: true
                text: "下一页"
                enabled: page.service.ready && !page.service.listBusy && page.service.page < page.service.totalPages
                onClicked: {
                    page.service.loadPage(page.service.page + 1)
                    page.levelGrid.positionViewAtBeginning()
                }
            }
        }
    }

    readonly property var levelGrid: levelArea.grid

    ScenarioDetailsDialog {
        id: levelDetails
        levelsPage: page
    }

    ScenarioPurchaseDialog {
        id: purchaseConfirm
        levelsPage: page
    }
}
