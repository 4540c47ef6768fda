.pragma library

// Rank titles of the debt board: only the first ten places carry one, and a
// title in the other language is better than none.
function debtTitle(item, language) {
    if (!item)
        return ""
    var rank = Number(item.rank)
    if (!(rank >= 1 && rank <= 10))
        return ""
    var chinese = String(language === undefined || language === null ? "" : language).indexOf("zh") === 0
    var zh = textOf(item.titleZh)
    var en = textOf(item.titleEn)
    var preferred = chinese ? zh : en
    return preferred.length > 0 ? preferred : (chinese ? en : zh)
}

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}
