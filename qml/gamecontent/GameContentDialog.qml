pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "HomeContent.js" as HomeContent

// Details of one home-page content card: banner, description and either the
// tutorial list or the card's key points, with the card's own action. The
// server's card is laid over a built-in one, so the dialog is complete also
// offline and before the dashboard has loaded.
Dialog {
    id: dialog
    objectName: "gameContentDialog"

    required property var hostWindow
    property string contentKey: "tutorial"
    readonly property var cardData: cardForKey(contentKey)

    readonly property bool isTutorial: contentKey === "tutorial"
    readonly property string fallbackPicture: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
    readonly property var listedTutorials: isTutorial ? visibleTutorialItems() : []
    readonly property var chapterList: isTutorial ? [] : listOf(cardData.chapters)

    // Footer action.
    readonly property string actionType: textOf(cardData.actionType).length > 0 ? textOf(cardData.actionType) : "none"
    readonly property string actionUrl: textOf(cardData.actionUrl)
    readonly property bool actionShown: actionType !== "none"
        && textOf(cardData.secondaryActionLabel).length > 0
        && (actionType !== "node_editor" || launcher.nodeEditorVisible)
        && actionType !== "steam_demo"
        && (actionType !== "external" || /^https?:\/\//i.test(actionUrl))
    readonly property bool actionEnabled: actionType !== "launch" || launcher.primaryEnabled

    signal actionRequested(string actionType, string actionUrl)
    signal tutorialRequested(var tutorial)

    function showContent(key) {
        contentKey = key
        open()
    }

    // The card's own field: the built-in default translates, the platform's
    // own text is shown as sent.
    function ownText(field) {
        return I18n.builtIn(cardData[field], HomeContent.cardDefaults(contentKey)[field])
    }
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // A plain array or an array-like list from the server; anything else is
    // no list.
    function listOf(value) {
        if (!value || typeof value !== "object" || typeof value.length !== "number")
            return []
        const result = []
        for (let i = 0; i < value.length; ++i)
            result.push(value[i])
        return result
    }

    function fallbackCard(key) {
        switch (key) {
        case "game_features":
            return {
                key: "game_features",
                title: "游戏特色",
                eyebrow: "GAME FEATURES",
                summary: "真实电力拓扑、潮流计算、设备维护与动态负荷共同构成完整的电网经营体验。",
                description: "从规划供电区域到应对突发故障，在安全、成本和城市发展之间持续做出决策。",
                imageUrl: "",
                secondaryActionLabel: "启动游戏",
                actionType: "launch",
                actionUrl: "",
                chapters: ["真实电力拓扑与潮流计算模拟", "从新手到电网总工的完整战役", "设备维护、天气和负荷波动系统"]
            }
        case "cloud_progress":
            return {
                key: "cloud_progress",
                title: "云端进度",
                eyebrow: "CLOUD PROGRESS",
                summary: "跨设备同步进度与存档，随时随地继续你的电网帝国。",
                description: "玩家中心集中展示战役进度、云存档状态、资产和最近游戏记录。",
                imageUrl: "",
                secondaryActionLabel: "打开玩家中心",
                actionType: "player",
                actionUrl: "",
                chapters: []
            }
        case "community":
            return {
                key: "community",
                title: "社区内容",
                eyebrow: "COMMUNITY CONTENT",
                summary: "发现热门 Mod、玩家作品和社区卡片。",
                description: "浏览其他玩家发布的优秀作品，下载社区内容并分享自己的电网方案。",
                imageUrl: "",
                secondaryActionLabel: "打开社区",
                actionType: "community",
                actionUrl: "",
                chapters: ["热门 MOD 精选", "玩家作品展示", "社区卡片集市"]
            }
        default:
            return {
                key: "tutorial",
                title: "战役与教程",
                eyebrow: "CAMPAIGN & TUTORIAL",
                summary: "从基础教学到进阶策略，逐步掌握电网建设与运营的核心技巧。",
                description: "教程会介绍设备放置、线路连接、供需平衡、故障处理和城市扩张。完成教学后可继续进入完整战役。",
                imageUrl: "",
                secondaryActionLabel: "进入教程",
                actionType: "launch",
                actionUrl: "",
                chapters: ["第一章：认识变电站与供电网络", "第二章：连接线路并平衡负荷",
                           "第三章：处理故障与设备维护", "第四章：扩建城市级电网"],
                items: [
                    {
                        id: "grid-basics", eyebrow: "01 / 基础操作", title: "认识变电站与供电网络",
                        summary: "了解变电站、电源、负荷与线路之间的基础关系。",
                        content: "本节将带你认识供电网络的基本构成，并完成第一座变电站的检查。",
                        thumbnailUrl: "", videoUrl: "", duration: "约 8 分钟", enabled: true
                    },
                    {
                        id: "line-and-load", eyebrow: "02 / 线路与负荷", title: "连接线路并平衡负荷",
                        summary: "完成线路连接，观察负荷变化并维持供需平衡。",
                        content: "本节介绍线路连接、负荷监视和基础潮流判断。",
                        thumbnailUrl: "", videoUrl: "", duration: "约 12 分钟", enabled: true
                    },
                    {
                        id: "fault-maintenance", eyebrow: "03 / 故障处置", title: "处理故障与设备维护",
                        summary: "学习隔离故障、恢复供电和安排设备维护。",
                        content: "本节通过一次线路故障演练，说明故障隔离、转供和恢复送电的基本流程。",
                        thumbnailUrl: "", videoUrl: "", duration: "约 15 分钟", enabled: true
                    }
                ]
            }
        }
    }

    function cardForKey(key) {
        const dashboard = launcher.gameDashboard || {}
        const home = dashboard.homeContent || {}
        const cards = home.cards || {}
        return HomeContent.merge(fallbackCard(key), cards[key])
    }

    // Only the boolean false hides an item; empty entries are skipped.
    function visibleTutorialItems() {
        const items = listOf(cardData.items)
        const result = []
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (item && item.enabled !== false)
                result.push(item)
        }
        return result
    }

    function runAction() {
        actionRequested(actionType, actionUrl)
        close()
    }

    // The overlay of the window the dialog lives in, which is the host.
    parent: Overlay.overlay
    width: hostWindow ? Math.min(820, hostWindow.width - 48) : 820
    height: hostWindow ? Math.min(680, hostWindow.height - 42) : 680
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    bottomPadding: 0

    Overlay.modal: Rectangle {
        color: "#B8060C12"
    }

    background: Rectangle {
        color: AppTheme.background
        radius: AppTheme.radiusLarge
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        objectName: "gameContentHeader"
        // Follows the frame's rounded corners.
        radius: AppTheme.radiusLarge
        bottomLeftRadius: 0
        bottomRightRadius: 0
        iconText: dialog.isTutorial ? "▶" : (dialog.contentKey === "cloud_progress" ? "☁" : "◇")
        titleText: dialog.textOf(dialog.cardData.title).length > 0 ? dialog.textOf(dialog.cardData.title) : "内容详情"
        subtitleText: dialog.textOf(dialog.cardData.eyebrow).length > 0 ? dialog.textOf(dialog.cardData.eyebrow)
                                                                           : "GAME CONTENT"
        translateTitle: titleText === "内容详情" || titleText === dialog.textOf(HomeContent.cardDefaults(dialog.contentKey).title)
        translateSubtitle: subtitleText === "GAME CONTENT"
                           || subtitleText === dialog.textOf(HomeContent.cardDefaults(dialog.contentKey).eyebrow)
        onCloseRequested: dialog.close()
    }

    contentItem: ScrollView {
        id: scroll
        objectName: "gameContentScroll"
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical: UiScrollBar {}
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16

            Rectangle {
                id: banner
                objectName: "gameContentBanner"
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 18
                radius: AppTheme.radiusMedium
                color: AppTheme.field
                border.width: 1
                border.color: AppTheme.border
                clip: true

                Image {
                    objectName: "gameContentBannerImage"
                    anchors.fill: parent
                    source: dialog.textOf(dialog.cardData.imageUrl).length > 0 ? dialog.textOf(dialog.cardData.imageUrl)
                                                                                : dialog.fallbackPicture
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }

                Rectangle {
                    anchors.fill: parent
                    radius: banner.radius
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#10061119" }
                        GradientStop { position: 1; color: "#B9061119" }
                    }
                }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 22
                    spacing: 5

                    Text {
                        objectName: "gameContentBannerEyebrow"
                        Layout.fillWidth: true
                        text: dialog.textOf(dialog.cardData.eyebrow).length > 0 ? dialog.ownText("eyebrow") : I18n.t("GAME CONTENT")
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(10)
                        font.letterSpacing: 1.6
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "gameContentBannerTitle"
                        Layout.fillWidth: true
                        text: dialog.ownText("title")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: AppTheme.fs(28)
                        font.bold: true
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "gameContentBannerSummary"
                        Layout.fillWidth: true
                        text: dialog.ownText("summary")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12

                Text {
                    objectName: "gameContentBody"
                    Layout.fillWidth: true
                    text: {
                        const description = dialog.textOf(dialog.cardData.description)
                        const summary = dialog.textOf(dialog.cardData.summary)
                        return description.length > 0 ? dialog.ownText("description")
                             : (summary.length > 0 ? dialog.ownText("summary") : I18n.t("暂无详情"))
                    }
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(12)
                    lineHeight: 1.5
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    objectName: "gameContentTutorialHeading"
                    visible: dialog.isTutorial
                    Layout.fillWidth: true
                    spacing: 10

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("教程列表")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "gameContentTutorialCount"
                        text: I18n.tf("%1 个教程", dialog.listedTutorials.length)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                    }
                }

                Repeater {
                    objectName: "gameContentTutorials"
                    model: dialog.listedTutorials

                    delegate: Rectangle {
                        id: tutorialRow
                        required property var modelData
                        required property int index
                        readonly property bool hasVideo: dialog.textOf(modelData.videoUrl).length > 0
                        readonly property bool hovered: rowHover.hovered

                        objectName: "gameContentTutorial_" + index
                        Layout.fillWidth: true
                        Layout.preferredHeight: 104
                        radius: AppTheme.radiusMedium
                        color: hovered ? AppTheme.surfaceHover : AppTheme.surface
                        border.width: 1
                        border.color: hovered ? AppTheme.primary : AppTheme.divider

                        HoverHandler {
                            id: rowHover
                            cursorShape: Qt.PointingHandCursor
                        }

                        // Beneath the button, so a click on the button is
                        // not also a tap on the row.
                        MouseArea {
                            objectName: "gameContentTutorialTapArea"
                            anchors.fill: parent
                            onClicked: dialog.tutorialRequested(tutorialRow.modelData)
                        }

                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 12

                            Rectangle {
                                Layout.preferredWidth: 132
                                Layout.minimumWidth: 132
                                Layout.maximumWidth: 132
                                Layout.fillHeight: true
                                radius: AppTheme.radiusSmall
                                color: AppTheme.field
                                clip: true

                                Image {
                                    anchors.fill: parent
                                    source: dialog.textOf(tutorialRow.modelData.thumbnailUrl).length > 0
                                            ? dialog.textOf(tutorialRow.modelData.thumbnailUrl) : dialog.fallbackPicture
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                }

                                Rectangle {
                                    objectName: "gameContentTutorialVeil"
                                    anchors.fill: parent
                                    visible: tutorialRow.hasVideo
                                    color: "#50030A10"

                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 30
                                        height: 30
                                        radius: 15
                                        color: AppTheme.primary

                                        Text {
                                            anchors.centerIn: parent
                                            text: "▶"
                                            textFormat: Text.PlainText
                                            color: AppTheme.background
                                            font.pixelSize: AppTheme.fs(11)
                                        }
                                    }
                                }
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.minimumWidth: 0
                                spacing: 3

                                Text {
                                    Layout.fillWidth: true
                                    text: dialog.textOf(tutorialRow.modelData.eyebrow).length > 0
                                          ? dialog.textOf(tutorialRow.modelData.eyebrow) : I18n.t("TUTORIAL")
                                    textFormat: Text.PlainText
                                    color: AppTheme.primary
                                    font.pixelSize: AppTheme.fs(9)
                                    font.letterSpacing: 0.8
                                    elide: Text.ElideRight
                                }

                                Text {
                                    objectName: "gameContentTutorialTitle"
                                    Layout.fillWidth: true
                                    text: dialog.textOf(tutorialRow.modelData.title).length > 0
                                          ? dialog.textOf(tutorialRow.modelData.title) : I18n.t("教程")
                                    textFormat: Text.PlainText
                                    color: AppTheme.text
                                    font.pixelSize: AppTheme.fs(13)
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }

                                Text {
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    text: dialog.textOf(tutorialRow.modelData.summary).length > 0
                                          ? dialog.textOf(tutorialRow.modelData.summary) : I18n.t("点击查看教程内容")
                                    textFormat: Text.PlainText
                                    color: AppTheme.textSecondary
                                    font.pixelSize: AppTheme.fs(10)
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }

                                Text {
                                    objectName: "gameContentTutorialMeta"
                                    Layout.fillWidth: true
                                    text: (tutorialRow.hasVideo ? "▶ " + I18n.t("视频") + "  ·  " : "")
                                          + dialog.textOf(tutorialRow.modelData.duration)
                                    textFormat: Text.PlainText
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(9)
                                    elide: Text.ElideRight
                                }
                            }

                            UiButton {
                                objectName: "gameContentTutorialButton"
                                Layout.preferredWidth: Math.max(86, implicitWidth)
                                Layout.minimumWidth: Layout.preferredWidth
                                Layout.alignment: Qt.AlignVCenter
                                compact: true
                                variant: "outline"
                                text: "查看教程"
                                onClicked: dialog.tutorialRequested(tutorialRow.modelData)
                            }
                        }
                    }
                }

                Text {
                    objectName: "gameContentChapterHeading"
                    visible: !dialog.isTutorial && dialog.chapterList.length > 0
                    Layout.fillWidth: true
                    text: I18n.t("内容要点")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(14)
                    font.weight: Font.DemiBold
                }

                Repeater {
                    objectName: "gameContentChapters"
                    model: dialog.chapterList

                    delegate: Rectangle {
                        id: chapterRow
                        required property var modelData

                        Layout.fillWidth: true
                        Layout.preferredHeight: 42
                        radius: AppTheme.radiusSmall
                        color: AppTheme.surface
                        border.width: 1
                        border.color: AppTheme.divider

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 13
                            anchors.rightMargin: 13
                            spacing: 10

                            Text {
                                text: "◆"
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: AppTheme.fs(8)
                            }

                            Text {
                                Layout.fillWidth: true
                                text: I18n.builtIn(chapterRow.modelData, HomeContent.cardDefaults(dialog.contentKey).chapters)
                                textFormat: Text.PlainText
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(10)
                                elide: Text.ElideRight
                            }
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 8
                }
            }
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider
        radius: AppTheme.radiusLarge
        topLeftRadius: 0
        topRightRadius: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: I18n.t("内容由游戏后台统一配置")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "gameContentCloseButton"
                compact: true
                variant: "ghost"
                text: "关闭"
                onClicked: dialog.close()
            }

            UiButton {
                objectName: "gameContentActionButton"
                Layout.minimumWidth: 118
                visible: dialog.actionShown
                enabled: dialog.actionEnabled
                compact: true
                variant: "primary"
                iconText: dialog.actionType === "launch" ? "▶" : "↗"
                text: dialog.textOf(dialog.cardData.secondaryActionLabel)
                onClicked: dialog.runAction()
            }
        }
    }
}
