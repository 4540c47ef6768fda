pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One line with the whole 95598 complaint board. It scrolls sideways only
// while the line overflows the visible strip, stops under the pointer and
// opens the full list when tapped.
Panel {
    id: complaintTicker
    objectName: "homeComplaintTicker"

    readonly property var rows: launcher.complaintRankings || []
    readonly property string tickerText: buildTickerText()
    readonly property bool hasRows: rows.length > 0
    readonly property alias refreshTimer: refreshTimer
    readonly property alias motion: complaintTickerAnimation
    readonly property alias line: complaintTickerLabel
    readonly property alias viewport: complaintTickerViewport

    signal popupRequested()

    interactive: true
    clip: true
    Layout.preferredHeight: AppTheme.sz(40)
    Layout.minimumHeight: AppTheme.sz(40)
    implicitHeight: AppTheme.sz(40)

    onActivated: popupRequested()

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function buildTickerText() {
        const entries = []
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i] || {}
            let entry = textOf(row.rank) + ". " + textOf(row.name) + " · "
                + I18n.tf("被投诉 %1 次", textOf(row.count === undefined || row.count === null ? 0 : row.count))
            const problem = textOf(row.topProblem)
            if (problem.length > 0)
                entry += " · " + problem
            entries.push(entry)
        }
        const status = textOf(launcher.complaintRankingsStatus)
        if (entries.length === 0)
            return I18n.t(status)
        const kept = status.indexOf("暂不可用") >= 0 || status.indexOf("尚未开放") >= 0 || status.indexOf("离线") >= 0
        const line = entries.join("\u3000\u3000\u3000")
        return kept ? I18n.t("当前显示上次成功读取的数据") + " · " + line : line
    }

    function refresh() {
        if (typeof launcher.refreshComplaintRankings === "function")
            launcher.refreshComplaintRankings()
    }

    Component.onCompleted: refresh()

    // Only while the strip is on screen; each start waits a full interval.
    Timer {
        id: refreshTimer
        objectName: "complaintTickerRefreshTimer"
        interval: 300000
        repeat: true
        running: complaintTicker.visible
        onTriggered: complaintTicker.refresh()
    }

    HoverHandler {
        id: complaintTickerHover
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10

        Text {
            text: "95598"
            textFormat: Text.PlainText
            color: AppTheme.warning
            font.pixelSize: AppTheme.fs(12)
            font.bold: true
        }

        Text {
            text: I18n.t("被投诉榜")
            color: AppTheme.text
            font.pixelSize: AppTheme.fs(10)
            font.bold: true
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            color: AppTheme.divider
        }

        Item {
            id: complaintTickerViewport
            objectName: "complaintTickerViewport"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            clip: true

            onWidthChanged: complaintTicker.restartMotion()

            Text {
                id: complaintTickerLabel
                objectName: "complaintTickerLabel"
                x: complaintTicker.travel
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                text: complaintTicker.tickerText
                textFormat: Text.PlainText
                color: complaintTicker.hasRows ? AppTheme.textSecondary : AppTheme.textMuted
                font.pixelSize: AppTheme.fs(10)

                onTextChanged: complaintTicker.restartMotion()
            }
        }

        Button {
            id: tickerAction
            objectName: "homeComplaintTickerAction"
            Layout.minimumWidth: 0
            Layout.fillHeight: true
            padding: 0
            text: I18n.t("查看榜单") + "  ›"
            background: null
            contentItem: Text {
                text: tickerAction.text
                textFormat: Text.PlainText
                color: AppTheme.primary
                font.pixelSize: AppTheme.fs(10)
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            onClicked: complaintTicker.popupRequested()
        }
    }

    // The player can see the strip: its window is shown and not minimised,
    // and the game the launcher started is not in front of it. Out of sight
    // a moving line would still cost a frame of the whole window each time.
    readonly property bool windowInFront: Window.window !== null && Window.window.visible
                                          && Window.visibility !== Window.Minimized
                                          && Window.visibility !== Window.Hidden
                                          && !(launcher.gameRunning === true && !Window.active)
    readonly property bool motionWanted: visible && windowInFront && hasRows && complaintTickerViewport.width > 0
                                         && complaintTickerLabel.implicitWidth > complaintTickerViewport.width
    readonly property real cycleDuration: cycleLength(complaintTickerViewport.width, complaintTickerLabel.implicitWidth)

    // The line crosses the strip at about 45 pixels a second, never faster
    // than one cycle in eight seconds.
    function cycleLength(viewportWidth, lineWidth) {
        return Math.max(8000, (viewportWidth + lineWidth) * 22)
    }

    // The motion runs while wanted and holds where it is under the pointer.
    readonly property bool motionRunning: motionWanted
    readonly property bool motionPaused: motionWanted && complaintTickerHover.hovered

    // How far the line has gone, in whole pixels: 0 down to just past minus
    // its natural width.
    property int travel: 0

    // Every step of the line is a frame of the whole window, and on a software
    // renderer a frame costs a few milliseconds of every core. So the line
    // moves in whole steps at most ten times a second, each as long as it
    // needs to be for the same crossing speed, with nothing ticking between
    // steps; a cycle is as many steps as cover the line's width.
    readonly property int stepLength: stepLengthFor(cycleDuration, complaintTickerLabel.implicitWidth)
    readonly property int stepCount: Math.max(1, Math.ceil(complaintTickerLabel.implicitWidth / stepLength))
    readonly property int stepInterval: Math.max(1, Math.round(cycleDuration / stepCount))

    function stepLengthFor(duration, lineWidth) {
        return Math.max(1, Math.ceil(lineWidth * 100 / Math.max(1, duration)))
    }

    // One step to the left; the step past the line's end starts the next
    // cycle at 0.
    function step() {
        const next = travel - stepLength
        travel = next <= -complaintTickerLabel.implicitWidth ? 0 : next
    }

    onMotionWantedChanged: travel = 0

    // A new width or text starts the cycle over from the left edge, with its
    // length worked out again.
    function restartMotion() {
        if (!motionWanted)
            return
        travel = 0
        if (complaintTickerAnimation.running)
            complaintTickerAnimation.restart()
    }

    Timer {
        id: complaintTickerAnimation
        objectName: "complaintTickerAnimation"
        interval: complaintTicker.stepInterval
        repeat: true
        running: complaintTicker.motionRunning && !complaintTicker.motionPaused
        onTriggered: complaintTicker.step()
    }
}
