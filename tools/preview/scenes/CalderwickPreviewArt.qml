import QtQuick

// Artwork of the module's fallback content picture (assets/CalderwickPreview.png):
// an isometric night scene of a power plant, a substation, lines and a city.
// Render it at 1672x941:
//   tarsenn-preview scenes/CalderwickPreviewArt.qml --size 1672x941 --out CalderwickPreview.png
Item {
    id: art
    implicitWidth: 1672
    implicitHeight: 941

    Canvas {
        anchors.fill: parent
        renderTarget: Canvas.Image

        // Deterministic "random" so the picture is the same on every render.
        property int seed: 7
        function random() {
            seed = (seed * 1103515245 + 12345) & 0x7fffffff
            return seed / 0x7fffffff
        }

        readonly property real tileW: 64
        readonly property real tileH: 32
        readonly property real originX: width * 0.5
        readonly property real originY: height * 0.36

        function iso(i, j) {
            return { x: originX + (i - j) * tileW / 2, y: originY + (i + j) * tileH / 2 }
        }

        function poly(ctx, points, fill, stroke) {
            ctx.beginPath()
            ctx.moveTo(points[0].x, points[0].y)
            for (let k = 1; k < points.length; ++k)
                ctx.lineTo(points[k].x, points[k].y)
            ctx.closePath()
            ctx.fillStyle = fill
            ctx.fill()
            if (stroke) {
                ctx.strokeStyle = stroke
                ctx.lineWidth = 1
                ctx.stroke()
            }
        }

        function lift(p, h) {
            return { x: p.x, y: p.y - h }
        }

        // An isometric box on tiles (i, j) .. (i + w, j + d), h pixels high.
        function box(ctx, i, j, w, d, h, top, left, right, windows) {
            const a = iso(i, j), b = iso(i + w, j), c = iso(i + w, j + d), e = iso(i, j + d)
            poly(ctx, [e, c, lift(c, h), lift(e, h)], left, "#0B2430")
            poly(ctx, [c, b, lift(b, h), lift(c, h)], right, "#0B2430")
            poly(ctx, [lift(a, h), lift(b, h), lift(c, h), lift(e, h)], top, "#1D5566")
            if (!windows)
                return
            for (let y = 10; y < h - 8; y += 14) {
                for (let s = 0.15; s < 0.9; s += 0.22) {
                    if (random() < 0.45)
                        continue
                    const px = e.x + (c.x - e.x) * s
                    const py = e.y + (c.y - e.y) * s - y
                    ctx.fillStyle = random() < 0.7 ? "#FFD98A" : "#7FF3EA"
                    ctx.fillRect(px, py - 4, 4, 5)
                }
            }
        }

        function tower(ctx, i, j, r, h) {
            const base = iso(i, j)
            ctx.beginPath()
            ctx.moveTo(base.x - r, base.y)
            ctx.quadraticCurveTo(base.x - r * 0.55, base.y - h * 0.6, base.x - r * 0.7, base.y - h)
            ctx.lineTo(base.x + r * 0.7, base.y - h)
            ctx.quadraticCurveTo(base.x + r * 0.55, base.y - h * 0.6, base.x + r, base.y)
            ctx.closePath()
            const g = ctx.createLinearGradient(base.x - r, 0, base.x + r, 0)
            g.addColorStop(0, "#173847")
            g.addColorStop(1, "#0C1F29")
            ctx.fillStyle = g
            ctx.fill()
            // Steam.
            for (let k = 0; k < 5; ++k) {
                ctx.beginPath()
                ctx.arc(base.x + (k - 2) * r * 0.3, base.y - h - 18 - k * 14, r * (0.5 + k * 0.12), 0, Math.PI * 2)
                ctx.fillStyle = "rgba(150, 190, 205, " + (0.10 - k * 0.015) + ")"
                ctx.fill()
            }
        }

        function pylon(ctx, i, j, h) {
            const p = iso(i, j)
            ctx.strokeStyle = "#5C8A99"
            ctx.lineWidth = 2
            ctx.beginPath()
            ctx.moveTo(p.x - 8, p.y)
            ctx.lineTo(p.x, p.y - h)
            ctx.lineTo(p.x + 8, p.y)
            ctx.moveTo(p.x - 14, p.y - h + 10)
            ctx.lineTo(p.x + 14, p.y - h + 10)
            ctx.stroke()
            return { x: p.x, y: p.y - h + 10 }
        }

        function wire(ctx, a, b) {
            ctx.beginPath()
            for (const dx of [-12, 12]) {
                const mx = (a.x + b.x) / 2 + dx
                const my = (a.y + b.y) / 2 + 22
                ctx.moveTo(a.x + dx, a.y)
                ctx.quadraticCurveTo(mx, my, b.x + dx, b.y)
            }
            ctx.strokeStyle = "rgba(40, 214, 200, 0.75)"
            ctx.lineWidth = 1.5
            ctx.stroke()
        }

        onPaint: {
            const ctx = getContext("2d")
            seed = 7

            // Sky.
            const sky = ctx.createLinearGradient(0, 0, 0, height)
            sky.addColorStop(0, "#020812")
            sky.addColorStop(0.45, "#07192A")
            sky.addColorStop(1, "#0B2233")
            ctx.fillStyle = sky
            ctx.fillRect(0, 0, width, height)
            for (let k = 0; k < 220; ++k) {
                const x = random() * width, y = random() * height * 0.45
                ctx.fillStyle = "rgba(220, 240, 255, " + (0.25 + random() * 0.6) + ")"
                ctx.fillRect(x, y, random() < 0.1 ? 2 : 1, 1)
            }
            ctx.beginPath()
            ctx.arc(width * 0.83, height * 0.13, 34, 0, Math.PI * 2)
            ctx.fillStyle = "#E8F2F2"
            ctx.fill()
            ctx.beginPath()
            ctx.arc(width * 0.83, height * 0.13, 70, 0, Math.PI * 2)
            ctx.fillStyle = "rgba(200, 240, 240, 0.06)"
            ctx.fill()

            // Ground: a diamond of tiles.
            const near = -7, far = 20
            poly(ctx, [iso(near, near), iso(far, near), iso(far, far), iso(near, far)], "#061620")
            ctx.strokeStyle = "rgba(40, 214, 200, 0.10)"
            ctx.lineWidth = 1
            for (let k = near; k <= far; ++k) {
                let a = iso(k, near), b = iso(k, far)
                ctx.beginPath(); ctx.moveTo(a.x, a.y); ctx.lineTo(b.x, b.y); ctx.stroke()
                a = iso(near, k); b = iso(far, k)
                ctx.beginPath(); ctx.moveTo(a.x, a.y); ctx.lineTo(b.x, b.y); ctx.stroke()
            }

            // Power plant (left, far).
            tower(ctx, -6, -4, 40, 104)
            tower(ctx, -3, -4, 44, 120)
            box(ctx, -6, -1, 4, 3, 46, "#1B4656", "#102D3A", "#0D2530", false)
            const chimney = iso(-4, 2.5)
            ctx.fillStyle = "#143442"
            ctx.fillRect(chimney.x - 6, chimney.y - 170, 12, 130)
            ctx.fillStyle = "#F05B65"
            ctx.fillRect(chimney.x - 6, chimney.y - 170, 12, 4)

            // Substation (middle): pads, transformers, a control house.
            poly(ctx, [iso(-1, 3), iso(4, 3), iso(4, 8), iso(-1, 8)], "#0C2A35", "#28D6C8")
            for (let k = 0; k < 3; ++k)
                box(ctx, k * 1.5, 4, 1, 1, 22, "#2A6A78", "#17404C", "#123541", false)
            box(ctx, 0, 6.3, 2.5, 1.3, 26, "#24525F", "#143A46", "#10303A", true)
            const glow = iso(1.5, 5.5)
            const halo = ctx.createRadialGradient(glow.x, glow.y, 4, glow.x, glow.y, 160)
            halo.addColorStop(0, "rgba(40, 214, 200, 0.22)")
            halo.addColorStop(1, "rgba(40, 214, 200, 0)")
            ctx.fillStyle = halo
            ctx.fillRect(glow.x - 160, glow.y - 160, 320, 320)

            // City (right, near).
            const blocks = [[7, -2, 2, 2, 120], [10, -2, 2, 2, 90], [7, 1, 2, 2, 70], [10, 1, 2, 2, 150],
                            [13, -1, 2, 2, 100], [13, 2, 2, 2, 60], [8, 4, 2, 2, 84], [11, 4, 2, 2, 110],
                            [14, 5, 2, 2, 74], [9, 7, 2, 2, 56], [12, 8, 2, 2, 64]]
            for (const b of blocks)
                box(ctx, b[0], b[1], b[2], b[3], b[4], "#1E4B5A", "#11303C", "#0D2630", true)

            // Lines from the plant through the substation into the city.
            const stops = [pylon(ctx, -3, 3, 70), pylon(ctx, -1, 4, 74), pylon(ctx, 5, 5, 74),
                           pylon(ctx, 7.5, 6, 70), pylon(ctx, 9, 10, 66)]
            for (let k = 0; k + 1 < stops.length; ++k)
                wire(ctx, stops[k], stops[k + 1])

            // A soft vignette at the edges.
            const v = ctx.createRadialGradient(width / 2, height * 0.55, height * 0.3, width / 2, height * 0.55, width * 0.7)
            v.addColorStop(0, "rgba(0, 0, 0, 0)")
            v.addColorStop(1, "rgba(0, 4, 8, 0.65)")
            ctx.fillStyle = v
            ctx.fillRect(0, 0, width, height)
        }
    }
}
