import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KestrafenLauncher

// Text fields, drop-down boxes, check boxes, progress and scroll bars.
Rectangle {
    implicitWidth: 860
    implicitHeight: 600
    color: AppTheme.background

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        ColumnLayout {
            Layout.preferredWidth: 380
            Layout.alignment: Qt.AlignTop
            spacing: 12

            UiTextField { Layout.fillWidth: true; leadingText: "♙"; placeholderText: I18n.t("用户名或邮箱") }
            UiTextField {
                id: focusedField
                Layout.fillWidth: true
                leadingText: "◆"
                text: "secret-password"
                echoMode: TextInput.Password
                trailingText: "显示"
                Component.onCompleted: forceActiveFocus()
            }
            UiTextField { Layout.fillWidth: true; leadingText: "✉"; text: "not-an-address"; invalid: true }
            UiTextField { Layout.fillWidth: true; leadingText: "⌕"; placeholderText: I18n.t("搜索模组"); trailingText: "这是一个特别长的操作" }
            UiTextField { Layout.fillWidth: true; text: I18n.t("不可编辑"); enabled: false }

            UiCheckBox { text: "记住密码"; checked: true }
            UiCheckBox { text: "自动登录" }
            UiCheckBox { text: "不可用但已勾选"; checked: true; enabled: false }

            UiProgressBar { Layout.fillWidth: true; from: 0; to: 100; value: 64 }
            UiProgressBar { Layout.fillWidth: true; value: 0.18 }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12

            RowLayout {
                spacing: 10
                UiComboBox { model: ["全部", "已安装", "可更新"] }
                UiComboBox { model: ["简体中文", "English"]; enabled: false }
            }
            UiComboBox {
                id: openBox
                Layout.preferredWidth: 220
                model: ["按下载量", "按评分", "按更新时间", "按名称"]
                Component.onCompleted: Qt.callLater(() => openBox.popup.open())
            }
            Item { Layout.preferredHeight: 170 }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                color: AppTheme.surface
                radius: AppTheme.radius
                border.color: AppTheme.border
                ListView {
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    model: 40
                    delegate: Text {
                        required property int index
                        text: I18n.t("第 %1 行").replace("%1", index + 1)
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fs(11)
                    }
                    ScrollBar.vertical: UiScrollBar {}
                }
            }
        }
    }
}
