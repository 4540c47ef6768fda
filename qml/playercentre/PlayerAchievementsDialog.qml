pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "PlayerCentreFormat.js" as Format

// All expert achievements and badges as the dashboard reports them. A pure
// view: it filters the list and shows the service's counts, nothing more.
Dialog {
    id: dialog

    required property var hostWindow
    property string filterMode: "all"

    // The service's default texts: every language pack carries them, and
    // exactly these are translated when the service sends them; any other
    // text it sends is shown as sent.
    readonly property var backendTranslationKeys: [
        "第一座变电站", "建成并投运第一座变电站。", "完成第一座变电站的建设与投运。", "初具规模",
        "累计连接 10 条输配电线路。", "继续连接输配电线路。", "战役启程", "完成第一个战役任务。",
        "完成任意一个战役任务。", "战役专家", "累计完成 20 个战役任务。", "可靠运行",
        "电网连续安全运行 30 个游戏日。", "保持电网连续安全运行。", "百日无停电",
        "累计 100 个游戏日未发生停电。", "累计保持 100 个无停电游戏日。", "百万营收",
        "累计营收达到 1,000,000。", "提升电网经营收入。", "百小时总工", "累计游戏时长达到 100 小时。",
        "绿色先锋", "新能源装机容量达到 1,000 MW。", "扩建新能源发电容量。", "发现了电网世界中的秘密。",
        "继续探索即可发现这个隐藏成就。", "电网建设者", "完成基础建设系列成就。",
        "完成战役启程与战役专家成就。", "电网总工", "同时证明建设、运行与经营能力。", "见习调度员",
        "电网工程师", "高级工程师", "电网专家", "首席电网专家", "建设", "战役", "运行", "经营", "生涯",
        "发展", "隐藏"
    ]

    // A title or description from the service: one of its default texts is
    // translated, anything else is shown as sent; fallback (a text of the
    // dialog's own, or "") stands in for an absent value.
    function serviceText(value, fallback) {
        if (!value)
            return fallback.length > 0 ? I18n.t(fallback) : ""
        return I18n.builtIn(String(value), fallback.length > 0 ? backendTranslationKeys.concat([fallback])
                                                              : backendTranslationKeys)
    }
    function objectOr(value) {
        return value && typeof value === "object" ? value : ({})
    }
    function systemData() {
        const board = launcher.gameDashboard
        return board ? objectOr(board.achievementSystem) : ({})
    }
    function levelData() { return objectOr(systemData().level) }
    function summaryData() { return objectOr(systemData().summary) }
    function steamData() { return objectOr(systemData().steam) }
    function listOf(value) { return Array.isArray(value) ? value : (value && value.length !== undefined ? value : []) }
    function achievementRows() {
        const all = listOf(systemData().achievements)
        const rows = []
        for (let i = 0; i < all.length; ++i) {
            const entry = objectOr(all[i])
            if (filterMode === "unlocked" && !entry.unlocked)
                continue
            if (filterMode === "locked" && entry.unlocked)
                continue
            rows.push(entry)
        }
        return rows
    }
    function badgeRows() {
        const all = listOf(systemData().badges)
        const rows = []
        for (let i = 0; i < all.length; ++i)
            rows.push(objectOr(all[i]))
        return rows
    }
    function percent(value) {
        const number = Number(value === undefined || value === null ? 0 : value)
        if (!isFinite(number))
            return 0
        return Math.max(0, Math.min(100, number))
    }
    function integerText(value) {
        const number = Number(value === undefined || value === null ? 0 : value)
        if (!isFinite(number))
            return "0"
        return Math.floor(number + 0.5).toLocaleString(Qt.locale(), "f", 0)
    }
    function count(value) {
        const number = Number(value)
        return value && isFinite(number) ? number : 0
    }

    objectName: "playerAchievementsDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    // Sized by its host, else by the overlay it is shown on, which has the
    // window's size even where the page that made the dialog has no window.
    readonly property real hostWidth: hostWindow && hostWindow.width > 0 ? hostWindow.width
                                    : (parent && parent.width > 0 ? parent.width : 1052)
    readonly property real hostHeight: hostWindow && hostWindow.height > 0 ? hostWindow.height
                                     : (parent && parent.height > 0 ? parent.height : 708)
    width: AppTheme.dialogWidth(hostWidth, 1060)
    height: AppTheme.dialogHeight(hostHeight, 720)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }
    Overlay.modal: Rectangle { color: "#C0060C12" }

    component SummaryCard: Rectangle {
        id: card
        property string iconText: ""
        property string labelText: ""
        property string valueText: ""
        property string detailText: ""
        property color accentColor: AppTheme.primary

        radius: AppTheme.radiusMedium
        color: AppTheme.surfaceRaised
        border.width: 1
        border.color: AppTheme.border

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: card.iconText
                    textFormat: Text.PlainText
                    color: card.accentColor
                    font.pixelSize: AppTheme.fs(12)
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: I18n.t(card.labelText)
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: "summaryValue"
                Layout.fillWidth: true
                text: card.valueText
                textFormat: Text.PlainText
                color: card.accentColor
                font.pixelSize: AppTheme.fs(20)
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "summaryDetail"
                Layout.fillWidth: true
                text: card.detailText
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        PopupDialogHeader {
            Layout.fillWidth: true
            iconText: "★"
            titleText: "专家成就"
            subtitleText: "STEAMWORKS-COMPATIBLE ACHIEVEMENTS"
            onCloseRequested: dialog.close()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 12

            RowLayout {
                objectName: "achievementSummaryRow"
                readonly property var level: dialog.levelData()
                readonly property var summary: dialog.summaryData()
                readonly property var steam: dialog.steamData()
                Layout.fillWidth: true
                // The cards fill the row's height; the row itself stays 112 high.
                Layout.fillHeight: false
                Layout.minimumHeight: 112
                Layout.preferredHeight: 112
                Layout.maximumHeight: 112
                spacing: 10

                SummaryCard {
                    objectName: "achievementLevelCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    iconText: "◆"
                    labelText: "专家等级"
                    valueText: "Lv." + (dialog.count(parent.level.currentLevel) || 1)
                    detailText: I18n.builtIn(Format.expertLevelTitle(parent.level.title), Format.expertLevelTitles)
                    accentColor: AppTheme.primary
                }
                SummaryCard {
                    objectName: "achievementProgressCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    iconText: "✓"
                    labelText: "成就进度"
                    valueText: dialog.count(parent.summary.unlocked) + " / " + dialog.count(parent.summary.total)
                    detailText: I18n.tf("%1% 已完成", dialog.percent(parent.summary.completionPercent))
                    accentColor: AppTheme.success
                }
                SummaryCard {
                    objectName: "achievementPointsCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    iconText: "★"
                    labelText: "成就积分"
                    valueText: dialog.integerText(parent.summary.achievementPoints)
                    detailText: I18n.tf("%1 / %2 枚徽章", dialog.count(parent.summary.earnedBadges),
                                        dialog.count(parent.summary.totalBadges))
                    accentColor: AppTheme.warning
                }
                SummaryCard {
                    objectName: "achievementSteamCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    iconText: "S"
                    labelText: "Steam 接入状态"
                    valueText: I18n.t(parent.steam.configured ? "架构就绪" : "待配置")
                    detailText: parent.steam.appId ? "App ID " + parent.steam.appId : I18n.t("等待 Steam App ID")
                    accentColor: AppTheme.info
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 12

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 500
                    radius: AppTheme.radiusMedium
                    color: AppTheme.surfaceRaised
                    border.width: 1
                    border.color: AppTheme.border

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                Layout.fillWidth: true
                                text: I18n.t("成就列表")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(13)
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Repeater {
                                model: [
                                    { mode: "all", label: "全部" },
                                    { mode: "unlocked", label: "已解锁" },
                                    { mode: "locked", label: "未解锁" }
                                ]
                                delegate: UiButton {
                                    required property var modelData
                                    objectName: "achievementFilter_" + modelData.mode
                                    compact: true
                                    variant: dialog.filterMode === modelData.mode ? "primary" : "ghost"
                                    text: modelData.label
                                    onClicked: dialog.filterMode = modelData.mode
                                }
                            }
                        }

                        ListView {
                            id: achievementList
                            objectName: "achievementList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            spacing: 8
                            model: dialog.achievementRows()
                            ScrollBar.vertical: UiScrollBar {}

                            delegate: Rectangle {
                                id: achievement
                                required property var modelData
                                readonly property bool unlocked: !!modelData.unlocked
                                readonly property bool concealed: !!modelData.hidden && !unlocked
                                readonly property string iconUrl: {
                                    return launcher.remoteImageUrl(unlocked ? modelData.iconUnlockedUrl
                                                                            : modelData.iconLockedUrl)
                                }
                                objectName: "achievementCard"
                                width: ListView.view.width - 12
                                height: 116
                                radius: AppTheme.radiusMedium
                                color: unlocked ? AppTheme.tint : AppTheme.surface
                                border.width: 1
                                border.color: unlocked ? AppTheme.borderStrong : AppTheme.border

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.margins: 12
                                    spacing: 12

                                    Rectangle {
                                        Layout.preferredWidth: 76
                                        Layout.preferredHeight: 76
                                        radius: AppTheme.radiusMedium
                                        color: achievement.unlocked ? AppTheme.tintStrong : AppTheme.field
                                        border.width: 1
                                        border.color: achievement.unlocked ? AppTheme.primary : AppTheme.border
                                        clip: true

                                        Image {
                                            id: achievementIcon
                                            anchors.fill: parent
                                            anchors.margins: 6
                                            source: achievement.iconUrl
                                            fillMode: Image.PreserveAspectFit
                                            asynchronous: true
                                            visible: status === Image.Ready
                                        }
                                        Text {
                                            objectName: "achievementGlyph"
                                            anchors.centerIn: parent
                                            visible: achievementIcon.status !== Image.Ready
                                            text: achievement.concealed ? "?"
                                                  : (achievement.modelData.symbol ? String(achievement.modelData.symbol) : "★")
                                            textFormat: Text.PlainText
                                            color: achievement.unlocked ? AppTheme.primary : AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(30)
                                            font.bold: true
                                        }
                                    }

                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        spacing: 4

                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: 8
                                            Text {
                                                objectName: "achievementTitle"
                                                Layout.fillWidth: true
                                                text: achievement.concealed ? I18n.t("隐藏成就")
                                                      : dialog.serviceText(achievement.modelData.title, "成就")
                                                textFormat: Text.PlainText
                                                color: AppTheme.text
                                                font.pixelSize: AppTheme.fs(12)
                                                font.bold: true
                                                elide: Text.ElideRight
                                            }
                                            Rectangle {
                                                Layout.preferredWidth: pointsText.implicitWidth + 14
                                                Layout.preferredHeight: pointsText.implicitHeight + 4
                                                radius: height / 2
                                                color: achievement.unlocked ? AppTheme.primary : AppTheme.field
                                                Text {
                                                    id: pointsText
                                                    anchors.centerIn: parent
                                                    text: "+" + dialog.count(achievement.modelData.points) + " XP"
                                                    textFormat: Text.PlainText
                                                    color: achievement.unlocked ? AppTheme.background : AppTheme.textMuted
                                                    font.pixelSize: AppTheme.fs(9)
                                                    font.bold: true
                                                }
                                            }
                                        }
                                        Text {
                                            objectName: "achievementDescription"
                                            Layout.fillWidth: true
                                            text: {
                                                const entry = achievement.modelData
                                                const chosen = achievement.unlocked ? entry.description
                                                             : (entry.lockedDescription ? entry.lockedDescription : entry.description)
                                                return dialog.serviceText(chosen, "")
                                            }
                                            textFormat: Text.PlainText
                                            color: AppTheme.textSecondary
                                            font.pixelSize: AppTheme.fs(10)
                                            wrapMode: Text.WordWrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                        }
                                        UiProgressBar {
                                            objectName: "achievementProgress"
                                            Layout.fillWidth: true
                                            from: 0
                                            to: 100
                                            value: dialog.percent(achievement.modelData.progressPercent)
                                        }
                                        RowLayout {
                                            Layout.fillWidth: true
                                            Text {
                                                objectName: "achievementStatus"
                                                Layout.fillWidth: true
                                                text: achievement.unlocked ? I18n.t("已解锁")
                                                      : dialog.integerText(achievement.modelData.progressCurrent) + " / "
                                                        + dialog.integerText(achievement.modelData.progressMax)
                                                textFormat: Text.PlainText
                                                color: achievement.unlocked ? AppTheme.success : AppTheme.textMuted
                                                font.pixelSize: AppTheme.fs(9)
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                objectName: "achievementApiName"
                                                visible: !achievement.concealed
                                                text: achievement.modelData.steamApiName ? String(achievement.modelData.steamApiName) : ""
                                                textFormat: Text.PlainText
                                                color: AppTheme.textMuted
                                                font.pixelSize: AppTheme.fs(8)
                                            }
                                        }
                                    }
                                }
                            }

                            Text {
                                objectName: "achievementEmpty"
                                anchors.centerIn: parent
                                visible: achievementList.count === 0
                                text: I18n.t("当前筛选条件下没有成就")
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(11)
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillHeight: true
                    Layout.preferredWidth: 292
                    Layout.minimumWidth: 240
                    Layout.maximumWidth: 292
                    radius: AppTheme.radiusMedium
                    color: AppTheme.surfaceRaised
                    border.width: 1
                    border.color: AppTheme.border

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: I18n.t("专家徽章")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(13)
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "badgeCount"
                                text: dialog.count(dialog.summaryData().earnedBadges) + "/"
                                      + dialog.count(dialog.summaryData().totalBadges)
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: AppTheme.fs(11)
                                font.bold: true
                            }
                        }

                        ListView {
                            objectName: "badgeList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            spacing: 8
                            model: dialog.badgeRows()
                            ScrollBar.vertical: UiScrollBar {}

                            delegate: Rectangle {
                                id: badge
                                required property var modelData
                                readonly property bool earned: !!modelData.earned
                                objectName: "badgeCard"
                                width: ListView.view.width - 12
                                height: 104
                                radius: AppTheme.radiusMedium
                                color: earned ? AppTheme.tint : AppTheme.surface
                                border.width: 1
                                border.color: earned ? AppTheme.primary : AppTheme.border

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 10
                                    Rectangle {
                                        Layout.preferredWidth: 54
                                        Layout.preferredHeight: 54
                                        radius: 27
                                        color: badge.earned ? AppTheme.tintStrong : AppTheme.field
                                        border.width: 2
                                        border.color: badge.earned ? AppTheme.warning : AppTheme.border
                                        Text {
                                            anchors.centerIn: parent
                                            text: badge.earned ? (badge.modelData.symbol ? String(badge.modelData.symbol) : "★") : "◇"
                                            textFormat: Text.PlainText
                                            color: badge.earned ? AppTheme.warning : AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(20)
                                            font.bold: true
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        spacing: 3
                                        Text {
                                            objectName: "badgeTitle"
                                            Layout.fillWidth: true
                                            text: dialog.serviceText(badge.modelData.title, "徽章")
                                            textFormat: Text.PlainText
                                            color: AppTheme.text
                                            font.pixelSize: AppTheme.fs(11)
                                            font.bold: true
                                            elide: Text.ElideRight

                                            ElidedTextToolTip {}
                                        }
                                        Text {
                                            objectName: "badgeDescription"
                                            Layout.fillWidth: true
                                            text: dialog.serviceText(badge.modelData.description, "")
                                            textFormat: Text.PlainText
                                            color: AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(9)
                                            wrapMode: Text.WordWrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                        }
                                        Text {
                                            objectName: "badgeStatus"
                                            Layout.fillWidth: true
                                            text: badge.earned ? I18n.t("已获得")
                                                  : dialog.count(badge.modelData.progressCurrent) + " / "
                                                    + dialog.count(badge.modelData.progressMax)
                                            textFormat: Text.PlainText
                                            color: badge.earned ? AppTheme.success : AppTheme.textSecondary
                                            font.pixelSize: AppTheme.fs(9)
                                        }
                                    }
                                }
                            }
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                            color: AppTheme.divider
                        }
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("徽章由成就组合自动授予；Steam 社区物品映射已预留。当前不会上传到 Steam。")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: AppTheme.dialogFooterHeight
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.divider
            radius: AppTheme.radiusLarge

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 12
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("成就数据由游戏后台保存；接入 Steam 后使用同名 API Name 双向映射")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }
                UiButton {
                    objectName: "achievementRefreshButton"
                    compact: true
                    variant: "ghost"
                    text: "刷新"
                    onClicked: launcher.refreshAll()
                }
                UiButton {
                    objectName: "achievementCloseButton"
                    compact: true
                    variant: "primary"
                    text: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
    }
}
