import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// Text the platform sent reaches the screen as sent, in every language: the
// real window on the fake controller, translated by the shipped packs through
// the real lookup, shows each platform text byte for byte, and none of them
// is ever handed to the lookup. Each text holds words the packs know, which a
// lookup would replace inside the sentence.
Item {
    id: root
    width: 200
    height: 200

    // A sentence from the platform with known words in it; the tag keeps each
    // one apart.
    function sent(tag) {
        return tag + "：问题反馈与启动器更新内容，城市运营商可与电力公司签约"
    }

    MainWindowCase {
        id: testCase
        name: "PlatformTexts"

        property var window: null

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.clearRecords()
            fakeHarness.useShippedLanguagePacks(true)
            window = createMain({ loggedIn: true })
            sizeWindow(window, 1280, 900)
        }

        function cleanup() {
            i18n.setLanguage("zh-CN")
            fakeHarness.useShippedLanguagePacks(false)
            window = null
        }

        // Every text drawn by a visible text item of the window or its overlay.
        function drawnTexts() {
            const texts = []
            const walk = item => {
                if (!item || !item.visible || item.opacity <= 0)
                    return
                if (item instanceof Text || item instanceof TextEdit)
                    texts.push(String(item.text))
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            // The window's root holds the content and the popups' overlay.
            walk(window.contentItem.parent)
            return texts
        }

        // Each sent text is drawn whole somewhere, and none reached the lookup.
        function verifyShownAsSent(texts, screen) {
            waitForRendering(window.contentItem, eventWaitMs)
            for (const text of texts) {
                // Lists make their rows at the next polish.
                tryVerify(() => drawnTexts().some(shown => shown.indexOf(text) >= 0), eventWaitMs,
                          screen + ": \"" + text + "\" is not shown as sent; shown: " + drawnTexts().filter(
                              shown => shown.indexOf("问题") >= 0).join(" | "))
                compare(fakeHarness.lookups().filter(source => source.indexOf(text) >= 0), [],
                        screen + ": the lookup was asked for a platform text")
            }
        }

        function test_shownAsSentInEveryLanguage_data() {
            return [
                { tag: "en-US", language: "en-US" },
                { tag: "ru-RU", language: "ru-RU" }
            ]
        }

        function test_shownAsSentInEveryLanguage(data) {
            verify(i18n.setLanguage(data.language))

            // The home page's hero.
            fakeHarness.setLauncherValue("gameDashboard", { homeContent: { hero: {
                title: root.sent("主标题"), subtitle: root.sent("副标题"), summary: root.sent("简介") } } })
            named(window, "launcherShell").selectPage(0)
            verifyShownAsSent([root.sent("主标题"), root.sent("副标题"), root.sent("简介")], "home")

            // The workshop page and a mod's details.
            const mod = { id: 5, displayName: root.sent("模组名"), summary: root.sent("模组简介"),
                          author: root.sent("作者名"), thumbnail: "", version: "1.0.0", installed: false,
                          hasUpdate: false, isFree: true, priceGold: 0, downloadCount: 3, rating: 0,
                          updatedAt: "2025-01-01", installedAt: "", localFolder: "", localVersion: "",
                          primaryText: "下载并安装" }
            fakeHarness.setLauncherState({ workshopItems: [mod] })
            window.runHomeAction("workshop", "")
            const workshop = named(window, "launcherWorkshopPage")
            tryVerify(() => workshop.visible, eventWaitMs)
            verifyShownAsSent([mod.displayName, mod.summary, mod.author], "workshop page")
            workshop.showModDetails(mod)
            tryVerify(() => workshop.modDetailsDialog.opened, eventWaitMs)
            verifyShownAsSent([mod.displayName, mod.summary, mod.author], "mod details")
            workshop.modDetailsDialog.close()
            tryVerify(() => !workshop.modDetailsDialog.visible, eventWaitMs)

            // The Lumvex page, both tabs.
            fakeHarness.setLauncherState({
                lumvexLocalApplications: [{ name: root.sent("本地应用名"), path: "/data/abdata/A", category: root.sent("本地分类"),
                                            version: "1.0", sizeText: "1.0 MB", stateText: "可以启动", thumbnail: "",
                                            hasUpdate: false, needsRepair: false, resourceId: 0 }],
                lumvexCloudResources: [{ id: 7, assetName: root.sent("云资源名"), categoryPath: root.sent("云分类"),
                                         version: "1.2", description: root.sent("云资源说明"), thumbnail: "",
                                         priceText: "免费", sizeText: "2.0 KB", actionText: "下载" }] })
            window.runHomeAction("lumvex", "")
            const lumvex = named(window, "lumvexPage")
            tryVerify(() => lumvex.visible, eventWaitMs)
            verifyShownAsSent([root.sent("本地应用名"), root.sent("本地分类")], "Lumvex local tab")
            lumvex.activeTab = 1
            verifyShownAsSent([root.sent("云资源名"), root.sent("云分类"), root.sent("云资源说明")], "Lumvex cloud tab")

            // The store.
            fakeHarness.setDlcState({ items: [{ id: 11, title: root.sent("扩展包名"), description: root.sent("扩展包说明"),
                                                covers: [], priceGold: 300, priceMinor: 0, owned: false, version: "1.2.0",
                                                localVersion: "", manifestHash: "abc", packId: "pack" }] })
            window.runHomeAction("dlc", "")
            const store = named(window, "launcherDlcPage")
            tryVerify(() => store.visible, eventWaitMs)
            verifyShownAsSent([root.sent("扩展包名")], "store")

            // The game's version history and one version's notes.
            fakeHarness.setVersions([{ version: "1.8.2", title: root.sent("版本标题"), time: "2025-02-11",
                                       description: root.sent("版本说明") }])
            const history = window.dialogNamed("versionHistoryDialog")
            history.open()
            tryVerify(() => history.opened, eventWaitMs)
            verifyShownAsSent([root.sent("版本标题"), root.sent("版本说明")], "version history")
            history.versionSelected(launcher.versions[0])
            const detail = window.dialogNamed("versionDetailDialog")
            tryVerify(() => detail.opened, eventWaitMs)
            verifyShownAsSent([root.sent("版本标题"), root.sent("版本说明")], "version details")
            detail.close()
            history.close()

            // The launcher update's title and notes.
            window.launcherUpdatePromptShown = true
            fakeHarness.setLauncherState({ launcherUpdateAvailable: true, launcherLatestVersion: "3.4.0",
                                           launcherUpdateTitle: root.sent("启动器更新标题"),
                                           launcherUpdateDescription: root.sent("启动器更新说明") })
            const update = window.dialogNamed("launcherUpdateDialog")
            update.open()
            tryVerify(() => update.opened, eventWaitMs)
            verifyShownAsSent([root.sent("启动器更新标题"), root.sent("启动器更新说明")], "launcher update")
            update.close()

            // The feedback centre's boards and the platform's messages.
            fakeHarness.setLauncherState({
                feedbackConfigReady: true,
                feedbackConfig: { defaultBoard: "bug", titleMax: 0, forumUrl: "", boards: [
                    { key: "bug", label: root.sent("板块名"), available: true, url: "", message: root.sent("板块提示") }] },
                gameDashboard: { messageSummary: { items: [
                    { id: 1, title: root.sent("消息标题"), body: root.sent("消息正文"), updatedAt: "06-01", isUnread: false }] } } })
            const centre = window.dialogNamed("feedbackCenterDialog")
            centre.open()
            tryVerify(() => centre.opened, eventWaitMs)
            centre.selectTab(2)
            verifyShownAsSent([root.sent("板块名"), root.sent("板块提示")], "feedback form")
            centre.selectTab(1)
            verifyShownAsSent([root.sent("消息标题"), root.sent("消息正文")], "platform messages")
            centre.close()
        }
    }
}
