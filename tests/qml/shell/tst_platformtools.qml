import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

Item {
    id: root
    width: 400
    height: 300

    Component {
        id: toolsComponent
        PlatformTools {}
    }

    TestCase {
        id: testCase
        name: "PlatformTools"
        when: windowShown

        property var tools: null

        function init() {
            fakeHarness.clearRecords()
            i18n.setLanguage("zh-CN")
            fakeHarness.setSession({ loggedIn: false, statusText: "请从 Steam 游戏主菜单打开创作工具。" })
            fakeHarness.setCreatorAccess(false, "")
        }

        function cleanup() {
            if (tools)
                tools.close()
            tools = null
            AppTheme.themeId = "grid"
            AppTheme.fontScalePercent = 100
        }

        function openTools() {
            tools = createTemporaryObject(toolsComponent, root)
            verify(tools !== null)
            tryCompare(tools, "visible", true, eventWaitMs)
            waitForRendering(tools.contentItem, eventWaitMs)
            return tools
        }

        function part(name) {
            const item = findChild(tools.contentItem, name)
            verify(item !== null, name + " exists")
            return item
        }

        function page() {
            return findChild(tools.contentItem, "launcherCreatorPage")
        }

        function test_window() {
            openTools()
            compare(tools.title, "Kestrafen · 独立创作工具")
            compare(tools.width, 1280)
            compare(tools.height, 840)
            compare(tools.minimumWidth, 900)
            compare(tools.minimumHeight, 640)
            verify(Qt.colorEqual(tools.color, AppTheme.background))
            compare(part("platformToolsTitle").text, "Kestrafen创作工具")
            compare(part("platformToolsTitle").font.pixelSize, AppTheme.fs(22))
        }

        // Which of the permission note, the creator page and the filler shows,
        // and which buttons are live, for the session and creator states.
        function test_states_data() {
            return [
                { tag: "not signed in", session: { loggedIn: false }, studio: false,
                  note: false, page: false, refresh: false, apply: false },
                { tag: "not signed in, studio flag left over", session: { loggedIn: false }, studio: true,
                  note: false, page: false, refresh: false, apply: false },
                { tag: "signed in, no studio", session: { loggedIn: true }, studio: false,
                  note: true, page: false, refresh: true, apply: true },
                { tag: "signed in, busy", session: { loggedIn: true, busy: true }, studio: false,
                  note: true, page: false, refresh: false, apply: true },
                { tag: "signed in with studio", session: { loggedIn: true }, studio: true,
                  note: false, page: true, refresh: true, apply: true }
            ]
        }

        function test_states(data) {
            openTools()
            fakeHarness.setSession(data.session)
            fakeHarness.setCreatorAccess(data.studio, "")
            waitForRendering(tools.contentItem, eventWaitMs)
            compare(part("platformToolsPermissionNote").visible, data.note)
            compare(page().visible, data.page)
            compare(part("platformToolsFiller").visible, !data.page)
            compare(part("platformToolsRefreshButton").enabled, data.refresh)
            compare(part("platformToolsApplyButton").enabled, data.apply)
            compare(part("platformToolsCloseButton").enabled, true)
            // The bottom note stays at the bottom whatever shows above it.
            const note = part("platformToolsBottomNote")
            compare(Math.round(note.mapToItem(tools.contentItem, 0, note.height).y), tools.height - 18)
            if (data.page) {
                verify(page().height > 300, "the page takes the free height")
                compare(page().width, tools.width - 36)
            }
        }

        function test_statusLine() {
            fakeHarness.setTranslations("en-US", {
                "请从 Steam 游戏主菜单打开创作工具。": "translated status",
                "连接已失效，请回 Steam 游戏重新打开创作工具。": "translated error"
            })
            i18n.setLanguage("en-US")
            openTools()
            const status = part("platformToolsStatus")
            compare(status.text, "translated status", "the controller's text goes through the lookup")
            verify(Qt.colorEqual(status.color, AppTheme.textSecondary))

            fakeHarness.setSession({ loggedIn: false, statusText: "创作身份未连接",
                                     errorText: "连接已失效，请回 Steam 游戏重新打开创作工具。" })
            compare(status.text, "translated error", "the error hides the status")
            verify(Qt.colorEqual(status.color, AppTheme.danger))

            fakeHarness.setSession({ loggedIn: false, statusText: "创作身份未连接" })
            compare(status.text, "创作身份未连接")
            verify(Qt.colorEqual(status.color, AppTheme.textSecondary))
            compare(status.textFormat, Text.PlainText)
        }

        function test_permissionNote_data() {
            return [
                { tag: "controller status", status: "未认证创作者 — 上传 Mod 需先申请创作者",
                  text: "未认证创作者 — 上传 Mod 需先申请创作者" },
                { tag: "empty status", status: "", text: "创作者权限由官网审核；Steam 正式版不会自动授予发布资格。" }
            ]
        }

        function test_permissionNote(data) {
            openTools()
            fakeHarness.setSession({ loggedIn: true, statusText: "已连接 Steam 创作身份，正在核实创作者权限…" })
            fakeHarness.setCreatorAccess(false, data.status)
            const note = part("platformToolsPermissionNote")
            compare(note.visible, true)
            compare(note.text, data.text)
            compare(note.textFormat, Text.PlainText)
        }

        function test_buttons() {
            openTools()
            fakeHarness.setSession({ loggedIn: true })
            waitForRendering(tools.contentItem, eventWaitMs)
            const dialog = findChild(tools, "creatorApplicationDialog")
            verify(dialog !== null)

            mouseClick(part("platformToolsRefreshButton"))
            compare(fakeHarness.launcherCalls(), ["refreshCreatorAccess"])

            mouseClick(part("platformToolsApplyButton"))
            compare(fakeHarness.launcherCalls(), ["refreshCreatorAccess", "applyWorkshopCreator"])
            wait(50)
            compare(dialog.visible, false, "the button itself opens nothing")

            // The controller asks for the dialog when it accepts the request.
            fakeHarness.requestCreatorApplication()
            tryCompare(dialog, "opened", true, eventWaitMs)
            compare(dialog.hostWindow, tools)
            dialog.close()
            tryCompare(dialog, "visible", false, eventWaitMs)

            // Disabled buttons call nothing.
            fakeHarness.setSession({ loggedIn: false })
            fakeHarness.clearRecords()
            mouseClick(part("platformToolsRefreshButton"))
            mouseClick(part("platformToolsApplyButton"))
            compare(fakeHarness.launcherCalls(), [])

            mouseClick(part("platformToolsCloseButton"))
            tryCompare(tools, "visible", false, eventWaitMs)
        }

        function test_appearanceTakenOnceAtStart() {
            launcher.setTheme("phase")
            launcher.setFontScalePercent(115)
            openTools()
            compare(AppTheme.themeId, "phase")
            compare(AppTheme.fontScalePercent, 115)
            launcher.setTheme("graphite")
            launcher.setFontScalePercent(130)
            compare(AppTheme.themeId, "phase", "later changes are not followed")
            compare(AppTheme.fontScalePercent, 115)
            launcher.setTheme("grid")
            launcher.setFontScalePercent(100)
        }
    }
}
