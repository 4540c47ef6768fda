import QtQuick
import QtTest
import KestrafenLauncher

TestCase {
    name: "I18nBinding"

    // A translated text as the interface writes it: I18n.t reads
    // i18n.revision, so a new language re-evaluates the binding.
    QtObject {
        id: label
        // A plain JS object: counting in it announces nothing, so the count
        // never feeds back into the binding.
        readonly property var counter: ({ evaluations: 0 })
        property string text: {
            counter.evaluations += 1
            return I18n.t("下载并安装")
        }
    }

    function cleanup() {
        launcher.setLanguage("zh-CN")
    }

    function test_bindingFollowsSetLanguage() {
        compare(i18n.language, "zh-CN")
        compare(label.text, "下载并安装")
        const before = label.counter.evaluations

        launcher.setLanguage("en-US")
        compare(launcher.language, "en-US")
        // The pack and its overlay together give the English text.
        compare(label.text, "Download and Install")
        compare(label.counter.evaluations, before + 1)
        compare(launcher.statusText, "界面语言已切换为 English")

        launcher.setLanguage("zh-CN")
        compare(label.text, "下载并安装")
    }

    function test_reapplyingTheLanguageReevaluates() {
        launcher.setLanguage("en-US")
        const before = label.counter.evaluations
        const revision = i18n.revision

        launcher.setLanguage("en-US")
        compare(i18n.revision, revision + 1)
        compare(label.counter.evaluations, before + 1)
        compare(label.text, "Download and Install")
    }

    // A text the server may send is translated only where it is the
    // launcher's own text, filled in or not; anything else stays as sent.
    function test_builtInTranslatesOnlyTheLaunchersOwnTexts() {
        launcher.setLanguage("ru-RU")
        const own = ["下载桌面版", "下载 v%1", "更新至 v%1"]
        compare(I18n.builtIn("下载桌面版", own), I18n.t("下载桌面版"))
        verify(I18n.builtIn("下载桌面版", own) !== "下载桌面版")
        // Filled in: the value passes through, even one that looks like a source text.
        compare(I18n.builtIn("下载 v2.3.1", own), I18n.tf("下载 v%1", "2.3.1"))
        compare(I18n.builtIn("更新至 v下载 (%2) $1.*", own), I18n.tf("更新至 v%1", "下载 (%2) $1.*"))
        verify(I18n.builtIn("下载 v2.3.1", own).indexOf("2.3.1") >= 0)
        verify(I18n.builtIn("下载 v2.3.1", own).indexOf("下载") < 0)
        // A name the platform chose, holding words the packs know, stays whole.
        compare(I18n.builtIn("标准变电站设备包", own), "标准变电站设备包")
        compare(I18n.builtIn("下载桌面版 Pro", own), "下载桌面版 Pro")
        compare(I18n.builtIn("下载 v", own), "下载 v")
        compare(I18n.builtIn("", own), "")
        compare(I18n.builtIn(undefined, own), "")
    }

    function test_failedSwitchLeavesTheBinding() {
        const before = label.counter.evaluations
        launcher.setLanguage("qq-QQ")
        compare(launcher.errorText, "未找到语言包：qq-QQ")
        compare(label.counter.evaluations, before)
        compare(label.text, "下载并安装")
    }
}
