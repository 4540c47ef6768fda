pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One line with the whole 95598 complaint board. It scrolls sideways only
// while the line overflows the visible strip and the player can see it,
// stops under the pointer and opens the full list when tapped.
//
// A moving line costs a frame of the whole window at every change, which on
// a software rasteriser is most of a core at an animation's frame rate. So
// the line moves in whole steps of a few pixels, about a dozen a second (a
// frame per step, and no animation ticking between them), and while it moves
// the rest of the window stands still in a layer: the window's content is
// drawn into it once, and a step draws the layer and a copy of the line,
// which sits in the window's overlay (above the layer, below every popup) at
// the viewport's place and scale.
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
    readonly property alias movingLine: lineAboveLabel
    readonly property alias lineAboveArea: lineAboveClip
    readonly property bool hovered: complaintTickerHover.hovered

    // How far the motion has carried the line (whole steps, 0 down to minus
    // its natural width), and the steps: two pixels, or more where the line
    // is so fast that two would come more often than every 66 ms.
    property real travel: 0
    readonly property int stepLength: Math.max(2, Math.ceil(complaintTickerLabel.implicitWidth * 66 / Math.max(1, cycleDuration)))
    readonly property int stepInterval: Math.max(1, Math.round(cycleDuration * stepLength / Math.max(1, complaintTickerLabel.implicitWidth)))

    // The player can see the strip: its window is shown and not minimised,
    // and the game the launcher started is not in front of it.
    readonly property bool windowInFront: Window.window !== null && Window.window.visible
                                          && Window.visibility !== Window.Minimized
                                          && Window.visibility !== Window.Hidden
                                          && !(launcher.gameRunning === true && !Window.active)
    // Something of the window's overlay (a dialog and its shade, a popup, a
    // tip) lies over the viewport.
    property bool covered: false
    // The copy of the line in the overlay shows while the motion runs.
    readonly property bool lineAbove: complaintTickerAnimation.running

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
        onHoveredChanged: complaintTicker.updatePause()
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

            // Stands at the left edge; while the motion runs its copy in the
            // overlay shows and moves instead.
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

    readonly property bool motionWanted: visible && windowInFront && hasRows && complaintTickerViewport.width > 0
                                         && complaintTickerLabel.implicitWidth > complaintTickerViewport.width
    readonly property int cycleDuration: cycleLength(complaintTickerViewport.width, complaintTickerLabel.implicitWidth)

    // The line crosses the strip at about 45 pixels a second, never faster
    // than one cycle in eight seconds.
    function cycleLength(viewportWidth, lineWidth) {
        return Math.max(8000, (viewportWidth + lineWidth) * 22)
    }

    // A new width or text starts the cycle over from the left edge, with its
    // length worked out again.
    function restartMotion() {
        if (!complaintTickerAnimation.running)
            return
        complaintTickerAnimation.restart()
        travel = 0
        updatePause()
    }

    // Held where it is under the pointer and while something covers it.
    function updatePause() {
        if (complaintTickerAnimation.running)
            complaintTickerAnimation.paused = complaintTickerHover.hovered || covered
    }

    onCoveredChanged: updatePause()

    // One step to the left; past the line's end the next cycle starts at 0.
    function step() {
        const next = travel - stepLength
        travel = next <= -complaintTickerLabel.implicitWidth ? 0 : next
    }

    // Linear over a cycle, a step at a time: between steps only a timer waits.
    SequentialAnimation {
        id: complaintTickerAnimation
        objectName: "complaintTickerAnimation"
        loops: Animation.Infinite
        running: complaintTicker.motionWanted
        onRunningChanged: {
            complaintTicker.travel = 0
            if (running)
                complaintTicker.updatePause()
            complaintTicker.followViewport(running)
            complaintTicker.holdStillLayer(running)
        }

        PauseAnimation {
            duration: complaintTicker.stepInterval
        }
        ScriptAction {
            script: complaintTicker.step()
        }
    }

    // --- The line above a still window ---------------------------------------

    // The window's content held in a layer while the line moves, let go when
    // it stops and when the strip goes.
    property Item layeredContent: null

    function holdStillLayer(on) {
        const content = on && Window.window ? Window.window.contentItem : null
        if (layeredContent === content)
            return
        if (layeredContent)
            layeredContent.layer.enabled = false
        layeredContent = content
        if (content)
            content.layer.enabled = true
    }

    Item {
        id: lineAboveClip
        objectName: "complaintTickerLineAbove"
        parent: complaintTicker.Overlay.overlay
        // Below every popup and its shade.
        z: -1
        visible: complaintTicker.lineAbove
        clip: true

        Item {
            id: lineAboveFrame
            transformOrigin: Item.TopLeft
            width: complaintTickerViewport.width
            height: complaintTickerViewport.height

            Text {
                id: lineAboveLabel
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

    // The copy follows the viewport on screen: every move, size, scale or
    // scroll of the viewport or of an item around it places it again in the
    // same change, so it never trails its panel by a frame. So does every
    // change of what the overlay holds, which may cover it.
    property var followedSignals: []

    function followViewport(on) {
        for (const changed of followedSignals)
            changed.disconnect(placeLineAbove)
        followedSignals = []
        if (!on)
            return
        const names = ["xChanged", "yChanged", "widthChanged", "heightChanged", "scaleChanged", "rotationChanged",
                       "contentXChanged", "contentYChanged"]
        const transformNames = ["xScaleChanged", "yScaleChanged", "originChanged", "xChanged", "yChanged", "angleChanged"]
        const followed = []
        const watch = (object, list) => {
            for (const name of list) {
                if (object[name] && typeof object[name].connect === "function") {
                    object[name].connect(placeLineAbove)
                    followed.push(object[name])
                }
            }
        }
        for (let item = complaintTickerViewport; item; item = item.parent) {
            watch(item, names)
            for (let i = 0; i < item.transform.length; ++i)
                watch(item.transform[i], transformNames)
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
    // scale. Whatever else of the overlay lies over it covers the line.
    function placeLineAbove() {
        const overlay = lineAboveClip.parent
        if (!overlay)
            return
        const viewportItem = complaintTickerViewport
        const origin = viewportItem.mapToItem(overlay, 0, 0)
        const corner = viewportItem.mapToItem(overlay, viewportItem.width, viewportItem.height)
        let left = origin.x
        let top = origin.y
        let right = corner.x
        let bottom = corner.y
        for (let item = viewportItem.parent; item; item = item.parent) {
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
        lineAboveFrame.scale = viewportItem.width > 0 ? (corner.x - origin.x) / viewportItem.width : 1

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
        target: complaintTicker.lineAbove ? lineAboveClip.parent : null
        function onChildrenChanged() { complaintTicker.followViewport(true) }
    }

    Component.onDestruction: {
        followViewport(false)
        holdStillLayer(false)
    }
}
