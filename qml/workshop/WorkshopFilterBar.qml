pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Price filter, order, refresh, upload or creator application, and the way
// to the web workshop. The price filter asks the controller for a new list;
// the order only rearranges the list the page holds.
Panel {
    id: filterBar

    required property var workshopPage
    readonly property int panelHeight: workshopPage.shortPage ? 56 : 62
    readonly property bool narrow: workshopPage.narrow
    readonly property bool labelsShown: !narrow && row.width > 780

    signal uploadRequested()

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

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: filterBar.workshopPage.shortPage ? 8 : 9
        spacing: 8

        FilterLabel {
            objectName: "workshopPricingLabel"
            visible: filterBar.labelsShown
            text: I18n.t("筛选")
        }

        UiComboBox {
            objectName: "workshopPricingSelector"
            Layout.minimumWidth: 96
            Layout.preferredWidth: filterBar.narrow ? 138 : 170
            Layout.alignment: Qt.AlignVCenter
            textRole: "text"
            valueRole: "value"
            model: [
                { text: "全部分类", value: "all" },
                { text: "免费", value: "free" },
                { text: "付费", value: "paid" }
            ]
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
            Layout.preferredWidth: filterBar.narrow ? 122 : 140
            Layout.alignment: Qt.AlignVCenter
            textRole: "text"
            valueRole: "value"
            model: [
                { text: "最新发布", value: "latest" },
                { text: "最多下载", value: "downloads" },
                { text: "评分最高", value: "rating" }
            ]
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
            Layout.preferredWidth: filterBar.narrow ? 100 : implicitWidth
            Layout.maximumWidth: filterBar.narrow ? 100 : Number.POSITIVE_INFINITY
            compact: true
            variant: "primary"
            iconText: "↓"
            text: "上传 Mod"
            onClicked: filterBar.uploadRequested()
        }

        UiButton {
            objectName: "workshopApplyButton"
            visible: !launcher.workshopCanUpload
            Layout.preferredWidth: filterBar.narrow ? 104 : implicitWidth
            Layout.maximumWidth: filterBar.narrow ? 104 : Number.POSITIVE_INFINITY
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
