.pragma library

// Number texts of the player centre. The amounts arrive as numbers or as
// decimal texts; only the whole part is grouped, decimals stay as sent.
function grouped(value) {
    var text = (value === undefined || value === null || value === "") ? "0" : String(value)
    var pieces = text.split(".")
    pieces[0] = pieces[0].replace(/\B(?=(\d{3})+(?!\d))/g, ",")
    return pieces.join(".")
}

// An amount as the platform wrote it (a price, a balance): digits with at
// most six decimals, an optional minus sign in front, group commas dropped;
// "" for anything else. A JS number gives its shortest exact digits.
function amountText(value) {
    if (value === undefined || value === null || typeof value === "boolean")
        return ""
    var text = String(value).trim().replace(/,/g, "")
    return /^-?[0-9]{1,38}(\.[0-9]{1,6})?$/.test(text) ? text : ""
}

// Compares two amounts exactly, digit by digit (never as floating point):
// -1, 0 or 1; NaN when either is not an amount.
function compareAmounts(left, right) {
    var a = amountText(left)
    var b = amountText(right)
    if (a === "" || b === "")
        return NaN
    var negativeA = a.charAt(0) === "-"
    var negativeB = b.charAt(0) === "-"
    if (negativeA !== negativeB)
        return isZeroAmount(a) && isZeroAmount(b) ? 0 : (negativeA ? -1 : 1)
    var order = compareMagnitudes(negativeA ? a.slice(1) : a, negativeB ? b.slice(1) : b)
    return negativeA ? -order : order
}

function isZeroAmount(text) {
    return !/[1-9]/.test(text)
}

function compareMagnitudes(a, b) {
    var x = a.split(".")
    var y = b.split(".")
    var integerA = x[0].replace(/^0+(?=[0-9])/, "")
    var integerB = y[0].replace(/^0+(?=[0-9])/, "")
    if (integerA.length !== integerB.length)
        return integerA.length < integerB.length ? -1 : 1
    if (integerA !== integerB)
        return integerA < integerB ? -1 : 1
    var fractionA = (x[1] || "").replace(/0+$/, "")
    var fractionB = (y[1] || "").replace(/0+$/, "")
    var width = Math.max(fractionA.length, fractionB.length)
    while (fractionA.length < width)
        fractionA += "0"
    while (fractionB.length < width)
        fractionB += "0"
    if (fractionA !== fractionB)
        return fractionA < fractionB ? -1 : 1
    return 0
}

// A price to show and to send: its amount text, or "0" when there is none.
function priceText(value) {
    var text = amountText(value)
    return text === "" || text.charAt(0) === "-" ? "0" : text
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
