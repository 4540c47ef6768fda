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
            "true": "yes",
            "已下载 %1 / %2": "Downloaded %1 of %2",
            "%1 将替换 %2": "%2 will be replaced by %1",
            "%1 个群可加入": "%1 {%1|group|groups} to join"
        })
        // Stands in for a pack with three forms of a counted word.
        fakeHarness.setTranslations("ja-JP", { "开始游戏": "プレイ",
            "%1 个群可加入": "{%1|Доступна|Доступны|Доступно} %1 {%1|группа|группы|групп}" })
        fakeHarness.setTranslations("zh-CN", {})
        i18n.setLanguage("zh-CN")
        fakeHarness.clearRecords()
    }

    Text {
        id: boundText
        text: I18n.t("开始游戏")
    }

    property string boundValue: "3 MB"
    Text {
        id: boundTemplate
        text: I18n.tf("已下载 %1 / %2", testCase.boundValue, "9 MB")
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

    // A template is looked up once; its values are filled in afterwards, as
    // given, wherever the translation puts their markers.
    function test_templateFill_data() {
        return [
            { tag: "source language", language: "zh-CN", template: "已下载 %1 / %2", values: ["3 MB", "9 MB"],
              shown: "已下载 3 MB / 9 MB" },
            { tag: "translated", language: "en-US", template: "已下载 %1 / %2", values: ["3 MB", "9 MB"],
              shown: "Downloaded 3 MB of 9 MB" },
            { tag: "markers reordered", language: "en-US", template: "%1 将替换 %2", values: ["甲.zip", "乙.zip"],
              shown: "乙.zip will be replaced by 甲.zip" },
            { tag: "a value holding a marker stays as it is", language: "en-US", template: "已下载 %1 / %2",
              values: ["%2", "9 MB"], shown: "Downloaded %2 of 9 MB" },
            { tag: "replacement patterns in a value", language: "zh-CN", template: "已下载 %1 / %2",
              values: ["$&", "$1$$"], shown: "已下载 $& / $1$$" },
            { tag: "a missing value keeps its marker", language: "en-US", template: "已下载 %1 / %2",
              values: ["3 MB"], shown: "Downloaded 3 MB of %2" },
            { tag: "absent values show empty", language: "zh-CN", template: "已下载 %1 / %2",
              values: [undefined, null], shown: "已下载  / " },
            { tag: "numbers", language: "zh-CN", template: "已下载 %1 / %2", values: [0, 12.5],
              shown: "已下载 0 / 12.5" },
            { tag: "one counted", language: "en-US", template: "%1 个群可加入", values: [1],
              shown: "1 group to join" },
            { tag: "none counted", language: "en-US", template: "%1 个群可加入", values: [0],
              shown: "0 groups to join" },
            { tag: "a count as text", language: "en-US", template: "%1 个群可加入", values: ["1"],
              shown: "1 group to join" },
            { tag: "no count given", language: "en-US", template: "%1 个群可加入", values: [],
              shown: "%1 {%1|group|groups} to join" },
            { tag: "three forms: 1", language: "ja-JP", template: "%1 个群可加入", values: [1],
              shown: "Доступна 1 группа" },
            { tag: "three forms: 22", language: "ja-JP", template: "%1 个群可加入", values: [22],
              shown: "Доступны 22 группы" },
            { tag: "three forms: 12", language: "ja-JP", template: "%1 个群可加入", values: [12],
              shown: "Доступно 12 групп" },
            { tag: "a source text without forms", language: "zh-CN", template: "%1 个群可加入", values: [1],
              shown: "1 个群可加入" }
        ]
    }

    function test_templateFill(data) {
        verify(i18n.setLanguage(data.language))
        fakeHarness.clearRecords()
        const shown = I18n.tf.apply(I18n, [data.template].concat(data.values))
        compare(shown, data.shown)
        compare(fakeHarness.lookups(), [data.template], "only the template is looked up, never a value")
    }

    function test_boundTemplateFollowsLanguageAndValues() {
        compare(boundTemplate.text, "已下载 3 MB / 9 MB")
        verify(i18n.setLanguage("en-US"))
        compare(boundTemplate.text, "Downloaded 3 MB of 9 MB")
        testCase.boundValue = "4 MB"
        compare(boundTemplate.text, "Downloaded 4 MB of 9 MB")
        verify(i18n.setLanguage("zh-CN"))
        compare(boundTemplate.text, "已下载 4 MB / 9 MB")
        testCase.boundValue = "3 MB"
    }
}
