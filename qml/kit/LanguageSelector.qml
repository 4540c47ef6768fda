pragma ComponentBehavior: Bound

import QtQuick

// Drop-down of the installed interface languages, by their own names.
UiComboBox {
    id: selector

    property bool compact: false

    implicitWidth: compact ? 132 : 170
    model: i18n.languages
    textRole: "nativeName"
    // A wider list extends to the left, right edge on the box's right edge.
    popup.width: Math.max(width, 196)
    popup.x: width - popup.width

    // Shows the service's current language; moving the entry here never
    // calls the service.
    function synchronize() {
        const languages = i18n.languages
        const count = languages ? languages.length : 0
        let found = count > 0 ? 0 : -1
        for (let i = 0; i < count; ++i) {
            if (languages[i].code === i18n.language) {
                found = i
                break
            }
        }
        currentIndex = found
    }

    Component.onCompleted: synchronize()

    Connections {
        target: i18n
        function onLanguageChanged() { selector.synchronize() }
        function onLanguagesChanged() { selector.synchronize() }
    }

    onActivated: index => {
        const languages = i18n.languages
        if (languages && index >= 0 && index < languages.length)
            i18n.setLanguage(languages[index].code)
    }
}
