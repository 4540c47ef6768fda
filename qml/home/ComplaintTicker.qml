pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One line with the whole 95598 complaint board. It glides sideways only
// while the line overflows the visible strip and the player can see it,
// stops under the pointer or under anything of the window's overlay, and
// opens the full list when tapped.
//
// On a software renderer every frame of the window draws the whole scene,
// tens of milliseconds of processor time. So while the line moves it is
// painted by a small window of its own (the lane) laid over what shows of
// the viewport: a step of the motion repaints that strip alone, and the
// window's scene holds the line still under it. (On Linux the start-up makes
// the window unthrottled, so Qt advances animations from a timer rather than
// from the window's frames: the motion alone never makes the window draw.)
// Where the platform has no windows inside windows (the offscreen platform
// of the tests), the line moves in its strip.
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
    readonly property alias laneArea: laneArea
    // Where the player sees the line start, in the viewport: the line itself
    // there, or its picture in the lane while the lane shows it.
    readonly property int lineTravel: Math.round(travel)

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

    Component.onCompleted: {
        refresh()
        followViewport(motionRunning)
        updateMotion()
    }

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

            // The line. While the lane shows it moving, the line itself
            // stands still at the start under the lane (what a picture of the
            // window holds, and what shows while the lane hides under a popup).
            Text {
                id: complaintTickerLabel
                objectName: "complaintTickerLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                x: complaintTicker.laneShown ? 0 : complaintTicker.lineTravel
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
    // nothing ticks.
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

    // The motion runs while wanted and holds where it is under the pointer,
    // while something of the overlay (a popup, its shade, a tip) lies over
    // the strip, and while the page is scrolled so that nothing of the strip
    // shows: with the lane hidden the line would move in the window's scene,
    // a frame of the whole window for every step.
    readonly property bool motionRunning: motionWanted
    readonly property bool motionPaused: motionWanted && (complaintTickerHover.hovered || covered || !stripShown)
    property bool covered: false
    property bool stripShown: true

    // How far the line has gone: 0 down to minus its natural width. The line
    // stands there rounded to whole pixels: a line drawn between pixels is
    // no sharper, and every fraction would be one more frame to draw.
    property real travel: 0

    // One cycle: the line glides linearly from its start at the viewport's
    // left edge to just gone past it, then starts again at 0.
    NumberAnimation {
        id: complaintTickerAnimation
        objectName: "complaintTickerAnimation"
        target: complaintTicker
        property: "travel"
        from: 0
        to: -complaintTickerLabel.implicitWidth
        duration: Math.round(complaintTicker.cycleDuration)
        easing.type: Easing.Linear
        loops: Animation.Infinite
    }

    // Started, paused, resumed and stopped from here alone: a paused
    // animation resumes from where it stood, and a stopped one puts the line
    // back at 0. With a lane the motion starts once the lane has drawn its
    // first frame, so the main window is never asked for frames meanwhile.
    onMotionRunningChanged: {
        if (!motionRunning)
            laneReady = false
        followViewport(motionRunning)
        updateMotion()
    }
    onMotionPausedChanged: updateMotion()
    onLaneReadyChanged: updateMotion()

    function updateMotion() {
        const run = motionRunning && (laneReady || !laneSupported)
        if (!run) {
            if (complaintTickerAnimation.running)
                complaintTickerAnimation.stop()
            travel = 0
            return
        }
        if (!complaintTickerAnimation.running)
            complaintTickerAnimation.start()
        if (motionPaused && !complaintTickerAnimation.paused)
            complaintTickerAnimation.pause()
        else if (!motionPaused && complaintTickerAnimation.paused)
            complaintTickerAnimation.resume()
    }

    // A new width or text starts the cycle over from the left edge, with its
    // length worked out again; a paused motion stays paused there.
    function restartMotion() {
        if (!complaintTickerAnimation.running)
            return
        const paused = complaintTickerAnimation.paused
        complaintTickerAnimation.stop()
        travel = 0
        complaintTickerAnimation.start()
        if (paused)
            complaintTickerAnimation.pause()
    }

    // --- The lane ----------------------------------------------------------------

    // Platforms that place a window inside another.
    readonly property bool laneSupported: laneArea.supported
    // The lane shows the moving line: it is up and has painted.
    readonly property bool laneShown: laneArea.visible && laneArea.drawn
    // The lane has painted its first picture since the motion began to run:
    // the motion may start.
    property bool laneReady: false

    // The lane: over what shows of the viewport, in the window's overlay,
    // cut to every clipping item around the viewport; it paints the line
    // where the motion has taken it, at the viewport's scale. A native window
    // draws over everything of its window, so the lane hides while anything
    // of the overlay covers the strip, and while nothing of the strip shows.
    TickerLane {
        id: laneArea
        objectName: "complaintTickerLane"
        parent: complaintTicker.Overlay.overlay
        z: -1
        visible: complaintTicker.motionRunning && supported && !complaintTicker.covered && complaintTicker.stripShown

        // Where the viewport's origin lies in the lane, and at what scale.
        property real frameX: 0
        property real frameY: 0
        property real frameScale: 1

        text: complaintTickerLabel.text
        font: complaintTickerLabel.font
        color: complaintTickerLabel.color
        background: complaintTicker.color
        lineOrigin: Qt.point(frameX + complaintTicker.lineTravel * frameScale, frameY + complaintTickerLabel.y * frameScale)
        lineScale: frameScale

        // The overlay comes with the window.
        onParentChanged: complaintTicker.followViewport(complaintTicker.motionRunning)
        onDrawnChanged: {
            if (drawn && complaintTicker.motionRunning)
                complaintTicker.laneReady = true
        }
    }

    // While the motion runs (gliding or held), the lane follows the
    // viewport: every move, size, scale or scroll of the viewport or of an
    // item around it places it again within the same change. So does every
    // change of what the overlay holds, which may cover the strip.
    property var followedSignals: []

    function followViewport(on) {
        for (const changed of followedSignals)
            changed.disconnect(placeLane)
        followedSignals = []
        if (!on) {
            covered = false
            stripShown = true
            return
        }
        const followed = []
        const watch = (object, names) => {
            for (const name of names) {
                const changed = object[name]
                if (changed && typeof changed.connect === "function") {
                    changed.connect(placeLane)
                    followed.push(changed)
                }
            }
        }
        for (let item = complaintTickerViewport; item; item = item.parent) {
            watch(item, ["xChanged", "yChanged", "widthChanged", "heightChanged", "scaleChanged", "rotationChanged", "transformOriginChanged",
                         "contentXChanged", "contentYChanged", "clipChanged"])
            for (let i = 0; i < item.transform.length; ++i)
                watch(item.transform[i], ["xScaleChanged", "yScaleChanged", "originChanged", "xChanged", "yChanged",
                                          "angleChanged"])
        }
        const overlay = laneArea.parent
        if (overlay) {
            watch(overlay, ["widthChanged", "heightChanged"])
            for (let i = 0; i < overlay.children.length; ++i) {
                if (overlay.children[i] !== laneArea)
                    watch(overlay.children[i], ["xChanged", "yChanged", "widthChanged", "heightChanged",
                                                "visibleChanged", "opacityChanged"])
            }
        }
        followedSignals = followed
        placeLane()
    }

    // The viewport's rectangle in the overlay, cut to every clipping item
    // around it; the lane shows that part of the line at the viewport's
    // scale. Whatever else of the overlay shows over that rectangle covers
    // the strip.
    function placeLane() {
        const overlay = laneArea.parent
        if (!overlay)
            return
        const origin = complaintTickerViewport.mapToItem(overlay, 0, 0)
        const corner = complaintTickerViewport.mapToItem(overlay, complaintTickerViewport.width,
                                                         complaintTickerViewport.height)
        let left = origin.x
        let top = origin.y
        let right = corner.x
        let bottom = corner.y
        // The viewport spans the strip's full height, its border included:
        // the lane keeps a pixel clear inside the border above and below (the
        // line, centred, never comes near), so it never paints over it.
        const inset = complaintTicker.border.width + 1
        top = Math.max(top, complaintTicker.mapToItem(overlay, 0, inset).y)
        bottom = Math.min(bottom, complaintTicker.mapToItem(overlay, 0, complaintTicker.height - inset).y)
        for (let item = complaintTickerViewport.parent; item; item = item.parent) {
            if (!item.clip)
                continue
            const a = item.mapToItem(overlay, 0, 0)
            const b = item.mapToItem(overlay, item.width, item.height)
            left = Math.max(left, a.x)
            top = Math.max(top, a.y)
            right = Math.min(right, b.x)
            bottom = Math.min(bottom, b.y)
        }
        laneArea.x = left
        laneArea.y = top
        laneArea.width = Math.max(0, right - left)
        laneArea.height = Math.max(0, bottom - top)
        laneArea.frameX = origin.x - left
        laneArea.frameY = origin.y - top
        laneArea.frameScale = complaintTickerViewport.width > 0
                ? (corner.x - origin.x) / complaintTickerViewport.width : 1

        stripShown = laneArea.width >= 1 && laneArea.height >= 1
        let over = false
        for (let i = 0; i < overlay.children.length && !over; ++i) {
            const other = overlay.children[i]
            over = other !== laneArea && other.visible && other.opacity > 0
                && other.x < right && other.x + other.width > left && other.y < bottom && other.y + other.height > top
        }
        covered = over
    }

    Component.onDestruction: followViewport(false)

    // What the overlay holds changed: its new items are followed too.
    Connections {
        target: complaintTicker.motionRunning ? laneArea.parent : null
        function onChildrenChanged() { complaintTicker.followViewport(true) }
    }
}
