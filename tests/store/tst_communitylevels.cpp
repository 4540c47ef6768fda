// The community scenario service against the fake platform server: the
// session it accepts, the catalogue with its filters and paging, the reply
// cap and refused redirects, the selected scenario's detail and comments, the
// comment, like and purchase flows with their texts, and replies that arrive
// after the player moved on, signed out or another player signed in.
#include "services/communitylevelsservice.h"
#include "storetestsupport.h"
#include "tests/support/eventwait.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The data tables below carry scripted replies as a column, and addColumn() and QFETCH pass their
// values through Qt's meta-type system, which has to know the type.
Q_DECLARE_METATYPE(ScriptedResponse)

using namespace StoreTest;

namespace {

// FeatureBase is an inline variable defined earlier in this translation unit, so it is initialised
// before this constant reads it.
const QString ScenesPath = FeatureBase + QStringLiteral("community/scenes");

// For example, scenePath(7, "/comments") gives "/wp-json/calder/v1/community/scenes/7/comments",
// and without a suffix the path of the scene's detail.
QString scenePath(qlonglong id, const QString &suffix = QString())
{
    return ScenesPath + QLatin1Char('/') + QString::number(id) + suffix;
}

// The numbers are written as given and not made to agree, so a test can script a contradictory or
// invalid reply such as listData(1, 0, 24, 1) for page 0. Ids start at 100; a test that needs the
// catalogue entry of scene 7 writes its own list instead.
QJsonObject listData(int items, int page, int perPage, int total, const QJsonArray &facets = {},
                     bool searchSupported = true)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject{{"id", 100 + i}, {"displayName", QStringLiteral("关卡 %1").arg(i)}, {"likeCount", 1}});
    return QJsonObject{{"items", list}, {"page", page},          {"perPage", perPage},
                       {"total", total}, {"facets", facets},   {"searchSupported", searchSupported}};
}

QJsonObject facet(const QString &key, const QString &type)
{
    return QJsonObject{{"missionKey", key}, {"missionType", type}, {"missionTitle", QStringLiteral("任务 ") + key}};
}

// A scene the signed-in player may buy but has not bought. The purchase tests depend on its
// numbers: 120 gold or 6 vouchers must be offered as the price, and revision 3 comes back as
// "expected_revision". Tests for refusals copy this object and change a single field, so that the
// field under test is the one reason for the outcome.
QJsonObject sceneDetail(qlonglong id)
{
    return QJsonObject{{"id", id},
                       {"displayName", QStringLiteral("台风夜抢修")},
                       {"purchasedByMe", false},
                       {"canPurchase", true},
                       {"entitled", false},
                       {"communityRevision", 3},
                       {"downloadPriceGold", 120},
                       {"downloadPriceVoucher", 6},
                       {"likeCount", 4},
                       {"likedByMe", false},
                       {"commentCount", 2},
                       {"viewerAuthenticated", true},
                       {"viewerGoldBalance", 800}};
}

// "rootTotal" is left out unless the caller passes a value, which may be of a wrong type on
// purpose. "perPage" is fixed at 20, so the expected page counts follow from that: 41 root
// comments make 3 pages.
QJsonObject commentData(int items, int page, int total, const QJsonValue &rootTotal = QJsonValue::Undefined)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject{{"id", i + 1}, {"content", QStringLiteral("评论 %1").arg(i)}});
    QJsonObject data{{"items", list}, {"page", page}, {"perPage", 20}, {"total", total}};
    if (!rootTotal.isUndefined())
        data.insert("rootTotal", rootTotal);
    return data;
}

// The complete confirmation of a purchase. purchaseOutcomes_data() takes away the purchase id or
// names another scene to show that the service then treats the result as unknown.
QJsonObject purchaseData(qlonglong sceneId)
{
    return QJsonObject{{"entitled", true}, {"purchasedByMe", true}, {"sceneId", sceneId}, {"purchaseId", 9001}};
}

bool isUuid(const QByteArray &text)
{
    // The pattern covers the whole text, because \A and \z are absolute ends; "$" would also let a
    // trailing line break through. It wants lower-case digits in groups of 8-4-4-4-12 and no
    // braces, the form in which the idempotency keys are sent.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}

} // namespace

// Drives one service object per test through its public calls and checks both sides: what the
// service shows and what the fake server recorded. In the scripts, setResponse() gives a standing
// reply to a path, while enqueueResponse() gives a reply for one request that goes ahead of the
// standing one. Most calls start their request before returning, so the busy flags can be checked
// at once, and the event loop then has to run before a result shows.
class tst_CommunityLevels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionAcceptance_data();
    void sessionAcceptance();
    void unchangedSessionIsIgnored();
    void nothingActsWithoutSession();

    void listRequestCarriesSessionAndFilters();
    void listReplies_data();
    void listReplies();
    void pageBeyondTheLastLoadsTheLast();
    void vanishedMissionIsDropped();
    void searchNeedsPlatformSupport();
    void filterGuards();
    void replySizeCap_data();
    void replySizeCap();
    void redirectIsNotFollowed();
    void slowReplyHitsTheDeadline();

    void openLevelGuards_data();
    void openLevelGuards();
    void detailMustDescribeTheScene_data();
    void detailMustDescribeTheScene();
    void staleDetailIsIgnored();
    void commentPages();

    void postComment();
    void commentLimits();
    void unconfirmedComment();
    void like();
    void purchaseOutcomes_data();
    void purchaseOutcomes();
    void purchaseRefusedBeforeSending_data();
    void purchaseRefusedBeforeSending();
    void uncertainPurchaseIsSettledByTheDetail();
    void retryOfAnUnansweredWriteKeepsItsKey();

    void actionAbandonsThePageLoad();
    void closeLevelDuringPurchase();
    void signOutDropsEverythingInFlight();
    void anotherPlayerDropsOldReplies();

private:
    void signIn(const QString &userId = QStringLiteral("42"));
    bool waitIdle();
    void loadList(const QJsonObject &data);
    void openScene(qlonglong id, const QJsonObject &detail);
    // Waits until the fake server has written every delayed reply and the
    // client had a moment to take it.
    void drainServer();

    QTemporaryDir m_settings;
    FakePlatformServer m_server;
    // Made anew in init() and dropped in cleanup(), whereas the settings folder and the server
    // serve the whole run. As the last member it would also be destroyed before the server it
    // talks to.
    std::unique_ptr<CommunityLevelsService> m_service;
};

void tst_CommunityLevels::initTestCase()
{
    // The folder has to exist before its path is handed to the settings classes. Both steps come
    // before init() creates the first service, so that no service starts with the settings of the
    // machine's real user.
    QVERIFY(m_settings.isValid());
    isolateSettings(m_settings);
    // The server listens once for the whole run. sessionRequest() asks it for its address, so it
    // must be up before any test signs in.
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
}

void tst_CommunityLevels::init()
{
    // Tests count requests from zero and address them by index, as in requests().at(1), so the
    // record of the previous test has to go first.
    m_server.resetForTest();
    // Reloads of the catalogue that a test does not script find an empty page.
    m_server.setResponse("GET", ScenesPath, ok(listData(0, 1, 24, 0)));
    // A new service has no session, no filters and no selection. Tests that need a player call
    // signIn() themselves, and nothingActsWithoutSession() relies on its absence.
    m_service = std::make_unique<CommunityLevelsService>();
}

void tst_CommunityLevels::cleanup()
{
    // The service goes before the next init() resets the server, so a request still under way in
    // one test cannot report to the service of the next.
    m_service.reset();
}

void tst_CommunityLevels::drainServer()
{
    QVERIFY2(QTest::qWaitFor([this] { return m_server.pendingReplies() == 0; }, TestSupport::kEventWaitMs),
             "the server still holds replies");
    // A reply the server has written may still be on its way to the client. The callers go on to
    // check that nothing changed, and without this pause such a check could pass merely because
    // the late reply had not been handled yet.
    QTest::qWait(150);
}

void tst_CommunityLevels::signIn(const QString &userId)
{
    // Taking a session is immediate, so ready() can be checked without running the event loop.
    // Signing in loads nothing by itself: filterGuards() still finds the service idle and the
    // server without requests afterwards.
    m_service->setSession(userId, sessionRequest(m_server, userId));
    QVERIFY(m_service->ready());
}

bool tst_CommunityLevels::waitIdle()
{
    // The outcome is returned rather than checked here, so that the QVERIFY stands in the test and
    // a timeout ends the test itself. The wait ends at the first idle moment. Tests that expect a
    // follow-up request therefore also wait for the server's request count, since being idle once
    // does not prove that the reload has happened.
    return QTest::qWaitFor([this] { return !m_service->busy(); }, TestSupport::kEventWaitMs);
}

void tst_CommunityLevels::loadList(const QJsonObject &data)
{
    m_server.enqueueResponse("GET", ScenesPath, ok(data));
    m_service->loadPage(1);
    // This check gives the next one its meaning: if the load had not started, waitIdle() would
    // return at once and the list would go unread.
    QVERIFY(m_service->listBusy());
    QVERIFY(waitIdle());
}

void tst_CommunityLevels::openScene(qlonglong id, const QJsonObject &detail)
{
    // Both replies are standing ones, so a later refresh() or reload of the comments gets the same
    // answer unless the test queues another in front. Opening a scene sends two requests, one for
    // the detail and one for the comments, and later index and count checks include them.
    m_server.setResponse("GET", scenePath(id), ok(detail));
    m_server.setResponse("GET", scenePath(id, "/comments"), ok(commentData(2, 1, 2)));
    m_service->openLevel(id);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->selectedId(), id);
    QCOMPARE(m_service->error(), QString());
    QVERIFY(!m_service->detail().isEmpty());
}

void tst_CommunityLevels::sessionAcceptance_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("accepted");
    // The rows pin down where a session may point: https to a named host, or plain http to this
    // machine alone. Credentials inside the address, a missing host, another scheme or a user id
    // of nothing but spaces are refused.
    QTest::newRow("https") << "https://platform.example/wp-json/calder/v1/?launcherUserId=42" << "42" << true;
    QTest::newRow("http localhost") << "http://localhost:8080/wp-json/calder/v1/" << "42" << true;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/wp-json/calder/v1/" << "42" << true;
    QTest::newRow("http elsewhere") << "http://platform.example/wp-json/calder/v1/" << "42" << false;
    QTest::newRow("user information") << "https://me:pw@platform.example/wp-json/calder/v1/" << "42" << false;
    QTest::newRow("no host") << "https:///wp-json/calder/v1/" << "42" << false;
    QTest::newRow("blank user") << "https://platform.example/wp-json/calder/v1/" << "   " << false;
    QTest::newRow("other scheme") << "ftp://platform.example/wp-json/calder/v1/" << "42" << false;
}

void tst_CommunityLevels::sessionAcceptance()
{
    QFETCH(QString, url);
    QFETCH(QString, userId);
    QFETCH(bool, accepted);
    QSignalSpy changed(m_service.get(), &CommunityLevelsService::changed);
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer t");
    m_service->setSession(userId, request);
    QCOMPARE(m_service->ready(), accepted);
    // The reset announces itself, and an accepted session once more.
    QCOMPARE(changed.count(), accepted ? 2 : 1);
    // A refused session leaves no user id behind, so userId() and ready() agree.
    QCOMPARE(m_service->userId(), accepted ? userId : QString());
}

void tst_CommunityLevels::unchangedSessionIsIgnored()
{
    signIn();
    loadList(listData(3, 1, 24, 3));
    QSignalSpy changed(m_service.get(), &CommunityLevelsService::changed);
    // The request is built afresh here, so the service has to recognise the session by its
    // content. Nothing is announced and the three loaded items stay, which lets a caller hand over
    // the current session repeatedly without losing the page.
    m_service->setSession(QStringLiteral("42"), sessionRequest(m_server, QStringLiteral("42")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_service->items().size(), 3);

    // A new token is a new session.
    m_service->setSession(QStringLiteral("42"), sessionRequest(m_server, QStringLiteral("42"), "other-token"));
    // Two signals, as for a first sign-in: one from the reset, which also empties the list, and
    // one from the accepted session.
    QCOMPARE(changed.count(), 2);
    QVERIFY(m_service->items().isEmpty());
}

void tst_CommunityLevels::nothingActsWithoutSession()
{
    m_service->refresh();
    m_service->search(QStringLiteral("x"));
    m_service->setSort(QStringLiteral("popular"));
    m_service->setMissionType(QStringLiteral("local"));
    m_service->loadPage(1);
    m_service->openLevel(7);
    m_service->loadComments(1);
    m_service->toggleLike();
    m_service->purchase(QStringLiteral("gold"), 120);
    m_service->postComment(QStringLiteral("hi"));
    // Gives a request that was sent by mistake the time to reach the server; without the pause the
    // count of zero would prove nothing.
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(), 0);
    // The filter calls made without a session are dropped, not remembered for later: sort, mission
    // type and query still hold their starting values.
    QCOMPARE(m_service->sort(), QStringLiteral("latest"));
    QCOMPARE(m_service->missionType(), QString());
    QCOMPARE(m_service->query(), QString());
    QCOMPARE(m_service->selectedId(), 0);
}

void tst_CommunityLevels::listRequestCarriesSessionAndFilters()
{
    signIn();
    // A standing reply, because two loads follow: choosing the mission type starts one and the
    // search another.
    m_server.setResponse("GET", ScenesPath, ok(listData(1, 1, 24, 1)));
    m_service->setMissionType(QStringLiteral("resident"));
    QVERIFY(waitIdle());
    // Each part of the text would come out changed if it were put into the query unencoded: "&c="
    // would begin a new parameter, "%41" would decode to "A", and the plus sign, the space and the
    // Chinese character need care too. The blanks added around it below must be trimmed away.
    const QString search = QStringLiteral("a+b&c=%41 中");
    m_service->search(QStringLiteral("  ") + search + QStringLiteral("  "));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->query(), search);

    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, ScenesPath);
    QMap<QString, QString> items;
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        items.insert(key, value);
    // Comparing whole maps catches an extra parameter as well as a missing one, whatever their
    // order. The resident filter is sent under two names, "mission_type" and "role_type".
    const QMap<QString, QString> expected{{"launcherUserId", "42"}, {"view", "official"}, {"page", "1"},
                                          {"per_page", "24"},       {"sort", "latest"},   {"search", search},
                                          {"mission_type", "resident"}, {"role_type", "resident"}};
    QCOMPARE(items, expected);
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer session-token"));
    QCOMPARE(request.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    // The key belongs to the writes; the tests for comments, likes and purchases expect one there.
    QVERIFY(!request.hasHeader("idempotency-key"));
}

void tst_CommunityLevels::listReplies_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("关卡列表响应无效，请刷新");
    // 49 entries at 24 a page make 3 pages: 24, 24 and 1. An empty catalogue, in the next row,
    // still counts as 1 page and not as 0.
    QTest::newRow("first page") << ok(listData(24, 1, 24, 49)) << 24 << 1 << 3 << 49 << QString();
    QTest::newRow("nothing found") << ok(listData(0, 1, 24, 0)) << 0 << 1 << 1 << 0 << QString();
    // Items, page size and total agree with each other here, so it is the size that makes the
    // reply invalid. An invalid or failed reply puts the counters back to page 1 of 1 with a total
    // of 0.
    QTest::newRow("101 items") << ok(listData(101, 1, 101, 101)) << 0 << 1 << 1 << 0 << invalid;
    QTest::newRow("page 0") << ok(listData(1, 0, 24, 1)) << 0 << 1 << 1 << 0 << invalid;
    QTest::newRow("negative total") << ok(listData(1, 1, 24, -1)) << 0 << 1 << 1 << 0 << invalid;
    QTest::newRow("data is a list") << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonArray()}}) << 0 << 1
                                    << 1 << 0 << QStringLiteral("平台请求失败，请检查网络后刷新");
    // The platform's own text is shown, with the blanks around it trimmed. When a failure brings
    // no text, as in the 502 row, the general message takes its place.
    QTest::newRow("404 with text") << refusal(404, QStringLiteral("  没有这个接口 ")) << 0 << 1 << 1 << 0
                                   << QStringLiteral("没有这个接口");
    QTest::newRow("502") << ScriptedResponse::status(502) << 0 << 1 << 1 << 0
                         << QStringLiteral("平台请求失败，请检查网络后刷新");
}

void tst_CommunityLevels::listReplies()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, items);
    QFETCH(int, page);
    QFETCH(int, totalPages);
    QFETCH(int, total);
    QFETCH(QString, error);

    signIn();
    // A good page first, so a failure visibly resets the counters.
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(24, 2, 24, 100, {facet("storm", "local")})));
    m_service->loadPage(2);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->page(), 2);

    m_server.enqueueResponse("GET", ScenesPath, response);
    m_service->loadPage(1);
    // Starting a load empties the list at once, before any reply, so entries of the old page are
    // not shown under the new one.
    QVERIFY(m_service->items().isEmpty());
    QVERIFY(waitIdle());
    QCOMPARE(m_service->items().size(), items);
    QCOMPARE(m_service->page(), page);
    QCOMPARE(m_service->totalPages(), totalPages);
    QCOMPARE(m_service->total(), total);
    QCOMPARE(m_service->error(), error);
    QCOMPARE(m_service->message(), QString());
    // Facets survive a failed page.
    if (!error.isEmpty())
        QCOMPARE(m_service->facets().size(), 1);
}

void tst_CommunityLevels::pageBeyondTheLastLoadsTheLast()
{
    signIn();
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(0, 5, 24, 49)));
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(1, 3, 24, 49)));
    m_service->loadPage(5);
    // Both conditions are needed: the count proves that the second request was sent, and being
    // idle that its reply has been taken in.
    QVERIFY(QTest::qWaitFor([this] { return m_server.requestCount() == 2 && !m_service->busy(); }, TestSupport::kEventWaitMs));
    // A total of 49 at 24 a page puts the last page at 3. The empty page 5 thus leads the service
    // to ask for page 3 on its own, without another call from the test.
    QCOMPARE(m_server.requests().at(1).query.queryItemValue("page"), QStringLiteral("3"));
    QCOMPARE(m_service->page(), 3);
    QCOMPARE(m_service->items().size(), 1);

    // The largest page is sent; one more is not.
    m_server.setResponse("GET", ScenesPath, ok(listData(0, 1, 24, 0)));
    m_service->loadPage(100001);
    m_service->loadPage(0);
    QVERIFY(!m_service->listBusy());
    m_service->loadPage(100000);
    QVERIFY(m_service->listBusy());
    QVERIFY(waitIdle());
    // Index 2 is the third request of this test. Finding page 100000 there shows that neither
    // 100001 nor 0 was sent, so the accepted range is 1 to 100000.
    QCOMPARE(m_server.requests().at(2).query.queryItemValue("page"), QStringLiteral("100000"));
}

void tst_CommunityLevels::vanishedMissionIsDropped()
{
    signIn();
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(2, 1, 24, 2, {facet("storm", "local")})));
    m_service->setMissionType(QStringLiteral("local"));
    QVERIFY(waitIdle());
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(1, 1, 24, 1, {facet("storm", "local")})));
    // Accepted because the reply before listed "storm" among its facets; filterGuards() shows that
    // an unlisted key is ignored.
    m_service->setMissionKey(QStringLiteral("storm"));
    QVERIFY(waitIdle());
    QCOMPARE(m_server.lastRequest().query.queryItemValue("mission_key"), QStringLiteral("storm"));

    // The mission is gone from the next reply: its page is not shown and the
    // whole mission type is loaded again.
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(3, 1, 24, 3, {facet("peak", "local")})));
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(4, 1, 24, 4, {facet("peak", "local")})));
    m_service->refresh();
    // Four requests: the mission type, the mission key, the refresh that still asks for "storm",
    // and the reload without a key that the service adds itself.
    QVERIFY(QTest::qWaitFor([this] { return m_server.requestCount() == 4 && !m_service->busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(m_service->missionKey(), QString());
    QVERIFY(!m_server.lastRequest().query.hasQueryItem("mission_key"));
    // Four items come from the last reply. Three would mean that the page fetched for the vanished
    // mission had been shown.
    QCOMPARE(m_service->items().size(), 4);
}

void tst_CommunityLevels::searchNeedsPlatformSupport()
{
    signIn();
    // The reply carries five items but says that searching is not supported, so they cannot be
    // taken as matches. The service drops them along with the total instead of presenting an
    // unfiltered list as a search result.
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(5, 1, 24, 5, {}, false)));
    m_service->search(QStringLiteral("台风"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("平台尚未支持启动器关卡搜索，请清空搜索浏览全部关卡"));
    QVERIFY(m_service->items().isEmpty());
    QCOMPARE(m_service->total(), 0);

    // Without a search text the flag does not matter.
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(5, 1, 24, 5, {}, false)));
    // A text of blanks is trimmed to nothing. That clears the earlier search and loads the
    // catalogue again without a "search" parameter.
    m_service->search(QStringLiteral("   "));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->query(), QString());
    QVERIFY(!m_server.lastRequest().query.hasQueryItem("search"));
    QCOMPARE(m_service->items().size(), 5);
}

void tst_CommunityLevels::filterGuards()
{
    signIn();
    m_server.setResponse("GET", ScenesPath, ok(listData(1, 1, 24, 1, {facet("storm", "local")})));

    // Filter names are matched exactly, so a capital letter is enough to have the call ignored.
    // None of these three calls may start a load.
    m_service->setSort(QStringLiteral("Popular"));
    m_service->setMissionType(QStringLiteral("Local"));
    m_service->setMissionKey(QStringLiteral("storm")); // no mission type chosen
    QVERIFY(!m_service->busy());
    QCOMPARE(m_server.requestCount(), 0);

    m_service->setSort(QStringLiteral("latest")); // unchanged, but reloads
    QVERIFY(waitIdle());
    QCOMPARE(m_server.requestCount(), 1);

    // A search text is cut to its first 100 characters, not refused.
    m_service->search(QString(150, QLatin1Char('s')));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->query(), QString(100, QLatin1Char('s')));
    // The character lies outside the basic plane and takes two UTF-16 units, so this text has a
    // size() of 200. It comes back whole because the limit counts code points; a limit on units
    // would have cut it to 50 characters.
    const QString astral = QString::fromUcs4(U"\U0001F50C").repeated(100);
    m_service->search(astral);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->query(), astral);

    m_service->setMissionType(QStringLiteral("local"));
    QVERIFY(waitIdle());
    const int before = m_server.requestCount();
    // Choosing the same mission type again does nothing, unlike choosing the same sort order
    // above, which reloads the list.
    m_service->setMissionType(QStringLiteral("local")); // unchanged
    m_service->setMissionKey(QStringLiteral("unknown"));
    QCOMPARE(m_server.requestCount(), before);
    m_service->setMissionKey(QStringLiteral("storm"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->missionKey(), QStringLiteral("storm"));
}

void tst_CommunityLevels::replySizeCap_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("error");
    // 1 MiB is 1048576 bytes, and okOfSize() pads the envelope to exactly that. This row and the
    // next one stand on either side of the limit: the limit itself is still accepted, one byte
    // more is not.
    QTest::newRow("exactly 1 MiB") << okOfSize(listData(1, 1, 24, 1), 1048576) << QString();
    QTest::newRow("one byte more") << okOfSize(listData(1, 1, 24, 1), 1048577)
                                   << QStringLiteral("平台响应过大，请稍后刷新");
    // The length announced in the headers is enough to give up.
    QTest::newRow("announced too large") << okOfSize(listData(1, 1, 24, 1), 4 * 1048576).withAbortAfter(1024)
                                         << QStringLiteral("平台响应过大，请稍后刷新");
    // With no length announced, the service can find out the size just by counting what arrives,
    // so this row covers the second way to reach the cap.
    QTest::newRow("too large without a length")
        << okOfSize(listData(1, 1, 24, 1), 2 * 1048576).withoutContentLength()
        << QStringLiteral("平台响应过大，请稍后刷新");
}

void tst_CommunityLevels::replySizeCap()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, error);
    signIn();
    m_server.enqueueResponse("GET", ScenesPath, response);
    m_service->loadPage(1);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), error);
    // An oversized reply is given up whole: although it is a well-formed page with one item,
    // nothing of it is shown.
    QCOMPARE(m_service->items().size(), error.isEmpty() ? 1 : 0);
}

void tst_CommunityLevels::redirectIsNotFollowed()
{
    signIn();
    m_server.enqueueResponse("GET", ScenesPath, ScriptedResponse::redirect("/elsewhere"));
    // The target would answer with a valid page of three items, so following the redirect would
    // show twice, as a request to this path and as entries in the list.
    m_server.setResponse("GET", "/elsewhere", ok(listData(3, 1, 24, 3)));
    m_service->loadPage(1);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("平台请求失败，请检查网络后刷新"));
    QCOMPARE(m_server.requestCount("/elsewhere"), 0);
    QVERIFY(m_service->items().isEmpty());
}

void tst_CommunityLevels::slowReplyHitsTheDeadline()
{
    signIn();
    // The deadline is shortened to 300 ms so that the test need not wait for the normal one. The
    // 60000 ms transfer timeout in sessionRequest() measures time without data and would not end a
    // reply that keeps trickling in.
    m_service->setRequestTimeoutForTesting(300);
    // Data keeps flowing, so only the overall deadline ends it.
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(3, 1, 24, 3)).withDrip(16, 100));
    m_service->loadPage(1);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("请求超时，请检查网络后刷新"));
}

void tst_CommunityLevels::openLevelGuards_data()
{
    QTest::addColumn<qlonglong>("id");
    QTest::addColumn<bool>("selects");
    QTest::newRow("zero") << 0LL << false;
    QTest::newRow("negative") << -7LL << false;
    // JSON numbers are commonly read as doubles, which hold whole numbers exactly up to 2^53 - 1,
    // or 9007199254740991. From 2^53 on, neighbouring ids can become the same number, so the
    // service refuses to select such a scene.
    QTest::newRow("past 2^53 - 1") << 9007199254740992LL << false;
    QTest::newRow("2^53 - 1") << 9007199254740991LL << true;
}

void tst_CommunityLevels::openLevelGuards()
{
    QFETCH(qlonglong, id);
    QFETCH(bool, selects);
    signIn();
    // The prefix answers the detail and the comments of whatever id is opened, which is why a
    // valid id accounts for two requests below.
    m_server.setPrefixResponse("GET", ScenesPath + QLatin1Char('/'), refusal(404, QStringLiteral("关卡不存在")));
    m_service->openLevel(id);
    QVERIFY(waitIdle());
    // The scene stays selected although the platform refused its detail. A refused id leaves the
    // selection at 0 and sends nothing.
    QCOMPARE(m_service->selectedId(), selects ? id : 0);
    QCOMPARE(m_server.requestCount(), selects ? 2 : 0);
    if (selects)
        QCOMPARE(m_server.requests(scenePath(id)).size(), 1);
}

void tst_CommunityLevels::detailMustDescribeTheScene_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("关卡详情响应无效，请刷新");
    QJsonObject numberFlag = sceneDetail(7);
    // The number 1 is not taken for true. The flags decide whether a purchase is offered, so a
    // reply with a flag of the wrong type or without one is refused as a whole.
    numberFlag.insert("canPurchase", 1);
    QTest::newRow("flag as number") << ok(numberFlag) << invalid;
    // A well-formed detail of scene 8 in answer to a request for scene 7: the id in the reply has
    // to be that of the selected scene.
    QTest::newRow("another scene") << ok(sceneDetail(8)) << invalid;
    QJsonObject noFlag = sceneDetail(7);
    noFlag.remove("purchasedByMe");
    QTest::newRow("flag missing") << ok(noFlag) << invalid;
    QTest::newRow("platform refusal") << refusal(404, QStringLiteral("关卡已下架")) << QStringLiteral("关卡已下架");
}

void tst_CommunityLevels::detailMustDescribeTheScene()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, error);
    signIn();
    // A good detail is loaded first, so that the bad reply has something to remove. The refresh
    // must leave the detail empty rather than keep the old one on show.
    openScene(7, sceneDetail(7));
    m_server.enqueueResponse("GET", scenePath(7), response);
    m_service->refresh();
    QVERIFY(waitIdle());
    QVERIFY(m_service->detail().isEmpty());
    QCOMPARE(m_service->error(), error);
    // Without a detail nothing can be bought.
    m_service->purchase(QStringLiteral("gold"), 120);
    QVERIFY(!m_service->actionBusy());
}

void tst_CommunityLevels::staleDetailIsIgnored()
{
    signIn();
    m_server.enqueueResponse("GET", scenePath(7), ok(sceneDetail(7)).withDelay(600));
    m_server.setResponse("GET", scenePath(7, "/comments"), ok(commentData(1, 1, 1)).withDelay(600));
    m_service->openLevel(7);
    // Both requests for scene 7 have reached the server before the player moves on, so their
    // replies are on the way and will be written 600 ms later.
    QVERIFY(m_server.waitForRequests(2));
    // The player moves on to scene 8 before 7 answers.
    openScene(8, sceneDetail(8));
    drainServer();
    QCOMPARE(m_service->detail().value("id").toLongLong(), 8);
    // Scene 8 has two comments and the delayed page of scene 7 has one, so the number tells whose
    // page is shown.
    QCOMPARE(m_service->comments().size(), 2);

    // And after closing, nothing comes back either.
    m_server.enqueueResponse("GET", scenePath(8), ok(sceneDetail(8)).withDelay(400));
    m_service->refresh();
    m_service->closeLevel();
    drainServer();
    QVERIFY(m_service->detail().isEmpty());
    QCOMPARE(m_service->selectedId(), 0);
    QVERIFY(!m_service->detailBusy());
}

void tst_CommunityLevels::commentPages()
{
    signIn();
    openScene(7, sceneDetail(7));
    // 41 root comments at 20 a page make 3 pages. The total of 120 would make 6, so the expected 3
    // shows that "rootTotal" decides when it is there.
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(20, 2, 120, 41)));
    m_service->loadComments(2);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->commentPage(), 2);
    QCOMPARE(m_service->commentTotalPages(), 3);
    QCOMPARE(m_service->comments().size(), 20);
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.query.queryItemValue("page"), QStringLiteral("2"));
    QCOMPARE(request.query.queryItemValue("per_page"), QStringLiteral("20"));

    // "rootTotal" that is no whole number: "total" counts.
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(1, 1, 45, 2.5)));
    m_service->loadComments();
    QVERIFY(waitIdle());
    QCOMPARE(m_service->commentTotalPages(), 3);

    // An invalid page keeps what is shown.
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(1, 0, 45)));
    m_service->loadComments(1);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("评论响应无效，请刷新"));
    QCOMPARE(m_service->comments().size(), 1);
    QCOMPARE(m_service->commentTotalPages(), 3);
}

void tst_CommunityLevels::postComment()
{
    signIn();
    // The catalogue gets an entry for scene 7 as well, because a new comment count has to reach
    // both places: the open detail and the entry in the list.
    loadList(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 7}, {"commentCount", 2}}}},
                         {"page", 1}, {"perPage", 24}, {"total", 1}});
    openScene(7, sceneDetail(7));
    QSignalSpy posted(m_service.get(), &CommunityLevelsService::commentPosted);

    m_server.enqueueResponse("POST", scenePath(7, "/comments"), ok(QJsonObject{{"id", 55}, {"commentCount", 3}}));
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(3, 1, 3)));
    const QString typed = QStringLiteral("  供电恢复得真快！ \n");
    m_service->postComment(typed);
    QVERIFY(m_service->actionBusy());
    // Three requests on this path: the comments loaded by openScene(), the post, and the reload
    // the service starts after a confirmed post. The post is therefore at index 1.
    QVERIFY(QTest::qWaitFor([this] { return m_server.requestCount(scenePath(7, "/comments")) == 3; }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());

    const RecordedRequest post = m_server.requests(scenePath(7, "/comments")).at(1);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.jsonBody(), (QJsonObject{{"content", QStringLiteral("供电恢复得真快！")}, {"parentId", 0}}));
    QVERIFY(isUuid(post.header("idempotency-key")));
    QVERIFY(post.header("content-type").startsWith("application/json"));
    QCOMPARE(m_service->message(), QStringLiteral("评论已发布"));
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().at(0).toLongLong(), 7);
    // The platform receives the trimmed text, but the signal hands back the text exactly as it was
    // typed, with its blanks and line break.
    QCOMPARE(posted.first().at(1).toString(), typed);
    QCOMPARE(m_service->detail().value("commentCount").toInt(), 3);
    QCOMPARE(m_service->items().first().toMap().value("commentCount").toInt(), 3);
    QCOMPARE(m_service->comments().size(), 3);

    // Without a count the counts stay, the page is still reloaded, and the
    // next post carries a fresh key.
    m_server.enqueueResponse("POST", scenePath(7, "/comments"), ok(QJsonObject{{"id", 56}}));
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(4, 1, 4)));
    m_service->postComment(QStringLiteral("再来一条"));
    QVERIFY(QTest::qWaitFor([this] { return m_server.requestCount(scenePath(7, "/comments")) == 5; }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());
    // The count stays at 3 although four comments are now listed: without a number from the
    // platform the service does not work one out.
    QCOMPARE(m_service->detail().value("commentCount").toInt(), 3);
    QCOMPARE(m_service->comments().size(), 4);
    const auto posts = m_server.requests(scenePath(7, "/comments"));
    // Index 3 is the second post: after the first three requests come this post and then its
    // reload.
    QVERIFY(posts.at(3).header("idempotency-key") != post.header("idempotency-key"));
}

void tst_CommunityLevels::commentLimits()
{
    signIn();
    openScene(7, sceneDetail(7));
    const QString plug = QString::fromUcs4(U"\U0001F50C");
    const int before = m_server.requestCount();

    // Blanks alone count as an empty comment. The other two texts are one code point over the
    // limit, although the first of them takes 4002 UTF-16 units and the second 2001. The refusal
    // is immediate, so nothing needs to be waited for.
    for (const QString &text : {QStringLiteral("   "), plug.repeated(2001), QString(2001, QLatin1Char('a'))}) {
        m_service->postComment(text);
        QCOMPARE(m_service->error(), QStringLiteral("请填写 1 至 2000 字的评论"));
        QVERIFY(!m_service->actionBusy());
    }
    QCOMPARE(m_server.requestCount(), before);

    // 2000 code points outside the basic plane are 4000 UTF-16 units: sent.
    m_server.enqueueResponse("POST", scenePath(7, "/comments"), ok(QJsonObject{{"id", 5}}));
    m_service->postComment(plug.repeated(2000));
    QVERIFY(m_service->actionBusy());
    QVERIFY(waitIdle());
    // Index 0 is the page of comments that openScene() loaded.
    QCOMPARE(m_server.requests(scenePath(7, "/comments")).at(1).jsonBody().value("content").toString(),
             plug.repeated(2000));
}

void tst_CommunityLevels::unconfirmedComment()
{
    signIn();
    openScene(7, sceneDetail(7));
    QSignalSpy posted(m_service.get(), &CommunityLevelsService::commentPosted);
    // The envelope reports success, but 0 is no valid id for a comment. The service then claims
    // neither success nor failure: it sends no signal, does not reload the page and asks the
    // player to look before trying again.
    m_server.enqueueResponse("POST", scenePath(7, "/comments"), ok(QJsonObject{{"id", 0}}));
    m_service->postComment(QStringLiteral("hello"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("评论结果未确认，请刷新评论后再决定是否重试"));
    QCOMPARE(posted.count(), 0);
    QCOMPARE(m_service->comments().size(), 2);

    // A refusal with a text is a definite answer, so the platform's words are shown instead of the
    // warning about an unconfirmed result.
    m_server.enqueueResponse("POST", scenePath(7, "/comments"), refusal(429, QStringLiteral("评论太频繁")));
    m_service->postComment(QStringLiteral("hello"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("评论太频繁"));
}

void tst_CommunityLevels::like()
{
    signIn();
    // The second entry is there to stay untouched: after the like it must not have gained a
    // "likedByMe" of its own.
    loadList(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 7}, {"likeCount", 4}}, QJsonObject{{"id", 9}}}},
                         {"page", 1}, {"perPage", 24}, {"total", 2}});
    openScene(7, sceneDetail(7));

    m_server.enqueueResponse("POST", scenePath(7, "/like"), ok(QJsonObject{{"likedByMe", true}, {"likeCount", 5}}));
    m_service->toggleLike();
    QVERIFY(waitIdle());
    const RecordedRequest post = m_server.lastRequest();
    // A like has nothing to say beyond its path, yet an empty JSON object is sent as the body.
    QCOMPARE(post.body, QByteArray("{}"));
    QVERIFY(isUuid(post.header("idempotency-key")));
    QCOMPARE(m_service->detail().value("likedByMe").toBool(), true);
    QCOMPARE(m_service->detail().value("likeCount").toLongLong(), 5);
    QCOMPARE(m_service->items().at(0).toMap().value("likeCount").toLongLong(), 5);
    QVERIFY(!m_service->items().at(1).toMap().contains("likedByMe"));
    QCOMPARE(m_service->message(), QString());

    // An answer without the count: the platform's state is fetched again.
    const int details = m_server.requestCount(scenePath(7));
    m_server.enqueueResponse("POST", scenePath(7, "/like"), ok(QJsonObject{{"likedByMe", false}}));
    m_service->toggleLike();
    // Being idle is not enough here: the detail is fetched again in answer to the incomplete
    // reply, and the request count shows that this has been done.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(scenePath(7)) == details + 1; }, TestSupport::kEventWaitMs));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("点赞状态未确认，请刷新后再操作"));
    QCOMPARE(m_service->detail().value("likedByMe").toBool(), false); // the platform's state again
}

void tst_CommunityLevels::purchaseOutcomes_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("uncertain");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("reloadsDetail");

    const QString unknown = QStringLiteral("购买结果尚未确认，请刷新详情核实授权后再操作，避免重复提交");
    // There are three kinds of outcome. A full confirmation completes the purchase, a refusal
    // settles it as not made, and both reload the detail. Any other answer marks the scene
    // uncertain and reloads nothing, so the player has to refresh before buying again.
    QTest::newRow("confirmed") << ok(purchaseData(7)) << QStringLiteral("购买成功，关卡授权已同步") << QString() << false
                               << true << true;
    QJsonObject already = purchaseData(7);
    already.insert("alreadyPurchased", true);
    QTest::newRow("already owned") << ok(already) << QStringLiteral("此关卡已购买，授权已同步") << QString() << false
                                   << true << true;
    QJsonObject noId = purchaseData(7);
    noId.remove("purchaseId");
    // Success in the envelope does not suffice. Without a purchase id, or with the id of another
    // scene, the gold may have been spent all the same, so the result counts as unknown and not as
    // failed.
    QTest::newRow("success without purchase id") << ok(noId) << QString() << unknown << true << false << false;
    QTest::newRow("another scene confirmed") << ok(purchaseData(8)) << QString() << unknown << true << false << false;
    QTest::newRow("502") << ScriptedResponse::status(502) << QString() << unknown << true << false << false;
    QTest::newRow("not JSON") << ScriptedResponse::text("<html>busy</html>") << QString() << unknown << true << false
                              << false;
    // A refusal leaves nothing uncertain, but the detail is fetched again because the price or
    // revision the player saw may be out of date.
    QTest::newRow("409 refusal") << refusal(409, QStringLiteral("关卡已更新，请重新确认价格")) << QString()
                                 << QStringLiteral("关卡已更新，请重新确认价格") << false << false << true;
}

void tst_CommunityLevels::purchaseOutcomes()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    QFETCH(QString, error);
    QFETCH(bool, uncertain);
    QFETCH(bool, completed);
    QFETCH(bool, reloadsDetail);

    signIn();
    loadList(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 7}, {"entitled", false}}}},
                         {"page", 1}, {"perPage", 24}, {"total", 1}});
    openScene(7, sceneDetail(7));
    QSignalSpy purchased(m_service.get(), &CommunityLevelsService::purchaseCompleted);
    const int details = m_server.requestCount(scenePath(7));
    // The catalogue entry as the confirmation left it, before the detail
    // reload writes the platform's view over it.
    QVariantMap patched;
    connect(m_service.get(), &CommunityLevelsService::purchaseCompleted, this,
            [&] { patched = m_service->items().first().toMap(); });

    m_server.enqueueResponse("POST", scenePath(7, "/purchase"), response);
    m_service->purchase(QStringLiteral("gold"), 120);
    // This message is set before the request is answered, so it can be checked without running the
    // event loop.
    QCOMPARE(m_service->message(), QStringLiteral("正在确认购买…"));
    QVERIFY(waitIdle());
    // A reload may follow the reply; let it finish.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(scenePath(7)), details + (reloadsDetail ? 1 : 0),
                              TestSupport::kEventWaitMs);
    QVERIFY(waitIdle());

    const RecordedRequest post = m_server.requests(scenePath(7, "/purchase")).first();
    // The body repeats what the player agreed to: the currency, the price and the revision of the
    // scene as the detail showed them.
    QCOMPARE(post.jsonBody(),
             (QJsonObject{{"payment_currency", "gold"}, {"expected_price", 120}, {"expected_revision", 3}}));
    QVERIFY(isUuid(post.header("idempotency-key")));
    QCOMPARE(m_service->message(), message);
    QCOMPARE(m_service->error(), error);
    QCOMPARE(m_service->purchaseUncertain(), uncertain);
    QCOMPARE(purchased.count(), completed ? 1 : 0);
    // Checked once more after the service has come to rest, so that a second reload would be
    // noticed too.
    QCOMPARE(m_server.requestCount(scenePath(7)), details + (reloadsDetail ? 1 : 0));
    if (completed) {
        const QVariantMap &item = patched;
        QCOMPARE(item.value("entitled").toBool(), true);
        QCOMPARE(item.value("purchasedByMe").toBool(), true);
        QCOMPARE(item.value("canPurchase").toBool(), false);
        QCOMPARE(item.value("purchaseRequired").toBool(), false);
    }
}

void tst_CommunityLevels::purchaseRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<qlonglong>("price");
    QTest::addColumn<QJsonObject>("detail");
    QJsonObject base = sceneDetail(7);
    QTest::newRow("unknown currency") << "diamond" << 120LL << base;
    // The offered price has to equal the detail's price in the chosen currency: 121 is not 120,
    // and 120 in vouchers is the gold price, where the detail asks for 6.
    QTest::newRow("gold price off by one") << "gold" << 121LL << base;
    QTest::newRow("voucher price of gold") << "grid_voucher" << 120LL << base;
    QJsonObject free = base;
    // Here the offer matches the detail, 0 against 0, and is refused even so: a purchase needs a
    // price above zero.
    free.insert("downloadPriceGold", 0);
    QTest::newRow("zero price") << "gold" << 0LL << free;
    QJsonObject noRevision = base;
    // The revision is part of the purchase request. When it is missing or 0 there is nothing valid
    // to send, and the purchase stops before it reaches the server.
    noRevision.remove("communityRevision");
    QTest::newRow("no revision") << "gold" << 120LL << noRevision;
    QJsonObject zeroRevision = base;
    zeroRevision.insert("communityRevision", 0);
    QTest::newRow("revision zero") << "gold" << 120LL << zeroRevision;
    QJsonObject closed = base;
    closed.insert("canPurchase", false);
    QTest::newRow("not purchasable") << "gold" << 120LL << closed;
}

void tst_CommunityLevels::purchaseRefusedBeforeSending()
{
    QFETCH(QString, currency);
    QFETCH(qlonglong, price);
    QFETCH(QJsonObject, detail);
    signIn();
    openScene(7, detail);
    m_service->purchase(currency, price);
    QCOMPARE(m_service->error(), QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
    QVERIFY(!m_service->actionBusy());
    QCOMPARE(m_server.requestCount(scenePath(7, "/purchase")), 0);
}

void tst_CommunityLevels::uncertainPurchaseIsSettledByTheDetail()
{
    signIn();
    openScene(7, sceneDetail(7));
    QSignalSpy purchased(m_service.get(), &CommunityLevelsService::purchaseCompleted);

    // The purchase alone times out: its answer is held until then.
    m_service->setRequestTimeoutForTesting(300);
    // The server takes the purchase but keeps back its answer, and the service gives up after 300
    // ms. From the player's side it is then open whether the purchase was carried out.
    m_server.enqueueResponse("POST", scenePath(7, "/purchase"), ok(purchaseData(7)).withHold());
    m_service->purchase(QStringLiteral("gold"), 120);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("购买结果尚未确认，请刷新详情核实授权后再操作，避免重复提交"));
    QVERIFY(m_service->purchaseUncertain());
    QCOMPARE(m_server.releaseHeld(), 1);
    // Only the purchase was to time out; the details that settle it must not on a busy machine.
    m_service->setRequestTimeoutForTesting(CommunityLevelsService::RequestTimeoutMs);

    // The second attempt is stopped in the service. The request count stays at 1, so an open
    // purchase cannot be doubled by pressing the button again.
    m_service->purchase(QStringLiteral("gold"), 120);
    QCOMPARE(m_service->error(), QStringLiteral("上次购买结果尚未确认，请先刷新详情核实授权"));
    QCOMPARE(m_server.requestCount(scenePath(7, "/purchase")), 1);

    // Another scene is not affected; the mark follows scene 7 across selections.
    openScene(8, sceneDetail(8));
    QVERIFY(!m_service->purchaseUncertain());

    // A detail from a platform that no longer knows the player settles nothing.
    QJsonObject anonymous = sceneDetail(7);
    // This detail also says that the scene is not purchased, but it was written for an anonymous
    // viewer and says nothing about this player. The mark has to stay, or the player might pay
    // twice.
    anonymous.insert("viewerAuthenticated", false);
    m_server.setResponse("GET", scenePath(7), ok(anonymous));
    m_server.setResponse("GET", scenePath(7, "/comments"), ok(commentData(0, 1, 0)));
    m_service->openLevel(7);
    QVERIFY(waitIdle());
    QVERIFY(m_service->purchaseUncertain());
    QCOMPARE(m_service->error(), QStringLiteral("登录状态已失效，请重新登录后核实购买结果"));

    // Without the flag, a gold balance tells that the player is known.
    QJsonObject bought = sceneDetail(7);
    bought.remove("viewerAuthenticated");
    // The balance of 800 from sceneDetail() is still in the object, and with the flag gone it is
    // what identifies the player.
    bought.insert("purchasedByMe", true);
    bought.insert("canPurchase", false);
    m_server.setResponse("GET", scenePath(7), ok(bought));
    m_service->refresh();
    QVERIFY(waitIdle());
    QVERIFY(!m_service->purchaseUncertain());
    QCOMPARE(m_service->error(), QString());
    QCOMPARE(m_service->message(), QStringLiteral("已确认购买成功，授权已同步"));
    // One signal in all: the timed-out request sent none, and the detail that confirmed the
    // purchase made up for it.
    QCOMPARE(purchased.count(), 1);
}

// A purchase or comment the platform did not answer for sure, sent again,
// carries the key it had, so the platform carries it out at most once; a sure
// answer ends it, and the next one has a key of its own.
void tst_CommunityLevels::retryOfAnUnansweredWriteKeepsItsKey()
{
    signIn();
    openScene(7, sceneDetail(7));
    const QString purchasePath = scenePath(7, "/purchase");
    // Collects the keys of the posts to a path in the order they were sent. The method is checked
    // because the path of the comments also receives the GET requests that load the page.
    const auto keys = [this](const QString &path) {
        QList<QByteArray> sent;
        for (const RecordedRequest &request : m_server.requests(path)) {
            if (request.method == "POST")
                sent << request.header("idempotency-key");
        }
        return sent;
    };

    m_server.enqueueResponse("POST", purchasePath, ScriptedResponse::status(502));
    m_service->purchase(QStringLiteral("gold"), 120);
    QVERIFY(waitIdle());
    QVERIFY(m_service->purchaseUncertain());
    // The detail says the purchase did not go through; the player buys again.
    m_server.setResponse("GET", scenePath(7), ok(sceneDetail(7)));
    // The detail knows the player and shows no purchase, so the mark goes and buying is possible
    // again. The key outlives the mark: that detail may have been written before the first attempt
    // took effect.
    m_service->refresh();
    QVERIFY(waitIdle());
    QVERIFY(!m_service->purchaseUncertain());
    m_server.enqueueResponse("POST", purchasePath, refusal(409, QStringLiteral("余额不足")));
    m_service->purchase(QStringLiteral("gold"), 120);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("余额不足"));
    m_server.enqueueResponse("POST", purchasePath, ok(purchaseData(7)));
    m_service->purchase(QStringLiteral("gold"), 120);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("购买成功，关卡授权已同步"));
    const QList<QByteArray> purchases = keys(purchasePath);
    QCOMPARE(purchases.size(), 3);
    QVERIFY(isUuid(purchases.at(0)) && isUuid(purchases.at(2)));
    // The 502 left the first attempt open, so the second repeats its key. The 409 then answered
    // that key for certain, and the third purchase has a new one.
    QCOMPARE(purchases.at(1), purchases.at(0));
    QVERIFY(purchases.at(2) != purchases.at(0));

    const QString commentPath = scenePath(7, "/comments");
    m_server.enqueueResponse("POST", commentPath, ScriptedResponse::status(502));
    m_service->postComment(QStringLiteral("夜里抢修太真实了"));
    QVERIFY(waitIdle());
    // A comment without a certain answer shows the general message. Its key is kept just as for a
    // purchase.
    QCOMPARE(m_service->error(), QStringLiteral("平台请求失败，请检查网络后刷新"));
    m_server.enqueueResponse("POST", commentPath, refusal(429, QStringLiteral("评论太频繁")));
    m_service->postComment(QStringLiteral("夜里抢修太真实了"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->error(), QStringLiteral("评论太频繁"));
    m_server.enqueueResponse("POST", commentPath, refusal(429, QStringLiteral("评论太频繁")));
    m_service->postComment(QStringLiteral("夜里抢修太真实了"));
    QVERIFY(waitIdle());
    const QList<QByteArray> comments = keys(commentPath);
    QCOMPARE(comments.size(), 3);
    QCOMPARE(comments.at(1), comments.at(0));
    // The text is the same all three times, so it is the definite refusal of the second attempt
    // that brings the new key.
    QVERIFY(comments.at(2) != comments.at(0));
}

void tst_CommunityLevels::actionAbandonsThePageLoad()
{
    signIn();
    openScene(7, sceneDetail(7));
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(5, 1, 24, 5)).withDelay(500));
    const int before = m_server.requestCount();
    m_service->loadPage(1);
    QVERIFY(m_service->listBusy());
    // Makes sure that the page request has reached the server, so a reply with five items is
    // really on its way when the like begins.
    QVERIFY(m_server.waitForRequests(before + 1));
    m_server.enqueueResponse("POST", scenePath(7, "/like"), ok(QJsonObject{{"likedByMe", true}, {"likeCount", 5}}));
    m_service->toggleLike();
    QVERIFY(!m_service->listBusy());
    QVERIFY(m_service->actionBusy());
    // While the action runs, the catalogue does not move.
    m_service->loadPage(2);
    m_service->refresh();
    QVERIFY(waitIdle());
    drainServer();
    // The one request is the page that was abandoned. Its reply has been drained by now, so the
    // empty list shows that the service ignored it, and the two calls made during the action sent
    // nothing.
    QCOMPARE(m_server.requestCount(ScenesPath), 1);
    QVERIFY(m_service->items().isEmpty());
    QVERIFY(!m_service->listBusy());
}

void tst_CommunityLevels::closeLevelDuringPurchase()
{
    signIn();
    loadList(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 7}}}}, {"page", 1}, {"perPage", 24}, {"total", 1}});
    openScene(7, sceneDetail(7));
    QSignalSpy purchased(m_service.get(), &CommunityLevelsService::purchaseCompleted);
    const int details = m_server.requestCount(scenePath(7));
    m_server.enqueueResponse("POST", scenePath(7, "/purchase"), ok(purchaseData(7)).withDelay(300));
    m_service->purchase(QStringLiteral("grid_voucher"), 6);
    // Closing the scene takes away the view but not the purchase, which has already been sent. Its
    // answer still has to give the signal, the message and the new state of the catalogue entry.
    m_service->closeLevel();
    QVERIFY(waitIdle());
    QCOMPARE(purchased.count(), 1);
    QCOMPARE(m_service->message(), QStringLiteral("购买成功，关卡授权已同步"));
    QVERIFY(m_service->detail().isEmpty());
    QCOMPARE(m_service->items().first().toMap().value("purchasedByMe").toBool(), true);
    // There is no selected scene whose detail could be reloaded after the purchase. The pause
    // gives a mistaken reload time to arrive before the count is compared.
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(scenePath(7)), details);
}

void tst_CommunityLevels::signOutDropsEverythingInFlight()
{
    signIn();
    openScene(7, sceneDetail(7));
    m_server.enqueueResponse("GET", scenePath(7, "/comments"), ok(commentData(1, 2, 30)).withDelay(400));
    m_server.enqueueResponse("POST", scenePath(7, "/purchase"), ScriptedResponse::status(502).withDelay(400));
    m_service->loadComments(2);
    m_service->purchase(QStringLiteral("gold"), 120);
    // A purchase does not abandon a running load of comments, as a like abandons the catalogue
    // page, so both are under way when the player signs out.
    QVERIFY(m_service->commentsBusy() && m_service->actionBusy());

    QSignalSpy changed(m_service.get(), &CommunityLevelsService::changed);
    m_service->reset();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!m_service->busy());
    QVERIFY(!m_service->ready());
    drainServer();
    // Still the one signal from reset() itself. A late reply that was handled would announce a
    // change, and the 502 would also mark scene 7 as uncertain.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!m_service->purchaseUncertain());
    QCOMPARE(m_service->error(), QString());
    QVERIFY(m_service->comments().isEmpty());

    // Signing in again: the scene was never marked uncertain.
    signIn();
    openScene(7, sceneDetail(7));
    QVERIFY(!m_service->purchaseUncertain());
}

void tst_CommunityLevels::anotherPlayerDropsOldReplies()
{
    signIn(QStringLiteral("42"));
    m_server.enqueueResponse("GET", ScenesPath, ok(listData(5, 1, 24, 5)).withDelay(400));
    m_service->loadPage(1);
    QVERIFY(m_server.waitForRequests(1));
    // Nobody calls reset() in between: handing over a session with another user id has to cut off
    // the first player's replies by itself, or player 43 would see the five items fetched for
    // player 42.
    signIn(QStringLiteral("43"));
    drainServer();
    QVERIFY(m_service->items().isEmpty());
    QVERIFY(!m_service->busy());

    m_server.enqueueResponse("GET", ScenesPath, ok(listData(2, 1, 24, 2)));
    m_service->loadPage(1);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->items().size(), 2);
    // The new player's requests carry the new id, so the old prepared request is not used any
    // more.
    QCOMPARE(m_server.lastRequest().query.queryItemValue("launcherUserId"), QStringLiteral("43"));
}

// Supplies main() with the application object that the event loop waits need. The moc output is
// included after it because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_MAIN(tst_CommunityLevels)
#include "tst_communitylevels.moc"
