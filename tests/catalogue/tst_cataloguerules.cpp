// The catalogue's pure rules: safe path segments, the entry of one row with
// its state and action texts, which rows the active category lists and in
// what order, and the lookup by English name.
#include "controller/catalogrules.h"

#include <QTest>

namespace {

// Both callbacks ignore the row they are given, so every row in a list gets the same installed
// state and local version. A test that needs offline, busy, operationName, processRunning or
// progress sets them on the returned copy; anything not set here keeps the default of
// CatalogListContext.
CatalogListContext context(bool installed = false, const QString &localVersion = QString())
{
    CatalogListContext c;
    c.activeCategory = QStringLiteral("application");
    c.isInstalled = [installed](const QJsonObject &) { return installed; };
    c.installedVersion = [localVersion](const QJsonObject &) { return localVersion; };
    return c;
}

// The extra fields go in last and QJsonObject::insert replaces an existing key, so a test can
// override a default as well as add a field: passing 应用版本 "1.0.0" replaces the "1.1.0" set here.
QJsonObject row(const QString &chinese, const QString &english, const QJsonObject &extra = {})
{
    QJsonObject r{{"中文名", chinese}, {"英文名", english}, {"应用版本", "1.1.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Keeps the order of the entries. An entry without englishName yields an empty string instead of
// being skipped, so it still shows up as a difference in the comparison.
QStringList englishNames(const QVariantList &entries)
{
    QStringList names;
    for (const QVariant &entry : entries)
        names << entry.toMap().value("englishName").toString();
    return names;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name. QFETCH and QTEST look
// columns up by name, so a column's name and type must stay in step between the two slots.
class CatalogueRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void safeSegment_data();
    void safeSegment();
    void stateAndAction_data();
    void stateAndAction();
    void summary_data();
    void summary();
    void entryFields();
    void listOrderAndFilter_data();
    void listOrderAndFilter();
    void transferMarksOnlyItsEntry();
    void findRow_data();
    void findRow();
};

void CatalogueRulesTest::safeSegment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "GridLab" << true;
    QTest::newRow("dots dashes underscores") << "Grid_Lab-2.0" << true;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("leading dot and letter") << ".hidden" << true;
    // Only the exact segments "." and ".." are refused for their dots; "..." and ".hidden" above
    // must stay allowed, so a ban on leading dots would be too strict.
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "Grid Lab" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("colon") << "C:x" << false;
    QTest::newRow("chinese") << "电网" << false;
    // A regular expression that ends in $ also matches before a final newline, so this row fails
    // if the check is not anchored at the very end of the text.
    QTest::newRow("trailing newline") << "Grid\n" << false;
}

void CatalogueRulesTest::safeSegment()
{
    QFETCH(QString, text);
    QTEST(isSafePathSegment(text), "safe");
}

// The first seven columns are the input and the last three the expected result. Values are
// streamed by position, so a new column has to be added at the same place in each row.
void CatalogueRulesTest::stateAndAction_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("localVersion");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("actionEnabled");

    const QJsonObject app = row("电网实验室", "GridLab");
    const QJsonObject game = row("Kestrafen", "PowerKestrafen");
    QTest::newRow("not installed") << app << false << "" << false << "" << false << false << "未安装" << "下载" << true;
    QTest::newRow("installed, same version") << app << true << "1.1.0" << false << "" << false << false << "已安装"
                                             << "启动" << true;
    QTest::newRow("installed offline") << app << true << "1.1.0" << true << "" << false << false << "已安装"
                                       << "离线启动" << true;
    QTest::newRow("update online") << app << true << "1.0" << false << "" << false << false << "发现更新"
                                   << "更新到 v1.1.0" << true;
    // The two spellings count as different versions. A numeric comparison that pads missing parts
    // with zero would see no update and fail here.
    QTest::newRow("1.0 and 1.0.0 differ") << row("A", "A", {{"应用版本", "1.0.0"}}) << true << "1.0" << false << ""
                                          << false << false << "发现更新" << "更新到 v1.0.0" << true;
    // Same versions as "update online", but offline hides the update: the state falls back to
    // installed and the old version can still be started.
    QTest::newRow("update offline starts the old one") << app << true << "1.0" << true << "" << false << false
                                                       << "已安装" << "离线启动" << true;
    // The empty local version differs from "1.1.0" as text, yet it must not be taken for an
    // update.
    QTest::newRow("unknown local version never updates") << app << true << "" << false << "" << false << false
                                                         << "已安装" << "启动" << true;
    // The operation "gridlab" has to match the row's "GridLab" without regard to case. The 42 in
    // the expected text is the progress that stateAndAction() sets.
    QTest::newRow("transferring") << app << false << "" << false << "gridlab" << true << false << "处理中"
                                  << "42% · 请稍候" << false;
    QTest::newRow("another one transferring") << app << true << "1.1.0" << false << "Other" << true << false
                                              << "已安装" << "启动" << true;
    QTest::newRow("running") << app << true << "1.1.0" << false << "GridLab" << false << true << "运行中"
                             << "正在运行" << false;
    // The local version 1.0 is behind 1.1.0, the operation names this row and the process runs, so
    // several states compete; maintenance must override them all and disable the action.
    QTest::newRow("maintenance wins") << row("A", "A", {{"maintenance", "yes"}}) << true << "1.0" << false << "A"
                                      << false << true << "维护中" << "维护中" << false;
    QTest::newRow("game entry") << game << true << "" << false << "" << false << false << "当前应用"
                                << "返回Kestrafen" << true;
    QTest::newRow("game entry while another transfers") << game << true << "" << false << "GridLab" << true << false
                                                        << "当前应用" << "返回Kestrafen" << true;
    // Here maintenance comes from enabled "no" instead of the maintenance field, and it also
    // overrides the special state of the game entry.
    QTest::newRow("game in maintenance") << row("Kestrafen", "PowerKestrafen", {{"enabled", "no"}}) << true << ""
                                         << false << "" << false << false << "维护中" << "维护中" << false;
}

void CatalogueRulesTest::stateAndAction()
{
    // From here on the local variable hides the helper row(), so the helper can't be called in
    // this function.
    QFETCH(QJsonObject, row);
    QFETCH(bool, installed);
    QFETCH(QString, localVersion);
    CatalogListContext c = context(installed, localVersion);
    QFETCH(bool, offline);
    QFETCH(QString, operation);
    QFETCH(bool, busy);
    QFETCH(bool, running);
    c.offline = offline;
    c.operationName = operation;
    c.busy = busy;
    c.processRunning = running;
    // Set for every data row, so the rows without a matching transfer also prove that the progress
    // doesn't leak into their action text.
    c.progress = 42;
    const QVariantMap entry = catalogApplicationEntry(row, c);
    QTEST(entry.value("stateText").toString(), "state");
    QTEST(entry.value("actionText").toString(), "action");
    QTEST(entry.value("actionEnabled").toBool(), "actionEnabled");
}

void CatalogueRulesTest::summary_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("summary");
    QTest::newRow("collapsed white space") << "  一个\n\n  调度   练习 " << "一个 调度 练习";
    // The text "0" is treated like an empty description and gets the default summary.
    QTest::newRow("zero") << "0" << "Ostrel 仿真与教学应用";
    QTest::newRow("empty") << "" << "Ostrel 仿真与教学应用";
    QTest::newRow("150 kept") << QString(150, QLatin1Char('a')) << QString(150, QLatin1Char('a'));
    // The limit is 150 characters, but a longer text is cut to 147 plus the ellipsis, so 151
    // characters become 148.
    QTest::newRow("151 cut") << QString(151, QLatin1Char('a')) << QString(147, QLatin1Char('a')) + QStringLiteral("…");
}

void CatalogueRulesTest::summary()
{
    QFETCH(QString, description);
    const QVariantMap entry = catalogApplicationEntry(row("A", "A", {{"软件说明", description}}), context());
    QTEST(entry.value("summary").toString(), "summary");
}

void CatalogueRulesTest::entryFields()
{
    // The blank Chinese name makes displayName fall back to the trimmed English name, and the
    // initials follow from that: "gridlab" gives "GR". The version must be trimmed before it is
    // compared, or " 2.0 " would differ from the local "2.0" and report an update.
    const QJsonObject r{{"中文名", " "}, {"英文名", " gridlab "}, {"应用ID", 42}, {"应用版本", " 2.0 "},
                        {"软件说明", " 说明 "}, {"更新说明", " - 新 "}, {"_menuCategoryName", "应用"}};
    const QVariantMap entry = catalogApplicationEntry(r, context(true, "2.0"));
    QCOMPARE(entry.value("appId").toString(), QStringLiteral("42"));
    QCOMPARE(entry.value("displayName").toString(), QStringLiteral("gridlab"));
    QCOMPARE(entry.value("englishName").toString(), QStringLiteral("gridlab"));
    QCOMPARE(entry.value("initials").toString(), QStringLiteral("GR"));
    QCOMPARE(entry.value("version").toString(), QStringLiteral("2.0"));
    QCOMPARE(entry.value("fullDescription").toString(), QStringLiteral("说明"));
    QCOMPARE(entry.value("updateNotes").toString(), QStringLiteral("- 新"));
    QCOMPARE(entry.value("categoryTable").toString(), QStringLiteral("application"));
    QCOMPARE(entry.value("installed").toBool(), true);
    QCOMPARE(entry.value("updateAvailable").toBool(), false);
    QCOMPARE(catalogApplicationEntry(row("电网调度实验室", "X"), context()).value("initials").toString(),
             QStringLiteral("电网"));
    // A whole number such as 42 becomes the text "42", while a fractional ID gives an empty one.
    QCOMPARE(catalogApplicationEntry(row("x", "X", {{"应用ID", 1.5}}), context()).value("appId").toString(), QString());
}

void CatalogueRulesTest::listOrderAndFilter_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("names");
    // The game is fourth in the input but comes first; the others keep their input order. NoTable
    // has no category table and is listed under application, yet not under Projects.
    QTest::newRow("application, game first") << "application" << QStringList{"PowerKestrafen", "GridLab", "NoTable"};
    QTest::newRow("table in other case") << "Projects" << QStringList{"CityCase"};
    // This view spans both tables, and its rows appear although context() reports nothing as
    // installed.
    QTest::newRow("own view leaves the game out") << "__owned"
                                                  << QStringList{"GridLab", "CityCase", "NoTable"};
    QTest::newRow("unknown key") << "nothing" << QStringList{};
}

void CatalogueRulesTest::listOrderAndFilter()
{
    // The row with blank names is expected in none of the lists, even though its table is
    // application.
    const QJsonArray rows{
        row("电网实验室", "GridLab", {{"_menuCategoryTable", "application"}}),
        row("城市案例", "CityCase", {{"_menuCategoryTable", "projects"}}),
        row(" ", " ", {{"_menuCategoryTable", "application"}}),
        row("Kestrafen", "PowerKestrafen", {{"_menuCategoryTable", "application"}}),
        row("无表", "NoTable"),
    };
    QFETCH(QString, active);
    CatalogListContext c = context();
    c.activeCategory = active;
    QTEST(englishNames(catalogApplicationList(rows, c)), "names");
}

void CatalogueRulesTest::transferMarksOnlyItsEntry()
{
    const QJsonArray rows{row("A", "Alpha"), row("B", "Beta")};
    CatalogListContext c = context(true, "1.1.0");
    c.busy = true;
    // Differs from "Alpha" only in case and must still match. Both rows share this context, so
    // Beta's progress of 0 shows that the value is taken over only for the matching entry.
    c.operationName = QStringLiteral("ALPHA");
    c.progress = 30;
    const QVariantList list = catalogApplicationList(rows, c);
    QCOMPARE(list.at(0).toMap().value("transferring").toBool(), true);
    QCOMPARE(list.at(0).toMap().value("progress").toInt(), 30);
    QCOMPARE(list.at(0).toMap().value("actionEnabled").toBool(), false);
    QCOMPARE(list.at(1).toMap().value("transferring").toBool(), false);
    QCOMPARE(list.at(1).toMap().value("progress").toInt(), 0);
    QCOMPARE(list.at(1).toMap().value("actionEnabled").toBool(), true);
}

void CatalogueRulesTest::findRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("found");
    QTest::newRow("ignoring case") << "gridlab" << "application" << "电网实验室";
    // CityCase is in the rows, but its table is projects, so the active category hides it; the own
    // view below finds it.
    QTest::newRow("other category") << "CityCase" << "application" << "";
    QTest::newRow("own view any table") << "CityCase" << "__owned" << "城市案例";
    QTest::newRow("untrimmed name") << "GridLab" << "application" << "电网实验室";
    QTest::newRow("none") << "Missing" << "__owned" << "";
}

void CatalogueRulesTest::findRow()
{
    const QJsonArray rows{row("电网实验室", "GridLab"), row("城市案例", "CityCase", {{"_menuCategoryTable", "projects"}})};
    QFETCH(QString, name);
    QFETCH(QString, active);
    // A failed lookup shows as an empty Chinese name, which works because both rows here have one.
    QTEST(findCatalogRow(rows, name, active).value("中文名").toString(), "found");
}

// Runs on QCoreApplication, so no display is needed. The class with Q_OBJECT is declared in this
// .cpp, which is why the .moc include has to follow it.
QTEST_GUILESS_MAIN(CatalogueRulesTest)
#include "tst_cataloguerules.moc"
