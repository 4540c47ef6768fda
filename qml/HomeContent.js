.pragma library

// Lays the platform's content over built-in defaults, one level deep: a field
// that the platform sends wins whole, even when it is empty or null; a field
// it leaves out keeps its default. Neither argument is changed.
function merge(defaults, saved) {
    const result = {}
    if (defaults) {
        for (const key of Object.keys(defaults))
            result[key] = defaults[key]
    }
    if (saved && typeof saved === "object") {
        for (const key of Object.keys(saved))
            result[key] = saved[key]
    }
    return result
}
