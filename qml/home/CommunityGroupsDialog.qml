pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The players' chat groups of one platform (QQ or WeChat): a list, and the QR
// code of a chosen group. A QQ group's number can be copied; the page shows
// the notice, the dialog only asks for the copy.
Dialog {
    id: dialog
    objectName: "communityGroupsDialog"

    property var hostWindow: null
    property var groups: []
    property var selectedGroup: ({})
    property string platform: "qq"
    property string defaultGroupId: ""
    property string defaultQrSource: ""
    property bool qrMode: false
    readonly property bool isWechat: platform === "wechat"
    readonly property color platformAccent: isWechat ? AppTheme.success : AppTheme.primary

    signal copyRequested(var group)

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: hostWindow ? Math.min(720, hostWindow.width - 70) : 680
    height: hostWindow ? Math.min(620, hostWindow.height - 70) : 560
    x: hostWindow ? Math.round((hostWindow.width - width) / 2) : 0
    y: hostWindow ? Math.round((hostWindow.height - height) / 2) : 0

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function fallbackGroupName() {
        return isWechat ? "微信交流群" : "玩家交流群"
    }

    // A number of blanks is no number: nothing to show and nothing to copy.
    function groupNumber(group) {
        return group ? textOf(group.number).trim() : ""
    }

    function canCopy(group) {
        return !isWechat && groupNumber(group).length > 0
    }

    function qrSource(group) {
        if (!group)
            return ""
        const own = textOf(group.qrUrl)
        if (own.length > 0)
            return own
        if (defaultQrSource.length > 0 && textOf(group.id) === defaultGroupId)
            return defaultQrSource
        return ""
    }

    function groupName(group) {
        const name = group ? textOf(group.name) : ""
        if (name.length === 0)
            return I18n.t(fallbackGroupName())
        return group.builtIn === true ? I18n.t(name) : name
    }

    // Always opens on the list.
    onClosed: {
        qrMode = false
        selectedGroup = {}
    }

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
        iconText: dialog.isWechat ? I18n.t("微") : "QQ"
        titleText: dialog.qrMode ? (dialog.isWechat ? "查看微信群二维码" : "查看 QQ 群二维码")
                                 : (dialog.isWechat ? "玩家微信交流" : "玩家 QQ 交流")
        subtitleText: dialog.isWechat ? "WECHAT GROUPS" : "QQ GROUPS"
        onCloseRequested: dialog.close()
    }

    contentItem: Item {
        id: contentArea

        Item {
            anchors.fill: parent
            visible: !dialog.qrMode

            ListView {
                id: groupList
                objectName: "communityGroupList"
                anchors.fill: parent
                anchors.margins: 18
                spacing: 10
                clip: true
                model: dialog.groups || []
                ScrollBar.vertical: UiScrollBar {}

                delegate: Rectangle {
                    id: groupRow
                    required property var modelData
                    readonly property string number: dialog.groupNumber(modelData)
                    width: ListView.view.width
                    height: 108
                    radius: AppTheme.radiusMedium
                    color: AppTheme.surfaceRaised
                    border.width: 1
                    border.color: AppTheme.border

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12

                        Rectangle {
                            Layout.preferredWidth: 58
                            Layout.preferredHeight: 58
                            radius: 12
                            color: Qt.rgba(dialog.platformAccent.r, dialog.platformAccent.g, dialog.platformAccent.b, 0.16)
                            border.width: 1
                            border.color: dialog.platformAccent

                            Text {
                                anchors.centerIn: parent
                                text: dialog.isWechat ? I18n.t("微") : "QQ"
                                textFormat: Text.PlainText
                                color: dialog.platformAccent
                                font.pixelSize: AppTheme.fs(16)
                                font.bold: true
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 4

                            Text {
                                objectName: "communityGroupName"
                                Layout.fillWidth: true
                                text: dialog.groupName(groupRow.modelData)
                                textFormat: Text.PlainText
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(14)
                                font.bold: true
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "communityGroupNumber"
                                Layout.fillWidth: true
                                visible: groupRow.number.length > 0
                                text: dialog.isWechat ? I18n.tf("群标识  %1", groupRow.number) : I18n.tf("群号  %1", groupRow.number)
                                textFormat: Text.PlainText
                                color: AppTheme.warning
                                font.pixelSize: AppTheme.fs(12)
                                font.bold: true
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "communityGroupDescription"
                                Layout.fillWidth: true
                                text: groupRow.modelData.builtIn === true ? I18n.t(dialog.textOf(groupRow.modelData.description))
                                                                         : dialog.textOf(groupRow.modelData.description)
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                                elide: Text.ElideRight
                            }
                        }

                        UiButton {
                            objectName: "communityGroupCopyButton"
                            compact: true
                            variant: "secondary"
                            text: "复制群号"
                            visible: dialog.canCopy(groupRow.modelData)
                            onClicked: dialog.copyRequested(groupRow.modelData)
                        }

                        UiButton {
                            objectName: "communityGroupQrButton"
                            compact: true
                            variant: "primary"
                            text: "查看二维码"
                            enabled: dialog.qrSource(groupRow.modelData).length > 0
                            onClicked: {
                                dialog.selectedGroup = groupRow.modelData
                                dialog.qrMode = true
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "communityGroupsEmpty"
                anchors.centerIn: parent
                visible: groupList.count === 0
                text: I18n.t(dialog.isWechat ? "后台暂未配置可用微信群" : "后台暂未配置可用 QQ 群")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(11)
            }
        }

        ColumnLayout {
            objectName: "communityGroupQrView"
            visible: dialog.qrMode
            anchors.centerIn: parent
            width: Math.min(contentArea.width - 48, 430)
            spacing: 14

            Text {
                objectName: "communityQrName"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                text: dialog.groupName(dialog.selectedGroup)
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(18)
                font.bold: true
                elide: Text.ElideRight
            }

            Text {
                objectName: "communityQrNumber"
                Layout.alignment: Qt.AlignHCenter
                visible: dialog.groupNumber(dialog.selectedGroup).length > 0
                text: dialog.isWechat ? I18n.tf("微信群  %1", dialog.groupNumber(dialog.selectedGroup))
                                     : I18n.tf("QQ群  %1", dialog.groupNumber(dialog.selectedGroup))
                textFormat: Text.PlainText
                color: AppTheme.warning
                font.pixelSize: AppTheme.fs(13)
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 300
                Layout.preferredHeight: 300
                radius: 12
                color: "white"
                border.width: 1
                border.color: AppTheme.borderStrong

                Image {
                    objectName: "communityQrImage"
                    anchors.fill: parent
                    anchors.margins: 12
                    source: dialog.qrMode ? dialog.qrSource(dialog.selectedGroup) : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
            }

            Text {
                Layout.fillWidth: true
                text: I18n.t(dialog.isWechat ? "请使用微信扫描二维码加入群聊。" : "请使用手机 QQ 扫描二维码，或复制群号后搜索加入。")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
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
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: I18n.t(dialog.isWechat ? "微信群列表和二维码独立维护" : "QQ 群列表和二维码独立维护")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight
            }

            UiButton {
                objectName: "communityQrCopyButton"
                compact: true
                variant: "secondary"
                text: "复制群号"
                visible: dialog.qrMode && dialog.canCopy(dialog.selectedGroup)
                onClicked: dialog.copyRequested(dialog.selectedGroup)
            }

            UiButton {
                objectName: "communityGroupsFooterButton"
                compact: true
                variant: "primary"
                text: dialog.qrMode ? "返回群列表" : "关闭"
                onClicked: {
                    if (dialog.qrMode)
                        dialog.qrMode = false
                    else
                        dialog.close()
                }
            }
        }
    }
}
