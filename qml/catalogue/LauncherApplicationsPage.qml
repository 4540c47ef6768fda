pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The catalogue of the maker's other applications: category filters, a grid
// of cards and the catalogue's status. Everything shown comes from the
// controller; each control makes one call or emits one signal.
Item {
    id: page
    objectName: "launcherApplicationsPage"

    signal detailsRequested(var application)
    signal uninstallRequested(var application)
    signal returnToKestrafenRequested()

    readonly property var applications: launcher.otherApplications || []
    readonly property bool busy: launcher.applicationsBusy

    // Columns of the grid by its own width.
    function columnCount(width) {
        if (width >= 1080)
            return 3
        if (width >= 680)
            return 2
        return 1
    }

    function initialsText(initials) {
        return String(initials || "").substring(0, 2).toUpperCase()
    }

    function versionLine(entry) {
        const local = entry.localVersion ? "v" + entry.localVersion : I18n.t("未安装")
        return I18n.tf("本地 %1  /  最新 v%2", local, entry.version || "")
    }

    function stateColor(entry) {
        if (!entry.enabled)
            return AppTheme.danger
        return entry.current ? AppTheme.success : AppTheme.info
    }

    function primaryText(entry) {
        if (entry.transferring)
            return I18n.t("%1% · 请稍候").replace("%1", launcher.applicationProgress)
        return I18n.t(entry.actionText || "")
    }

    function primaryGlyph(entry) {
        if (entry.current)
            return "←"
        return entry.installed ? "▶" : "↓"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Panel {
            Layout.fillWidth: true
            Layout.preferredHeight: 112
            clip: true

            Image {
                anchors.fill: parent
                source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
                fillMode: Image.PreserveAspectCrop
                opacity: 0.20
            }

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: AppTheme.surface }
                    GradientStop { position: 1.0; color: "#6A0B1822" }
                }
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 15

                Rectangle {
                    Layout.preferredWidth: 60
                    Layout.preferredHeight: 60
                    radius: 14
                    color: AppTheme.tint
                    border.width: 1
                    border.color: AppTheme.borderStrong

                    Text {
                        anchors.centerIn: parent
                        text: "▦"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(28)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    Text {
                        text: I18n.t("其他应用")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(26)
                        font.bold: true
                    }

                    Text {
                        text: "APPLICATION SWITCHER / TARSENN CATALOG"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                        font.letterSpacing: 1.6
                    }
                }

                Text {
                    Layout.preferredWidth: 310
                    Layout.maximumWidth: 310
                    Layout.minimumWidth: 0
                    text: I18n.t("统一安装 · 更新 · 启动")
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.fs(11)
                    font.bold: true
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignRight

                    ElidedTextToolTip {}
                }
            }
        }

        Panel {
            Layout.fillWidth: true
            Layout.preferredHeight: 66

            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                Text {
                    text: I18n.t("分类")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }

                UiButton {
                    objectName: "myApplicationsFilter"
                    Layout.preferredWidth: Math.max(110, implicitWidth)
                    compact: true
                    text: "我的应用"
                    variant: launcher.activeApplicationCategory === "__owned" ? "primary" : "secondary"
                    enabled: !page.busy
                    onClicked: launcher.selectApplicationCategory("__owned")
                }

                Repeater {
                    model: launcher.applicationCategories || []

                    delegate: Button {
                        id: categoryButton
                        required property var modelData
                        readonly property bool active: launcher.activeApplicationCategory === modelData.table

                        objectName: "applicationCategory_" + modelData.table
                        // At least the usual width; a longer name widens the button.
                        Layout.preferredWidth: Math.max(100, implicitContentWidth + leftPadding + rightPadding + 8)
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: 36
                        enabled: !page.busy
                        hoverEnabled: false
                        // The built-in categories translate; a menu the platform set is shown as sent.
                        text: I18n.builtIn(modelData.name, ["案例", "应用"])
                        onClicked: launcher.selectApplicationCategory(modelData.table)

                        contentItem: Text {
                            objectName: "applicationCategoryCaption"
                            text: categoryButton.text
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: categoryButton.active
                            color: categoryButton.active ? AppTheme.primary : AppTheme.textSecondary

                            ElidedTextToolTip {}
                        }

                        background: Rectangle {
                            radius: 7
                            color: categoryButton.active ? AppTheme.tint : AppTheme.backgroundRaised
                            border.width: 1
                            border.color: categoryButton.active ? AppTheme.primary : AppTheme.border
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                Text {
                    objectName: "applicationCount"
                    text: I18n.tf("%1 项", page.applications.length)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }

                UiButton {
                    objectName: "applicationsRefreshButton"
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: Math.min(implicitWidth, 75)
                    compact: true
                    iconText: "↻"
                    text: "刷新目录"
                    enabled: !page.busy
                    onClicked: launcher.refreshApplications()
                }
            }
        }

        Panel {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: grid
                objectName: "applicationsGrid"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
                model: page.applications
                cellWidth: width / page.columnCount(width)
                cellHeight: 228
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: UiScrollBar {}

                delegate: Item {
                    id: cell
                    required property var modelData
                    readonly property var entry: modelData

                    width: grid.cellWidth
                    height: grid.cellHeight

                    Rectangle {
                        objectName: "applicationCard_" + cell.entry.englishName
                        anchors.fill: parent
                        anchors.margins: 6
                        radius: 10
                        color: AppTheme.backgroundRaised
                        border.width: 1
                        border.color: cell.entry.current ? AppTheme.primary : AppTheme.border

                        HoverHandler { cursorShape: Qt.PointingHandCursor }

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 7

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10

                                Rectangle {
                                    Layout.preferredWidth: 46
                                    Layout.preferredHeight: 46
                                    radius: 10
                                    color: AppTheme.tint
                                    border.width: 1
                                    border.color: AppTheme.border

                                    Text {
                                        objectName: "applicationInitials"
                                        anchors.centerIn: parent
                                        text: page.initialsText(cell.entry.initials)
                                        textFormat: Text.PlainText
                                        color: AppTheme.primary
                                        font.pixelSize: AppTheme.fs(12)
                                        font.bold: true
                                    }
                                }

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    Text {
                                        Layout.fillWidth: true
                                        text: cell.entry.displayName || ""
                                        textFormat: Text.PlainText
                                        color: AppTheme.text
                                        font.pixelSize: AppTheme.fs(14)
                                        font.bold: true
                                        elide: Text.ElideRight

                                        ElidedTextToolTip {}
                                    }

                                    Text {
                                        Layout.fillWidth: true
                                        text: cell.entry.englishName || ""
                                        textFormat: Text.PlainText
                                        color: AppTheme.info
                                        font.pixelSize: AppTheme.fs(8)
                                        elide: Text.ElideRight

                                        ElidedTextToolTip {}
                                    }
                                }

                                Rectangle {
                                    Layout.preferredHeight: 23
                                    Layout.preferredWidth: stateLabel.implicitWidth + 14
                                    radius: 6
                                    color: cell.entry.current ? AppTheme.tintStrong : AppTheme.surface

                                    Text {
                                        id: stateLabel
                                        objectName: "applicationState"
                                        anchors.centerIn: parent
                                        text: I18n.t(cell.entry.stateText || "")
                                        textFormat: Text.PlainText
                                        color: page.stateColor(cell.entry)
                                        font.pixelSize: AppTheme.fs(8)
                                    }
                                }
                            }

                            Text {
                                objectName: "applicationVersion"
                                Layout.fillWidth: true
                                text: page.versionLine(cell.entry)
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                                elide: Text.ElideRight

                                ElidedTextToolTip {}
                            }

                            Text {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                text: cell.entry.summary || ""
                                textFormat: Text.PlainText
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(10)
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                            }

                            UiProgressBar {
                                objectName: "applicationProgress"
                                Layout.fillWidth: true
                                visible: cell.entry.transferring === true && launcher.applicationProgress > 0
                                         && launcher.applicationProgress < 100
                                value: launcher.applicationProgress / 100
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8

                                UiButton {
                                    objectName: "applicationDetailsButton_" + cell.entry.englishName
                                    Layout.preferredWidth: implicitWidth
                                    Layout.minimumWidth: 56
                                    compact: true
                                    variant: "secondary"
                                    iconText: "?"
                                    text: "详情"
                                    onClicked: page.detailsRequested(cell.entry)
                                }

                                UiButton {
                                    objectName: "applicationUninstallButton_" + cell.entry.englishName
                                    Layout.preferredWidth: implicitWidth
                                    Layout.minimumWidth: 56
                                    compact: true
                                    variant: "danger"
                                    iconText: "×"
                                    text: "卸载"
                                    visible: cell.entry.installed === true && cell.entry.current !== true
                                    enabled: !page.busy && !cell.entry.transferring && !cell.entry.running
                                    onClicked: page.uninstallRequested(cell.entry)
                                }

                                UiButton {
                                    objectName: "applicationPrimaryButton_" + cell.entry.englishName
                                    Layout.fillWidth: true
                                    compact: true
                                    variant: cell.entry.current ? "primary" : "secondary"
                                    iconText: page.primaryGlyph(cell.entry)
                                    text: page.primaryText(cell.entry)
                                    enabled: cell.entry.current === true
                                             || (cell.entry.actionEnabled === true && !page.busy)
                                    onClicked: {
                                        if (cell.entry.current)
                                            page.returnToKestrafenRequested()
                                        else
                                            launcher.applicationPrimaryAction(cell.entry.englishName)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "applicationsEmptyText"
                anchors.centerIn: parent
                visible: page.applications.length === 0
                text: page.busy ? I18n.t("正在同步应用目录…") : I18n.t("当前分类暂无应用")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            spacing: 10

            Text {
                objectName: "applicationsStatusText"
                Layout.fillWidth: true
                text: I18n.t(launcher.applicationsStatus || "")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                objectName: "applicationsTransferText"
                visible: (launcher.applicationTransferText || "").length > 0
                text: I18n.t(launcher.applicationTransferText || "")
                textFormat: Text.PlainText
                color: AppTheme.primary
                font.pixelSize: AppTheme.fs(9)
            }
        }
    }

    // Where the grid was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "applications.grid.scroll"
        flickable: grid
        scope: launcher.activeApplicationCategory
    }
}
