.pragma library

// The moment a text with a date, a time and a zone names, or null.
function zonedTime(text) {
    if (!/^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/i.test(text))
        return null
    const when = new Date(text.replace(" ", "T"))
    return isNaN(when.getTime()) ? null : when
}

// Times the platform sends as ISO 8601 texts with a zone ("…Z" or "…+08:00")
// are shown in the player's own time zone. Anything else (no zone, no date,
// not a text) is shown as sent, so nothing the server wrote is lost.
function localText(value, format) {
    if (value === undefined || value === null)
        return ""
    const text = String(value).trim()
    const when = zonedTime(text)
    if (!when)
        return text
    return Qt.formatDateTime(when, format || "yyyy-MM-dd HH:mm")
}

// The same times written in UTC with the zone named, to the minute
// ("2026-11-23 22:10 UTC"), for screens that show the server's own clock.
// Anything that does not read as a time with a zone is shown as sent.
function utcText(value) {
    if (value === undefined || value === null)
        return ""
    const text = String(value).trim()
    const when = zonedTime(text)
    if (!when)
        return text
    const two = n => (n < 10 ? "0" : "") + n
    return when.getUTCFullYear() + "-" + two(when.getUTCMonth() + 1) + "-" + two(when.getUTCDate()) + " "
            + two(when.getUTCHours()) + ":" + two(when.getUTCMinutes()) + " UTC"
}
