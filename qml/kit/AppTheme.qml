pragma Singleton
pragma ComponentBehavior: Bound

import QtQuick

// The one place that holds the look: colour tokens of the three themes, the
// font scale with its size rules, radii, heights, breakpoints and dialog
// sizing. Nothing is persisted here; the window root copies the stored
// preferences in and the selectors write the player's choices.
QtObject {
    id: theme

    property string themeId: "grid"
    readonly property bool isGraphite: themeId === "graphite"
    readonly property bool isPhase: themeId === "phase"

    // Colour tokens. An unknown id leaves both flags false, so grid applies.
    readonly property color background: pick("#050B10", "#111315", "#070B11")
    readonly property color backgroundRaised: pick("#08131B", "#171A1D", "#0B111A")
    readonly property color surface: pick("#0D1B25", "#1C2023", "#101824")
    readonly property color surfaceRaised: pick("#122631", "#24292D", "#162231")
    readonly property color surfaceHover: pick("#193440", "#30363B", "#20334A")
    readonly property color surfacePressed: pick("#0A1821", "#15181A", "#0C141E")
    readonly property color field: pick("#07151E", "#15181A", "#0A121C")
    readonly property color primary: pick("#28D6C8", "#B7C0C5", "#FFD447")
    readonly property color primaryBright: pick("#58E8DE", "#E2E7E9", "#FFE585")
    readonly property color primaryDeep: pick("#0B9292", "#68747B", "#B88B00")
    readonly property color phaseA: "#FFD447"
    readonly property color phaseB: "#37D67A"
    readonly property color phaseC: "#F05B65"
    readonly property color info: pick("#58B9F2", "#91A0A8", phaseB)
    readonly property color warning: pick("#F2B94B", "#D4B56A", phaseA)
    readonly property color success: pick("#35D39A", "#8FB7A1", phaseB)
    readonly property color danger: pick("#F06472", "#C97979", phaseC)
    readonly property color border: pick("#28424F", "#40474C", "#314158")
    readonly property color borderStrong: pick("#3A6070", "#626C72", "#526882")
    readonly property color divider: pick("#19303B", "#2C3135", "#202D3D")
    readonly property color text: isGraphite ? "#F2F3F3" : "#F4F8F9"
    readonly property color textSecondary: pick("#B6C6CC", "#C0C5C8", "#C1CAD6")
    readonly property color textMuted: pick("#8299A3", "#8D969B", "#8796AA")
    readonly property color textDisabled: pick("#526A74", "#626A6F", "#5B697C")
    readonly property color tint: Qt.rgba(primary.r, primary.g, primary.b, 0.10)
    readonly property color tintStrong: Qt.rgba(primary.r, primary.g, primary.b, 0.22)
    readonly property color overlay: "#C904090D"

    property int fontScalePercent: 100
    // Double precision on purpose: the documented sizes at 115 depend on it.
    readonly property real fontScale: fontScalePercent / 100

    readonly property int radiusSmall: 7
    readonly property int radius: 10
    readonly property int radiusMedium: radius
    readonly property int radiusLarge: 14
    readonly property int controlHeight: 42
    readonly property int compactControlHeight: 36
    readonly property int dialogFooterHeight: 58
    readonly property int compactWidthBreakpoint: 1180
    readonly property int compactHeightBreakpoint: 720
    readonly property int narrowWidthBreakpoint: 1120
    readonly property int lumvexNarrowWidthBreakpoint: 1150
    readonly property int dialogWidthMargin: 32
    readonly property int dialogHeightMargin: 28

    function pick(gridValue, graphiteValue, phaseValue) {
        return isGraphite ? graphiteValue : (isPhase ? phaseValue : gridValue)
    }

    // Halves go up. x - floor(x) is exact in doubles, unlike floor(x + 0.5),
    // so a product just below a half (850 × 1.15) is never pushed over it.
    function roundHalfUp(value) {
        const whole = Math.floor(value)
        return value - whole >= 0.5 ? whole + 1 : whole
    }

    // Design sizes of 7 to 14 px are lifted to a legible baseline for Chinese
    // glyphs before the player's scale applies; the mapping never decreases.
    function fs(basePixelSize) {
        const base = Number(basePixelSize)
        let readable = base
        if (base <= 7)
            readable = 10
        else if (base <= 9)
            readable = 11
        else if (base <= 10)
            readable = 12
        else if (base <= 12)
            readable = 13
        else if (base <= 14)
            readable = 15
        return roundHalfUp(readable * fontScale)
    }

    // Boxes sized around text grow with the font, or their last line clips.
    function sz(designPixels) {
        return roundHalfUp(Number(designPixels) * fontScale)
    }

    // The host caps the design size; the floor keeps a dialog usable even in
    // a tiny host. No rounding.
    function dialogWidth(hostWidth, designWidth) {
        return Math.max(300, Math.min(designWidth, hostWidth - dialogWidthMargin))
    }

    function dialogHeight(hostHeight, designHeight) {
        return Math.max(240, Math.min(designHeight, hostHeight - dialogHeightMargin))
    }
}
