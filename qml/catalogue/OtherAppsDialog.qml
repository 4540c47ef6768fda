pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The catalogue of the maker's other applications as a dialog of the main
// window: category buttons, a grid of cards, a busy overlay and the status
// line. Everything is bound to the controller's catalogue members.
Dialog {
    id: dialog
    objectName: "otherAppsDialog"

    required property var hostWindow
    signal detailsRequested(var application)
    signal uninstallRequested(var application)

    readonly property var applications: launcher.otherApplications || []
    readonly property bool busy: launcher.applicationsBusy
    readonly property int hostWidth: hostWindow ? hostWindow.width : 1112
    readonly property int hostHeight: hostWindow ? hostWindow.height : 728

    function initialsText(initials) {
        return String(initials || "").substring(0, 2).toUpperCase()
    }

    function versionLine(entry) {
        if (entry.installed)
            return I18n.tf("本地 v%1  /  最新 v%2", entry.localVersion || I18n.t("未知"), entry.version || "—")
        return I18n.tf("最新版本 v%1", entry.version || "—")
    }

    function actionGlyph(entry) {
        if (entry.current)
            return "←"
        const text = entry.actionText || ""
        if (text === "启动")
            return "▷"
        if (text.indexOf("更新") === 0)
            return "↻"
        return "⇩"
    }

    function badgeWidth(implicitLabelWidth) {
        return Math.min(124, Math.max(54, implicitLabelWidth + 16))
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWidth, 1080)
    height: AppTheme.dialogHeight(hostHeight, 700)
    x: Math.round((hostWidth - width) / 2)
    y: Math.round((hostHeight - height) / 2)

    Overlay.modal: Rectangle { color: "#B8060C12" }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            radius: AppTheme.radiusLarge
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 1
                anchors.rightMargin: 1
                height: 14
                color: AppTheme.surface
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 7
                spacing: 10

                Rectangle {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    radius: 9
                    color: "#1822D3C5"
                    border.width: 1
                    border.color: "#4D22D3C5"

                    Text {
                        anchors.centerIn: parent
                        text: "▦"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(15)
                        font.bold: true
                    }
                }

                ColumnLayout {
                    spacing: 0

                    Text {
                        text: I18n.t("其他应用")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                    }

                    Text {
                        text: I18n.t("APPLICATION SWITCHER  /  原启动器应用目录")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        font.letterSpacing: 1.05
                    }
                }

                Item { Layout.fillWidth: true }

                UiIconButton {
                    objectName: "otherAppsHeaderClose"
                    Layout.preferredWidth: 38
                    Layout.preferredHeight: 36
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: "×"
                    variant: "danger"
                    toolTipText: "关闭"
                    onClicked: dialog.close()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 70
                radius: AppTheme.radiusLarge
                color: "#10162420"
                border.width: 1
                border.color: "#4322D3C5"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12

                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 10
                        color: "#1A22D3C5"
                        border.width: 1
                        border.color: "#5222D3C5"

                        Text {
                            anchors.centerIn: parent
                            text: "⚡"
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(17)
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            text: I18n.t("默认应用 · Kestrafen")
                            textFormat: Text.PlainText
                            color: AppTheme.text
                            font.pixelSize: AppTheme.fs(14)
                            font.weight: Font.DemiBold
                        }

                        Text {
                            Layout.fillWidth: true
                            text: I18n.t("启动器打开后始终进入Kestrafen；其他应用按原 Tarsenn 分类管理，并支持本地下载、更新和启动。")
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(10)
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                        }
                    }

                    Rectangle {
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 26
                        radius: 7
                        color: "#1835D39A"
                        border.width: 1
                        border.color: "#4635D39A"

                        Text {
                            anchors.centerIn: parent
                            text: I18n.t("当前选中")
                            textFormat: Text.PlainText
                            color: AppTheme.success
                            font.pixelSize: AppTheme.fs(9)
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                radius: AppTheme.radiusMedium
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.border

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 7

                    Text {
                        Layout.leftMargin: 4
                        Layout.rightMargin: 2
                        text: I18n.t("分类")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        font.weight: Font.DemiBold
                    }

                    Repeater {
                        model: launcher.applicationCategories || []

                        delegate: UiButton {
                            required property var modelData
                            objectName: "otherAppsCategory_" + modelData.table
                            compact: true
                            text: modelData.name || ""
                            iconText: modelData.type === "案例" ? "▧" : "▦"
                            variant: launcher.activeApplicationCategory === modelData.table ? "primary" : "ghost"
                            enabled: !dialog.busy
                            onClicked: launcher.selectApplicationCategory(modelData.table)
                        }
                    }

                    Item { Layout.fillWidth: true }

                    Text {
                        objectName: "otherAppsCount"
                        text: I18n.tf("%1 项", dialog.applications.length)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                    }
                }
            }

            Rectangle {
                id: listPanel
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: AppTheme.radiusLarge
                color: AppTheme.backgroundRaised
                border.width: 1
                border.color: AppTheme.border
                clip: true

                GridView {
                    id: grid
                    objectName: "otherAppsGrid"
                    anchors.fill: parent
                    anchors.margins: 14
                    clip: true
                    model: dialog.applications
                    cellWidth: width >= 930 ? width / 3 : width / 2
                    cellHeight: 242
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: UiScrollBar {}

                    delegate: Item {
                        id: cell
                        required property var modelData
                        readonly property var entry: modelData

                        width: grid.cellWidth
                        height: grid.cellHeight

                        HoverHandler { id: hover }

                        Rectangle {
                            objectName: "otherAppsCard_" + cell.entry.englishName
                            width: parent.width - 12
                            height: parent.height - 12
                            radius: AppTheme.radiusLarge
                            color: hover.hovered ? AppTheme.surfaceHover : AppTheme.surface
                            border.width: 1
                            border.color: cell.entry.current ? AppTheme.primaryDeep
                                                             : (hover.hovered ? AppTheme.borderStrong : AppTheme.border)
                            Behavior on color { ColorAnimation { duration: 120 } }
                            Behavior on border.color { ColorAnimation { duration: 120 } }

                            ColumnLayout {
                                anchors.fill: parent
                                anchors.margins: 14
                                spacing: 7

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 10

                                    Rectangle {
                                        Layout.preferredWidth: 42
                                        Layout.preferredHeight: 42
                                        radius: 11
                                        color: cell.entry.current ? "#1A22D3C5" : AppTheme.field
                                        border.width: 1
                                        border.color: cell.entry.current ? "#4D22D3C5" : AppTheme.border

                                        Text {
                                            anchors.centerIn: parent
                                            text: dialog.initialsText(cell.entry.initials)
                                            textFormat: Text.PlainText
                                            color: cell.entry.current ? AppTheme.primary : AppTheme.info
                                            font.pixelSize: AppTheme.fs(11)
                                            font.weight: Font.DemiBold
                                        }
                                    }

                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 1

                                        Text {
                                            Layout.fillWidth: true
                                            text: cell.entry.displayName || ""
                                            textFormat: Text.PlainText
                                            color: AppTheme.text
                                            font.pixelSize: AppTheme.fs(13)
                                            font.weight: Font.DemiBold
                                            elide: Text.ElideRight
                                        }

                                        Text {
                                            Layout.fillWidth: true
                                            text: cell.entry.englishName || ""
                                            textFormat: Text.PlainText
                                            color: AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(8)
                                            elide: Text.ElideRight
                                        }
                                    }

                                    Rectangle {
                                        objectName: "otherAppsBadge"
                                        Layout.preferredHeight: 22
                                        Layout.preferredWidth: dialog.badgeWidth(badgeLabel.implicitWidth)
                                        radius: 7
                                        color: cell.entry.current ? "#1835D39A"
                                                                  : (cell.entry.enabled ? "#1558B9F2" : "#15F06472")

                                        Text {
                                            id: badgeLabel
                                            anchors.fill: parent
                                            anchors.leftMargin: 8
                                            anchors.rightMargin: 8
                                            text: I18n.t(cell.entry.stateText || "")
                                            textFormat: Text.PlainText
                                            color: cell.entry.current ? AppTheme.success
                                                                      : (cell.entry.enabled ? AppTheme.info : AppTheme.danger)
                                            font.pixelSize: AppTheme.fs(8)
                                            font.weight: Font.DemiBold
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: AppTheme.fs(7)
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            elide: Text.ElideRight

                                            ElidedTextToolTip {}
                                        }
                                    }
                                }

                                Text {
                                    objectName: "otherAppsVersion"
                                    Layout.fillWidth: true
                                    text: dialog.versionLine(cell.entry)
                                    textFormat: Text.PlainText
                                    color: AppTheme.textMuted
                                    font.pixelSize: AppTheme.fs(9)
                                    elide: Text.ElideRight
                                }

                                Text {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 52
                                    text: cell.entry.summary || ""
                                    textFormat: Text.PlainText
                                    color: AppTheme.textSecondary
                                    font.pixelSize: AppTheme.fs(10)
                                    lineHeight: 1.35
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                }

                                Item { Layout.fillHeight: true }

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8

                                    UiButton {
                                        objectName: "otherAppsDetails_" + cell.entry.englishName
                                        Layout.preferredWidth: Math.max(76, implicitWidth)
                                        compact: true
                                        variant: "ghost"
                                        iconText: "?"
                                        text: "详情"
                                        onClicked: dialog.detailsRequested(cell.entry)
                                    }

                                    UiButton {
                                        objectName: "otherAppsUninstall_" + cell.entry.englishName
                                        Layout.preferredWidth: Math.max(64, implicitWidth)
                                        compact: true
                                        variant: "danger"
                                        text: "卸载"
                                        visible: cell.entry.installed === true && cell.entry.current !== true
                                        enabled: !dialog.busy && !cell.entry.transferring && !cell.entry.running
                                        onClicked: dialog.uninstallRequested(cell.entry)
                                    }

                                    UiButton {
                                        objectName: "otherAppsAction_" + cell.entry.englishName
                                        Layout.fillWidth: true
                                        compact: true
                                        variant: cell.entry.current || cell.entry.actionText === "启动" ? "primary" : "secondary"
                                        iconText: dialog.actionGlyph(cell.entry)
                                        text: cell.entry.actionText || ""
                                        enabled: cell.entry.actionEnabled === true
                                        onClicked: {
                                            if (cell.entry.current)
                                                dialog.close()
                                            else
                                                launcher.applicationPrimaryAction(cell.entry.englishName)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "otherAppsEmptyState"
                    anchors.centerIn: parent
                    spacing: 8
                    visible: !dialog.busy && dialog.applications.length === 0

                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "▦"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(32)
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: I18n.t("暂无应用目录数据")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: I18n.t("请检查网络后点击刷新")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                    }
                }

                Rectangle {
                    objectName: "otherAppsBusyOverlay"
                    anchors.fill: parent
                    visible: dialog.busy
                    color: "#D0060C12"

                    // Clicks stay on the overlay while the catalogue is busy.
                    MouseArea { anchors.fill: parent; hoverEnabled: true }

                    ColumnLayout {
                        anchors.centerIn: parent
                        width: Math.min(420, listPanel.width - 60)
                        spacing: 10

                        BusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            running: dialog.busy && dialog.opened
                        }

                        Text {
                            objectName: "otherAppsBusyText"
                            Layout.fillWidth: true
                            text: I18n.t(launcher.applicationTransferText || "正在同步原启动器应用目录…")
                            textFormat: Text.PlainText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(11)
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideMiddle
                        }

                        UiProgressBar {
                            objectName: "otherAppsBusyProgress"
                            Layout.fillWidth: true
                            visible: launcher.applicationProgress > 0
                            from: 0
                            to: 100
                            value: launcher.applicationProgress
                        }

                        Text {
                            objectName: "otherAppsBusyPercent"
                            Layout.alignment: Qt.AlignHCenter
                            visible: launcher.applicationProgress > 0
                            text: launcher.applicationProgress + "%"
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: AppTheme.fs(10)
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 14
                spacing: 10

                Text {
                    objectName: "otherAppsStatus"
                    Layout.fillWidth: true
                    text: I18n.t(launcher.applicationsStatus || "")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }

                UiButton {
                    objectName: "otherAppsRefresh"
                    compact: true
                    iconText: "↻"
                    text: dialog.busy ? "同步中…" : "刷新目录"
                    enabled: !dialog.busy
                    onClicked: launcher.refreshApplications()
                }

                UiButton {
                    objectName: "otherAppsClose"
                    compact: true
                    text: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
    }
}
