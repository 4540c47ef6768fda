.pragma library

// Numbers as a player types them in the language the launcher shows: digits
// with that language's group separator ("1,200" in English and Chinese,
// "1 200" in Russian) and decimal mark. A text that is not such a number is
// refused rather than read as something else, so "1,200" never becomes 0 and
// "1.200" never becomes 1.2 where "," is the decimal mark.

// Blanks a keyboard or a copied figure may put between digit groups.
const spaceLike = " \u00A0\u202F\u2009"

function localeOf(languageCode) {
    const code = languageCode === undefined || languageCode === null ? "" : String(languageCode)
    return Qt.locale(code.length > 0 ? code.replace("-", "_") : "C")
}

function escaped(character) {
    return character.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
}

// The characters accepted between digit groups: the locale's own, and where
// that is a blank, every blank a player may type for it.
function groupClass(group) {
    if (group.length === 0 || spaceLike.indexOf(group) >= 0)
        return "[" + spaceLike + "]"
    return "[" + escaped(group) + (group === "," ? "\uFF0C" : "") + "]"
}

// Full-width digits and marks of a Chinese input method read as their ASCII forms.
function narrowed(text) {
    return text.replace(/[\uFF10-\uFF19]/g, c => String.fromCharCode(c.charCodeAt(0) - 0xFF10 + 48))
               .replace(/\uFF0E/g, ".").replace(/[\u2212\uFF0D]/g, "-")
}

// { ok: true, value } for a number written in the locale of languageCode,
// { ok: false } for anything else. Blanks around the number are ignored;
// an empty text is not a number.
function read(text, languageCode) {
    const locale = localeOf(languageCode)
    const group = String(locale.groupSeparator || "")
    const point = String(locale.decimalPoint || ".")
    let trimmed = narrowed(text === undefined || text === null ? "" : String(text))
    trimmed = trimmed.replace(new RegExp("^[\\s" + spaceLike + "]+|[\\s" + spaceLike + "]+$", "g"), "")
    const groups = groupClass(group)
    const decimal = "[" + escaped(point) + "]"
    const pattern = new RegExp("^(-?)(\\d{1,3}(?:" + groups + "\\d{3})+|\\d+)(?:" + decimal + "(\\d+))?$")
    const found = pattern.exec(trimmed)
    if (!found)
        return { ok: false, value: 0 }
    const digits = found[2].replace(/\D/g, "")
    const value = Number(found[1] + digits + (found[3] !== undefined ? "." + found[3] : ""))
    return isFinite(value) ? { ok: true, value: value } : { ok: false, value: 0 }
}

// A number as the player would type it in the locale: plain digits, the
// locale's decimal mark, no group separators.
function plain(value, languageCode) {
    const number = Number(value)
    if (!isFinite(number))
        return String(value)
    const point = String(localeOf(languageCode).decimalPoint || ".")
    return String(number).replace(".", point)
}

// An example of a grouped whole number in the locale, for messages.
function example(languageCode) {
    const locale = localeOf(languageCode)
    const group = String(locale.groupSeparator || ",")
    return "1" + group + "200"
}
