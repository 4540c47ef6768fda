// Forum feedback and platform messages against the fake platform server: the
// bodies, the thread read with its unread count and one-time announcement,
// the board configuration, submission guards and order of signals, marking
// replies and messages read, and replies for a player who left.
#include "communitytestsupport.h"
#include "tests/support/eventwait.h"

using namespace CommunityTest;

namespace {

// Each path serves twice: as the key under which the fake server's reply is scripted and as the
// key by which its recorded requests are looked up. A path that differed between the two would
// leave a test waiting for a request it never finds.
const QString kMessages = feature(QStringLiteral("launcher/feedback/messages"));
const QString kConfig = feature(QStringLiteral("feedback/config"));
const QString kSubmit = feature(QStringLiteral("feedback"));
const QString kRead = feature(QStringLiteral("launcher/feedback/read"));
const QString kMessageRead = feature(QStringLiteral("launcher/platform-messages/read"));

// A latest unread reply with the id as given; none for a negative number.
QJsonObject threads(const QJsonValue &latestId, const QJsonValue &unread = 1, bool items = true)
{
    // The count goes in exactly as given, so that a row can send -3 or the text "2" and see what
    // the controller makes of a count that is no plain positive number.
    QJsonObject data{{"unreadCount", unread}};
    data.insert("items", items ? QJsonArray{QJsonObject{{"title", "夜间负荷曲线显示异常"}}} : QJsonArray{});
    // Id 0 is still sent. That keeps two cases apart: a reply object with an id that cannot be
    // announced (0), and no reply object at all (-1).
    if (!(latestId.isDouble() && latestId.toDouble() < 0))
        data.insert("latestUnreadReply", QJsonObject{{"id", latestId}, {"content", "已复现"}});
    return ok(data);
}

// The value of enabled is a raw JSON value rather than a bool because one row sends the number 1
// to show that it does not count as true. The second board carries available as the text "0",
// which submissionGuards expects to be treated as closed.
QJsonObject config(const QJsonValue &enabled = true)
{
    return QJsonObject{{"code", 0},
                       {"data", QJsonObject{{"enabled", enabled},
                                            {"boards", QJsonArray{QJsonObject{{"key", "bugs"}, {"available", true}},
                                                                  QJsonObject{{"key", "archive"}, {"available", "0"}}}}}}};
}

// homeContent is empty but present. It makes a loaded dashboard non-empty, and markMessageRead
// looks for it afterwards to see that updating the summary left the other keys alone.
QJsonObject dashboard(const QJsonObject &summary)
{
    return ok({{"homeContent", QJsonObject{}}, {"messageSummary", summary}});
}

// An undefined unread value leaves the isUnread key out, which is a case of its own: the dashboard
// takes a message without the flag as unread, while false marks it as read.
QJsonObject message(const QJsonValue &id, const QJsonValue &unread)
{
    // The id goes through a variant so that a number and a text both end up in the title;
    // QJsonValue::toString() alone would give an empty text for a number.
    QJsonObject m{{"id", id}, {"title", QStringLiteral("通知 %1").arg(id.toVariant().toString())}};
    if (!unread.isUndefined())
        m.insert("isUnread", unread);
    return m;
}

} // namespace

// Each test builds its own LauncherController, so the session, the stored replies and the memory
// of what was announced start afresh, while the fake server is shared. Qt Test calls init() before
// every data row, so request counts start from zero in each row and not just in each function.
class tst_FeedbackMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void threadReadBody();
    void threadRead_data();
    void threadRead();
    void refusedWhileBusyOrSignedOut();
    void repliesAreAnnouncedOnce();
    void configuration_data();
    void configuration();
    void submissionGuards_data();
    void submissionGuards();
    void submissionOutcome_data();
    void submissionOutcome();
    void markReplyRead();
    void replyForAnotherPlayerIsDropped();
    void dashboardPicksTheLatestUnread_data();
    void dashboardPicksTheLatestUnread();
    void messagesAreAnnouncedOnce();
    void markMessageRead_data();
    void markMessageRead();
    void failedMessageRead();

private:
    void refreshDashboard(LauncherController &c, const QJsonObject &reply, int round);
    // Holds the fake server for the whole run. Whatever a test scripts or records there lasts
    // until the reset in init().
    AccountTest::Environment m_env;
};

void tst_FeedbackMessages::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions, so the tests need not check
    // the environment again.
    QVERIFY(m_env.setUp());
}

void tst_FeedbackMessages::init()
{
    // The reset comes first and the default replies after it. A test that needs another reply
    // scripts the same path again before it sends its request.
    m_env.reset();
    m_env.server.setResponse("POST", kConfig, json(config()));
    // By default there is one unread reply with id 17. Tests of marking a reply read use the same
    // id.
    m_env.server.setResponse("POST", kMessages, json(threads(17)));
}

void tst_FeedbackMessages::threadReadBody()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshFeedback();
    // The progress text is set inside the call, before the event loop runs, so it can be compared
    // at once. After the wait below it has been replaced by the result.
    QCOMPARE(c.feedbackStatus(), QStringLiteral("正在读取论坛反馈与回复…"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(kMessages).first().jsonBody();
    // The player id has to travel as text: toString() gives an empty string for a JSON number, so
    // a body with 42 as a number would fail here.
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(body.value("launcherDisplayName").toString(), c.displayName());
    // Both name fields carry the same display name.
    QCOMPARE(body.value("launcherNickname").toString(), c.displayName());
    QCOMPARE(body.value("limit").toInt(), 50);
    QCOMPARE(body.value("launcherSessionToken").toString(), QStringLiteral("token-42"));
    // The quiz requests do carry a surface field (see tst_Quiz::requestFrame); the thread read
    // must not.
    QVERIFY(!body.contains("surface"));
}

void tst_FeedbackMessages::threadRead_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("announced"); // the reply id that is announced, 0 for none

    QTest::newRow("one unread") << json(threads(17, 1)) << 1 << QStringLiteral("有 1 条未读论坛回复") << 1 << 17;
    // The latest reply's id: a number, or text holding a number.
    QTest::newRow("latest id as text") << json(threads(" 17 ", 1)) << 1 << QStringLiteral("有 1 条未读论坛回复") << 1
                                       << 17;
    // An id that cannot be read as a number withholds just the announcement. The count, the status
    // and the items of the same reply are still applied.
    QTest::newRow("latest id as words") << json(threads("seventeen", 1)) << 1 << QStringLiteral("有 1 条未读论坛回复")
                                        << 1 << 0;
    QTest::newRow("latest id 0") << json(threads(0, 1)) << 1 << QStringLiteral("有 1 条未读论坛回复") << 1 << 0;
    QTest::newRow("all read") << json(threads(-1, 0)) << 0 << QStringLiteral("反馈与回复已是最新") << 1 << 0;
    // A negative count is raised to 0, and the status then reads as if nothing were unread.
    QTest::newRow("negative count") << json(threads(-1, -3)) << 0 << QStringLiteral("反馈与回复已是最新") << 1 << 0;
    // Text is accepted for the reply id but not for the count: "2" reads as 0.
    QTest::newRow("count as text") << json(threads(-1, "2")) << 0 << QStringLiteral("反馈与回复已是最新") << 1 << 0;
    // An empty list decides the status before the count does: the text says that no feedback
    // exists yet, although two unread replies are reported and stored.
    QTest::newRow("no threads, two unread") << json(threads(-1, 2, false)) << 2 << QStringLiteral("还没有提交过反馈") << 0
                                            << 0;
    // A thread reply without a code is accepted, unlike a configuration reply without one (see
    // configuration_data).
    QTest::newRow("no code") << json(QJsonObject{{"data", QJsonObject{{"items", QJsonArray{QJsonObject{}}}}}}) << 0
                             << QStringLiteral("反馈与回复已是最新") << 1 << 0;
    QTest::newRow("refused") << failure(QStringLiteral("论坛维护中")) << 0 << QStringLiteral("论坛维护中") << 0 << 0;
    // An empty expected status tells threadRead to compare just the fixed beginning of the text,
    // because what follows it is not pinned down here.
    QTest::newRow("data missing") << json(QJsonObject{{"code", 0}}) << 0 << QString() << 0 << 0;
}

void tst_FeedbackMessages::threadRead()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, unread);
    QFETCH(QString, status);
    QFETCH(int, items);
    QFETCH(int, announced);
    m_env.server.setResponse("POST", kMessages, response);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The spy has to exist before the refresh, since it records just the signals sent after its
    // creation.
    QSignalSpy available(&c, &LauncherController::feedbackReplyAvailable);
    c.refreshFeedback();
    QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
    // There is no further wait here, so the announcement must already have been sent by the time
    // the controller reports that it is no longer busy.
    QCOMPARE(available.count(), announced > 0 ? 1 : 0);
    QCOMPARE(c.feedbackUnreadCount(), unread);
    QCOMPARE(c.feedbackItems().size(), items);
    if (status.isEmpty())
        QVERIFY(c.feedbackStatus().startsWith(QStringLiteral("反馈消息暂时无法加载：")));
    else
        QCOMPARE(c.feedbackStatus(), status);
}

void tst_FeedbackMessages::refusedWhileBusyOrSignedOut()
{
    LauncherController c(nullptr, nullptr, false);
    c.refreshFeedback();
    QCOMPARE(c.feedbackStatus(), QStringLiteral("请先登录后查看反馈"));
    c.refreshFeedbackConfig();
    QCOMPARE(c.feedbackStatus(), QStringLiteral("请联网登录后再提交反馈"));
    // Both calls return without a request when nobody is signed in. No reply is open afterwards,
    // so the total over all paths below can be checked without waiting.
    c.submitFeedback("标题", "内容", "bugs");
    c.markFeedbackReplyRead(17);
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(), 0);

    PlayerCentreTest::signIn(c);
    // The delay keeps the first read open while the next two calls are made; with an instant reply
    // they might no longer meet a busy controller.
    m_env.server.setResponse("POST", kMessages, json(threads(17)).withDelay(300));
    c.refreshFeedback();
    // Created after the first refresh so that its own change signal is not counted. The refused
    // calls must not signal anything.
    QSignalSpy changed(&c, &LauncherController::feedbackChanged);
    c.refreshFeedback();
    c.markFeedbackReplyRead(17);
    QCOMPARE(changed.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
    // Counted once the first read is finished, when a second read sent by mistake would have shown
    // up as well.
    QCOMPARE(m_env.server.requestCount(kMessages), 1);
    QCOMPARE(m_env.server.requestCount(kRead), 0);
}

void tst_FeedbackMessages::repliesAreAnnouncedOnce()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QSignalSpy announced(&c, &LauncherController::feedbackReplyAvailable);
    // Reads the thread once with the given latest id. The expected value is the total of
    // announcements since the start of the test, not the number for this one read. A failing check
    // returns from the lambda alone, so the steps after it still run.
    const auto read = [&](int id, int expected) {
        m_env.server.setResponse("POST", kMessages, json(threads(id)));
        c.refreshFeedback();
        QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(announced.count(), expected);
    };
    // The totals trace the rule: 17 is new (1), 17 again is known (still 1), 18 is new (2), and 0
    // is no id to announce (still 2).
    read(17, 1);
    read(17, 1);
    read(18, 2);
    read(0, 2);
    // Signing out forgets which reply was announced, so 18 is announced again for the new session
    // and the total becomes 3.
    c.logout();
    PlayerCentreTest::signIn(c);
    read(18, 3);
    QCOMPARE(c.feedbackLatestUnread().value("id").toInt(), 18);
}

void tst_FeedbackMessages::configuration_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("ready");
    // Ready and stored are separate results: a configuration can be kept for display while
    // submission stays closed.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("status");
    QTest::newRow("open") << json(config()) << true << true << QStringLiteral("请选择板块并填写反馈");
    // The row with the number 1 after this one shows that enabled has to be a real boolean. The
    // configuration is stored all the same, but the forum counts as closed.
    QTest::newRow("enabled as 1") << json(config(1)) << false << true << QStringLiteral("论坛反馈提交已关闭");
    // Here a missing code means failure, and the message from the reply is shown as the reason.
    // The data is not stored, although it would be complete.
    QTest::newRow("no code") << json(QJsonObject{{"data", config().value("data")}, {"message", "插件版本过旧"}}) << false
                             << false << QStringLiteral("插件版本过旧");
    // Enabled without a list of boards is not enough. As the reply has no message of its own, the
    // controller's own text appears.
    QTest::newRow("no boards") << json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"enabled", true}}}}) << false << false
                               << QStringLiteral("论坛配置暂时无法加载，请刷新或联系管理员更新插件");
}

void tst_FeedbackMessages::configuration()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, ready);
    QFETCH(bool, stored);
    QFETCH(QString, status);
    m_env.server.setResponse("POST", kConfig, response);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshFeedbackConfig();
    // The busy flag is set inside the call as well; otherwise the wait below could end before the
    // request had even started.
    QVERIFY(c.feedbackConfigBusy());
    QCOMPARE(c.feedbackStatus(), QStringLiteral("正在读取论坛板块配置…"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackConfigBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.feedbackConfigReady(), ready);
    QCOMPARE(!c.feedbackConfig().isEmpty(), stored);
    QCOMPARE(c.feedbackStatus(), status);
    // The identity sent here differs from that of the thread read: this request names the user but
    // carries no display name.
    const QJsonObject body = m_env.server.requests(kConfig).first().jsonBody();
    QCOMPARE(body.value("launcherUsername").toString(), QStringLiteral("demo"));
    QVERIFY(!body.contains("launcherDisplayName"));
}

void tst_FeedbackMessages::submissionGuards_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("status");
    // Blanks do not count as a title, so three spaces are refused like an empty one.
    QTest::newRow("blank title") << "   " << "内容" << "bugs" << QStringLiteral("请填写反馈标题和内容");
    QTest::newRow("empty content") << "标题" << "" << "bugs" << QStringLiteral("请填写反馈标题和内容");
    // The board key has to match exactly. Neither the case nor a trailing blank is evened out,
    // although the title and the content are trimmed before they are sent.
    QTest::newRow("board in capitals") << "标题" << "内容" << "BUGS" << QStringLiteral("当前论坛板块无法提交，请刷新配置");
    QTest::newRow("board with blank") << "标题" << "内容" << "bugs " << QStringLiteral("当前论坛板块无法提交，请刷新配置");
    // The board exists in the configuration, but its available value is the text "0".
    QTest::newRow("closed board") << "标题" << "内容" << "archive" << QStringLiteral("当前论坛板块无法提交，请刷新配置");
}

void tst_FeedbackMessages::submissionGuards()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, board);
    QFETCH(QString, status);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshFeedbackConfig();
    // The board is looked up in the loaded configuration, so that has to be ready before the call;
    // the rows are then refused for their own input.
    QTRY_VERIFY_WITH_TIMEOUT(c.feedbackConfigReady(), TestSupport::kEventWaitMs);
    c.submitFeedback(title, content, board);
    // The refusal happens within the call: the status is already set, the controller is not busy
    // and no reply is open, so the request count needs no wait.
    QCOMPARE(c.feedbackStatus(), status);
    QVERIFY(!c.feedbackBusy());
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kSubmit), 0);
}

void tst_FeedbackMessages::submissionOutcome_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<QString>("status");
    QTest::newRow("posted") << json(QJsonObject{{"code", 0}, {"message", "反馈已提交"}, {"data", QJsonObject{{"topicId", 1301}}}})
                            << true << QStringLiteral("反馈已提交");
    // Code 0 alone does not make a submission a success; the topic id must be positive too. With 0
    // the controller reports a failure, of which just the beginning is compared.
    QTest::newRow("topic 0") << json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"topicId", 0}}}}) << false << QString();
    QTest::newRow("refused") << failure(QStringLiteral("标题过长"), 400) << false << QStringLiteral("标题过长");
}

void tst_FeedbackMessages::submissionOutcome()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, submitted);
    QFETCH(QString, status);
    m_env.server.setResponse("POST", kSubmit, response);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshFeedbackConfig();
    QTRY_VERIFY_WITH_TIMEOUT(c.feedbackConfigReady(), TestSupport::kEventWaitMs);
    // Records both signals in one list, each change with the status at the moment it was sent.
    // This pins the order of the signals and also that the status was already updated when a
    // listener was called.
    QStringList order;
    connect(&c, &LauncherController::feedbackChanged, &c, [&] { order << c.feedbackStatus(); });
    connect(&c, &LauncherController::feedbackSubmitted, &c, [&] { order << "submitted"; });
    // The blanks around the title and the content are there to be removed; the body below must
    // hold the trimmed texts.
    c.submitFeedback(QStringLiteral("  夜间负荷异常 "), QStringLiteral(" 曲线归零 "), QStringLiteral("bugs"));
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kSubmit) == 1, TestSupport::kEventWaitMs);
    const QJsonObject body = m_env.server.requests(kSubmit).first().jsonBody();
    QCOMPARE(body.value("title").toString(), QStringLiteral("夜间负荷异常"));
    QCOMPARE(body.value("content").toString(), QStringLiteral("曲线归零"));
    QCOMPARE(body.value("board").toString(), QStringLiteral("bugs"));
    if (submitted) {
        // A success makes the controller read the threads again by itself. Waiting for that
        // request makes sure that its progress text is in the list before the first four entries
        // are compared.
        QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMessages) == 1 && !c.feedbackBusy(), TestSupport::kEventWaitMs);
        // A listener of feedbackSubmitted finds the server's message already in place, and the
        // thread read starts after it. Entries from the end of that read may follow, so the
        // comparison stops after four.
        QCOMPARE(order.mid(0, 4), (QStringList{QStringLiteral("正在提交反馈…"), status, "submitted",
                                               QStringLiteral("正在读取论坛反馈与回复…")}));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
        QVERIFY(!order.contains("submitted"));
        if (status.isEmpty())
            QVERIFY(c.feedbackStatus().startsWith(QStringLiteral("反馈提交失败：")));
        else
            QCOMPARE(c.feedbackStatus(), status);
    }
}

void tst_FeedbackMessages::markReplyRead()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // An id of 0 is refused at once, without making the controller busy.
    c.markFeedbackReplyRead(0);
    QVERIFY(!c.feedbackBusy());
    m_env.server.setResponse("POST", kRead, json(ok({})));
    // Both replies are scripted before the call because a successful mark is followed by a thread
    // read. With no unread reply left in it, the final status is the one of that second request.
    m_env.server.setResponse("POST", kMessages, json(threads(-1, 0)));
    c.markFeedbackReplyRead(17);
    QCOMPARE(c.feedbackStatus(), QStringLiteral("正在同步已读状态…"));
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kMessages) == 1 && !c.feedbackBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requests(kRead).first().jsonBody().value("replyId").toInt(), 17);
    QCOMPARE(c.feedbackStatus(), QStringLiteral("反馈与回复已是最新"));

    // On a failure no thread read follows to replace the status, so the error text stays visible.
    m_env.server.setResponse("POST", kRead, failure(QString(), 500));
    c.markFeedbackReplyRead(17);
    QTRY_VERIFY_WITH_TIMEOUT(!c.feedbackBusy(), TestSupport::kEventWaitMs);
    QVERIFY(c.feedbackStatus().startsWith(QStringLiteral("同步已读状态失败：")));
}

void tst_FeedbackMessages::replyForAnotherPlayerIsDropped()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    m_env.server.setResponse("POST", kMessages, json(threads(17)).withDelay(400));
    c.refreshFeedback();
    // The other player takes over without a sign-out in between, while the read for player 42 is
    // still open.
    LauncherControllerProbe::signIn(c, QStringLiteral("77"), QStringLiteral("other"), QStringLiteral("token-77"));
    QSignalSpy announced(&c, &LauncherController::feedbackReplyAvailable);
    // The checks below hold trivially before the delayed reply is in, so its arrival has to be
    // awaited first.
    QVERIFY(waitFor(m_env.server, c, kMessages));
    QVERIFY(c.feedbackItems().isEmpty());
    QCOMPARE(c.feedbackUnreadCount(), 0);
    QCOMPARE(announced.count(), 0);
}

// Scripts the reply, asks for the dashboard and waits for it. The round is the running number of
// the dashboard request on the server, so a test calling this several times passes 1, 2, 3 and so
// on, even across a sign-out. A failed check leaves just this helper; the caller carries on.
void tst_FeedbackMessages::refreshDashboard(LauncherController &c, const QJsonObject &reply, int round)
{
    m_env.server.setResponse("POST", PlayerCentreTest::kDashboard, json(reply));
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitFor(m_env.server, c, PlayerCentreTest::kDashboard, round));
}

void tst_FeedbackMessages::dashboardPicksTheLatestUnread_data()
{
    QTest::addColumn<QJsonObject>("summary");
    QTest::addColumn<int>("latest");
    // The newest message is read, the next has no flag and the third is unread. The search must
    // therefore stop at 8, the first one that is not marked as read.
    const QJsonArray items{message(9, false), message(8, QJsonValue::Undefined), message(7, true)};
    // An empty latestUnreadMessage counts as not given, which is why the items are searched.
    QTest::newRow("searched") << QJsonObject{{"unreadCount", 2}, {"latestUnreadMessage", QJsonObject{}}, {"items", items}} << 8;
    // A count of 0 rules out the search, even though the items hold messages that would match.
    QTest::newRow("count 0") << QJsonObject{{"unreadCount", 0}, {"items", items}} << 0;
    // A message named by the server wins over the items, although 40 is not among them.
    QTest::newRow("given") << QJsonObject{{"unreadCount", 1}, {"latestUnreadMessage", message(40, true)}, {"items", items}}
                           << 40;
    // The second entry is a text instead of an object. It must be passed over and not be taken for
    // a message without a flag.
    QTest::newRow("none unread") << QJsonObject{{"unreadCount", 1}, {"items", QJsonArray{message(9, false), "text"}}} << 0;
}

void tst_FeedbackMessages::dashboardPicksTheLatestUnread()
{
    QFETCH(QJsonObject, summary);
    QFETCH(int, latest);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QSignalSpy announced(&c, &LauncherController::platformMessageAvailable);
    refreshDashboard(c, dashboard(summary), 1);
    // The announcement is checked without a wait of its own, so the dashboard has to be applied
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(!c.gameDashboard().isEmpty(), TestSupport::kEventWaitMs);
    QCOMPARE(c.platformLatestUnread().value("id").toInt(), latest);
    QCOMPARE(announced.count(), latest > 0 ? 1 : 0);
}

void tst_FeedbackMessages::messagesAreAnnouncedOnce()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QSignalSpy announced(&c, &LauncherController::platformMessageAvailable);
    QSignalSpy online(&c, &LauncherController::onlineDataChanged);
    const QJsonObject summary{{"unreadCount", 1}, {"latestUnreadMessage", message(31, true)}};
    refreshDashboard(c, dashboard(summary), 1);
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, TestSupport::kEventWaitMs);
    refreshDashboard(c, dashboard(summary), 2);
    // Without this wait the count of 1 could be read before the second reply was handled, and a
    // repeated announcement would go unnoticed.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(announced.count(), 1);

    // A refused dashboard leaves the message announced: the reload starts
    // with no dashboard (no figures of before survive it), but the message
    // is neither lost nor announced again.
    QSignalSpy changed(&c, &LauncherController::platformMessageChanged);
    refreshDashboard(c, QJsonObject{{"code", 3}, {"message", "维护中"}}, 3);
    QCOMPARE(c.platformLatestUnread().value("id").toInt(), 31);
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.gameDashboard().isEmpty());
    QCOMPARE(announced.count(), 1);

    // As with the forum replies, the memory of announced messages ends with the session, so the
    // same message 31 is announced again.
    c.logout();
    PlayerCentreTest::signIn(c);
    refreshDashboard(c, dashboard(summary), 4);
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 2, TestSupport::kEventWaitMs);
    // A lower bound of one signal for each of the four rounds; signing in and out may add more.
    QVERIFY(online.count() >= 4);
}

void tst_FeedbackMessages::markMessageRead_data()
{
    QTest::addColumn<QJsonArray>("ids");
    QTest::addColumn<int>("lastRead");
    QTest::addColumn<QList<bool>>("unread");
    // Items 8, 12, 15 and 20, all unread before. An id is a number, or text
    // holding a number; one that is neither reads as 0.
    const QJsonArray numbers{8, 12, 15, 20};
    const QJsonArray texts{"8", "12", " 15 ", "20"};
    // The test marks 12 as read and the server answers 10. The higher of the two counts, so 8 and
    // 12 become read while 15 and 20 stay unread.
    QTest::newRow("server read less") << numbers << 10 << QList<bool>{false, false, true, true};
    // Now the server's 20 is higher than 12, and all four messages become read.
    QTest::newRow("server read more") << numbers << 20 << QList<bool>{false, false, false, false};
    QTest::newRow("ids as text, server read less") << texts << 10 << QList<bool>{false, false, true, true};
    // The text "x15" reads as 0, which is not above 12, so this message counts as read; 20 is
    // above it and stays unread.
    QTest::newRow("an id that is no number") << QJsonArray{8, 12, "x15", 20} << 10
                                             << QList<bool>{false, false, false, true};
}

void tst_FeedbackMessages::markMessageRead()
{
    QFETCH(QJsonArray, ids);
    QFETCH(int, lastRead);
    QFETCH(QList<bool>, unread);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QJsonArray messages;
    for (const QJsonValue &id : ids)
        messages.append(message(id, true));
    const QJsonObject summary{{"unreadCount", 4}, {"latestUnreadMessage", message(20, true)}, {"items", messages}};
    refreshDashboard(c, dashboard(summary), 1);
    QTRY_COMPARE_WITH_TIMEOUT(c.platformLatestUnread().value("id").toInt(), 20, TestSupport::kEventWaitMs);

    // An id of 0 sends nothing; the request count of 1 further down covers this call too.
    c.markPlatformMessageRead(0);
    m_env.server.setResponse("POST", kMessageRead, json(ok({{"lastReadMessageId", lastRead}})));
    QStringList order;
    connect(&c, &LauncherController::platformMessageChanged, &c, [&order] { order << "message"; });
    connect(&c, &LauncherController::onlineDataChanged, &c, [&order] { order << "online"; });
    // The second call comes while the first is still open and must not send a second request.
    c.markPlatformMessageRead(12);
    c.markPlatformMessageRead(12);
    // Replies to the sign-in's own requests may still arrive on a loaded
    // machine; only the read's pair must come, once and in this order.
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("message")), TestSupport::kEventWaitMs);
    // The online signal may also come from other replies before the read is handled. The pair is
    // therefore looked for from the position of the message signal and not from the start of the
    // list.
    const qsizetype read = order.indexOf(QStringLiteral("message"));
    QTRY_VERIFY_WITH_TIMEOUT(order.size() > read + 1, TestSupport::kEventWaitMs);
    QCOMPARE(order.at(read + 1), QStringLiteral("online"));
    QCOMPARE(order.count(QStringLiteral("message")), 1);
    QCOMPARE(m_env.server.requestCount(kMessageRead), 1);
    QCOMPARE(m_env.server.requests(kMessageRead).first().jsonBody().value("messageId").toInt(), 12);

    const QVariantMap stored = c.gameDashboard().value("messageSummary").toMap();
    // The count drops to 0 and the latest message is removed in every row, even where 15 and 20
    // keep their own unread flags in the items.
    QCOMPARE(stored.value("unreadCount").toInt(), 0);
    // The stored mark never falls behind what was asked for: it is 12 when the server answers 10,
    // and 20 when it answers 20.
    QCOMPARE(stored.value("lastReadMessageId").toInt(), qMax(12, lastRead));
    QVERIFY(stored.value("latestUnreadMessage").toMap().isEmpty());
    QVERIFY(c.platformLatestUnread().isEmpty());
    const QVariantList items = stored.value("items").toList();
    QCOMPARE(items.size(), 4);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items.at(i).toMap().value("isUnread").toBool(), unread.at(i));
    // Just the summary inside the dashboard was rewritten; the rest of the loaded data is still
    // there.
    QVERIFY(c.gameDashboard().contains("homeContent"));
}

void tst_FeedbackMessages::failedMessageRead()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    refreshDashboard(c, dashboard({{"unreadCount", 1}, {"latestUnreadMessage", message(31, true)}}), 1);
    QTRY_COMPARE_WITH_TIMEOUT(c.platformLatestUnread().value("id").toInt(), 31, TestSupport::kEventWaitMs);
    // The message is present but empty, so the controller has to use its own text; otherwise the
    // error would show nothing.
    m_env.server.setResponse("POST", kMessageRead, json(QJsonObject{{"code", 5}, {"message", ""}}));
    QSignalSpy changed(&c, &LauncherController::platformMessageChanged);
    c.markPlatformMessageRead(31);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, TestSupport::kEventWaitMs);
    QVERIFY(c.errorText().startsWith(QStringLiteral("同步平台消息已读状态失败：")));
    // The failure is signalled as a change too, but the message stays the latest unread one, so
    // the player can try to mark it again.
    QCOMPARE(c.platformLatestUnread().value("id").toInt(), 31);
}

QTEST_MAIN(tst_FeedbackMessages)
#include "tst_feedbackmessages.moc"
