pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// Staff recruitment: positions posted by grid companies inside the game,
// applications, contracts, staff and résumés. The platform decides every
// amount and permission; the page shows the recruitment service's data and
// forwards the player's decisions to it.
Item {
    id: page

    objectName: "launcherRecruitmentPage"

    readonly property var svc: launcher.recruitment ? launcher.recruitment : null
    readonly property var catalog: svc ? svc.catalog : ({})
    readonly property var my: svc ? svc.my : ({})
    readonly property bool serviceOnline: svc ? svc.online === true : false
    // The tab chosen stays for the session, however often the page is made.
    property string tab: launcher.drafts ? String(launcher.drafts.value("recruitment.tab", "market")) : "market"
    onTabChanged: {
        if (launcher.drafts)
            launcher.drafts.setValue("recruitment.tab", tab)
    }

    readonly property var tabs: [
        { key: "market", label: "招聘市场" },
        { key: "job", label: "我的岗位" },
        { key: "apps", label: "应聘与邀约" },
        { key: "staff", label: "我的员工" },
        { key: "talent", label: "人才市场" },
        { key: "resume", label: "我的简历" }
    ]

    readonly property bool pagedTab: tab === "market" || tab === "talent"
    readonly property int pagerPage: !svc ? 1 : (tab === "talent" ? svc.resumesPage : svc.postingsPage)
    readonly property int pagerTotal: !svc ? 0 : (tab === "talent" ? svc.resumesTotal : svc.postingsTotal)
    readonly property int pagerPerPage: !svc ? 40 : (tab === "talent" ? svc.resumesPerPage : svc.postingsPerPage)
    readonly property int pagerPageCount: Math.max(1, Math.ceil(pagerTotal / Math.max(1, pagerPerPage)))
    readonly property bool canGoBack: svc !== null && !svc.busy && pagerPage > 1
    readonly property bool canGoForward: svc !== null && !svc.busy && pagerPage * pagerPerPage < pagerTotal

    readonly property alias confirmDialog: confirmDialog
    readonly property alias ledgerDialog: ledgerDialog
    readonly property alias toast: toast

    function refreshAll() {
        if (!svc)
            return
        svc.refresh()
        if (tab === "market")
            svc.loadPostings("", "", 1)
        else if (tab === "talent")
            svc.loadResumes(1)
    }

    function loadPage(pageNumber) {
        if (!svc)
            return
        if (tab === "market")
            svc.loadPostings("", "", pageNumber)
        else if (tab === "talent")
            svc.loadResumes(pageNumber)
    }

    function nameOf(list, id) {
        return svc ? svc.nameOf(list, id) : id
    }
    function money(v) {
        return svc ? svc.money(v) : String(v)
    }
    function when(v) {
        return svc ? svc.localTime(v) : v
    }
    // The service names a status in the launcher's own words: shown translated.
    function statusText(v) {
        return svc ? I18n.t(svc.statusText(v)) : v
    }

    function heldCertificate(id) {
        if (!svc)
            return false
        const list = ServerLists.listOf(my.certificates)
        for (let i = 0; i < list.length; ++i) {
            const entry = list[i]
            if (entry && entry.certificateId === id && entry.valid === true)
                return true
        }
        return false
    }

    function openPostingsOfMine() {
        const result = []
        if (!svc)
            return result
        const companies = ServerLists.listOf(my.companies)
        for (let i = 0; i < companies.length; ++i) {
            const postings = companies[i] ? ServerLists.listOf(companies[i].postings) : []
            for (let j = 0; j < postings.length; ++j) {
                if (postings[j] && postings[j].status === "open")
                    result.push(postings[j])
            }
        }
        return result
    }

    function joinNames(value, key) {
        const list = ServerLists.listOf(value)
        if (list.length === 0)
            return ""
        const parts = []
        for (let i = 0; i < list.length; ++i) {
            const element = list[i]
            if (key === undefined || key === null || key === "")
                parts.push(String(element))
            else
                parts.push(element && element[key] !== undefined && element[key] !== null ? String(element[key]) : "")
        }
        return parts.join("、")
    }

    function permissionNames(value) {
        const list = ServerLists.listOf(value)
        if (list.length === 0)
            return ""
        const parts = []
        for (let i = 0; i < list.length; ++i)
            parts.push(nameOf("permissions", list[i]))
        return parts.join("、")
    }

    function listOf(value) {
        return ServerLists.listOf(value)
    }

    function rowsForTab() {
        switch (tab) {
        case "market":
            return svc ? listOf(svc.postings) : []
        case "talent":
            return svc ? listOf(svc.resumes) : []
        case "job":
            return listOf(my.employment)
        case "staff":
            return listOf(my.staff)
        case "apps": {
            const rows = []
            const incoming = listOf(my.incomingApplications)
            for (let i = 0; i < incoming.length; ++i) {
                const copy = Object.assign({}, incoming[i])
                copy.incomingRow = true
                rows.push(copy)
            }
            const mine = listOf(my.myApplications)
            for (let j = 0; j < mine.length; ++j)
                rows.push(mine[j])
            return rows
        }
        default:
            return []
        }
    }

    function openLedger(contractNo) {
        if (!svc)
            return
        svc.loadLedger(contractNo)
        ledgerDialog.title = contractNo
        ledgerDialog.open()
    }

    // Set once made: the first value of serviceOnline is no sign-in.
    property bool made: false
    Component.onCompleted: {
        refreshAll()
        made = true
    }
    onVisibleChanged: {
        if (visible)
            refreshAll()
    }
    // Shown while a sign-in completes: the data of the new session loads then,
    // once this change is through (the load changes the service at once).
    onServiceOnlineChanged: {
        if (made && serviceOnline && visible)
            Qt.callLater(page.refreshIfOnline)
    }
    function refreshIfOnline() {
        if (serviceOnline && visible)
            refreshAll()
    }

    Connections {
        target: page.svc
        ignoreUnknownSignals: true
        function onNotice(text, error) {
            toast.show(text, error)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 28
        anchors.bottomMargin: page.pagedTab ? 76 : 28
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: I18n.t("人员招聘")
            textFormat: Text.PlainText
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(24)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Text {
            objectName: "recruitmentExplanation"
            Layout.fillWidth: true
            text: I18n.t("电网公司在Kestrafen关卡内发布招聘，持岗位证书即可应聘。入职后在游戏首页点击“我的单位”进入单位关卡上岗；员工或负责人任一方在对应单位关卡时计薪，双方都退出即停薪，重叠在线只计一次。72 小时仅为考勤期限，不是离线工资。")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: page.tabs
                delegate: UiButton {
                    required property var modelData
                    objectName: "recruitmentTab_" + modelData.key
                    compact: true
                    text: modelData.label
                    variant: page.tab === modelData.key ? "primary" : "secondary"
                    onClicked: {
                        page.tab = modelData.key
                        page.refreshAll()
                    }
                }
            }

            Item { Layout.fillWidth: true }

            UiButton {
                objectName: "recruitmentRefreshButton"
                compact: true
                text: "刷新"
                enabled: page.svc !== null && !page.svc.busy
                onClicked: page.refreshAll()
            }
        }

        Text {
            objectName: "recruitmentStatusLine"
            Layout.fillWidth: true
            text: page.svc ? I18n.t(page.svc.status) : I18n.t("当前版本未加载招聘服务")
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }

        RecruitmentTabArea {
            id: tabArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            page: page
        }
    }

    RowLayout {
        objectName: "recruitmentPager"
        visible: page.pagedTab
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 8
        spacing: 10

        UiButton {
            objectName: "recruitmentPreviousPage"
            compact: true
            text: "上一页"
            enabled: page.canGoBack
            onClicked: page.loadPage(page.pagerPage - 1)
        }
        Text {
            objectName: "recruitmentPagerLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tf("第 %1/%2 页 · 共 %3 条", page.pagerPage, page.pagerPageCount, page.pagerTotal)
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(11)
        }
        UiButton {
            objectName: "recruitmentNextPage"
            compact: true
            text: "下一页"
            enabled: page.canGoForward
            onClicked: page.loadPage(page.pagerPage + 1)
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "recruitmentConfirmDialog"

        property string message: ""
        property var action: null

        function ask(text, callback) {
            message = text
            action = callback
            open()
        }

        modal: true
        padding: 18
        width: Math.min(460, page.width - 40)
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        closePolicy: Popup.CloseOnEscape
        onAccepted: {
            if (typeof action === "function")
                action()
        }

        background: Rectangle {
            radius: AppTheme.radiusLarge
            color: AppTheme.background
            border.width: 1
            border.color: AppTheme.borderStrong
        }
        header: PopupDialogHeader {
            iconText: "?"
            titleText: "请确认"
            onCloseRequested: confirmDialog.reject()
        }
        contentItem: Text {
            objectName: "recruitmentConfirmMessage"
            text: I18n.t(confirmDialog.message)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
        }
        footer: UiDialogFooter {
            objectName: "recruitmentConfirmFooter"
        }
    }

    Dialog {
        id: ledgerDialog
        objectName: "recruitmentLedgerDialog"

        readonly property var entries: page.svc ? ServerLists.listOf(page.svc.ledger) : []
        readonly property alias entryList: ledgerList

        modal: true
        padding: 14
        width: Math.min(720, page.width - 40)
        height: Math.min(520, page.height - 40)
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        closePolicy: Popup.CloseOnEscape

        background: Rectangle {
            radius: AppTheme.radiusLarge
            color: AppTheme.background
            border.width: 1
            border.color: AppTheme.borderStrong
        }
        header: PopupDialogHeader {
            iconText: "¥"
            titleText: ledgerDialog.title
            onCloseRequested: ledgerDialog.close()
        }
        footer: UiDialogFooter {
            objectName: "recruitmentLedgerFooter"
            primaryVisible: false
            secondaryText: "关闭"
        }

        contentItem: ListView {
            id: ledgerList
            objectName: "recruitmentLedgerList"
            clip: true
            spacing: 0
            model: ledgerDialog.entries
            ScrollBar.vertical: UiScrollBar {}

            header: Item {
                readonly property alias text: headerText.text
                width: ledgerList.width
                height: headerText.text.length > 0 ? headerText.implicitHeight + 8 : 0

                Text {
                id: headerText
                objectName: "recruitmentLedgerHeader"
                width: parent.width
                text: {
                    if (!page.svc)
                        return ""
                    if (page.svc.busy)
                        return I18n.t("正在读取薪资流水…")
                    if (ledgerDialog.entries.length === 0)
                        return I18n.t(page.svc.status)
                    return ""
                }
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(12)
                }
            }

            delegate: Text {
                required property var modelData
                width: ledgerList.width
                text: page.when(modelData.createdAtUtc) + " · " + (modelData.type ?? "") + " · "
                      + I18n.tf("应付 %1 · 实付 %2", page.money(modelData.amountDue), page.money(modelData.amountPaid))
                      + "\n" + (modelData.note ?? "") + "\n"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(12)
            }
        }
    }

    Rectangle {
        id: toast
        objectName: "recruitmentToast"

        property bool error: false
        // The service's text as sent; it is translated where shown, so a
        // language switch reaches an open toast too.
        property string message: ""

        function show(text, isError) {
            message = text
            error = isError
            visible = true
            toastTimer.restart()
        }

        visible: false
        z: 10
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        width: Math.min(420, toastMeasure.implicitWidth + 32)
        height: toastText.height + 20
        radius: AppTheme.radius
        color: error ? AppTheme.danger : AppTheme.surfaceRaised
        border.width: 1
        border.color: AppTheme.borderStrong

        Text {
            id: toastMeasure
            visible: false
            text: toastText.text
            textFormat: Text.PlainText
            font: toastText.font
        }
        Text {
            id: toastText
            objectName: "recruitmentToastText"
            anchors.centerIn: parent
            text: I18n.t(toast.message)
            width: toast.width - 32
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(12)
        }

        Timer {
            id: toastTimer
            objectName: "recruitmentToastTimer"
            interval: 4200
            repeat: false
            onTriggered: toast.visible = false
        }
    }
}
