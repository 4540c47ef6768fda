import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KestrafenLauncher

// What every main-window test file shares: a fresh fake launcher per test, a
// window made on it and brought to the front, and small helpers on top.
TestCase {
    when: windowShown

    readonly property Component mainComponent: Component {
        Main {}
    }

    function init() {
        fakeHarness.resetLauncher()
        fakeHarness.clearRecords()
    }

    function createMain(state) {
        if (state)
            fakeHarness.setLauncherState(state)
        const window = createTemporaryObject(mainComponent, null)
        verify(window)
        tryVerify(function() { return window.visible && window.contentItem.width > 0 }, eventWaitMs)
        // Key events go to the focus window.
        window.requestActivate()
        tryVerify(function() { return window.active }, eventWaitMs)
        // Pages ask for their own data when they are created.
        fakeHarness.clearRecords()
        return window
    }

    // The platform applies a new size on its next turn; layouts follow at
    // the next polish.
    function sizeWindow(window, width, height) {
        window.width = width
        window.height = height
        tryCompare(window, "width", width, eventWaitMs)
        tryCompare(window, "height", height, eventWaitMs)
        tryVerify(function() { return window.contentItem.width === width && window.contentItem.height === height }, eventWaitMs)
        wait(20)
    }

    // Lets the start-up size settle and forgets what start-up recorded: the
    // size is handed over once its timer has run.
    function settled(window) {
        const persist = named(window, "windowSizePersistTimer")
        tryVerify(function() { return !persist.running }, eventWaitMs)
        fakeHarness.clearRecords()
        return window
    }

    function named(window, name) {
        const found = findChild(window, name)
        verify(found, "no object named " + name)
        return found
    }

    function callsStartingWith(prefix) {
        return fakeHarness.launcherCalls().filter(function(call) { return call.indexOf(prefix) === 0 })
    }
}
