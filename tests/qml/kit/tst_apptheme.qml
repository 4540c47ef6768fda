import QtQuick
import QtTest
import KestrafenLauncher

TestCase {
    id: testCase
    name: "AppTheme"

    function cleanup() {
        AppTheme.themeId = "grid"
        AppTheme.fontScalePercent = 100
    }

    function test_fontSize_data() {
        return [
            { tag: "100: 7", scale: 100, base: 7, expected: 10 },
            { tag: "100: 8", scale: 100, base: 8, expected: 11 },
            { tag: "100: 9", scale: 100, base: 9, expected: 11 },
            { tag: "100: 10", scale: 100, base: 10, expected: 12 },
            { tag: "100: 11", scale: 100, base: 11, expected: 13 },
            { tag: "100: 12", scale: 100, base: 12, expected: 13 },
            { tag: "100: 13", scale: 100, base: 13, expected: 15 },
            { tag: "100: 14", scale: 100, base: 14, expected: 15 },
            { tag: "100: 15", scale: 100, base: 15, expected: 15 },
            { tag: "100: 16", scale: 100, base: 16, expected: 16 },
            { tag: "100: 0", scale: 100, base: 0, expected: 10 },
            { tag: "100: -4", scale: 100, base: -4, expected: 10 },
            { tag: "100: 7.5 takes the 8-9 tier", scale: 100, base: 7.5, expected: 11 },
            { tag: "100: 9.5 takes the 10 tier", scale: 100, base: 9.5, expected: 12 },
            { tag: "100: 14.5 stays", scale: 100, base: 14.5, expected: 15 },
            { tag: "100: 62", scale: 100, base: 62, expected: 62 },
            { tag: "115: 7 (11.5 goes up)", scale: 115, base: 7, expected: 12 },
            { tag: "115: 8", scale: 115, base: 8, expected: 13 },
            { tag: "115: 10", scale: 115, base: 10, expected: 14 },
            { tag: "115: 11", scale: 115, base: 11, expected: 15 },
            { tag: "115: 14", scale: 115, base: 14, expected: 17 },
            { tag: "115: 16", scale: 115, base: 16, expected: 18 },
            { tag: "115: 22", scale: 115, base: 22, expected: 25 },
            { tag: "115: 62", scale: 115, base: 62, expected: 71 },
            { tag: "130: 7", scale: 130, base: 7, expected: 13 },
            { tag: "130: 9", scale: 130, base: 9, expected: 14 },
            { tag: "130: 10", scale: 130, base: 10, expected: 16 },
            { tag: "130: 12", scale: 130, base: 12, expected: 17 },
            { tag: "130: 14 (19.5 goes up)", scale: 130, base: 14, expected: 20 },
            { tag: "130: 16", scale: 130, base: 16, expected: 21 },
            { tag: "130: 22", scale: 130, base: 22, expected: 29 },
            { tag: "130: 62", scale: 130, base: 62, expected: 81 }
        ]
    }

    function test_fontSize(data) {
        AppTheme.fontScalePercent = data.scale
        compare(AppTheme.fs(data.base), data.expected)
    }

    // The products at 115 are double-precision ones: several land just below
    // the half and round down, which integer percent arithmetic would miss.
    function test_boxSize_data() {
        return [
            { tag: "100: 1000", scale: 100, design: 1000, expected: 1000 },
            { tag: "100: 27", scale: 100, design: 27, expected: 27 },
            { tag: "115: 10 (exactly 11.5)", scale: 115, design: 10, expected: 12 },
            { tag: "115: 300", scale: 115, design: 300, expected: 345 },
            { tag: "115: 27", scale: 115, design: 27, expected: 31 },
            { tag: "115: 3", scale: 115, design: 3, expected: 3 },
            { tag: "115: 190 just below the half", scale: 115, design: 190, expected: 218 },
            { tag: "115: 390 just below the half", scale: 115, design: 390, expected: 448 },
            { tag: "115: 650 just below the half", scale: 115, design: 650, expected: 747 },
            { tag: "115: 690 just below the half", scale: 115, design: 690, expected: 793 },
            { tag: "115: 750 just below the half", scale: 115, design: 750, expected: 862 },
            { tag: "115: 850 just below the half", scale: 115, design: 850, expected: 977 },
            { tag: "130: 300", scale: 130, design: 300, expected: 390 },
            { tag: "130: 3", scale: 130, design: 3, expected: 4 },
            { tag: "130: 15 (19.5 goes up)", scale: 130, design: 15, expected: 20 },
            { tag: "130: 850", scale: 130, design: 850, expected: 1105 }
        ]
    }

    function test_boxSize(data) {
        AppTheme.fontScalePercent = data.scale
        compare(AppTheme.sz(data.design), data.expected)
    }

    function test_fontScaleFollowsPercent() {
        AppTheme.fontScalePercent = 115
        compare(AppTheme.fontScale, 1.15)
        AppTheme.fontScalePercent = 130
        compare(AppTheme.fontScale, 1.3)
    }

    Text {
        id: scaledText
        font.pixelSize: AppTheme.fs(14)
        width: AppTheme.sz(300)
    }

    function test_bindingsFollowTheScale() {
        compare(scaledText.font.pixelSize, 15)
        compare(scaledText.width, 300)
        AppTheme.fontScalePercent = 130
        compare(scaledText.font.pixelSize, 20)
        compare(scaledText.width, 390)
        AppTheme.fontScalePercent = 115
        compare(scaledText.font.pixelSize, 17)
        compare(scaledText.width, 345)
    }

    function test_dialogSize_data() {
        return [
            { tag: "width fits", axis: "w", host: 1280, design: 760, expected: 760 },
            { tag: "width capped by host", axis: "w", host: 700, design: 760, expected: 668 },
            { tag: "width exactly at margin", axis: "w", host: 792, design: 760, expected: 760 },
            { tag: "width floor in small host", axis: "w", host: 320, design: 760, expected: 300 },
            { tag: "width floor beats small design", axis: "w", host: 1280, design: 250, expected: 300 },
            { tag: "height capped by host", axis: "h", host: 840, design: 820, expected: 812 },
            { tag: "height fits", axis: "h", host: 1080, design: 820, expected: 820 },
            { tag: "height floor in tiny host", axis: "h", host: 200, design: 610, expected: 240 },
            { tag: "height floor beats small design", axis: "h", host: 900, design: 100, expected: 240 },
            { tag: "no rounding", axis: "w", host: 700.5, design: 760, expected: 668.5 }
        ]
    }

    function test_dialogSize(data) {
        const result = data.axis === "w" ? AppTheme.dialogWidth(data.host, data.design)
                                         : AppTheme.dialogHeight(data.host, data.design)
        compare(result, data.expected)
    }

    function test_fixedMetrics() {
        compare(AppTheme.radiusSmall, 7)
        compare(AppTheme.radius, 10)
        compare(AppTheme.radiusMedium, 10)
        compare(AppTheme.radiusLarge, 14)
        compare(AppTheme.controlHeight, 42)
        compare(AppTheme.compactControlHeight, 36)
        compare(AppTheme.dialogFooterHeight, 58)
        compare(AppTheme.compactWidthBreakpoint, 1180)
        compare(AppTheme.compactHeightBreakpoint, 720)
        compare(AppTheme.narrowWidthBreakpoint, 1120)
        compare(AppTheme.lumvexNarrowWidthBreakpoint, 1150)
        compare(AppTheme.dialogWidthMargin, 32)
        compare(AppTheme.dialogHeightMargin, 28)
        // Chrome does not follow the font.
        AppTheme.fontScalePercent = 130
        compare(AppTheme.radius, 10)
        compare(AppTheme.controlHeight, 42)
    }

    readonly property var tokenTable: [
        ["background", "#050B10", "#111315", "#070B11"],
        ["backgroundRaised", "#08131B", "#171A1D", "#0B111A"],
        ["surface", "#0D1B25", "#1C2023", "#101824"],
        ["surfaceRaised", "#122631", "#24292D", "#162231"],
        ["surfaceHover", "#193440", "#30363B", "#20334A"],
        ["surfacePressed", "#0A1821", "#15181A", "#0C141E"],
        ["field", "#07151E", "#15181A", "#0A121C"],
        ["primary", "#28D6C8", "#B7C0C5", "#FFD447"],
        ["primaryBright", "#58E8DE", "#E2E7E9", "#FFE585"],
        ["primaryDeep", "#0B9292", "#68747B", "#B88B00"],
        ["phaseA", "#FFD447", "#FFD447", "#FFD447"],
        ["phaseB", "#37D67A", "#37D67A", "#37D67A"],
        ["phaseC", "#F05B65", "#F05B65", "#F05B65"],
        ["info", "#58B9F2", "#91A0A8", "#37D67A"],
        ["warning", "#F2B94B", "#D4B56A", "#FFD447"],
        ["success", "#35D39A", "#8FB7A1", "#37D67A"],
        ["danger", "#F06472", "#C97979", "#F05B65"],
        ["border", "#28424F", "#40474C", "#314158"],
        ["borderStrong", "#3A6070", "#626C72", "#526882"],
        ["divider", "#19303B", "#2C3135", "#202D3D"],
        ["text", "#F4F8F9", "#F2F3F3", "#F4F8F9"],
        ["textSecondary", "#B6C6CC", "#C0C5C8", "#C1CAD6"],
        ["textMuted", "#8299A3", "#8D969B", "#8796AA"],
        ["textDisabled", "#526A74", "#626A6F", "#5B697C"],
        ["tint", "#1A28D6C8", "#1AB7C0C5", "#1AFFD447"],
        ["tintStrong", "#3828D6C8", "#38B7C0C5", "#38FFD447"],
        ["overlay", "#C904090D", "#C904090D", "#C904090D"]
    ]

    function verifyPalette(column, label) {
        for (const row of tokenTable) {
            const actual = AppTheme[row[0]]
            const expected = row[column]
            if (row[0] === "tint" || row[0] === "tintStrong") {
                // Built from the primary colour with alpha 0.10 / 0.22.
                const base = Qt.color("#" + expected.slice(3))
                const alpha = row[0] === "tint" ? 0.10 : 0.22
                verify(Math.abs(actual.r - base.r) < 0.002 && Math.abs(actual.g - base.g) < 0.002
                       && Math.abs(actual.b - base.b) < 0.002 && Math.abs(actual.a - alpha) < 0.002,
                       label + ": " + row[0] + " is " + actual + ", expected " + base + " at alpha " + alpha)
            } else {
                verify(Qt.colorEqual(actual, expected), label + ": " + row[0] + " is " + actual + ", expected " + expected)
            }
        }
    }

    function test_tokens_data() {
        return [
            { tag: "grid", id: "grid", column: 1, graphite: false, phase: false },
            { tag: "graphite", id: "graphite", column: 2, graphite: true, phase: false },
            { tag: "phase", id: "phase", column: 3, graphite: false, phase: true },
            { tag: "empty id falls back to grid", id: "", column: 1, graphite: false, phase: false },
            { tag: "capitalised id falls back to grid", id: "Graphite", column: 1, graphite: false, phase: false },
            { tag: "upper-case id falls back to grid", id: "PHASE", column: 1, graphite: false, phase: false },
            { tag: "padded id falls back to grid", id: " phase", column: 1, graphite: false, phase: false },
            { tag: "unknown id falls back to grid", id: "dark", column: 1, graphite: false, phase: false }
        ]
    }

    function test_tokens(data) {
        AppTheme.themeId = data.id
        compare(AppTheme.themeId, data.id)
        compare(AppTheme.isGraphite, data.graphite)
        compare(AppTheme.isPhase, data.phase)
        verifyPalette(data.column, data.tag)
    }

    Rectangle {
        id: boundRect
        color: AppTheme.tint
        border.color: AppTheme.background
    }

    function test_themeSwitchRestylesBindings() {
        AppTheme.themeId = "grid"
        verify(Qt.colorEqual(boundRect.border.color, "#050B10"))
        verify(Math.abs(boundRect.color.a - 0.10) < 0.002)
        verify(Qt.colorEqual(Qt.rgba(boundRect.color.r, boundRect.color.g, boundRect.color.b, 1), "#28D6C8"))
        AppTheme.themeId = "graphite"
        verify(Qt.colorEqual(boundRect.border.color, "#111315"))
        verify(Math.abs(boundRect.color.a - 0.10) < 0.002)
        verify(Qt.colorEqual(Qt.rgba(boundRect.color.r, boundRect.color.g, boundRect.color.b, 1), "#B7C0C5"))
    }
}
