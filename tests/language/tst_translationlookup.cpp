/*
 * Checks how TranslationLookup turns a source text into its translation, and how
 * looksLikePathOrUrl judges the start of a text. The data-driven lookup tests fill a new lookup
 * with rebuild() and compare what text() returns. Their rows fix an order of precedence: an entry
 * for the whole text first, then a key with placeholders that fits the whole text, then paths and
 * addresses go back unchanged, and last come known phrases inside the text. A text that no step
 * covers comes back as it went in.
 */
#include "services/translationlookup.h"

#include <QTest>

using Table = QHash<QString, QString>;
// The alias is needed because the comma in QHash<QString, QString> would split the macro's
// argument. The declaration lets a whole table travel in a test column.
Q_DECLARE_METATYPE(Table)

class TranslationLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void exactEntries_data();
    void exactEntries();
    void placeholderRecovery_data();
    void placeholderRecovery();
    void pathsAndAddressesPassThrough_data();
    void pathsAndAddressesPassThrough();
    void looksLikePathOrUrlTable_data();
    void looksLikePathOrUrlTable();
    void fragments_data();
    void fragments();
    void emptyTableReturnsSource();
    void rebuildReplacesEverything();
};

void TranslationLookupTest::exactEntries_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // 稍后 has a null translation, one key starts with a blank, 是 is a single character and the last
    // key is empty. Several rows depend on these odd entries, so keep them when the table grows.
    const Table table{
        {QStringLiteral("设置"), QStringLiteral("Settings")},
        {QStringLiteral("稍后"), QString()},
        {QStringLiteral(" 反馈"), QStringLiteral("Feedback (padded)")},
        {QStringLiteral("是"), QStringLiteral("Yes")},
        {QString(), QStringLiteral("never")},
    };
    QTest::newRow("hit") << table << QStringLiteral("设置") << QStringLiteral("Settings");
    QTest::newRow("empty translation counts as absent") << table << QStringLiteral("稍后") << QStringLiteral("稍后");
    QTest::newRow("keys are not trimmed") << table << QStringLiteral(" 反馈") << QStringLiteral("Feedback (padded)");
    // With the trailing blank the text is no key, so the whole-text step misses. The phrase 设置
    // inside it is then replaced and the blank stays.
    QTest::newRow("untrimmed source misses, fragment keeps blank") << table << QStringLiteral("设置 ")
                                                                   << QStringLiteral("Settings ");
    QTest::newRow("single character only as whole text") << table << QStringLiteral("是") << QStringLiteral("Yes");
    QTest::newRow("single character never a fragment") << table << QStringLiteral("是的") << QStringLiteral("是的");
    // This row needs its own table. In the shared one 设置 is a key, so after the miss on "steam"
    // the phrase step would return "steam Settings".
    QTest::newRow("case-sensitive") << Table{{QStringLiteral("Steam 设置"), QStringLiteral("Steam settings")}}
                                    << QStringLiteral("steam 设置") << QStringLiteral("steam 设置");
    // The table has an entry with an empty key, and its text must not come back for an empty
    // source.
    QTest::newRow("empty source") << table << QString() << QString();
}

void TranslationLookupTest::exactEntries()
{
    QFETCH(Table, table);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    TranslationLookup lookup;
    lookup.rebuild(table);
    QCOMPARE(lookup.text(source), expected);
}

// Rows for texts whose placeholders are already filled in, so the values have to be found again
// and put into the translation. All rows share one table: a new key can change which key wins in
// an existing row.
void TranslationLookupTest::placeholderRecovery_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    const Table table{
        {QStringLiteral("%1 下载失败：%2"), QStringLiteral("%1 download failed: %2")},
        {QStringLiteral("%1 失败"), QStringLiteral("%1 failed")},
        {QStringLiteral("已向 %1 转出 %2 经营电网券"),
         QStringLiteral("%2 operating power grid coupons have been transferred to %1")},
        {QStringLiteral("%1 对 %1"), QStringLiteral("%1 versus %1")},
        {QStringLiteral("第 %1 项，共 %10 项"), QStringLiteral("item %1 of %10")},
        {QStringLiteral("%1 已隐藏"), QString()},
        {QStringLiteral("启动器更新 %1%"), QStringLiteral("Launcher update %1%")},
        {QStringLiteral("比例 %0"), QStringLiteral("ratio %0")},
        {QStringLiteral("版本 %01"), QStringLiteral("version %01")},
        {QStringLiteral("价格 $%1 (含税)"), QStringLiteral("price $%1 (tax incl.)")},
        {QStringLiteral("仅 %1"), QStringLiteral("only %1, not %3")},
        {QStringLiteral("%1 个群可加入"), QStringLiteral("%1 {%1|group|groups} to join")},
        {QStringLiteral("已加载 %1 张地图"), QStringLiteral("Загружено: %1 {%1|карта|карты|карт}")},
        {QStringLiteral("%1 收到 %2 条"), QStringLiteral("{%2|One|Many} for %1")},
        {QStringLiteral("已同步 %1 个分类 · %2：共 %3 项"), QStringLiteral("%1 categories · %2: %3 items")},
        {QStringLiteral("已同步 %1 个分类 · 应用：共 %2 项"), QStringLiteral("%1 categories · Applications: %2 items")},
    };

    QTest::newRow("two placeholders") << table << QStringLiteral("Lumvex 下载失败：连接超时")
                                      << QStringLiteral("Lumvex download failed: 连接超时");
    // %1 is "alice" and %2 is "30". The translation names %2 first, so filling by order of
    // appearance would swap the name and the amount.
    QTest::newRow("numbers decide places, not positions")
        << table << QStringLiteral("已向 alice 转出 30 经营电网券")
        << QStringLiteral("30 operating power grid coupons have been transferred to alice");
    // "%1 失败" fits this text too. It would capture everything before the last blank and give "游戏
    // 下载失败：网络 failed".
    QTest::newRow("longer pattern wins") << table << QStringLiteral("游戏 下载失败：网络 失败")
                                         << QStringLiteral("游戏 download failed: 网络 失败");
    QTest::newRow("one counted") << table << QStringLiteral("1 个群可加入") << QStringLiteral("1 group to join");
    QTest::newRow("none counted") << table << QStringLiteral("0 个群可加入") << QStringLiteral("0 groups to join");
    // With two forms the last digit plays no part: 1,001 ends in 1 and still takes "groups".
    QTest::newRow("many counted") << table << QStringLiteral("1,001 个群可加入")
                                  << QStringLiteral("1,001 groups to join");
    QTest::newRow("a fraction counted") << table << QStringLiteral("1.5 个群可加入")
                                        << QStringLiteral("1.5 groups to join");
    // 多 cannot be read as a number, so there is no count to choose by.
    QTest::newRow("no number takes the last form") << table << QStringLiteral("多 个群可加入")
                                                   << QStringLiteral("多 groups to join");
    // Three forms follow the Russian plural rule. 21 ends in 1 without being 11 and takes the
    // first form, 3 takes the second, and 11 and 13 take the third in spite of their last digits.
    QTest::newRow("three forms: 21") << table << QStringLiteral("已加载 21 张地图") << QStringLiteral("Загружено: 21 карта");
    QTest::newRow("three forms: 11") << table << QStringLiteral("已加载 11 张地图") << QStringLiteral("Загружено: 11 карт");
    QTest::newRow("three forms: 3") << table << QStringLiteral("已加载 3 张地图") << QStringLiteral("Загружено: 3 карты");
    QTest::newRow("three forms: 13") << table << QStringLiteral("已加载 13 张地图") << QStringLiteral("Загружено: 13 карт");
    // The form list names %2, which is 1 here. Counting by %1 would find no number in 甲 and choose
    // "Many".
    QTest::newRow("the count is the named place") << table << QStringLiteral("甲 收到 1 条") << QStringLiteral("One for 甲");
    // Two keys fit: one spells out 应用, the other has %2 in that place. Both have the same number
    // of characters, so key length alone cannot decide; the one with more fixed text has to win.
    // The other would give "3 categories · 应用: 5 items".
    QTest::newRow("a named word beats its placeholder") << table << QStringLiteral("已同步 3 个分类 · 应用：共 5 项")
                                                        << QStringLiteral("3 categories · Applications: 5 items");
    QTest::newRow("the placeholder takes other words") << table << QStringLiteral("已同步 3 个分类 · 案例：共 5 项")
                                                       << QStringLiteral("3 categories · 案例: 5 items");
    QTest::newRow("shorter pattern when only it matches") << table << QStringLiteral("安装 失败")
                                                          << QStringLiteral("安装 failed");
    QTest::newRow("repeated placeholder takes first capture") << table << QStringLiteral("甲 对 乙")
                                                              << QStringLiteral("甲 versus 甲");
    // The key ends in %10. Read as %1 followed by a zero it would ask for a text such as "共 90 项",
    // and a plain 9 would not match.
    QTest::newRow("ten is not one followed by zero") << table << QStringLiteral("第 3 项，共 9 项")
                                                     << QStringLiteral("item 3 of 9");
    // %1 captures "a%2b", which looks like a placeholder itself. Values already put in must not be
    // searched again, or the result would be "axb download failed: x".
    QTest::newRow("captured percent text is not re-filled") << table << QStringLiteral("a%2b 下载失败：x")
                                                            << QStringLiteral("a%2b download failed: x");
    // Here an empty translation counts and wipes the text, unlike in exactEntries, where an empty
    // translation of a whole-text key is treated as absent.
    QTest::newRow("empty template empties the text") << table << QStringLiteral("广告 已隐藏") << QString();
    QTest::newRow("literal percent after placeholder") << table << QStringLiteral("启动器更新 42%")
                                                       << QStringLiteral("Launcher update 42%");
    QTest::newRow("exact key beats its own pattern") << table << QStringLiteral("启动器更新 %1%")
                                                     << QStringLiteral("Launcher update %1%");
    // Placeholder numbers start at 1 and have no leading zero. %0 and %01 are ordinary characters
    // of their keys, and these two texts do not contain them.
    QTest::newRow("%0 is plain text") << table << QStringLiteral("比例 5") << QStringLiteral("比例 5");
    QTest::newRow("leading zero is plain text") << table << QStringLiteral("版本 3") << QStringLiteral("版本 3");
    QTest::newRow("regex characters are literal") << table << QStringLiteral("价格 $12 (含税)")
                                                  << QStringLiteral("price $12 (tax incl.)");
    QTest::newRow("regex characters must match literally") << table << QStringLiteral("价格 x12 X含税)")
                                                           << QStringLiteral("价格 x12 X含税)");
    // %1 would have to capture nothing, which is no match. 失败 is no key of its own in this table,
    // so the phrase step changes nothing either.
    QTest::newRow("placeholder needs at least one character") << table << QStringLiteral(" 失败")
                                                              << QStringLiteral(" 失败");
    QTest::newRow("placeholder does not span a line break") << table << QStringLiteral("第一行\n第二行 失败")
                                                            << QStringLiteral("第一行\n第二行 失败");
    QTest::newRow("template number absent from key stays") << table << QStringLiteral("仅 我")
                                                           << QStringLiteral("only 我, not %3");
    // "%1 失败" would fit the middle, but a key has to cover the text from its first to its last
    // character.
    QTest::newRow("whole text only") << table << QStringLiteral("前缀 安装 失败 后缀")
                                     << QStringLiteral("前缀 安装 失败 后缀");
}

void TranslationLookupTest::placeholderRecovery()
{
    QFETCH(Table, table);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    TranslationLookup lookup;
    lookup.rebuild(table);
    QCOMPARE(lookup.text(source), expected);
}

// Rows for texts that begin like a path or address and must come back unchanged, then for texts
// that only resemble one or that an earlier step translates. The table they share is in the test
// function.
void TranslationLookupTest::pathsAndAddressesPassThrough_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("drive path") << QStringLiteral("C:\\游戏\\下载") << QStringLiteral("C:\\游戏\\下载");
    // Both words are known. If phrases were replaced before the path check, this would become
    // "d:/Download/Update" and name another folder.
    QTest::newRow("drive path with slash") << QStringLiteral("d:/下载/更新") << QStringLiteral("d:/下载/更新");
    QTest::newRow("network path") << QStringLiteral("\\\\server\\下载") << QStringLiteral("\\\\server\\下载");
    QTest::newRow("posix path") << QStringLiteral("/home/user/下载") << QStringLiteral("/home/user/下载");
    QTest::newRow("https any case") << QStringLiteral("HTTPS://example.com/下载")
                                    << QStringLiteral("HTTPS://example.com/下载");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1/更新") << QStringLiteral("http://127.0.0.1/更新");
    QTest::newRow("file url") << QStringLiteral("file:///tmp/下载") << QStringLiteral("file:///tmp/下载");
    QTest::newRow("localhost with port") << QStringLiteral("localhost:8080/下载")
                                         << QStringLiteral("localhost:8080/下载");
    QTest::newRow("leading blanks, returned untrimmed") << QStringLiteral("  https://x/下载")
                                                        << QStringLiteral("  https://x/下载");
    QTest::newRow("path later in text is translated") << QStringLiteral("下载 C:\\x")
                                                      << QStringLiteral("Download C:\\x");
    QTest::newRow("localhost without port is translated") << QStringLiteral("localhost/下载")
                                                          << QStringLiteral("localhost/Download");
    QTest::newRow("other scheme is translated") << QStringLiteral("ftp://host/下载")
                                                << QStringLiteral("ftp://host/Download");
    QTest::newRow("lone slash is translated") << QStringLiteral("/ 下载") << QStringLiteral("/ Download");
    QTest::newRow("exact entry still applies") << QStringLiteral("https://example.com/下载")
                                               << QStringLiteral("the download page");
    // The text starts like a drive path, yet "%1 下载失败：%2" fits it with %1 as the path. Keys with
    // placeholders come before the path check, so messages that start with a path are still
    // translated.
    QTest::newRow("pattern still applies") << QStringLiteral("C:\\a 下载失败：b")
                                           << QStringLiteral("C:\\a download failed: b");
}

void TranslationLookupTest::pathsAndAddressesPassThrough()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    TranslationLookup lookup;
    lookup.rebuild({
        {QStringLiteral("下载"), QStringLiteral("Download")},
        {QStringLiteral("更新"), QStringLiteral("Update")},
        {QStringLiteral("https://example.com/下载"), QStringLiteral("the download page")},
        {QStringLiteral("%1 下载失败：%2"), QStringLiteral("%1 download failed: %2")},
    });
    QCOMPARE(lookup.text(source), expected);
}

void TranslationLookupTest::looksLikePathOrUrlTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("drive backslash") << QStringLiteral("Z:\\a") << true;
    QTest::newRow("drive slash") << QStringLiteral("c:/a") << true;
    QTest::newRow("drive without separator") << QStringLiteral("C:a") << false;
    QTest::newRow("two letters and colon") << QStringLiteral("CD:\\a") << false;
    QTest::newRow("unc") << QStringLiteral("\\\\host") << true;
    QTest::newRow("single backslash") << QStringLiteral("\\host") << false;
    QTest::newRow("posix absolute") << QStringLiteral("/tmp/x") << true;
    // "/tmp/x" is a path, but "//" here and "/ 下载" in pathsAndAddressesPassThrough are not, so a
    // leading slash alone is not enough.
    QTest::newRow("double slash") << QStringLiteral("//") << false;
    QTest::newRow("http") << QStringLiteral("http://a") << true;
    QTest::newRow("Https mixed case") << QStringLiteral("HtTpS://a") << true;
    QTest::newRow("FILE") << QStringLiteral("FILE:///a") << true;
    QTest::newRow("LOCALHOST:1") << QStringLiteral("LOCALHOST:1") << true;
    QTest::newRow("localhost: without digits") << QStringLiteral("localhost:x") << false;
    QTest::newRow("trimmed first") << QStringLiteral("\t http://a") << true;
    QTest::newRow("plain text") << QStringLiteral("下载失败") << false;
    QTest::newRow("empty") << QString() << false;
}

void TranslationLookupTest::looksLikePathOrUrlTable()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(looksLikePathOrUrl(text), expected);
}

void TranslationLookupTest::fragments_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // Only the first three entries can be used inside a longer text. The others are barred, each
    // for its own reason: an empty translation, one equal to its key, a one-character key, a key
    // with a placeholder.
    const Table table{
        {QStringLiteral("下载失败"), QStringLiteral("download failed")},
        {QStringLiteral("下载"), QStringLiteral("download")},
        {QStringLiteral("失败"), QStringLiteral("failure")},
        {QStringLiteral("更新"), QString()},
        {QStringLiteral("版本"), QStringLiteral("版本")},
        {QStringLiteral("是"), QStringLiteral("yes")},
        {QStringLiteral("%1 个文件"), QStringLiteral("%1 files")},
    };
    // 下载失败 must be tried before its parts, or the start would become "downloadfailure". The full
    // stop is punctuation and needs no entry.
    QTest::newRow("longest first") << table << QStringLiteral("下载失败。下载") << QStringLiteral("download failed。download");
    QTest::newRow("separate phrases") << table << QStringLiteral("下载 v2 失败") << QStringLiteral("download v2 failure");
    QTest::newRow("every occurrence") << table << QStringLiteral("下载、下载") << QStringLiteral("download、download");
    // 更新 has no usable translation and counts as unknown. One unknown word holds back the whole
    // text, so 下载 is not replaced either.
    QTest::newRow("empty translation never a fragment") << table << QStringLiteral("更新下载")
                                                        << QStringLiteral("更新下载");
    QTest::newRow("identity never a fragment") << table << QStringLiteral("版本下载") << QStringLiteral("版本下载");
    QTest::newRow("single character never a fragment") << table << QStringLiteral("是下载")
                                                        << QStringLiteral("是下载");
    QTest::newRow("placeholder key never a fragment") << table << QStringLiteral("下载：%1 个文件。")
                                                      << QStringLiteral("下载：%1 个文件。");
    QTest::newRow("nothing known") << table << QStringLiteral("服务器维护中") << QStringLiteral("服务器维护中");
    // A sentence with known words in it (as the platform's texts have) is
    // never half translated: every Chinese character belongs to a known
    // phrase, or nothing is replaced.
    QTest::newRow("known words inside a sentence") << table << QStringLiteral("游戏下载失败了")
                                                   << QStringLiteral("游戏下载失败了");
    QTest::newRow("known words around an unknown one") << table << QStringLiteral("下载游戏失败")
                                                       << QStringLiteral("下载游戏失败");
    // U+20000 is a Chinese character that QString stores as two code units. A check of single
    // units would not see it as Chinese and would replace the 下载 before it.
    const QString rare = QStringLiteral("下载") + QString::fromUcs4(U"\U00020000", 1);
    QTest::newRow("an unknown character outside the basic plane") << table << rare << rare;
    QTest::newRow("latin and digits need no phrase") << table << QStringLiteral("Mod 下载失败 (404)")
                                                     << QStringLiteral("Mod download failed (404)");

    const Table chained{
        {QStringLiteral("下载器"), QStringLiteral("下载 tool")},
        {QStringLiteral("下载"), QStringLiteral("download")},
    };
    // 下载器 goes first and leaves "下载 tool，下载". The shorter key then runs over that result and
    // replaces both occurrences, including the one that came from a translation.
    QTest::newRow("shorter key sees what longer ones brought in")
        << chained << QStringLiteral("下载器，下载") << QStringLiteral("download tool，download");
    QTest::newRow("an unknown character beside a chain")
        << chained << QStringLiteral("新下载器") << QStringLiteral("新下载器");
}

void TranslationLookupTest::fragments()
{
    QFETCH(Table, table);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    TranslationLookup lookup;
    lookup.rebuild(table);
    QCOMPARE(lookup.text(source), expected);
}

// A lookup must be usable before the first rebuild(). The texts are a placeholder, a path and a
// null string.
void TranslationLookupTest::emptyTableReturnsSource()
{
    TranslationLookup lookup;
    QCOMPARE(lookup.text(QStringLiteral("下载失败：%1")), QStringLiteral("下载失败：%1"));
    QCOMPARE(lookup.text(QStringLiteral("C:\\x")), QStringLiteral("C:\\x"));
    QCOMPARE(lookup.text(QString()), QString());
}

// Uses one lookup throughout, since leftovers can only show when the same object is filled again.
void TranslationLookupTest::rebuildReplacesEverything()
{
    TranslationLookup lookup;
    lookup.rebuild({{QStringLiteral("下载"), QStringLiteral("download")},
                    {QStringLiteral("%1 失败"), QStringLiteral("%1 failed")}});
    QCOMPARE(lookup.text(QStringLiteral("安装 失败")), QStringLiteral("安装 failed"));

    // The new table shares no key with the old one, so the earlier pattern and the earlier phrase
    // both have to be gone.
    lookup.rebuild({{QStringLiteral("安装"), QStringLiteral("installer")}});
    QCOMPARE(lookup.text(QStringLiteral("安装 v2")), QStringLiteral("installer v2"));
    // The pattern is gone and "失败" is unknown now: the text stays whole.
    QCOMPARE(lookup.text(QStringLiteral("安装 失败")), QStringLiteral("安装 失败"));
    QCOMPARE(lookup.text(QStringLiteral("下载")), QStringLiteral("下载"));

    // 安装 was a known phrase until here; after clear() it comes back untranslated.
    lookup.clear();
    QCOMPARE(lookup.text(QStringLiteral("安装")), QStringLiteral("安装"));
}

QTEST_GUILESS_MAIN(TranslationLookupTest)
#include "tst_translationlookup.moc"
