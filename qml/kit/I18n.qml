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
}
