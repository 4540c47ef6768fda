pragma ComponentBehavior: Bound

import QtQuick
import QtQuick3D
import KestrafenLauncher

// 2D guides over the 3D view: configured collision, the reference footprint
// and the transform gizmo. It only reads the editor; it draws nothing until a
// model is loaded.
Canvas {
    id: overlay

    required property Item editor
    required property View3D view

    contextType: "2d"
    renderStrategy: Canvas.Immediate

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    // The captions are painted, not bound: a new language repaints them.
    Connections {
        target: typeof i18n === "undefined" ? null : i18n
        function onRevisionChanged() { overlay.requestPaint() }
    }

    function project(scenePoint) {
        return view.mapFrom3DScene(scenePoint)
    }

    function localToView(target, local) {
        if (!target || !local || local.length !== 3)
            return null
        return project(target.mapPositionToScene(Qt.vector3d(Number(local[0]), Number(local[1]), Number(local[2]))))
    }

    function segment(ctx, first, last) {
        if (!first || !last || !(first.z > 0) || !(last.z > 0) || !isFinite(first.x) || !isFinite(last.x))
            return
        ctx.moveTo(first.x, first.y)
        ctx.lineTo(last.x, last.y)
    }

    function drawBox(ctx, box, target, selected, tint, dashed) {
        if (!target || !box || !box.center || !box.size)
            return
        const c = [Number(box.center[0]), Number(box.center[1]), Number(box.center[2])]
        const s = [Number(box.size[0]), Number(box.size[1]), Number(box.size[2])]
        const corners = []
        for (let k = 0; k < 8; ++k) {
            corners.push(localToView(target, [c[0] + ((k & 1) ? 0.5 : -0.5) * s[0],
                                              c[1] + ((k & 2) ? 0.5 : -0.5) * s[1],
                                              c[2] + ((k & 4) ? 0.5 : -0.5) * s[2]]))
        }
        ctx.strokeStyle = tint ? tint : (selected ? "#FFD34E" : "#59BDEB")
        ctx.lineWidth = selected ? 2.3 : 1.3
        ctx.setLineDash(dashed ? [5, 4] : [])
        ctx.beginPath()
        for (let k = 0; k < 8; ++k) {
            for (const bit of [1, 2, 4]) {
                if (!(k & bit))
                    segment(ctx, corners[k], corners[k | bit])
            }
        }
        ctx.stroke()
        ctx.setLineDash([])
    }

    function drawMeshCollision(ctx, path) {
        const table = editor.runtimeNodesByPath
        const target = Object.prototype.hasOwnProperty.call(table, path) ? table[path] : null
        const definition = editor.definitionForPath(path)
        const bounds = editor.ownMeshBoundsForPath(path)
        if (!target || !definition || !bounds || definition.hasMesh !== true)
            return
        const selected = path === editor.selectedNodePath
        const lines = definition.meshPreviewLines || []
        const dot = localToView(target, bounds.center)
        if (selected && lines.length > 0) {
            ctx.strokeStyle = "#47ECDD"
            ctx.lineWidth = 1.4
            ctx.beginPath()
            for (let i = 0; i < Math.min(192, lines.length); ++i) {
                const line = lines[i]
                if (!line || !line.a || !line.b || line.a.length !== 3 || line.b.length !== 3)
                    continue
                segment(ctx, localToView(target, line.a), localToView(target, line.b))
            }
            ctx.stroke()
        } else if (selected) {
            drawBox(ctx, bounds, target, true, "#47ECDD", true)
        }
        if (dot && dot.z > 0) {
            ctx.fillStyle = "#47ECDD"
            ctx.beginPath()
            ctx.arc(dot.x, dot.y, selected ? 4 : 3, 0, 2 * Math.PI)
            ctx.fill()
            if (selected) {
                ctx.font = AppTheme.fs(10) + "px sans-serif"
                const caption = lines.length === 0 ? "网格碰撞 · 虚线仅为辅助范围"
                              : definition.meshPreviewTruncated === true ? "网格碰撞 · 线框已简化，碰撞使用完整网格"
                              : "网格碰撞 · 实际网格线框"
                ctx.fillText(I18n.t(caption), dot.x + 9, dot.y - 12)
            }
        }
    }

    function drawCollision(ctx) {
        const configuration = editor.collisionConfiguration
        if (!editor.showCollision || !configuration)
            return
        const table = editor.runtimeNodesByPath
        const nodeFor = function(path) {
            return Object.prototype.hasOwnProperty.call(table, path) ? table[path] : null
        }
        if (configuration.shape === "selective") {
            const meshNodes = configuration.meshNodes || []
            for (let i = 0; i < Math.min(64, meshNodes.length); ++i)
                drawMeshCollision(ctx, String(meshNodes[i]))
            const portBoxes = configuration.portBoxes || []
            const anchors = editor.electricalPortAnchors
            for (let i = 0; i < Math.min(16, portBoxes.length); ++i) {
                const box = portBoxes[i]
                const id = box && box.portId !== undefined && box.portId !== null ? String(box.portId) : ""
                const path = Object.prototype.hasOwnProperty.call(anchors, id) ? anchors[id] : ""
                const node = path.length > 0 ? nodeFor(path) : null
                if (node)
                    drawBox(ctx, box, node, path === editor.selectedNodePath, "#FFD34E", false)
            }
            return
        }
        const boxes = configuration.shape === "compound" ? (configuration.boxes || []) : [configuration]
        for (let i = 0; i < Math.min(64, boxes.length); ++i) {
            const box = boxes[i]
            if (!box)
                continue
            const path = box.anchorPath === undefined || box.anchorPath === null ? "" : String(box.anchorPath)
            const target = path.length > 0 ? nodeFor(path) : editor.authoredContentRoot
            if (!target)
                continue
            drawBox(ctx, box, target, path === editor.selectedNodePath, "", false)
        }
    }

    function drawFootprint(ctx) {
        if (!editor.showFootprint)
            return
        const cell = Math.max(0.001, editor.finiteNumber(editor.footprintCellSize, 0.5))
        const columns = Math.max(1, Math.min(64, editor.footprintWidth))
        const rows = Math.max(1, Math.min(64, editor.footprintDepth))
        const w = columns * cell, d = rows * cell
        const at = function(x, z) { return project(Qt.vector3d(x, 0.002, z)) }
        const corners = []
        for (let k = 0; k < 4; ++k)
            corners.push(at((k & 1) ? w / 2 : -w / 2, (k & 2) ? d / 2 : -d / 2))
        ctx.strokeStyle = "#4DE0B3"
        ctx.lineWidth = 2
        ctx.beginPath()
        segment(ctx, corners[0], corners[1])
        segment(ctx, corners[1], corners[3])
        segment(ctx, corners[3], corners[2])
        segment(ctx, corners[2], corners[0])
        ctx.stroke()
        ctx.strokeStyle = "rgba(77,224,179,0.45)"
        ctx.lineWidth = 1
        ctx.beginPath()
        for (let x = 1; x <= Math.min(64, editor.footprintWidth) - 1; ++x)
            segment(ctx, at(-w / 2 + x * cell, -d / 2), at(-w / 2 + x * cell, d / 2))
        for (let z = 1; z <= Math.min(64, editor.footprintDepth) - 1; ++z)
            segment(ctx, at(-w / 2, -d / 2 + z * cell), at(w / 2, -d / 2 + z * cell))
        ctx.stroke()
        const label = corners[3]
        if (label && label.z > 0) {
            ctx.fillStyle = "#75FFD0"
            ctx.font = AppTheme.fs(10) + "px sans-serif"
            ctx.fillText(I18n.tf("参考占地 %1 × %2 格 · %3 米/格", editor.footprintWidth, editor.footprintDepth, String(cell)),
                         label.x + 6, label.y - 6)
        }
    }

    function drawGizmo(ctx) {
        const gizmo = editor.projectedGizmo()
        if (!gizmo)
            return
        const colours = ["#FF646D", "#65ED95", "#69AFFF"]
        const letters = ["X", "Y", "Z"]
        ctx.lineCap = "round"
        for (let i = 0; i < gizmo.axes.length; ++i) {
            const entry = gizmo.axes[i]
            const active = String(entry.axis) === editor.hoveredHandle
            const colour = active ? "#FFF18B" : colours[entry.axis]
            ctx.strokeStyle = colour
            ctx.fillStyle = colour
            ctx.lineWidth = active ? 4 : 2.7
            const tip = entry.end
            if (editor.transformTool === "rotate") {
                ctx.beginPath()
                for (let k = 0; k + 1 < entry.ring.length; ++k)
                    segment(ctx, entry.ring[k], entry.ring[k + 1])
                ctx.stroke()
            } else {
                ctx.beginPath()
                segment(ctx, gizmo.screen, tip)
                ctx.stroke()
                if (!(tip.z > 0))
                    continue
                if (editor.transformTool === "scale") {
                    ctx.fillRect(tip.x - 5, tip.y - 5, 10, 10)
                } else {
                    const theta = Math.atan2(tip.y - gizmo.screen.y, tip.x - gizmo.screen.x)
                    ctx.beginPath()
                    ctx.moveTo(tip.x, tip.y)
                    ctx.lineTo(tip.x - 14 * Math.cos(theta - 0.45), tip.y - 14 * Math.sin(theta - 0.45))
                    ctx.lineTo(tip.x - 14 * Math.cos(theta + 0.45), tip.y - 14 * Math.sin(theta + 0.45))
                    ctx.closePath()
                    ctx.fill()
                }
            }
            ctx.font = "bold " + AppTheme.fs(11) + "px sans-serif"
            ctx.fillText(letters[entry.axis], tip.x + 7, tip.y - 7)
        }
        if (editor.transformTool === "scale") {
            ctx.fillStyle = editor.hoveredHandle === "uniform" ? "#FFF18B" : "#FFFFFF"
            ctx.fillRect(gizmo.screen.x - 5, gizmo.screen.y - 5, 10, 10)
        }
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.clearRect(0, 0, width, height)
        if (!editor.modelLoaded)
            return
        drawCollision(ctx)
        drawFootprint(ctx)
        drawGizmo(ctx)
    }
}
