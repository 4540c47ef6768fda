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

    function test_failedSwitchLeavesTheBinding() {
        const before = label.counter.evaluations
        launcher.setLanguage("qq-QQ")
        compare(launcher.errorText, "未找到语言包：qq-QQ")
        compare(label.counter.evaluations, before)
        compare(label.text, "下载并安装")
    }
}
