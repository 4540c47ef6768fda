pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The feedback form of the feedback centre: board, title and content. The
// draft stays when the tab or the centre is left; a successful submission,
// signing out and a change of account clear it.
ScrollView {
    id: tab

    required property var centre

    readonly property alias titleField: titleField
    readonly property alias contentArea: contentArea
    readonly property bool statusIsFailure: launcher.feedbackStatus.indexOf("失败") >= 0
                                            || launcher.feedbackStatus.indexOf("无法") >= 0

    objectName: "feedbackSubmissionTab"
    clip: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: UiScrollBar {}

    component FieldLabel: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fs(11)
    }

    ColumnLayout {
        width: tab.availableWidth
        spacing: 10

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: noticeColumn.implicitHeight + 24
            radius: AppTheme.radius
            color: AppTheme.tint
            border.width: 1
            border.color: AppTheme.border

            ColumnLayout {
                id: noticeColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 6

                Text {
                    Layout.fillWidth: true
                    text: I18n.t("告诉我们遇到的问题或建议")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.text
                    font.pixelSize: AppTheme.fs(13)
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: I18n.t("反馈将以你的账号发布到所选论坛板块，请勿填写密码、手机号等隐私信息。需要审核的帖子会在版主通过后公开。")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fs(10)
                }
            }
        }

        FieldLabel { text: I18n.t("提交到论坛板块") }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            UiComboBox {
                id: boardSelector
                objectName: "feedbackBoardSelector"
                Layout.fillWidth: true
                model: tab.centre.forumBoards
                textRole: "label"
                valueRole: "key"
                // The boards and their names are the platform's.
                translateItems: false
                currentIndex: tab.centre.boardIndex()
                displayText: {
                    const label = tab.centre.selectedBoard.label
                    return label !== undefined && label !== null && String(label).length > 0
                           ? String(label) : I18n.t("正在读取论坛板块配置…")
                }
                enabled: launcher.feedbackConfigReady && !launcher.feedbackBusy
                onActivated: index => {
                    const board = tab.centre.forumBoards[index]
                    if (board)
                        tab.centre.selectedBoardKey = String(board.key)
                }
            }
            UiButton {
                objectName: "feedbackConfigRefreshButton"
                compact: true
                text: "刷新"
                enabled: !launcher.feedbackConfigBusy && !launcher.feedbackBusy
                onClicked: launcher.refreshFeedbackConfig()
            }
            UiButton {
                objectName: "feedbackViewBoardButton"
                compact: true
                text: "查看板块"
                enabled: {
                    const url = tab.centre.selectedBoard.url
                    return url !== undefined && url !== null && String(url).length > 0
                }
                onClicked: launcher.openExternalUrl(String(tab.centre.selectedBoard.url))
            }
        }

        PlatformText {
            objectName: "feedbackBoardMessage"
            Layout.fillWidth: true
            platformText: tab.centre.selectedBoard.message
            visible: sent.length > 0
            wrapMode: Text.Wrap
            color: AppTheme.danger
            font.pixelSize: AppTheme.fs(10)
        }

        FieldLabel { text: I18n.t("反馈标题（必填）") }

        UiTextField {
            id: titleField
            objectName: "feedbackTitleField"
            Layout.fillWidth: true
            leadingText: "#"
            placeholderText: I18n.t("用一句话概括问题")
            maximumLength: {
                const limit = Number(launcher.feedbackConfig.titleMax)
                return limit > 0 ? limit : 200
            }
            // Only the player's own post holds the form; a reload of the
            // replies, which the launcher runs by itself, does not.
            enabled: !launcher.feedbackSubmitting
        }

        FieldLabel { text: I18n.t("反馈内容") }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            background: Rectangle {
                color: AppTheme.field
                radius: AppTheme.radius
                border.width: 1
                border.color: contentArea.activeFocus ? AppTheme.primary : AppTheme.border
            }

            TextArea {
                id: contentArea
                objectName: "feedbackContentArea"
                placeholderTextColor: AppTheme.textMuted
                color: AppTheme.text
                selectionColor: AppTheme.primaryDeep
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                padding: 12
                font.family: "Microsoft YaHei UI"
                font.pixelSize: AppTheme.fs(11)
                enabled: !launcher.feedbackSubmitting
                background: null

                // The style's own placeholder keeps to one line and cuts a
                // longer language's hint; this one wraps inside the field.
                Text {
                    objectName: "feedbackContentPlaceholder"
                    x: contentArea.leftPadding
                    y: contentArea.topPadding
                    width: contentArea.width - contentArea.leftPadding - contentArea.rightPadding
                    visible: contentArea.length === 0 && contentArea.preeditText.length === 0
                    text: I18n.t("请描述复现步骤、期望结果，以及出现问题时的游戏或启动器状态")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: contentArea.placeholderTextColor
                    font: contentArea.font
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Text {
                objectName: "feedbackSubmissionStatus"
                Layout.fillWidth: true
                text: I18n.t(launcher.feedbackStatus)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: tab.statusIsFailure ? AppTheme.danger : AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)
            }
            Text {
                objectName: "feedbackContentCounter"
                text: contentArea.text.length + " / 8000"
                textFormat: Text.PlainText
                color: contentArea.text.length > 8000 ? AppTheme.danger : AppTheme.textMuted
                font.pixelSize: AppTheme.fs(9)
            }
        }
    }
}
