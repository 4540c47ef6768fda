pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Drop-down choice with translated entries, or verbatim ones for texts that
// users wrote (translateItems false).
ComboBox {
    id: control

    property bool translateItems: true
    // With translateItems false: how many leading entries are the launcher's
    // own texts (an "all" entry before the server's names) and still translated.
    property int translatedLeadingItems: 0

    function shownText(value, index) {
        const text = (value === undefined || value === null) ? "" : String(value)
        const own = index !== undefined && index >= 0 && index < translatedLeadingItems
        return translateItems || own ? I18n.t(text) : text
    }

    // An entry's text: the member named by textRole, else the entry itself.
    function entryText(modelData, modelObject) {
        if (textRole.length === 0)
            return modelData
        if (modelData !== null && typeof modelData === "object" && textRole in modelData)
            return modelData[textRole]
        if (modelObject !== undefined && modelObject !== null)
            return modelObject[textRole]
        return ""
    }

    // The width that shows the widest entry whole, in the language shown; a
    // layout may ask for it instead of a fixed width.
    readonly property real widestEntryWidth: {
        const source = model
        const count = !source ? 0 : (source.length !== undefined ? source.length : (source.count || 0))
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = source.length !== undefined ? source[i] : source.get(i)
            widest = Math.max(widest, entryMetrics.advanceWidth(shownText(entryText(entry, entry), i)))
        }
        return Math.ceil(widest) + leftPadding + rightPadding + (indicator ? indicator.width : 0) + spacing + 2
    }

    FontMetrics {
        id: entryMetrics
        font: control.font
    }

    implicitWidth: 128
    implicitHeight: 40
    leftPadding: 13
    rightPadding: 36
    font.family: "Microsoft YaHei UI"
    font.pixelSize: AppTheme.fs(12)

    contentItem: Text {
        id: comboText
        objectName: "uiComboBoxText"
        leftPadding: 0
        rightPadding: control.indicator.width + control.spacing
        text: control.shownText(control.displayText, control.currentIndex)
        textFormat: Text.PlainText
        color: control.enabled ? AppTheme.text : AppTheme.textDisabled
        font: control.font
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: AppTheme.fs(9)
        elide: Text.ElideRight
    }

    indicator: Text {
        objectName: "uiComboBoxIndicator"
        x: control.width - width - 14
        y: (control.height - height) / 2
        text: I18n.t(control.popup.visible ? "⌃" : "⌄")
        textFormat: Text.PlainText
        color: !control.enabled ? AppTheme.textDisabled
             : (control.hovered || control.activeFocus) ? AppTheme.primary
             : AppTheme.textMuted
        font.pixelSize: AppTheme.fs(14)
    }

    background: Rectangle {
        objectName: "uiComboBoxBackground"
        radius: AppTheme.radiusSmall + 1
        color: control.popup.visible ? "#0A1821" : AppTheme.field
        border.width: 1
        border.color: (control.activeFocus || control.popup.visible) ? AppTheme.primary
                    : control.hovered ? AppTheme.borderStrong
                    : AppTheme.border

        Behavior on border.color {
            ColorAnimation { duration: 100 }
        }
    }

    delegate: ItemDelegate {
        id: entry

        required property var model
        required property var modelData
        required property int index

        objectName: "uiComboBoxEntry" + index
        width: control.width - 12
        height: 36
        leftPadding: 12
        highlighted: control.highlightedIndex === index
        text: control.shownText(control.entryText(modelData, model), index)

        contentItem: Text {
            text: entry.text
            textFormat: Text.PlainText
            color: entry.highlighted ? AppTheme.text : AppTheme.textSecondary
            font: control.font
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: AppTheme.fs(9)
            elide: Text.ElideRight
        }

        background: Rectangle {
            radius: 7
            color: entry.highlighted ? AppTheme.surfaceHover : "transparent"
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }

    popup: Popup {
        y: control.height + 5
        width: control.width
        padding: 6
        implicitHeight: (contentItem as ListView).implicitHeight + 12

        contentItem: ListView {
            objectName: "uiComboBoxList"
            clip: true
            implicitHeight: contentHeight
            // Entries exist only while the list is shown.
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            radius: AppTheme.radius
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.borderStrong
        }
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    // A choice cut to fit shows in full on hover while the list is closed.
    LazyToolTip {
        tipName: "uiComboBoxToolTip"
        wanted: control.hovered && !control.popup.visible && comboText.truncated
        text: comboText.text
    }
}
