pragma ComponentBehavior: Bound

import QtQuick
import QtQuick3D

// Pointer and keyboard input over the 3D view: camera pan, orbit and zoom,
// picking and hover, gizmo drags and the tool shortcuts.
MouseArea {
    id: input

    required property Item editor
    required property Item container
    required property View3D view
    required property Node orbit
    required property Camera camera

    property real previousX: 0
    property real previousY: 0
    property real pressX: 0
    property real pressY: 0
    property bool activePan: false
    property bool activeOrbit: false
    property bool dragged: false
    property real pendingHoverX: 0
    property real pendingHoverY: 0

    acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
    hoverEnabled: true
    focus: true

    cursorShape: editor.transformDragging ? Qt.SizeAllCursor
               : editor.hoveredHandle.length > 0 ? Qt.PointingHandCursor
               : pressed ? Qt.ClosedHandCursor
               : editor.transformTool === "navigate" && editor.navigationMode === "pan" ? Qt.SizeAllCursor
               : editor.hoveredVisualModel !== null ? Qt.PointingHandCursor
               : Qt.OpenHandCursor

    function onFloatingControl(x, y) {
        return container.floatingControlAt(x, y)
    }

    function clearHover() {
        hoverPickTimer.stop()
        editor.clearHoveredNode()
        editor.hoveredHandle = ""
    }

    Timer {
        id: hoverPickTimer
        interval: 24
        repeat: false
        onTriggered: {
            if (input.pressed || !input.containsMouse || input.onFloatingControl(input.pendingHoverX, input.pendingHoverY))
                return
            const handle = input.editor.handleAt(input.pendingHoverX, input.pendingHoverY)
            input.editor.hoveredHandle = handle
            if (handle.length > 0)
                input.editor.clearHoveredNode()
            else
                input.editor.hoverNodeAt(input.pendingHoverX, input.pendingHoverY)
        }
    }

    onPositionChanged: mouse => {
        if (!pressed) {
            if (onFloatingControl(mouse.x, mouse.y)) {
                clearHover()
                return
            }
            pendingHoverX = mouse.x
            pendingHoverY = mouse.y
            if (!hoverPickTimer.running)
                hoverPickTimer.start()
            return
        }
        editor.clearHoveredNode()
        if (editor.transformDragging) {
            editor.updateTransformDrag(mouse.x, mouse.y, (mouse.modifiers & Qt.ControlModifier) !== 0)
            return
        }
        const dx = mouse.x - previousX
        const dy = mouse.y - previousY
        if (Math.abs(mouse.x - pressX) > 4 || Math.abs(mouse.y - pressY) > 4)
            dragged = true
        previousX = mouse.x
        previousY = mouse.y
        if (!dragged)
            return
        if (activePan) {
            const factor = Math.max(0.001, camera.z) / Math.max(1, Math.min(width, height)) * 1.75
            orbit.position = orbit.position.plus(orbit.right.times(-dx * factor)).plus(orbit.up.times(dy * factor))
        } else if (activeOrbit) {
            const angles = orbit.eulerRotation
            orbit.eulerRotation = Qt.vector3d(Math.max(-89, Math.min(89, angles.x + dy * 0.32)), angles.y + dx * 0.38, 0)
        }
    }

    onPressed: mouse => {
        if (onFloatingControl(mouse.x, mouse.y)) {
            clearHover()
            activePan = false
            activeOrbit = false
            dragged = true
            return
        }
        previousX = mouse.x
        previousY = mouse.y
        pressX = mouse.x
        pressY = mouse.y
        dragged = false
        const alt = (mouse.modifiers & Qt.AltModifier) !== 0
        activePan = mouse.button === Qt.MiddleButton || mouse.button === Qt.RightButton
                || (editor.transformTool === "navigate" && editor.navigationMode === "pan" && !alt)
        activeOrbit = !activePan && (alt || editor.transformTool === "navigate")
        forceActiveFocus()
        if (mouse.button === Qt.LeftButton && !alt && editor.beginTransformDrag(mouse.x, mouse.y)) {
            activePan = false
            activeOrbit = false
        }
    }

    onReleased: mouse => {
        if (editor.transformDragging) {
            editor.finishTransformDrag(false)
            dragged = true
        }
        if (mouse.button === Qt.LeftButton && !dragged && (mouse.modifiers & Qt.AltModifier) === 0
                && !onFloatingControl(mouse.x, mouse.y))
            editor.pickNodeAt(mouse.x, mouse.y)
        pendingHoverX = mouse.x
        pendingHoverY = mouse.y
        hoverPickTimer.restart()
    }

    onExited: clearHover()
    onCanceled: editor.finishTransformDrag(true)
    onActiveFocusChanged: {
        if (!activeFocus)
            editor.finishTransformDrag(true)
    }

    onWheel: wheel => {
        hoverPickTimer.stop()
        editor.clearHoveredNode()
        wheel.accepted = true
        if (editor.transformDragging || onFloatingControl(wheel.x, wheel.y))
            return
        const factor = wheel.angleDelta.y > 0 ? 0.88 : 1.14
        const diameter = editor.sceneDiameter
        camera.z = Math.max(Math.max(0.02, diameter * 0.04), Math.min(Math.max(200, diameter * 120), camera.z * factor))
    }

    onDoubleClicked: mouse => {
        if (editor.transformDragging || onFloatingControl(mouse.x, mouse.y))
            return
        const hit = view.pick(mouse.x, mouse.y)
        if (hit && hit.objectHit)
            editor.frameSelected()
        else
            editor.resetView()
    }

    Keys.onPressed: event => {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        if (event.key === Qt.Key_Escape) {
            editor.finishTransformDrag(true)
            event.accepted = true
            return
        }
        if (ctrl) {
            if (event.key === Qt.Key_Z && !shift) {
                editor.replayTransform(false)
                event.accepted = true
            } else if (event.key === Qt.Key_Y || (event.key === Qt.Key_Z && shift)) {
                editor.replayTransform(true)
                event.accepted = true
            } else {
                event.accepted = false
            }
            return
        }
        if ((event.modifiers & (Qt.AltModifier | Qt.MetaModifier)) !== 0) {
            event.accepted = false
            return
        }
        const tools = { 81: "navigate", 87: "move", 69: "rotate", 82: "scale" }
        if (tools[event.key] !== undefined) {
            editor.setTransformTool(tools[event.key])
            event.accepted = true
        } else if (event.key === Qt.Key_F) {
            editor.frameSelected()
            event.accepted = true
        }
    }
}
