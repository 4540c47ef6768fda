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

    Repeater {
        model: Math.min(pagerRow.pageCount, pagerRow.workshopPage.narrow ? 3 : 5)

        UiButton {
            id: pageButton
            required property int index
            objectName: "workshopPageButton"
            Layout.preferredWidth: 34
            Layout.minimumWidth: 34
            Layout.maximumWidth: 34
            compact: true
            variant: index === pagerRow.workshopPage.pageIndex ? "primary" : "ghost"
            text: String(index + 1)
            onClicked: pagerRow.workshopPage.pageIndex = pageButton.index
        }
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
