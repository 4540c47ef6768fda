// The recruitment service against the fake platform server: its session
// rules, the one request path with its reply checks and stale-session rule,
// the market lists, actions, ledger and certificate exams, and the display
// texts of the career pages.
#include "communitytestsupport.h"
#include "tests/support/eventwait.h"

#include "net/platformrequests.h"
#include "services/recruitmentservice.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTimeZone>

using namespace CommunityTest;

namespace {

// Runs a RecruitmentService through a real PlatformRequests and network manager against the fake
// server, so checks cover the body that was sent as well as the state afterwards. init() builds
// the network and a requester with a fixed account, makeService() attaches a service to it, and
// cleanup() takes all three down. The usual course is to script the replies, call the service,
// wait until busy drops and then compare status, lists and notices. The service is told separately
// whether it is online, so its session can change while the requester's account stays the same.
// The tests of status texts, money and local time use a bare service and send nothing.
QString recruitment(const QString &path)
{
    return feature(QStringLiteral("launcher/recruitment/") + path);
}

} // namespace

class tst_Recruitment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionRules();
    void requestFrame();
    void replyChecks_data();
    void replyChecks();
    void staleRepliesAreDropped();
    void refreshFillsCatalogAndMy();
    void postingsPaging_data();
    void postingsPaging();
    void onlyTheNewestListLoadCounts();
    void ledgerStatus_data();
    void ledgerStatus();
    void actions_data();
    void actions();
    void actionsWaitWhileBusy();
    void exams();
    void examAnswersAndDeadlineBelongToTheAttempt();
    void examIsHandedInAtItsDeadlineOnce();
    void statusTexts_data();
    void statusTexts();
    void namesFromTheCatalog();
    void money_data();
    void money();
    void localTime_data();
    void localTime();

private:
    // With online set to false no session is given at all, which leaves the service as it is right
    // after construction.
    RecruitmentService *makeService(bool online = true);

    AccountTest::Environment m_env;
    // These three are built anew for each test and data row, unlike the environment, which is set
    // up once and only reset. A test that makes no service leaves m_service null.
    QNetworkAccessManager *m_network = nullptr;
    PlatformRequests *m_requests = nullptr;
    RecruitmentService *m_service = nullptr;
};

void tst_Recruitment::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_Recruitment::init()
{
    m_env.reset();
    m_network = new QNetworkAccessManager;
    // The requester takes the account from this function, and it names account 42 throughout, even
    // when a test moves the service to 43. What happens to replies after such a change is
    // therefore decided by the service's own session. requestFrame() looks for these exact values
    // in the request.
    m_requests = new PlatformRequests(m_network, [] {
        PlatformSession s;
        s.loggedIn = true;
        s.userId = QStringLiteral("42");
        s.username = QStringLiteral("demo");
        s.sessionToken = QStringLiteral("token-42");
        s.deviceId = "00ff";
        return s;
    });
}

// The order matters: the service holds a requester obtained from m_requests, which in turn works
// on m_network, so each is deleted before what it uses. The pointers are set back to null because
// the next test may make no service, and deleting null does nothing, while a stale pointer would
// be deleted twice.
void tst_Recruitment::cleanup()
{
    delete m_service;
    m_service = nullptr;
    delete m_requests;
    m_requests = nullptr;
    delete m_network;
    m_network = nullptr;
}

// Call it once per test: cleanup() deletes only the service stored last. The requester is set
// before the session, so the service can already send when it goes online.
RecruitmentService *tst_Recruitment::makeService(bool online)
{
    m_service = new RecruitmentService;
    m_service->setRequester(m_requests->requester());
    if (online)
        m_service->setSession(QStringLiteral("42"), QStringLiteral("token-42"), true);
    return m_service;
}

void tst_Recruitment::sessionRules()
{
    RecruitmentService *s = makeService(false);
    QSignalSpy changed(s, &RecruitmentService::changed);
    // A first empty session changes nothing: no text yet.
    s->setSession(QString(), QString(), false);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s->status(), QString());
    QVERIFY(!s->online());

    // Offline, the call sets the log-in text and returns without sending anything.
    s->refresh();
    QCOMPARE(s->status(), QStringLiteral("请联网登录后使用人员招聘与证书考试"));
    QCOMPARE(m_env.server.requestCount(), 0);

    // A token without the online flag, or the flag without a token, is offline.
    s->setSession(QStringLiteral("42"), QStringLiteral("token-42"), false);
    QVERIFY(!s->online());
    QCOMPARE(s->status(), QStringLiteral("请联网登录后使用人员招聘与证书考试"));
    s->setSession(QStringLiteral("42"), QString(), true);
    QVERIFY(!s->online());

    changed.clear();
    s->setSession(QStringLiteral("42"), QStringLiteral("token-42"), true);
    // The same session a second time is no change: the two calls together give one signal. Without
    // this rule a repeated session could empty an exam under way, as a real session change does.
    s->setSession(QStringLiteral("42"), QStringLiteral("token-42"), true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(s->online());
    // Going online takes the log-in text away again.
    QCOMPARE(s->status(), QString());
}

void tst_Recruitment::requestFrame()
{
    m_env.server.setResponse("POST", recruitment("exams/start"), json(ok({{"attemptKey", "k1"}})));
    RecruitmentService *s = makeService();
    s->startExam(QStringLiteral("cert-operator"));
    QVERIFY(waitFor(m_env.server, *m_network, recruitment("exams/start")));
    const RecordedRequest request = m_env.server.requests(recruitment("exams/start")).first();
    // The token goes out twice, in the header here and in the body below. The body holds the
    // caller's own field next to the identity fields, at the same level.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer token-42"));
    const QJsonObject body = request.jsonBody();
    QCOMPARE(body.value("certificateId").toString(), QStringLiteral("cert-operator"));
    QCOMPARE(body.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(body.value("launcherUsername").toString(), QStringLiteral("demo"));
    QCOMPARE(body.value("launcherSessionToken").toString(), QStringLiteral("token-42"));
    QCOMPARE(body.value("launcherDeviceId").toString(), QStringLiteral("00ff"));
    // The request having arrived does not yet mean its reply was applied, so the paper gets a wait
    // of its own.
    QTRY_COMPARE_WITH_TIMEOUT(s->examPaper().value("attemptKey").toString(), QStringLiteral("k1"), TestSupport::kEventWaitMs);
}

void tst_Recruitment::replyChecks_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    // Expected text for the refused rows. The accepted row leaves it empty, because the test then
    // expects the ledger's own success text.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("applied");

    // Any entry will do to make the ledger non-empty, hence the bare 1. The row shows that 201 is
    // accepted like 200.
    QTest::newRow("accepted with 201") << json(ok({{"items", QJsonArray{1}}}), 201) << QString() << false << true;
    // The code must be a number, so the text "0" makes the whole reply invalid although its data
    // is an object.
    QTest::newRow("code as text") << json(QJsonObject{{"code", "0"}, {"data", QJsonObject{}}})
                                  << QStringLiteral("服务器响应无效") << true << false;
    // A message wins over the status: the same 404 without one, in the next row, is taken to mean
    // a server that lacks the recruitment service.
    QTest::newRow("404 with a message") << failure(QStringLiteral("岗位不存在"), 404)
                                        << QStringLiteral("岗位不存在") << true << false;
    QTest::newRow("404 without a message") << ScriptedResponse::json(QJsonObject{{"code", "rest_no_route"}}, 404)
                                           << QStringLiteral("后端需升级以支持人员招聘") << true << false;
    // Here the envelope is accepted and only the data has the wrong type, which gives a text of
    // its own, different from the one for an invalid reply.
    QTest::newRow("data is a list") << json(QJsonObject{{"code", 0}, {"data", QJsonArray{}}})
                                    << QStringLiteral("服务器响应缺少数据，请重试") << true << false;
    QTest::newRow("not JSON") << ScriptedResponse::text("<html>oops</html>")
                              << QStringLiteral("服务器响应无效") << true << false;
    QTest::newRow("refused with a message") << failure(QStringLiteral("余额不足"))
                                            << QStringLiteral("余额不足") << true << false;
}

void tst_Recruitment::replyChecks()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    QFETCH(bool, error);
    QFETCH(bool, applied);
    // The ledger stands in for every call that shares the reply checks; it needs one request and
    // shows at once whether data was applied.
    m_env.server.setResponse("POST", recruitment("contracts/ledger"), response);
    RecruitmentService *s = makeService();
    QSignalSpy notices(s, &RecruitmentService::notice);
    s->loadLedger(QStringLiteral("HT-1"));
    QVERIFY(s->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(s->ledger().isEmpty(), !applied);
    if (applied) {
        QCOMPARE(s->status(), QStringLiteral("已读取薪资流水"));
        // Reading the ledger reports success through the status alone. Notices are for failures,
        // and for the actions tested further down.
        QCOMPARE(notices.count(), 0);
        return;
    }
    QCOMPARE(s->status(), status);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), status);
    QCOMPARE(notices.first().at(1).toBool(), error);
}

void tst_Recruitment::staleRepliesAreDropped()
{
    // Both replies of the refresh are held back, so they arrive only after the account has
    // changed.
    m_env.server.setResponse("POST", recruitment("catalog"),
                             json(ok({{"stationTypes", QJsonArray{}}})).withDelay(400));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({{"resume", QJsonObject{}}})).withDelay(400));
    RecruitmentService *s = makeService();
    s->refresh();
    QVERIFY(s->busy());
    s->setSession(QStringLiteral("43"), QStringLiteral("token-43"), true);
    // Busy drops with the session change itself. If it waited for the old replies, the new account
    // could not start anything until they were in.
    QVERIFY(!s->busy());
    // Attached after the session change, so only the late replies could raise a signal. None may:
    // a stale reply is dropped without a trace in data, status or busy.
    QSignalSpy changed(s, &RecruitmentService::changed);
    QVERIFY(waitFor(m_env.server, *m_network, recruitment("my")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(s->catalog().isEmpty());
    QVERIFY(s->my().isEmpty());
    QVERIFY(!s->busy());
    QCOMPARE(s->status(), QString());
}

void tst_Recruitment::refreshFillsCatalogAndMy()
{
    m_env.server.setResponse("POST", recruitment("catalog"),
                             json(ok({{"stationTypes", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "变电站"}}}}})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({{"staff", QJsonArray{QJsonObject{{"contractNo", "HT-1"}}}}})));
    RecruitmentService *s = makeService();
    s->refresh();
    // Busy holds back a second refresh.
    s->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    // One request each although refresh() was called twice: the second call is ignored and not
    // made up for later.
    QCOMPARE(m_env.server.requestCount(recruitment("catalog")), 1);
    QCOMPARE(m_env.server.requestCount(recruitment("my")), 1);
    QCOMPARE(s->nameOf(QStringLiteral("stationTypes"), QStringLiteral("s1")), QStringLiteral("变电站"));
    QCOMPARE(s->my().value("staff").toList().size(), 1);
    // Only the fixed beginning is compared; the rest of the text is left open.
    QVERIFY(s->status().startsWith(QStringLiteral("已更新 ")));
}

void tst_Recruitment::postingsPaging_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QJsonObject>("data");
    // The page sent and the page shown are separate: the first comes from the call, the second
    // from the reply.
    QTest::addColumn<int>("sentPage");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perPage");

    // An answer without paging fields gives page 1, total 0 and 40 per page.
    QTest::newRow("page 0 sends 1, defaults") << 0 << QJsonObject{{"items", QJsonArray{QJsonObject{}}}} << 1 << 1 << 0 << 40;
    // Numbers out of range are raised to their lowest value: total -5 becomes 0 and 0 per page
    // becomes 1, so a page count can be divided by it.
    QTest::newRow("limits") << 3 << QJsonObject{{"page", 3}, {"total", -5}, {"perPage", 0}} << 3 << 3 << 0 << 1;
    // A page given as text is not read as a number. The default 1 is shown, although page 2 was
    // asked for and "2" came back.
    QTest::newRow("page as text") << 2 << QJsonObject{{"page", "2"}, {"total", 81}, {"perPage", 40}} << 2 << 1 << 81 << 40;
}

void tst_Recruitment::postingsPaging()
{
    QFETCH(int, page);
    QFETCH(QJsonObject, data);
    QFETCH(int, sentPage);
    QFETCH(int, shownPage);
    QFETCH(int, total);
    QFETCH(int, perPage);
    m_env.server.setResponse("POST", recruitment("market/postings"), json(ok(data)));
    RecruitmentService *s = makeService();
    s->loadPostings(QString(), QString(), page);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(recruitment("market/postings")).first().jsonBody();
    QCOMPARE(body.value("page").toInt(), sentPage);
    QCOMPARE(body.value("perPage").toInt(), 40);
    // The filter field is sent even when the filter is empty.
    QVERIFY(body.contains("stationType"));
    QCOMPARE(s->postingsPage(), shownPage);
    QCOMPARE(s->postingsTotal(), total);
    QCOMPARE(s->postingsPerPage(), perPage);
    QCOMPARE(s->postings().size(), data.value("items").toArray().size());

    // Résumés follow the same rules; a page below 1 is sent as 1.
    m_env.server.setResponse("POST", recruitment("market/resumes"), json(ok(data)));
    s->loadResumes(-3);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requests(recruitment("market/resumes")).first().jsonBody().value("page").toInt(), 1);
    QCOMPARE(s->resumesTotal(), total);
    QCOMPARE(s->resumesPerPage(), perPage);
}

void tst_Recruitment::onlyTheNewestListLoadCounts()
{
    // The first page answers late, after the second one.
    m_env.server.setHandler("POST", recruitment("market/postings"), [](const RecordedRequest &request) {
        const int page = request.jsonBody().value("page").toInt();
        ScriptedResponse response =
            json(ok({{"items", QJsonArray{QJsonObject{{"postingKey", page == 1 ? "old" : "new"}}}}, {"page", page}}));
        if (page == 1)
            response.withDelay(600);
        return response;
    });
    RecruitmentService *s = makeService();
    s->loadPostings(QString(), QString(), 1);
    // List loads are not held back by busy as refresh() and the actions are. Both requests go out,
    // and the later call decides what is shown.
    s->loadPostings(QString(), QString(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(recruitment("market/postings")), 2);
    QCOMPARE(s->postings().size(), 1);
    QCOMPARE(s->postings().first().toMap().value("postingKey").toString(), QStringLiteral("new"));
    // Had the late reply for page 1 been applied, the list would hold "old" and the page would be
    // back at 1.
    QCOMPARE(s->postingsPage(), 2);
}

void tst_Recruitment::ledgerStatus_data()
{
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QString>("status");
    // An empty ledger is a successful read with a text of its own, not an error.
    QTest::newRow("empty") << QJsonArray{} << QStringLiteral("暂无薪资流水");
    QTest::newRow("entries") << QJsonArray{QJsonObject{{"amountDue", 3600}}} << QStringLiteral("已读取薪资流水");
}

void tst_Recruitment::ledgerStatus()
{
    QFETCH(QJsonArray, items);
    QFETCH(QString, status);
    m_env.server.setResponse("POST", recruitment("contracts/ledger"), json(ok({{"items", items}})));
    RecruitmentService *s = makeService();
    s->loadLedger(QStringLiteral("HT-1"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(s->status(), status);
    QCOMPARE(s->ledger().size(), items.size());
    QCOMPARE(m_env.server.requests(recruitment("contracts/ledger")).first().jsonBody().value("contractNo").toString(),
             QStringLiteral("HT-1"));
}

void tst_Recruitment::actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    // The fields the request must carry. The test looks for each of them in the body and does not
    // mind further ones, since the identity fields are there too.
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QString>("success");

    QTest::newRow("apply") << "apply" << "applications/apply" << QJsonObject{{"postingKey", "p1"}}
                           << QStringLiteral("应聘已提交，等待单位审核");
    QTest::newRow("accept") << "accept" << "applications/decide"
                            << QJsonObject{{"applicationKey", "a1"}, {"decision", "accept"}} << QStringLiteral("已同意");
    // Accepting and rejecting share one path and differ only in the decision field and the text
    // shown.
    QTest::newRow("reject") << "reject" << "applications/decide"
                            << QJsonObject{{"applicationKey", "a1"}, {"decision", "reject"}} << QStringLiteral("已拒绝");
    QTest::newRow("withdraw") << "withdraw" << "applications/withdraw" << QJsonObject{{"applicationKey", "a1"}}
                              << QStringLiteral("已撤回");
    QTest::newRow("offer") << "offer" << "applications/offer" << QJsonObject{{"postingKey", "p1"}, {"resumeKey", "r1"}}
                           << QStringLiteral("邀约已发送");
    QTest::newRow("close") << "close" << "postings/close" << QJsonObject{{"postingKey", "p1"}} << QStringLiteral("招聘已关闭");
    QTest::newRow("resign") << "resign" << "contracts/resign" << QJsonObject{{"contractNo", "HT-1"}}
                            << QStringLiteral("已办理离职");
    QTest::newRow("renew") << "renew" << "contracts/renew" << QJsonObject{{"contractNo", "HT-1"}, {"months", 36}}
                           << QStringLiteral("续签邀请已发送，等待员工同意");
    QTest::newRow("terminate") << "terminate" << "contracts/terminate"
                               << QJsonObject{{"contractNo", "HT-1"}, {"reason", "启动器解聘"}}
                               << QStringLiteral("已解聘，工资与补偿结算结果请查看薪资流水；余额不足的部分记为欠款");
    // The fields of a résumé lie directly in the body. The test also checks that there is no
    // "resume" key wrapped around them.
    QTest::newRow("resume at the top level") << "resume" << "resume"
                                             << QJsonObject{{"headline", "值班员"}, {"expectedSalary", 4000}}
                                             << QStringLiteral("简历已保存");
}

void tst_Recruitment::actions()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QJsonObject, fields);
    QFETCH(QString, success);
    m_env.server.setResponse("POST", recruitment(path), json(ok({})));
    // A successful action refreshes the service, which asks for the catalogue and the player's
    // data, so both need an answer here too.
    m_env.server.setResponse("POST", recruitment("catalog"), json(ok({})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({{"resume", QJsonObject{}}})));
    RecruitmentService *s = makeService();
    QSignalSpy notices(s, &RecruitmentService::notice);
    // The last branch takes every name not listed before it, so a new row needs a branch of its
    // own, or it would save a résumé.
    if (action == "apply")
        s->apply("p1");
    else if (action == "accept")
        s->decide("a1", true);
    else if (action == "reject")
        s->decide("a1", false);
    else if (action == "withdraw")
        s->withdraw("a1");
    else if (action == "offer")
        s->sendOffer("p1", "r1");
    else if (action == "close")
        s->closePosting("p1");
    else if (action == "resign")
        s->resign("HT-1");
    else if (action == "renew")
        s->renew("HT-1", 36);
    else if (action == "terminate")
        s->terminate("HT-1", QStringLiteral("启动器解聘"));
    else
        s->saveResume(fields.toVariantMap());

    // The success notice comes first; the follow-up refresh reloads the player's data.
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(notices.first().at(0).toString(), success);
    QCOMPARE(notices.first().at(1).toBool(), false);
    // The refresh starts after the notice, so the service may still be at work when the notice is
    // seen; the request and the end of busy are waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(recruitment("my")) == 1, TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(recruitment(path)).first().jsonBody();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        QCOMPARE(body.value(it.key()), it.value());
    QVERIFY(!body.contains("resume"));
}

void tst_Recruitment::actionsWaitWhileBusy()
{
    // Keeps the service busy while the four calls below are made.
    m_env.server.setResponse("POST", recruitment("contracts/ledger"), json(ok({{"items", QJsonArray{}}})).withDelay(500));
    RecruitmentService *s = makeService();
    s->loadLedger(QStringLiteral("HT-1"));
    QVERIFY(s->busy());
    // The blocked calls must not even touch the status, so the text is kept for comparison: they
    // return silently instead of reporting that the service is busy.
    const QString before = s->status();
    s->apply(QStringLiteral("p1"));
    s->startExam(QStringLiteral("c1"));
    s->clearExam();
    s->refresh();
    QCOMPARE(s->status(), before);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(recruitment("applications/apply")), 0);
    QCOMPARE(m_env.server.requestCount(recruitment("exams/start")), 0);
    // Checked after busy has dropped, so the counts also show that none of the calls was kept and
    // sent later.
    QCOMPARE(m_env.server.requestCount(recruitment("catalog")), 0);
}

void tst_Recruitment::exams()
{
    RecruitmentService *s = makeService();
    // No paper: nothing is sent.
    QSignalSpy changed(s, &RecruitmentService::changed);
    // Without a paper there is no attempt the answers could belong to. No signal means the call
    // returned before changing anything.
    s->submitExam({{"q1", QStringList{"a"}}});
    QCOMPARE(changed.count(), 0);

    m_env.server.setResponse("POST", recruitment("exams/start"),
                             json(ok({{"attemptKey", "k1"}, {"questions", QJsonArray{QJsonObject{{"questionId", "q1"}}}}})));
    m_env.server.setResponse("POST", recruitment("exams/submit"),
                             json(ok({{"attemptKey", "k1"}, {"passed", true}, {"score", 100}})));
    m_env.server.setResponse("POST", recruitment("catalog"), json(ok({})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({{"certificates", QJsonArray{QJsonObject{}}}})));
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_COMPARE_WITH_TIMEOUT(s->examPaper().value("attemptKey").toString(), QStringLiteral("k1"), TestSupport::kEventWaitMs);
    // submitExam() has to find the service idle, so the test waits for the end of busy and not
    // just for the paper.
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);

    s->submitExam({{"q1", QStringList{"a", "c"}}});
    QTRY_VERIFY_WITH_TIMEOUT(s->examResult().value("passed").toBool(), TestSupport::kEventWaitMs);
    // A result is followed by a refresh, because a passed exam may have changed the player's
    // certificates.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(recruitment("my")), 1, TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(recruitment("exams/submit")).first().jsonBody();
    QCOMPARE(body.value("attemptKey").toString(), QStringLiteral("k1"));
    // Answers are sent as an object from question id to a list of choices, in the order they were
    // given: q1 goes out as a, c.
    QCOMPARE(body.value("answers").toObject().value("q1").toArray(), (QJsonArray{"a", "c"}));

    // A paper is submitted once.
    s->submitExam({{"q1", QStringList{"b"}}});
    // No reply is open right after the call, so nothing was sent. The server's count alone might
    // simply not have caught up.
    QCOMPARE(TestSupport::openReplies(*m_network), 0);
    QCOMPARE(m_env.server.requestCount(recruitment("exams/submit")), 1);

    s->clearExam();
    QVERIFY(s->examPaper().isEmpty());
    QVERIFY(s->examResult().isEmpty());

    // Offline: the result is emptied, the paper stays, the log-in text shows.
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->examPaper().isEmpty(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    s->setSession(QStringLiteral("42"), QStringLiteral("token-42"), false);
    QVERIFY(s->examPaper().isEmpty()); // a session change empties both
    s->startExam(QStringLiteral("cert-operator"));
    QCOMPARE(s->status(), QStringLiteral("请联网登录后使用人员招聘与证书考试"));
}

// The exam under way is the service's: its choices and its deadline stay
// with the attempt through reloads and a second delivery of the same paper,
// and go with it.
void tst_Recruitment::examAnswersAndDeadlineBelongToTheAttempt()
{
    const QJsonArray questions{QJsonObject{{"questionId", "q1"}}, QJsonObject{{"questionId", "q2"}}};
    m_env.server.setResponse("POST", recruitment("exams/start"),
                             json(ok({{"attemptKey", "k1"}, {"remainingSeconds", 600}, {"questions", questions}})));
    m_env.server.setResponse("POST", recruitment("catalog"), json(ok({{"certificates", QJsonArray{}}})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({{"certificates", QJsonArray{}}})));
    RecruitmentService *s = makeService();
    // Choices need an attempt to belong to. Before an exam has started they are ignored, not
    // stored for the next one.
    s->setExamAnswers({{"q1", QVariantList{"a"}}});
    QVERIFY(s->examAnswers().isEmpty()); // no exam under way

    // The deadline is the moment the reply is handled plus the seconds left. That moment lies
    // somewhere between the two clock readings, so with 600 seconds the deadline must lie between
    // before + 600000 and after + 600000 ms.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const double deadline = s->examDeadline();
    QVERIFY2(deadline >= before + 600000 && deadline <= after + 600000, qPrintable(QString::number(deadline - before)));

    // The choices of q1 are deliberately not in alphabetical order: they have to come back as they
    // were set.
    const QVariantMap chosen{{"q1", QVariantList{"c", "a"}}, {"q2", QVariantList{"T"}}};
    QSignalSpy changed(s, &RecruitmentService::changed);
    s->setExamAnswers(chosen);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s->examAnswers(), chosen);

    // A reload, and the same attempt delivered again, keep both.
    s->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    // The server again answers k1 with 600 seconds left. Because the attempt is the same, the
    // deadline is not counted anew from now, and the choices stay.
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(recruitment("exams/start")), 2);
    QCOMPARE(s->examAnswers(), chosen);
    QCOMPARE(s->examDeadline(), deadline);

    // Another attempt starts with no choices and a deadline of its own.
    m_env.server.setResponse("POST", recruitment("exams/start"),
                             json(ok({{"attemptKey", "k2"}, {"remainingSeconds", 30}, {"questions", questions}})));
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_COMPARE_WITH_TIMEOUT(s->examPaper().value("attemptKey").toString(), QStringLiteral("k2"), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QVERIFY(s->examAnswers().isEmpty());
    // The new deadline is 30 seconds from now, the old one was 600 seconds from the first start,
    // so the new one is earlier even though it was set later.
    QVERIFY(s->examDeadline() < deadline);
    s->setExamAnswers(chosen);

    // Back to the list: nothing is under way any more.
    s->clearExam();
    QVERIFY(s->examAnswers().isEmpty());
    // 0 stands for "no deadline", when no exam is under way.
    QCOMPARE(s->examDeadline(), 0.0);

    // A session change takes the exam with it.
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    // Choices are set once more, so that the session change has something to take away.
    s->setExamAnswers(chosen);
    s->setSession(QStringLiteral("43"), QStringLiteral("token-43"), true);
    QVERIFY(s->examAnswers().isEmpty());
    QCOMPARE(s->examDeadline(), 0.0);
}

// Whether or not a page shows it, the exam goes in once when its time is
// up, with the choices made, as soon as no request is open.
void tst_Recruitment::examIsHandedInAtItsDeadlineOnce()
{
    const QString submit = recruitment("exams/submit");
    m_env.server.setResponse("POST", recruitment("exams/start"),
                             json(ok({{"attemptKey", "k1"}, {"remainingSeconds", 1},
                                      {"questions", QJsonArray{QJsonObject{{"questionId", "q1"}}}}})));
    // Open across the deadline.
    m_env.server.setResponse("POST", recruitment("contracts/ledger"),
                             json(ok({{"items", QJsonArray{}}})).withDelay(3000));
    // The hand-in is refused on purpose: only then is there a reason to send it again, and the
    // test can check that the service does not do so by itself.
    m_env.server.setResponse("POST", submit, failure(QStringLiteral("判分服务繁忙")));
    m_env.server.setResponse("POST", recruitment("catalog"), json(ok({})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({})));
    RecruitmentService *s = makeService();
    s->startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    s->setExamAnswers({{"q1", QVariantList{"b"}}});
    s->loadLedger(QStringLiteral("HT-1"));
    QVERIFY(s->busy());
    // -1 means nothing has been noted yet. The first signal that finds the service idle stores how
    // many hand-ins the server had received by then, and later signals leave the value alone.
    int submitsWhenIdle = -1;
    connect(s, &RecruitmentService::changed, this, [&] {
        if (submitsWhenIdle < 0 && !s->busy())
            submitsWhenIdle = m_env.server.requestCount(submit);
    });

    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(submit) == 1, 60000);
    // It waited for the open request to end.
    QCOMPARE(submitsWhenIdle, 0);
    const QJsonObject body = m_env.server.requests(submit).first().jsonBody();
    QCOMPARE(body.value("attemptKey").toString(), QStringLiteral("k1"));
    // The automatic hand-in uses the choices stored in the service, here b, with no page passing
    // them in.
    QCOMPARE(body.value("answers").toObject().value("q1").toArray(), QJsonArray{"b"});
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), 60000);
    QCOMPARE(s->status(), QStringLiteral("判分服务繁忙"));

    // Refused: not sent again by itself, however many replies end later.
    s->refresh();
    QVERIFY(waitFor(m_env.server, *m_network, recruitment("my")));
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(submit), 1);
    // The player may still hand in.
    s->submitExam(s->examAnswers());
    QTRY_VERIFY_WITH_TIMEOUT(!s->busy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(submit), 2);
}

void tst_Recruitment::statusTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("active") << "active" << QStringLiteral("在职");
    QTest::newRow("deceased") << "deceased" << QStringLiteral("因工死亡");
    QTest::newRow("pending") << "pending" << QStringLiteral("待处理");
    QTest::newRow("filled") << "filled" << QStringLiteral("已招满");
    // Codes are matched with their case. One that is not known, such as ACTIVE or on_leave, is
    // shown as it came, so a new status stays visible instead of turning blank.
    QTest::newRow("capitals unchanged") << "ACTIVE" << QStringLiteral("ACTIVE");
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("unknown") << "on_leave" << QStringLiteral("on_leave");
}

void tst_Recruitment::statusTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    RecruitmentService s;
    QCOMPARE(s.statusText(code), text);
}

void tst_Recruitment::namesFromTheCatalog()
{
    RecruitmentService *s = makeService();
    // Without a catalogue the id itself stands in for the name.
    QCOMPARE(s->nameOf(QStringLiteral("stationTypes"), QStringLiteral("s1")), QStringLiteral("s1"));
    m_env.server.setResponse("POST", recruitment("catalog"),
                             json(ok({{"certificates", QJsonArray{QJsonObject{{"id", 7}, {"name", "值班员证"}},
                                                                  QJsonObject{{"id", "7"}, {"name", "第二个"}},
                                                                  QJsonObject{{"id", "nameless"}}}}})));
    m_env.server.setResponse("POST", recruitment("my"), json(ok({})));
    s->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!s->catalog().isEmpty(), TestSupport::kEventWaitMs);
    QCOMPARE(s->nameOf(QStringLiteral("certificates"), QStringLiteral("7")), QStringLiteral("值班员证"));
    // An entry that is found but has no name gives an empty text. The id is the fallback only
    // where no entry matches, as with the unknown list in the next check.
    QCOMPARE(s->nameOf(QStringLiteral("certificates"), QStringLiteral("nameless")), QString());
    QCOMPARE(s->nameOf(QStringLiteral("permissions"), QStringLiteral("x")), QStringLiteral("x"));
}

void tst_Recruitment::money_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Whole values without decimals, any other with two, rounded on the
    // value's own digits (halves away from zero), grouped by thousands.
    QTest::newRow("whole") << QVariant(3) << QStringLiteral("3");
    // Whether a value is whole is decided before rounding. 2.999 is not whole, so it keeps its two
    // decimals as 3.00 and does not become 3.
    QTest::newRow("nearly whole rounds to two decimals") << QVariant(2.999) << QStringLiteral("3.00");
    QTest::newRow("a third of 1000") << QVariant(1000.0 / 30.0) << QStringLiteral("33.33");
    // The sum is slightly above 0.3 as a double; the two decimals hide that.
    QTest::newRow("0.1 + 0.2") << QVariant(0.1 + 0.2) << QStringLiteral("0.30");
    // As a double, -1.005 lies slightly closer to zero than written, and rounding that value would
    // give -1.00. The digits of the text are an exact half, which goes away from zero to -1.01.
    QTest::newRow("half a cent rounds away from zero") << QVariant(QStringLiteral("-1.005")) << QStringLiteral("-1.01");
    QTest::newRow("whole text with zero decimals") << QVariant(QStringLiteral("12.00")) << QStringLiteral("12");
    // Text that is no number shows the same 0 as an empty value; no error is reported.
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << QStringLiteral("0");
    QTest::newRow("text with decimals") << QVariant(QStringLiteral("1234567.5")) << QStringLiteral("1,234,567.50");
    QTest::newRow("text") << QVariant(QStringLiteral("1500")) << QStringLiteral("1,500");
    QTest::newRow("grouped fraction") << QVariant(1234.5) << QStringLiteral("1,234.50");
    QTest::newRow("negative") << QVariant(-20) << QStringLiteral("-20");
    QTest::newRow("empty") << QVariant() << QStringLiteral("0");
}

void tst_Recruitment::money()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    RecruitmentService s;
    QCOMPARE(s.money(value), text);
}

void tst_Recruitment::localTime_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("text");
    const QDateTime moment(QDate(2026, 12, 13), QTime(8, 30, 45), QTimeZone::UTC);
    // The expected text is worked out with the zone of the machine, so the test holds wherever it
    // runs. The format leaves the seconds out: 08:30:45 ends in :30 and is not rounded up to :31.
    const QString local = moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QTest::newRow("utc") << "2026-12-13T08:30:45Z" << local;
    // 16:30:45 at +08:00 is 08:30:45 UTC, the same moment as the row above, so the offset has to
    // be taken into account to get the same text.
    QTest::newRow("offset") << "2026-12-13T16:30:45+08:00" << local;
    // Text that cannot be read as a time gives a dash, the same as an empty one, and is not shown
    // as it came.
    QTest::newRow("not a time") << "next tuesday" << QStringLiteral("—");
    QTest::newRow("empty") << "" << QStringLiteral("—");
}

void tst_Recruitment::localTime()
{
    QFETCH(QString, iso);
    QFETCH(QString, text);
    RecruitmentService s;
    QCOMPARE(s.localTime(iso), text);
}

QTEST_MAIN(tst_Recruitment)
#include "tst_recruitment.moc"
