// The text collector that lists the language packs' keys: what its two
// scanners take for a text, how the exemption list and the pack check behave,
// and that the exemption list still matches the source tree.
#include "textcollector.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace I18nTexts;

namespace {

// Drops the line numbers but keeps the scan order and any repeats, so a comparison with an
// expected list also checks the order in which the scanner found the texts.
QStringList textsOf(const QList<Literal> &literals)
{
    QStringList texts;
    for (const Literal &literal : literals)
        texts.append(literal.text);
    return texts;
}

// Makes the missing parent folders first, so tests can name deep paths directly. It has to return
// void because QVERIFY and QCOMPARE leave the function with a plain return; that return ends this
// helper only, and the calling test goes on. Opened without the Text flag, the file gets its bytes
// unchanged, so "\n" stays one byte on Windows too. QFile closes on leaving, which puts the
// content on disk before a test calls collect or readPack.
void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// QtTest runs the private slots in the order declared here. The class has no fields: each test
// builds its own input, either a string for a scanner or a temporary folder, and only the last one
// reads the real source tree. Since Q_OBJECT stands in a .cpp file, the moc output has to be
// included at the end.
class TextCollectorTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a "_data" slot with its test by name alone, so the two must be renamed
    // together.
    void scriptLiterals_data();
    void scriptLiterals();
    void scriptLiteralLines();
    void cppLiterals_data();
    void cppLiterals();
    void jsonTemplateValues();
    void placeholderNumbers();
    void collectsOrdersAndExempts();
    void staleExemptionsAreReported();
    void packCheckFindsMissingAndMismatches();
    void sourceLanguageNeedsNoTranslations();
    void overlayCountsAsTranslation();
    void skeletonKeepsOrderAndContexts();
    void sourceTreeExemptionsAreCurrent();
};

// The column names and types must match the QFETCH lines in scriptLiterals, which runs once for
// each row.
void TextCollectorTest::scriptLiterals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("double and single quotes") << QStringLiteral("text: \"开始\"; other: '关闭'")
                                              << QStringList{QStringLiteral("开始"), QStringLiteral("关闭")};
    QTest::newRow("line comment") << QStringLiteral("// \"注释\"\ntext: \"保存\"") << QStringList{QStringLiteral("保存")};
    // The quoted words in the comment are Chinese, so they would show up in the result if the
    // comment were not skipped.
    QTest::newRow("block comment with a quote")
        << QStringLiteral("/* \"注释 \" */ text: \"确定\"") << QStringList{QStringLiteral("确定")};
    QTest::newRow("escapes decoded")
        << QStringLiteral("t(\"第一行\\n第二行 \\u00B7 \\\"引号\\\"\")")
        << QStringList{QStringLiteral("第一行\n第二行 \u00B7 \"引号\"")};
    // A literal needs a Chinese character to count. "OK" and the lone "、" are dropped, while "（米）"
    // is kept whole with its brackets.
    QTest::newRow("only latin and punctuation")
        << QStringLiteral("a: \"OK\"; b: \"、\"; c: \"（米）\"") << QStringList{QStringLiteral("（米）")};
    // If the quote inside /"/g opened a string, the quotes would pair up as "/g, " and "); y = ",
    // which leaves 名称 outside any string and loses it.
    QTest::newRow("regular expression holding a quote")
        << QStringLiteral("x = s.replace(/\"/g, \"\"); y = \"名称\"") << QStringList{QStringLiteral("名称")};
    QTest::newRow("division is no regular expression")
        << QStringLiteral("w = a / 2 / b; t = \"宽度\"") << QStringList{QStringLiteral("宽度")};
    // One template gives three texts in source order: the piece before the substitution, the
    // string inside it and the piece after it. The spaces at the edges stay part of the pieces.
    QTest::newRow("template literal pieces and substitutions")
        << QStringLiteral("`已选择 ${name + \"文件\"} 个`")
        << QStringList{QStringLiteral("已选择 "), QStringLiteral("文件"), QStringLiteral(" 个")};
    // Taking the // of the address for a comment would hide the rest of the line, and 下载 with it.
    QTest::newRow("slash in a string is no comment")
        << QStringLiteral("a: \"http://x\"; b: \"下载\"") << QStringList{QStringLiteral("下载")};
}

void TextCollectorTest::scriptLiterals()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QCOMPARE(textsOf(scanScript(source)), texts);
}

void TextCollectorTest::scriptLiteralLines()
{
    const QList<Literal> literals =
        scanScript(QStringLiteral("Item {\n  /* a\n  b */\n  text: \"标题\"\n  tip: \"提示\\\n继续\"\n  x: \"尾\"\n}"));
    QCOMPARE(literals.size(), 3);
    QCOMPARE(literals.at(0).line, 4);
    QCOMPARE(literals.at(1).text, QStringLiteral("提示继续"));
    QCOMPARE(literals.at(1).line, 5);
    QCOMPARE(literals.at(2).line, 7);
}

void TextCollectorTest::cppLiterals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");

    // The compiler joins neighbouring literals, so the running program only ever looks up the
    // joined sentence. The line break and the comment between the parts do not end the run, and
    // the quoted words in that comment are not added.
    QTest::newRow("adjacent literals are one")
        << QStringLiteral("QStringLiteral(\"第一句，\"\n    // \"不算\"\n    \"第二句\")")
        << QStringList{QStringLiteral("第一句，第二句")};
    // Read as the start of a string, the quote in '"' would pair with the one before 引号 and push
    // that text outside.
    QTest::newRow("character literal quote")
        << QStringLiteral("if (c == '\"') s = QStringLiteral(\"引号\");") << QStringList{QStringLiteral("引号")};
    QTest::newRow("digit separators")
        << QStringLiteral("const int n = 1'000'000; auto s = \"百万\";") << QStringList{QStringLiteral("百万")};
    // The text ends only at )x", so the inner quotes belong to it, and \n stays a backslash and an
    // n instead of becoming a line break.
    QTest::newRow("raw string")
        << QStringLiteral("auto s = R\"x(原样 \"引\" \\n)x\";") << QStringList{QStringLiteral("原样 \"引\" \\n")};
    // The semicolons keep these apart; without them the three would count as neighbours and be
    // joined.
    QTest::newRow("prefixed strings")
        << QStringLiteral("u8\"甲\" ; u\"乙\"; L\"丙\"") << QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    QTest::newRow("escapes decoded")
        << QStringLiteral("\"路径\\\\名\\t\\\"引\\\"\"") << QStringList{QStringLiteral("路径\\名\t\"引\"")};
    QTest::newRow("comments skipped") << QStringLiteral("/* \"旧\" */ x = 1; // \"旧\"\n y = \"新\";")
                                      << QStringList{QStringLiteral("新")};
    // The placeholders stay in the text, since the template is the key and arg fills it
    // afterwards.
    QTest::newRow("template with arg")
        << QStringLiteral("QStringLiteral(\"%1 下载失败：%2\").arg(name, reason)")
        << QStringList{QStringLiteral("%1 下载失败：%2")};
}

void TextCollectorTest::cppLiterals()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QCOMPARE(textsOf(scanCpp(source)), texts);
}

void TextCollectorTest::jsonTemplateValues()
{
    const QList<Literal> literals = scanJson(
        "{\n  \"id\": \"arrester\",\n  \"summary\": \"限制过电压\",\n  \"parameters\": [\n    {\"label\": \"系统电压\", \"unit\": \"kV\"}\n  ]\n}\n");
    // Sorted so that the test does not depend on the order in which scanJson walks an object. The
    // values "arrester" and "kV" have no Chinese and drop out.
    QStringList sorted = textsOf(literals);
    sorted.sort();
    QCOMPARE(sorted, (QStringList{QStringLiteral("系统电压"), QStringLiteral("限制过电压")}));
    for (const Literal &literal : literals)
        QCOMPARE(literal.line, literal.text == QStringLiteral("限制过电压") ? 3 : 5);
}

// The numbers come in order of appearance and with repeats, which lets a check see both a missing
// placeholder and a doubled one.
void TextCollectorTest::placeholderNumbers()
{
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a list of one or none needs no such help.
    QCOMPARE(placeholders(QStringLiteral("已向 %1 转出 %2 经营电网券")), (QList<int>{1, 2}));
    QCOMPARE(placeholders(QStringLiteral("%2 与 %1，再次 %1")), (QList<int>{2, 1, 1}));
    QCOMPARE(placeholders(QStringLiteral("进度 %0 与 %01 与 100%")), QList<int>{});
    // Both digits are taken: this is placeholder 10, not %1 followed by a zero.
    QCOMPARE(placeholders(QStringLiteral("第 %10 项")), QList<int>{10});
}

void TextCollectorTest::collectsOrdersAndExempts()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // B.qml is written before A.qml, and the texts must still come out with those of A.qml first.
    writeFile(root.filePath(QStringLiteral("qml/home/B.qml")), "Text { text: I18n.t(\"开始\") }\n");
    writeFile(root.filePath(QStringLiteral("qml/home/A.qml")), "Text {\n text: \"首页\"\n tip: \"开始\"\n}\n");
    // A language pack is not a source of texts, so 不收 must appear nowhere in the result.
    writeFile(root.filePath(QStringLiteral("qml/languages/en-US.json")), "{\"translations\": {\"不收\": \"x\"}}");
    writeFile(root.filePath(QStringLiteral("controller/x.cpp")),
              "m_status = QStringLiteral(\"%1 已启动\").arg(n);\nrow.value(QStringLiteral(\"中文名\"));\n");
    writeFile(root.filePath(QStringLiteral("controller/y.cpp")), "a = \"中文名\"; b = \"首页\";\n");
    writeFile(root.filePath(QStringLiteral("creator/device-templates/t.json")), "{\"label\": \"避雷器\"}");

    // One entry covers 中文名 in two files, which is why it counts below as one exempted text with
    // two occurrences. The fields are the files, the texts and the reason.
    const QList<Exemption> exemptions{{{QStringLiteral("controller/x.cpp"), QStringLiteral("controller/y.cpp")},
                                       {QStringLiteral("中文名")},
                                       QStringLiteral("a key")}};
    const Collection collection = collect(root.path(), exemptions);
    QVERIFY2(collection.errors.isEmpty(), qPrintable(collection.errors.join(u'\n')));

    QStringList texts;
    for (const Text &text : collection.texts)
        texts.append(text.text);
    // Files in name order, then by line; a text keeps its first place.
    QCOMPARE(texts, (QStringList{QStringLiteral("首页"), QStringLiteral("开始"), QStringLiteral("%1 已启动"),
                                 QStringLiteral("避雷器")}));
    // Each listed text counts once. 首页 is also in controller/y.cpp but counts as an interface text
    // only, so 2 + 1 + 1 gives the four texts above.
    QCOMPARE(collection.interfaceTexts, 2);
    QCOMPARE(collection.programTexts, 1);
    QCOMPARE(collection.templateTexts, 1);
    QCOMPARE(collection.exemptedTexts, 1);
    QCOMPARE(collection.exemptedOccurrences, 2);

    const Text &start = collection.texts.at(1);
    QCOMPARE(start.occurrences.size(), 2);
    QCOMPARE(start.occurrences.at(0).file, QStringLiteral("qml/home/A.qml"));
    QCOMPARE(start.occurrences.at(0).line, 3);
    // The line is kept without its indentation. contextLine shows the first place only and gives
    // the number of the others, here the one in B.qml.
    QCOMPARE(start.occurrences.at(0).code, QStringLiteral("tip: \"开始\""));
    QCOMPARE(contextLine(start), QStringLiteral("qml/home/A.qml:3  tip: \"开始\"  (+1 more)"));
    // The home page's text is also in C++: one text, two places.
    QCOMPARE(collection.texts.at(0).occurrences.size(), 2);
}

// An entry can go stale in two ways. 英文名 is found in neither file, and controller/z.cpp holds none
// of the listed texts; 中文名 in controller/x.cpp still matches. That makes two errors, the text's
// before the file's.
void TextCollectorTest::staleExemptionsAreReported()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    writeFile(root.filePath(QStringLiteral("controller/x.cpp")), "a = \"中文名\";\n");
    writeFile(root.filePath(QStringLiteral("controller/z.cpp")), "b = \"其他\";\n");
    const QList<Exemption> exemptions{{{QStringLiteral("controller/x.cpp"), QStringLiteral("controller/z.cpp")},
                                       {QStringLiteral("中文名"), QStringLiteral("英文名")},
                                       QStringLiteral("keys")}};
    const Collection collection = collect(root.path(), exemptions);
    QCOMPARE(collection.errors.size(), 2);
    QVERIFY(collection.errors.at(0).contains(QStringLiteral("英文名")));
    QVERIFY(collection.errors.at(1).contains(QStringLiteral("controller/z.cpp")));

    QString error;
    // An entry without a reason is refused: the list comes back empty and the error names the
    // field.
    QVERIFY(readExemptions("[{\"files\": [\"a.cpp\"], \"texts\": [\"键\"]}]", &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("reason")), qPrintable(error));
}

void TextCollectorTest::packCheckFindsMissingAndMismatches()
{
    // The first two texts have a translation, 空的 has an empty one and 没有 has no entry. An empty
    // translation counts as missing.
    const QList<Text> texts{{QStringLiteral("开始"), Origin::Interface, {}},
                            {QStringLiteral("%1 下载失败：%2"), Origin::Program, {}},
                            {QStringLiteral("空的"), Origin::Interface, {}},
                            {QStringLiteral("没有"), Origin::Interface, {}}};
    Pack pack;
    pack.code = QStringLiteral("en-GB");
    // Placeholders are checked in every entry, also those whose source is not in texts. Changing
    // the order is fine, as in "%2 sent to %1", and the bare sign in "100%" is no placeholder.
    pack.translations = {
        {QStringLiteral("开始"), QStringLiteral("Start")},
        {QStringLiteral("%1 下载失败：%2"), QStringLiteral("%1 failed: %2")},
        {QStringLiteral("空的"), QString()},
        {QStringLiteral("已向 %1 转出 %2"), QStringLiteral("%2 sent to %1")},
        {QStringLiteral("重复 %1"), QStringLiteral("%1 and %1")},
        {QStringLiteral("缺少 %1 与 %2"), QStringLiteral("only %1")},
        {QStringLiteral("多出"), QStringLiteral("extra %1")},
        {QStringLiteral("百分比"), QStringLiteral("100%")},
        {QStringLiteral("%1 个群"), QStringLiteral("%1 {%1|group|groups}")},
        {QStringLiteral("%1 张图"), QStringLiteral("%1 {%2|map|maps}")},
        {QStringLiteral("%1 条"), QStringLiteral("%1 {%1|item}")},
    };
    const PackReport report = checkPack(pack, texts);
    QCOMPARE(report.missing, (QStringList{QStringLiteral("空的"), QStringLiteral("没有")}));

    // Keyed by source, so the size below counts the sources with a problem: 重复 %1, 缺少 %1 与 %2, 多出,
    // %1 张图 and %1 条.
    QMap<QString, QString> problems;
    for (const PlaceholderMismatch &mismatch : report.mismatches)
        problems.insert(mismatch.source, mismatch.problem);
    QCOMPARE(problems.size(), 5);
    QCOMPARE(problems.value(QStringLiteral("重复 %1")), QStringLiteral("%1 appears 2 times"));
    // A counted word names its count's place and fills none.
    QVERIFY(!problems.contains(QStringLiteral("%1 个群")));
    QCOMPARE(problems.value(QStringLiteral("%1 张图")), QStringLiteral("a word counts %2, which is not in the source"));
    QCOMPARE(problems.value(QStringLiteral("%1 条")), QStringLiteral("a word counted by %1 has 1 forms"));
    QCOMPARE(problems.value(QStringLiteral("缺少 %1 与 %2")), QStringLiteral("%2 is missing"));
    QCOMPARE(problems.value(QStringLiteral("多出")), QStringLiteral("%1 is not in the source"));
}

void TextCollectorTest::sourceLanguageNeedsNoTranslations()
{
    Pack pack;
    pack.code = QStringLiteral("zh-CN");
    // zh-CN is the language of the sources, so 关闭 without an entry is not missing. Entries it does
    // have are still checked, and the added %1 is the one mismatch.
    pack.translations = {{QStringLiteral("开始"), QStringLiteral("开始 %1")}};
    const PackReport report = checkPack(pack, {{QStringLiteral("关闭"), Origin::Interface, {}}});
    QVERIFY(report.missing.isEmpty());
    QCOMPARE(report.mismatches.size(), 1);
}

// readPack is given en-US.json only and takes in en-US.runtime.json beside it. Where both have a
// key the overlay wins, so 关闭, empty in the base file, ends up as "Close" and is not reported
// missing.
void TextCollectorTest::overlayCountsAsTranslation()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("en-US.json")),
              "{\"meta\": {\"code\": \"en_US\"}, \"translations\": {\"下载并安装\": \"Download and Install\", "
              "\"关闭\": \"\", \"数\": 3}}");
    writeFile(folder.filePath(QStringLiteral("en-US.runtime.json")),
              "{\"translations\": {\"下载并安装\": \"Download & Install\", \"关闭\": \"Close\"}}");
    Pack pack;
    QString error;
    QVERIFY2(readPack(folder.filePath(QStringLiteral("en-US.json")), &pack, &error), qPrintable(error));
    // The pack's code has a hyphen although the file's meta writes en_US.
    QCOMPARE(pack.code, QStringLiteral("en-US"));
    QCOMPARE(pack.translations.value(QStringLiteral("下载并安装")), QStringLiteral("Download & Install"));
    // Its value is the number 3; an entry that is not a string is left out without failing the
    // pack.
    QVERIFY(!pack.translations.contains(QStringLiteral("数")));
    const PackReport report = checkPack(pack, {{QStringLiteral("关闭"), Origin::Interface, {}}});
    QVERIFY(report.missing.isEmpty());

    // This is valid JSON but an array, not an object, so reading fails and the error names the
    // file.
    writeFile(folder.filePath(QStringLiteral("broken.json")), "[1, 2]");
    QVERIFY(!readPack(folder.filePath(QStringLiteral("broken.json")), &pack, &error));
    QVERIFY(error.contains(QStringLiteral("broken.json")));
}

void TextCollectorTest::skeletonKeepsOrderAndContexts()
{
    // The quotes and the line break in the first text must be escaped in the output, or the parse
    // below fails.
    const QList<Text> texts{
        {QStringLiteral("乙 \"引\"\n"), Origin::Interface, {{QStringLiteral("qml/a.qml"), 2, QStringLiteral("text: x")}}},
        {QStringLiteral("甲"), Origin::Program, {{QStringLiteral("controller/b.cpp"), 9, QStringLiteral("s = y;")}}}};
    const QByteArray json = skeleton(texts);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString()));
    const QJsonObject translations = document.object().value(QStringLiteral("translations")).toObject();
    QCOMPARE(translations.size(), 2);
    // An absent key would give an empty string as well, so the size check above is needed to show
    // that the entries were written.
    QCOMPARE(translations.value(QStringLiteral("甲")).toString(), QString());
    QCOMPARE(document.object().value(QStringLiteral("contexts")).toObject().value(QStringLiteral("甲")).toString(),
             QStringLiteral("controller/b.cpp:9  s = y;"));
    // The sources' order, not the object's sorted one.
    QVERIFY(json.indexOf("\\u4e59") < 0);
    // Searched in the bytes because a parsed QJsonObject no longer knows the order in which its
    // keys were written.
    QVERIFY(json.indexOf(QStringLiteral("乙").toUtf8()) < json.indexOf(QStringLiteral("甲").toUtf8()));
    // With no texts both objects are still there, each closed on its own line.
    QCOMPARE(skeleton({}), QByteArray("{\n  \"translations\": {},\n  \"contexts\": {}\n}\n"));
}

// Every entry of the reviewed exemption list still matches the sources, and
// every source file can be read.
void TextCollectorTest::sourceTreeExemptionsAreCurrent()
{
    // The build has to define this macro as a string literal, since QStringLiteral accepts nothing
    // else.
    const QString root = QStringLiteral(TARSENN_SOURCE_DIR);
    QFile file(QDir(root).filePath(QStringLiteral("tools/i18n/exemptions.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const QList<Exemption> exemptions = readExemptions(file.readAll(), &error);
    // readExemptions also returns an empty list when it fails, so the error is checked first to
    // show the cause.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!exemptions.isEmpty());
    const Collection collection = collect(root, exemptions);
    QVERIFY2(collection.errors.isEmpty(), qPrintable(collection.errors.join(u'\n')));
    // Guards against a pass in which the scan found nothing to check.
    QVERIFY(collection.interfaceTexts > 0);
    QVERIFY(collection.programTexts > 0);
}

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TextCollectorTest)

#include "tst_textcollector.moc"
