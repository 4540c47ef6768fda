.pragma library

// The platform configures the home page's content inside the launcher
// dashboard; every field has a built-in default here. A field the platform
// sends wins even when it is empty; a field it leaves out keeps the default.
// The functions read no QML context: callers pass the content in.

// The maker's platform host (the build's default origin) for the built-in
// community links; the platform replaces them with its own when it sends any.
var platformHost = "https://platform.ostrel.cn"

function heroDefaults() {
    return {
        eyebrow: "KESTRAFEN",
        title: "Kestrafen",
        subtitle: "建设 · 运营 · 掌控未来能源",
        summary: "在有限的土地上搭建设施、接好线路，把电送到城市。\n智造电力帝国，成就能源Kestrafen。",
        imageUrl: "",
        tags: ["策略模拟", "沙盒建设", "管理运营", "多人支持"],
        buttons: [{ id: "node-editor", title: "电网节点", actionType: "node_editor", actionUrl: "", enabled: true }]
    }
}

// The launcher's own names of the pages a home action opens. A button the
// platform labels with exactly that name shows it in the player's language;
// any other label is the platform's own and is shown as sent.
function pageName(actionType) {
    const names = { workshop: "创意工坊", levels: "社区关卡", dlc: "DLC 商城", lumvex: "Lumvex 应用",
                    applications: "其他应用", quiz: "知识挑战" }
    return names[actionType] || ""
}

function communityLink(id, title, summary, path) {
    return { id: id, title: title, summary: summary, imageUrl: "", actionType: "external",
             actionUrl: platformHost + path, enabled: true }
}

// Built afresh on every call so that no caller can change a later default.
function cardDefaults(key) {
    switch (key) {
    case "game_features":
        return {
            title: "游戏特色", actionLabel: "了解更多", topActionType: "detail", topActionUrl: "", imageUrl: "",
            chapters: ["真实电力拓扑与潮流计算模拟", "从新手到电网总工的完整战役", "跨设备云端进度与安全存档",
                       "创意工坊、社区关卡与居民供电市场", "设备维护、天气和负荷波动系统"]
        }
    case "tutorial":
        return {
            title: "战役与教程", actionLabel: "开始学习", topActionType: "detail", topActionUrl: "",
            summary: "从基础教学到进阶策略，逐步掌握电网建设与运营的核心技巧。", imageUrl: ""
        }
    case "cloud_progress":
        return { title: "云端进度", topActionType: "player", topActionUrl: "" }
    case "community":
        return {
            title: "社区与扩展", actionLabel: "社区关卡", topActionType: "community", topActionUrl: "", imageUrl: "",
            items: [communityLink("workshop", "MOD 创意工坊", "发现、购买和安装玩家 MOD", "/kestrafen-mod-dlc/"),
                    communityLink("levels", "社区关卡", "浏览和体验玩家创作的关卡", "/calderwick-community/"),
                    communityLink("dlc", "DLC 商城", "官方扩展内容与我的 DLC", "/powerkestrafen-dlc/")]
        }
    }
    return {}
}

function isObject(value) {
    // Lists count: the platform's object was replaced by whatever it sent.
    return !!value && typeof value === "object"
}

function ownKeys(value) {
    return Object.keys(value)
}

// One level deep: values are taken over unchanged, never copied.
function merge(defaults, saved) {
    var result = {}
    var keys
    var i
    if (isObject(defaults)) {
        keys = ownKeys(defaults)
        for (i = 0; i < keys.length; ++i)
            result[keys[i]] = defaults[keys[i]]
    }
    if (isObject(saved)) {
        keys = ownKeys(saved)
        for (i = 0; i < keys.length; ++i)
            result[keys[i]] = saved[keys[i]]
    }
    return result
}

function hero(home) {
    var content = home ? home : {}
    return merge(heroDefaults(), content.hero)
}

function card(home, key) {
    var content = home ? home : {}
    var cards = content.cards ? content.cards : {}
    return merge(cardDefaults(key), cards[key])
}

// Controller lists arrive as array-like values; the result is a true array.
// Only the boolean false hides an item.
function enabledItems(items) {
    var result = []
    if (!items || typeof items.length !== "number")
        return result
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (item && item.enabled !== false)
            result.push(item)
    }
    return result
}

// A platform list that is present wins even when empty or null; only a
// missing list brings the page's fallback back.
function groups(home, platform, fallback) {
    var content = home ? home : {}
    var key = platform === "wechat" ? "wechatGroups" : "communityGroups"
    if (Object.prototype.hasOwnProperty.call(content, key))
        return enabledItems(content[key])
    return fallback
}
