pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The pager under the workshop grid: the list's size and the first pages,
// with the arrows reaching the rest.
RowLayout {
    id: pagerRow

    required property var workshopPage
    readonly property int itemCount: (launcher.workshopItems || []).length
    readonly property int pageCount: Math.max(1, Math.ceil(itemCount / workshopPage.pageSize))

    objectName: "pagerRow"
    Layout.preferredHeight: AppTheme.compactControlHeight
    Layout.minimumHeight: AppTheme.compactControlHeight
    Layout.maximumHeight: AppTheme.compactControlHeight
    spacing: 6

    Text {
        objectName: "workshopItemCount"
        Layout.minimumWidth: 0
        text: I18n.tf("共 %1 个 Mod", pagerRow.itemCount)
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(10)
        elide: Text.ElideRight
    }

    Item {
        Layout.fillWidth: true
    }

    UiButton {
        objectName: "workshopPreviousPage"
        Layout.preferredWidth: 34
        Layout.minimumWidth: 34
        Layout.maximumWidth: 34
        compact: true
        variant: "ghost"
        text: "‹"
        enabled: pagerRow.workshopPage.pageIndex > 0
        onClicked: pagerRow.workshopPage.pageIndex = pagerRow.workshopPage.pageIndex - 1
    }

    // The page the grid shows: a page index past the end (a reload that left
    // fewer mods) shows the last page.
    readonly property int shownPage: Math.max(0, Math.min(pagerRow.workshopPage.pageIndex, pagerRow.pageCount - 1))
    // The first pages always; a page past them shows as one more button after
    // them, so the page on show is always marked.
    readonly property int firstPages: Math.min(pagerRow.pageCount, pagerRow.workshopPage.narrow ? 3 : 5)
    readonly property bool pastFirstPages: pagerRow.shownPage >= pagerRow.firstPages

    Repeater {
        model: pagerRow.firstPages

        UiButton {
            id: pageButton
            required property int index
            objectName: "workshopPageButton"
            Layout.preferredWidth: 34
            Layout.minimumWidth: 34
            Layout.maximumWidth: 34
            compact: true
            variant: index === pagerRow.shownPage ? "primary" : "ghost"
            text: String(index + 1)
            onClicked: pagerRow.workshopPage.pageIndex = pageButton.index
        }
    }

    Text {
        objectName: "workshopPagerGap"
        visible: pagerRow.pastFirstPages && pagerRow.shownPage > pagerRow.firstPages
        text: "…"
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fs(10)
    }

    UiButton {
        objectName: "workshopCurrentPageButton"
        visible: pagerRow.pastFirstPages
        Layout.preferredWidth: 34
        Layout.minimumWidth: 34
        Layout.maximumWidth: 34
        compact: true
        variant: "primary"
        text: String(pagerRow.shownPage + 1)
    }

    UiButton {
        objectName: "workshopNextPage"
        Layout.preferredWidth: 34
        Layout.minimumWidth: 34
        Layout.maximumWidth: 34
        compact: true
        variant: "ghost"
        text: "›"
        enabled: pagerRow.workshopPage.pageIndex < pagerRow.pageCount - 1
        onClicked: pagerRow.workshopPage.pageIndex = pagerRow.workshopPage.pageIndex + 1
    }

    Item {
        Layout.fillWidth: true
    }
}
