pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Price filter, order, refresh, upload or creator application, and the way
// to the web workshop. The price filter asks the controller for a new list;
// the order only rearranges the list the page holds.
Panel {
    id: filterBar

    required property var workshopPage
    readonly property int rowMargin: workshopPage.shortPage ? 8 : 9
    readonly property int panelHeight: twoRows ? row.implicitHeight + 2 * rowMargin
                                               : (workshopPage.shortPage ? 56 : 62)
    readonly property bool narrow: workshopPage.narrow
    readonly property bool labelsShown: !narrow && row.width > 780
    // The controls at their natural widths; where they do not fit in one
    // row, the actions move to a second row rather than cut their captions.
    readonly property real oneRowWidth: {
        let total = 0
        let shown = 0
        for (let i = 0; i < row.children.length; ++i) {
            const item = row.children[i]
            if (!item.visible)
                continue
            total += Math.max(item.Layout.minimumWidth,
                              item.Layout.preferredWidth >= 0 ? item.Layout.preferredWidth : item.implicitWidth)
            ++shown
        }
        return total + Math.max(0, shown - 1) * row.columnSpacing
    }
    readonly property bool twoRows: oneRowWidth > row.width

    signal uploadRequested()

    function indexIn(entries, value) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].value === value)
                return i
        }
        return 0
    }

    objectName: "workshopFilterBar"
    Layout.preferredHeight: panelHeight
    Layout.minimumHeight: panelHeight
    Layout.maximumHeight: panelHeight

    component FilterLabel: Text {
        Layout.alignment: Qt.AlignVCenter
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(9)
    }

    GridLayout {
        id: row
        anchors.fill: parent
        anchors.margins: filterBar.rowMargin
        columnSpacing: 8
        rowSpacing: 6
        // Two rows hold the filters above the actions.
        columns: filterBar.twoRows ? (filterBar.labelsShown ? 5 : 3) : -1

        FilterLabel {
            objectName: "workshopPricingLabel"
            visible: filterBar.labelsShown
            text: I18n.t("筛选")
        }

        UiComboBox {
            objectName: "workshopPricingSelector"
            Layout.minimumWidth: 96
            Layout.preferredWidth: Math.max(filterBar.narrow ? 138 : 170, widestEntryWidth)
            Layout.alignment: Qt.AlignVCenter
            textRole: "text"
            valueRole: "value"
            model: [
                { text: "全部分类", value: "all" },
                { text: "免费", value: "free" },
                { text: "付费", value: "paid" }
            ]
            // The page's choice, also on a page made anew.
            currentIndex: filterBar.indexIn(model, filterBar.workshopPage.pricingFilter)
            onActivated: function(index) {
                const value = model[index].value
                filterBar.workshopPage.pricingFilter = value
                filterBar.workshopPage.pageIndex = 0
                launcher.refreshWorkshop(value)
            }
        }

        FilterLabel {
            objectName: "workshopSortLabel"
            visible: filterBar.labelsShown
            text: I18n.t("排序")
        }

        UiComboBox {
            objectName: "workshopSortSelector"
            Layout.minimumWidth: 88
            Layout.preferredWidth: Math.max(filterBar.narrow ? 122 : 140, widestEntryWidth)
            Layout.alignment: Qt.AlignVCenter
            textRole: "text"
            valueRole: "value"
            model: [
                { text: "最新发布", value: "latest" },
                { text: "最多下载", value: "downloads" },
                { text: "评分最高", value: "rating" }
            ]
            currentIndex: filterBar.indexIn(model, filterBar.workshopPage.sortMode)
            onActivated: function(index) {
                filterBar.workshopPage.sortMode = model[index].value
                filterBar.workshopPage.pageIndex = 0
            }
        }

        UiButton {
            objectName: "workshopRefreshButton"
            Layout.preferredWidth: filterBar.narrow ? 60 : implicitWidth
            Layout.maximumWidth: filterBar.narrow ? 60 : Number.POSITIVE_INFINITY
            compact: true
            variant: "secondary"
            iconText: "↻"
            text: filterBar.narrow ? "" : "刷新"
            toolTipText: "刷新"
            enabled: !launcher.workshopBusy
            onClicked: launcher.refreshWorkshop(filterBar.workshopPage.pricingFilter)
        }

        UiButton {
            objectName: "workshopUploadButton"
            visible: launcher.workshopCanUpload
            Layout.preferredWidth: implicitWidth
            compact: true
            variant: "primary"
            iconText: "↓"
            text: "上传 Mod"
            onClicked: filterBar.uploadRequested()
        }

        UiButton {
            objectName: "workshopApplyButton"
            visible: !launcher.workshopCanUpload
            Layout.preferredWidth: implicitWidth
            compact: true
            variant: "secondary"
            iconText: "▣"
            text: "申请创作者"
            onClicked: launcher.applyWorkshopCreator()
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }

        UiButton {
            objectName: "workshopWebButton"
            readonly property bool roomForLabel: row.width > 760
            visible: !filterBar.narrow
            Layout.preferredWidth: roomForLabel ? implicitWidth : 44
            Layout.maximumWidth: roomForLabel ? Number.POSITIVE_INFINITY : 44
            compact: true
            variant: "secondary"
            iconText: "▦"
            text: roomForLabel ? "打开网页工坊" : ""
            toolTipText: "打开网页工坊"
            onClicked: launcher.openWorkshopWebPage()
        }

        UiButton {
            objectName: "workshopMoreButton"
            Layout.preferredWidth: 52
            Layout.minimumWidth: 44
            Layout.maximumWidth: 52
            compact: true
            variant: "secondary"
            text: "•••"
            toolTipText: "打开网页工坊"
            onClicked: launcher.openWorkshopWebPage()
        }
    }
}
