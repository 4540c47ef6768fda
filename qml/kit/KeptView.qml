import QtQuick

// Keeps named properties of a page or dialog (a filter, a sort, a selection,
// a tab) in the session's drafts, so that one made anew shows them as the
// player left them. Nothing outlives the session: the drafts go with it.
QtObject {
    id: kept

    // The drafts key, one per view.
    required property string key
    required property QtObject target
    // Names of the target's properties to keep.
    required property var names
    property bool restored: false

    function store() {
        if (!kept.restored || !launcher.drafts)
            return
        const values = {}
        for (const name of kept.names)
            values[name] = kept.target[name]
        launcher.drafts.setValue(kept.key, values)
    }

    // Once; an owner whose own start reads the kept values calls it first.
    function restore() {
        if (kept.restored)
            return
        const values = launcher.drafts ? launcher.drafts.value(kept.key) : undefined
        if (values) {
            for (const name of kept.names) {
                if (values[name] !== undefined)
                    kept.target[name] = values[name]
            }
        }
        for (const name of kept.names)
            kept.target[name + "Changed"].connect(kept.store)
        kept.restored = true
    }

    Component.onCompleted: restore()
}
