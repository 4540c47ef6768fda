import QtQuick
import QtTest
import KestrafenLauncher

TestCase {
    id: testCase
    name: "I18n"

    function init() {
        fakeHarness.setTranslations("en-US", {
            "开始游戏": "Play",
            "设置": "Settings",
            "130": "one-thirty",
            "true": "yes"
        })
        fakeHarness.setTranslations("ja-JP", { "开始游戏": "プレイ" })
        fakeHarness.setTranslations("zh-CN", {})
        i18n.setLanguage("zh-CN")
        fakeHarness.clearRecords()
    }

    Text {
        id: boundText
        text: I18n.t("开始游戏")
    }

    function test_boundTextFollowsLanguageChange() {
        compare(boundText.text, "开始游戏")
        verify(i18n.setLanguage("en-US"))
        compare(boundText.text, "Play")
        verify(i18n.setLanguage("ja-JP"))
        compare(boundText.text, "プレイ")
    }

    // A pack reload raises the revision without a language change; bound
    // texts must follow it too.
    function test_newRevisionReevaluatesWithoutLanguageChange() {
        fakeHarness.setCurrentLanguage("en-US")
        compare(boundText.text, "开始游戏", "no revision yet, so nothing re-evaluated")
        fakeHarness.bumpRevision()
        compare(boundText.text, "Play")
        fakeHarness.setTranslations("en-US", { "开始游戏": "Start" })
        fakeHarness.bumpRevision()
        compare(boundText.text, "Start")
    }

    function test_textAssignedOnceKeepsItsLanguage() {
        const holder = createTemporaryQmlObject("import QtQuick; Text {}", testCase)
        holder.text = I18n.t("设置")
        i18n.setLanguage("en-US")
        compare(holder.text, "设置")
        compare(boundText.text, "Play")
    }

    function test_sourceConversion_data() {
        return [
            { tag: "undefined", source: undefined, asked: "" },
            { tag: "null", source: null, asked: "" },
            { tag: "number", source: 130, asked: "130" },
            { tag: "bool", source: true, asked: "true" },
            { tag: "untrimmed text", source: "  开始游戏 ", asked: "  开始游戏 " },
            { tag: "placeholder text", source: "已设置为 %1", asked: "已设置为 %1" }
        ]
    }

    function test_sourceConversion(data) {
        fakeHarness.clearRecords()
        I18n.t(data.source)
        compare(fakeHarness.lookups(), [data.asked])
    }

    function test_resultComesBackUnchanged() {
        i18n.setLanguage("en-US")
        compare(I18n.t(130), "one-thirty")
        compare(I18n.t(true), "yes")
        compare(I18n.t(undefined), "")
        compare(I18n.t("  开始游戏 "), "  开始游戏 ", "t neither trims nor falls back on its own")
        compare(I18n.t("未知文本"), "未知文本")
    }
}
