// Reading the community scenario replies: which replies count as success,
// which failures may have been carried out anyway, which text the player
// sees, and which page bodies and facets are taken.
#include "services/communitylevelsreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace CommunityLevelsReply;

namespace {

// Builds a reply body as compact JSON. code and data are QJsonValue so that rows can pass wrong
// types. A null message leaves the key out, while an empty but non-null one would still be
// written.
QByteArray envelope(const QJsonValue &code, const QJsonValue &data, const QString &message = QString())
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("data"), data}};
    if (!message.isNull())
        object.insert(QStringLiteral("message"), message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The counts are doubles so that rows can hold values an int cannot, such as 1.5 or 2147483648.0.
// items sets the real length of the list, independent of perPage and total.
QJsonObject page(int items, double page, double perPage, double total)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), i + 1}});
    return QJsonObject{{QStringLiteral("items"), list},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("perPage"), perPage},
                       {QStringLiteral("total"), total}};
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; slots without such a partner run once.
class tst_CommunityLevelsReply : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void failureTextIsTrimmedAndCut();
    void pageData_data();
    void pageData();
    void pageCounts_data();
    void pageCounts();
    void facets();
    void safeIntegers_data();
    void safeIntegers();
    void codePoints();
};

void tst_CommunityLevelsReply::evaluate_data()
{
    // Rows stream their values by position, so the order and types here must match every row
    // below, and the names must match the QFETCH calls in evaluate().
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("networkError");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("uncertain");
    QTest::addColumn<QString>("message");

    // The id 7 is read back by evaluate() for the rows that expect success.
    const QByteArray good = envelope(0, QJsonObject{{"id", 7}});
    const QString failed = QStringLiteral("平台请求失败，请检查网络后刷新");
    QTest::newRow("success") << 200 << good << false << false << false << true << false << QString();
    QTest::newRow("204 success") << 204 << good << false << false << false << true << false << QString();
    // An HTTP 200 whose envelope has the wrong shape proves neither success nor refusal, so it
    // counts as failed and uncertain. The next row does the same for a code of "0" given as text.
    QTest::newRow("data is a list") << 200 << envelope(0, QJsonArray{1}) << false << false << false << false << true
                                    << failed;
    QTest::newRow("code as text") << 200 << envelope("0", QJsonObject{}) << false << false << false << false << true
                                  << failed;
    // A numeric non-zero code is a clear refusal: the outcome is certain and the reply's own text
    // is shown.
    QTest::newRow("code not zero with text") << 200 << envelope(1011, QJsonObject{}, "金币不足") << false << false
                                             << false << false << true << QStringLiteral("金币不足");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << false << false << false << true << failed;
    // With a 404 a textual code does no harm: the failure is certain, and the message is used with
    // its outer spaces removed although networkError is set.
    QTest::newRow("404 with text") << 404 << envelope("rest_no_route", QJsonObject{}, "  找不到关卡  ") << true
                                   << false << false << false << false << QStringLiteral("找不到关卡");
    QTest::newRow("409 refusal") << 409 << envelope(409, QJsonObject{{"messageZh", "价格已变化"}}, "conflict") << true
                                 << false << false << false << false << QStringLiteral("价格已变化");
    // An empty 302 is a certain failure, whereas the 502 and the missing status below leave open
    // whether the request was carried out.
    QTest::newRow("302 without error") << 302 << QByteArray() << false << false << false << false << false << failed;
    QTest::newRow("502") << 502 << QByteArray() << true << false << false << false << true << failed;
    QTest::newRow("no status") << 0 << QByteArray() << true << false << false << false << true << failed;
    // networkError is set here too, so this row also checks that the size text takes precedence
    // over the general failure text.
    QTest::newRow("too large") << 200 << QByteArray() << true << true << false << false << true
                               << QStringLiteral("平台响应过大，请稍后刷新");
    // The body is a complete success reply, yet the timeout decides: not ok, uncertain, and with
    // its own text.
    QTest::newRow("timed out") << 200 << good << true << false << true << false << true
                               << QStringLiteral("请求超时，请检查网络后刷新");
    // Differs from the "success" row in networkError alone, which is enough to turn the same body
    // into an uncertain failure.
    QTest::newRow("error after a good body") << 200 << good << true << false << false << false << true << failed;
}

void tst_CommunityLevelsReply::evaluate()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, networkError);
    QFETCH(bool, tooLarge);
    QFETCH(bool, timedOut);
    QFETCH(bool, ok);
    QFETCH(bool, uncertain);
    QFETCH(QString, message);

    // The namespace must be spelled out, because inside this slot a plain evaluate would find the
    // slot itself. The braces fill the input by position, and swapping two of the three bools
    // would still compile.
    const Outcome outcome = CommunityLevelsReply::evaluate({status, body, networkError, tooLarge, timedOut});
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(outcome.uncertain, uncertain);
    QCOMPARE(outcome.message, message);
    if (ok)
        QCOMPARE(outcome.data.value(QStringLiteral("id")).toInt(), 7);
}

void tst_CommunityLevelsReply::failureTextIsTrimmedAndCut()
{
    // The character takes one UTF-16 unit. Two leading spaces are added below, so a full 500
    // characters shows that trimming comes before cutting; the other order would leave 498.
    const QString longText = QString(600, QChar(0x4e2d));
    const QJsonObject reply{{QStringLiteral("message"), QStringLiteral("  ") + longText}};
    QCOMPARE(platformErrorMessage(reply), longText.left(500));
    // The Chinese text inside "data" wins over the top-level one.
    const QJsonObject both{{QStringLiteral("message"), QStringLiteral("forbidden")},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("messageZh"), QStringLiteral(" 无权访问 ")}}}};
    QCOMPARE(platformErrorMessage(both), QStringLiteral("无权访问"));
    // A messageZh that is blank after trimming counts as absent, so the top-level message is used.
    const QJsonObject blankZh{{QStringLiteral("message"), QStringLiteral("fallback")},
                              {QStringLiteral("data"), QJsonObject{{QStringLiteral("messageZh"), QStringLiteral("   ")}}}};
    QCOMPARE(platformErrorMessage(blankZh), QStringLiteral("fallback"));
    // A number is not turned into text; the result is empty.
    QCOMPARE(platformErrorMessage(QJsonObject{{QStringLiteral("message"), 42}}), QString());
}

void tst_CommunityLevelsReply::pageData_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("valid");
    QTest::newRow("typical") << page(24, 1, 24, 49) << true;
    QTest::newRow("empty") << page(0, 1, 24, 0) << true;
    QTest::newRow("100 items") << page(100, 1, 100, 100) << true;
    QTest::newRow("101 items") << page(101, 1, 100, 101) << false;
    // A single item with perPage 101 shows that the limit of 100 applies to the stated page size
    // as well as to the list length.
    QTest::newRow("per page 101") << page(1, 1, 101, 1) << false;
    QTest::newRow("page 0") << page(1, 0, 24, 1) << false;
    // One past the highest page number that pageCount() returns in the "capped" row.
    QTest::newRow("page 100001") << page(1, 100001, 24, 1) << false;
    QTest::newRow("total -1") << page(1, 1, 24, -1) << false;
    // 2147483648 is one more than the largest 32-bit int.
    QTest::newRow("total over int") << page(1, 1, 24, 2147483648.0) << false;
    QTest::newRow("fractional page") << page(1, 1.5, 24, 1) << false;
    QJsonObject textPage = page(1, 1, 24, 1);
    textPage.insert(QStringLiteral("page"), QStringLiteral("1"));
    QTest::newRow("page as text") << textPage << false;
    // Same counts as the accepted "empty" row, so the type of items alone makes this one invalid.
    QJsonObject objectItems = page(0, 1, 24, 0);
    objectItems.insert(QStringLiteral("items"), QJsonObject());
    QTest::newRow("items not a list") << objectItems << false;
}

void tst_CommunityLevelsReply::pageData()
{
    QFETCH(QJsonObject, data);
    QFETCH(bool, valid);
    QCOMPARE(isValidPageData(data), valid);
}

void tst_CommunityLevelsReply::pageCounts_data()
{
    // The columns are qint64, so each row needs the explicit cast; a plain int would not match the
    // column type.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("perPage");
    QTest::addColumn<int>("pages");
    // An empty list still has one page.
    QTest::newRow("none") << qint64(0) << qint64(24) << 1;
    QTest::newRow("one") << qint64(1) << qint64(24) << 1;
    QTest::newRow("exact") << qint64(48) << qint64(24) << 2;
    // Partial pages round up: 49 entries at 24 per page fill two pages and leave one entry for a
    // third.
    QTest::newRow("one more") << qint64(49) << qint64(24) << 3;
    QTest::newRow("comment roots") << qint64(41) << qint64(20) << 3;
    QTest::newRow("capped") << qint64(2147483647) << qint64(1) << 100000;
}

void tst_CommunityLevelsReply::pageCounts()
{
    QFETCH(qint64, count);
    QFETCH(qint64, perPage);
    QFETCH(int, pages);
    QCOMPARE(pageCount(count, perPage), pages);
}

void tst_CommunityLevelsReply::facets()
{
    const auto facet = [](const QJsonValue &key, const QJsonValue &type, const QJsonValue &title) {
        return QJsonObject{{QStringLiteral("missionKey"), key},
                           {QStringLiteral("missionType"), type},
                           {QStringLiteral("missionTitle"), title},
                           {QStringLiteral("sceneCount"), 3}};
    };
    // Two of the nine entries survive: the first "storm" and the key of exactly 120 characters
    // ("k120-" plus 115). A key of 121, an empty key or title, a numeric key and a non-object are
    // dropped.
    const QJsonArray reply{
        facet("storm", "local", "风暴抢修"),
        facet("storm", "online", "同名另一类"),    // same key again: dropped
        facet("peak", "Local", "大小写不同"),       // unknown type
        facet("", "online", "无键"),
        facet(QString(121, 'k'), "online", "键过长"),
        facet("k120-" + QString(115, 'k'), "resident", "键 120"),
        facet("untitled", "online", ""),
        facet(7, "online", "数字键"),
        QJsonValue("not an object"),
    };
    const QVariantList facets = parseFacets(reply);
    QCOMPARE(facets.size(), 2);
    QCOMPARE(facets.at(0).toMap().value(QStringLiteral("missionTitle")).toString(), QStringLiteral("风暴抢修"));
    // Keys the service does not read are kept.
    QCOMPARE(facets.at(0).toMap().value(QStringLiteral("sceneCount")).toInt(), 3);
    QCOMPARE(facets.at(1).toMap().value(QStringLiteral("missionType")).toString(), QStringLiteral("resident"));
    QVERIFY(facetsContain(facets, QStringLiteral("local"), QStringLiteral("storm")));
    // The "online" entry with this key was dropped as a duplicate, so keys must be unique across
    // types. The lookup compares both type and key, and case matters.
    QVERIFY(!facetsContain(facets, QStringLiteral("online"), QStringLiteral("storm")));
    QVERIFY(!facetsContain(facets, QStringLiteral("local"), QStringLiteral("Storm")));
    QCOMPARE(parseFacets(QJsonObject()).size(), 0);

    QJsonArray many;
    // The keys m0 to m1004 are all different, so the loss of five entries comes from the cap of
    // 1000 and not from duplicate removal.
    for (int i = 0; i < 1005; ++i)
        many.append(facet(QStringLiteral("m%1").arg(i), "online", "任务"));
    QCOMPARE(parseFacets(many).size(), 1000);
}

void tst_CommunityLevelsReply::safeIntegers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<bool>("safe");
    QTest::newRow("one") << QJsonValue(1) << 1.0 << true;
    QTest::newRow("zero below one") << QJsonValue(0) << 1.0 << false;
    QTest::newRow("zero allowed") << QJsonValue(0) << 0.0 << true;
    // This is 2^53 - 1. From 2^53 on, a double can no longer tell every integer from its
    // neighbour, since 2^53 + 1 rounds to 2^53.
    QTest::newRow("largest") << QJsonValue(9007199254740991.0) << 1.0 << true;
    QTest::newRow("past largest") << QJsonValue(9007199254740992.0) << 1.0 << false;
    QTest::newRow("fraction") << QJsonValue(2.5) << 1.0 << false;
    QTest::newRow("text") << QJsonValue("5") << 1.0 << false;
    // The minimum is 0, so a true converted to 1 would pass; the type itself must be refused.
    QTest::newRow("bool") << QJsonValue(true) << 0.0 << false;
}

void tst_CommunityLevelsReply::safeIntegers()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, minimum);
    QFETCH(bool, safe);
    QCOMPARE(isSafeInteger(value, minimum), safe);
}

void tst_CommunityLevelsReply::codePoints()
{
    // This symbol lies outside the basic plane and takes two UTF-16 units, so three of them have a
    // QString size of 6 but count as 3.
    const QString astral = QString::fromUcs4(U"\U0001F50C");
    QCOMPARE(codePointCount(astral.repeated(3)), 3);
    QCOMPARE(leftCodePoints(astral.repeated(150), 100), astral.repeated(100));
    QCOMPARE(leftCodePoints(QString(150, 'a'), 100), QString(100, 'a'));
    // Four UTF-16 units but three code points: cutting at three units would split the surrogate
    // pair, so the text must come back whole.
    QCOMPARE(leftCodePoints(QStringLiteral("ab") + astral, 3), QStringLiteral("ab") + astral);
    QCOMPARE(scenePath(42, QStringLiteral("/like")), QStringLiteral("community/scenes/42/like"));
}

// Supplies main() with a QCoreApplication, so the test needs no display. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_CommunityLevelsReply)
#include "tst_communitylevelsreply.moc"
