import QtQuick
import QtTest
import "../../../qml/home/HomeContent.js" as HomeContent
import "../../../qml/home/RankingText.js" as RankingText

// The platform's home content laid over the built-in defaults, the list
// filter, the group lookup and the debt rank titles.
TestCase {
    name: "HomeContent"

    function test_heroOverlay_data() {
        return [
            { tag: "no content", home: undefined, field: "title", expected: "Kestrafen" },
            { tag: "no hero", home: { cards: {} }, field: "eyebrow", expected: "KESTRAFEN" },
            { tag: "only title sent keeps the rest", home: { hero: { title: "新标题" } }, field: "subtitle",
              expected: "建设 · 运营 · 掌控未来能源" },
            { tag: "title sent", home: { hero: { title: "新标题" } }, field: "title", expected: "新标题" },
            { tag: "empty title wins", home: { hero: { title: "" } }, field: "title", expected: "" },
            { tag: "null title wins", home: { hero: { title: null } }, field: "title", expected: null },
            { tag: "hero as text", home: { hero: "broken" }, field: "title", expected: "Kestrafen" },
            { tag: "hero as number", home: { hero: 7 }, field: "title", expected: "Kestrafen" },
            { tag: "hero as list", home: { hero: ["a"] }, field: "title", expected: "Kestrafen" },
            { tag: "null content", home: null, field: "imageUrl", expected: "" }
        ]
    }

    function test_heroOverlay(data) {
        compare(HomeContent.hero(data.home)[data.field], data.expected)
    }

    function test_heroDefaults() {
        const hero = HomeContent.hero({})
        compare(hero.summary, "在有限的土地上搭建设施、接好线路，把电送到城市。\n智造电力帝国，成就能源Kestrafen。")
        compare(hero.tags, ["策略模拟", "沙盒建设", "管理运营", "多人支持"])
        compare(hero.buttons.length, 1)
        compare(hero.buttons[0].id, "node-editor")
        compare(hero.buttons[0].title, "电网节点")
        compare(hero.buttons[0].actionType, "node_editor")
        compare(hero.buttons[0].enabled, true)
    }

    function test_listsReplaceWhole() {
        compare(HomeContent.hero({ hero: { buttons: [] } }).buttons.length, 0, "an empty list stays empty")
        compare(HomeContent.hero({ hero: { tags: ["一"] } }).tags, ["一"])
        compare(HomeContent.card({ cards: { game_features: { chapters: [] } } }, "game_features").chapters.length, 0)
    }

    function test_defaultsAreFreshEachCall() {
        const first = HomeContent.hero(undefined)
        first.tags.push("改动")
        first.title = "改动"
        const second = HomeContent.hero(undefined)
        compare(second.tags.length, 4)
        compare(second.title, "Kestrafen")
        const card = HomeContent.card({}, "community")
        card.items.length = 0
        compare(HomeContent.card({}, "community").items.length, 3)
    }

    function test_cardDefaults_data() {
        return [
            { tag: "game_features", key: "game_features", title: "游戏特色", label: "了解更多", type: "detail" },
            { tag: "tutorial", key: "tutorial", title: "战役与教程", label: "开始学习", type: "detail" },
            { tag: "cloud_progress", key: "cloud_progress", title: "云端进度", label: undefined, type: "player" },
            { tag: "community", key: "community", title: "社区与扩展", label: "社区关卡", type: "community" },
            { tag: "unknown key", key: "news", title: undefined, label: undefined, type: undefined }
        ]
    }

    function test_cardDefaults(data) {
        const card = HomeContent.card(null, data.key)
        compare(card.title, data.title)
        compare(card.actionLabel, data.label)
        compare(card.topActionType, data.type)
        if (data.type !== undefined)
            compare(card.topActionUrl, "")
    }

    function test_communityDefaultLinks() {
        const items = HomeContent.card({}, "community").items
        compare(items.map(item => item.id), ["workshop", "levels", "dlc"])
        const paths = ["/kestrafen-mod-dlc/", "/calderwick-community/", "/powerkestrafen-dlc/"]
        for (let i = 0; i < items.length; ++i) {
            compare(items[i].actionType, "external")
            verify(/^https:\/\/[^/]+\//.test(items[i].actionUrl), items[i].actionUrl)
            verify(items[i].actionUrl.endsWith(paths[i]), items[i].actionUrl)
            compare(items[i].enabled, true)
            compare(items[i].imageUrl, "")
        }
    }

    function test_cardOverlay() {
        const home = { cards: { tutorial: { title: "教程", summary: null, extra: 5 }, game_features: "text" } }
        const tutorial = HomeContent.card(home, "tutorial")
        compare(tutorial.title, "教程")
        compare(tutorial.summary, null)
        compare(tutorial.actionLabel, "开始学习")
        compare(tutorial.extra, 5, "fields only the platform has are added")
        compare(HomeContent.card(home, "game_features").title, "游戏特色", "a card that is not an object keeps the defaults")
        compare(HomeContent.card({ cards: { news: { title: "公告" } } }, "news").title, "公告")
    }

    function test_merge() {
        const list = [1, 2]
        const defaults = { a: 1, b: "x", list: list }
        const saved = { b: "", c: false, d: 0 }
        const merged = HomeContent.merge(defaults, saved)
        compare(merged.a, 1)
        compare(merged.b, "")
        compare(merged.c, false)
        compare(merged.d, 0)
        verify(merged.list === list, "values are taken over, not copied")
        compare(Object.keys(defaults).length, 3, "the defaults are not changed")
        verify(merged !== defaults)
        compare(HomeContent.merge(defaults, "text").b, "x")
        compare(HomeContent.merge(defaults, null).b, "x")
        compare(HomeContent.merge(defaults, 12).a, 1)
        compare(HomeContent.merge(defaults, { a: null }).a, null)
    }

    function test_enabledItems_data() {
        const a = { id: "a" }
        return [
            { tag: "missing enabled keeps", items: [a], ids: ["a"] },
            { tag: "false drops", items: [{ id: "a", enabled: false }, { id: "b" }], ids: ["b"] },
            { tag: "0, null and text keep", items: [{ id: "a", enabled: 0 }, { id: "b", enabled: null }, { id: "c", enabled: "false" }],
              ids: ["a", "b", "c"] },
            { tag: "falsy items drop", items: [null, undefined, { id: "x" }], ids: ["x"] },
            { tag: "array-like", items: { length: 2, 0: { id: "p" }, 1: { id: "q", enabled: false } }, ids: ["p"] },
            { tag: "not a list", items: { id: "z" }, ids: [] },
            { tag: "null", items: null, ids: [] },
            { tag: "number", items: 3, ids: [] }
        ]
    }

    function test_enabledItems(data) {
        const result = HomeContent.enabledItems(data.items)
        verify(Array.isArray(result))
        compare(result.map(item => item.id), data.ids)
    }

    function test_groups_data() {
        return [
            { tag: "qq absent gives fallback", home: {}, platform: "qq", ids: ["builtin"] },
            { tag: "wechat absent gives fallback", home: { communityGroups: [{ id: "q" }] }, platform: "wechat", ids: ["builtin"] },
            { tag: "qq present", home: { communityGroups: [{ id: "q" }, { id: "r", enabled: false }] }, platform: "qq", ids: ["q"] },
            { tag: "wechat present", home: { wechatGroups: [{ id: "w" }] }, platform: "wechat", ids: ["w"] },
            { tag: "empty list stays empty", home: { communityGroups: [] }, platform: "qq", ids: [] },
            { tag: "null stays empty", home: { communityGroups: null }, platform: "qq", ids: [] },
            { tag: "all disabled stays empty", home: { wechatGroups: [{ id: "w", enabled: false }] }, platform: "wechat", ids: [] },
            { tag: "other platform reads QQ", home: { communityGroups: [{ id: "q" }] }, platform: "discord", ids: ["q"] },
            { tag: "no content", home: null, platform: "qq", ids: ["builtin"] }
        ]
    }

    function test_groups(data) {
        const fallback = [{ id: "builtin" }]
        compare(HomeContent.groups(data.home, data.platform, fallback).map(group => group.id), data.ids)
    }

    function test_debtTitle_data() {
        return [
            { tag: "zh-CN", item: { rank: 1, titleZh: "首富负债王", titleEn: "Debt King" }, language: "zh-CN", expected: "首富负债王" },
            { tag: "zh-TW", item: { rank: 2, titleZh: "首富负债王", titleEn: "Debt King" }, language: "zh-TW", expected: "首富负债王" },
            { tag: "en-US", item: { rank: 3, titleZh: "首富负债王", titleEn: "Debt King" }, language: "en-US", expected: "Debt King" },
            { tag: "mn-CN is not Chinese", item: { rank: 3, titleZh: "甲", titleEn: "A" }, language: "mn-CN", expected: "A" },
            { tag: "only English everywhere", item: { rank: 3, titleEn: "Debt King" }, language: "zh-CN", expected: "Debt King" },
            { tag: "only Chinese everywhere", item: { rank: 4, titleZh: "甲" }, language: "ru-RU", expected: "甲" },
            { tag: "rank 10", item: { rank: 10, titleZh: "甲" }, language: "zh-CN", expected: "甲" },
            { tag: "rank 11", item: { rank: 11, titleZh: "甲", titleEn: "A" }, language: "zh-CN", expected: "" },
            { tag: "rank 0", item: { rank: 0, titleZh: "甲" }, language: "zh-CN", expected: "" },
            { tag: "rank as text", item: { rank: "2", titleZh: "甲" }, language: "zh-CN", expected: "甲" },
            { tag: "no titles", item: { rank: 1 }, language: "zh-CN", expected: "" },
            { tag: "missing item", item: undefined, language: "zh-CN", expected: "" },
            { tag: "missing language", item: { rank: 1, titleZh: "甲", titleEn: "A" }, language: undefined, expected: "A" }
        ]
    }

    function test_debtTitle(data) {
        compare(RankingText.debtTitle(data.item, data.language), data.expected)
    }
}
