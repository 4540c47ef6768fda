import QtQuick
import QtQuick.Controls

// Keeps how far a list, grid or scroll view was scrolled in the session's
// drafts, so that a page made anew opens it at the same place once its
// content is tall enough again: a list that reloads arrives after the page is
// made, and a view whose model is replaced jumps back to its top by itself.
// Only the player's own scrolling moves it to the top for good, and so does
// a change of what the view shows (its scope): another search, order or
// page, another attempt reviewed starts at its top, as a new list does.
QtObject {
    id: kept

    // The drafts key, one per scrolled view.
    required property string key
    required property Flickable flickable
    // What the view shows: the query of its list, the attempt it reviews…
    // The place kept belongs to it; a page made anew returns there only
    // while the view shows the same.
    property var scope: ""
    readonly property string scopeText: JSON.stringify(kept.scope === undefined ? null : kept.scope)
    property bool completed: false
    // Where the player left the view, as an offset from its top.
    property real offset: 0
    // The offset still to return to; -1 while the view is there.
    property real pendingY: -1
    property bool placing: false

    function playerScrolling() {
        const view = kept.flickable
        const bar = view.ScrollBar.vertical
        return view.moving || view.dragging || (!!bar && bar.pressed)
    }

    function keep(value) {
        kept.offset = Math.max(0, value)
        if (launcher.drafts)
            launcher.drafts.setValue(kept.key, { scope: kept.scopeText, offset: kept.offset })
    }

    // Something else is shown: from its top, whatever the view did first.
    onScopeTextChanged: {
        if (!kept.completed)
            return
        kept.pendingY = -1
        kept.keep(0)
        const view = kept.flickable
        if (view && view.contentY !== view.originY) {
            kept.placing = true
            view.contentY = view.originY
            kept.placing = false
        }
    }

    function follow() {
        const view = kept.flickable
        if (kept.placing || !view)
            return
        const at = view.contentY - view.originY
        if (kept.playerScrolling()) {
            kept.pendingY = -1
            kept.keep(at)
            return
        }
        // Back at the top without the player: a new model or content. The
        // view goes back to where the player left it.
        if (at <= 0.5 && kept.offset > 0) {
            kept.pendingY = kept.offset
            Qt.callLater(kept.place)
            return
        }
        if (kept.pendingY < 0)
            kept.keep(at)
    }

    function place() {
        const view = kept.flickable
        if (kept.pendingY < 0 || !view || view.height <= 0)
            return
        const room = view.contentHeight - view.height
        if (room <= 0)
            return
        kept.placing = true
        view.contentY = view.originY + Math.min(kept.pendingY, room)
        kept.placing = false
        if (room >= kept.pendingY)
            kept.pendingY = -1
    }

    readonly property Connections watcher: Connections {
        target: kept.flickable
        function onContentYChanged() { kept.follow() }
        function onContentHeightChanged() { kept.place() }
        function onHeightChanged() { kept.place() }
        function onMovementStarted() { kept.pendingY = -1 }
    }

    onFlickableChanged: place()

    Component.onCompleted: {
        const stored = launcher.drafts ? launcher.drafts.value(kept.key) : undefined
        const offset = stored && stored.scope === kept.scopeText ? Number(stored.offset) : 0
        kept.completed = true
        if (offset > 0) {
            kept.offset = offset
            kept.pendingY = offset
            kept.place()
        }
    }
}
