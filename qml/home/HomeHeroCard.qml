pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import "HomeContent.js" as HomeContent

// The game card: platform-configured texts and picture, the primary game
// button, the configured shortcuts, reinstall, the controller's last error
// and the two entries to the chat groups.
Panel {
    id: heroPanel
    objectName: "homeHeroPanel"

    property Item homePage
    readonly property real contentImplicitHeight: heroColumn.implicitHeight
    readonly property var hero: homePage ? homePage.heroContentData() : ({})
    readonly property bool compactEntries: width < 680
    readonly property int qqGroupCount: homePage ? homePage.communityGroups("qq").length : 0
    readonly property int wechatGroupCount: homePage ? homePage.communityGroups("wechat").length : 0
    readonly property real columnWidth: Math.min(520, width * 0.55)

    signal qqGroupsRequested()
    signal wechatGroupsRequested()

    clip: true

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    FittedImage {
        id: heroImage
        objectName: "homeHeroImage"
        anchors.fill: parent
        // Only an empty address falls back; a configured picture that fails
        // to load leaves the panel's fill showing.
        picture: heroPanel.textOf(heroPanel.hero.imageUrl).length > 0
                ? heroPanel.textOf(heroPanel.hero.imageUrl)
                : "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    Rectangle {
        anchors.fill: parent
        radius: heroPanel.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#F5061119" }
            GradientStop { position: 0.48; color: "#9E07131C" }
            GradientStop { position: 1; color: "#26071119" }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 68
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: "#D6071119" }
        }
    }

    Row {
        id: communityEntries
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 18
        anchors.rightMargin: 18
        spacing: 8

        CommunityEntryButton {
            objectName: "homeQqGroupsEntry"
            visible: heroPanel.qqGroupCount > 0
            width: heroPanel.compactEntries ? 106 : 174
            height: 54
            iconText: "QQ"
            titleText: heroPanel.compactEntries ? "QQ群" : "玩家 QQ 交流"
            subtitleText: heroPanel.compactEntries ? "" : I18n.tf("%1 个群可加入", heroPanel.qqGroupCount)
            accentColor: AppTheme.primary
            onClicked: heroPanel.qqGroupsRequested()
        }

        CommunityEntryButton {
            objectName: "homeWechatGroupsEntry"
            visible: heroPanel.wechatGroupCount > 0
            width: heroPanel.compactEntries ? 106 : 174
            height: 54
            iconText: I18n.t("微")
            titleText: heroPanel.compactEntries ? "微信群" : "玩家微信交流"
            subtitleText: heroPanel.compactEntries ? "" : I18n.tf("%1 个群可加入", heroPanel.wechatGroupCount)
            accentColor: AppTheme.success
            onClicked: heroPanel.wechatGroupsRequested()
        }
    }

    Column {
        id: heroColumn
        objectName: "homeHeroColumn"
        anchors.left: parent.left
        anchors.leftMargin: 38
        anchors.verticalCenter: parent.verticalCenter
        width: heroPanel.columnWidth
        spacing: 7

        Text {
            objectName: "homeHeroEyebrow"
            width: parent.width
            text: I18n.builtIn(heroPanel.hero.eyebrow, HomeContent.heroDefaults().eyebrow)
            textFormat: Text.PlainText
            color: AppTheme.primary
            font.pixelSize: AppTheme.fs(12)
            font.letterSpacing: 2
            elide: Text.ElideRight
        }

        Text {
            objectName: "homeHeroTitle"
            width: parent.width
            text: I18n.builtIn(heroPanel.hero.title, HomeContent.heroDefaults().title)
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppTheme.fs(43)
            font.bold: true
            font.letterSpacing: 3
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(24)
            elide: Text.ElideRight
        }

        Text {
            objectName: "homeHeroSubtitle"
            width: parent.width
            text: I18n.builtIn(heroPanel.hero.subtitle, HomeContent.heroDefaults().subtitle)
            textFormat: Text.PlainText
            color: AppTheme.primary
            font.pixelSize: AppTheme.fs(17)
            font.weight: Font.Medium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(10)
            elide: Text.ElideRight
        }

        Text {
            objectName: "homeHeroSummary"
            width: parent.width
            text: I18n.builtIn(heroPanel.hero.summary, HomeContent.heroDefaults().summary)
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
            lineHeight: 1.35
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Flow {
            id: tagFlow
            objectName: "homeHeroTags"
            width: parent.width
            spacing: 7
            visible: tagRepeater.count > 0

            Repeater {
                id: tagRepeater
                model: heroPanel.homePage ? heroPanel.homePage.listOf(heroPanel.hero.tags) : []

                Rectangle {
                    id: tag
                    required property var modelData
                    height: 25
                    width: Math.min(tagLabel.implicitWidth + 16, tagFlow.width)
                    radius: 6
                    color: "#B5122330"
                    border.width: 1
                    border.color: AppTheme.border

                    Text {
                        id: tagLabel
                        objectName: "homeHeroTag"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, tag.width - 16)
                        text: I18n.builtIn(tag.modelData, HomeContent.heroDefaults().tags)
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }
                }
            }
        }

        Flow {
            objectName: "homePrimaryActions"
            width: parent.width
            spacing: 10

            UiButton {
                objectName: "homePrimaryActionButton"
                width: 205
                height: 50
                variant: "primary"
                iconText: "▶"
                text: launcher.primaryActionText
                enabled: launcher.primaryEnabled
                onClicked: launcher.primaryAction()
            }
        }

        Flow {
            objectName: "homeConfiguredButtons"
            width: parent.width
            spacing: 10
            visible: shortcutRepeater.count > 0

            Repeater {
                id: shortcutRepeater
                model: heroPanel.homePage ? heroPanel.homePage.heroButtons() : []

                UiButton {
                    id: shortcut
                    required property var modelData
                    readonly property string actionType: heroPanel.textOf(modelData.actionType)
                    readonly property bool nodeEditor: actionType === "node_editor"
                    objectName: heroPanel.textOf(modelData.id) === "node-editor"
                                ? "homeNodeEditorButton" : "homeShortcut_" + heroPanel.textOf(modelData.id)
                    width: Math.min(205, heroColumn.width)
                    height: 46
                    variant: nodeEditor && launcher.nodeEditorAuthorized ? "primary" : "secondary"
                    iconText: nodeEditor ? "⌘" : "↗"
                    text: heroPanel.textOf(modelData.title)
                    translateText: HomeContent.heroDefaults().buttons.some(button => button.title === shortcut.text)
                                   || (shortcut.text.length > 0 && HomeContent.pageName(shortcut.actionType) === shortcut.text)
                    toolTipText: nodeEditor ? heroPanel.textOf(launcher.nodeEditorStatus) : ""
                    enabled: heroPanel.homePage.actionEnabled(actionType)
                    onClicked: heroPanel.homePage.actionRequested(actionType, heroPanel.textOf(modelData.actionUrl))
                }
            }
        }

        Row {
            objectName: "homeReinstallRow"
            width: parent.width
            spacing: 10

            UiButton {
                id: reinstallButton
                objectName: "reinstallGameButton"
                compact: true
                variant: "ghost"
                text: "重新安装"
                enabled: launcher.reinstallEnabled
                onClicked: launcher.reinstallGame()
            }

            Text {
                objectName: "homePrimaryActionSubtitle"
                anchors.verticalCenter: reinstallButton.verticalCenter
                width: Math.max(0, parent.width - reinstallButton.width - parent.spacing)
                // The launcher's own line; the version in it is the server's and stays as sent.
                text: I18n.builtIn(launcher.primaryActionSubtitle,
                                   ["正在连接游戏服务，失败后可重试", "获取服务器玩家数据后才能启动", "同步应用状态",
                                    "下载桌面版", "下载 v%1", "启动本地Kestrafen", "更新至 v%1", "浏览器运行 Web 版本",
                                    "查看下载与公告", "请稍后再试", "应用维护期间暂停下载与启动"])
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }
        }

        Text {
            objectName: "homeErrorText"
            width: parent.width
            // A failure another page shows on its own line stays there.
            visible: heroPanel.textOf(launcher.errorText).length > 0 && launcher.errorTextOnItsPage !== true
            text: I18n.t(launcher.errorText)
            textFormat: Text.PlainText
            color: AppTheme.danger
            font.pixelSize: AppTheme.fs(10)
            wrapMode: Text.WordWrap
        }
    }
}
