pragma ComponentBehavior: Bound

import QtQuick

// Drop-down of window sizes: the controller's presets plus, when the current
// size is none of them, that size as one extra last entry.
UiComboBox {
    id: selector

    // The size the box shows as current: the stored size, unless the host
    // gives the size its window has (the screen's free area may have cut the
    // stored one).
    property int currentWidth: launcher.windowWidth
    property int currentHeight: launcher.windowHeight
    // The presets carry no change signal; they are read again whenever the
    // current size changes, which is when they can matter.
    readonly property var options: buildOptions(currentWidth, currentHeight)

    implicitWidth: 168
    model: options
    textRole: "label"
    popup.width: Math.max(width, 190)
    popup.x: width - popup.width

    function buildOptions(currentWidth, currentHeight) {
        const presets = launcher.windowSizePresets
        const result = []
        let found = false
        const count = presets ? presets.length : 0
        for (let i = 0; i < count; ++i) {
            const preset = presets[i]
            result.push({ width: preset.width, height: preset.height, label: preset.label })
            if (preset.width === currentWidth && preset.height === currentHeight)
                found = true
        }
        if (!found)
            result.push({ width: currentWidth, height: currentHeight,
                          label: currentWidth + " \u00D7 " + currentHeight })
        return result
    }

    function synchronize() {
        let found = options.length > 0 ? 0 : -1
        for (let i = 0; i < options.length; ++i) {
            if (options[i].width === selector.currentWidth && options[i].height === selector.currentHeight) {
                found = i
                break
            }
        }
        currentIndex = found
    }

    onOptionsChanged: synchronize()
    Component.onCompleted: synchronize()

    Connections {
        target: launcher
        ignoreUnknownSignals: true
        function onWindowSizeChanged() { selector.synchronize() }
    }

    onActivated: index => {
        const option = options[index]
        if (option)
            launcher.applyWindowSize(option.width, option.height)
    }
}
