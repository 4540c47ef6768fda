pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The Lumvex web applications: installed ones and the platform's cloud
// resources on two tabs over one toolbar. Lists, filters and operations are
// the controller's: the toolbar shows the filters the controller holds for
// the shown tab, whichever view set them. The tab and how far each grid was
// scrolled are kept in the session's drafts, so the page may be dropped and
// made again.
Item {
    id: page

    property int activeTab: 0
    // The search field's text, shared by both tabs: a tab switch filters the
    // other list by it too.
    property string searchText: ""
    property string localCategory: ""
    property int cloudCategoryId: 0
    property string localSort: "name"
    property string cloudPlatform: ""
    readonly property var visibleLocalApps: launcher.lumvexLocalApplications
    readonly property var visibleCloudApps: launcher.lumvexCloudResources
    readonly property bool narrow: width < AppTheme.lumvexNarrowWidthBreakpoint

    readonly property var localSortOptions: [
        { text: I18n.t("名称排序"), value: "name" },
        { text: I18n.t("最近更新"), value: "date" },
        { text: I18n.t("文件大小"), value: "size" }
    ]
    readonly property var cloudPlatformOptions: [
        { text: I18n.t("全部平台"), value: "" },
        { text: "WebGL", value: "WebGL" },
        { text: "Windows", value: "Windows" }
    ]

    function applyFilters() {
        if (activeTab === 0)
            launcher.filterLumvexLocal(searchText, localCategory, localSort)
        else
            launcher.filterLumvexCloud(searchText, cloudCategoryId, cloudPlatform)
    }

    // The filters the controller holds, into the toolbar; text being typed
    // is left alone while it already matches.
    function showFilters() {
        localCategory = textOr(launcher.lumvexLocalCategory, "")
        cloudCategoryId = Number(launcher.lumvexCloudCategoryId || 0)
        localSort = textOr(launcher.lumvexLocalSort, "name")
        cloudPlatform = textOr(launcher.lumvexCloudPlatform, "")
        const shown = textOr(activeTab === 0 ? launcher.lumvexLocalSearch : launcher.lumvexCloudSearch, "")
        if (searchText !== shown)
            searchText = shown
        if (lumvexSearch.text !== shown)
            lumvexSearch.text = shown
        const category = activeTab === 0 ? localCategory : cloudCategoryId
        const second = activeTab === 0 ? localSort : cloudPlatform
        lumvexCategoryBox.currentIndex = Math.max(0, lumvexCategoryBox.indexOfValue(category))
        lumvexSecondBox.currentIndex = Math.max(0, lumvexSecondBox.indexOfValue(second))
    }

    readonly property KeptView keptView: KeptView {
        key: "lumvex.view"
        target: page
        names: ["activeTab"]
    }

    Connections {
        target: launcher
        function onLumvexChanged() { page.showFilters() }
    }

    Component.onCompleted: {
        keptView.restore()
        showFilters()
    }

    function columnsFor(width) {
        return width >= 1180 ? 4 : width >= 780 ? 3 : width >= 520 ? 2 : 1
    }

    function openImport() {
        importDialog.open()
    }

    function textOr(value, fallback) {
        return (value === undefined || value === null || String(value).length === 0) ? fallback : String(value)
    }

    component PagePanel: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        PagePanel {
            Layout.fillWidth: true
            Layout.preferredHeight: 136
            clip: true

            Image {
                anchors.fill: parent
                source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickHero.png"
                fillMode: Image.PreserveAspectCrop
                opacity: 0.26
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.surface }
                    GradientStop { position: 0.72; color: "#B60B1721" }
                    GradientStop { position: 1; color: "#4A0B1721" }
                }
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 16

                Rectangle {
                    Layout.preferredWidth: 62
                    Layout.preferredHeight: 62
                    radius: 15
                    color: AppTheme.tint
                    border.width: 1
                    border.color: AppTheme.borderStrong
                    Text {
                        anchors.centerIn: parent
                        text: "⬡"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(30)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("Lumvex 应用中心")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(27)
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "LOCAL WEBGL / CLOUD ASSET LIBRARY"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                        font.letterSpacing: 1.7
                        elide: Text.ElideRight
                    }
                }

                PagePanel {
                    objectName: "lumvexServiceBadge"
                    color: "#C20B1922"
                    Layout.preferredWidth: 250
                    Layout.maximumWidth: 250
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: AppTheme.sz(70)

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        Text {
                            objectName: "lumvexServiceState"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: I18n.t("本机服务：") + " "
                                  + (launcher.lumvexRuntimeReady ? I18n.t("● 运行正常") : I18n.t("○ 未就绪"))
                            textFormat: Text.PlainText
                            color: launcher.lumvexRuntimeReady ? AppTheme.success : AppTheme.warning
                            font.pixelSize: AppTheme.fs(10)
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "lumvexServiceAddress"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: launcher.lanRunning ? launcher.lanUrl : "127.0.0.1"
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(8)
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "lumvexTabRow"
            Layout.fillWidth: true
            // The tab buttons fill this row; the row itself must not grow
            // with them, or it takes the toolbar's and the list's room.
            Layout.fillHeight: false
            Layout.minimumHeight: 55
            Layout.preferredHeight: 55
            Layout.maximumHeight: 55
            spacing: 0

            Repeater {
                model: [I18n.t("本地应用"), I18n.t("云资源")]
                delegate: Button {
                    id: tabButton
                    required property int index
                    required property string modelData
                    objectName: index === 0 ? "lumvexLocalTab" : "lumvexCloudTab"
                    readonly property bool active: page.activeTab === index
                    // At least the usual width; a longer caption widens the tab,
                    // and the description beside the tabs gives way.
                    Layout.preferredWidth: Math.max(150, tabCaption.implicitWidth + leftPadding + rightPadding + 8)
                    Layout.fillHeight: true
                    contentItem: Text {
                        id: tabCaption
                        objectName: tabButton.objectName + "Caption"
                        text: tabButton.modelData
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabButton.active ? AppTheme.primary : AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(12)
                        font.bold: tabButton.active
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }
                    background: Rectangle {
                        radius: 8
                        color: tabButton.active ? AppTheme.tintStrong : AppTheme.surface
                        border.width: 1
                        border.color: tabButton.active ? AppTheme.primary : AppTheme.border
                    }
                    onClicked: {
                        page.activeTab = index
                        page.applyFilters()
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 12
                Layout.minimumWidth: 0
                spacing: 3

                Text {
                    id: tabSubtitle
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: page.activeTab === 0 ? I18n.t("管理本地 WebGL 应用、模型资源与仿真包")
                                               : I18n.t("浏览账号可用的云端 Lumvex 资源")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                    elide: Text.ElideRight

                    ElidedTextToolTip {}
                }

                // What the page's actions did: the running download or
                // install with its progress, then how it ended, failures in
                // the danger colour, beside the buttons that started them.
                Rectangle {
                    id: statusLine
                    readonly property bool failed: launcher.lumvexStatusFailed === true
                    objectName: "lumvexStatusLine"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: Math.min(AppTheme.sz(26), 55 - tabSubtitle.implicitHeight - 3)
                    radius: 7
                    color: failed ? Qt.rgba(AppTheme.danger.r, AppTheme.danger.g, AppTheme.danger.b, 0.12)
                                  : AppTheme.backgroundRaised
                    border.width: 1
                    border.color: failed ? AppTheme.danger : AppTheme.border

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 9
                        anchors.rightMargin: 9
                        spacing: 8

                        Text {
                            text: launcher.lumvexBusy ? "↻" : (statusLine.failed ? "!" : "●")
                            textFormat: Text.PlainText
                            color: statusLine.failed ? AppTheme.danger : (launcher.lumvexBusy ? AppTheme.info : AppTheme.success)
                            font.pixelSize: AppTheme.fs(9)
                            font.bold: true
                        }
                        Text {
                            objectName: "lumvexStatusText"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: I18n.t(launcher.lumvexStatus || "")
                            textFormat: Text.PlainText
                            color: statusLine.failed ? AppTheme.danger : AppTheme.textSecondary
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                        }
                        UiProgressBar {
                            objectName: "lumvexStatusProgress"
                            Layout.preferredWidth: page.narrow ? 90 : 160
                            from: 0
                            to: 100
                            value: launcher.lumvexProgress
                            visible: launcher.lumvexBusy
                        }
                    }
                }
            }
        }

        PagePanel {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                anchors.fill: parent
                anchors.margins: 12

                // One row where the controls fit at their natural widths; else
                // the search and its filters above, the actions below, so
                // that no caption is cut.
                GridLayout {
                    id: toolbar
                    // Every control at its natural width, the divider and the gaps.
                    readonly property real oneRowWidth: lumvexSearch.Layout.preferredWidth
                        + lumvexCategoryBox.Layout.preferredWidth + lumvexSecondBox.Layout.preferredWidth + 1
                        + lumvexOpenFolder.implicitWidth + lumvexImport.implicitWidth + lumvexPending.implicitWidth
                        + lumvexRefresh.Layout.preferredWidth + lumvexHelp.Layout.preferredWidth + 9 * columnSpacing
                    readonly property bool twoRows: oneRowWidth > width

                    objectName: "lumvexToolbar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: twoRows ? implicitHeight : 50
                    columnSpacing: 9
                    rowSpacing: 8
                    columns: twoRows ? 6 : -1

                    UiTextField {
                        id: lumvexSearch
                        objectName: "lumvexSearchField"
                        Layout.columnSpan: toolbar.twoRows ? 4 : 1
                        Layout.fillWidth: toolbar.twoRows
                        Layout.preferredWidth: page.narrow ? 190 : 330
                        Layout.minimumWidth: 0
                        leadingText: "⌕"
                        placeholderText: page.activeTab === 0 ? I18n.t("搜索应用名称、版本、描述、标签") : I18n.t("搜索云资源")
                        onTextEdited: {
                            page.searchText = text
                            page.applyFilters()
                        }
                    }

                    UiComboBox {
                        id: lumvexCategoryBox
                        objectName: "lumvexCategoryBox"
                        Layout.preferredWidth: Math.min(page.narrow ? 200 : 240,
                                                        Math.max(page.narrow ? 120 : 150, widestEntryWidth))
                        Layout.minimumWidth: 0
                        translateItems: false
                        translatedLeadingItems: 1
                        model: page.activeTab === 0 ? launcher.lumvexLocalCategories : launcher.lumvexCloudCategories
                        textRole: page.activeTab === 0 ? "name" : "display"
                        valueRole: page.activeTab === 0 ? "path" : "id"
                        onActivated: {
                            if (page.activeTab === 0)
                                page.localCategory = currentValue === undefined || currentValue === null ? "" : String(currentValue)
                            else
                                page.cloudCategoryId = Number(currentValue) || 0
                            page.applyFilters()
                        }
                    }

                    UiComboBox {
                        id: lumvexSecondBox
                        objectName: "lumvexSecondBox"
                        Layout.preferredWidth: Math.max(page.narrow ? 110 : 145, widestEntryWidth)
                        Layout.minimumWidth: 0
                        translateItems: false
                        model: page.activeTab === 0 ? page.localSortOptions : page.cloudPlatformOptions
                        textRole: "text"
                        valueRole: "value"
                        onActivated: {
                            if (page.activeTab === 0)
                                page.localSort = currentValue || "name"
                            else
                                page.cloudPlatform = currentValue || ""
                            page.applyFilters()
                        }
                    }

                    Rectangle {
                        id: toolbarDivider
                        visible: !toolbar.twoRows
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        color: AppTheme.divider
                    }

                    UiButton {
                        id: lumvexOpenFolder
                        objectName: "lumvexOpenFolderButton"
                        compact: true
                        text: "打开目录"
                        iconText: "▣"
                        Layout.preferredWidth: implicitWidth
                        Layout.minimumWidth: implicitWidth
                        onClicked: launcher.openLumvexDataFolder()
                    }
                    UiButton {
                        id: lumvexImport
                        objectName: "lumvexImportButton"
                        compact: true
                        text: "导入 .3dlumvex"
                        iconText: "+"
                        Layout.preferredWidth: implicitWidth
                        Layout.minimumWidth: implicitWidth
                        onClicked: page.openImport()
                    }
                    UiButton {
                        id: lumvexPending
                        objectName: "lumvexPendingButton"
                        compact: true
                        text: "安装列表"
                        iconText: "☷"
                        enabled: launcher.lumvexPendingPackageCount > 0
                        Layout.preferredWidth: implicitWidth
                        Layout.minimumWidth: implicitWidth
                        onClicked: launcher.installPendingLumvexPackages()
                    }
                    Item { Layout.fillWidth: true }
                    UiButton {
                        id: lumvexRefresh
                        objectName: "lumvexRefreshButton"
                        compact: true
                        text: page.narrow ? "" : "刷新"
                        iconText: "↻"
                        toolTipText: "刷新"
                        enabled: !launcher.lumvexBusy
                        Layout.preferredWidth: page.narrow ? 36 : Math.max(82, implicitWidth)
                        Layout.minimumWidth: 0
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        onClicked: launcher.refreshLumvex()
                    }
                    UiButton {
                        id: lumvexHelp
                        objectName: "lumvexHelpButton"
                        compact: true
                        text: page.narrow ? "" : "帮助"
                        iconText: "?"
                        toolTipText: "帮助"
                        Layout.preferredWidth: page.narrow ? 36 : Math.max(82, implicitWidth)
                        Layout.minimumWidth: 0
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        onClicked: helpDialog.open()
                    }
                }

                Item {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: toolbar.bottom
                    anchors.topMargin: 10
                    anchors.bottom: parent.bottom

                    GridView {
                        id: localGrid
                        objectName: "localGrid"
                        anchors.fill: parent
                        visible: page.activeTab === 0
                        readonly property int columnCount: page.columnsFor(width)
                        clip: true
                        cellWidth: width / columnCount
                        cellHeight: Math.max(1, height)
                        model: Math.max(columnCount, page.visibleLocalApps.length)
                        ScrollBar.vertical: UiScrollBar {}

                        delegate: Item {
                            id: localCell
                            required property int index
                            readonly property bool hasApp: index < page.visibleLocalApps.length
                            readonly property var app: hasApp ? page.visibleLocalApps[index] : ({})
                            objectName: hasApp ? "lumvexLocalCard" : "lumvexAddTile"
                            width: localGrid.cellWidth
                            height: localGrid.cellHeight

                            Rectangle {
                                id: card
                                width: parent.width
                                height: Math.min(460, localGrid.height)
                                color: "transparent"

                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: 6
                                    radius: 10
                                    border.width: 1
                                    color: localCell.hasApp ? AppTheme.backgroundRaised : "transparent"
                                    border.color: localCell.hasApp ? AppTheme.border : AppTheme.borderStrong

                                    HoverHandler {
                                        enabled: !localCell.hasApp
                                        cursorShape: Qt.PointingHandCursor
                                    }
                                    TapHandler {
                                        enabled: !localCell.hasApp
                                        onTapped: page.openImport()
                                    }

                                    ColumnLayout {
                                        visible: localCell.hasApp
                                        anchors.fill: parent
                                        spacing: 0

                                        Rectangle {
                                            Layout.fillWidth: true
                                            Layout.minimumWidth: 0
                                            Layout.preferredHeight: 190
                                            radius: 9
                                            color: AppTheme.field
                                            clip: true
                                            Image {
                                                id: localThumb
                                                anchors.fill: parent
                                                source: page.textOr(localCell.app.thumbnail, "")
                                                fillMode: Image.PreserveAspectCrop
                                                asynchronous: true
                                                visible: status === Image.Ready
                                            }
                                            Image {
                                                anchors.fill: parent
                                                visible: localThumb.status !== Image.Ready
                                                source: "qrc:/qt/qml/KestrafenLauncher/assets/CalderwickPreview.png"
                                                fillMode: Image.PreserveAspectCrop
                                                opacity: 0.62
                                            }
                                            Rectangle {
                                                anchors.top: parent.top
                                                anchors.right: parent.right
                                                anchors.margins: 8
                                                height: 24
                                                radius: 6
                                                color: "#D40C3D37"
                                                width: installedBadge.implicitWidth + 14
                                                Text {
                                                    id: installedBadge
                                                    anchors.centerIn: parent
                                                    text: I18n.t("已安装")
                                                    textFormat: Text.PlainText
                                                    color: AppTheme.success
                                                    font.pixelSize: AppTheme.fs(8)
                                                    font.bold: true
                                                }
                                            }
                                        }

                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            Layout.fillHeight: true
                                            Layout.margins: 14
                                            Layout.minimumWidth: 0
                                            spacing: 6

                                            Text {
                                                objectName: "lumvexLocalName"
                                                Layout.fillWidth: true
                                                text: page.textOr(localCell.app.name, "")
                                                textFormat: Text.PlainText
                                                color: AppTheme.text
                                                font.pixelSize: AppTheme.fs(15)
                                                font.bold: true
                                                elide: Text.ElideRight
                                            }
                                            RowLayout {
                                                Layout.fillWidth: true
                                                Text {
                                                    objectName: "lumvexLocalCategory"
                                                    Layout.fillWidth: true
                                                    text: I18n.builtIn(page.textOr(localCell.app.category, "本地应用"), ["本地应用", "未分类"])
                                                    textFormat: Text.PlainText
                                                    color: AppTheme.textSecondary
                                                    font.pixelSize: AppTheme.fs(9)
                                                    elide: Text.ElideRight
                                                }
                                                Text {
                                                    objectName: "lumvexLocalVersion"
                                                    text: "v" + page.textOr(localCell.app.version, "—")
                                                    textFormat: Text.PlainText
                                                    color: AppTheme.textMuted
                                                    font.pixelSize: AppTheme.fs(9)
                                                }
                                            }
                                            Text {
                                                objectName: "lumvexLocalState"
                                                Layout.fillWidth: true
                                                text: I18n.builtIn(page.textOr(localCell.app.sizeText, "—"), "未知大小") + "  ·  "
                                                      + I18n.t(page.textOr(localCell.app.stateText, "可以启动"))
                                                textFormat: Text.PlainText
                                                color: AppTheme.success
                                                font.pixelSize: AppTheme.fs(9)
                                                elide: Text.ElideRight
                                            }
                                            Item { Layout.fillHeight: true }
                                            RowLayout {
                                                Layout.fillWidth: true
                                                spacing: 7
                                                UiButton {
                                                    objectName: "lumvexLocalPrimary"
                                                    readonly property bool repair: localCell.app.needsRepair === true
                                                    compact: true
                                                    variant: "primary"
                                                    iconText: repair ? "↻" : "▶"
                                                    text: repair ? "修复下载" : "启动"
                                                    Layout.fillWidth: true
                                                    Layout.minimumWidth: 0
                                                    onClicked: {
                                                        if (repair)
                                                            launcher.lumvexResourcePrimaryAction(Number(localCell.app.resourceId) || 0)
                                                        else
                                                            launcher.launchLumvexApplication(localCell.app.path)
                                                    }
                                                }
                                                UiButton {
                                                    objectName: "lumvexLocalFolder"
                                                    compact: true
                                                    text: "目录"
                                                    Layout.preferredWidth: 72
                                                    Layout.maximumWidth: 72
                                                    Layout.minimumWidth: 52
                                                    onClicked: launcher.openLumvexDataFolder()
                                                }
                                                UiButton {
                                                    objectName: "lumvexLocalDelete"
                                                    compact: true
                                                    variant: "danger"
                                                    text: "删除"
                                                    Layout.preferredWidth: 68
                                                    Layout.maximumWidth: 68
                                                    Layout.minimumWidth: 52
                                                    onClicked: launcher.deleteLumvexApplication(localCell.app.path)
                                                }
                                            }
                                        }
                                    }

                                    ColumnLayout {
                                        visible: !localCell.hasApp
                                        anchors.centerIn: parent
                                        width: Math.min(220, parent.width - 24)
                                        spacing: 10
                                        Rectangle {
                                            Layout.alignment: Qt.AlignHCenter
                                            Layout.preferredWidth: 72
                                            Layout.preferredHeight: 72
                                            radius: 36
                                            color: AppTheme.tint
                                            border.width: 1
                                            border.color: AppTheme.border
                                            Text {
                                                anchors.centerIn: parent
                                                text: "+"
                                                textFormat: Text.PlainText
                                                color: AppTheme.textMuted
                                                font.pixelSize: AppTheme.fs(34)
                                            }
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignHCenter
                                            text: I18n.t("添加应用")
                                            textFormat: Text.PlainText
                                            color: AppTheme.textSecondary
                                            font.pixelSize: AppTheme.fs(12)
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignHCenter
                                            wrapMode: Text.WordWrap
                                            text: I18n.t("导入 .3dlumvex 或拖拽到此处")
                                            textFormat: Text.PlainText
                                            color: AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(9)
                                        }
                                    }

                                    // Packages dropped on a tile are imported like chosen ones.
                                    DropArea {
                                        anchors.fill: parent
                                        enabled: !localCell.hasApp
                                        onDropped: drop => {
                                            for (const url of drop.urls)
                                                launcher.importLumvexPackage(url)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    GridView {
                        id: cloudGrid
                        objectName: "cloudGrid"
                        anchors.fill: parent
                        visible: page.activeTab === 1
                        readonly property int columnCount: page.columnsFor(width)
                        clip: true
                        cellWidth: width / columnCount
                        cellHeight: 360
                        model: page.visibleCloudApps
                        ScrollBar.vertical: UiScrollBar {}

                        delegate: Item {
                            id: cloudCell
                            required property var modelData
                            objectName: "lumvexCloudCard"
                            width: cloudGrid.cellWidth
                            height: cloudGrid.cellHeight

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: 6
                                radius: 9
                                color: AppTheme.backgroundRaised
                                border.width: 1
                                border.color: AppTheme.border

                                ColumnLayout {
                                    anchors.fill: parent
                                    anchors.margins: 12
                                    spacing: 6

                                    Rectangle {
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: 130
                                        radius: 7
                                        color: AppTheme.field
                                        clip: true
                                        Image {
                                            id: cloudThumb
                                            anchors.fill: parent
                                            source: page.textOr(cloudCell.modelData.thumbnail, "")
                                            fillMode: Image.PreserveAspectCrop
                                            asynchronous: true
                                            visible: status === Image.Ready
                                        }
                                        Text {
                                            anchors.centerIn: parent
                                            visible: cloudThumb.status !== Image.Ready
                                            text: "⬡"
                                            textFormat: Text.PlainText
                                            color: AppTheme.info
                                            font.pixelSize: AppTheme.fs(32)
                                        }
                                    }
                                    Text {
                                        objectName: "lumvexCloudName"
                                        Layout.fillWidth: true
                                        text: page.textOr(cloudCell.modelData.assetName, "")
                                        textFormat: Text.PlainText
                                        color: AppTheme.text
                                        font.pixelSize: AppTheme.fs(14)
                                        font.bold: true
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        objectName: "lumvexCloudVersion"
                                        Layout.fillWidth: true
                                        text: I18n.builtIn(page.textOr(cloudCell.modelData.categoryPath, ""), "未分类") + " · v"
                                              + page.textOr(cloudCell.modelData.version, "")
                                        textFormat: Text.PlainText
                                        color: AppTheme.textMuted
                                        font.pixelSize: AppTheme.fs(9)
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        Layout.fillHeight: true
                                        text: page.textOr(cloudCell.modelData.description, "")
                                        textFormat: Text.PlainText
                                        color: AppTheme.textSecondary
                                        font.pixelSize: AppTheme.fs(9)
                                        wrapMode: Text.WordWrap
                                        maximumLineCount: 3
                                        elide: Text.ElideRight
                                    }
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Text {
                                            Layout.fillWidth: true
                                            text: I18n.builtIn(page.textOr(cloudCell.modelData.priceText, ""), ["免费", "¥%1"])
                                            textFormat: Text.PlainText
                                            color: AppTheme.success
                                            font.pixelSize: AppTheme.fs(9)
                                        }
                                        Text {
                                            text: I18n.builtIn(page.textOr(cloudCell.modelData.sizeText, ""), "未知大小")
                                            textFormat: Text.PlainText
                                            color: AppTheme.textMuted
                                            font.pixelSize: AppTheme.fs(9)
                                        }
                                    }
                                    UiButton {
                                        objectName: "lumvexCloudAction"
                                        Layout.fillWidth: true
                                        compact: true
                                        variant: "primary"
                                        text: page.textOr(cloudCell.modelData.actionText, "")
                                        enabled: !launcher.lumvexBusy
                                        onClicked: launcher.lumvexResourcePrimaryAction(Number(cloudCell.modelData.id) || 0)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: importDialog
        objectName: "lumvexImportDialog"
        title: I18n.t("选择 Lumvex 应用包")
        fileMode: FileDialog.OpenFile
        nameFilters: [I18n.t("Lumvex 应用包") + " (*.3dlumvex)"]
        onAccepted: {
            const chosen = selectedFiles.length > 0 ? selectedFiles[0] : selectedFile
            if (String(chosen).length > 0)
                launcher.importLumvexPackage(chosen)
        }
    }

    Dialog {
        id: helpDialog
        objectName: "lumvexPageHelpDialog"
        parent: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        width: Math.min(650, (parent ? parent.width : 706) - 56)
        height: Math.min(520, (parent ? parent.height : 576) - 56)
        x: Math.round(((parent ? parent.width : width) - width) / 2)
        y: Math.round(((parent ? parent.height : height) - height) / 2)
        Overlay.modal: Rectangle { color: "#B8060C12" }

        background: Rectangle {
            radius: AppTheme.radiusLarge
            color: AppTheme.background
            border.width: 1
            border.color: AppTheme.borderStrong
        }
        header: PopupDialogHeader {
            iconText: "?"
            titleText: "Lumvex 应用管理与部署帮助"
            subtitleText: "LOCAL WEBGL / CLOUD ASSET LIBRARY"
            onCloseRequested: helpDialog.close()
        }
        contentItem: ScrollView {
            id: helpScroll
            clip: true
            contentWidth: availableWidth
            Text {
                x: 22
                y: 20
                width: Math.max(0, helpScroll.availableWidth - 44)
                bottomPadding: 20
                text: I18n.t("本地应用\n• 导入 .3dlumvex 应用包后，启动器会校验并安全安装到 LumvexTarsenn/abdata。\n• 支持分类、搜索、名称/日期/大小排序、启动、更新与删除。\n\n云资源\n• 下载完成后自动加入本地应用，可直接启动 WebGL 交互内容。\n\n启动协议\n• 启动器会启动本机认证服务，并为 Lumvex 页面生成短期认证令牌。\n• Lumvex 运行期间请保持启动器开启。\n\n离线部署\n1. 点击“导入 .3dlumvex”选择应用包。\n2. 如果目录中已有待处理包，点击“安装列表”。\n3. 安装完成后在本地应用卡片中点击“启动”。")
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(11)
                lineHeight: 1.5
                wrapMode: Text.WordWrap
            }
        }
        footer: Rectangle {
            implicitHeight: AppTheme.dialogFooterHeight
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.divider
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("Lumvex 应用中心使用帮助")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                }
                UiButton {
                    compact: true
                    variant: "ghost"
                    text: "关闭"
                    onClicked: helpDialog.close()
                }
            }
        }
    }

    // Where each grid was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "lumvex.localGrid.scroll"
        flickable: localGrid
        scope: [launcher.lumvexLocalSearch, launcher.lumvexLocalCategory, launcher.lumvexLocalSort]
    }
    KeptScroll {
        key: "lumvex.cloudGrid.scroll"
        flickable: cloudGrid
        scope: [launcher.lumvexCloudSearch, launcher.lumvexCloudCategoryId, launcher.lumvexCloudPlatform]
    }
}
