pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The status strip along the window's bottom edge: environment, versions and
// counts, or the running game transfer, and the testers, version history and
// launcher update buttons. It owns no data.
Rectangle {
    id: footer

    property alias footerInfo: footerInfo
    property alias footerFileDetails: footerFileDetails
    property alias playerTestersButton: playerTestersButton
    property alias launcherUpdateButton: launcherUpdateButton

    readonly property bool lumvexPage: window.currentPage === 3

    function countOf(list) {
        return list ? list.length : 0
    }

    function gameVersionsText() {
        const local = launcher.localVersion ? "v" + launcher.localVersion : I18n.t("未安装")
        const latest = launcher.latestVersion ? "v" + launcher.latestVersion : I18n.t("检查中")
        return I18n.tf("本地 %1  │  最新 %2", local, latest)
    }

    objectName: "launcherFooter"
    height: window.compactHeight ? 40 : 50
    color: "#F2071119"
    border.width: 1
    border.color: AppTheme.divider
    z: 20

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 20
        spacing: 16

        RowLayout {
            id: footerInfo
            objectName: "launcherFooterInfo"
            // Its width comes from the strip alone, never from its texts:
            // the texts that show depend on it.
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            Layout.fillHeight: true
            visible: !launcher.progressVisible
            spacing: 16

            Text {
                id: environmentLine
                objectName: "footerEnvironmentLine"
                // Gives way before the version is cut.
                visible: launcher.loggedIn && footerInfo.width > 250
                         && footerInfo.width >= implicitWidth + footerInfo.spacing + versionLabel.implicitWidth
                text: footer.lumvexPage
                      ? I18n.tf("● 本地资源： %1 个应用", footer.countOf(launcher.lumvexLocalApplications))
                      : I18n.t("● 本地环境正常")
                textFormat: Text.PlainText
                color: AppTheme.success
                font.pixelSize: AppTheme.fs(10)
                font.weight: Font.Bold
            }

            Text {
                id: versionLabel
                objectName: "footerVersionLabel"
                Layout.fillWidth: true
                Layout.preferredWidth: implicitWidth
                // Whole whenever the strip has room for it; cut only below that.
                Layout.minimumWidth: Math.min(implicitWidth, footerInfo.width)
                text: "Tarsenn " + launcher.launcherVersion
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(10)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                objectName: "footerNotice"
                visible: !window.compactWidth && footerInfo.width > 400
                Layout.fillWidth: true
                Layout.preferredWidth: implicitWidth
                Layout.minimumWidth: 0
                text: I18n.t("Ostrel 出品 · 游戏与更新仅从官方平台获取")
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(10)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            Text {
                objectName: "footerGameVersions"
                visible: launcher.loggedIn && !footer.lumvexPage && footerInfo.width > 800
                text: footer.gameVersionsText()
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(10)
            }

            Text {
                objectName: "footerCloudCount"
                visible: launcher.loggedIn && footer.lumvexPage && footerInfo.width > 600
                text: I18n.tf("│  云资源： %1 个应用", footer.countOf(launcher.lumvexCloudResources))
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(10)
            }

            Item {
                objectName: "footerSpacer"
                visible: window.compactWidth || footerInfo.width <= 400
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            objectName: "launcherGameTransfer"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            visible: launcher.progressVisible
            spacing: 4

            GameFileDownloadDetails {
                id: footerFileDetails
                Layout.fillWidth: true
                filePath: launcher.gameFileDownloadPath || ""
                progressText: launcher.gameFileDownloadDetail || ""
            }

            Text {
                objectName: "footerTransferText"
                Layout.fillWidth: true
                visible: footerFileDetails.filePath.length === 0
                text: I18n.t(launcher.transferText || "")
                textFormat: Text.PlainText
                color: window.textMuted
                font.pixelSize: AppTheme.fs(10)
                elide: Text.ElideRight

                ElidedTextToolTip {}
            }

            UiProgressBar {
                objectName: "footerProgressBar"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: launcher.downloadProgress
            }
        }

        RowLayout {
            objectName: "launcherFooterActions"
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 10

            UiButton {
                id: playerTestersButton
                objectName: "playerTestersFooterButton"
                visible: launcher.loggedIn && launcher.testerRewardsEnabled
                compact: true
                Layout.preferredHeight: 36
                Layout.preferredWidth: Math.max(118, implicitWidth)
                variant: "secondary"
                iconText: "★"
                text: "测试名单"
                onClicked: window.dialogNamed("playerTestersDialog").open()
            }

            UiButton {
                objectName: "footerVersionHistoryButton"
                visible: launcher.loggedIn
                compact: true
                Layout.preferredHeight: 36
                Layout.preferredWidth: Math.max(110, implicitWidth)
                variant: "secondary"
                iconText: "◴"
                text: "版本历史"
                onClicked: window.dialogNamed("versionHistoryDialog").open()
            }

            UiButton {
                id: launcherUpdateButton
                objectName: "footerLauncherUpdateButton"
                compact: true
                Layout.preferredHeight: 36
                Layout.preferredWidth: Math.max(window.compactWidth ? 150 : 182, implicitWidth)
                variant: launcher.launcherUpdateAvailable || launcher.launcherUpdateReady ? "primary" : "ghost"
                text: window.launcherUpdateButtonText()
                enabled: !launcher.launcherUpdateExtracting
                onClicked: window.handleLauncherUpdateAction()
            }
        }
    }
}
