pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// Messages and feedback: the forum replies to the player's feedback, the
// platform's messages, and a form that posts feedback to a forum board. It
// also announces a new unread reply or platform message with a pop-up of its
// own, one at a time; opened only for a pop-up, it closes again after it.
Dialog {
    id: dialog

    objectName: "feedbackCenterDialog"

    property int activeTab: 0
    property string selectedBoardKey: "bug"
    readonly property var forumBoards: {
        const config = launcher.feedbackConfig
        return config ? ServerLists.listOf(config.boards) : []
    }
    readonly property var selectedBoard: {
        const boards = forumBoards
        for (let i = 0; i < boards.length; ++i) {
            if (boards[i] && boards[i].key === selectedBoardKey)
                return boards[i]
        }
        return ({})
    }
    readonly property bool canSubmitForum: !launcher.feedbackBusy && !launcher.feedbackConfigBusy
                                           && launcher.feedbackConfigReady && selectedBoard.available === true
                                           && submissionTab.titleField.text.trim().length > 0
                                           && submissionTab.contentArea.text.trim().length > 0
                                           && submissionTab.contentArea.text.length <= 8000

    // Automatic pop-ups.
    property string activeAutomaticPopup: ""
    property bool pendingUnreadReply: false
    property bool pendingPlatformMessage: false
    property bool closeAfterAutomaticPopup: false

    readonly property alias submissionTab: submissionTab
    readonly property alias unreadReplyDialog: unreadReplyDialog
    readonly property alias unreadPlatformMessageDialog: unreadPlatformMessageDialog

    function boardIndex() {
        const boards = forumBoards
        for (let i = 0; i < boards.length; ++i) {
            if (boards[i] && boards[i].key === selectedBoardKey)
                return i
        }
        return -1
    }

    function focusTitleLater() {
        Qt.callLater(function() { submissionTab.titleField.forceActiveFocus() })
    }

    function showMessages() {
        closeAfterAutomaticPopup = false
        activeTab = 0
        launcher.refreshFeedback()
        open()
    }

    function showSubmission() {
        closeAfterAutomaticPopup = false
        activeTab = 2
        launcher.refreshFeedbackConfig()
        open()
        focusTitleLater()
    }

    function submitForumFeedback() {
        if (!canSubmitForum)
            return
        launcher.submitFeedback(submissionTab.titleField.text, submissionTab.contentArea.text, selectedBoardKey)
    }

    function idOf(map) {
        const id = map ? Number(map.id) : 0
        return id > 0 ? id : 0
    }
    function replyPresent() {
        return idOf(launcher.feedbackLatestUnread) > 0
    }
    function platformMessagePresent() {
        return idOf(launcher.platformLatestUnread) > 0
    }

    function openReplyPopupIfStillActive() {
        if (activeAutomaticPopup === "feedback")
            unreadReplyDialog.open()
    }
    function openPlatformPopupIfStillActive() {
        if (activeAutomaticPopup === "platform")
            unreadPlatformMessageDialog.open()
    }

    function showUnreadReply() {
        if (!replyPresent())
            return
        if (activeAutomaticPopup !== "" && activeAutomaticPopup !== "feedback") {
            pendingUnreadReply = true
            return
        }
        activeAutomaticPopup = "feedback"
        if (!visible) {
            closeAfterAutomaticPopup = true
            activeTab = 0
            open()
        }
        Qt.callLater(openReplyPopupIfStillActive)
    }

    function showUnreadPlatformMessage() {
        if (!platformMessagePresent())
            return
        if (activeAutomaticPopup !== "" && activeAutomaticPopup !== "platform") {
            pendingPlatformMessage = true
            return
        }
        activeAutomaticPopup = "platform"
        if (!visible) {
            closeAfterAutomaticPopup = true
            activeTab = 1
            open()
        } else {
            activeTab = 1
        }
        Qt.callLater(openPlatformPopupIfStillActive)
    }

    function finishAutomaticPopup(kind) {
        if (activeAutomaticPopup === kind)
            activeAutomaticPopup = ""
        if (kind === "feedback" && pendingPlatformMessage && platformMessagePresent()) {
            pendingPlatformMessage = false
            Qt.callLater(showUnreadPlatformMessage)
        } else if (kind === "platform" && pendingUnreadReply && replyPresent()) {
            pendingUnreadReply = false
            Qt.callLater(showUnreadReply)
        } else if (pendingUnreadReply && replyPresent()) {
            pendingUnreadReply = false
            Qt.callLater(showUnreadReply)
        } else if (pendingPlatformMessage && platformMessagePresent()) {
            pendingPlatformMessage = false
            Qt.callLater(showUnreadPlatformMessage)
        } else if (closeAfterAutomaticPopup) {
            closeAfterAutomaticPopup = false
            close()
        }
    }

    function selectTab(index) {
        activeTab = index
        if (index === 0) {
            launcher.refreshFeedback()
        } else if (index === 2) {
            launcher.refreshFeedbackConfig()
            focusTitleLater()
        }
    }

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: launcher.feedbackBusy ? Popup.NoAutoClose : Popup.CloseOnEscape
    width: Math.min(820, parent.width - 36)
    height: Math.min(650, parent.height - 36)
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)

    // Falls back to the configured board when the chosen one is not offered.
    // Also run when made, as the configuration may have come before.
    function adoptDefaultBoard() {
        if (launcher.feedbackConfigReady && dialog.boardIndex() < 0) {
            const config = launcher.feedbackConfig
            const fallback = config && config.defaultBoard ? String(config.defaultBoard) : ""
            dialog.selectedBoardKey = fallback.length > 0 ? fallback : "bug"
        }
    }

    Component.onCompleted: {
        adoptDefaultBoard()
        draftUserId = launcher.loggedIn === true ? String(launcher.userId || "") : ""
        restoreDraft()
    }

    // The draft (title, content, board) is the session's: kept in its drafts
    // (key "feedback") as it is typed, read back when the centre is made.
    readonly property var drafts: launcher.drafts ? launcher.drafts : null
    property bool restoringDraft: true

    function keepDraft() {
        if (!drafts || restoringDraft)
            return
        const title = String(submissionTab.titleField.text)
        const content = String(submissionTab.contentArea.text)
        if (title.length === 0 && content.length === 0)
            drafts.remove("feedback")
        else
            drafts.setValue("feedback", { title: title, content: content, board: selectedBoardKey })
    }

    function restoreDraft() {
        const draft = drafts ? drafts.value("feedback") : undefined
        if (draft) {
            submissionTab.titleField.text = String(draft.title || "")
            submissionTab.contentArea.text = String(draft.content || "")
            if (draft.board)
                selectedBoardKey = String(draft.board)
        }
        restoringDraft = false
    }

    onSelectedBoardKeyChanged: keepDraft()
    Connections {
        target: submissionTab.titleField
        function onTextChanged() { dialog.keepDraft() }
    }
    Connections {
        target: submissionTab.contentArea
        function onTextChanged() { dialog.keepDraft() }
    }

    onOpened: {
        if (activeTab === 0)
            launcher.refreshFeedback()
    }

    // The account the draft was typed under; the draft never outlives it.
    property string draftUserId: ""

    function clearDraft() {
        submissionTab.titleField.text = ""
        submissionTab.contentArea.text = ""
    }

    Connections {
        target: launcher
        ignoreUnknownSignals: true
        function onStateChanged() {
            const user = launcher.loggedIn === true ? String(launcher.userId || "") : ""
            if (user === dialog.draftUserId)
                return
            dialog.draftUserId = user
            dialog.clearDraft()
            if (user.length === 0)
                dialog.close()
        }
        function onFeedbackSubmitted() {
            dialog.clearDraft()
            dialog.activeTab = 0
        }
        function onFeedbackChanged() { dialog.adoptDefaultBoard() }
    }

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.background
        border.width: 1
        border.color: AppTheme.borderStrong
    }

    header: PopupDialogHeader {
        iconText: "✉"
        titleText: "消息与反馈中心"
        subtitleText: "FEEDBACK & SERVICE MESSAGES"
        onCloseRequested: {
            if (!launcher.feedbackBusy)
                dialog.close()
        }
    }

    footer: UiDialogFooter {
        objectName: "forumFeedbackSubmitFooter"
        autoClose: false
        primaryVisible: dialog.activeTab === 2
        primaryText: launcher.feedbackBusy ? "提交中…" : "提交反馈"
        primaryEnabled: dialog.canSubmitForum
        secondaryText: "关闭"
        secondaryEnabled: !launcher.feedbackBusy
        onPrimaryClicked: dialog.submitForumFeedback()
        onSecondaryClicked: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            color: AppTheme.backgroundRaised
            border.width: 1
            border.color: AppTheme.divider

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8

                Repeater {
                    model: [
                        { label: "论坛回复", width: 126 },
                        { label: "平台消息", width: 108 },
                        { label: "提交反馈", width: 108 }
                    ]
                    delegate: UiButton {
                        required property var modelData
                        required property int index
                        readonly property int count: index === 0 ? launcher.feedbackUnreadCount : 0
                        objectName: "feedbackTab_" + index
                        compact: true
                        // At least the usual width; a longer caption widens the tab.
                        Layout.preferredWidth: Math.max(modelData.width, implicitWidth)
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: 34
                        text: I18n.t(modelData.label) + (count > 0 ? " (" + count + ")" : "")
                        variant: dialog.activeTab === index ? "primary" : "ghost"
                        onClicked: dialog.selectTab(index)
                    }
                }

                Item { Layout.fillWidth: true }

                UiButton {
                    objectName: "feedbackRefreshButton"
                    visible: dialog.activeTab === 0
                    compact: true
                    variant: "secondary"
                    Layout.preferredWidth: 84
                    Layout.preferredHeight: 34
                    text: launcher.feedbackBusy ? "刷新中…" : "刷新"
                    enabled: !launcher.feedbackBusy
                    onClicked: launcher.refreshFeedback()
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: dialog.activeTab

            FeedbackRepliesTab {
                onNewFeedbackRequested: dialog.activeTab = 2
            }
            FeedbackPlatformMessagesTab {}
            FeedbackSubmissionTab {
                id: submissionTab
                centre: dialog
            }
        }
    }

    FeedbackUnreadReplyDialog {
        id: unreadReplyDialog
        onClosed: dialog.finishAutomaticPopup("feedback")
    }

    FeedbackPlatformMessageDialog {
        id: unreadPlatformMessageDialog
        onClosed: dialog.finishAutomaticPopup("platform")
    }
}
