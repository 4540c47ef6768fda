import QtQuick
import KestrafenLauncher

// The feedback centre opened for an unread forum reply, the pop-up above it.
Item {
    id: root
    implicitWidth: 1024
    implicitHeight: 768

    Component.onCompleted: {
        fakeHarness.setLauncherState({
            loggedIn: true, feedbackUnreadCount: 1, feedbackStatus: "有 1 条未读论坛回复",
            feedbackItems: [{ title: "断路器合闸后不显示电流", content: "110kV 母线断路器合闸后，电流表一直为 0。",
                              status: "published", boardLabel: "问题反馈", url: "https://forum.example/t/1203",
                              createdAt: "2026-06-01 10:02",
                              replies: [{ author: "版主·青松", content: "已确认，下个版本修复。", createdAt: "2026-06-02 09:10", isUnread: true }] }],
            feedbackLatestUnread: { id: 41, feedbackTitle: "断路器合闸后不显示电流",
                                    feedbackContent: "110kV 母线断路器合闸后，电流表一直为 0。",
                                    author: "版主·青松", createdAt: "2026-06-02 09:10", content: "已确认，下个版本修复。" }
        })
    }
    readonly property var host: root.Window.window
    onHostChanged: if (host) centre.showUnreadReply()

    FeedbackCenterDialog {
        id: centre
    }
}
