pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// Step 3 of the creator page: the publish checklist, the package line, the
// build, local test and submission card, and the status bar.
ColumnLayout {
    id: step

    required property Item page
    readonly property bool modelShown: launcher.creatorModelReady === true && page.editorModelLoaded
    readonly property bool gameBusy: launcher.gameRunning === true || launcher.gameLaunchBusy === true
    readonly property bool buildAllowed: {
        page.markerRevision
        page.parameterRevision
        return page.authoringEnabled && modelShown && page.configurationSaved && page.allAnchorsValid()
                && launcher.workshopBusy !== true
    }

    spacing: 10

    component Check: CreatorText {
        property bool passed: false
        property string passText
        property string failText
        Layout.fillWidth: true
        size: 10
        wrapMode: Text.WordWrap
        text: I18n.t(passed ? passText : failText)
        color: passed ? AppTheme.success : AppTheme.warning
    }

    component CardButton: UiButton {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        compact: true
    }

    Panel {
        radius: 12
        Layout.fillWidth: true
        Layout.fillHeight: true

        RowLayout {
            anchors.fill: parent
            anchors.margins: 22
            spacing: 22

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 13

                CreatorText { text: I18n.t("检查并发布"); color: AppTheme.text; size: 24; font.bold: true }

                CreatorText {
                    Layout.fillWidth: true
                    text: I18n.t("确认项目、模型和设备参数后生成发布内容。平台将完成检查与审核。")
                    color: AppTheme.textMuted
                    wrapMode: Text.WordWrap
                }

                CreatorDivider {}

                CreatorText { text: I18n.t("发布检查"); color: AppTheme.info; size: 12; font.bold: true }

                Check {
                    objectName: "creatorPublishCheckIdentity"
                    passed: step.page.creatorIdentityReady
                    passText: "✓  创作者身份与命名空间已由平台下发"
                    failText: "✕  创作者身份尚未验证"
                }
                Check {
                    objectName: "creatorPublishCheckPolicy"
                    passed: String(launcher.creatorPolicyVersion || "").length > 0
                    passText: "✓  项目分类来自平台固定策略"
                    failText: "✕  尚未取得平台分类策略"
                }
                Check {
                    objectName: "creatorPublishCheckModel"
                    passed: step.modelShown
                    passText: "✓  模型已通过检查并完成 3D 加载"
                    failText: "✕  模型尚未通过检查或 3D 加载失败"
                }
                Check {
                    objectName: "creatorPublishCheckSaved"
                    passed: step.page.configurationSaved
                    passText: "✓  模型缩放、背包占地、碰撞体与挂点已保存"
                    failText: "✕  编辑参数尚未保存"
                }
                Check {
                    passed: true
                    passText: "✓  发布安全由平台统一保障"
                }

                Item { Layout.fillHeight: true }

                CreatorText {
                    objectName: "creatorPackageSummary"
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    text: I18n.t(String(launcher.creatorPackageSummary || "").length > 0 ? String(launcher.creatorPackageSummary)
                                                                                         : "尚未生成发布内容")
                    color: launcher.creatorPackageReady === true ? AppTheme.success : AppTheme.textMuted
                }

                UiProgressBar {
                    objectName: "creatorUploadProgress"
                    Layout.fillWidth: true
                    visible: launcher.workshopBusy === true
                    from: 0
                    to: 100
                    value: Number(launcher.workshopProgress) || 0
                }
            }

            Rectangle {
                Layout.preferredWidth: step.page.compactWorkflowHeader ? 310 : 370
                Layout.minimumWidth: 0
                Layout.fillHeight: true
                radius: 12
                color: AppTheme.background
                border.width: 1
                border.color: AppTheme.border

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 12

                    CreatorText {
                        Layout.fillWidth: true
                        text: I18n.t("测试与发布")
                        color: AppTheme.text
                        size: 16
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    CreatorText {
                        Layout.fillWidth: true
                        text: I18n.t("官方安全发布")
                        color: AppTheme.success
                        size: 11
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    CreatorText {
                        objectName: "creatorPublishExplanation"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        color: AppTheme.textMuted
                        wrapMode: Text.WordWrap
                        text: I18n.t(launcher.platformTools === true
                                     ? "本地测试：模型与参数保存在本机，无需上传或审核。提交后回到 Steam 游戏主菜单的 Mod 工坊，主动载入待测试内容。游戏会重新联网核实创作者身份；测试进程不会写入普通、社区或 Steam 正式存档。结束测试后请重新启动游戏。"
                                     : "本地测试：模型与参数保存在本机，无需上传或审核。安装后从启动器启动游戏，在对应角色的“我的 Mod”背包中试用。仅联网核实创作者身份；测试进程不会写入普通、社区或云端正式存档。")
                              + "\n\n" + I18n.t("正式发布：提交平台检查与审核，通过后即可供其他玩家下载。")
                    }

                    CardButton {
                        objectName: "creatorBuildPackageButton"
                        text: "生成发布内容"
                        enabled: step.buildAllowed
                        onClicked: launcher.buildCreatorSourcePackage()
                    }

                    CardButton {
                        objectName: "creatorInstallLocalTestButton"
                        variant: "primary"
                        text: launcher.creatorLocalTestBusy === true ? "正在准备本地测试…" : "一键提交本地测试"
                        enabled: step.buildAllowed && !step.gameBusy
                        onClicked: launcher.installCreatorLocalTest()
                    }

                    CreatorText {
                        objectName: "creatorLocalTestStatus"
                        readonly property string status: String(launcher.creatorLocalTestStatus || "")
                        Layout.fillWidth: true
                        visible: text.length > 0
                        color: AppTheme.textMuted
                        wrapMode: Text.WrapAnywhere
                        text: I18n.t(status.length > 0 ? status
                                     : launcher.gameRunning === true ? "请先退出游戏，再安装新的测试内容。" : "")
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        visible: launcher.creatorLocalTestReady === true
                        spacing: 8

                        CardButton {
                            objectName: "creatorLocalTestFolderButton"
                            text: "测试目录"
                            enabled: launcher.creatorLocalTestBusy !== true
                            onClicked: launcher.openCreatorLocalTestFolder()
                        }

                        CardButton {
                            objectName: "creatorDisableLocalTestButton"
                            text: "退出本地测试"
                            enabled: launcher.creatorLocalTestBusy !== true && !step.gameBusy
                            onClicked: launcher.disableCreatorLocalTest()
                        }
                    }

                    CardButton {
                        objectName: "creatorSubmitPackageButton"
                        variant: "primary"
                        text: "提交平台审核构建"
                        enabled: step.page.authoringEnabled && launcher.workshopCanUpload === true
                                 && launcher.creatorPackageReady === true && launcher.workshopBusy !== true
                        onClicked: launcher.submitCreatorSourcePackage()
                    }
                }
            }
        }
    }

    Panel {
        radius: 12
        Layout.fillWidth: true
        Layout.preferredHeight: 62

        RowLayout {
            anchors.fill: parent
            anchors.margins: 9
            spacing: 10

            UiButton {
                objectName: "creatorBackToEditorButton"
                compact: true
                text: "‹  返回 3D 编辑器"
                onClicked: step.page.currentStep = 1
            }

            CreatorText {
                objectName: "creatorPublishStatus"
                Layout.fillWidth: true
                text: I18n.t(String(launcher.creatorStudioStatus || ""))
                color: AppTheme.textMuted
                size: 9
                elide: Text.ElideRight
            }

            UiButton {
                compact: true
                text: "打开项目目录"
                onClicked: launcher.openCreatorWorkspace()
            }
        }
    }
}
