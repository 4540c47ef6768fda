pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// The scrolling area of the recruitment page: the cards of the selected tab,
// the résumé editor and the duty journals.
ScrollView {
    id: scroller

    required property Item page

    objectName: "recruitmentScroller"
    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: UiScrollBar {}

    readonly property string tab: page.tab
    // Re-evaluated whenever a property that rowsForTab reads changes.
    readonly property var rows: page.rowsForTab()
    readonly property bool journalTab: tab === "job" || tab === "staff"
    readonly property var journal: {
        const list = tab === "staff" ? page.my.staffJournal : page.my.journal
        return ServerLists.listOf(list)
    }

    readonly property var journalWords: ({
        "pending": "待单位采纳",
        "applied": "已采纳",
        "already": "已一致",
        "rejected": "未采纳",
        "recorded": "已归档",
        "skipped": "已跳过"
    })

    function present(value) {
        return value !== undefined && value !== null && String(value).length > 0
    }

    function journalLine(entry) {
        let line = page.when(entry.occurredAtUtc)
        if (tab === "staff" && present(entry.employeeName))
            line += " · " + entry.employeeName
        line += " · " + (entry.actionName ?? "")
        if (present(entry.targetName))
            line += " · " + entry.targetName
        if (present(entry.note))
            line += " · " + entry.note
        const word = journalWords[entry.status]
        line += " —— " + (word !== undefined ? I18n.t(word) : (entry.status ?? ""))
        if (present(entry.applyNote))
            line += "（" + entry.applyNote + "）"
        return line
    }

    ColumnLayout {
        width: scroller.availableWidth
        spacing: 10

        Text {
            objectName: "recruitmentEmptyState"
            Layout.fillWidth: true
            visible: scroller.tab !== "resume" && scroller.rows.length === 0
            text: scroller.tab === "market" ? I18n.t("暂无招聘信息")
                                            : scroller.tab === "talent" ? I18n.t("人才市场暂无公开简历")
                                                                        : I18n.t("暂无记录")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(12)
        }

        Repeater {
            model: scroller.tab === "resume" ? [] : scroller.rows
            delegate: RecruitmentCard {
                required property var modelData
                required property int index
                objectName: "recruitmentCard_" + index
                Layout.fillWidth: true
                page: scroller.page
                row: modelData
            }
        }

        RecruitmentResumeEditor {
            id: resumeEditor
            Layout.fillWidth: true
            visible: scroller.tab === "resume"
            page: scroller.page
        }

        Text {
            objectName: "recruitmentJournalHeading"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: scroller.journalTab
            text: scroller.tab === "staff" ? I18n.t("员工值班记录（进入关卡自动回放，保存关卡后写入单位存档）")
                                           : I18n.t("最近值班记录（单位采纳情况）")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(15)
            font.weight: Font.DemiBold
        }

        Repeater {
            model: scroller.journalTab ? scroller.journal : []
            delegate: Text {
                required property var modelData
                required property int index
                objectName: "recruitmentJournalLine_" + index
                Layout.fillWidth: true
                text: scroller.journalLine(modelData)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: modelData.status === "rejected" ? AppTheme.danger : AppTheme.textSecondary
                font.pixelSize: AppTheme.fs(12)
            }
        }
    }

    // Where the area was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "recruitment.scroll"
        flickable: scroller.contentItem
    }
}
