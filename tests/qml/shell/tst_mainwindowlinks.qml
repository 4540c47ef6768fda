import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// Every way the main window opens a dialog from a page, the side bar, the
// footer or another dialog, followed as the player follows it: the real
// window on the fake controller, a click on the card or button, and then
// the one dialog that must be open, showing the record that was clicked.
Item {
    id: root
    width: 200
    height: 200

    // Two catalogue entries, so a link that hands over the wrong one shows.
    function application(fields) {
        return Object.assign({ appId: "2", displayName: "电网调度实验室", englishName: "GridLab", version: "1.1.0",
                               localVersion: "1.0.0", summary: "调度练习", fullDescription: "调度练习",
                               updateNotes: "", enabled: true, maintenance: false, current: false,
                               installed: true, updateAvailable: false, transferring: false, running: false,
                               progress: 0, categoryName: "应用", categoryTable: "application",
                               categoryType: "应用", initials: "电网", stateText: "已安装",
                               actionText: "启动", actionEnabled: true }, fields)
    }

    readonly property var catalogue: [
        application({ appId: "2", displayName: "电网调度实验室", englishName: "GridLab" }),
        application({ appId: "5", displayName: "变电站巡检", englishName: "Patrol", initials: "巡检" }),
        application({ appId: "1", displayName: "Kestrafen", englishName: "PowerKestrafen", current: true,
                      stateText: "当前应用", actionText: "返回Kestrafen" })
    ]

    // Home content with one shortcut and one community entry for each home
    // action that opens a dialog or a page.
    readonly property var dashboard: ({
        homeContent: {
            hero: { buttons: [
                { id: "settings", title: "设置", actionType: "settings", actionUrl: "", enabled: true },
                { id: "messages", title: "消息", actionType: "messages", actionUrl: "", enabled: true },
                { id: "maps", title: "地图", actionType: "maps", actionUrl: "", enabled: true },
                { id: "player", title: "玩家", actionType: "player", actionUrl: "", enabled: true }
            ] },
            cards: {
                community: { items: [
                    { id: "shop", title: "创意工坊", actionType: "workshop", actionUrl: "", enabled: true },
                    { id: "apps", title: "其他应用", actionType: "applications", actionUrl: "", enabled: true }
                ] },
                tutorial: { items: [
                    { id: "t-1", title: "第一课", summary: "接线", enabled: true },
                    { id: "t-2", title: "第二课", summary: "潮流", enabled: true }
                ] }
            }
        }
    })

    MainWindowCase {
        name: "MainWindowLinks"

        // Scrolls every view around the item so the item is on screen.
        function bringIntoView(item) {
            for (let at = item.parent; at; at = at.parent) {
                if (at.contentY === undefined || at.contentItem === undefined || at.flickableDirection === undefined)
                    continue
                const top = item.mapToItem(at.contentItem, 0, 0).y
                at.contentY = Math.max(0, Math.min(top - 10, at.contentHeight - at.height))
            }
            wait(30)
        }

        // The item the player clicks: by name in the window, or in a dialog
        // the window made.
        function target(window, step) {
            // Items a repeater made are found among the visual children; a
            // dialog's buttons may sit in its header or footer.
            const dialog = step.within ? named(window, step.within) : null
            const scopes = dialog ? [dialog.contentItem, dialog.header, dialog.footer] : [window.contentItem]
            let found = null
            tryVerify(function() {
                for (const scope of scopes) {
                    found = scope ? findChild(scope, step.name) : null
                    if (found !== null && found.visible)
                        return true
                }
                return false
            }, eventWaitMs, step.name + " is not shown")
            return found
        }

        function click(window, step) {
            if (step.open) {
                window.dialogNamed(step.open).open()
                tryVerify(function() { return named(window, step.open).opened }, eventWaitMs, step.open)
                return
            }
            const item = target(window, step)
            bringIntoView(item)
            // A card reacts to a tap anywhere on it: its edge holds nothing else.
            if (step.edge)
                mouseClick(item, 4, item.height / 2)
            else
                mouseClick(item)
        }

        function shownDialogs(window) {
            return Object.keys(window.madeDialogs).filter(function(name) {
                return window.madeDialogs[name].visible
            }).sort()
        }

        function valueAt(object, path) {
            let value = object
            for (const key of path)
                value = value === undefined || value === null ? undefined : value[key]
            return value
        }

        function test_link_data() {
            const home = { loggedIn: true, testerRewardsEnabled: true, gameDashboard: root.dashboard }
            const apps = { loggedIn: true }
            return [
                // --- Home page
                { tag: "home account tile to the player centre", state: home,
                  steps: [{ name: "homeAccountTile0" }], dialog: "playerProfileDialog" },
                { tag: "home messages tile to the feedback centre's replies", state: home,
                  steps: [{ name: "homeAccountTile2" }], dialog: "feedbackCenterDialog",
                  record: ["activeTab"], value: 0 },
                { tag: "home cloud tile to the player centre", state: home,
                  steps: [{ name: "homeAccountTile3" }], dialog: "playerProfileDialog" },
                { tag: "home tutorial card to its content", state: home,
                  steps: [{ name: "homeTutorialCard", edge: true }], dialog: "gameContentDialog",
                  record: ["contentKey"], value: "tutorial" },
                { tag: "home features card to its content", state: home,
                  steps: [{ name: "homeGameFeaturesCard", edge: true }], dialog: "gameContentDialog",
                  record: ["contentKey"], value: "game_features" },
                { tag: "home testers card to the testers", state: home,
                  steps: [{ name: "playerTestersCard", edge: true }], dialog: "playerTestersDialog" },
                { tag: "home debt card to the debt rankings", state: home,
                  steps: [{ name: "homeDebtCard", edge: true }], dialog: "debtRankingsDialog" },
                { tag: "home settings shortcut to the settings", state: home,
                  steps: [{ name: "homeShortcut_settings" }], dialog: "accountSettingsDialog" },
                { tag: "home messages shortcut to the feedback centre's replies", state: home,
                  steps: [{ name: "homeShortcut_messages" }], dialog: "feedbackCenterDialog",
                  record: ["activeTab"], value: 0 },
                { tag: "home maps shortcut to the terrain maps", state: home,
                  steps: [{ name: "homeShortcut_maps" }], dialog: "terrainMapsDialog",
                  calls: ["refreshTerrainMaps"] },
                { tag: "home player shortcut to the player centre", state: home,
                  steps: [{ name: "homeShortcut_player" }], dialog: "playerProfileDialog" },
                { tag: "home community entry to the workshop page", state: home,
                  steps: [{ name: "homeCommunity_shop" }], page: 2 },
                { tag: "home community entry to the applications page", state: home,
                  steps: [{ name: "homeCommunity_apps" }], page: 4 },
                { tag: "tutorial card to the second tutorial", state: home,
                  steps: [{ name: "homeTutorialCard", edge: true },
                          { name: "gameContentTutorial_1", within: "gameContentDialog", edge: true }],
                  dialog: "tutorialContentDialog", record: ["tutorialData", "id"], value: "t-2" },

                // --- Side bar
                { tag: "side bar player entry to the player centre", state: home,
                  steps: [{ name: "playerNav" }], dialog: "playerProfileDialog" },
                { tag: "side bar feedback entry to a new submission", state: home,
                  steps: [{ name: "feedbackNav" }], dialog: "feedbackCenterDialog",
                  record: ["activeTab"], value: 2 },
                { tag: "side bar settings entry to the settings", state: home,
                  steps: [{ name: "settingsNav" }], dialog: "accountSettingsDialog" },

                // --- Footer
                { tag: "footer testers button to the testers", state: home,
                  steps: [{ name: "playerTestersFooterButton" }], dialog: "playerTestersDialog" },
                { tag: "footer version history button to the history", state: home,
                  steps: [{ name: "footerVersionHistoryButton" }], dialog: "versionHistoryDialog" },

                // --- Applications page and the catalogue dialogs
                { tag: "applications page details", state: apps, catalogue: root.catalogue, from: 4,
                  steps: [{ name: "applicationDetailsButton_Patrol" }], dialog: "applicationDetailsDialog",
                  record: ["application", "appId"], value: "5" },
                { tag: "applications page uninstall", state: apps, catalogue: root.catalogue, from: 4,
                  steps: [{ name: "applicationUninstallButton_Patrol" }], dialog: "applicationUninstallDialog",
                  record: ["application", "appId"], value: "5" },
                { tag: "applications page details then uninstall", state: apps, catalogue: root.catalogue, from: 4,
                  steps: [{ name: "applicationDetailsButton_GridLab" },
                          { name: "applicationDetailsUninstall", within: "applicationDetailsDialog" }],
                  dialog: "applicationUninstallDialog", record: ["application", "appId"], value: "2" },
                { tag: "applications page back to Kestrafen", state: apps, catalogue: root.catalogue, from: 4,
                  steps: [{ name: "applicationPrimaryButton_PowerKestrafen" }], page: 0 },
                { tag: "other applications details", state: apps, catalogue: root.catalogue,
                  steps: [{ open: "otherAppsDialog" }, { name: "otherAppsDetails_Patrol", within: "otherAppsDialog" }],
                  dialog: "applicationDetailsDialog", alsoShown: ["otherAppsDialog"],
                  record: ["application", "appId"], value: "5" },
                { tag: "other applications uninstall", state: apps, catalogue: root.catalogue,
                  steps: [{ open: "otherAppsDialog" }, { name: "otherAppsUninstall_GridLab", within: "otherAppsDialog" }],
                  dialog: "applicationUninstallDialog", alsoShown: ["otherAppsDialog"],
                  record: ["application", "appId"], value: "2" },

                // --- Player centre
                { tag: "player centre name button to the name dialog", state: home,
                  steps: [{ name: "playerNav" }, { name: "playerNameChangeButton", within: "playerProfileDialog" }],
                  dialog: "playerNameDialog", alsoShown: ["playerProfileDialog"], record: ["promptedAutomatically"],
                  value: false },
                { tag: "player centre maps button to the terrain maps", state: home,
                  steps: [{ name: "playerNav" }, { name: "playerMapsButton", within: "playerProfileDialog" }],
                  dialog: "terrainMapsDialog", alsoShown: ["playerProfileDialog"], calls: ["refreshTerrainMaps"] },
                { tag: "player centre debt card to the debt rankings", state: home,
                  steps: [{ name: "playerNav" }, { name: "playerDebtCard", within: "playerProfileDialog" }],
                  dialog: "debtRankingsDialog", alsoShown: ["playerProfileDialog"] },
                { tag: "player centre voucher card to the revenue wallet", state: home,
                  steps: [{ name: "playerNav" }, { name: "revenueVoucherCard", within: "playerProfileDialog" }],
                  dialog: "revenueWalletDialog", alsoShown: ["playerProfileDialog"] },
                { tag: "player centre environment button to the system requirements", state: home,
                  steps: [{ name: "playerNav" }, { name: "playerEnvironmentButton", within: "playerProfileDialog" }],
                  dialog: "systemRequirementsDialog", alsoShown: ["playerProfileDialog"] },
                { tag: "player centre reset button to the data reset", state: home,
                  steps: [{ name: "playerNav" }, { name: "playerDataResetButton", within: "playerProfileDialog" }],
                  dialog: "playerDataResetDialog", alsoShown: ["playerProfileDialog"] }
            ]
        }

        function test_link(data) {
            if (data.catalogue !== undefined)
                fakeHarness.setCatalogueState({ otherApplications: data.catalogue })
            const window = settled(createMain(data.state))
            sizeWindow(window, 1600, 1000)
            if (data.from !== undefined)
                named(window, "launcherShell").selectPage(data.from)
            compare(shownDialogs(window), [], "nothing is open before the click")
            for (let i = 0; i < data.steps.length; ++i) {
                // What the link itself asks of the controller, not what the page
                // or the dialog before it asked for.
                if (i === data.steps.length - 1)
                    fakeHarness.clearRecords()
                click(window, data.steps[i])
            }
            if (data.dialog !== undefined) {
                const dialog = named(window, data.dialog)
                tryVerify(function() { return dialog.opened }, eventWaitMs, data.dialog + " did not open")
                compare(shownDialogs(window), [data.dialog].concat(data.alsoShown || []).sort())
                if (data.record !== undefined)
                    compare(valueAt(dialog, data.record), data.value, data.record.join("."))
            } else {
                compare(shownDialogs(window), [])
            }
            if (data.page !== undefined)
                compare(window.currentPage, data.page)
            if (data.calls !== undefined)
                compare(fakeHarness.launcherCalls().filter(function(call) { return data.calls.indexOf(call) >= 0 }),
                        data.calls)
        }

        // The launcher update button offers the update it knows of.
        function test_updateButtonOpensTheUpdateOffer() {
            const window = settled(createMain({ loggedIn: true }))
            sizeWindow(window, 1600, 1000)
            // The window offers a known update by itself once; that offer was put off.
            window.launcherUpdatePromptShown = true
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0" })
            mouseClick(named(window, "footerLauncherUpdateButton"))
            const offer = named(window, "launcherUpdateDialog")
            tryVerify(function() { return offer.opened }, eventWaitMs)
            compare(shownDialogs(window), ["launcherUpdateDialog"])
        }
    }
}
