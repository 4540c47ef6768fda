pragma Singleton
pragma ComponentBehavior: Bound

import QtQuick

// The single entry point for translated text. Reading i18n.revision ties
// every calling binding to the service, so a language switch or a pack
// reload re-translates bound texts without further code.
QtObject {
    function t(source) {
        const text = (source === undefined || source === null) ? "" : String(source)
        if (typeof i18n === "undefined" || i18n === null)
            return text
        void i18n.revision // the read alone creates the dependency
        return i18n.text(text)
    }

    // A text the platform may replace with its own: only the launcher's
    // built-in text (one value or a list of them) is looked up. A name or
    // sentence the server sent is shown exactly as sent, since the lookup's
    // fragment stage would otherwise translate stray words inside it. A
    // built-in text with "%1", "%2" … also matches that text filled in; the
    // filled values are kept as they are.
    function builtIn(value, builtInTexts) {
        const text = (value === undefined || value === null) ? "" : String(value)
        const known = Array.isArray(builtInTexts) ? builtInTexts : [builtInTexts]
        for (let i = 0; i < known.length; ++i) {
            if (known[i] === undefined || known[i] === null)
                continue
            const source = String(known[i])
            if (source === text)
                return t(text)
            const values = filledValues(source, text)
            if (values !== null)
                return tf.apply(null, [source].concat(values))
        }
        return text
    }

    // The values that fill a template's "%1", "%2" … to give text, in number
    // order, or null where text is not that template filled in.
    function filledValues(template, text) {
        const numbers = []
        const escaped = template.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
        const pattern = escaped.replace(/%([1-9][0-9]*)/g, (match, number) => {
            numbers.push(Number(number))
            return "([\\s\\S]+?)"
        })
        if (numbers.length === 0)
            return null
        const found = new RegExp("^" + pattern + "$").exec(text)
        if (!found)
            return null
        const values = []
        for (let i = 0; i < numbers.length; ++i)
            values[numbers[i] - 1] = found[i + 1]
        for (let i = 0; i < values.length; ++i) {
            if (values[i] === undefined)
                values[i] = ""
        }
        return values
    }

    // The signed-in player's name and initials: the launcher's own stand-in
    // for a player without a name of their own translated, a real name as
    // sent (even one that reads like the stand-in).
    function playerName() {
        const name = typeof launcher === "undefined" || !launcher || !launcher.displayName ? ""
                     : String(launcher.displayName)
        return name.length === 0 || launcher.displayNamePlaceholder ? t("玩家") : name
    }
    function playerInitials() {
        if (typeof launcher === "undefined" || !launcher || launcher.displayNamePlaceholder)
            return t("玩家").substring(0, 2).toUpperCase()
        const initials = launcher.accountInitials ? String(launcher.accountInitials) : ""
        const shown = initials.length > 0 ? initials : playerName()
        return shown.substring(0, 2).toUpperCase()
    }

    // The form of a counted word a translation picks for a value:
    // "{%1|group|groups}" reads "group" for 1 and "groups" for any other
    // count; with three forms ("{%1|группа|группы|групп}") the Slavic rule
    // picks by the last digits. A value that is no number takes the last form.
    function pluralForm(forms, value) {
        const number = Number(String(value === undefined || value === null ? "" : value).trim().replace(/,/g, ""))
        if (forms.length < 2 || String(value).trim().length === 0 || !isFinite(number))
            return forms[forms.length - 1]
        if (forms.length === 2)
            return number === 1 ? forms[0] : forms[1]
        if (!Number.isInteger(number))
            return forms[1]
        const tens = Math.abs(number) % 100
        const units = tens % 10
        if (units === 1 && tens !== 11)
            return forms[0]
        if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
            return forms[1]
        return forms[2]
    }

    // Translates a template with "%1", "%2" … and fills it with the values
    // that follow, in one pass: a value that itself holds "%2" stays as it is.
    // The values are shown as given; callers translate the ones that are
    // source texts themselves. A counted word of the translation takes the
    // form its count asks for.
    function tf(template) {
        const values = Array.prototype.slice.call(arguments, 1)
        return t(template).replace(/\{%([1-9][0-9]*)((?:\|[^|{}]*)+)\}|%([1-9][0-9]*)/g, (match, counted, forms, number) => {
            if (counted !== undefined) {
                const at = Number(counted) - 1
                if (at >= values.length)
                    return match
                return pluralForm(forms.substring(1).split("|"), values[at])
            }
            const index = Number(number) - 1
            if (index >= values.length)
                return match
            const value = values[index]
            return (value === undefined || value === null) ? "" : String(value)
        })
    }
}
