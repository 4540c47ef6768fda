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

// The service's own expert level titles, which every language pack carries:
// shown translated. Any other title is the platform's and shows as sent.
var expertLevelTitles = ["见习调度员", "电网工程师", "高级工程师", "电网专家", "首席电网专家"]

function expertLevelTitle(title) {
    return title ? String(title) : expertLevelTitles[0]
}

function objectOr(value) {
    return value ? value : ({})
}
