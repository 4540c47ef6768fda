import QtQuick

// Artwork of qml/assets/CalderwickHero.png and CalderwickPreview.png: a
// transmission line crossing hills at dusk, a lit city and a substation.
//   tarsenn-preview tools/preview/scenes/HomeArtwork.qml --size 1920x720 --fill --out CalderwickHero.png
//   tarsenn-preview tools/preview/scenes/HomeArtwork.qml --size 960x540 --fill --set 'towers=4' --out CalderwickPreview.png
Item {
    id: art
    implicitWidth: 960
    implicitHeight: 540

    property int towers: 5
    property int seed: 7

    Canvas {
        id: canvas
        anchors.fill: parent
        renderStrategy: Canvas.Immediate

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            const W = width
            const H = height
            let state = art.seed
            function random() {
                state = (state * 1103515245 + 12345) % 2147483648
                return state / 2147483648
            }
            function between(low, high) {
                return low + (high - low) * random()
            }

            const sky = ctx.createLinearGradient(0, 0, 0, H)
            sky.addColorStop(0, "#0a1622")
            sky.addColorStop(0.55, "#12384a")
            sky.addColorStop(1, "#0a1a26")
            ctx.fillStyle = sky
            ctx.fillRect(0, 0, W, H)

            const glow = ctx.createRadialGradient(W * 0.68, H * 0.62, 0, W * 0.68, H * 0.62, W * 0.45)
            glow.addColorStop(0, "rgba(40, 214, 200, 0.35)")
            glow.addColorStop(0.5, "rgba(242, 185, 75, 0.10)")
            glow.addColorStop(1, "rgba(0, 0, 0, 0)")
            ctx.fillStyle = glow
            ctx.fillRect(0, 0, W, H)

            for (let i = 0; i < 180; ++i) {
                ctx.fillStyle = "rgba(220, 240, 255, " + between(0.2, 0.75).toFixed(2) + ")"
                ctx.beginPath()
                ctx.arc(between(0, W), between(0, H * 0.45), between(0.5, 1.6), 0, Math.PI * 2)
                ctx.fill()
            }

            const horizon = H * 0.62
            function hills(base, amplitude, colour, phase) {
                ctx.fillStyle = colour
                ctx.beginPath()
                ctx.moveTo(0, H)
                for (let x = 0; x <= W + 16; x += 16) {
                    const y = base - amplitude * (0.5 + 0.5 * Math.sin(x / (W / 3.1) + phase))
                              - amplitude * 0.35 * Math.sin(x / (W / 11) + phase * 2)
                    ctx.lineTo(x, y)
                }
                ctx.lineTo(W, H)
                ctx.closePath()
                ctx.fill()
            }

            hills(horizon - H * 0.02, H * 0.10, "#0b2230", 0.3)

            const lights = ["#ffd447", "#f2b94b", "#58e8de", "#ffe585", "#9bd7ff"]
            for (let i = 0; i < 320; ++i) {
                const x = between(W * 0.42, W)
                const y = horizon + between(-H * 0.01, H * 0.05)
                const w = between(2, 6) * W / 1920 * 2
                const h = between(3, 14) * H / 720 * 1.6
                ctx.globalAlpha = between(0.35, 0.9)
                ctx.fillStyle = lights[Math.floor(random() * lights.length)]
                ctx.fillRect(x, y - h, w, h)
            }
            ctx.globalAlpha = 1

            hills(horizon + H * 0.07, H * 0.06, "#07151e", 1.7)

            // Lattice towers, nearest first, each with two cross-arms.
            const arms = []
            for (let i = 0; i < art.towers; ++i) {
                const x = W * (0.12 + (0.95 / art.towers) * i)
                const size = H * (0.46 - 0.05 * i)
                const base = horizon + H * 0.12 - i * H * 0.012
                const top = base - size
                const half = size * 0.2
                ctx.strokeStyle = "#03080c"
                ctx.lineWidth = Math.max(1.5, size / 95)
                ctx.beginPath()
                ctx.moveTo(x - half, base); ctx.lineTo(x - half * 0.18, top)
                ctx.moveTo(x + half, base); ctx.lineTo(x + half * 0.18, top)
                for (let k = 1; k <= 7; ++k) {
                    const t = k / 7
                    const t0 = (k - 1) / 7
                    const y1 = base - size * t
                    const y0 = base - size * t0
                    const w1 = half * (1 - t * 0.82)
                    const w0 = half * (1 - t0 * 0.82)
                    ctx.moveTo(x - w0, y0); ctx.lineTo(x + w1, y1)
                    ctx.moveTo(x + w0, y0); ctx.lineTo(x - w1, y1)
                }
                for (const level of [0.78, 0.9]) {
                    const y = base - size * level
                    ctx.moveTo(x - half * 1.3, y); ctx.lineTo(x + half * 1.3, y)
                }
                ctx.stroke()
                arms.push([[x - half * 1.25, base - size * 0.78], [x + half * 1.25, base - size * 0.78],
                           [x - half * 1.25, base - size * 0.9], [x + half * 1.25, base - size * 0.9]])
            }

            ctx.strokeStyle = "rgba(88, 232, 222, 0.55)"
            ctx.lineWidth = Math.max(1, H / 500)
            for (let j = 0; j < 4; ++j) {
                ctx.beginPath()
                for (let i = 0; i < arms.length - 1; ++i) {
                    const a = arms[i][j]
                    const b = arms[i + 1][j]
                    ctx.moveTo(a[0], a[1])
                    ctx.quadraticCurveTo((a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + H * 0.04, b[0], b[1])
                }
                const last = arms[arms.length - 1][j]
                ctx.moveTo(last[0], last[1])
                ctx.quadraticCurveTo((last[0] + W) / 2, last[1] + H * 0.03, W + 10, last[1] + H * 0.02)
                ctx.stroke()
            }

            // A substation yard in the right foreground.
            ctx.fillStyle = "#050e16"
            ctx.fillRect(W * 0.78, H * 0.84, W * 0.22, H * 0.16)
            for (let k = 0; k < 7; ++k) {
                const x = W * (0.79 + 0.029 * k)
                ctx.fillStyle = "#050e16"
                ctx.fillRect(x, H * 0.76, W * 0.012, H * 0.08)
                ctx.fillStyle = "rgba(255, 212, 71, 0.9)"
                ctx.beginPath()
                ctx.arc(x + W * 0.006, H * 0.755, Math.max(1.5, H / 300), 0, Math.PI * 2)
                ctx.fill()
            }
        }
    }
}
