.pragma library

// Lists inside the platform's replies reach QML as sequence objects, which are
// not JavaScript arrays; these helpers accept both and give a plain array.
function listOf(value) {
    if (value === undefined || value === null || typeof value !== "object" || typeof value.length !== "number")
        return []
    return Array.prototype.slice.call(value)
}

function isList(value) {
    return value !== undefined && value !== null && typeof value === "object" && typeof value.length === "number"
}
