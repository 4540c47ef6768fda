pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The workshop page: the controller's mods four at a time, in the order the
// user picked, with the creator's header and sidebar around them. The page
// keeps view state only, in the session's drafts, so that it is as the
// player left it when made anew; every list and flag, the action running
// included, is the controller's.
Item {
    id: page

    objectName: "launcherWorkshopPage"

    property string pricingFilter: "all"
    property string sortMode: "latest"
    property int pageIndex: 0
    property var selectedMod: ({})
    property var pendingPurchase: ({})

    readonly property int pageSize: 4
    readonly property bool narrow: width < AppTheme.narrowWidthBreakpoint
    readonly property bool shortPage: height < AppTheme.sz(748)

    readonly property alias modDetailsDialog: modDetailsDialog
    readonly property alias purchaseConfirmDialog: purchaseConfirmDialog
    readonly property alias uploadFileDialog: uploadFileDialog

    function installedCount() {
        const items = launcher.workshopItems || []
        let count = 0
        for (let i = 0; i < items.length; ++i) {
            if (items[i] && items[i].installed === true)
                ++count
        }
        return count
    }

    function creatorStat(name, fallback) {
        const dashboard = launcher.gameDashboard || {}
        const stats = dashboard.creatorStats || {}
        return stats[name] === undefined ? fallback : stats[name]
    }

    function pageCount() {
        const count = (launcher.workshopItems || []).length
        return Math.max(1, Math.ceil(count / pageSize))
    }

    function numberOf(value) {
        const number = Number(value)
        return (value === undefined || value === null || value === "" || isNaN(number)) ? 0 : number
    }

    function dateTextOf(item) {
        if (item.updatedAt)
            return String(item.updatedAt)
        if (item.installedAt)
            return String(item.installedAt)
        return ""
    }

    function visibleItems() {
        const source = launcher.workshopItems || []
        const sorted = source.slice()
        if (sortMode === "downloads") {
            sorted.sort((a, b) => numberOf(b.downloadCount) - numberOf(a.downloadCount))
        } else if (sortMode === "rating") {
            sorted.sort((a, b) => (numberOf(b.rating) - numberOf(a.rating))
                                  || (numberOf(b.downloadCount) - numberOf(a.downloadCount)))
        } else {
            sorted.sort((a, b) => dateTextOf(b).localeCompare(dateTextOf(a))
                                  || (numberOf(b.id) - numberOf(a.id)))
        }
        const start = Math.min(pageIndex, pageCount() - 1) * pageSize
        return sorted.slice(start, Math.min(start + pageSize, sorted.length))
    }

    function showModDetails(mod) {
        selectedMod = mod ? mod : ({})
        modDetailsDialog.open()
    }

    function requestInstall(mod) {
        if (mod && mod.isFree === true) {
            install(mod.id, 0)
            return
        }
        pendingPurchase = mod ? mod : ({})
        purchaseConfirmDialog.open()
    }

    function install(id, expectedPrice) {
        launcher.installWorkshopMod(id, expectedPrice)
    }

    function deleteMod(folder) {
        launcher.deleteWorkshopMod(folder)
    }

    function upload(fileUrl) {
        launcher.uploadWorkshopMod(fileUrl)
    }

    readonly property KeptView keptView: KeptView {
        key: "workshop.view"
        target: page
        names: ["pricingFilter", "sortMode", "pageIndex", "selectedMod", "pendingPurchase"]
    }

    RowLayout {
        id: mainRow
        objectName: "workshopMainRow"
        anchors.fill: parent
        anchors.margins: page.shortPage ? 10 : 14
        spacing: 12

        ColumnLayout {
            id: leftColumn
            objectName: "workshopLeftColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: page.narrow ? 480 : 720
            Layout.maximumHeight: mainRow.height
            Layout.alignment: Qt.AlignTop
            spacing: 10

            WorkshopHeroPanel {
                workshopPage: page
                Layout.fillWidth: true
            }

            WorkshopCreatorBanner {
                workshopPage: page
                Layout.fillWidth: true
            }

            WorkshopFilterBar {
                workshopPage: page
                Layout.fillWidth: true
                onUploadRequested: uploadFileDialog.open()
            }

            Panel {
                id: gridPanel
                objectName: "workshopGridPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                GridView {
                    id: modGrid
                    objectName: "modGrid"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    interactive: false
                    cellWidth: width / 2
                    cellHeight: height / 2
                    flow: GridView.FlowLeftToRight
                    model: page.visibleItems()

                    delegate: Item {
                        id: modCell
                        objectName: "modCell"
                        required property var modelData
                        width: modGrid.cellWidth
                        height: modGrid.cellHeight

                        WorkshopModCard {
                            anchors.fill: parent
                            anchors.margins: 6
                            workshopPage: page
                            mod: modCell.modelData
                        }
                    }
                }

                Text {
                    objectName: "workshopGridEmptyText"
                    anchors.centerIn: parent
                    visible: (launcher.workshopItems || []).length === 0
                    text: I18n.t(launcher.workshopBusy ? "正在加载创意工坊…" : "暂无符合条件的 Mod")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                }
            }

            WorkshopActivityLine {
                workshopPage: page
                Layout.fillWidth: true
            }

            WorkshopPager {
                workshopPage: page
                Layout.fillWidth: true
            }
        }

        WorkshopSidebar {
            workshopPage: page
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
        }
    }

    WorkshopModDetailsDialog {
        id: modDetailsDialog
        workshopPage: page
    }

    WorkshopPurchaseConfirmDialog {
        id: purchaseConfirmDialog
        workshopPage: page
    }

    FileDialog {
        id: uploadFileDialog
        objectName: "workshopUploadFileDialog"
        title: I18n.t("选择 Mod 包")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("Mod 包") + " (*.kstfmod)", I18n.t("旧版 ZIP") + " (*.zip)"]
        onAccepted: {
            const files = selectedFiles
            const chosen = (files && files.length > 0) ? files[0] : selectedFile
            if (String(chosen).length > 0)
                page.upload(chosen)
        }
    }
}
