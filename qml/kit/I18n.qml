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
    // fragment stage would otherwise translate stray words inside it.
    function builtIn(value, builtInTexts) {
        const text = (value === undefined || value === null) ? "" : String(value)
        const known = Array.isArray(builtInTexts) ? builtInTexts : [builtInTexts]
        for (let i = 0; i < known.length; ++i) {
            if (known[i] !== undefined && known[i] !== null && String(known[i]) === text)
                return t(text)
        }
        return text
    }

    // Translates a template with "%1", "%2" … and fills it with the values
    // that follow, in one pass: a value that itself holds "%2" stays as it is.
    // The values are shown as given; callers translate the ones that are
    // source texts themselves.
    function tf(template) {
        const values = Array.prototype.slice.call(arguments, 1)
        return t(template).replace(/%([1-9][0-9]*)/g, (match, number) => {
            const index = Number(number) - 1
            if (index >= values.length)
                return match
            const value = values[index]
            return (value === undefined || value === null) ? "" : String(value)
        })
    }
}
