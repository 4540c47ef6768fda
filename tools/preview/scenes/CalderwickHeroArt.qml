import QtQuick

// Artwork of qml/assets/CalderwickHero.png, the sign-in screen's backdrop: a
// night landscape of transmission towers running to a lit substation. Render
// with
//   tarsenn-preview tools/preview/scenes/CalderwickHeroArt.qml --size 1600x900 --fill --out CalderwickHero.png
Item {
    implicitWidth: 1600
    implicitHeight: 900

    Canvas {
        id: art
        anchors.fill: parent
        renderStrategy: Canvas.Immediate

        // A lattice tower standing on (x, ground) with the given height.
        function tower(ctx, x, ground, h, alpha) {
            const w = h * 0.28
            ctx.save()
            ctx.globalAlpha = alpha
            ctx.strokeStyle = "#2E5664"
            ctx.lineWidth = Math.max(1, h / 160)
            ctx.beginPath()
            ctx.moveTo(x - w / 2, ground)
            ctx.lineTo(x - w * 0.08, ground - h)
            ctx.lineTo(x + w * 0.08, ground - h)
            ctx.lineTo(x + w / 2, ground)
            ctx.stroke()
            // Cross bracing.
            const steps = 7
            ctx.beginPath()
            for (let i = 0; i < steps; ++i) {
                const t0 = i / steps
                const t1 = (i + 1) / steps
                const y0 = ground - h * t0
                const y1 = ground - h * t1
                const hw0 = w / 2 - (w / 2 - w * 0.08) * t0
                const hw1 = w / 2 - (w / 2 - w * 0.08) * t1
                ctx.moveTo(x - hw0, y0)
                ctx.lineTo(x + hw1, y1)
                ctx.moveTo(x + hw0, y0)
                ctx.lineTo(x - hw1, y1)
            }
            ctx.stroke()
            // Two cross arms.
            ctx.beginPath()
            for (const level of [0.78, 0.92]) {
                const y = ground - h * level
                ctx.moveTo(x - w * 0.95, y)
                ctx.lineTo(x + w * 0.95, y)
            }
            ctx.stroke()
            ctx.restore()
        }

        onPaint: {
            const ctx = getContext("2d")
            const W = width
            const H = height
            const horizon = H * 0.68

            // Sky.
            let g = ctx.createLinearGradient(0, 0, 0, horizon)
            g.addColorStop(0, "#030A0F")
            g.addColorStop(0.65, "#07202A")
            g.addColorStop(1, "#0E3A40")
            ctx.fillStyle = g
            ctx.fillRect(0, 0, W, horizon)

            // Glow of the city behind the substation.
            g = ctx.createRadialGradient(W * 0.62, horizon, 10, W * 0.62, horizon, W * 0.45)
            g.addColorStop(0, "rgba(242, 185, 75, 0.55)")
            g.addColorStop(0.35, "rgba(40, 214, 200, 0.18)")
            g.addColorStop(1, "rgba(40, 214, 200, 0)")
            ctx.fillStyle = g
            ctx.fillRect(0, 0, W, H)

            // Stars.
            ctx.fillStyle = "rgba(220, 240, 245, 0.55)"
            let seed = 7
            const random = function() {
                seed = (seed * 16807) % 2147483647
                return seed / 2147483647
            }
            for (let i = 0; i < 140; ++i) {
                const sx = random() * W
                const sy = random() * horizon * 0.7
                const r = random() * 1.3 + 0.3
                ctx.fillRect(sx, sy, r, r)
            }

            // Ground.
            g = ctx.createLinearGradient(0, horizon, 0, H)
            g.addColorStop(0, "#071319")
            g.addColorStop(1, "#02070A")
            ctx.fillStyle = g
            ctx.fillRect(0, horizon, W, H - horizon)

            // Ground grid in perspective.
            ctx.strokeStyle = "rgba(40, 214, 200, 0.20)"
            ctx.lineWidth = 1
            ctx.beginPath()
            const vanishX = W * 0.62
            for (let i = -24; i <= 24; ++i) {
                ctx.moveTo(vanishX, horizon)
                ctx.lineTo(vanishX + i * 110, H)
            }
            for (let j = 1; j < 12; ++j) {
                const y = horizon + (H - horizon) * Math.pow(j / 12, 1.8)
                ctx.moveTo(0, y)
                ctx.lineTo(W, y)
            }
            ctx.stroke()

            // City lights along the horizon.
            for (let i = 0; i < 260; ++i) {
                const lx = W * 0.35 + random() * W * 0.6
                const ly = horizon - random() * 26
                ctx.fillStyle = random() > 0.6 ? "rgba(242, 185, 75, 0.85)" : "rgba(88, 232, 222, 0.7)"
                ctx.fillRect(lx, ly, 2, 2)
            }

            // A line of towers running towards the substation.
            const towers = [
                { x: W * 0.08, h: 470, a: 0.95 },
                { x: W * 0.27, h: 330, a: 0.85 },
                { x: W * 0.41, h: 225, a: 0.75 },
                { x: W * 0.50, h: 150, a: 0.65 },
                { x: W * 0.56, h: 98, a: 0.55 }
            ]
            const groundOf = function(t) { return horizon + (t.h / 470) * (H - horizon) * 0.55 }
            // Conductors hang between the cross arms of neighbouring towers.
            ctx.strokeStyle = "rgba(88, 232, 222, 0.45)"
            ctx.lineWidth = 1.2
            for (let i = 0; i + 1 < towers.length; ++i) {
                const a = towers[i]
                const b = towers[i + 1]
                for (const level of [0.78, 0.92]) {
                    for (const side of [-0.9, 0.9]) {
                        const ax = a.x + side * a.h * 0.28
                        const ay = groundOf(a) - a.h * level
                        const bx = b.x + side * b.h * 0.28
                        const by = groundOf(b) - b.h * level
                        ctx.beginPath()
                        ctx.moveTo(ax, ay)
                        ctx.quadraticCurveTo((ax + bx) / 2, Math.max(ay, by) + 26, bx, by)
                        ctx.stroke()
                    }
                }
            }
            for (const t of towers)
                tower(ctx, t.x, groundOf(t), t.h, t.a)

            // The substation: transformers and gantries on a lit yard.
            const yardY = horizon + 6
            ctx.fillStyle = "rgba(11, 146, 146, 0.35)"
            ctx.fillRect(W * 0.58, yardY, W * 0.24, 4)
            for (let i = 0; i < 5; ++i) {
                const bx = W * 0.59 + i * W * 0.045
                ctx.fillStyle = "#0D2630"
                ctx.fillRect(bx, yardY - 34, 42, 34)
                ctx.fillStyle = "rgba(88, 232, 222, 0.9)"
                ctx.fillRect(bx + 6, yardY - 26, 30, 2)
                ctx.fillStyle = "rgba(242, 185, 75, 0.9)"
                ctx.fillRect(bx + 19, yardY - 44, 3, 10)
            }
            ctx.strokeStyle = "rgba(88, 232, 222, 0.55)"
            ctx.beginPath()
            ctx.moveTo(W * 0.585, yardY - 52)
            ctx.lineTo(W * 0.81, yardY - 52)
            for (let i = 0; i < 6; ++i) {
                ctx.moveTo(W * 0.585 + i * W * 0.045, yardY - 60)
                ctx.lineTo(W * 0.585 + i * W * 0.045, yardY)
            }
            ctx.stroke()
        }
    }
}
