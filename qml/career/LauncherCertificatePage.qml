pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "ServerLists.js" as ServerLists

// Position certificates: the open certificates with the player's own, the
// timed exam and its graded result. The server assembles and grades every
// paper. The exam under way (its choices, its deadline and the automatic
// hand-in when the time is up) belongs to the service, so this page may be
// left, dropped and made again without losing or lengthening it; the page
// shows the time left and passes the player's choices on.
Item {
    id: page

    objectName: "launcherCertificatePage"

    readonly property var svc: launcher.recruitment ? launcher.recruitment : null
    readonly property var paper: svc ? svc.examPaper : ({})
    readonly property var result: svc ? svc.examResult : ({})
    readonly property var catalog: svc ? svc.catalog : ({})
    readonly property var my: svc ? svc.my : ({})
    readonly property bool examActive: keyOf(paper).length > 0 && keyOf(result).length === 0
    readonly property bool showingResult: keyOf(result).length > 0

    readonly property var answers: svc && svc.examAnswers ? svc.examAnswers : ({})
    readonly property real examDeadline: svc ? Number(svc.examDeadline) : 0
    // Whole seconds left, as last computed from the deadline.
    property int remaining: 0
    readonly property bool serviceOnline: svc ? svc.online === true : false

    readonly property alias countdown: countdown

    function keyOf(map) {
        return map && map.attemptKey !== undefined && map.attemptKey !== null ? String(map.attemptKey) : ""
    }
    function listOf(value) {
        return ServerLists.listOf(value)
    }
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function held(id) {
        const list = listOf(my ? my.certificates : undefined)
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].certificateId === id)
                return list[i]
        }
        return null
    }

    function positionsFor(id) {
        const names = []
        const list = listOf(catalog ? catalog.positions : undefined)
        for (let i = 0; i < list.length; ++i) {
            const position = list[i]
            if (position && position.requirements && position.requirements.certificateId === id)
                names.push(textOf(position.name))
        }
        return names.join("、")
    }

    // The service's lists reach the page as sequences, not arrays.
    function chosen(questionId, optionId) {
        return listOf(answers[questionId]).indexOf(optionId) >= 0
    }

    function choose(question, optionId) {
        if (!svc)
            return
        const next = Object.assign({}, answers)
        const key = question.questionId
        let list = listOf(next[key])
        if (question.multiple) {
            const at = list.indexOf(optionId)
            if (at >= 0)
                list.splice(at, 1)
            else
                list.push(optionId)
        } else {
            list = [optionId]
        }
        next[key] = list
        svc.setExamAnswers(next)
    }

    function submit() {
        if (svc && examActive && !svc.busy)
            svc.submitExam(answers)
    }

    // The countdown only shows the time left; the service hands the exam in.
    function tick() {
        remaining = examActive && examDeadline > 0 ? Math.max(0, Math.ceil((examDeadline - Date.now()) / 1000)) : 0
    }

    function countdownText() {
        const seconds = remaining % 60
        return I18n.tf("剩余 %1", Math.floor(remaining / 60) + ":" + (seconds < 10 ? "0" : "") + seconds)
    }

    function cardDetail(certificate) {
        const exam = certificate.exam || ({})
        let text = I18n.tf("适用岗位：%1", positionsFor(certificate.id)) + "\n"
                   + I18n.tf("%1 题 · %2 分钟 · %3 分及格 · 有效期 %4 天", textOf(exam.questionCount),
                             Math.floor(Number(exam.durationSeconds ?? 0) / 60 + 0.5), textOf(exam.passScore),
                             textOf(certificate.validityDays))
        const own = held(certificate.id)
        if (own)
            text += "\n" + I18n.tf(own.valid ? "已持证 · %1 · %2 分 · 有效至 %3" : "已过期 · %1 · %2 分 · 有效至 %3",
                                   textOf(own.certificateNo), textOf(own.score), svc.localTime(textOf(own.expiresAtUtc)))
        return text
    }

    function resultSummary() {
        let text = I18n.tf(result.passed ? "考试通过 · 得分 %1（及格 %2） · 答对 %3/%4" : "未通过 · 得分 %1（及格 %2） · 答对 %3/%4",
                           textOf(result.score), textOf(result.passScore), textOf(result.correctCount),
                           textOf(result.questionCount))
        if (result.certificate)
            text += "\n" + I18n.tf("证书编号：%1", textOf(result.certificate.certificateNo))
        return text
    }

    function questionResult(entry, index) {
        const selected = listOf(entry.selected).join("")
        let text = (entry.correct ? "✓ " : "✗ ") + (index + 1) + ". " + textOf(entry.stem) + "\n"
                   + I18n.tf("你的答案：%1 · 正确答案：%2", selected.length > 0 ? selected : I18n.t("未作答"),
                             listOf(entry.correctOptionIds).join(""))
        if (textOf(entry.explanation).length > 0)
            text += "\n" + entry.explanation
        return text
    }

    onExamDeadlineChanged: tick()
    onExamActiveChanged: tick()
    // Set once made: the first value of serviceOnline is no sign-in.
    property bool made: false
    Component.onCompleted: {
        tick()
        if (svc)
            svc.refresh()
        made = true
    }
    onVisibleChanged: {
        tick()
        if (visible && svc)
            svc.refresh()
    }
    // Shown while a sign-in completes: the data of the new session loads then,
    // once this change is through (the load changes the service at once).
    onServiceOnlineChanged: {
        if (made && serviceOnline && visible)
            Qt.callLater(page.refreshIfOnline)
    }
    function refreshIfOnline() {
        if (svc && serviceOnline && visible)
            svc.refresh()
    }

    Timer {
        id: countdown
        objectName: "examCountdown"
        interval: 1000
        repeat: true
        running: page.examActive && page.visible
        onTriggered: page.tick()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                objectName: "certificateHeading"
                Layout.fillWidth: true
                text: page.examActive ? page.textOf(page.paper.certificateName) : I18n.t("岗位证书考试")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.text
                font.pixelSize: AppTheme.fs(24)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "examCountdownText"
                visible: page.examActive
                text: page.countdownText()
                textFormat: Text.PlainText
                color: page.remaining < 120 ? AppTheme.danger : AppTheme.primary
                font.pixelSize: AppTheme.fs(16)
                font.weight: Font.DemiBold
            }
        }

        Text {
            objectName: "certificateSubtitle"
            Layout.fillWidth: true
            text: page.examActive
                  ? I18n.tf("%1 题 · %2 分及格 · 服务器判分，倒计时结束自动交卷", page.textOf(page.paper.questionCount),
                            page.textOf(page.paper.passScore))
                  : I18n.t("选择岗位证书参加考试，题目按岗位自动组卷（单选 / 多选 / 判断）。达到及格分即颁发证书，证书公开展示并可凭编号查验；应聘对应岗位必须持证。官网玩家中心也可参加同一考试。")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fs(12)
        }

        Text {
            objectName: "certificateStatusLine"
            Layout.fillWidth: true
            text: page.svc ? I18n.t(page.svc.status) : I18n.t("当前版本未加载招聘服务")
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fs(11)
        }

        ScrollView {
            id: scroller
            objectName: "certificateScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: UiScrollBar {}

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 10

                Repeater {
                    model: !page.svc || page.examActive || page.showingResult ? []
                           : page.listOf(page.catalog.certificates).filter(entry => entry && entry.open)
                    delegate: Rectangle {
                        id: certificateCard
                        required property var modelData
                        required property int index
                        objectName: "certificateCard_" + index
                        Layout.fillWidth: true
                        implicitHeight: certificateColumn.implicitHeight + 28
                        color: AppTheme.surface
                        border.width: 1
                        border.color: AppTheme.border
                        radius: AppTheme.radius

                        readonly property var own: page.held(modelData.id)

                        ColumnLayout {
                            id: certificateColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 14
                            spacing: 6

                            Text {
                                Layout.fillWidth: true
                                text: page.textOf(certificateCard.modelData.name)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(14)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "certificateDetail"
                                Layout.fillWidth: true
                                text: page.cardDetail(certificateCard.modelData)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.fs(12)
                            }
                            UiButton {
                                objectName: "startExamButton"
                                compact: true
                                variant: "primary"
                                text: certificateCard.own && certificateCard.own.valid ? "重新考试（续期）" : "参加考试"
                                enabled: page.svc !== null && !page.svc.busy
                                onClicked: page.svc.startExam(page.textOf(certificateCard.modelData.id))
                            }
                        }
                    }
                }

                Repeater {
                    model: page.examActive ? page.listOf(page.paper.questions) : []
                    delegate: Rectangle {
                        id: questionCard
                        required property var modelData
                        required property int index
                        objectName: "questionCard_" + index
                        Layout.fillWidth: true
                        implicitHeight: questionColumn.implicitHeight + 24
                        color: AppTheme.surface
                        border.width: 1
                        border.color: AppTheme.border
                        radius: AppTheme.radius

                        ColumnLayout {
                            id: questionColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 12
                            spacing: 6

                            Text {
                                objectName: "questionLine"
                                Layout.fillWidth: true
                                text: (questionCard.index + 1) + ". " + page.textOf(questionCard.modelData.stem)
                                      + (questionCard.modelData.multiple ? I18n.t("（多选）")
                                         : questionCard.modelData.type === "true_false" ? I18n.t("（判断）") : "")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.text
                                font.pixelSize: AppTheme.fs(13)
                                font.weight: Font.DemiBold
                            }

                            Repeater {
                                model: page.listOf(questionCard.modelData.options)
                                delegate: Rectangle {
                                    id: optionRow
                                    required property var modelData
                                    required property int index
                                    readonly property bool isChosen: page.chosen(questionCard.modelData.questionId, modelData.id)
                                    objectName: "option_" + questionCard.index + "_" + index
                                    Layout.fillWidth: true
                                    implicitHeight: optionText.implicitHeight + 14
                                    radius: AppTheme.radiusSmall
                                    color: isChosen ? AppTheme.tintStrong : optionMouse.containsMouse ? AppTheme.surfaceHover : "transparent"
                                    border.width: 1
                                    border.color: isChosen ? AppTheme.primary : AppTheme.divider

                                    Text {
                                        id: optionText
                                        objectName: "optionText"
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        anchors.leftMargin: 10
                                        anchors.rightMargin: 10
                                        text: (questionCard.modelData.multiple ? (optionRow.isChosen ? "☑ " : "☐ ")
                                                                               : (optionRow.isChosen ? "◉ " : "○ "))
                                              + page.textOf(optionRow.modelData.id) + ". " + page.textOf(optionRow.modelData.text)
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: AppTheme.text
                                        font.pixelSize: AppTheme.fs(12)
                                    }
                                    MouseArea {
                                        id: optionMouse
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: page.choose(questionCard.modelData, optionRow.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "examResultBox"
                    visible: page.showingResult
                    Layout.fillWidth: true
                    implicitHeight: summaryText.implicitHeight + 24
                    radius: AppTheme.radius
                    readonly property color tone: page.result.passed ? AppTheme.success : AppTheme.danger
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                    border.width: 1
                    border.color: tone

                    Text {
                        id: summaryText
                        objectName: "examResultSummary"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        text: page.showingResult ? page.resultSummary() : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.text
                        font.pixelSize: AppTheme.fs(14)
                        font.weight: Font.DemiBold
                    }
                }

                Repeater {
                    model: page.showingResult ? page.listOf(page.result.results) : []
                    delegate: Text {
                        required property var modelData
                        required property int index
                        objectName: "questionResult_" + index
                        Layout.fillWidth: true
                        text: page.questionResult(modelData, index)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: modelData.correct ? AppTheme.textSecondary : AppTheme.danger
                        font.pixelSize: AppTheme.fs(12)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: page.examActive || page.showingResult
            spacing: 10

            Item { Layout.fillWidth: true }

            UiButton {
                objectName: "submitExamButton"
                visible: page.examActive
                variant: "primary"
                text: "交卷"
                enabled: page.svc !== null && !page.svc.busy
                onClicked: page.submit()
            }
            UiButton {
                objectName: "backToCertificatesButton"
                visible: page.showingResult
                text: "返回证书列表"
                onClicked: page.svc.clearExam()
            }
        }
    }

    // Where the page was scrolled to, kept for the page made anew.
    KeptScroll {
        key: "certificates.scroll"
        flickable: scroller.contentItem
    }
}
