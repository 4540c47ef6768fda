pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The launcher's live preferences. Every control applies at once through the
// controller or the translation service; the dialog keeps no state and has
// no confirm step.
Dialog {
    id: dialog

    required property var hostWindow

    function filled(source, first, second) {
        return I18n.t(source).replace("%1", String(first)).replace("%2", String(second))
    }

    objectName: "accountSettingsDialog"
    parent: Overlay.overlay
    modal: true
    padding: 0
    topPadding: 0
    bottomPadding: 0
    closePolicy: Popup.CloseOnEscape
    width: AppTheme.dialogWidth(hostWindow ? hostWindow.width : 1052, 1020)
    height: AppTheme.dialogHeight(hostWindow ? hostWindow.height : 903, 875)
    x: Math.round(((hostWindow ? hostWindow.width : width) - width) / 2)
    y: Math.round(((hostWindow ? hostWindow.height : height) - height) / 2)

    background: Rectangle {
        radius: 14
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }
    Overlay.modal: Rectangle { color: "#B8060C12" }

    component SectionCard: Rectangle {
        default property alias cardContent: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 30
        radius: 12
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.border

        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 15
            spacing: 10
        }
    }

    component CardTitleText: Text {
        property string sourceText: ""
        text: I18n.t(sourceText)
        textFormat: Text.PlainText
        color: AppTheme.text
        font.pixelSize: AppTheme.fs(14)
        font.weight: Font.DemiBold
    }

    component Description: Text {
        property string sourceText: ""
        Layout.fillWidth: true
        text: I18n.t(sourceText)
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(9)
        wrapMode: Text.WordWrap
    }

    component Note: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(8)
        wrapMode: Text.WordWrap
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            objectName: "accountSettingsHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 98
            radius: 14
            color: AppTheme.surface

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
                anchors.leftMargin: 28
                anchors.rightMargin: 14
                spacing: 16

                Rectangle {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: 12
                    color: "#1822D3C5"
                    border.width: 1
                    border.color: "#5522D3C5"
                    Text {
                        anchors.centerIn: parent
                        text: "◇"
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: AppTheme.fs(24)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("启动器设置")
                        textFormat: Text.PlainText
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(21)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "LAUNCHER PREFERENCES"
                        textFormat: Text.PlainText
                        color: AppTheme.textMuted
                        font.pixelSize: AppTheme.fs(9)
                        font.letterSpacing: 1.3
                        elide: Text.ElideRight
                    }
                }
                UiIconButton {
                    objectName: "accountSettingsCloseButton"
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    Layout.minimumWidth: 36
                    Layout.maximumWidth: 36
                    Layout.minimumHeight: 36
                    Layout.maximumHeight: 36
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: "×"
                    variant: "danger"
                    toolTipText: "关闭"
                    onClicked: dialog.close()
                }
            }
        }

        ScrollView {
            id: scroll
            objectName: "accountSettingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: UiScrollBar {
                parent: scroll
                x: scroll.width - width
                y: scroll.topPadding
                height: scroll.availableHeight
            }

            ColumnLayout {
                objectName: "accountSettingsContent"
                x: 16
                width: Math.max(0, scroll.availableWidth - 32)
                spacing: 12

                Item { Layout.preferredHeight: 4 }

                SectionCard {
                    objectName: "languageCard"
                    CardTitleText { sourceText: "语言设置" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Description { sourceText: "启动器全部界面的显示语言。" }
                        LanguageSelector {
                            objectName: "settingsLanguageSelector"
                            Layout.preferredWidth: 170
                        }
                        UiButton {
                            objectName: "settingsReloadLanguages"
                            compact: true
                            variant: "ghost"
                            text: "刷新语言包"
                            onClicked: i18n.reload()
                        }
                    }
                }

                SectionCard {
                    objectName: "themeCard"
                    CardTitleText { sourceText: "界面配色" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Description { sourceText: "选择当前青色、高级灰工业或电网 A/B/C 三相序配色；设置会自动保存。" }
                        ThemeSelector {
                            objectName: "settingsThemeSelector"
                            // The description wraps; the names stay whole.
                            Layout.minimumWidth: implicitWidth
                        }
                    }
                }

                SectionCard {
                    objectName: "fontScaleCard"
                    CardTitleText { sourceText: "界面字体大小" }
                    Description { sourceText: "按钮上的示例就是该档位的实际字号，选择后立即生效并自动保存。" }
                    FontScaleSelector {
                        objectName: "settingsFontScaleSelector"
                        Layout.fillWidth: true
                    }
                    Note {
                        objectName: "settingsFontScaleNote"
                        text: I18n.t("放大字体会同时提高窗口的最小尺寸，必要时启动器会自动放大窗口。") + "  "
                              + dialog.filled("当前档位最小窗口 %1 × %2", launcher.minimumWindowWidth,
                                              launcher.minimumWindowHeight)
                    }
                }

                SectionCard {
                    objectName: "resolutionCard"
                    CardTitleText { sourceText: "窗口分辨率" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Description {
                            Layout.minimumWidth: 0
                            sourceText: "选择启动器窗口大小；超出屏幕可用区域时会自动收缩，界面按分辨率自适应排布。"
                        }
                        ResolutionSelector {
                            objectName: "settingsResolutionSelector"
                            Layout.preferredWidth: 168
                            // The size the window has, which the screen's free
                            // area may hold below the stored one.
                            currentWidth: dialog.hostWindow ? dialog.hostWindow.width : launcher.windowWidth
                            currentHeight: dialog.hostWindow ? dialog.hostWindow.height : launcher.windowHeight
                        }
                        UiButton {
                            objectName: "settingsResetWindowSize"
                            compact: true
                            variant: "ghost"
                            text: "恢复默认"
                            onClicked: launcher.resetWindowSize()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        UiCheckBox {
                            objectName: "settingsRememberWindowSize"
                            text: "记住手动调整后的窗口大小"
                            checked: launcher.rememberWindowSize
                            onToggled: launcher.setRememberWindowSize(checked)
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "settingsDefaultSize"
                            text: dialog.filled("默认 %1 × %2", launcher.defaultWindowWidth, launcher.defaultWindowHeight)
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                        }
                    }
                    Note {
                        objectName: "settingsMinimumSizeNote"
                        text: dialog.filled("最小可用窗口为 %1 × %2；也可以直接拖动窗口边缘或双击标题栏最大化。",
                                            launcher.minimumWindowWidth, launcher.minimumWindowHeight)
                    }
                }

                SectionCard {
                    objectName: "lanSharingCard"
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            CardTitleText { sourceText: "Lumvex 局域网共享" }
                            Text {
                                objectName: "settingsLanState"
                                Layout.fillWidth: true
                                text: I18n.t(launcher.lanRunning ? "运行中 · 访问地址受授权令牌保护"
                                                                 : "将“我的应用”中已安装的 Lumvex 应用共享到局域网")
                                textFormat: Text.PlainText
                                color: launcher.lanRunning ? AppTheme.success : AppTheme.textMuted
                                font.pixelSize: AppTheme.fs(9)
                                wrapMode: Text.WordWrap
                            }
                        }
                        UiCheckBox {
                            objectName: "settingsLanEnabled"
                            text: "启用共享"
                            checked: launcher.lanEnabled
                            onToggled: launcher.setLanEnabled(checked)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 9
                        Text {
                            text: I18n.t("服务端口")
                            textFormat: Text.PlainText
                            color: AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                        }
                        UiTextField {
                            id: portField
                            objectName: "settingsLanPort"
                            // The port last typed and refused; the field then shows the port in use again.
                            property string refusedPort: ""
                            readonly property bool typedInRange: {
                                const port = /^[0-9]{1,5}$/.test(text) ? parseInt(text, 10) : 0
                                return port >= 1024 && port <= 65535
                            }
                            Layout.preferredWidth: 120
                            text: String(launcher.lanPort)
                            enabled: !launcher.lanRunning
                            // Sharing started or stopped: the port in use is
                            // what the card shows, and a refusal typed before
                            // it no longer applies.
                            readonly property bool sharing: launcher.lanRunning
                            onSharingChanged: refusedPort = ""
                            // Digits only: a locale's group separator ("2,048") would pass a
                            // number validator and then read as no number at all.
                            validator: RegularExpressionValidator { regularExpression: /[0-9]{1,5}/ }
                            invalid: refusedPort.length > 0 || (text.length >= 5 && !typedInRange)
                            onTextEdited: refusedPort = ""
                            // Also for texts the validator holds back (an emptied field, a pasted
                            // "2,048"), which never finish an edit of their own.
                            function settle() {
                                if (text === String(launcher.lanPort))
                                    return
                                if (typedInRange) {
                                    refusedPort = ""
                                    launcher.setLanPort(parseInt(text, 10))
                                } else if (text.trim().length > 0) {
                                    refusedPort = text
                                }
                                // Whatever was typed, the field shows the port sharing uses.
                                text = Qt.binding(() => String(launcher.lanPort))
                            }
                            Keys.onReturnPressed: event => { settle(); event.accepted = false }
                            Keys.onEnterPressed: event => { settle(); event.accepted = false }
                            onActiveFocusChanged: {
                                if (!activeFocus)
                                    settle()
                            }
                        }
                        Text {
                            objectName: "settingsLanUrl"
                            Layout.fillWidth: true
                            text: launcher.lanRunning ? launcher.lanUrl : I18n.t("服务未启动")
                            textFormat: Text.PlainText
                            color: launcher.lanRunning ? AppTheme.info : AppTheme.textMuted
                            font.pixelSize: AppTheme.fs(9)
                            elide: Text.ElideMiddle
                        }
                        UiButton {
                            objectName: "settingsCopyLanUrl"
                            compact: true
                            text: "复制地址"
                            enabled: launcher.lanRunning
                            onClicked: launcher.copyLanUrl()
                        }
                    }
                    Text {
                        objectName: "settingsLanPortRefusal"
                        Layout.fillWidth: true
                        visible: portField.refusedPort.length > 0
                        text: I18n.tf("端口 %1 不可用：请填写 1024–65535 之间的端口，局域网共享仍使用端口 %2",
                                      portField.refusedPort, String(launcher.lanPort))
                        textFormat: Text.PlainText
                        color: AppTheme.danger
                        font.pixelSize: AppTheme.fs(9)
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: I18n.t("其他设备无法访问时，请在 Windows 防火墙中放行所选 TCP 端口；带令牌的地址只应分享给可信的局域网用户。")
                        textFormat: Text.PlainText
                        color: AppTheme.warning
                        font.pixelSize: AppTheme.fs(8)
                        wrapMode: Text.WordWrap
                    }
                }

                Item { Layout.preferredHeight: 4 }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 12
                spacing: 10
                Text {
                    objectName: "accountSettingsStatus"
                    Layout.fillWidth: true
                    text: I18n.t(launcher.statusText)
                    textFormat: Text.PlainText
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fs(9)
                    elide: Text.ElideRight
                }
                UiButton {
                    objectName: "accountSettingsCloseFooter"
                    compact: true
                    variant: "ghost"
                    text: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
    }
}
