pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// 「运行环境」: the controller's last system requirements check as a verdict
// and a grid of rows, with the re-check and the firewall repair. It holds no
// state of its own: everything is a live binding to the controller.
Dialog {
    id: dialog
    objectName: "systemRequirementsDialog"

    required property var hostWindow

    readonly property color primary: AppTheme.primary
    readonly property color cool: AppTheme.info
    readonly property color warm: AppTheme.warning
    readonly property color success: AppTheme.success
    readonly property color danger: AppTheme.danger
    readonly property color inset: AppTheme.backgroundRaised
    readonly property color card: AppTheme.surface
    readonly property color border: AppTheme.border
    readonly property color textMain: AppTheme.text
    readonly property color textSecondary: AppTheme.textSecondary
    readonly property color textMuted: AppTheme.textMuted

    readonly property bool canRun: launcher.environmentCanRun
    readonly property color verdictColor: canRun ? success : danger

    function statusColor(status) {
        switch (status) {
        case "pass": return success
        case "warning": return warm
        case "fail": return danger
        case "info": return cool
        default: return textMuted
        }
    }

    function statusIcon(status) {
        switch (status) {
        case "pass": return "✓"
        case "warning": return "!"
        case "fail": return "×"
        case "info": return "i"
        default: return "?"
        }
    }

    // The check's own texts. A row also carries what the machine reports
    // (system, processor and adapter names, sizes, a folder), which is shown
    // as read: only these texts translate, and the parts filled into them.
    readonly property var checkTexts: [
        "操作系统", "处理器", "系统内存", "DirectX 图形能力", "图形处理器", "安装磁盘", "目录权限", "游戏运行文件",
        "%1 · Kestrafen仅提供 Windows x64 版本",
        "%1 个逻辑处理器 · 建议至少 4 个 · 潮流计算主要依赖 CPU，参考桌面 Core i5-10400；型号判断不能代替实际性能测试",
        "无法读取", "Windows 未返回内存信息", "当前可用 %1 · 建议 8 GiB 以上",
        "Kestrafen需要可用的 Direct3D 11 硬件设备", "无法创建设备", "未检测到 Vulkan 或 OpenGL 驱动", "图形接口：%1",
        "Feature Level 未知", "%1 · 本机无法检测 Direct3D 功能级别 · %2", "Feature Level %1",
        "专用显存 %1 · 建议 2 GiB 以上", "共享显存或显存容量未知，请保持显卡驱动为最新版本", "未识别",
        "无法读取安装盘容量", "可用 %1", "更新暂存至少需要 %1%2", " · 当前游戏 %1", "可读写", "不可写",
        "文件完整", "文件缺失", "主程序、UnityPlayer 和数据目录均存在", "请重新下载或更新Kestrafen", "尚未安装",
        "下载安装完成后会自动重新检测"
    ]

    function rowText(value) {
        const text = (value === undefined || value === null) ? "" : String(value)
        for (let i = 0; i < checkTexts.length; ++i) {
            if (checkTexts[i] === text)
                return I18n.t(text)
            let values = I18n.filledValues(checkTexts[i], text)
            if (values !== null && values.length === 2 && checkTexts[i].indexOf("%1%2") >= 0) {
                // Side by side, the two could split anywhere: the second, where
                // there is one, is the " · " part that follows the size.
                const joined = values.join("")
                const at = joined.indexOf(" · ")
                values = at > 0 ? [joined.slice(0, at), joined.slice(at)] : [joined, ""]
            }
            if (values !== null)
                return I18n.tf.apply(null, [checkTexts[i]].concat(values.map(part => dialog.rowText(part))))
        }
        return text
    }

    component EnvironmentButton: UiButton {
        variant: "secondary"
        compact: true
        Layout.preferredHeight: 36
        leftPadding: 15
        rightPadding: 15
    }

    // The overlay of the window the dialog lives in, which is the host.
    parent: Overlay.overlay
    width: hostWindow ? AppTheme.dialogWidth(hostWindow.width, 980) : 980
    height: hostWindow ? AppTheme.dialogHeight(hostWindow.height, 650) : 650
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
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            objectName: "environmentHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            color: AppTheme.surface
            border.width: 1
            border.color: dialog.border
            radius: 14
            bottomLeftRadius: 0
            bottomRightRadius: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 8
                spacing: 10

                Rectangle {
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    Layout.alignment: Qt.AlignVCenter
                    radius: 9
                    color: "#1822D3C5"
                    border.width: 1
                    border.color: "#4D22D3C5"

                    Text {
                        anchors.centerIn: parent
                        text: I18n.t("▣")
                        textFormat: Text.PlainText
                        color: dialog.primary
                        font.pixelSize: AppTheme.fs(15)
                        font.bold: true
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignVCenter
                    Layout.minimumWidth: 0
                    spacing: 0

                    Text {
                        text: I18n.t("Kestrafen · 运行环境检测")
                        textFormat: Text.PlainText
                        color: dialog.textMain
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                    }

                    Text {
                        text: I18n.t("SYSTEM DIAGNOSTICS  /  游戏运行与更新条件")
                        textFormat: Text.PlainText
                        color: dialog.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        font.letterSpacing: 0.6
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                UiIconButton {
                    objectName: "environmentCloseGlyph"
                    Layout.preferredWidth: 42
                    Layout.minimumWidth: 42
                    Layout.maximumWidth: 42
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
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            spacing: 12

            Rectangle {
                objectName: "environmentSummary"
                Layout.fillWidth: true
                Layout.preferredHeight: 68
                radius: 14
                color: dialog.canRun ? "#1235D39A" : "#12F06472"
                border.width: 1
                border.color: dialog.canRun ? "#4935D39A" : "#49F06472"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 15
                    anchors.rightMargin: 15
                    spacing: 12

                    Rectangle {
                        Layout.preferredWidth: 38
                        Layout.preferredHeight: 38
                        Layout.alignment: Qt.AlignVCenter
                        radius: 19
                        color: dialog.canRun ? "#2035D39A" : "#20F06472"

                        Text {
                            objectName: "environmentVerdictGlyph"
                            anchors.centerIn: parent
                            text: I18n.t(launcher.environmentBusy ? "…" : (dialog.canRun ? "✓" : "!"))
                            textFormat: Text.PlainText
                            color: dialog.verdictColor
                            font.pixelSize: AppTheme.fs(19)
                            font.bold: true
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 2

                        Text {
                            objectName: "environmentVerdict"
                            Layout.fillWidth: true
                            text: I18n.t(launcher.environmentStatus)
                            textFormat: Text.PlainText
                            color: dialog.verdictColor
                            font.pixelSize: AppTheme.fs(15)
                            font.weight: Font.DemiBold
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "environmentHint"
                            Layout.fillWidth: true
                            text: I18n.t(dialog.canRun ? "普通配置建议不会阻止启动；可根据提示降低画质或更新驱动。"
                                                       : "存在关键问题，请查看红色项目；检测不会擅自修改系统设置。")
                            textFormat: Text.PlainText
                            color: dialog.textSecondary
                            font.pixelSize: AppTheme.fs(10)
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Rectangle {
                id: rowsPanel
                objectName: "environmentRowsPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 14
                color: dialog.inset
                border.width: 1
                border.color: dialog.border
                clip: true

                GridView {
                    id: grid
                    objectName: "environmentGrid"
                    anchors.fill: parent
                    anchors.margins: 12
                    clip: true
                    cellWidth: width / 2
                    cellHeight: 112
                    boundsBehavior: Flickable.StopAtBounds
                    model: launcher.environmentItems
                    ScrollBar.vertical: UiScrollBar {}

                    delegate: Item {
                        id: cell
                        required property var modelData
                        required property int index
                        readonly property string status: String(modelData.status)
                        readonly property color statusColor: dialog.statusColor(status)

                        objectName: "environmentRow_" + index
                        width: grid.cellWidth
                        height: grid.cellHeight

                        Rectangle {
                            objectName: "environmentRowCard"
                            x: 0
                            y: 0
                            width: cell.width - 10
                            height: cell.height - 10
                            radius: AppTheme.radius
                            color: dialog.card
                            border.width: 1
                            border.color: AppTheme.border

                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 11

                                Rectangle {
                                    objectName: "environmentRowDisc"
                                    Layout.preferredWidth: 34
                                    Layout.preferredHeight: 34
                                    Layout.alignment: Qt.AlignVCenter
                                    radius: 17
                                    color: Qt.rgba(cell.statusColor.r, cell.statusColor.g, cell.statusColor.b, 0.12)

                                    Text {
                                        objectName: "environmentRowGlyph"
                                        anchors.centerIn: parent
                                        text: I18n.t(dialog.statusIcon(cell.status))
                                        textFormat: Text.PlainText
                                        color: cell.statusColor
                                        font.pixelSize: AppTheme.fs(17)
                                        font.bold: true
                                    }
                                }

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 2

                                    Text {
                                        objectName: "environmentRowTitle"
                                        Layout.fillWidth: true
                                        text: dialog.rowText(cell.modelData.title)
                                        textFormat: Text.PlainText
                                        color: dialog.textMuted
                                        font.pixelSize: AppTheme.fs(9)
                                        font.weight: Font.DemiBold
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                    }

                                    Text {
                                        objectName: "environmentRowValue"
                                        Layout.fillWidth: true
                                        text: dialog.rowText(cell.modelData.value)
                                        textFormat: Text.PlainText
                                        color: dialog.textMain
                                        font.pixelSize: AppTheme.fs(12)
                                        font.weight: Font.DemiBold
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                    }

                                    Text {
                                        objectName: "environmentRowDetail"
                                        Layout.fillWidth: true
                                        text: dialog.rowText(cell.modelData.detail)
                                        textFormat: Text.PlainText
                                        color: dialog.textMuted
                                        font.pixelSize: AppTheme.fs(8)
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }

                Column {
                    objectName: "environmentBusyOverlay"
                    anchors.centerIn: parent
                    visible: launcher.environmentBusy
                    spacing: 10

                    BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: launcher.environmentBusy
                        palette.dark: dialog.primary
                    }

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: I18n.t("正在读取硬件与运行环境…")
                        textFormat: Text.PlainText
                        color: dialog.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                    }
                }
            }
        }

        Rectangle {
            objectName: "environmentFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: AppTheme.surface
            border.width: 1
            border.color: dialog.border
            // Follows the frame's rounded bottom corners.
            radius: 14
            topLeftRadius: 0
            topRightRadius: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 14
                spacing: 10

                Text {
                    objectName: "environmentFooterLine"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t(launcher.firewallStatus.length > 0 ? launcher.firewallStatus
                                                                      : launcher.environmentCheckedAt)
                    textFormat: Text.PlainText
                    color: dialog.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }

                EnvironmentButton {
                    objectName: "environmentRepairButton"
                    text: launcher.firewallBusy ? "配置中…" : "修复游戏联网"
                    enabled: !launcher.firewallBusy
                    onClicked: launcher.repairGameFirewall()
                }

                EnvironmentButton {
                    objectName: "environmentRecheckButton"
                    iconText: "↻"
                    text: launcher.environmentBusy ? "检测中…" : "重新检测"
                    enabled: !launcher.environmentBusy
                    onClicked: launcher.checkSystemRequirements()
                }

                EnvironmentButton {
                    objectName: "environmentCloseButton"
                    text: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
    }
}
