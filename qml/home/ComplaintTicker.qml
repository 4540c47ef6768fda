pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One line with the whole 95598 complaint board. It scrolls sideways only
// while the line overflows the visible strip and the player can see it,
// stops under the pointer or under anything of the window's overlay, and
// opens the full list when tapped.
//
// On a software renderer every step is a frame of the whole window, and a
// frame of the whole scene costs tens of milliseconds of processor time. So
// while the line moves the window's content stands still in a layer, drawn
// once, and the moving line is a copy in the window's overlay (below every
// popup) at the viewport's place: a step then draws the layer and the line.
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
    readonly property alias lineAboveArea: lineAboveClip
    readonly property alias movingLine: lineAboveText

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
        Qt.callLater(holdStillArea)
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

            // Stands at the left edge, unseen, while its copy above moves,
            // so the still layer holds nothing that changes.
            Text {
                id: complaintTickerLabel
                objectName: "complaintTickerLabel"
                x: complaintTicker.lineAbove ? 0 : complaintTicker.travel
                opacity: complaintTicker.lineAbove ? 0 : 1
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

    // The motion runs while wanted and holds where it is under the pointer
    // and while something of the overlay (a popup, its shade, a tip) lies
    // over the strip.
    readonly property bool motionRunning: motionWanted
    readonly property bool motionPaused: motionWanted && (complaintTickerHover.hovered || covered)
    property bool covered: false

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

    // --- The line above a still window ---------------------------------------

    // While the line steps it is drawn by its copy above; the rest of the
    // window is held in a layer.
    readonly property bool lineAbove: complaintTickerAnimation.running

    // The item whose layer is held for the line, else null.
    property Item stillArea: null

    // The topmost item of the window's content, below its overlay: the
    // window's content item, or the scene's top item where the content item
    // is the scene's root (a root item has nowhere to draw its layer).
    function stillAreaOf(item) {
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item && item.parent ? item : null
    }

    // Turning a layer off deletes its drawing item at once, and an item's
    // size change calls every listener it had when the change began: from
    // inside a size change of the held item (a resize that stops or
    // restarts the line) that would call the deleted one. So the layer is
    // taken and let go one turn of the event loop later, from nowhere inside
    // a change.
    onLineAboveChanged: Qt.callLater(holdStillArea)

    function holdStillArea() {
        const wanted = lineAbove ? stillAreaOf(complaintTicker) : null
        if (stillArea === wanted)
            return
        if (stillArea)
            stillArea.layer.enabled = false
        stillArea = wanted
        if (wanted)
            wanted.layer.enabled = true
    }

    // Destruction comes from the event loop, never from inside a change.
    Component.onDestruction: {
        followViewport(false)
        if (stillArea)
            stillArea.layer.enabled = false
    }

    // The copy of the line: in the overlay, above the window's content and
    // below every popup and its shade, cut to what of the viewport shows.
    Item {
        id: lineAboveClip
        objectName: "complaintTickerLineAbove"
        parent: complaintTicker.Overlay.overlay
        z: -1
        visible: complaintTicker.lineAbove
        clip: true

        // The overlay comes with the window.
        onParentChanged: complaintTicker.followViewport(complaintTicker.motionRunning)

        Item {
            id: lineAboveFrame
            transformOrigin: Item.TopLeft
            width: complaintTickerViewport.width
            height: complaintTickerViewport.height

            Text {
                id: lineAboveText
                objectName: "complaintTickerMovingLine"
                x: complaintTicker.travel
                y: complaintTickerLabel.y
                width: implicitWidth
                text: complaintTickerLabel.text
                textFormat: Text.PlainText
                color: complaintTickerLabel.color
                font: complaintTickerLabel.font
            }
        }
    }

    // While the motion runs (stepping or held), the copy follows the
    // viewport: every move, size, scale or scroll of the viewport or of an
    // item around it places it again within the same change, so it never
    // trails its panel by a frame. So does every change of what the overlay
    // holds, which may cover the strip.
    property var followedSignals: []

    onMotionRunningChanged: followViewport(motionRunning)

    function followViewport(on) {
        for (const changed of followedSignals)
            changed.disconnect(placeLineAbove)
        followedSignals = []
        if (!on) {
            covered = false
            return
        }
        const followed = []
        const watch = (object, names) => {
            for (const name of names) {
                const changed = object[name]
                if (changed && typeof changed.connect === "function") {
                    changed.connect(placeLineAbove)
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
        const overlay = lineAboveClip.parent
        if (overlay) {
            watch(overlay, ["widthChanged", "heightChanged"])
            for (let i = 0; i < overlay.children.length; ++i) {
                if (overlay.children[i] !== lineAboveClip)
                    watch(overlay.children[i], ["xChanged", "yChanged", "widthChanged", "heightChanged",
                                                "visibleChanged", "opacityChanged"])
            }
        }
        followedSignals = followed
        placeLineAbove()
    }

    // The viewport's rectangle in the overlay, cut to every clipping item
    // around it; the copy shows that part of the line at the viewport's
    // scale. Whatever else of the overlay shows over that rectangle covers
    // the strip.
    function placeLineAbove() {
        const overlay = lineAboveClip.parent
        if (!overlay)
            return
        const origin = complaintTickerViewport.mapToItem(overlay, 0, 0)
        const corner = complaintTickerViewport.mapToItem(overlay, complaintTickerViewport.width,
                                                         complaintTickerViewport.height)
        let left = origin.x
        let top = origin.y
        let right = corner.x
        let bottom = corner.y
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
        lineAboveClip.x = left
        lineAboveClip.y = top
        lineAboveClip.width = Math.max(0, right - left)
        lineAboveClip.height = Math.max(0, bottom - top)
        lineAboveFrame.x = origin.x - left
        lineAboveFrame.y = origin.y - top
        lineAboveFrame.scale = complaintTickerViewport.width > 0
                ? (corner.x - origin.x) / complaintTickerViewport.width : 1

        let over = false
        for (let i = 0; i < overlay.children.length && !over; ++i) {
            const other = overlay.children[i]
            over = other !== lineAboveClip && other.visible && other.opacity > 0
                && other.x < right && other.x + other.width > left && other.y < bottom && other.y + other.height > top
        }
        covered = over
    }

    // What the overlay holds changed: its new items are followed too.
    Connections {
        target: complaintTicker.motionRunning ? lineAboveClip.parent : null
        function onChildrenChanged() { complaintTicker.followViewport(true) }
    }
}
