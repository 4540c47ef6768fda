// The catalogue's content-table rules that the game's catalogue entry relies
// on: the lenient flag, the maintenance switch, the rows of a reply and the
// menu classification.
#include "controller/catalogrules.h"

#include <QJsonDocument>
#include <QTest>
#include <QVariantMap>

// Calls the catalogue's rule functions directly, with no server and no controller. Qt Test runs
// each test slot once per row that the slot of the same name with the suffix _data adds; the test
// slot fetches its columns by name and type, so both must agree with the addColumn calls. The rows
// share no state, so they may be added or reordered freely.
class CatalogRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void jsonFlag_data();
    void jsonFlag();
    void maintenance_data();
    void maintenance();
    void contentTableRows_data();
    void contentTableRows();
    void categories_data();
    void categories();
    void gameRow_data();
    void gameRow();
};

// Where the value is readable, the default is the opposite of the expected flag, so a function
// that only handed back its default would fail. The last three rows expect the default back.
void CatalogRulesTest::jsonFlag_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("flag");
    QTest::newRow("YES with blanks") << QJsonValue(" YES ") << false << true;
    QTest::newRow("text 1") << QJsonValue("1") << false << true;
    QTest::newRow("on") << QJsonValue("on") << false << true;
    QTest::newRow("number 1") << QJsonValue(1) << false << true;
    QTest::newRow("bool true") << QJsonValue(true) << false << true;
    QTest::newRow("OFF") << QJsonValue("OFF") << true << false;
    QTest::newRow("text 0") << QJsonValue("0") << true << false;
    QTest::newRow("number 0") << QJsonValue(0) << true << false;
    // Neither 1.5 nor 4294967296 (2 to the power 32) fits an int. A reading that fell back to the
    // default for such numbers would give true here; a number like these must count as false.
    QTest::newRow("one and a half") << QJsonValue(1.5) << true << false;
    QTest::newRow("past 32 bits") << QJsonValue(4294967296.0) << true << false;
    QTest::newRow("bool false") << QJsonValue(false) << true << false;
    QTest::newRow("other text keeps default") << QJsonValue("maybe") << true << true;
    QTest::newRow("null keeps default") << QJsonValue(QJsonValue::Null) << true << true;
    QTest::newRow("absent keeps default") << QJsonValue(QJsonValue::Undefined) << false << false;
}

void CatalogRulesTest::jsonFlag()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, defaultValue);
    // The leading :: reaches the free function; the plain name would find this slot, which takes
    // no arguments.
    QTEST(::jsonFlag(value, defaultValue), "flag");
}

void CatalogRulesTest::maintenance_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("inMaintenance");
    QTest::newRow("neither key") << QJsonObject{{"中文名", "A"}} << false;
    // Either key is enough: maintenance reads as off, but enabled reads as no, and that alone puts
    // the row in maintenance.
    QTest::newRow("maintenance 0 but enabled no") << QJsonObject{{"maintenance", "0"}, {"enabled", "no"}} << true;
    QTest::newRow("维护开关 on") << QJsonObject{{"维护开关", "on"}} << true;
    QTest::newRow("MaintenanceMode true") << QJsonObject{{"MaintenanceMode", true}} << true;
    QTest::newRow("应用开关 1") << QJsonObject{{"应用开关", "1"}} << false;
    QTest::newRow("ApplicationSwitch off") << QJsonObject{{"ApplicationSwitch", "off"}} << true;
    QTest::newRow("unreadable switch keeps enabled") << QJsonObject{{"enabled", "later"}} << false;
}

void CatalogRulesTest::maintenance()
{
    QFETCH(QJsonObject, row);
    QTEST(isApplicationInMaintenance(row), "inMaintenance");
}

void CatalogRulesTest::contentTableRows_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("rows");
    const QJsonArray two{QJsonObject{{"中文名", "A"}}, QJsonObject{{"中文名", "B"}}};
    QTest::newRow("array") << QJsonObject{{"data", two}} << 2;
    // The array arrives as a JSON string inside the reply, so it has to be parsed a second time.
    QTest::newRow("array as text")
        << QJsonObject{{"data", QString::fromUtf8(QJsonDocument(two).toJson(QJsonDocument::Compact))}} << 2;
    QTest::newRow("non-objects skipped") << QJsonObject{{"data", QJsonArray{1, "x", QJsonObject{{"a", 1}}}}} << 1;
    // A lone object is not taken as one row. This and the rows below yield an empty list.
    QTest::newRow("object") << QJsonObject{{"data", QJsonObject{{"a", 1}}}} << 0;
    QTest::newRow("text that is no array") << QJsonObject{{"data", "{\"a\":1}"}} << 0;
    QTest::newRow("null") << QJsonObject{{"data", QJsonValue::Null}} << 0;
    QTest::newRow("missing") << QJsonObject{} << 0;
}

void CatalogRulesTest::contentTableRows()
{
    QFETCH(QJsonObject, reply);
    // QTEST needs the same type as the column, hence the cast of size() to int.
    QTEST(int(::contentTableRows(reply).size()), "rows");
}

void CatalogRulesTest::categories_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("default") << QString::fromUtf8(kDefaultMenuClassification)
                             << QStringList{"projects", "application"};
    // Split at the slashes: the first entry gives tools, the second has TOOLS, a repeat when case
    // is ignored, the third has an empty table and the fourth only two fields. One table is left.
    QTest::newRow("repeat, empty table and two fields skipped")
        << QStringLiteral("工具,tools,工具/Tools2,TOOLS,x/空,,y/两段,only") << QStringList{"tools"};
    QTest::newRow("blanks trimmed, extra fields ignored")
        << QStringLiteral(" 案例 , projects , 案例 , extra/") << QStringList{"projects"};
    QTest::newRow("empty") << QString() << QStringList{};
}

void CatalogRulesTest::categories()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tables);
    const QVariantList parsed = parseCatalogCategories(text);
    QStringList actual;
    for (const QVariant &entry : parsed)
        actual << entry.toMap().value("table").toString();
    QCOMPARE(actual, tables);
    // The table names above do not show whether the display name was trimmed. The guard is needed
    // because first() must not be called on an empty list.
    if (!parsed.isEmpty())
        QVERIFY(!parsed.first().toMap().value("name").toString().startsWith(' '));
}

void CatalogRulesTest::gameRow_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("game");
    QTest::newRow("Chinese name") << QJsonObject{{"中文名", "Kestrafen"}} << true;
    QTest::newRow("English name in other case") << QJsonObject{{"英文名", "powerkestrafen"}} << true;
    // Case is ignored, but the trailing blank makes this a different name.
    QTest::newRow("blanks are not trimmed") << QJsonObject{{"英文名", "PowerKestrafen "}} << false;
    QTest::newRow("another application") << QJsonObject{{"英文名", "GridLab"}} << false;
}

void CatalogRulesTest::gameRow()
{
    QFETCH(QJsonObject, row);
    QTEST(isGameCatalogRow(row), "game");
}

QTEST_GUILESS_MAIN(CatalogRulesTest)
#include "tst_catalogrules.moc"
