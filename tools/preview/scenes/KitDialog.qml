import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KestrafenLauncher

// A dialog built from the kit: header, Markdown body, progress and footer.
Rectangle {
    id: host
    implicitWidth: 1024
    implicitHeight: 768
    color: AppTheme.background

    Dialog {
        id: dialog
        parent: host
        modal: true
        visible: true
        width: AppTheme.dialogWidth(host.width, 720)
        height: AppTheme.dialogHeight(host.height, 560)
        x: (host.width - width) / 2
        y: (host.height - height) / 2
        padding: 0
        background: Rectangle {
            color: AppTheme.background
            radius: AppTheme.radiusLarge
            border.color: AppTheme.borderStrong
        }
        Overlay.modal: Rectangle { color: AppTheme.overlay }

        header: PopupDialogHeader {
            iconText: "↻"
            titleText: "发现启动器新版本 v3.4.0"
            subtitleText: "RELEASE NOTES"
        }

        contentItem: ColumnLayout {
            spacing: 12
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 18
                clip: true
                ScrollBar.vertical: UiScrollBar {}
                MarkdownText {
                    width: dialog.width - 36 - 12
                    markdown: "## 更新内容\n\n- 新增 **三相序** 配色\n- 修复下载进度偶尔停在 99% 的问题\n- 优化字体放大后的布局\n\n"
                        + "详见 [更新公告](https://example.com/news)。\n\n![图片不会加载](https://example.com/x.png)\n\n<b>原始 HTML 不会被解析</b>\n\n`code <span>`"
                }
            }
            UiProgressBar {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.bottomMargin: 12
                from: 0
                to: 100
                value: 42
            }
        }

        footer: UiDialogFooter {
            primaryText: "立即更新"
            secondaryText: "稍后"
        }
    }
}
