pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// Every Lumvex feature in one window, with the running operation (transfer
// text, progress, cancel of a download) and the last Lumvex status line.
// All logic is the controller's.
Dialog {
    id: dialog

    required property var hostWindow
    property int activeTab: 0

    objectName: "lumvexApplicationsDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : 1212, 1180)
    height: AppTheme.dialogHeight(hostWindow ? hostWindow.height : 788, 760)
    x: Math.round(((hostWindow ? hostWindow.width : 1212) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : 788) - height) / 2)
    Overlay.modal: Rectangle { color: "#B8060C12" }

    readonly property var localList: launcher.lumvexLocalApplications
    readonly property var cloudList: launcher.lumvexCloudResources
    readonly property bool activeListEmpty: (activeTab === 0 ? localList : cloudList).length === 0

    function confirmDelete(path, name) {
        deleteConfirm.pendingPath = path
        deleteConfirm.pendingName = name
        deleteConfirm.open()
    }

    function textOr(value, fallback) {
        return (value === undefined || value === null || String(value).length === 0) ? fallback : String(value)
    }

    // The toolbars show the filters the controller's lists are filtered by,
    // whichever view set them; they are empty again once a session ends.
    // Text being typed is left alone while it already matches.
    function showFilters() {
        const localText = launcher.lumvexLocalSearch || ""
        if (localSearch.text !== localText)
            localSearch.text = localText
        localCategoryBox.currentIndex = Math.max(0, localCategoryBox.indexOfValue(launcher.lumvexLocalCategory || ""))
        sortBox.currentIndex = Math.max(0, sortBox.indexOfValue(launcher.lumvexLocalSort || "name"))
        const cloudText = launcher.lumvexCloudSearch || ""
        if (cloudSearch.text !== cloudText)
            cloudSearch.text = cloudText
        cloudCategoryBox.currentIndex = Math.max(0, cloudCategoryBox.indexOfValue(Number(launcher.lumvexCloudCategoryId || 0)))
        platformBox.currentIndex = Math.max(0, platformBox.indexOfValue(launcher.lumvexCloudPlatform || ""))
    }

    Connections {
        target: launcher
        function onLumvexChanged() { dialog.showFilters() }
    }

    Component.onCompleted: showFilters()

    component LumvexButton: UiButton {
        compact: true
        font.pixelSize: AppTheme.fs(10)
    }

    background: Rectangle {
        radius: 14
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            color: AppTheme.surface
            radius: 14
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 14
                color: AppTheme.surface
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: AppTheme.border
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 10
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 38
                    Layout.preferredHeight: 38
                    radius: 10
                    color: "#1722D3C5"
                    border.width: 1
                    border.color: "#5522D3C5"
                    Text {
                        anchors.centerIn: parent
                        text: "⬡"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(18)
                        font.weight: Font.DemiBold
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: I18n.t("Lumvex 应用中心")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(16)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: "LOCAL WEBGL  /  CLOUD ASSET LIBRARY"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                        font.letterSpacing: 1.2
                    }
                }
                UiIconButton {
                    objectName: "lumvexDialogClose"
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    text: "×"
                    variant: "danger"
                    toolTipText: "关闭"
                    onClicked: dialog.close()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: toolbarColumn.implicitHeight + 24
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.divider

            ColumnLayout {
                id: toolbarColumn
                anchors.fill: parent
                anchors.margins: 12
                spacing: 9

                // The tab's description sits beside the tabs where it fits,
                // else on a line of its own below them.
                GridLayout {
                    id: tabRow
                    Layout.fillWidth: true
                    columnSpacing: 6
                    rowSpacing: 6
                    readonly property bool descriptionBeside: width - localTab.implicitWidth - cloudTab.implicitWidth
                        - 11 - (shellMissingChip.visible ? shellMissingChip.Layout.preferredWidth + columnSpacing : 0)
                        - 3 * columnSpacing >= tabDescription.implicitWidth
                    UiButton {
                        id: localTab
                        objectName: "lumvexDialogLocalTab"
                        Layout.row: 0
                        Layout.column: 0
                        compact: true
                        iconText: "▣"
                        text: "本地应用"
                        variant: dialog.activeTab === 0 ? "primary" : "ghost"
                        onClicked: dialog.activeTab = 0
                    }
                    UiButton {
                        id: cloudTab
                        objectName: "lumvexDialogCloudTab"
                        Layout.row: 0
                        Layout.column: 1
                        compact: true
                        iconText: "☁"
                        text: "云资源"
                        variant: dialog.activeTab === 1 ? "primary" : "ghost"
                        onClicked: dialog.activeTab = 1
                    }
                    Rectangle {
                        Layout.row: 0
                        Layout.column: 2
                        visible: tabRow.descriptionBeside
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 24
                        Layout.leftMargin: 5
                        Layout.rightMargin: 5
                        color: AppTheme.border
                    }
                    Text {
                        id: tabDescription
                        objectName: "lumvexDialogTabDescription"
                        Layout.row: tabRow.descriptionBeside ? 0 : 1
                        Layout.column: tabRow.descriptionBeside ? 3 : 0
                        Layout.columnSpan: tabRow.descriptionBeside ? 1 : 5
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: dialog.activeTab === 0 ? I18n.t("管理本地 .3dlumvex 应用、检查更新并按原协议启动")
                                                     : I18n.t("浏览原版 Lumvex 云资源库，按分类、平台与购买状态下载安装")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }
                    Rectangle {
                        id: shellMissingChip
                        objectName: "lumvexShellMissingChip"
                        Layout.row: 0
                        Layout.column: tabRow.descriptionBeside ? 4 : 3
                        Layout.columnSpan: tabRow.descriptionBeside ? 1 : 2
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        visible: !launcher.lumvexRuntimeReady
                        Layout.preferredHeight: 26
                        Layout.preferredWidth: shellMissing.implicitWidth + 18
                        radius: 6
                        color: "#18F0A64A"
                        border.width: 1
                        border.color: "#55F0A64A"
                        Text {
                            id: shellMissing
                            anchors.centerIn: parent
                            text: I18n.t("Lumvex WebGL 运行外壳缺失")
                            textFormat: Text.PlainText
                            color: AppTheme.warning
                            font.pixelSize: AppTheme.fs(9)
                            font.weight: Font.DemiBold
                        }
                    }
                }

                // Search, filters and actions at their natural widths, taking
                // further lines where one would cut them.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    // One toolbar per tab, made once: each shows the filters
                    // the controller holds for its list, whoever set them.
                    Item {
                        id: toolbarHost
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredHeight: dialog.activeTab === 0 ? localToolbar.implicitHeight
                                                                       : cloudToolbar.implicitHeight
                        Flow {
                            id: localToolbar
                            width: toolbarHost.width
                            visible: dialog.activeTab === 0
                            spacing: 8
                            UiTextField {
                                id: localSearch
                                objectName: "lumvexDialogLocalSearch"
                                width: Math.min(260, toolbarHost.width)
                                height: 36
                                leadingText: "⌕"
                                placeholderText: I18n.t("搜索本地应用或 Bundle")
                                onTextEdited: launcher.filterLumvexLocal(text, localCategoryBox.valueText(), sortBox.currentValue || "name")
                            }
                            UiComboBox {
                                id: localCategoryBox
                                objectName: "lumvexDialogLocalCategory"
                                function valueText() { return currentValue === undefined || currentValue === null ? "" : String(currentValue) }
                                width: 190
                                height: 36
                                translateItems: false
                                translatedLeadingItems: 1
                                model: launcher.lumvexLocalCategories
                                textRole: "name"
                                valueRole: "path"
                                displayText: currentIndex >= 0 && model && model.length > currentIndex
                                             ? (currentIndex === 0 ? I18n.t(model[0].name) : model[currentIndex].name)
                                               + "  (" + model[currentIndex].count + ")"
                                             : I18n.t("全部分类")
                                onActivated: launcher.filterLumvexLocal(localSearch.text, valueText(), sortBox.currentValue || "name")
                            }
                            UiComboBox {
                                id: sortBox
                                objectName: "lumvexDialogSort"
                                width: Math.max(110, widestEntryWidth)
                                height: 36
                                translateItems: false
                                model: [{ text: I18n.t("按名称"), value: "name" }, { text: I18n.t("按日期"), value: "date" },
                                        { text: I18n.t("按大小"), value: "size" }]
                                textRole: "text"
                                valueRole: "value"
                                onActivated: launcher.filterLumvexLocal(localSearch.text, localCategoryBox.valueText(), currentValue || "name")
                            }
                            LumvexButton {
                                text: "打开目录"
                                iconText: "▣"
                                onClicked: launcher.openLumvexDataFolder()
                            }
                            LumvexButton {
                                objectName: "lumvexDialogImport"
                                text: "导入 .3dlumvex"
                                iconText: "⇩"
                                enabled: !launcher.lumvexBusy
                                onClicked: packageChooser.open()
                            }
                            LumvexButton {
                                objectName: "lumvexDialogPending"
                                iconText: "□"
                                text: launcher.lumvexPendingPackageCount > 0 ? I18n.tf("安装列表 %1", launcher.lumvexPendingPackageCount)
                                                                             : "安装列表"
                                enabled: !launcher.lumvexBusy && launcher.lumvexPendingPackageCount > 0
                                onClicked: pendingConfirm.open()
                            }
                        }
                        Flow {
                            id: cloudToolbar
                            width: toolbarHost.width
                            visible: dialog.activeTab === 1
                            spacing: 8
                            UiTextField {
                                id: cloudSearch
                                objectName: "lumvexDialogCloudSearch"
                                width: Math.min(270, toolbarHost.width)
                                height: 36
                                leadingText: "⌕"
                                placeholderText: I18n.t("搜索云资源名称或说明")
                                onTextEdited: launcher.filterLumvexCloud(text, Number(cloudCategoryBox.currentValue) || 0, platformBox.currentValue || "")
                            }
                            UiComboBox {
                                id: cloudCategoryBox
                                objectName: "lumvexDialogCloudCategory"
                                width: 190
                                height: 36
                                translateItems: false
                                translatedLeadingItems: 1
                                model: launcher.lumvexCloudCategories
                                textRole: "display"
                                valueRole: "id"
                                onActivated: launcher.filterLumvexCloud(cloudSearch.text, Number(currentValue) || 0, platformBox.currentValue || "")
                            }
                            UiComboBox {
                                id: platformBox
                                objectName: "lumvexDialogPlatform"
                                width: Math.max(120, widestEntryWidth)
                                height: 36
                                translateItems: false
                                model: [{ text: I18n.t("全部平台"), value: "" }, { text: "WebGL", value: "WebGL" },
                                        { text: "Windows", value: "Windows" }]
                                textRole: "text"
                                valueRole: "value"
                                onActivated: launcher.filterLumvexCloud(cloudSearch.text, Number(cloudCategoryBox.currentValue) || 0, currentValue || "")
                            }
                            Text {
                                objectName: "lumvexDialogCloudCount"
                                height: 36
                                verticalAlignment: Text.AlignVCenter
                                text: I18n.tf("共 %1 项", dialog.cloudList.length)
                                textFormat: Text.PlainText
                                color: AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                            }
                        }
                    }
                    LumvexButton {
                        objectName: "lumvexDialogRefresh"
                        Layout.alignment: Qt.AlignTop
                        text: "刷新"
                        iconText: "↻"
                        enabled: !launcher.lumvexBusy
                        onClicked: launcher.refreshLumvex()
                    }
                    LumvexButton {
                        objectName: "lumvexDialogHelp"
                        Layout.alignment: Qt.AlignTop
                        text: "帮助"
                        iconText: "?"
                        onClicked: helpDialog.open()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: localGrid
                objectName: "lumvexDialogLocalGrid"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                visible: dialog.activeTab === 0 && !launcher.lumvexBusy
                cellWidth: width / (width >= 1060 ? 4 : 3)
                cellHeight: 256
                model: dialog.localList
                ScrollBar.vertical: UiScrollBar {}
                delegate: LumvexCard { host: dialog; local: true; cellWidth: localGrid.cellWidth; cellHeight: localGrid.cellHeight }
            }

            GridView {
                id: cloudGrid
                objectName: "lumvexDialogCloudGrid"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                visible: dialog.activeTab === 1 && !launcher.lumvexBusy
                cellWidth: width / (width >= 1060 ? 4 : 3)
                cellHeight: 286
                model: dialog.cloudList
                ScrollBar.vertical: UiScrollBar {}
                delegate: LumvexCard { host: dialog; local: false; cellWidth: cloudGrid.cellWidth; cellHeight: cloudGrid.cellHeight }
            }

            ColumnLayout {
                objectName: "lumvexDialogEmptyState"
                anchors.centerIn: parent
                spacing: 7
                visible: !launcher.lumvexBusy && dialog.activeListEmpty
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: dialog.activeTab === 0 ? "⬡" : "☁"
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(38)
                }
                Text {
                    objectName: "lumvexDialogEmptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: dialog.activeTab === 0 ? I18n.t("暂无匹配的本地 Lumvex 应用") : I18n.t("暂无匹配的云资源")
                    textFormat: Text.PlainText
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(14)
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: dialog.activeTab === 0 ? I18n.t("可导入 .3dlumvex 包或前往云资源下载") : I18n.t("请调整分类、平台或搜索条件")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }
            }

            Rectangle {
                objectName: "lumvexBusyOverlay"
                anchors.fill: parent
                color: "#E0060C12"
                visible: launcher.lumvexBusy
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(460, parent.width - 80)
                    spacing: 10
                    BusyIndicator {
                        Layout.alignment: Qt.AlignHCenter
                        running: launcher.lumvexBusy
                    }
                    Text {
                        objectName: "lumvexBusyText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: I18n.t(launcher.lumvexTransferText.length > 0 ? launcher.lumvexTransferText : "正在处理 Lumvex 资源…")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                    }
                    UiProgressBar {
                        objectName: "lumvexBusyProgress"
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        value: launcher.lumvexProgress
                        visible: launcher.lumvexProgress > 0
                    }
                    Text {
                        objectName: "lumvexBusyPercent"
                        Layout.alignment: Qt.AlignHCenter
                        visible: launcher.lumvexProgress > 0
                        text: launcher.lumvexProgress + "%"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(10)
                        font.weight: Font.DemiBold
                    }
                    LumvexButton {
                        objectName: "lumvexCancelDownload"
                        Layout.alignment: Qt.AlignHCenter
                        visible: launcher.lumvexProgress > 0 && launcher.lumvexProgress < 100
                        variant: "danger"
                        text: "取消下载"
                        onClicked: launcher.cancelLumvexOperation()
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
                anchors.leftMargin: 16
                anchors.rightMargin: 12
                spacing: 10
                Text {
                    objectName: "lumvexDialogStatus"
                    Layout.fillWidth: true
                    text: I18n.t(launcher.lumvexStatus)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "lumvexDialogService"
                    text: I18n.t("本地服务") + " · " + (launcher.lumvexRuntimeReady ? I18n.t("就绪") : I18n.t("缺失"))
                    textFormat: Text.PlainText
                    color: launcher.lumvexRuntimeReady ? AppTheme.success : AppTheme.warning
                    font.pixelSize: AppTheme.fs(9)
                }
                LumvexButton {
                    text: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
    }

    component LumvexCard: Item {
        id: card
        required property var modelData
        // The dialog: inline components do not see its ids.
        property var host
        property bool local: true
        property real cellWidth: 0
        property real cellHeight: 0
        readonly property bool needsRepair: modelData.needsRepair === true
        readonly property bool hasUpdate: modelData.hasUpdate === true
        readonly property bool downloaded: modelData.downloaded === true
        objectName: local ? "lumvexDialogLocalCard" : "lumvexDialogCloudCard"
        width: cellWidth
        height: cellHeight

        Rectangle {
            id: frame
            anchors.fill: parent
            anchors.margins: 6
            radius: 11
            clip: true
            color: hover.hovered ? AppTheme.surfaceHover : AppTheme.backgroundRaised
            border.width: 1
            border.color: card.needsRepair ? AppTheme.danger : card.hasUpdate ? "#65F0A64A"
                        : hover.hovered ? AppTheme.borderStrong : AppTheme.border
            HoverHandler { id: hover }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: card.local ? 116 : 126
                    color: AppTheme.field
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: card.host.textOr(card.modelData.thumbnail, "")
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        visible: status === Image.Ready
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: card.local && picture.status !== Image.Ready
                        text: "⬡"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(34)
                    }
                    Rectangle {
                        objectName: "lumvexRepairChip"
                        visible: card.local && card.needsRepair
                        z: 2
                        x: 8; y: 8
                        height: 22
                        radius: 7
                        width: Math.min(parent.width * 0.48, repairText.implicitWidth + 16)
                        color: "#D05C2430"
                        Text {
                            id: repairText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 4)
                            text: I18n.t("文件损坏")
                            textFormat: Text.PlainText
                            color: AppTheme.danger
                            font.pixelSize: AppTheme.fs(8)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                    }
                    Rectangle {
                        objectName: "lumvexUpdateChip"
                        visible: card.local && card.hasUpdate
                        x: 8; y: 8
                        height: 22
                        radius: 7
                        width: Math.min(parent.width * 0.48, updateText.implicitWidth + 16)
                        color: "#D08C5B16"
                        Text {
                            id: updateText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 4)
                            text: I18n.t("更新 v%1").replace("%1", card.host.textOr(card.modelData.latestVersion, ""))
                            textFormat: Text.PlainText
                            color: "#FFE0A3"
                            font.pixelSize: AppTheme.fs(8)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                    }
                    Rectangle {
                        visible: !card.local
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                        height: 22
                        radius: 6
                        width: platformText.implicitWidth + 14
                        color: "#D0144660"
                        Text {
                            id: platformText
                            anchors.centerIn: parent
                            text: I18n.t(card.host.textOr(card.modelData.platform, ""))
                            textFormat: Text.PlainText
                            color: AppTheme.info
                            font.pixelSize: AppTheme.fs(8)
                            font.weight: Font.DemiBold
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 11
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: card.host.textOr(card.local ? card.modelData.name : card.modelData.assetName, "")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(13)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t(card.local ? card.host.textOr(card.modelData.category, "")
                                                : card.host.textOr(card.modelData.categoryPath, card.host.textOr(card.modelData.categoryName, "")))
                              + " · v" + card.host.textOr(card.modelData.version, "")
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideMiddle
                    }
                    Text {
                        objectName: "lumvexDialogCardState"
                        Layout.fillWidth: true
                        visible: card.local
                        text: I18n.t(card.host.textOr(card.modelData.sizeText, "")) + " · " + I18n.t(card.host.textOr(card.modelData.stateText, ""))
                        textFormat: Text.PlainText
                        color: card.needsRepair ? AppTheme.danger : AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !card.local
                        text: card.host.textOr(card.modelData.description, "")
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        maximumLineCount: 2
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !card.local
                        text: I18n.t(card.host.textOr(card.modelData.sizeText, "")) + " · "
                              + I18n.tf("%1 次下载", card.host.textOr(card.modelData.downloadCount, "0"))
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(8)
                    }
                    Item { Layout.fillHeight: true }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: card.local
                        spacing: 5
                        LumvexButton {
                            objectName: "lumvexDialogLocalPrimary"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            variant: "primary"
                            text: card.needsRepair ? "修复下载" : "启动"
                            iconText: card.needsRepair ? "↻" : "▷"
                            enabled: launcher.lumvexRuntimeReady && !launcher.lumvexBusy
                                     && (!card.needsRepair || Number(card.modelData.resourceId) > 0)
                            onClicked: {
                                if (card.needsRepair)
                                    launcher.lumvexResourcePrimaryAction(Number(card.modelData.resourceId))
                                else
                                    launcher.launchLumvexApplication(card.modelData.path)
                            }
                        }
                        LumvexButton {
                            objectName: "lumvexDialogLocalFolder"
                            text: "目录"
                            iconText: "▣"
                            onClicked: launcher.openLumvexApplicationFolder(card.modelData.path)
                        }
                        LumvexButton {
                            objectName: "lumvexDialogLocalDelete"
                            variant: "danger"
                            text: "删除"
                            enabled: !launcher.lumvexBusy
                            onClicked: card.host.confirmDelete(card.modelData.path, card.host.textOr(card.modelData.name, ""))
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: !card.local
                        Text {
                            Layout.fillWidth: true
                            text: I18n.t(card.host.textOr(card.modelData.priceText, ""))
                            textFormat: Text.PlainText
                            color: AppTheme.success
                            font.pixelSize: AppTheme.fs(12)
                            font.weight: Font.DemiBold
                        }
                        LumvexButton {
                            objectName: "lumvexDialogCloudAction"
                            text: card.host.textOr(card.modelData.actionText, "")
                            iconText: card.needsRepair || card.hasUpdate ? "↻" : card.downloaded ? "▣" : "⇩"
                            variant: !card.downloaded || card.needsRepair || card.hasUpdate ? "primary" : "secondary"
                            enabled: !launcher.lumvexBusy
                            onClicked: launcher.lumvexResourcePrimaryAction(Number(card.modelData.id) || 0)
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: packageChooser
        title: I18n.t("选择 Lumvex 应用包")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("Lumvex 应用包") + " (*.3dlumvex)"]
        onAccepted: {
            const chosen = selectedFiles.length > 0 ? selectedFiles[0] : selectedFile
            if (String(chosen).length > 0)
                launcher.importLumvexPackage(chosen)
        }
    }

    component ConfirmDialog: Dialog {
        id: confirm
        property string glyph: ""
        property string title2: ""
        property string primaryText: ""
        property bool danger: false
        property alias bodyText: body.text
        parent: Overlay.overlay
        modal: true
        padding: 20
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.borderStrong
        }
        header: PopupDialogHeader {
            iconText: confirm.glyph
            titleText: confirm.title2
            onCloseRequested: confirm.reject()
        }
        contentItem: Text {
            id: body
            width: 430
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(11)
        }
        footer: UiDialogFooter {
            primaryText: confirm.primaryText
            secondaryText: "取消"
            destructive: confirm.danger
            // A destructive button closes without accepting: the
            // confirmation accepts itself, so that confirming acts.
            onPrimaryClicked: {
                if (confirm.danger)
                    confirm.accept()
            }
        }
    }

    ConfirmDialog {
        id: deleteConfirm
        objectName: "lumvexDeleteConfirm"
        property string pendingPath: ""
        property string pendingName: ""
        glyph: "!"
        title2: "删除 Lumvex 应用"
        primaryText: "删除"
        danger: true
        bodyText: I18n.tf("确定删除“%1”吗？\n该操作会删除整个本地应用目录，无法撤销。", pendingName)
        onAccepted: launcher.deleteLumvexApplication(pendingPath)
    }

    ConfirmDialog {
        id: pendingConfirm
        objectName: "lumvexPendingConfirm"
        glyph: "↓"
        title2: "安装待处理应用包"
        primaryText: "安装"
        bodyText: I18n.t("检测到 %1 个 .3dlumvex 应用包。\n将按包所在分类目录解压安装，成功后删除原应用包。")
                  .replace("%1", launcher.lumvexPendingPackageCount)
        onAccepted: launcher.installPendingLumvexPackages()
    }

    Dialog {
        id: helpDialog
        parent: Overlay.overlay
        modal: true
        padding: 0
        width: AppTheme.dialogWidth(dialog.hostWindow ? dialog.hostWindow.width : 642, 610)
        height: AppTheme.dialogHeight(dialog.hostWindow ? dialog.hostWindow.height : 498, 470)
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.borderStrong
        }
        header: PopupDialogHeader {
            iconText: "?"
            titleText: "Lumvex 应用管理与部署帮助"
            onCloseRequested: helpDialog.close()
        }
        contentItem: ScrollView {
            id: helpScroll
            clip: true
            contentWidth: availableWidth
            Text {
                width: helpScroll.availableWidth
                padding: 16
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(11)
                lineHeight: 1.45
                text: I18n.t("本地应用\n• 递归扫描 LumvexTarsenn/abdata 下包含 version.json 的应用目录。\n• 支持分类、搜索、名称/日期/大小排序、目录管理与安全删除。\n• 导入 .3dlumvex 后会原子替换旧版本，失败时保留原应用。\n\n云资源\n• 从原版 unity-ab 接口读取分类、平台、价格、购买记录和版本。\n• 下载后按云端分类路径落盘，并自动识别本地版本与更新。\n\n启动协议\n• 启动器在 8899–8998 中选择可用端口，提供 Lumvex WebGL 静态资源。\n• 生成 30 分钟认证令牌，并按原版字段传递 bundle_url、bundle_id、prefab_name、asset_name、is_purchased、auth_token 和 auth_port。\n• Lumvex 页面会回调 /api/verify-auth 验证启动器仍在运行。\n\n离线部署\n1. 将 .3dlumvex 放到 LumvexTarsenn/abdata，可先创建多级分类文件夹。\n2. 在本页点击“安装列表”完成解压。\n3. 启动时需要保持启动器运行，本地浏览器需允许访问 localhost。")
            }
        }
        footer: UiDialogFooter {
            primaryVisible: false
            secondaryText: "关闭"
        }
    }
}
