/*
 * Tests the log of account API replies: how a line is formatted, which replies deserve one, and
 * what happens to the file on disk. The formatting tests fill an AccountApiLogEntry by hand. The
 * others mostly send real requests through PlatformRequests to a fake server, parse the reply with
 * parseAccountReply() and pass both to logAccountApi(), then read the file back with logText().
 * Server, network manager and requests are shared by the whole run, while init() gives each test
 * and each data row a new temporary folder, a reset server and the same session.
 */
#include "controller/accountapilog.h"
#include "net/platformrequests.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/replywait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestAccountApiLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formatsOneLine();
    void lineStaysOneLine();
    void serverTextIsNotAPlaceholder();
    void needsLine_data();
    void needsLine();
    void defaultFolderIsPerUserLogs();

    void repliesWriteLinesOnlyWhenNeeded_data();
    void repliesWriteLinesOnlyWhenNeeded();
    void linesAppendAndNoSecretReachesTheFile();
    void schannelSwitchIsRecorded();
    void unwritableFolderIsSilent();
    void whatCannotTakeALineIsLeftAlone_data();
    void whatCannotTakeALineIsLeftAlone();

private:
    QNetworkReply *post(const QString &path, const QJsonObject &body);
    QByteArray logText() const;

    FakePlatformServer m_server{FakePlatformServer::Transport::Http};
    QNetworkAccessManager m_network;
    PlatformSession m_session;
    std::unique_ptr<PlatformRequests> m_requests;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared last and so destroyed first: the replies go before the network manager that made
    // them.
    std::vector<std::unique_ptr<QNetworkReply>> m_replies;
};

void TestAccountApiLog::initTestCase()
{
    // The server must listen first, because its origin text goes into the PlatformRequests built
    // below.
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    // A proxy configured on the machine must not come between the test and the local server.
    m_network.setProxy(QNetworkProxy::NoProxy);
    // The session is fetched through a callback that copies m_session when called, so the object
    // built once here can follow what init() assigns later.
    m_requests = std::make_unique<PlatformRequests>(
        &m_network, [this] { return m_session; },
        PlatformOrigin::fromValues(m_server.originText(), QByteArray(), QByteArray()));
}

void TestAccountApiLog::init()
{
    // Replacing the pointer deletes the previous test's folder with all its files, so no log lines
    // carry over.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_replies.clear();
    m_server.resetForTest();
    // A test that failed early may have left the variable set, and lines are expected to say false
    // unless a test sets it.
    qunsetenv("QT_SCH_DEFAULT_CREDS");
    m_session = PlatformSession{true, "42", "player", "SESSION-SECRET-77", QByteArray(64, 'b')};
}

// Waits for the reply before returning it. m_replies owns it, so the pointer is good until the
// next init() clears the list; callers must not delete it.
QNetworkReply *TestAccountApiLog::post(const QString &path, const QJsonObject &body)
{
    QNetworkReply *reply = m_requests->postAccountApi(path, body);
    m_replies.emplace_back(reply);
    TestSupport::waitForReply(reply);
    return reply;
}

// A missing file reads as empty, so an empty result stands for "no line written". The path matches
// logs made with the folder "logs" under m_dir.
QByteArray TestAccountApiLog::logText() const
{
    QFile file(m_dir->filePath("logs/account-api.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestAccountApiLog::formatsOneLine()
{
    AccountApiLogEntry entry;
    entry.time = QDateTime(QDate(2025, 1, 31), QTime(8, 15, 2, 123), QTimeZone::UTC);
    entry.operation = "login";
    entry.path = "/wp-json/tarsenn/api/user_login";
    entry.httpStatus = 403;
    entry.networkError = 201;
    entry.bytes = 512;
    entry.contentType = "text/html; charset=\"utf-8\"";
    entry.recovered = false;
    entry.diagnosticCode = "A403-201-0123456789";
    entry.errorText = "server replied: \"Forbidden\"";
    entry.operatingSystem = "Debian GNU/Linux 13";
    entry.tlsBackend = "openssl";
    entry.schannelDefaultCredentials = true;
    // The whole line is compared, which fixes the order of the fields and the closing CRLF. Quotes
    // inside a value are kept as they are, not escaped, so a reader of the log cannot split it at
    // quotes alone.
    QCOMPARE(AccountApiLog::formatLine(entry),
             QStringLiteral("2025-01-31T08:15:02.123Z operation=login path=/wp-json/tarsenn/api/user_login http=403 "
                            "network=201 bytes=512 content_type=\"text/html; charset=\"utf-8\"\" recovered=false "
                            "diagnostic=A403-201-0123456789 error=\"server replied: \"Forbidden\"\" "
                            "os=\"Debian GNU/Linux 13\" tls=\"openssl\" schannel_default_creds=true\r\n"));

    // A local time is written in UTC.
    entry.time = QDateTime(QDate(2025, 1, 31), QTime(16, 15, 2, 123), QTimeZone::fromSecondsAheadOfUtc(8 * 3600));
    // 16:15:02.123 at eight hours ahead of UTC is the same instant as 08:15:02.123Z, so the start
    // of the line must not change.
    QVERIFY(AccountApiLog::formatLine(entry).startsWith(QLatin1String("2025-01-31T08:15:02.123Z ")));
}

// A line break in a value must not start a second log line, or a server could forge entries. Each
// CR or LF becomes one space, so the CRLF before "third" leaves two spaces and the single LF
// before "second" leaves one.
void TestAccountApiLog::lineStaysOneLine()
{
    AccountApiLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.path = "/a\nb";
    entry.contentType = "text/plain\r\nX-Injected: 1";
    entry.errorText = "first line\nsecond line\r\nthird";
    entry.operatingSystem = "OS\n1";
    entry.tlsBackend = "tls\r";
    const QString line = AccountApiLog::formatLine(entry);
    QVERIFY(line.endsWith(QLatin1String("\r\n")));
    // Takes off the closing CRLF, the only line break allowed.
    const QString body = line.chopped(2);
    QVERIFY(!body.contains(QLatin1Char('\n')));
    QVERIFY(!body.contains(QLatin1Char('\r')));
    QVERIFY(body.contains(QLatin1String("error=\"first line second line  third\"")));
    QVERIFY(body.contains(QLatin1String("content_type=\"text/plain  X-Injected: 1\"")));
}

// Values with percent signs must come through literally. If the line were built with chained
// QString::arg() calls, a "%2" inserted by one call would be filled in by the next, and the fields
// would shift.
void TestAccountApiLog::serverTextIsNotAPlaceholder()
{
    AccountApiLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.contentType = "%2%3";
    entry.errorText = "%1 %10";
    entry.path = "/p%25";
    const QString line = AccountApiLog::formatLine(entry);
    QVERIFY(line.contains(QLatin1String("content_type=\"%2%3\"")));
    QVERIFY(line.contains(QLatin1String("error=\"%1 %10\"")));
    QVERIFY(line.contains(QLatin1String("path=/p%25 ")));
}

// Only one combination needs no line: an object was parsed, nothing had to be recovered and the
// error is 0. Each other row breaks at least one of these conditions.
void TestAccountApiLog::needsLine_data()
{
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("recovered");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("line");
    QTest::newRow("clean success") << true << false << 0 << false;
    QTest::newRow("no object") << false << false << 0 << true;
    QTest::newRow("salvaged") << true << true << 0 << true;
    QTest::newRow("HTTP error with object") << true << false << 201 << true;
    QTest::newRow("network error") << false << false << 3 << true;
}

void TestAccountApiLog::needsLine()
{
    QFETCH(bool, parsed);
    QFETCH(bool, recovered);
    QFETCH(int, error);
    QFETCH(bool, line);
    AccountReply reply;
    reply.parsed = parsed;
    reply.recovered = recovered;
    QCOMPARE(AccountApiLog::needsLine(reply, error), line);
}

void TestAccountApiLog::defaultFolderIsPerUserLogs()
{
    // Both sides ask QStandardPaths, so the test holds for whatever application name and home
    // folder the run has.
    QCOMPARE(AccountApiLog::defaultFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs"));
    QCOMPARE(AccountApiLog().folder(), AccountApiLog::defaultFolder());
    QCOMPARE(AccountApiLog(m_dir->path()).filePath(), m_dir->filePath("account-api.log"));
}

// The expected parts begin and end with a space, so they match whole fields: " http=403 " cannot
// match a longer number.
void TestAccountApiLog::repliesWriteLinesOnlyWhenNeeded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("line");
    QTest::addColumn<QString>("expectedPart");

    QTest::newRow("clean sign-in") << 200 << QByteArray(R"({"success":true,"message":"ok"})")
                                   << QByteArray("application/json") << false << QString();
    // Qt reports a 403 as ContentAccessDenied, whose value is 201. The object parses well here, so
    // the error alone calls for the line.
    QTest::newRow("403 with JSON") << 403 << QByteArray(R"({"success":false,"message":"no"})")
                                   << QByteArray("application/json") << true
                                   << QStringLiteral(" http=403 network=201 ");
    // The notice before the object makes the body invalid JSON as a whole; the object has to be
    // cut out of it, which sets recovered.
    QTest::newRow("salvaged 200") << 200 << QByteArray("Notice: x\n{\"success\":true,\"message\":\"ok\"}\n")
                                  << QByteArray("text/html") << true << QStringLiteral(" recovered=true ");
    // The request itself succeeded, hence network=0, but there is no object in the reply. The body
    // is 13 bytes long: 6 for the opening tag and 7 for the closing one.
    QTest::newRow("HTML 200") << 200 << QByteArray("<html></html>") << QByteArray("text/html; charset=UTF-8") << true
                              << QStringLiteral(" http=200 network=0 bytes=13 content_type=\"text/html; charset=UTF-8\" "
                                                "recovered=false ");
}

void TestAccountApiLog::repliesWriteLinesOnlyWhenNeeded()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, line);
    QFETCH(QString, expectedPart);
    m_server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/api/user_login"),
                         ScriptedResponse::bytes(body, contentType, status));
    QNetworkReply *reply = post(QStringLiteral("/wp-json/tarsenn/api/user_login"), QJsonObject{{"password", "pw"}});
    QVERIFY(reply->isFinished());
    QCOMPARE(m_server.requestCount(QStringLiteral("/wp-json/tarsenn/api/user_login")), 1);
    // readAll() empties the reply, so the bytes are kept and given to both the parser and the log.
    // Reading the reply again later would yield nothing.
    const QByteArray received = reply->readAll();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const AccountReply parsed = parseAccountReply(received, httpStatus, reply->error(), reply->rawHeader("Content-Type"));
    // The folder "logs" does not exist yet in the new temporary folder; the log has to create it
    // when it writes.
    AccountApiLog(m_dir->filePath("logs")).logAccountApi(QStringLiteral("login"), reply, received, parsed);

    const QString text = QString::fromUtf8(logText());
    // For a clean reply the file must be empty or absent, and the checks below do not apply.
    QCOMPARE(!text.isEmpty(), line);
    if (!line)
        return;
    QCOMPARE(text.count(QLatin1String("\r\n")), 1);
    QVERIFY2(text.contains(expectedPart), qPrintable(text));
    QVERIFY(text.contains(QLatin1String(" operation=login path=/wp-json/tarsenn/api/user_login ")));
    // The line must carry the same code as the parsed reply, so that the two can be matched.
    QVERIFY(text.contains(QLatin1String(" diagnostic=") + parsed.diagnosticCode + QLatin1String(" error=\"")));
    QVERIFY(text.contains(QLatin1String(" schannel_default_creds=false\r\n")));
    // The time is the current one and cannot be compared, so only its shape is checked: date, time
    // with milliseconds, and Z for UTC.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z operation="))
                .match(text)
                .hasMatch());
}

void TestAccountApiLog::linesAppendAndNoSecretReachesTheFile()
{
    m_server.setResponse("", QStringLiteral("/wp-json/tarsenn/api/user_login"),
                         ScriptedResponse::bytes("<html>error</html>", "text/html", 500));
    const AccountApiLog log(m_dir->filePath("logs"));
    // The request carries the password, the session token and the application token, so that a log
    // that copied any of them would be caught below.
    const QJsonObject body{{"username", "player"},
                           {"password", "P@ssw0rd-SECRET"},
                           {"launcher_session_token", m_session.sessionToken},
                           {"token", PlatformRequests::applicationToken()}};
    // Both rounds use the same log object, and the second must add to what the first wrote.
    for (const QString &operation : {QStringLiteral("login"), QStringLiteral("registration-submit")}) {
        QNetworkReply *reply = post(QStringLiteral("/wp-json/tarsenn/api/user_login"), body);
        const QByteArray received = reply->readAll();
        log.logAccountApi(operation, reply, received, parseAccountReply(received, 500, reply->error(), "text/html"));
    }
    // A reply whose URL carried a secret in its query: the error text quotes the URL.
    QNetworkReply *reply = m_requests->getPlatformUrl(
        m_server.url(QStringLiteral("/wp-json/tarsenn/api/user_login?key=QUERY-SECRET")).toString());
    // post() is not used for this request, so the reply is stored for ownership and waited for
    // here.
    m_replies.emplace_back(reply);
    QSignalSpy spy(reply, &QNetworkReply::finished);
    QVERIFY(spy.wait(TestSupport::kEventWaitMs));
    const QByteArray received = reply->readAll();
    log.logAccountApi(QStringLiteral("registration-code"), reply, received,
                      parseAccountReply(received, 500, reply->error(), "text/html"));

    // Two posts and one request by URL make three requests, and with status 500 each of them must
    // leave a line.
    QCOMPARE(m_server.requestCount(QStringLiteral("/wp-json/tarsenn/api/user_login")), 3);
    const QByteArray text = logText();
    QCOMPARE(text.count("\r\n"), 3);
    QVERIFY(text.contains(" operation=login "));
    QVERIFY(text.contains(" operation=registration-submit "));
    // The path is logged without the query, where the last secret was.
    QVERIFY(text.contains(" operation=registration-code path=/wp-json/tarsenn/api/user_login http=500"));
    for (const QByteArray &secret : {QByteArray("P@ssw0rd-SECRET"), m_session.sessionToken.toUtf8(),
                                     PlatformRequests::applicationToken().toUtf8(), QByteArray("QUERY-SECRET")})
        QVERIFY2(!text.contains(secret), secret.constData());
}

// The variable has to stay set until the line is written. It is cleared before the check, because
// a failing QVERIFY leaves the function at once. The body is not JSON, so a line is due despite
// the 200.
void TestAccountApiLog::schannelSwitchIsRecorded()
{
    qputenv("QT_SCH_DEFAULT_CREDS", "1");
    m_server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return"),
                         ScriptedResponse::bytes("oops", "application/json"));
    QNetworkReply *reply = post(QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return"), QJsonObject());
    const QByteArray received = reply->readAll();
    AccountApiLog(m_dir->filePath("logs")).logAccountApi(QStringLiteral("registration-code"), reply, received,
                                                         parseAccountReply(received, 200, 0, "application/json"));
    qunsetenv("QT_SCH_DEFAULT_CREDS");
    QVERIFY(logText().endsWith(" schannel_default_creds=true\r\n"));
}

void TestAccountApiLog::unwritableFolderIsSilent()
{
    // A file where the folder should be: nothing is written and nothing fails.
    QFile blocker(m_dir->filePath("blocked"));
    // "blocked" is now a plain file, so no folder can be created beneath it.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const AccountApiLog log(m_dir->filePath("blocked/logs"));
    QVERIFY(!log.append(QStringLiteral("x\r\n")));
    // The null reply is part of the test: logging must get through it as well as through the
    // failed write.
    log.logAccountApi(QStringLiteral("login"), nullptr, QByteArray(), AccountReply());
    QVERIFY(!QFile::exists(m_dir->filePath("blocked/logs/account-api.log")));
}

// The kind selects what is put at the log's path before the write; written is what append() must
// return. Both folder rows share the last branch of the setup.
void TestAccountApiLog::whatCannotTakeALineIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("the log itself") << "log" << true;
    QTest::newRow("pipe") << "pipe" << false;
    QTest::newRow("link to a file elsewhere") << "link" << false;
    QTest::newRow("second hard link of a file elsewhere") << "hard link" << false;
    QTest::newRow("another user's file") << "other user" << false;
    QTest::newRow("empty folder") << "empty folder" << false;
    QTest::newRow("folder with a file") << "folder with a file" << false;
}

// The launcher never truncates or deletes its log. What stands at its place
// and cannot take a line safely (a pipe would hold the reply up, a link or a
// second name would carry the lines elsewhere, another user's file is not
// ours) stays exactly as it was, and the line is dropped; the log itself
// only grows.
void TestAccountApiLog::whatCannotTakeALineIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    if (kind == QLatin1String("other user") && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const AccountApiLog log(m_dir->filePath("logs"));
    // The folder exists beforehand, so a refused line can only be due to what stands at the path
    // itself.
    QVERIFY(QDir().mkpath(m_dir->filePath("logs")));
    const QString path = log.filePath();
    const QByteArray native = QFile::encodeName(path);
    const QString elsewhere = m_dir->filePath("elsewhere.txt");
    const auto writeText = [](const QString &file, const QByteArray &text) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
    };
    // The link and hard link rows lead to this file; its content is compared at the end to show
    // that no line reached it.
    QVERIFY(writeText(elsewhere, "someone else's\n"));
    if (kind == QLatin1String("log") || kind == QLatin1String("other user")) {
        QVERIFY(writeText(path, "earlier line\r\n"));
        if (kind == QLatin1String("other user")) {
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            // Everyone may write to the file, so the permission bits are no reason for a refusal;
            // the owner has to be.
            QCOMPARE(::chmod(native.constData(), 0666), 0);
        }
    } else if (kind == QLatin1String("pipe")) {
        // Opening a pipe for writing blocks until someone reads from it, and nobody does here.
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("hard link")) {
        // The log's path becomes a second name of the same file, so its link count is 2. Unlike a
        // symbolic link, it looks like a regular file.
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    } else {
        // The folder takes the log file's own name, so it stands where the file should be.
        QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("folder with a file"))
            QVERIFY(writeText(path + QStringLiteral("/note.txt"), "keep"));
    }
    struct stat before {};
    // lstat() looks at a symbolic link itself; stat() would follow it and describe the other file.
    QCOMPARE(::lstat(native.constData(), &before), 0);

    // append() runs in its own thread, so that a blocked write can be noticed after 60 seconds.
    // Capturing by reference is fine because the thread is joined before the locals end.
    std::packaged_task<bool()> task([&] { return log.append(QStringLiteral("one line\r\n")); });
    std::future<bool> done = task.get_future();
    std::thread thread(std::move(task));
    // A writer stuck on the pipe is let go by a reader, kept open until it
    // ends, so the test ends either way.
    const bool waited = done.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
    // O_NONBLOCK makes this open return at once even without a writer. When the write finished in
    // time there is nothing to release, and -1 skips the close.
    const int reader = waited ? ::open(native.constData(), O_RDONLY | O_NONBLOCK) : -1;
    // No check that can return early may stand between starting the thread and this join:
    // destroying a thread that is still joinable ends the program.
    thread.join();
    if (reader >= 0)
        ::close(reader);
    QVERIFY2(!waited, "the line waited on what stands at the log's place");
    QCOMPARE(done.get(), written);

    // The same thing stands there: same kind, same file, same owner.
    struct stat after {};
    QCOMPARE(::lstat(native.constData(), &after), 0);
    // An equal inode number shows that the entry was not deleted and made anew. Size and times are
    // not compared, since the log itself is meant to grow.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_uid, before.st_uid);
    // A changed link count would mean that a name of the file was added or removed.
    QCOMPARE(after.st_nlink, before.st_nlink);
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    // Covers both link rows, as a line written through either of them would show up here.
    QCOMPARE(other.readAll(), QByteArray("someone else's\n"));
    // What remains depends on the kind: the log gains exactly one line after its old one, another
    // user's file keeps its text, the link keeps its target and the folder its only entry.
    if (kind == QLatin1String("log"))
        QCOMPARE(logText(), QByteArray("earlier line\r\none line\r\n"));
    else if (kind == QLatin1String("other user"))
        QCOMPARE(logText(), QByteArray("earlier line\r\n"));
    else if (kind == QLatin1String("link"))
        QCOMPARE(QFileInfo(path).symLinkTarget(), elsewhere);
    else if (kind == QLatin1String("folder with a file"))
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("note.txt")});
}

// Networking needs an event loop but no windows, so a core application is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestAccountApiLog)
#include "tst_accountapilog.moc"
