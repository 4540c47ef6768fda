pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Who is signed in, the role figures, the gold balance and the tiles that
// lead to the player centre, the message centre and the cloud progress.
// Changes no data: every figure is a binding over the controller.
Panel {
    id: accountPanel
    objectName: "homeAccountPanel"

    property Item homePage
    readonly property bool compactLayout: height < 285
    readonly property real contentImplicitHeight: accountContent.implicitHeight
    readonly property var reward: launcher.testerReward || ({})

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function numberOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function tiles() {
        if (!homePage)
            return []
        const list = homePage.accountRoleMetrics()
        list.push({ icon: "✉", label: "消息中心", action: 2 })
        const cloud = homePage.contentCard("cloud_progress")
        if (homePage.actionAvailable(cloud.topActionType, cloud.topActionUrl))
            list.push({ icon: "☁", label: textOf(cloud.title), action: 3 })
        return list
    }

    function badgeText() {
        const rank = numberOf(reward.rank)
        const topN = numberOf(reward.topN)
        if (reward.locked)
            return I18n.t("★ 测试奖励已锁定 · 第 %1 名").replace("%1", rank)
        return I18n.t("★ 前 %1 名测试玩家 · 第 %2 名").replace("%1", topN).replace("%2", rank)
    }

    function badgeToolTip() {
        const first = reward.locked
            ? I18n.t("奖励资格永久有效，不受活动开关或后续排名变化影响。")
            : I18n.t("当前进入奖励前 %1 名；名单锁定后资格永久有效。").replace("%1", numberOf(reward.topN))
        const second = reward.mode === "free"
            ? I18n.t("奖励：免费领取完整版")
            : I18n.t("奖励：优惠 %1%").replace("%1", numberOf(reward.discountBps) / 100)
        return first + "\n" + second
    }

    ColumnLayout {
        id: accountContent
        objectName: "accountContent"
        anchors.fill: parent
        anchors.margins: accountPanel.compactLayout ? 12 : 16
        spacing: accountPanel.compactLayout ? 6 : 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                id: avatarBox
                objectName: "homeAccountAvatar"
                readonly property int side: accountPanel.compactLayout ? 52 : 66
                Layout.preferredWidth: side
                Layout.preferredHeight: side
                Layout.alignment: Qt.AlignTop
                radius: 8
                color: AppTheme.tint
                border.width: 1
                border.color: AppTheme.border
                clip: true

                FittedImage {
                    id: avatarImage
                    objectName: "homeAccountAvatarImage"
                    anchors.fill: parent
                    picture: launcher.remoteImageUrl(launcher.avatarUrl)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }

                Text {
                    objectName: "homeAccountInitials"
                    anchors.centerIn: parent
                    visible: !avatarImage.visible
                    text: I18n.playerInitials()
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(19)
                    font.bold: true
                }
            }

            ColumnLayout {
                id: nameColumn
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Text {
                        objectName: "homeAccountName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: I18n.playerName()
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(16)
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "homeAccountOnline"
                        text: "● " + I18n.t("在线")
                        textFormat: Text.PlainText
                        color: AppTheme.success
                        font.pixelSize: AppTheme.fs(9)
                    }
                }

                Text {
                    objectName: "homeAccountUserId"
                    Layout.fillWidth: true
                    text: "ID: " + accountPanel.textOf(launcher.userId)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "homeAccountRole"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: accountPanel.homePage ? I18n.t(accountPanel.homePage.currentRoleLabel()) : ""
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }

                Rectangle {
                    id: rewardBadge
                    objectName: "testerRewardBadge"
                    readonly property color stateColor: accountPanel.reward.locked ? AppTheme.success : AppTheme.warning
                    Layout.fillWidth: true
                    Layout.preferredHeight: AppTheme.fs(24)
                    visible: !!accountPanel.reward.eligible
                    radius: AppTheme.radius
                    color: AppTheme.tint
                    border.width: 1
                    border.color: stateColor

                    Text {
                        objectName: "testerRewardBadgeText"
                        anchors.fill: parent
                        anchors.margins: 4
                        text: accountPanel.badgeText()
                        textFormat: Text.PlainText
                        color: rewardBadge.stateColor
                        font.pixelSize: AppTheme.fs(9)
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }

                    HoverHandler {
                        id: badgeHover
                    }

                    UiToolTip {
                        objectName: "testerRewardBadgeToolTip"
                        visible: badgeHover.hovered
                        text: accountPanel.badgeToolTip()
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
            text: I18n.t("金币余额")
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(11)
        }

        // The balance keeps its whole figure: when it and both buttons do not
        // fit one line (a larger font, a longer language), the buttons take a
        // line of their own under it.
        GridLayout {
            id: balanceRow
            objectName: "homeBalanceRow"
            readonly property real buttonsWidth: rechargeButton.Layout.preferredWidth
                                                 + earningsButton.Layout.preferredWidth + buttonRow.spacing
            readonly property bool stacked: balanceMetrics.advanceWidth + columnSpacing + buttonsWidth > width
            Layout.fillWidth: true
            columns: stacked ? 1 : 2
            columnSpacing: 8
            rowSpacing: accountPanel.compactLayout ? 4 : 6

            TextMetrics {
                id: balanceMetrics
                font: balanceText.font
                text: balanceText.text
            }

            Text {
                id: balanceText
                objectName: "homeGoldBalance"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: "● " + (launcher.gameProfileLoaded && accountPanel.textOf(launcher.rechargeGoldBalance).length > 0
                              ? accountPanel.homePage.grouped(launcher.rechargeGoldBalance) : "—")
                textFormat: Text.PlainText
                color: AppTheme.warning
                font.bold: true
                font.pixelSize: accountPanel.compactLayout ? AppTheme.fs(21) : AppTheme.fs(24)
                // A large balance shrinks a little before it is cut.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: AppTheme.fs(16)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            RowLayout {
                id: buttonRow
                objectName: "homeBalanceButtons"
                Layout.fillWidth: balanceRow.stacked
                spacing: 8

                UiButton {
                    id: rechargeButton
                    objectName: "homeRechargeButton"
                    compact: true
                    variant: "secondary"
                    text: "充值"
                    toolTipText: "充值"
                    Layout.fillWidth: balanceRow.stacked
                    Layout.preferredWidth: Math.max(accountPanel.compactLayout ? 64 : 70, implicitWidth)
                    Layout.maximumWidth: balanceRow.stacked ? Number.POSITIVE_INFINITY : Layout.preferredWidth
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: accountPanel.compactLayout ? 30 : 34
                    onClicked: launcher.openRechargePage()
                }

                UiButton {
                    id: earningsButton
                    objectName: "homeEarningsButton"
                    compact: true
                    variant: "secondary"
                    text: "收益提现"
                    toolTipText: "收益提现"
                    Layout.fillWidth: balanceRow.stacked
                    Layout.preferredWidth: Math.max(accountPanel.compactLayout ? 76 : 84, implicitWidth)
                    Layout.maximumWidth: balanceRow.stacked ? Number.POSITIVE_INFINITY : Layout.preferredWidth
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: accountPanel.compactLayout ? 30 : 34
                    onClicked: launcher.openEarningsPage()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.divider
        }

        GridLayout {
            id: tileGrid
            objectName: "homeAccountTiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2
            columnSpacing: 7
            rowSpacing: accountPanel.compactLayout ? 6 : 7
            uniformCellWidths: true
            uniformCellHeights: true

            Repeater {
                model: accountPanel.tiles()

                Button {
                    id: tile
                    required property var modelData
                    required property int index
                    readonly property int unread: tile.modelData.action === 2 && accountPanel.homePage
                                                  ? accountPanel.homePage.unreadMessages() : 0
                    readonly property string valueText: accountPanel.textOf(tile.modelData.value)
                    objectName: "homeAccountTile" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 0
                    Layout.minimumHeight: Math.max(52, tileContent.implicitHeight + 10)
                    padding: 0
                    hoverEnabled: true

                    background: Rectangle {
                        radius: 8
                        color: tile.hovered ? AppTheme.surfaceHover : AppTheme.backgroundRaised
                        border.width: 1
                        border.color: AppTheme.divider
                    }

                    contentItem: Item {
                        ColumnLayout {
                            id: tileContent
                            anchors.centerIn: parent
                            width: Math.max(0, tile.width - 16)
                            spacing: accountPanel.compactLayout ? 0 : 2

                            Text {
                                Layout.fillWidth: true
                                text: tile.modelData.icon
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.pixelSize: accountPanel.compactLayout ? AppTheme.fs(13) : AppTheme.fs(15)
                                horizontalAlignment: Text.AlignHCenter
                            }

                            Text {
                                objectName: "homeAccountTileLabel"
                                Layout.fillWidth: true
                                text: I18n.t(tile.modelData.label) + (tile.unread > 0 ? " (" + tile.unread + ")" : "")
                                textFormat: Text.PlainText
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(9)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: AppTheme.fs(8)
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight

                                ElidedTextToolTip {}
                            }

                            Text {
                                objectName: "homeAccountTileValue"
                                Layout.fillWidth: true
                                visible: tile.valueText.length > 0
                                text: tile.valueText
                                textFormat: Text.PlainText
                                color: AppTheme.info
                                font.bold: true
                                font.pixelSize: accountPanel.compactLayout ? AppTheme.fs(9) : AppTheme.fs(11)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: AppTheme.fs(8)
                                horizontalAlignment: Text.AlignHCenter
                                // A figure with a long unit ("19,152 operating coins")
                                // puts the unit on a second line rather than cut it.
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight

                                ElidedTextToolTip {}
                            }
                        }
                    }

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    onClicked: {
                        const action = tile.modelData.action
                        if (action === 4 || action === 5)
                            accountPanel.homePage.playerRequested()
                        else if (action === 2)
                            accountPanel.homePage.messageRequested()
                        else
                            accountPanel.homePage.activateCard("cloud_progress")
                    }
                }
            }
        }
    }
}
