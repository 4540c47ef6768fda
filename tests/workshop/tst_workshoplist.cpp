// The workshop list against the fake platform server: the request each filter
// sends, how a reply (good, failed, or from an ended session) becomes the
// list and the status line, and the workshop's visibility and sign-out.
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"
#include "workshoptestsupport.h"

#include <QSignalSpy>
#include <QTest>

// The declaration lets a ScriptedResponse be a test data column. It must stand at global scope,
// ahead of the first addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kListPath = QStringLiteral("/wp-json/calder/v1/mods");

QStringList names(const QVariantList &items)
{
    QStringList result;
    for (const QVariant &item : items)
        result.append(item.toMap().value(QStringLiteral("displayName")).toString());
    return result;
}

// The version is fixed at 1.0, the same as the installed "alpha" mod in reply(), so no status line
// there mentions an update. An entry without a mod id can match by its id alone.
QJsonObject entry(int id, const QString &name, const QString &modId = {})
{
    return QJsonObject{{"id", id}, {"displayName", name}, {"modId", modId}, {"version", "1.0"}};
}

} // namespace

// The server and the folder live for the whole run, while each test creates its own controller.
// What a test leaves behind on the server, in the settings or in the mods folder is cleared by
// init().
class tst_WorkshopList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refreshSignedOut();
    void requestPerFilter_data();
    void requestPerFilter();
    void reply_data();
    void reply();
    void failureAfterSuccessEmptiesTheList();
    void replyOfAnEndedSessionIsDropped();
    void openAndClose();
    void openSignedOut();
    void signOutForgetsTheList();
    void modsFolder();

private:
    // Returns false on a time-out, so the result has to be checked. It returns at once if nothing
    // is loading, which works after refreshWorkshop() because that sets the busy flag before it
    // returns.
    bool waitIdle(LauncherController &c) { return QTest::qWaitFor([&c] { return !c.workshopBusy(); }, TestSupport::kEventWaitMs); }
    // Sets the session directly through the probe, without a sign-in request. requestPerFilter()
    // expects the token given here in the Authorization header.
    void signIn(LauncherController &c)
    {
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    }

    QTemporaryDir m_dir;
    FakePlatformServer m_server;
};

// The server must be listening before its origin is read, and both environment variables are set
// before the first controller is created.
void tst_WorkshopList::initTestCase()
{
    QVERIFY(m_dir.isValid());
    WorkshopTest::isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    // A file path is encoded the way the file system expects, which need not be UTF-8.
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

// Qt Test calls this before each test function and before each data row.
void tst_WorkshopList::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // Start-up and sign-out calls of other features get an empty answer.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
    // This controller exists just to tell where the mods folder is. Mods written by an earlier
    // reply() row would otherwise be counted in later tests, such as openAndClose(), which expects
    // none installed.
    LauncherController probe(nullptr, nullptr, true);
    QDir(probe.modsDirectory()).removeRecursively();
}

// Without a session the call changes the status text and nothing else: "paid" is not stored as the
// filter, no reply is opened and the server sees no request.
void tst_WorkshopList::refreshSignedOut()
{
    LauncherController c(nullptr, nullptr, true);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.refreshWorkshop(QStringLiteral("paid"));
    QCOMPARE(c.workshopStatus(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(c.workshopFilter(), QStringLiteral("all"));
    QVERIFY(!c.workshopBusy());
    // One signal, for the status text; a load that really starts and ends gives at least two.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_server.requestCount(kListPath), 0);
}

// Filter names must match exactly. Whatever is not known is stored as "all" and requested as
// "all".
void tst_WorkshopList::requestPerFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<QString>("pricing");

    QTest::newRow("all") << "all" << "all" << "48" << "all";
    QTest::newRow("free") << "free" << "free" << "48" << "free";
    QTest::newRow("paid") << "paid" << "paid" << "48" << "paid";
    // Pricing has no value for "installed", so the request asks for all prices, with a larger page
    // of 200 so that more local mods can find their entry.
    QTest::newRow("installed") << "installed" << "installed" << "200" << "all";
    QTest::newRow("capitalised Free is not free") << "Free" << "all" << "48" << "all";
    QTest::newRow("empty") << "" << "all" << "48" << "all";
    // Pasted into the query as it stands, this text would add a pricing parameter of its own. The
    // raw filter must never reach the request.
    QTest::newRow("unknown") << "cheap&pricing=free" << "all" << "48" << "all";
}

void tst_WorkshopList::requestPerFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, stored);
    QFETCH(QString, perPage);
    QFETCH(QString, pricing);

    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})));
    c.refreshWorkshop(filter);
    // These three checks run before the event loop does, so the filter, the busy flag and the
    // status must be set inside the call itself.
    QCOMPARE(c.workshopFilter(), stored);
    QVERIFY(c.workshopBusy());
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在加载创意工坊…"));
    QVERIFY(waitIdle(c));

    QCOMPARE(m_server.requestCount(kListPath), 1);
    const RecordedRequest request = m_server.requests(kListPath).first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The full list is compared in order, so an extra, missing or moved parameter fails the test.
    const QList<QPair<QString, QString>> expected{{"page", "1"}, {"per_page", perPage}, {"pricing", pricing}};
    QCOMPARE(request.query.queryItems(), expected);
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QVERIFY(request.header("User-Agent").startsWith("Tarsenn/"));
}

// A status ending in "*" is a prefix: reply() accepts any longer text that begins with it. Others
// must match exactly.
void tst_WorkshopList::reply_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");

    // The text element is skipped and not counted, leaving 2 items. "Alpha" is the installed one,
    // matched by its mod id.
    const QJsonArray catalogue{entry(1, "Alpha", "alpha"), entry(2, "Beta"), QJsonValue("not an object")};
    QTest::newRow("catalogue merged with the installed mod")
        << "all" << ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue)) << QStringList{"Alpha", "Beta"}
        << "共 2 项 · 已安装 1 个";
    // A code of 0 without items is an empty list, not a failure. The two mods on disk are not
    // counted, because the count covers listed items.
    QTest::newRow("success without items")
        << "all" << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{}}}) << QStringList{}
        << "共 0 项 · 已安装 0 个";
    // The platform's message is shown trimmed and without the general failure text in front.
    QTest::newRow("refused with a message")
        << "free" << ScriptedResponse::json(QJsonObject{{"code", 3}, {"message", "  维护中  "}}) << QStringList{}
        << "维护中";
    // A missing code must not be read as 0, or a malformed reply would pass for success. The same
    // goes for the code as text in the next row.
    QTest::newRow("no code") << "all" << ScriptedResponse::json(QJsonObject{{"data", QJsonObject{}}})
                             << QStringList{} << "工坊内容加载失败";
    QTest::newRow("code as text") << "all" << ScriptedResponse::json(QJsonObject{{"code", "0"}}) << QStringList{}
                                  << "工坊内容加载失败";
    QTest::newRow("server error without JSON")
        << "paid" << ScriptedResponse::text("<html>oops</html>", 502) << QStringList{} << "工坊内容加载失败：*";
    // This filter can be served from disk, so a failed request still gives a list. The names are
    // the local ones, as there is no catalogue to take them from.
    QTest::newRow("installed filter lists local mods when the platform fails")
        << "installed" << ScriptedResponse::text("<html>oops</html>", 503) << QStringList{"Local Alpha", "Only Local"}
        << "共 2 项 · 已安装 2 个 · Tarsenn 数据暂不可用";
    // "Alpha" now shows the catalogue's name in place of "Local Alpha"; the unmatched mod keeps
    // its own.
    QTest::newRow("installed filter with the catalogue")
        << "installed" << ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue))
        << QStringList{"Alpha", "Only Local"} << "共 2 项 · 已安装 2 个";
    // Each byte restarts the 60 s time-out; the guard ends these.
    const QByteArray list = QJsonDocument(WorkshopTest::catalogueReply(catalogue)).toJson(QJsonDocument::Compact)
        + QByteArray(64 * 1024, ' ');
    // The body is a valid catalogue, since JSON allows trailing spaces. The empty list expected
    // here therefore comes from the slow transfer and not from a parse error.
    QTest::newRow("drip") << "all" << HostileServer::drip(list, "application/json") << QStringList{}
                          << "工坊内容加载失败：" + HostileServer::kTooSlowText;
    QTest::newRow("steady past the deadline") << "all" << HostileServer::pastDeadline(list, "application/json")
                                              << QStringList{} << "工坊内容加载失败：" + HostileServer::kDeadlineText;
}

void tst_WorkshopList::reply()
{
    QFETCH(QString, filter);
    QFETCH(ScriptedResponse, response);
    QFETCH(QStringList, names);
    QFETCH(QString, status);

    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    // Both mods are on disk before the refresh, as the list is merged from what is installed when
    // the reply is handled.
    QVERIFY(WorkshopTest::writeInstalledMod(c.modsDirectory(), "alpha",
                                            {{"modId", "alpha"}, {"displayName", "Local Alpha"}, {"version", "1.0"}},
                                            {{"installedAt", "2025-01-01T00:00:00.000Z"}}));
    QVERIFY(WorkshopTest::writeInstalledMod(c.modsDirectory(), "only-local",
                                            {{"modId", "only-local"}, {"displayName", "Only Local"}}));
    m_server.setResponse("GET", kListPath, response);

    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    // Held in a local variable so that it stays in force for both the refresh and the wait.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(status));
    c.refreshWorkshop(filter);
    QVERIFY(waitIdle(c));
    // The row's column is also called names and hides the function, hence the leading "::".
    QCOMPARE(::names(c.workshopItems()), names);
    // The star is cut off for the prefix check. The size check asks for at least two more
    // characters: the prefix has 9, the pattern 10, so the status needs 11 or more.
    if (status.endsWith(u'*'))
        QVERIFY2(c.workshopStatus().startsWith(status.chopped(1)) && c.workshopStatus().size() > status.size(),
                 qPrintable(c.workshopStatus()));
    else
        QCOMPARE(c.workshopStatus(), status);
    QCOMPARE(c.workshopProgress(), 0);
    // One signal for the start and one for the end are required; more in between are allowed.
    QVERIFY(changed.count() >= 2);
}

void tst_WorkshopList::failureAfterSuccessEmptiesTheList()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    // Queued responses are used in order: the first refresh gets the catalogue, the second the
    // error. The old list must not stay on show beside the failure text.
    m_server.enqueueResponse("GET", kListPath,
                             ScriptedResponse::json(WorkshopTest::catalogueReply({entry(1, "Alpha")})));
    m_server.enqueueResponse("GET", kListPath, ScriptedResponse::status(500));
    c.refreshWorkshop(QStringLiteral("all"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopItems().size(), 1);
    c.refreshWorkshop(QStringLiteral("all"));
    QVERIFY(waitIdle(c));
    QVERIFY(c.workshopItems().isEmpty());
    QVERIFY(c.workshopStatus().startsWith(QStringLiteral("工坊内容加载失败：")));
}

void tst_WorkshopList::replyOfAnEndedSessionIsDropped()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    // The delay keeps the reply outstanding while the session ends and a new one begins.
    m_server.setResponse("GET", kListPath,
                         ScriptedResponse::json(WorkshopTest::catalogueReply({entry(1, "Stale")})).withDelay(300));
    c.refreshWorkshop(QStringLiteral("all"));
    // The request has to be at the server before the session ends; otherwise there might be no
    // late reply to drop.
    QVERIFY(m_server.waitForRequests(1));

    // The same player signs in again before the reply arrives.
    LauncherControllerProbe::endSession(c);
    // Ending the session clears the busy flag at once, without waiting for the reply.
    QVERIFY(!c.workshopBusy());
    signIn(c);
    // Created after the second sign-in, so signals from ending and starting the session are not
    // counted.
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    // First the server must have sent the reply, then the controller must have dealt with it.
    // Checking sooner would pass simply because nothing had arrived, and waitIdle() is no help as
    // the controller is already idle.
    QVERIFY(QTest::qWaitFor([this] { return m_server.pendingReplies() == 0; }, TestSupport::kEventWaitMs));
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.workshopItems().isEmpty());
}

void tst_WorkshopList::openAndClose()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})));
    // Sets the filter that openWorkshop(), which takes no argument, is expected to use again.
    c.refreshWorkshop(QStringLiteral("paid"));
    QVERIFY(waitIdle(c));

    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.openWorkshop();
    QVERIFY(c.workshopVisible());
    QVERIFY(c.workshopBusy());
    QVERIFY(waitIdle(c));
    // The list is refreshed with the filter in force.
    QCOMPARE(m_server.requests(kListPath).last().query.queryItemValue("pricing"), QStringLiteral("paid"));
    QCOMPARE(c.workshopStatus(), QStringLiteral("共 0 项 · 已安装 0 个"));

    changed.clear();
    c.closeWorkshop();
    QVERIFY(!c.workshopVisible());
    QCOMPARE(changed.count(), 1);
    // Closing a workshop that is already closed must not signal a change.
    c.closeWorkshop();
    QCOMPARE(changed.count(), 1);
}

// Opening while signed out reports through errorText and stateChanged. This differs from
// refreshWorkshop(), which uses the workshop's own status and signal.
void tst_WorkshopList::openSignedOut()
{
    LauncherController c(nullptr, nullptr, true);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    QSignalSpy state(&c, &LauncherController::stateChanged);
    c.openWorkshop();
    QVERIFY(!c.workshopVisible());
    QCOMPARE(c.errorText(), QStringLiteral("请先登录启动器账号，再打开创意工坊"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state.count(), 1);
}

void tst_WorkshopList::signOutForgetsTheList()
{
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // Favourite 5 is not in the catalogue below, so it cannot survive the sign-out by way of the
    // list.
    c.toggleWorkshopFavorite(5);
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({entry(1, "Alpha")})));
    c.openWorkshop();
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopItems().size(), 1);
    // Set by hand so that the check after logout sees a real change from true to false.
    LauncherControllerProbe::setWorkshopCanUpload(c, true);

    c.logout();
    QVERIFY(!c.workshopVisible());
    QVERIFY(c.workshopItems().isEmpty());
    QVERIFY(!c.workshopCanUpload());
    QCOMPARE(c.workshopCreatorStatus(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(c.creatorStudioStatus(), QStringLiteral("请先登录启动器账号"));
    // The filter and the favourites outlive the session.
    QCOMPARE(c.workshopFilter(), QStringLiteral("all"));
    QCOMPARE(c.workshopFavoriteIds(), QVariantList{5});
}

void tst_WorkshopList::modsFolder()
{
    LauncherController c(nullptr, nullptr, true);
    QVERIFY(c.modsDirectory().endsWith(QStringLiteral("/PowerKestrafenData/Mods")));
    QCOMPARE(c.modsDirectory(),
             LauncherControllerProbe::gameDirectory(c) + QStringLiteral("/PowerKestrafenData/Mods"));
    QCOMPARE(c.modsInstallPath(), QDir::toNativeSeparators(c.modsDirectory()));
    // Reads the path through the meta-object as well. If the property were missing, the result
    // would be an empty text.
    QCOMPARE(c.property("modsInstallPath").toString(), c.modsInstallPath());
}

QTEST_MAIN(tst_WorkshopList)
#include "tst_workshoplist.moc"
