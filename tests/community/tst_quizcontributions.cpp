// Players' quiz questions against the fake platform server: one request at a
// time, the catalogue's shape, the list's page limits, the save and delete
// paths and their reply checks, and replies after sign-out.
#include "communitytestsupport.h"
#include "tests/support/eventwait.h"

using namespace CommunityTest;

namespace {

// Drives a LauncherController through its quiz contribution calls and checks both ends: the
// requests the fake server recorded and the state and signals the controller shows afterwards.
// Before each test a good catalogue and a one-row list are scripted, so a test replaces only the
// reply it is about. A refresh asks for the catalogue first and for the list only if the catalogue
// is usable; a successful save or delete starts such a refresh again. The tests therefore compare
// exact request counts, in which the first load already counts as one. Waits pair the request
// count with the busy flag, because a recorded request does not mean its reply has been handled.
const QString kCatalog = feature(QStringLiteral("quiz/contributions/catalog"));
const QString kMine = feature(QStringLiteral("quiz/contributions/mine"));
const QString kCreate = feature(QStringLiteral("quiz/contributions"));

// A valid catalogue with single parts replaced. A change swaps a whole top-level value and is not
// merged into it: passing limits as an empty list removes the stem limit, while banks, types and
// the rest stay as they are.
QJsonObject catalog(const QJsonObject &changes = {})
{
    QJsonObject data{{"banks", QJsonArray{QJsonObject{{"bankId", 1}, {"label", "电力调度"}}}},
                     {"types", QJsonArray{QJsonObject{{"value", "single_choice"}, {"label", "单选题"}}}},
                     {"difficulties", QJsonArray{QJsonObject{{"value", "standard"}, {"label", "标准"}}}},
                     {"limits", QJsonObject{{"stem", 500}}},
                     {"enabled", true}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// Row ids count up from 30, so the default single row is question 30, the one the delete tests
// name. The total is independent of the rows: page(3, 60) has one row and claims 60.
QJsonObject page(int number, int total, int items = 1)
{
    QJsonArray rows;
    for (int i = 0; i < items; ++i)
        rows.append(QJsonObject{{"id", 30 + i}, {"revision", 1}, {"status", "pending"}});
    return QJsonObject{{"items", rows}, {"page", number}, {"total", total}};
}

} // namespace

// QTest fills the table of a test from the slot of the same name ending in _data and runs the test
// once for each row, with init() before every run.
class tst_QuizContributions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refreshPages_data();
    void refreshPages();
    void listLimits_data();
    void listLimits();
    void notSignedIn();
    void invalidCatalog_data();
    void invalidCatalog();
    void oneRequestAtATime();
    void savePaths_data();
    void savePaths();
    void saveResult_data();
    void saveResult();
    void deleteResult_data();
    void deleteResult();
    void repliesAfterSignOutAreDropped();

private:
    // Needs a signed-in controller. It leaves one list request on the server's count, so callers
    // wait for a count of 2 after their own refresh. A failed check in here returns from this
    // helper only; the calling test runs on.
    void loadCatalog(LauncherController &c);
    AccountTest::Environment m_env;
};

void tst_QuizContributions::initTestCase()
{
    QVERIFY(m_env.setUp());
}

// The scripted replies are set after the reset, so every test and every data row starts from the
// same two good answers, whatever the row before it had scripted.
void tst_QuizContributions::init()
{
    m_env.reset();
    m_env.server.setResponse("POST", kCatalog, json(ok(catalog())));
    m_env.server.setResponse("POST", kMine, json(ok(page(1, 1))));
}

void tst_QuizContributions::loadCatalog(LauncherController &c)
{
    c.refreshQuizContributions();
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) >= 1 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    QVERIFY(c.quizContributionReady());
}

void tst_QuizContributions::refreshPages_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("sent");
    // The page sent is held to 1 to 10000: 0 and -5 become 1, 20000 becomes 10000, and 3 passes
    // unchanged.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("too far") << 20000 << 10000;
    QTest::newRow("third") << 3 << 3;
}

void tst_QuizContributions::refreshPages()
{
    QFETCH(int, asked);
    QFETCH(int, sent);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The spy is attached after the sign-in, so the four signals expected below belong to the
    // refresh alone.
    QSignalSpy changed(&c, &LauncherController::quizContributionChanged);
    c.refreshQuizContributions(asked);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 1 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(kMine).first().jsonBody();
    QCOMPARE(body.value("page").toInt(), sent);
    QCOMPARE(body.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(c.quizContributionCatalog().value("enabled").toBool(), true);
}

void tst_QuizContributions::listLimits_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("items");
    // The page and total of a reply have lower limits too: page 0 is shown as 1 and total -3 as 0.
    // An empty object in the list still counts as a row.
    QTest::newRow("limits") << QJsonObject{{"items", QJsonArray{QJsonObject{}}}, {"page", 0}, {"total", -3}} << 1 << 0 << 1;
    // A reply without items empties the list. It does not leave the earlier row standing.
    QTest::newRow("no items") << QJsonObject{{"page", 2}, {"total", 21}} << 2 << 21 << 0;
}

void tst_QuizContributions::listLimits()
{
    QFETCH(QJsonObject, data);
    QFETCH(int, page);
    QFETCH(int, total);
    QFETCH(int, items);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    loadCatalog(c);
    // One row has to be there first; otherwise the "no items" case could not tell an emptied list
    // from one that was never filled.
    QCOMPARE(c.quizContributions().size(), 1);
    m_env.server.setResponse("POST", kMine, json(ok(data)));
    // Page 2 is asked for, but the page shown comes from the reply: the "limits" row answers 0 and
    // ends at 1.
    c.refreshQuizContributions(2);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 2 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizContributionPage(), page);
    QCOMPARE(c.quizContributionTotal(), total);
    QCOMPARE(c.quizContributions().size(), items);
}

// The refusal happens inside the call, so the error can be compared at once without a wait. Open
// replies are counted as well, because a request just sent might not have reached the server's
// count yet.
void tst_QuizContributions::notSignedIn()
{
    LauncherController c(nullptr, nullptr, false);
    c.refreshQuizContributions();
    QCOMPARE(c.quizContributionError(), QStringLiteral("请登录在线账号后管理题库投稿"));
    QVERIFY(!c.quizContributionBusy());
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(), 0);
}

void tst_QuizContributions::invalidCatalog_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("error");
    // Tells whether the catalogue can still be read although the controller is not ready. That is
    // so only where the reply itself was accepted and its content was found wrong.
    QTest::addColumn<bool>("exposed");
    QTest::newRow("limits as a list") << json(ok(catalog({{"limits", QJsonArray{}}})))
                                      << QStringLiteral("后台投稿配置无效，请联系管理员") << true;
    // The code has to be a JSON number. The text "0" is refused even though the data beside it is
    // a complete catalogue.
    QTest::newRow("code as text") << json(QJsonObject{{"code", "0"}, {"data", catalog()}})
                                  << QStringLiteral("题库投稿服务暂时不可用，请重试") << false;
    // A message from the server is shown as it is; the general "unavailable" text is for refused
    // replies that bring none.
    QTest::newRow("refused with message") << failure(QStringLiteral("投稿功能已关闭"), 403)
                                          << QStringLiteral("投稿功能已关闭") << false;
    QTest::newRow("data not an object") << json(QJsonObject{{"code", 0}, {"data", QJsonArray{}}})
                                        << QStringLiteral("题库投稿服务暂时不可用，请重试") << false;
}

void tst_QuizContributions::invalidCatalog()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, error);
    QFETCH(bool, exposed);
    m_env.server.setResponse("POST", kCatalog, response);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshQuizContributions();
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kCatalog) == 1 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(c.quizContributionError(), error);
    QVERIFY(!c.quizContributionReady());
    QCOMPARE(!c.quizContributionCatalog().isEmpty(), exposed);
    // The list is requested only after a usable catalogue, so no row of this table gets that far.
    QCOMPARE(m_env.server.requestCount(kMine), 0);
    // Not ready: a save does nothing.
    c.saveQuizContribution({{"stem", "题干"}});
    QVERIFY(!c.quizContributionBusy());
}

void tst_QuizContributions::oneRequestAtATime()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    loadCatalog(c);
    // The delay keeps the save open while the calls below are made; with an immediate reply they
    // might run after busy had already dropped.
    m_env.server.setResponse("POST", kCreate, json(ok({{"question", QJsonObject{{"id", 41}, {"revision", 1}}}})).withDelay(300));
    c.saveQuizContribution({{"stem", "题干"}});
    QVERIFY(c.quizContributionBusy());
    // Attached after the save, so the save's own signal is not counted. Zero signals and an empty
    // error then show that the refresh and the delete returned without touching any state.
    QSignalSpy changed(&c, &LauncherController::quizContributionChanged);
    c.refreshQuizContributions();
    c.deleteQuizContribution(30, 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c.quizContributionError(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 2 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    // One catalogue request came from the first load and one from the refresh after the save. The
    // refresh called while busy added none; it was dropped, not queued.
    QCOMPARE(m_env.server.requestCount(kCatalog), 2);
    QCOMPARE(m_env.server.requestCount(feature("quiz/contributions/30/delete")), 0);
}

void tst_QuizContributions::savePaths_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("path");
    // A positive number saves over the stored question, with the id in the path. 0, a missing id
    // and text that is not a number all create a new question, so "../7" does not end up in the
    // path.
    QTest::newRow("stored question") << QVariant(12) << feature("quiz/contributions/12/save");
    QTest::newRow("id 0") << QVariant(0) << kCreate;
    QTest::newRow("no id") << QVariant() << kCreate;
    QTest::newRow("id not a number") << QVariant(QStringLiteral("../7")) << kCreate;
}

void tst_QuizContributions::savePaths()
{
    QFETCH(QVariant, id);
    QFETCH(QString, path);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    loadCatalog(c);
    m_env.server.setResponse("POST", path, json(ok({{"question", QJsonObject{{"id", 12}, {"revision", 2}}}})));
    // The last two fields test what is left out or replaced: authorName is not passed on, and
    // launcherUserId "99" has to give way to the account's own 42.
    QVariantMap question{{"bankId", 1},
                         {"type", "single_choice"},
                         {"stem", "电网额定频率？"},
                         {"options", QVariantList{QVariantMap{{"option_id", "a"}, {"text", "50 Hz"}}}},
                         {"correctOptionIds", QStringList{"a"}},
                         {"revision", 1},
                         {"authorName", "not sent"},
                         {"launcherUserId", "99"}};
    // An invalid QVariant stands for "no id". Inserting it would put the key into the map, which
    // is a different case from a missing key.
    if (id.isValid())
        question.insert("id", id);
    c.saveQuizContribution(question);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(path), 1, TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(path).first().jsonBody();
    // The id travels in the path alone, for a stored question as for a new one.
    QVERIFY(!body.contains("id"));
    QVERIFY(!body.contains("authorName"));
    QCOMPARE(body.value("stem").toString(), QStringLiteral("电网额定频率？"));
    QCOMPARE(body.value("correctOptionIds").toArray(), QJsonArray{"a"});
    QCOMPARE(body.value("options").toArray().first().toObject().value("text").toString(), QStringLiteral("50 Hz"));
    // The identity wins over a field of the same name.
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
}

void tst_QuizContributions::saveResult_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << QJsonObject{{"question", QJsonObject{{"id", 41}, {"revision", 1}}}} << true;
    // An accepted envelope is not enough: the returned question needs a revision of at least 1, so
    // 0 counts as a failed save.
    QTest::newRow("revision 0") << QJsonObject{{"question", QJsonObject{{"id", 41}, {"revision", 0}}}} << false;
    QTest::newRow("no question") << QJsonObject{} << false;
}

void tst_QuizContributions::saveResult()
{
    QFETCH(QJsonObject, data);
    QFETCH(bool, saved);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    loadCatalog(c);
    m_env.server.setResponse("POST", kCreate, json(ok(data)));
    QStringList order;
    connect(&c, &LauncherController::quizContributionSaved, &c, [&order] { order << "saved"; });
    // Notes the busy flag as it stands at the moment of each signal, which makes the order of
    // state changes comparable afterwards.
    connect(&c, &LauncherController::quizContributionChanged, &c,
            [&order, &c] { order << (c.quizContributionBusy() ? "busy" : "idle"); });
    c.saveQuizContribution({{"stem", "题干"}});
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kCreate) == 1, TestSupport::kEventWaitMs);
    if (saved) {
        QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 2 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
        // The saved signal comes before the follow-up refresh sets busy again.
        QCOMPARE(order.mid(0, 3), (QStringList{"busy", "saved", "busy"}));
        // After a save the list goes back to its first page, unlike after a delete, which stays on
        // the current one.
        QCOMPARE(m_env.server.requests(kMine).last().jsonBody().value("page").toInt(), 1);
        QCOMPARE(c.quizContributionError(), QString());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizContributionBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(c.quizContributionError(), QStringLiteral("投稿结果无效，草稿仍保留"));
        QVERIFY(!order.contains("saved"));
        QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
        // Still the one request of the first load: a save whose result is refused starts no
        // refresh.
        QCOMPARE(m_env.server.requestCount(kMine), 1);
    }
}

void tst_QuizContributions::deleteResult_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << QJsonObject{{"id", 30}, {"status", "deleted"}} << true;
    // The reply has to confirm the delete exactly: the status is compared with its case, and the
    // id must be the one asked for, so 31 does not confirm 30.
    QTest::newRow("status in capitals") << QJsonObject{{"id", 30}, {"status", "Deleted"}} << false;
    QTest::newRow("another id") << QJsonObject{{"id", 31}, {"status", "deleted"}} << false;
}

void tst_QuizContributions::deleteResult()
{
    QFETCH(QJsonObject, data);
    QFETCH(bool, deleted);
    // Puts the controller on page 3, so that the refresh after the delete can be told from one
    // that starts over at page 1.
    m_env.server.setResponse("POST", kMine, json(ok(page(3, 60))));
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshQuizContributions(3);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 1 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizContributionPage(), 3);

    // Ids or revisions below 1 are ignored.
    c.deleteQuizContribution(0, 1);
    c.deleteQuizContribution(30, 0);
    // Busy is set inside a call that sends something, so an idle controller right here means
    // neither call started a request.
    QVERIFY(!c.quizContributionBusy());

    const QString path = feature("quiz/contributions/30/delete");
    m_env.server.setResponse("POST", path, json(ok(data)));
    QSignalSpy removed(&c, &LauncherController::quizContributionDeleted);
    c.deleteQuizContribution(30, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(path) == 1, TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requests(path).first().jsonBody().value("revision").toInt(), 2);
    if (deleted) {
        QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMine) == 2 && !c.quizContributionBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(0).toInt(), 30);
        QCOMPARE(m_env.server.requests(kMine).last().jsonBody().value("page").toInt(), 3);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizContributionBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(c.quizContributionError(), QStringLiteral("删除结果无效，请刷新题目列表"));
    }
}

void tst_QuizContributions::repliesAfterSignOutAreDropped()
{
    // The catalogue reply is still under way when the sign-out comes, which is the case under
    // test.
    m_env.server.setResponse("POST", kCatalog, json(ok(catalog())).withDelay(400));
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshQuizContributions();
    QVERIFY(c.quizContributionBusy());
    c.logout();
    // The sign-out clears the flag at once and does not wait for the open reply.
    QVERIFY(!c.quizContributionBusy());
    // Every reply has come back or was dropped with the ended session.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    QVERIFY(c.quizContributionCatalog().isEmpty());
    QVERIFY(!c.quizContributionReady());
    QCOMPARE(m_env.server.requestCount(kMine), 0);

    // A session that ends without a sign-out leaves no busy flag behind.
    PlayerCentreTest::signIn(c);
    c.refreshQuizContributions();
    // This path does not go through logout(), so the flag has to be cleared by the state
    // announcement or by the end of the request.
    LauncherControllerProbe::endSession(c);
    LauncherControllerProbe::announceState(c);
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    QVERIFY(!c.quizContributionBusy());
    QVERIFY(c.quizContributionCatalog().isEmpty());
}

QTEST_MAIN(tst_QuizContributions)
#include "tst_quizcontributions.moc"
