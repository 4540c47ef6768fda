pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The workshop page's side column: creator state, the creator's figures,
// the mods folder and the uploaders' notice, each with its shortcut.
ColumnLayout {
    id: sideColumn

    required property var workshopPage
    readonly property bool shortPage: workshopPage.shortPage
    readonly property int panelPadding: shortPage ? 12 : 16
    readonly property bool canUpload: launcher.workshopCanUpload
    // Built anew on every dashboard change.
    readonly property var statistics: {
        return [
            { icon: "✚", label: "总下载量", value: workshopPage.creatorStat("downloads", 0), suffix: "次" },
            { icon: "♙", label: "订阅人数", value: workshopPage.creatorStat("subscribers", 0), suffix: "人" },
            { icon: "★", label: "获赞总数", value: workshopPage.creatorStat("likes", 0), suffix: "次" }
        ]
    }
    readonly property string modCountText: {
        return I18n.tf("%1 个", String(workshopPage.creatorStat("mods", workshopPage.installedCount())))
    }
    // Both figures come from the disk; a negative or missing one is not known yet.
    function gigabytes(bytes) {
        const value = Number(bytes)
        return isFinite(value) && value >= 0 ? (value / 1073741824).toFixed(2) + " GB" : "—"
    }
    readonly property string usedSpaceText: gigabytes(launcher.workshopModsBytes)
    readonly property string freeSpaceText: gigabytes(launcher.workshopFreeBytes)

    objectName: "workshopSideColumn"
    Layout.preferredWidth: workshopPage.narrow ? 274 : 330
    Layout.minimumWidth: workshopPage.narrow ? 258 : 310
    Layout.maximumWidth: workshopPage.narrow ? 290 : 350
    spacing: shortPage ? 8 : 10

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: AppTheme.divider
    }

    component LinkButton: Text {
        id: link
        signal clicked()
        textFormat: Text.PlainText
        color: AppTheme.primary
        font.pixelSize: AppTheme.fs(9)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        ElidedTextToolTip {}
        TapHandler {
            onTapped: link.clicked()
        }
    }

    // 1: creator status.
    Panel {
        objectName: "workshopCreatorStatusPanel"
        Layout.fillWidth: true
        Layout.preferredHeight: sideColumn.shortPage ? 138 : 156
        clip: true

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: sideColumn.panelPadding
            spacing: sideColumn.shortPage ? 8 : 10

            Text {
                text: I18n.t("创作者状态")
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(15)
                font.bold: true
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 7
                color: AppTheme.backgroundRaised

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            objectName: "workshopSideStatusGlyph"
                            text: sideColumn.canUpload ? "✓" : "◇"
                            textFormat: Text.PlainText
                            color: sideColumn.canUpload ? AppTheme.success : AppTheme.warning
                            font.pixelSize: AppTheme.fs(18)
                        }

                        Text {
                            objectName: "workshopSideStatusText"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: I18n.t(sideColumn.canUpload ? "已认证创作者" : "尚未认证")
                            textFormat: Text.PlainText
                            color: sideColumn.canUpload ? AppTheme.textSecondary : AppTheme.warning
                            font.pixelSize: AppTheme.fs(11)
                            // Two lines before a longer state is cut.
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                        }

                        LinkButton {
                            objectName: "workshopEarningsLink"
                            Layout.fillHeight: true
                            Layout.minimumWidth: 0
                            Layout.maximumWidth: implicitWidth
                            Layout.preferredWidth: implicitWidth
                            horizontalAlignment: Text.AlignRight
                            text: I18n.t("收益提现")
                            onClicked: launcher.openEarningsPage()
                        }
                    }

                    Divider {}

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: I18n.t("上传权限")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                            elide: Text.ElideRight

                            ElidedTextToolTip {}
                        }

                        Text {
                            objectName: "workshopSideUploadValue"
                            text: I18n.t(sideColumn.canUpload ? "已开启  ●" : "未开启")
                            textFormat: Text.PlainText
                            color: sideColumn.canUpload ? AppTheme.success : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(10)
                        }
                    }
                }
            }
        }
    }

    // 2: my mods and the creator's figures.
    Panel {
        objectName: "workshopMyModsPanel"
        Layout.fillWidth: true
        Layout.preferredHeight: sideColumn.shortPage ? 194 : 216
        clip: true

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: sideColumn.panelPadding
            spacing: sideColumn.shortPage ? 7 : 9

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: implicitWidth
                    spacing: 2

                    Text {
                        text: I18n.t("我的 Mod")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.bold: true
                    }

                    Text {
                        objectName: "workshopSideModCount"
                        text: sideColumn.modCountText
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(11)
                    }
                }

                UiButton {
                    objectName: "workshopManageModsButton"
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: Math.min(implicitWidth, 88)
                    compact: true
                    variant: "secondary"
                    text: "管理我的 Mod"
                    onClicked: launcher.openWorkshopWebPage()
                }
            }

            Divider {}

            Repeater {
                model: sideColumn.statistics

                RowLayout {
                    id: statRow
                    required property var modelData
                    objectName: "workshopSideStatistic"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 8

                    Text {
                        text: statRow.modelData.icon
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(12)
                    }

                    Text {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: I18n.t(statRow.modelData.label)
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(10)
                        elide: Text.ElideRight

                        ElidedTextToolTip {}
                    }

                    Text {
                        objectName: "workshopSideStatisticValue"
                        text: String(statRow.modelData.value) + " " + I18n.t(statRow.modelData.suffix)
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                    }
                }
            }
        }
    }

    // 3: the mods folder.
    Panel {
        id: storagePanel
        objectName: "workshopStoragePanel"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(sideColumn.shortPage ? 202 : 226,
                                         storageColumn.implicitHeight + 2 * sideColumn.panelPadding)
        clip: true

        ColumnLayout {
            id: storageColumn
            anchors.fill: parent
            anchors.margins: sideColumn.panelPadding
            spacing: sideColumn.shortPage ? 8 : 10

            Text {
                text: I18n.t("存储与路径")
                textFormat: Text.PlainText
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(15)
                font.bold: true
            }

            Text {
                text: I18n.t("安装路径")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                color: AppTheme.field
                border.width: 1
                border.color: AppTheme.border
                radius: 7

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 8
                    spacing: 6

                    Text {
                        objectName: "workshopSideModsPath"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: launcher.modsInstallPath
                        textFormat: Text.PlainText
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(9)
                        elide: Text.ElideMiddle

                        ElidedTextToolTip {}
                    }

                    Text {
                        objectName: "workshopSideFolderGlyph"
                        text: "▣"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(15)
                    }
                }
            }

            Item {
                Layout.preferredHeight: 3
            }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("已用空间")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                }
                Text {
                    objectName: "workshopSideUsedSpace"
                    text: sideColumn.usedSpaceText
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("可用空间")
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(10)
                }
                Text {
                    objectName: "workshopSideFreeSpace"
                    text: sideColumn.freeSpaceText
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }
            }

            Item {
                Layout.fillHeight: true
            }

            UiButton {
                objectName: "workshopOpenFolderButton"
                Layout.fillWidth: true
                compact: true
                variant: "secondary"
                text: "打开文件夹"
                onClicked: launcher.openWorkshopModsFolder()
            }

            Text {
                objectName: "workshopSideFolderError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: launcher.workshopModsFolderError ? I18n.t(launcher.workshopModsFolderError) : ""
                textFormat: Text.PlainText
                color: AppTheme.danger
                font.pixelSize: AppTheme.fs(9)
                wrapMode: Text.Wrap
            }
        }
    }

    // 4: the uploaders' notice.
    Panel {
        objectName: "workshopNoticePanel"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: sideColumn.shortPage ? 126 : 148
        clip: true

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: sideColumn.panelPadding
            spacing: sideColumn.shortPage ? 6 : 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    text: "✓"
                    textFormat: Text.PlainText
                    color: AppTheme.success
                    font.pixelSize: AppTheme.fs(18)
                }
                Text {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: I18n.t("安全提示")
                    textFormat: Text.PlainText
                    color: AppTheme.success
                    font.pixelSize: AppTheme.fs(14)
                    font.bold: true
                    elide: Text.ElideRight
                }
            }

            Text {
                objectName: "workshopSideNotice"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: I18n.t("请勿上传含有恶意代码或侵犯他人权益的内容，违规内容将被下架并限制账号权限。")
                textFormat: Text.PlainText
                color: AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
                lineHeight: 1.4
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Item {
                Layout.fillHeight: true
            }

            LinkButton {
                objectName: "workshopRulesLink"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                horizontalAlignment: Text.AlignLeft
                text: I18n.t("查看社区规范")
                onClicked: launcher.openCommunityWebsite()
            }
        }
    }
}
