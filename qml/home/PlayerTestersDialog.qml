pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerTime.js" as ServerTime

// The ranking of the game's player testers as the platform forms it: the
// dialog neither sorts nor computes, it shows the rows in the order sent.
// Every opening asks the controller for a fresh list; the previous rows stay
// until the reply replaces them.
Dialog {
    id: dialog
    objectName: "playerTestersDialog"

    property var hostWindow: null
    readonly property var reward: launcher.testerReward || ({})
    readonly property bool locked: !!reward.locked

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : 952, 980)
    height: AppTheme.dialogHeight(hostWindow ? hostWindow.height : 688, 720)
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // Whole numbers without decimals, others with one, in the system locale.
    function grouped(value) {
        const number = Number(value || 0)
        if (isNaN(number))
            return "0"
        const whole = Number.isInteger(number)
        return number.toLocaleString(Qt.locale(), "f", whole ? 0 : 1)
    }

    function refresh() {
        launcher.refreshPlayerTesters(100)
    }

    onOpened: refresh()

    Overlay.modal: Rectangle {
        color: "#C0060C12"
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "★"
        titleText: "玩家测试名单"
        subtitleText: "PLAYER TESTERS · COMMUNITY CONTRIBUTORS"
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 9

        Rectangle {
            objectName: "playerTestersBanner"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.preferredHeight: Math.max(86, bannerRow.implicitHeight + 28)
            radius: AppTheme.radiusMedium
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 13

                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 24
                    color: AppTheme.tintStrong
                    border.width: 1
                    border.color: AppTheme.primary

                    Text {
                        anchors.centerIn: parent
                        text: "♥"
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(21)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4

                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("感谢每一位参与测试、提交反馈并帮助我们改进《Kestrafen》的玩家！")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(13)
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }

                    Text {
                        objectName: "playerTestersRule"
                        Layout.fillWidth: true
                        text: dialog.locked
                              ? I18n.t("奖励名单及免费／折扣规则已永久锁定，后续排名变化不影响资格。")
                              : I18n.t("管理员回复反馈后自动加入；综合分由真实游戏时长 25%、有效反馈 40%、经营电网券 35% 计算。")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        wrapMode: Text.WordWrap
                    }
                }

                Rectangle {
                    objectName: "playerTestersStanding"
                    Layout.preferredWidth: 116
                    Layout.preferredHeight: 50
                    radius: AppTheme.radius
                    color: AppTheme.backgroundRaised
                    border.width: 1
                    border.color: launcher.currentPlayerTester ? AppTheme.success : AppTheme.divider

                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 2

                        Text {
                            objectName: "playerTestersStandingRank"
                            width: parent.width
                            text: launcher.currentPlayerTester
                                  ? I18n.tf("我的排名  #%1", dialog.textOf(launcher.playerTesterMyRank || 0))
                                  : I18n.t("期待你的加入")
                            textFormat: Text.PlainText
                            color: launcher.currentPlayerTester ? AppTheme.success : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "playerTestersStandingNote"
                            width: parent.width
                            text: dialog.locked ? I18n.t("永久锁定名单")
                                                : (launcher.currentPlayerTester ? I18n.t("测试成员") : I18n.t("提交有效反馈"))
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "playerTestersColumns"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            // A heading too long for its column takes a second line.
            Layout.preferredHeight: Math.max(30, columnHeadings.implicitHeight + 8)
            radius: 6
            color: AppTheme.surfaceRaised

            RowLayout {
                id: columnHeadings
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10

                Repeater {
                    model: [
                        { title: "排名", width: 42, align: Text.AlignHCenter },
                        { title: "玩家", width: -1, align: Text.AlignLeft },
                        { title: "真实游戏时长", width: 96, align: Text.AlignRight },
                        { title: "有效反馈", width: 76, align: Text.AlignRight },
                        { title: "经营电网券", width: 112, align: Text.AlignRight },
                        { title: "综合分", width: 78, align: Text.AlignRight }
                    ]

                    Text {
                        required property var modelData
                        Layout.fillWidth: modelData.width < 0
                        Layout.minimumWidth: 0
                        Layout.preferredWidth: modelData.width < 0 ? 0 : modelData.width
                        Layout.maximumWidth: modelData.width < 0 ? Number.POSITIVE_INFINITY : modelData.width
                        text: I18n.t(modelData.title)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        horizontalAlignment: modelData.align
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 10

            ListView {
                id: testerList
                objectName: "testerList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: launcher.playerTesters || []
                ScrollBar.vertical: UiScrollBar {}

                delegate: Rectangle {
                    id: testerRow
                    objectName: "testerRow"
                    required property var modelData
                    readonly property bool own: modelData.isCurrentPlayer === true
                    readonly property string name: dialog.textOf(modelData.name)
                    readonly property real rankNumber: Number(modelData.rank || 0)
                    width: ListView.view.width
                    height: 60
                    radius: AppTheme.radiusMedium
                    color: own ? AppTheme.tintStrong : AppTheme.surfaceRaised
                    border.width: 1
                    border.color: own ? AppTheme.primary : AppTheme.border

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 10

                        Text {
                            objectName: "testerRank"
                            Layout.preferredWidth: 42
                            text: isNaN(testerRow.rankNumber) ? "0" : String(testerRow.rankNumber)
                            textFormat: Text.PlainText
                            color: testerRow.rankNumber <= 3 ? AppTheme.warning : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(16)
                            font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                        }

                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: 18
                            color: AppTheme.tint
                            border.width: 1
                            border.color: AppTheme.borderStrong
                            clip: true

                            Image {
                                id: testerAvatar
                                objectName: "testerAvatar"
                                anchors.fill: parent
                                source: launcher.remoteImageUrl(testerRow.modelData.avatarUrl)
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                visible: status === Image.Ready
                            }

                            Text {
                                objectName: "testerInitial"
                                anchors.centerIn: parent
                                visible: !testerAvatar.visible
                                text: testerRow.name.length > 0 ? testerRow.name.charAt(0) : I18n.t("玩")
                                textFormat: Text.PlainText
                                color: AppTheme.primary
                                font.bold: true
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 2

                            Text {
                                objectName: "testerName"
                                Layout.fillWidth: true
                                text: testerRow.name.length > 0 ? testerRow.name : I18n.t("玩家")
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(11)
                                font.bold: true
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "testerQualified"
                                Layout.fillWidth: true
                                text: I18n.tf("加入测试名单 · %1", ServerTime.localText(dialog.textOf(testerRow.modelData.qualifiedAt)))
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(8)
                                elide: Text.ElideRight
                            }
                        }

                        Text {
                            objectName: "testerPlayTime"
                            Layout.preferredWidth: 96
                            text: I18n.tf("%1 小时", dialog.grouped(testerRow.modelData.playTimeHours))
                            textFormat: Text.PlainText
                            color: AppTheme.info
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "testerFeedback"
                            Layout.preferredWidth: 76
                            text: I18n.tf("%1 条", dialog.grouped(testerRow.modelData.feedbackCount))
                            textFormat: Text.PlainText
                            color: AppTheme.success
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "testerVouchers"
                            Layout.preferredWidth: 112
                            text: dialog.grouped(testerRow.modelData.gridVouchers)
                            textFormat: Text.PlainText
                            color: AppTheme.warning
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "testerScore"
                            Layout.preferredWidth: 78
                            text: dialog.grouped(testerRow.modelData.score)
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(14)
                            font.bold: true
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Text {
                objectName: "testerListEmpty"
                anchors.centerIn: parent
                visible: testerList.count === 0
                text: launcher.playerTestersBusy ? I18n.t("正在读取玩家测试名单…") : I18n.t("暂无符合条件的玩家测试成员")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(11)
            }
        }
    }

    footer: Rectangle {
        implicitHeight: AppTheme.dialogFooterHeight
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.divider

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            spacing: 10

            Text {
                objectName: "playerTestersStatus"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: I18n.t(dialog.textOf(launcher.playerTestersStatus))
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "playerTestersRefreshButton"
                compact: true
                variant: "secondary"
                text: launcher.playerTestersBusy ? "刷新中…" : "刷新"
                enabled: !launcher.playerTestersBusy
                onClicked: dialog.refresh()
            }

            UiButton {
                objectName: "playerTestersCloseButton"
                compact: true
                variant: "primary"
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }
}
