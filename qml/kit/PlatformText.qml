import QtQuick

// Text that came from the platform (names, titles, summaries, board names,
// messages) on its one way to the screen: shown exactly as sent, in every
// language, never through the translation lookup, whose fragment stage would
// replace known words inside it. The launcher's own words next to it belong
// to a pack template (I18n.tf) or to another text item.
Text {
    id: label

    // What the platform sent.
    property var platformText: ""
    // The launcher's own text shown, translated, while the platform sent nothing.
    property string fallbackText: ""
    // Launcher texts that the controller itself may put in this place in the
    // platform's stead (its defaults): only a value equal to one of them, or
    // one of their templates filled in, is translated.
    property var launcherTexts: []

    readonly property string sent: platformText === undefined || platformText === null ? "" : String(platformText)

    text: sent.length > 0 ? I18n.builtIn(sent, launcherTexts) : I18n.t(fallbackText)
    textFormat: Text.PlainText
}
