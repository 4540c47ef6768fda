import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: headerComponent
        PopupDialogHeader {
            width: 500
        }
    }

    Component {
        id: footerComponent
        UiDialogFooter {
            width: 500
        }
    }

    Component {
        id: dialogComponent
        Dialog {
            id: dialog
            property alias bar: bar
            property int acceptedCount: 0
            property int rejectedCount: 0
            property int primaryCount: 0
            property int secondaryCount: 0
            property bool acceptOnPrimary: false
            parent: Overlay.overlay
            modal: true
            width: 500
            height: 300
            x: 100
            y: 100
            footer: UiDialogFooter {
                id: bar
                onPrimaryClicked: {
                    dialog.primaryCount++
                    if (dialog.acceptOnPrimary)
                        dialog.accept()
                }
                onSecondaryClicked: dialog.secondaryCount++
            }
            onAccepted: acceptedCount++
            onRejected: rejectedCount++
        }
    }

    Component {
        id: progressComponent
        UiProgressBar {
            width: 400
        }
    }

    SignalSpy {
        id: spy
    }

    TestCase {
        id: testCase
        name: "DialogChrome"
        when: windowShown

        function init() {
            fakeHarness.setTranslations("en-US", {
                "确定": "OK", "取消": "Cancel", "关闭": "Close", "版本说明": "Release notes",
                "◇": "should-not-show", "删除": "Delete"
            })
            i18n.setLanguage("zh-CN")
            spy.target = null
            spy.signalName = ""
            spy.clear()
        }

        // PopupDialogHeader

        function test_headerHeightFollowsSubtitle() {
            const header = createTemporaryObject(headerComponent, root, { titleText: "版本说明" })
            const subtitle = findChild(header, "popupDialogHeaderSubtitle")
            compare(header.implicitHeight, 54)
            compare(subtitle.visible, false)
            header.subtitleText = "RELEASE NOTES"
            compare(header.implicitHeight, 62)
            compare(subtitle.visible, true)
            compare(subtitle.text, "RELEASE NOTES")
            header.subtitleText = ""
            compare(header.implicitHeight, 54)
            AppTheme.fontScalePercent = 130
            compare(header.implicitHeight, 54, "the band does not follow the font scale")
            AppTheme.fontScalePercent = 100
        }

        function test_headerTexts() {
            const header = createTemporaryObject(headerComponent, root, { titleText: "版本说明", subtitleText: "取消" })
            i18n.setLanguage("en-US")
            compare(findChild(header, "popupDialogHeaderIcon").text, "◇", "the badge glyph is never translated")
            compare(findChild(header, "popupDialogHeaderTitle").text, "Release notes")
            compare(findChild(header, "popupDialogHeaderSubtitle").text, "Cancel")
            const close = findChild(header, "popupDialogHeaderClose")
            compare(close.text, "×")
            compare(close.variant, "danger")
            compare(close.effectiveToolTipText, "Close")
            compare(close.width, 40)
        }

        function test_headerClose() {
            const header = createTemporaryObject(headerComponent, root, { titleText: "版本说明", x: 10, y: 10 })
            const close = findChild(header, "popupDialogHeaderClose")
            spy.target = header
            spy.signalName = "closeRequested"
            mouseClick(close)
            compare(spy.count, 1)
            header.closeVisible = false
            compare(close.visible, false)
            mouseClick(header, close.x + close.width / 2, close.y + close.height / 2)
            compare(spy.count, 1, "a hidden close button emits nothing")
        }

        function test_longTitleKeepsCloseInBand() {
            const header = createTemporaryObject(headerComponent, root, {
                titleText: "这是一个非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常长的对话框标题", width: 360 })
            const title = findChild(header, "popupDialogHeaderTitle")
            const close = findChild(header, "popupDialogHeaderClose")
            tryVerify(() => title.truncated, eventWaitMs)
            const closeRight = close.mapToItem(header, close.width, 0).x
            verify(closeRight <= header.width - 10 + 0.5, "close button right edge " + closeRight)
            verify(close.mapToItem(header, 0, 0).x > title.mapToItem(header, title.width, 0).x)
        }

        // UiDialogFooter

        function xOf(item, footer) {
            return item.mapToItem(footer, 0, 0).x
        }

        function test_footerDefaults() {
            const footer = createTemporaryObject(footerComponent, root)
            compare(footer.implicitHeight, 58)
            compare(footer.padding, 11)
            compare(footer.spacing, 10)
            compare(footer.alignment, Qt.AlignRight)
            compare(footer.buttonLayout, DialogButtonBox.WinLayout)
            compare(footer.secondaryButton.variant, "ghost")
            compare(footer.primaryButton.variant, "primary")
            verify(footer.secondaryButton.compact && footer.primaryButton.compact)
            compare(findChild(footer.primaryButton, "uiButtonLabel").text, "确定")
            i18n.setLanguage("en-US")
            compare(findChild(footer.primaryButton, "uiButtonLabel").text, "OK")
            compare(findChild(footer.secondaryButton, "uiButtonLabel").text, "Cancel")
            footer.destructive = true
            compare(footer.primaryButton.variant, "danger")
        }

        function test_footerRolesAndOrder_data() {
            return [
                { tag: "auto close", autoClose: true, destructive: false,
                  primaryRole: DialogButtonBox.AcceptRole, secondaryRole: DialogButtonBox.RejectRole, primaryFirst: true },
                { tag: "auto close, destructive", autoClose: true, destructive: true,
                  primaryRole: DialogButtonBox.DestructiveRole, secondaryRole: DialogButtonBox.RejectRole, primaryFirst: true },
                { tag: "no auto close", autoClose: false, destructive: false,
                  primaryRole: DialogButtonBox.InvalidRole, secondaryRole: DialogButtonBox.InvalidRole, primaryFirst: false },
                { tag: "no auto close, destructive", autoClose: false, destructive: true,
                  primaryRole: DialogButtonBox.InvalidRole, secondaryRole: DialogButtonBox.InvalidRole, primaryFirst: false }
            ]
        }

        function test_footerRolesAndOrder(data) {
            const footer = createTemporaryObject(footerComponent, root, { autoClose: data.autoClose, destructive: data.destructive })
            compare(footer.primaryButton.DialogButtonBox.buttonRole, data.primaryRole)
            compare(footer.secondaryButton.DialogButtonBox.buttonRole, data.secondaryRole)
            waitForRendering(footer, eventWaitMs)
            const primaryX = xOf(footer.primaryButton, footer)
            const secondaryX = xOf(footer.secondaryButton, footer)
            compare(primaryX < secondaryX, data.primaryFirst, "primary at " + primaryX + ", secondary at " + secondaryX)
            // Both sit at the right end of the bar, 10 apart.
            const first = data.primaryFirst ? footer.primaryButton : footer.secondaryButton
            const second = data.primaryFirst ? footer.secondaryButton : footer.primaryButton
            verify(Math.abs(xOf(second, footer) + second.width - (footer.width - 11)) < 1)
            verify(Math.abs(xOf(second, footer) - (xOf(first, footer) + first.width + 10)) < 1)
        }

        function test_footerInDialog_data() {
            return [
                { tag: "accept", autoClose: true, destructive: false, click: "primary", accepted: 1, rejected: 0, closes: true },
                { tag: "reject", autoClose: true, destructive: false, click: "secondary", accepted: 0, rejected: 1, closes: true },
                // The destructive role closes without accepting; a dialog that acts
                // on such a confirmation accepts itself.
                { tag: "destructive closes without accepting", autoClose: true, destructive: true, click: "primary", accepted: 0, rejected: 0, closes: true },
                { tag: "destructive accepted by the dialog itself", autoClose: true, destructive: true, acceptOnPrimary: true, click: "primary", accepted: 1, rejected: 0, closes: true },
                { tag: "destructive: cancel rejects", autoClose: true, destructive: true, click: "secondary", accepted: 0, rejected: 1, closes: true },
                { tag: "no auto close: primary", autoClose: false, destructive: false, click: "primary", accepted: 0, rejected: 0, closes: false },
                { tag: "no auto close: secondary", autoClose: false, destructive: false, click: "secondary", accepted: 0, rejected: 0, closes: false },
                { tag: "no auto close: destructive", autoClose: false, destructive: true, click: "primary", accepted: 0, rejected: 0, closes: false }
            ]
        }

        function test_footerInDialog(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            dialog.bar.autoClose = data.autoClose
            dialog.bar.destructive = data.destructive
            dialog.acceptOnPrimary = data.acceptOnPrimary === true
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            const button = data.click === "primary" ? dialog.bar.primaryButton : dialog.bar.secondaryButton
            mouseClick(button)
            compare(dialog.primaryCount, data.click === "primary" ? 1 : 0, "the footer signal fires whatever the role")
            compare(dialog.secondaryCount, data.click === "secondary" ? 1 : 0)
            compare(dialog.acceptedCount, data.accepted)
            if (data.rejected !== undefined)
                compare(dialog.rejectedCount, data.rejected)
            if (data.closes === true)
                tryCompare(dialog, "visible", false, eventWaitMs)
            if (data.closes === false) {
                wait(50)
                compare(dialog.opened, true)
            }
            dialog.close()
        }

        function test_hiddenButtonTakesNoRoom_data() {
            return [
                { tag: "primary hidden", autoClose: true, hide: "primary" },
                { tag: "primary hidden, no auto close", autoClose: false, hide: "primary" },
                { tag: "secondary hidden", autoClose: true, hide: "secondary" },
                { tag: "secondary hidden, no auto close", autoClose: false, hide: "secondary" }
            ]
        }

        function test_hiddenButtonTakesNoRoom(data) {
            const footer = createTemporaryObject(footerComponent, root, {
                autoClose: data.autoClose, primaryVisible: data.hide !== "primary",
                secondaryVisible: data.hide !== "secondary", secondaryText: "关闭" })
            waitForRendering(footer, eventWaitMs)
            const shown = data.hide === "primary" ? footer.secondaryButton : footer.primaryButton
            const hidden = data.hide === "primary" ? footer.primaryButton : footer.secondaryButton
            compare(hidden.visible, false)
            verify(Math.abs(xOf(shown, footer) + shown.width - (footer.width - 11)) < 1,
                   "the shown button ends at " + (xOf(shown, footer) + shown.width))
        }

        function test_disabledButtonsEmitNothing() {
            const dialog = createTemporaryObject(dialogComponent, root)
            dialog.bar.primaryEnabled = false
            dialog.bar.secondaryEnabled = false
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            mouseClick(dialog.bar.primaryButton)
            mouseClick(dialog.bar.secondaryButton)
            compare(dialog.primaryCount, 0)
            compare(dialog.secondaryCount, 0)
            compare(dialog.acceptedCount, 0)
            compare(dialog.rejectedCount, 0)
            compare(dialog.visible, true)
            dialog.close()
        }

        // UiProgressBar

        function fillOf(bar) {
            return findChild(bar, "uiProgressBarFill")
        }

        function test_progressFill_data() {
            return [
                { tag: "percent range", props: { from: 0, to: 100, value: 50 }, share: 0.5 },
                { tag: "default range", props: { value: 0.5 }, share: 0.5 },
                { tag: "empty", props: { from: 0, to: 100, value: 0 }, share: 0 },
                { tag: "full", props: { from: 0, to: 100, value: 100 }, share: 1 },
                { tag: "beyond the range is clamped", props: { from: 0, to: 100, value: 140 }, share: 1 }
            ]
        }

        function test_progressFill(data) {
            const bar = createTemporaryObject(progressComponent, root, data.props)
            compare(bar.implicitHeight, 8)
            compare(bar.animationReady, true)
            // The first value is placed without animation.
            compare(fillOf(bar).width, bar.contentItem.width * data.share)
            compare(fillOf(bar).color, AppTheme.primary)
            compare(bar.background.radius, 4)
            verify(Qt.colorEqual(bar.background.color, AppTheme.field))
            verify(Qt.colorEqual(bar.background.border.color, AppTheme.border))
        }

        function test_progressChangesSlide() {
            const bar = createTemporaryObject(progressComponent, root, { from: 0, to: 100, value: 80 })
            const fill = fillOf(bar)
            const width = bar.contentItem.width
            compare(fill.width, width * 0.8)
            bar.value = 90
            verify(fill.width < width * 0.9, "a later change animates")
            tryCompare(fill, "width", width * 0.9, eventWaitMs)
            bar.width = 200
            verify(fill.width > 200 * 0.9, "a new width slides too")
            tryCompare(fill, "width", bar.contentItem.width * 0.9, eventWaitMs)
        }
    }
}
