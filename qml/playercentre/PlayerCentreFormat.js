.pragma library

// Number texts of the player centre. The amounts arrive as numbers or as
// decimal texts; only the whole part is grouped, decimals stay as sent.
function grouped(value) {
    var text = (value === undefined || value === null || value === "") ? "0" : String(value)
    var pieces = text.split(".")
    pieces[0] = pieces[0].replace(/\B(?=(\d{3})+(?!\d))/g, ",")
    return pieces.join(".")
}

// Falsy values (absent, null, false, 0, "") count as missing.
function numberOr(value, fallback) {
    if (!value)
        return fallback
    var number = Number(value)
    return isNaN(number) ? fallback : number
}

function oneDecimalPercent(value) {
    return numberOr(value, 0).toFixed(1) + "%"
}

function objectOr(value) {
    return value ? value : ({})
}
