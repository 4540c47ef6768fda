import QtQuick
import QtQuick.Controls
import QtTest
import KestrafenLauncher

// A language switch while signed in reaches what is already open: dialog
// titles, the messages a dialog or a page holds, and the controller's texts.
// Names that players and creators chose are shown as they are and never
// handed to the lookup.
Item {
    id: root
    width: 1400
    height: 900

    Component {
        id: nameDialogComponent
        PlayerNameDialog { hostWindow: root }
    }
    Component {
        id: recruitmentComponent
        LauncherRecruitmentPage { width: root.width; height: root.height }
    }
    Component {
        id: contributionComponent
        QuizContributionDialog {}
    }
    Component {
        id: workshopComponent
        LauncherWorkshopPage { width: root.width; height: root.height }
    }
    Component {
        id: homeComponent
        LauncherHomePage { width: root.width; height: root.height }
    }

    TestCase {
        name: "LanguageSwitch"
        when: windowShown

        function init() {
            fakeHarness.resetLauncher()
            fakeHarness.resetLauncherValues()
            i18n.setLanguage("zh-CN")
            fakeHarness.setTranslations("en-US", {
                "修改玩家名字": "Change player name",
                "请输入与当前玩家名字不同的 2–20 位新名字": "Enter a new name of 2–20 characters",
                "改名申请已提交": "Name change submitted",
                "应聘已提交，等待单位审核": "Application sent",
                "已提交，等待管理员审核。": "Submitted for review.",
                "作者：%1": "Author: %1",
                // Keys that a name happens to contain or equal: a name must
                // never be looked up, so none of these may show.
                "标准": "Standard",
                "标准变电站设备包": "Standard substation pack",
                "北辰": "North Star",
                "赵霖": "Zhao Lin"
            })
            fakeHarness.clearRecords()
        }

        function named(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no object named " + name)
            return found
        }

        function test_openDialogTitleAndMessageFollowTheLanguage() {
            fakeHarness.setLauncherState({ loggedIn: true, displayName: "赵霖", playerNameFirstChangeAvailable: true,
                                           playerNameStatus: "" })
            const dialog = createTemporaryObject(nameDialogComponent, root)
            dialog.showDialog(false)
            tryVerify(function() { return dialog.opened }, eventWaitMs)
            const title = named(dialog, "popupDialogHeaderTitle")
            compare(title.text, "修改玩家名字")
            // A refused submission leaves its message in the open dialog.
            dialog.submit()
            const feedback = named(dialog, "playerNameFeedbackText")
            compare(feedback.text, "请输入与当前玩家名字不同的 2–20 位新名字")

            verify(i18n.setLanguage("en-US"))
            compare(title.text, "Change player name")
            compare(feedback.text, "Enter a new name of 2–20 characters")
            // The player's own name, shown beside a translated label, stays.
            verify(named(dialog, "playerNameCurrent").text.indexOf("赵霖") >= 0)

            fakeHarness.setLauncherState({ playerNameStatus: "改名申请已提交" })
            dialog.completionMessage = ""
            compare(feedback.text, "Name change submitted")

            verify(i18n.setLanguage("zh-CN"))
            compare(title.text, "修改玩家名字")
            compare(feedback.text, "改名申请已提交")
        }

        function test_openToastFollowsTheLanguage() {
            fakeHarness.setRecruitmentState({ catalog: {} })
            const page = createTemporaryObject(recruitmentComponent, root)
            waitForRendering(page, eventWaitMs)
            fakeHarness.emitRecruitmentNotice("应聘已提交，等待单位审核", false)
            const toast = named(page, "recruitmentToastText")
            compare(toast.text, "应聘已提交，等待单位审核")
            verify(i18n.setLanguage("en-US"))
            compare(toast.text, "Application sent")
        }

        function test_contributionMessageFollowsTheLanguage() {
            fakeHarness.setLauncherState({ loggedIn: true, userId: "7", quizContributionReady: true,
                                           quizContributionCatalog: { enabled: true, banks: [], types: [],
                                                                      difficulties: [], limits: {} } })
            const dialog = createTemporaryObject(contributionComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true, eventWaitMs)
            fakeHarness.emitQuizContributionSaved({ id: 9 })
            const status = named(dialog, "contributionStatusText")
            compare(status.text, "已提交，等待管理员审核。")
            verify(i18n.setLanguage("en-US"))
            compare(status.text, "Submitted for review.")
        }

        function test_modNamesAndAuthorsAreShownAsSent() {
            fakeHarness.setLauncherState({ workshopItems: [{
                id: 1, displayName: "标准变电站设备包", summary: "标准", author: "北辰", thumbnail: "",
                version: "1.0.0", installed: false, hasUpdate: false, isFree: true, priceGold: 0, downloadCount: 0,
                rating: 0, updatedAt: "", installedAt: "", localFolder: "", localVersion: "", primaryText: "下载并安装" }] })
            const page = createTemporaryObject(workshopComponent, root)
            waitForRendering(page, eventWaitMs)
            verify(i18n.setLanguage("en-US"))
            fakeHarness.clearRecords()
            fakeHarness.bumpRevision()
            compare(named(page, "modTitle").text, "标准变电站设备包")
            compare(named(page, "modAuthor").text, "Author: 北辰")
            const asked = fakeHarness.lookups()
            for (const name of ["标准变电站设备包", "北辰", "标准"])
                verify(asked.indexOf(name) < 0, name + " was looked up")
        }

        function test_playerNameOnTheHomePageIsShownAsSent() {
            fakeHarness.setLauncherValue("loggedIn", true)
            fakeHarness.setLauncherValue("userId", "1024")
            fakeHarness.setLauncherValue("displayName", "赵霖")
            const page = createTemporaryObject(homeComponent, root)
            waitForRendering(page, eventWaitMs)
            verify(i18n.setLanguage("en-US"))
            fakeHarness.clearRecords()
            fakeHarness.bumpRevision()
            compare(named(page, "homeAccountName").text, "赵霖")
            verify(fakeHarness.lookups().indexOf("赵霖") < 0)
        }
    }
}
