pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The scenario cards of the community scenarios page, or, while the list is
// empty, why it is empty and the way out.
Item {
    id: area

    required property var levelsPage
    readonly property alias grid: levelGrid
    readonly property var service: area.levelsPage.service

    // Which empty-state row applies; the button acts by the same order.
    function emptyState() {
        if (!area.service.ready)
            return { headline: "社区关卡需要联网登录", hint: "", button: "" }
        if (area.service.listBusy)
            return { headline: "正在加载社区关卡…", hint: "", button: "" }
        if (area.service.error !== "")
            return { headline: "暂时无法加载关卡", hint: "请检查网络连接后重试。", button: "重试" }
        if (area.service.query !== "")
            return { headline: "没有找到匹配的关卡", hint: "尝试其他关键词，或清除搜索查看当前分类的关卡。", button: "清除搜索" }
        if (area.service.missionType !== "")
            return { headline: "此分类暂无玩家分享的关卡", hint: "可以选择其他关卡类型，或清除分类筛选。", button: "清除分类筛选" }
        return { headline: "暂无社区关卡", hint: "新的社区关卡发布后会显示在这里。", button: "" }
    }

    function runEmptyAction() {
        if (!area.service.ready || area.service.listBusy)
            return
        if (area.service.error !== "") {
            area.levelsPage.refresh()
        } else if (area.service.query !== "") {
            area.levelsPage.clearSearch()
        } else if (area.service.missionType !== "") {
            area.service.setMissionType("")
        }
    }

    GridView {
        id: levelGrid
        objectName: "authorizedLevelsGrid"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: area.service.items

        readonly property int columns: width >= 1140 ? 3 : (width >= 600 ? 2 : 1)
        cellWidth: width / columns
        cellHeight: Math.max(AppTheme.sz(260), Math.min(AppTheme.sz(345), cellWidth * 0.70))

        ScrollBar.vertical: UiScrollBar {}

        delegate: ScenarioCard {
            levelsPage: area.levelsPage
            width: levelGrid.cellWidth
            height: levelGrid.cellHeight
        }
    }

    Column {
        id: emptyColumn
        objectName: "authorizedLevelsEmptyState"
        readonly property var emptyRow: area.emptyState()
        anchors.centerIn: parent
        width: Math.min(area.width - 40, 460)
        spacing: 14
        visible: area.service.items.length === 0

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: area.service.listBusy
            visible: running
        }
        ScenarioBodyText {
            objectName: "authorizedLevelsEmptyHeadline"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fs(20)
            color: AppTheme.text
            text: I18n.t(emptyColumn.emptyRow.headline)
        }
        ScenarioBodyText {
            objectName: "authorizedLevelsEmptyHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.textMuted
            visible: area.service.ready && !area.service.listBusy
            text: I18n.t(emptyColumn.emptyRow.hint)
        }
        UiButton {
            objectName: "authorizedLevelsEmptyAction"
            anchors.horizontalCenter: parent.horizontalCenter
            compact: true
            visible: area.service.ready && !area.service.listBusy
                && (area.service.error !== "" || area.service.query !== "" || area.service.missionType !== "")
            text: emptyColumn.emptyRow.button
            onClicked: area.runEmptyAction()
        }
    }

    // Where the grid was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "levels.grid.scroll"
        flickable: levelGrid
        scope: [area.service.query, area.service.sort, area.service.missionType, area.service.missionKey,
                area.service.page]
    }
}
