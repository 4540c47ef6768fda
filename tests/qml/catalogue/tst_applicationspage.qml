import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// The applications page: its states follow the controller's catalogue
// members, its buttons enable and disable by entry and busy state, and each
// control makes one call or emits one signal.
Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: pageComponent
        LauncherApplicationsPage {
            width: root.width
            height: root.height
        }
    }

    SignalSpy { id: detailsSpy; signalName: "detailsRequested" }
    SignalSpy { id: uninstallSpy; signalName: "uninstallRequested" }
    SignalSpy { id: returnSpy; signalName: "returnToKestrafenRequested" }

    function entry(fields) {
        const base = { appId: "2", displayName: "电网调度实验室", englishName: "GridLab", version: "1.1.0",
                       localVersion: "", summary: "调度练习", fullDescription: "调度练习", updateNotes: "",
                       enabled: true, maintenance: false, current: false, installed: false,
                       updateAvailable: false, transferring: false, running: false, progress: 0,
                       categoryName: "应用", categoryTable: "application", categoryType: "应用",
                       initials: "电网", stateText: "未安装", actionText: "下载", actionEnabled: true }
        return Object.assign(base, fields || {})
    }

    function game(fields) {
        return entry(Object.assign({ displayName: "Kestrafen", englishName: "PowerKestrafen", current: true,
                                     installed: true, stateText: "当前应用", actionText: "返回Kestrafen" },
                                   fields || {}))
    }

    TestCase {
        name: "ApplicationsPage"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.setTranslations("en-US", { "当前分类暂无应用": "Nothing in this category",
                                                   "下载": "Download", "%1% · 请稍候": "%1% · please wait" })
            i18n.setLanguage("zh-CN")
            fakeHarness.clearRecords()
            detailsSpy.clear()
            uninstallSpy.clear()
            returnSpy.clear()
        }

        function openPage(state) {
            fakeHarness.setCatalogueState(state || {})
            const page = createTemporaryObject(pageComponent, root)
            detailsSpy.target = page
            uninstallSpy.target = page
            returnSpy.target = page
            const grid = named(page, "applicationsGrid")
            grid.forceLayout()
            wait(0)
            return page
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        function test_emptyStates_data() {
            return [
                { tag: "busy", busy: true, text: "正在同步应用目录…" },
                { tag: "idle", busy: false, text: "当前分类暂无应用" }
            ]
        }

        function test_emptyStates(data) {
            const page = openPage({ otherApplications: [], applicationsBusy: data.busy })
            const empty = named(page, "applicationsEmptyText")
            verify(empty.visible)
            compare(empty.text, data.text)
            compare(named(page, "applicationCount").text, "0 项")
        }

        function test_listHidesEmptyText() {
            const page = openPage({ otherApplications: [root.entry()] })
            verify(!named(page, "applicationsEmptyText").visible)
            compare(named(page, "applicationCount").text, "1 项")
        }

        function test_columns_data() {
            return [
                { tag: "1080", width: 1080, columns: 3 },
                { tag: "1079", width: 1079, columns: 2 },
                { tag: "680", width: 680, columns: 2 },
                { tag: "679", width: 679, columns: 1 }
            ]
        }

        function test_columns(data) {
            const page = openPage({})
            compare(page.columnCount(data.width), data.columns)
        }

        function test_cardButtons_data() {
            return [
                { tag: "not installed", fields: {}, busy: false,
                  uninstallVisible: false, primaryEnabled: true, glyph: "↓", text: "下载" },
                { tag: "installed", fields: { installed: true, stateText: "已安装", actionText: "启动" }, busy: false,
                  uninstallVisible: true, uninstallEnabled: true, primaryEnabled: true, glyph: "▶", text: "启动" },
                { tag: "installed while busy", fields: { installed: true, actionText: "启动" }, busy: true,
                  uninstallVisible: true, uninstallEnabled: false, primaryEnabled: false, glyph: "▶", text: "启动" },
                { tag: "running", fields: { installed: true, running: true, actionText: "正在运行", actionEnabled: false },
                  busy: false, uninstallVisible: true, uninstallEnabled: false, primaryEnabled: false, glyph: "▶",
                  text: "正在运行" },
                { tag: "transferring at 0", fields: { transferring: true, actionEnabled: false }, busy: true, progress: 0,
                  uninstallVisible: false, primaryEnabled: false, glyph: "↓", text: "0% · 请稍候", bar: false },
                { tag: "transferring at 42", fields: { transferring: true, actionEnabled: false }, busy: true, progress: 42,
                  uninstallVisible: false, primaryEnabled: false, glyph: "↓", text: "42% · 请稍候", bar: true },
                { tag: "transferring at 100", fields: { transferring: true, actionEnabled: false }, busy: true,
                  progress: 100, uninstallVisible: false, primaryEnabled: false, glyph: "↓", text: "100% · 请稍候",
                  bar: false },
                { tag: "maintenance", fields: { enabled: false, maintenance: true, stateText: "维护中",
                                               actionText: "维护中", actionEnabled: false },
                  busy: false, uninstallVisible: false, primaryEnabled: false, glyph: "↓", text: "维护中" }
            ]
        }

        function test_cardButtons(data) {
            const application = root.entry(data.fields)
            const page = openPage({ otherApplications: [application], applicationsBusy: data.busy,
                                    applicationProgress: data.progress || 0 })
            const uninstall = named(page, "applicationUninstallButton_GridLab")
            const primary = named(page, "applicationPrimaryButton_GridLab")
            compare(uninstall.visible, data.uninstallVisible)
            if (data.uninstallVisible)
                compare(uninstall.enabled, data.uninstallEnabled)
            compare(primary.enabled, data.primaryEnabled)
            compare(primary.iconText, data.glyph)
            compare(primary.text, data.text)
            verify(named(page, "applicationDetailsButton_GridLab").enabled, "details always enabled")
            if (data.bar !== undefined)
                compare(named(page, "applicationProgress").visible, data.bar)
        }

        function test_currentEntry_data() {
            return [
                { tag: "idle", busy: false, fields: {} },
                { tag: "busy", busy: true, fields: {} },
                { tag: "in maintenance", busy: false,
                  fields: { enabled: false, maintenance: true, stateText: "维护中", actionText: "维护中",
                            actionEnabled: false } }
            ]
        }

        function test_currentEntry(data) {
            const page = openPage({ otherApplications: [root.game(data.fields)], applicationsBusy: data.busy })
            const primary = named(page, "applicationPrimaryButton_PowerKestrafen")
            verify(!named(page, "applicationUninstallButton_PowerKestrafen").visible)
            verify(primary.enabled)
            compare(primary.iconText, "←")
            compare(primary.variant, "primary")
            compare(named(page, "applicationCard_PowerKestrafen").border.color, AppTheme.primary)
            if (data.fields.enabled === false)
                compare(named(page, "applicationState").color, AppTheme.danger)
            else
                compare(named(page, "applicationState").color, AppTheme.success)
            mouseClick(primary)
            compare(returnSpy.count, 1)
            compare(fakeHarness.launcherCalls().filter(c => c.indexOf("applicationPrimaryAction") === 0).length, 0,
                    "the game's card never reaches the controller")
        }

        function test_primaryCallsController() {
            const page = openPage({ otherApplications: [root.entry()] })
            mouseClick(named(page, "applicationPrimaryButton_GridLab"))
            compare(fakeHarness.launcherCalls(), ["applicationPrimaryAction:GridLab"])
        }

        function test_detailsAndUninstallEmitTheEntry() {
            const application = root.entry({ installed: true, actionText: "启动" })
            const page = openPage({ otherApplications: [application] })
            mouseClick(named(page, "applicationDetailsButton_GridLab"))
            compare(detailsSpy.count, 1)
            compare(detailsSpy.signalArguments[0][0].englishName, "GridLab")
            mouseClick(named(page, "applicationUninstallButton_GridLab"))
            compare(uninstallSpy.count, 1)
            compare(uninstallSpy.signalArguments[0][0].englishName, "GridLab")
            compare(fakeHarness.launcherCalls().filter(c => c.indexOf("uninstall") === 0).length, 0,
                    "removal goes through the dialog")
        }

        function test_filters_data() {
            return [
                { tag: "category active", active: "application", owned: "secondary", busy: false },
                { tag: "own view active", active: "__owned", owned: "primary", busy: false },
                { tag: "busy disables", active: "application", owned: "secondary", busy: true }
            ]
        }

        function test_filters(data) {
            const categories = [{ name: "案例", table: "projects", type: "案例" },
                                { name: "应用", table: "application", type: "应用" }]
            const page = openPage({ applicationCategories: categories, activeApplicationCategory: data.active,
                                    applicationsBusy: data.busy })
            const owned = named(page, "myApplicationsFilter")
            const projects = named(page, "applicationCategory_projects")
            const applications = named(page, "applicationCategory_application")
            compare(owned.variant, data.owned)
            compare(applications.active, data.active === "application")
            verify(!projects.active)
            compare(owned.enabled, !data.busy)
            compare(projects.enabled, !data.busy)
            compare(named(page, "applicationsRefreshButton").enabled, !data.busy)
            if (!data.busy) {
                mouseClick(projects)
                mouseClick(owned)
                mouseClick(named(page, "applicationsRefreshButton"))
                compare(fakeHarness.launcherCalls(), ["selectApplicationCategory:projects",
                                                      "selectApplicationCategory:__owned", "refreshApplications"])
            }
        }

        // Built-in category names translate and widen their buttons; a name the
        // platform set is shown as sent.
        function test_categoryNamesFitAndPlatformNamesShowAsSent() {
            fakeHarness.setTranslations("ru-RU", { "我的应用": "Мои приложения", "应用": "Приложения и инструменты",
                                                   "电网工具": "Инструменты энергосети" })
            fakeHarness.setCurrentLanguage("ru-RU")
            fakeHarness.bumpRevision()
            const page = openPage({ applicationCategories: [{ name: "应用", table: "application", type: "应用" },
                                                            { name: "电网工具", table: "tools", type: "电网工具" }] })
            const owned = named(page, "myApplicationsFilter")
            compare(findChild(owned, "uiButtonLabel").truncated, false)
            const builtIn = findChild(named(page, "applicationCategory_application"), "applicationCategoryCaption")
            compare(builtIn.text, "Приложения и инструменты")
            compare(builtIn.truncated, false)
            compare(findChild(named(page, "applicationCategory_tools"), "applicationCategoryCaption").text, "电网工具")
            fakeHarness.setCurrentLanguage("zh-CN")
            fakeHarness.bumpRevision()
        }

        function test_versionLineAndInitials_data() {
            return [
                { tag: "installed", fields: { localVersion: "1.0.2", version: "1.1.0", initials: "电网" },
                  line: "本地 v1.0.2  /  最新 v1.1.0", initials: "电网" },
                { tag: "not installed, no version", fields: { localVersion: "", version: "", initials: "abc" },
                  line: "本地 未安装  /  最新 v", initials: "AB" },
                { tag: "single letter", fields: { initials: "g" }, line: "本地 未安装  /  最新 v1.1.0", initials: "G" }
            ]
        }

        function test_versionLineAndInitials(data) {
            const page = openPage({ otherApplications: [root.entry(data.fields)] })
            compare(named(page, "applicationVersion").text, data.line)
            compare(named(page, "applicationInitials").text, data.initials)
        }

        function test_statusRow() {
            const page = openPage({ applicationsStatus: "已同步", applicationTransferText: "" })
            compare(named(page, "applicationsStatusText").text, "已同步")
            verify(!named(page, "applicationsTransferText").visible)
            fakeHarness.setCatalogueState({ applicationTransferText: "正在下载 GridLab" })
            verify(named(page, "applicationsTransferText").visible)
        }

        function test_translatesTexts() {
            const page = openPage({ otherApplications: [], applicationsBusy: false })
            i18n.setLanguage("en-US")
            compare(named(page, "applicationsEmptyText").text, "Nothing in this category")
            fakeHarness.setCatalogueState({ otherApplications: [root.entry({ transferring: true })],
                                            applicationsBusy: true, applicationProgress: 7 })
            named(page, "applicationsGrid").forceLayout()
            compare(named(page, "applicationPrimaryButton_GridLab").text, "7% · please wait")
        }
    }
}
