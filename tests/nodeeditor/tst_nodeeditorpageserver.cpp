// The node editor's web build check and the loopback page server: only files
// of a build whose manifest matches the pinned digest are served, each one
// checked again on every request, and only to requests for the exact host.
#include "nodeeditortestsupport.h"
#include "tests/support/eventwait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace NodeEditorTest;

// Writes small editor builds to disk, starts NodeEditorLocalServer on them and talks to its page
// port over plain TCP, to pin down which builds, requests and connections it accepts. The usual
// path is freshFolder, then writeBuild, whose digest goes to startWith as the pin, then the port
// from pageUrl, which is known only after the start, and then httpExchange with parseAnswer for
// status, headers and body. In the data tables a status of 0 means that the connection closed
// without a single byte. The tests of size, time and connection limits hold their own sockets,
// because they must look at a connection while it is still open.
class tst_NodeEditorPageServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void brokenBuildsAreRefused_data();
    void brokenBuildsAreRefused();
    void pinnedDigestIsNormalised();
    void manifestKeysAreNormalised();

    void servesIndexWithBootstrap();
    void sameFileThroughEquivalentTargets_data();
    void sameFileThroughEquivalentTargets();
    void headCarriesNoBody();
    void bootstrapDocument();
    void refusedRequests_data();
    void refusedRequests();
    void requestsOfOtherSitesGetNoAnswer_data();
    void requestsOfOtherSitesGetNoAnswer();
    void requestSizeLimit();
    void changedFilesAreRefused();
    void stopClosesOpenConnections();
    void headMustArriveInTime();
    void idleConnectionsAreCapped();

private:
    QString freshFolder();
    bool startWith(NodeEditorLocalServer &server, const QString &folder, const QByteArray &digest,
                   QString *error = nullptr);

    QTemporaryDir m_dir;
    // Number of the last folder handed out; the link test also uses it to name the file it moves
    // outside.
    int m_folders = 0;
};

// A failure here stops the whole test class, so the build folders below m_dir can rely on it.
void tst_NodeEditorPageServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolate(m_dir);
}

// Only makes up a path that was not used before, build-1, then build-2, and creates nothing. The
// "no build folder" row depends on that.
QString tst_NodeEditorPageServer::freshFolder()
{
    return m_dir.filePath(QStringLiteral("build-%1").arg(++m_folders));
}

// Supplies the grant, so that tests vary just the folder and the pin. The error text is optional,
// and a caller that expects success may leave it out.
bool tst_NodeEditorPageServer::startWith(NodeEditorLocalServer &server, const QString &folder,
                                         const QByteArray &digest, QString *error)
{
    return server.start(folder, digest, grant(), error);
}

// Each row names one kind of damage and the exact message expected for it. A value starting with
// "key:" carries the file name to add to the manifest after that prefix. Since messages differ
// between the checks, a row also shows which check refused the build.
void tst_NodeEditorPageServer::brokenBuildsAreRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("pinned digest of 63 characters") << QStringLiteral("short-pin")
                                                    << QStringLiteral("当前启动器没有绑定受信任的节点编辑器构建");
    QTest::newRow("no build folder") << QStringLiteral("no-folder")
                                     << QStringLiteral("未找到节点编辑器编译产物，请更新或修复启动器");
    QTest::newRow("no manifest") << QStringLiteral("no-manifest")
                                 << QStringLiteral("节点编辑器构建清单缺失，请更新或修复启动器");
    // A blank after the closing brace leaves the JSON with the same meaning, so only the digest
    // over the raw bytes can refuse it.
    QTest::newRow("manifest one blank longer") << QStringLiteral("manifest-changed")
                                               << QStringLiteral("节点编辑器构建清单已被修改，启动已拒绝");
    // This row and the next show that the flag has to be present and false; leaving it out does
    // not count as false.
    QTest::newRow("sourceMaps missing") << QStringLiteral("no-sourcemaps") << QStringLiteral("节点编辑器构建清单格式无效");
    QTest::newRow("sourceMaps true") << QStringLiteral("sourcemaps-true") << QStringLiteral("节点编辑器构建清单格式无效");
    QTest::newRow("files is an array") << QStringLiteral("files-array") << QStringLiteral("节点编辑器构建清单格式无效");
    QTest::newRow("wrong product") << QStringLiteral("product") << QStringLiteral("节点编辑器构建清单格式无效");
    QTest::newRow("no files") << QStringLiteral("no-files") << QStringLiteral("节点编辑器构建清单缺少 index.html");
    QTest::newRow("source map") << QStringLiteral("key:app.js.map")
                                << QStringLiteral("节点编辑器构建清单包含不安全文件：app.js.map");
    QTest::newRow("climbs out") << QStringLiteral("key:../x.js")
                                << QStringLiteral("节点编辑器构建清单包含不安全文件：../x.js");
    // Starts inside the build and climbs out further on, so looking only at the start of the name
    // would miss it.
    QTest::newRow("climbs out inside") << QStringLiteral("key:a/../../x.js")
                                       << QStringLiteral("节点编辑器构建清单包含不安全文件：a/../../x.js");
    QTest::newRow("absolute") << QStringLiteral("key:/etc/x.js")
                              << QStringLiteral("节点编辑器构建清单包含不安全文件：/etc/x.js");
    // The message repeats the key as written, with its backslash, although backslashes as such are
    // accepted as separators.
    QTest::newRow("drive letter") << QStringLiteral("key:C:\\x.js")
                                  << QStringLiteral("节点编辑器构建清单包含不安全文件：C:\\x.js");
    QTest::newRow("dot") << QStringLiteral("key:.") << QStringLiteral("节点编辑器构建清单包含不安全文件：.");
    QTest::newRow("no suffix") << QStringLiteral("key:README")
                               << QStringLiteral("节点编辑器构建清单包含不安全文件：README");
    QTest::newRow("digest not hexadecimal") << QStringLiteral("digest-not-hex")
                                            << QStringLiteral("节点编辑器文件已被修改：app.js");
    QTest::newRow("size missing") << QStringLiteral("size-missing")
                                  << QStringLiteral("节点编辑器文件已被修改：app.js");
    // A listed file that is gone and one that is a link to the outside give the same message,
    // because both fail on the path before the content counts.
    QTest::newRow("listed file missing") << QStringLiteral("file-missing")
                                         << QStringLiteral("节点编辑器文件路径无效：app.js");
    QTest::newRow("link leading out") << QStringLiteral("link-out")
                                      << QStringLiteral("节点编辑器文件路径无效：app.js");
    QTest::newRow("marker twice") << QStringLiteral("marker-twice")
                                  << QStringLiteral("节点编辑器构建缺少安全启动注入点");
}

// Builds one damaged folder, tries to start on it and expects the matching message with nothing
// left open. In most rows the digest is taken after the damage, so the pin matches and the refusal
// must come from a later check.
void tst_NodeEditorPageServer::brokenBuildsAreRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString folder = freshFolder();
    QMap<QString, QByteArray> files = defaultFiles();
    QByteArray digest;

    // Lists the files with their true digests and sizes. It reads the map by reference at the time
    // of the call, so it describes whatever the map holds then.
    const auto entriesFor = [&files]() {
        QJsonObject entries;
        for (auto it = files.begin(); it != files.end(); ++it)
            entries.insert(it.key(), QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(Sha256::hashHex(it.value()))},
                                                 {QStringLiteral("size"), it.value().size()}});
        return entries;
    };
    // Gives a valid manifest in which one field is replaced, or removed when the value is
    // Undefined. The other fields stay right, so a row tests a single fault.
    const auto manifestWith = [&](const char *key, const QJsonValue &value) {
        QJsonObject manifest{{QStringLiteral("product"), QStringLiteral("substation-node-editor")},
                             {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                             {QStringLiteral("sourceMaps"), false},
                             {QStringLiteral("files"), entriesFor()}};
        if (value.isUndefined())
            manifest.remove(QLatin1StringView(key));
        else
            manifest.insert(QLatin1StringView(key), value);
        return manifest;
    };
    // Does the same one level down: one member of the app.js entry is replaced or removed, and the
    // entries of the other files stay as they were.
    const auto entryChange = [&](const char *member, const QJsonValue &value) {
        QJsonObject entries = entriesFor();
        QJsonObject entry = entries.value(QStringLiteral("app.js")).toObject();
        if (value.isUndefined())
            entry.remove(QLatin1StringView(member));
        else
            entry.insert(QLatin1StringView(member), value);
        entries.insert(QStringLiteral("app.js"), entry);
        return manifestWith("files", entries);
    };

    if (damage == QLatin1String("short-pin")) {
        // The build is in order and 63 characters of its true digest match; the length alone makes
        // the pin unusable.
        digest = writeBuild(folder, files).left(63);
    } else if (damage == QLatin1String("no-folder")) {
        // A pin of the right length and alphabet, so that the start gets past the pin and fails on
        // the folder.
        digest = QByteArray(64, 'a');
    } else if (damage == QLatin1String("no-manifest")) {
        writeBuild(folder, files);
        QVERIFY(QFile::remove(folder + QStringLiteral("/node-editor-manifest.json")));
        digest = QByteArray(64, 'a');
    } else if (damage == QLatin1String("manifest-changed")) {
        // The digest is taken before the blank is added, so it belongs to the manifest as it was.
        // The file closes at the end of this block, which writes the blank out before the start.
        digest = writeBuild(folder, files);
        QFile manifest(folder + QStringLiteral("/node-editor-manifest.json"));
        QVERIFY(manifest.open(QIODevice::Append));
        manifest.write(" ");
    } else if (damage == QLatin1String("no-sourcemaps")) {
        // The digest covers this incomplete manifest, so the pin matches and the format check has
        // to find the gap.
        digest = writeBuild(folder, files, manifestWith("sourceMaps", QJsonValue::Undefined));
    } else if (damage == QLatin1String("sourcemaps-true")) {
        digest = writeBuild(folder, files, manifestWith("sourceMaps", true));
    } else if (damage == QLatin1String("files-array")) {
        digest = writeBuild(folder, files, manifestWith("files", QJsonArray{}));
    } else if (damage == QLatin1String("product")) {
        digest = writeBuild(folder, files, manifestWith("product", QStringLiteral("other")));
    } else if (damage == QLatin1String("no-files")) {
        digest = writeBuild(folder, files, manifestWith("files", QJsonObject{}));
    } else if (damage.startsWith(QLatin1String("key:"))) {
        QJsonObject entries = entriesFor();
        // The digest has a valid form and the file does not exist on disk. The expected message
        // speaks of an unsafe name and not of a missing file, so the name is judged first.
        entries.insert(damage.mid(4), QJsonObject{{QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
                                                  {QStringLiteral("size"), 1}});
        digest = writeBuild(folder, files, manifestWith("files", entries));
    } else if (damage == QLatin1String("digest-not-hex")) {
        // The right length but no hexadecimal digit. It ends with the same message as a digest
        // that does not match the file.
        digest = writeBuild(folder, files, entryChange("sha256", QString(64, QLatin1Char('z'))));
    } else if (damage == QLatin1String("size-missing")) {
        digest = writeBuild(folder, files, entryChange("size", QJsonValue::Undefined));
    } else if (damage == QLatin1String("file-missing")) {
        digest = writeBuild(folder, files);
        // Removed after the manifest was written, so the list and its digest are still in order.
        QVERIFY(QFile::remove(folder + QStringLiteral("/app.js")));
    } else if (damage == QLatin1String("link-out")) {
        // The same bytes outside the build, reached through a link.
        digest = writeBuild(folder, files);
        const QString outside = m_dir.filePath(QStringLiteral("outside-%1.js").arg(m_folders));
        QVERIFY(QFile::rename(folder + QStringLiteral("/app.js"), outside));
        // Digest and size of app.js still match when read through the link, so the place it leads
        // to is the only ground for the refusal.
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/app.js")));
    } else if (damage == QLatin1String("marker-twice")) {
        // Changes the map before the build is written, so that the digest of index.html matches
        // and the second marker is the sole fault. With two markers there is no single place to
        // put the start-up script.
        files.insert(QStringLiteral("index.html"), indexHtml() + "/*__CALDER_HOST_BOOTSTRAP__*/");
        digest = writeBuild(folder, files);
    }

    NodeEditorLocalServer server;
    QString error;
    QVERIFY(!startWith(server, folder, digest, &error));
    QCOMPARE(error, message);
    // A refused start must leave no listener behind: the server does not count as running and
    // neither the page nor the bridge has an address.
    QVERIFY(!server.isRunning());
    QVERIFY(server.pageUrl().isEmpty());
    QVERIFY(server.bridgeUrl().isEmpty());
}

// Surrounding blanks, a newline and upper-case digits in the pin do not matter, so a digest pasted
// from a file with a trailing newline still works.
void tst_NodeEditorPageServer::pinnedDigestIsNormalised()
{
    const QString folder = freshFolder();
    const QByteArray digest = writeBuild(folder, defaultFiles());
    NodeEditorLocalServer server;
    QString error;
    QVERIFY2(startWith(server, folder, "  " + digest.toUpper() + "\n", &error), qPrintable(error));
    QVERIFY(server.isRunning());
}

// Lists app.js as "./app.js" and the style sheet with a backslash, both with upper-case digests.
// The files on disk keep their usual names, so the start succeeds only if the keys are brought to
// the same form first.
void tst_NodeEditorPageServer::manifestKeysAreNormalised()
{
    const QString folder = freshFolder();
    const QMap<QString, QByteArray> files = defaultFiles();
    QJsonObject entries;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QString key = it.key();
        if (key == QLatin1String("app.js"))
            key = QStringLiteral("./app.js");
        if (key == QLatin1String("assets/style.css"))
            key = QStringLiteral("assets\\style.css");
        entries.insert(key, QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(Sha256::hashHex(it.value()).toUpper())},
                                        {QStringLiteral("size"), it.value().size()}});
    }
    const QByteArray digest = writeBuild(folder, files,
                                         QJsonObject{{QStringLiteral("product"), QStringLiteral("substation-node-editor")},
                                                     {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                                     {QStringLiteral("sourceMaps"), false},
                                                     {QStringLiteral("files"), entries}});
    NodeEditorLocalServer server;
    QString error;
    QVERIFY2(startWith(server, folder, digest, &error), qPrintable(error));
    const quint16 port = quint16(server.pageUrl().port());
    // Asks with the plain names, not with those in the manifest, which shows that the normalised
    // form is the one requests are looked up by.
    for (const char *target : {"/assets/style.css", "/app.js"}) {
        const HttpAnswer answer = parseAnswer(httpExchange(port, getRequest(target, port)));
        QCOMPARE(answer.status, 200);
    }
}

void tst_NodeEditorPageServer::servesIndexWithBootstrap()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    QCOMPARE(server.pageUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));

    const HttpAnswer answer = parseAnswer(httpExchange(port, getRequest("/", port)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
    // The page carries the ticket of the current session; a copy from a cache would still hold the
    // old one after replaceEditorSession.
    QCOMPARE(answer.headers.value("cache-control"), QByteArray("no-store"));
    QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(answer.headers.value("referrer-policy"), QByteArray("no-referrer"));
    QCOMPARE(answer.headers.value("cross-origin-opener-policy"), QByteArray("same-origin"));
    // Compares the announced length with the bytes that came. The length has to be that of the
    // page after the script was put in, which is longer than the file on disk.
    QCOMPARE(answer.headers.value("content-length").toInt(), answer.body.size());
    QVERIFY(!answer.body.contains("__CALDER_HOST_BOOTSTRAP__*/"));

    // The 8 is the length of "<script>". With the tag at position 100 the text starts at 108 and
    // runs up to the closing tag. If the tag were missing, the start would be 7 and the check on
    // the first words would fail.
    const qsizetype start = answer.body.indexOf("<script>") + 8;
    const QByteArray script = answer.body.mid(start, answer.body.indexOf("</script>") - start);
    QVERIFY(script.startsWith("window.__CALDER_BOOTSTRAP__=Object.freeze({"));
    // The page gets the ticket through this script, so it must be the one the server holds at that
    // moment.
    QVERIFY(script.contains(NodeEditorLocalServerProbe::editorTicket(server).toLatin1()));
    // The policy pins exactly the injected text and allows the bridge.
    const QByteArray policy = answer.headers.value("content-security-policy");
    // A browser hashes the exact bytes between the tags, so one blank more or less would give
    // another hash and the start-up script would be blocked. The digest goes in as Base64 of the
    // raw hash, not as hexadecimal text.
    QVERIFY(policy.contains("script-src 'self' 'sha256-" + Sha256::hash(script).toBase64() + "'"));
    // The semicolon right after the bridge address shows that the list ends there and no further
    // target is allowed.
    QVERIFY(policy.contains("connect-src 'self' " + server.bridgeUrl().toEncoded() + ";"));
    QVERIFY(policy.contains("frame-ancestors 'none'"));

    const HttpAnswer style = parseAnswer(httpExchange(port, getRequest("/assets/style.css", port)));
    QCOMPARE(style.status, 200);
    QCOMPARE(style.body, defaultFiles().value(QStringLiteral("assets/style.css")));
    QCOMPARE(style.headers.value("content-type"), QByteArray("text/css; charset=utf-8"));
    // 31536000 s are 365 days of 86400 s. Unlike the page, this file is sent as it lies on disk
    // and holds nothing that belongs to a session.
    QCOMPARE(style.headers.value("cache-control"), QByteArray("private, max-age=31536000, immutable"));
}

// The rows give only the request line; the test adds the Host header with the port, which is not
// known before the start.
void tst_NodeEditorPageServer::sameFileThroughEquivalentTargets_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("query ignored") << QByteArray("GET /app.js?x=1 HTTP/1.1");
    // %61 is the letter a, so the target has to be decoded before it is looked up in the list of
    // files.
    QTest::newRow("encoded letter") << QByteArray("GET /%61pp.js HTTP/1.1");
    QTest::newRow("lower-case method") << QByteArray("get /app.js HTTP/1.1");
    // The step back stays inside the build and ends at /app.js. Dots are thus resolved and not
    // refused as such; the targets that climb out are in refusedRequests_data.
    QTest::newRow("dot step") << QByteArray("GET /assets/../app.js HTTP/1.1");
}

void tst_NodeEditorPageServer::sameFileThroughEquivalentTargets()
{
    QFETCH(QByteArray, request);
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    const HttpAnswer answer = parseAnswer(
        httpExchange(port, request + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, defaultFiles().value(QStringLiteral("app.js")));
}

// HEAD announces the length that a GET would have and then sends nothing. A client must not wait
// for that many bytes.
void tst_NodeEditorPageServer::headCarriesNoBody()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    const QByteArray raw = httpExchange(port, getRequest("/app.js", port, "HEAD"));
    const HttpAnswer answer = parseAnswer(raw);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-length").toInt(), defaultFiles().value(QStringLiteral("app.js")).size());
    QVERIFY(answer.body.isEmpty());
}

// Fetches the start-up document as the editor's page would and compares it as a whole, so a member
// that is added, lost or renamed shows up here as well as a wrong value.
void tst_NodeEditorPageServer::bootstrapDocument()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    const HttpAnswer first = parseAnswer(httpExchange(port, getRequest("/node-editor/bootstrap", port)));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.headers.value("cache-control"), QByteArray("no-store"));
    QCOMPARE(first.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    const QJsonObject document = QJsonDocument::fromJson(first.body).object();
    // The ticket and the bridge port are read from the running server, since both are known only
    // after the start.
    const QJsonObject expected{
        {QStringLiteral("authenticated"), true},
        {QStringLiteral("mode"), QStringLiteral("local")},
        {QStringLiteral("oneTimeTicket"), NodeEditorLocalServerProbe::editorTicket(server)},
        {QStringLiteral("permissions"), QJsonObject{{QStringLiteral("access"), true},
                                                    {QStringLiteral("controlOffline"), true},
                                                    {QStringLiteral("controlRealtime"), true},
                                                    {QStringLiteral("editLayout"), true},
                                                    {QStringLiteral("saveOffline"), true}}},
        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
        {QStringLiteral("wsUrl"), QStringLiteral("ws://127.0.0.1:%1/node-editor/ws").arg(server.bridgeUrl().port())}};
    QCOMPARE(document, expected);
    QCOMPARE(document.value(QStringLiteral("oneTimeTicket")).toString().size(), 43);

    // The same ticket until the controller replaces the editor session.
    const HttpAnswer again = parseAnswer(httpExchange(port, getRequest("/node-editor/bootstrap", port)));
    // Fetching the document does not use up or renew the ticket; two answers in a row are equal
    // byte for byte.
    QCOMPARE(again.body, first.body);
    // Replaces the session without a restart: the next request goes to the same port and must
    // bring a different ticket.
    QVERIFY(server.replaceEditorSession());
    const HttpAnswer replaced = parseAnswer(httpExchange(port, getRequest("/node-editor/bootstrap", port)));
    QVERIFY(QJsonDocument::fromJson(replaced.body).object().value(QStringLiteral("oneTimeTicket"))
            != document.value(QStringLiteral("oneTimeTicket")));
}

// Two kinds of refusal are told apart here. A request with a wrong or missing Host, or a foreign
// Origin, gets no byte at all, while one that names this server properly gets a status with a
// short text.
void tst_NodeEditorPageServer::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("request"); // PORT stands for the page port
    QTest::addColumn<int>("status");          // 0: closed without an answer
    QTest::addColumn<QByteArray>("body");     // empty: no body expected
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    QTest::newRow("POST") << "POST / HTTP/1.1\r\n" + host + "\r\n" << 405 << QByteArray("Method not allowed");
    // With two blanks the part between them is empty, so the request line has no target where one
    // is expected.
    QTest::newRow("two blanks") << "GET  / HTTP/1.1\r\n" + host + "\r\n" << 400 << QByteArray("Bad request");
    // Requests that name another server, or come from a page of another
    // origin, learn nothing, not even that a server is there.
    QTest::newRow("host named localhost") << QByteArray("GET / HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n") << 0
                                          << QByteArray();
    QTest::newRow("rebinding name") << QByteArray("GET / HTTP/1.1\r\nHost: rebind.attacker.example:PORT\r\n\r\n")
                                    << 0 << QByteArray();
    QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 0 << QByteArray();
    // Both headers carry the right value and the request is still refused, since it must have
    // exactly one.
    QTest::newRow("two hosts") << "GET / HTTP/1.1\r\n" + host + host + "\r\n" << 0 << QByteArray();
    // An Origin header has scheme, host and port but no path, so the trailing slash already makes
    // it a different text. The comparison is exact and does not trim it.
    QTest::newRow("origin with trailing slash")
        << "GET / HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:PORT/\r\n\r\n" << 0 << QByteArray();
    QTest::newRow("foreign origin") << "GET / HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n" << 0
                                    << QByteArray();
    QTest::newRow("HEAD for another host") << QByteArray("HEAD / HTTP/1.1\r\nHost: other\r\n\r\n") << 0 << QByteArray();
    // The full address names the right server and a listed file, but only targets that start with
    // a path are accepted.
    QTest::newRow("absolute form") << "GET http://127.0.0.1:PORT/index.html HTTP/1.1\r\n" + host + "\r\n" << 400
                                   << QByteArray("Bad request");
    QTest::newRow("network path") << "GET //other/x HTTP/1.1\r\n" + host + "\r\n" << 400 << QByteArray("Bad request");
    QTest::newRow("climbs out") << "GET /../node-editor-manifest.json HTTP/1.1\r\n" + host + "\r\n" << 404
                                << QByteArray("404 - File Not Found");
    // %2e is a dot. Decoding comes before the steps are resolved, so this climbs out just like the
    // plain form and ends with the same 404.
    QTest::newRow("encoded climb") << "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n" << 404
                                   << QByteArray("404 - File Not Found");
    // The manifest lies in the build folder but does not list itself, and only listed files are
    // served.
    QTest::newRow("manifest itself") << "GET /node-editor-manifest.json HTTP/1.1\r\n" + host + "\r\n" << 404
                                     << QByteArray("404 - File Not Found");
    QTest::newRow("file on disk, not listed") << "GET /unlisted.js HTTP/1.1\r\n" + host + "\r\n" << 404
                                              << QByteArray("404 - File Not Found");
}

// Sends each request as raw bytes, because a regular HTTP client would not let a test send two
// Host headers or a broken request line.
void tst_NodeEditorPageServer::refusedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    // Written after the start and not named in the manifest: the file exists and could be read, so
    // the 404 comes from the list alone.
    QFile unlisted(folder + QStringLiteral("/unlisted.js"));
    QVERIFY(unlisted.open(QIODevice::WriteOnly));
    unlisted.write("secret();");
    unlisted.close();
    const quint16 port = quint16(server.pageUrl().port());
    // Replaces the word wherever it occurs, which covers the Host header, the Origin and the
    // absolute address in one go.
    request.replace("PORT", QByteArray::number(port));
    if (status == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Node editor page server: refused ")));
    bool closed = false;
    const QByteArray raw = httpExchange(port, request, TestSupport::kEventWaitMs, &closed);
    QVERIFY(closed);
    // Holds in both directions: silence for status 0, and at least some bytes for the rest.
    QCOMPARE(raw.isEmpty(), status == 0);
    const HttpAnswer answer = parseAnswer(raw);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body, body);
    // Only answers past the request checks carry the security headers.
    QCOMPARE(answer.headers.contains("x-content-type-options"), status == 404);
}

// Pages of other sites make the browser ask for the editor's files and its
// start-up document with the one-time ticket; the browser's fetch metadata
// tells them from the editor's own page and from the address the launcher
// opened, and they get no answer at all.
void tst_NodeEditorPageServer::requestsOfOtherSitesGetNoAnswer_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("metadata"); // site, mode, dest
    QTest::addColumn<int>("status");          // 0: closed without an answer
    // The browser reports site "none" when no page started the request, as with an address opened
    // from outside the browser.
    QTest::newRow("page opened by the launcher") << QByteArray("/") << QByteArray("none navigate document") << 200;
    QTest::newRow("own script") << QByteArray("/app.js") << QByteArray("same-origin no-cors script") << 200;
    QTest::newRow("own start-up fetch") << QByteArray("/node-editor/bootstrap") << QByteArray("same-origin cors empty")
                                        << 200;
    QTest::newRow("start-up document for another site")
        << QByteArray("/node-editor/bootstrap") << QByteArray("cross-site no-cors script") << 0;
    QTest::newRow("script include of another site") << QByteArray("/app.js") << QByteArray("cross-site no-cors script")
                                                    << 0;
    QTest::newRow("style of another site") << QByteArray("/assets/style.css") << QByteArray("cross-site no-cors style")
                                           << 0;
    QTest::newRow("navigation from another site") << QByteArray("/") << QByteArray("cross-site navigate document") << 0;
    QTest::newRow("frame of another site") << QByteArray("/") << QByteArray("cross-site navigate iframe") << 0;
    // Another port on the same host counts as the same site but not as the same origin, so
    // "same-site" has to be refused along with "cross-site".
    QTest::newRow("page on another port of this host")
        << QByteArray("/node-editor/bootstrap") << QByteArray("same-site cors empty") << 0;
    // Site "none" alone is not enough. The destination must be a document too, or the page could
    // be shown inside a frame.
    QTest::newRow("player's address in a frame") << QByteArray("/") << QByteArray("none navigate iframe") << 0;
}

// The Host header is right in each row, so the three metadata headers alone decide between 200 and
// silence.
void tst_NodeEditorPageServer::requestsOfOtherSitesGetNoAnswer()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, metadata);
    QFETCH(int, status);
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    // The column holds site, mode and destination in this order, separated by single blanks; the
    // headers below pick them by position.
    const QList<QByteArray> parts = metadata.split(' ');
    const QByteArray headers = "Sec-Fetch-Site: " + parts.at(0) + "\r\nSec-Fetch-Mode: " + parts.at(1)
        + "\r\nSec-Fetch-Dest: " + parts.at(2) + "\r\n";
    if (status == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Node editor page server: refused GET ")));
    bool closed = false;
    const QByteArray raw = httpExchange(port, getRequest(target, port, "GET", headers), TestSupport::kEventWaitMs, &closed);
    QVERIFY(closed);
    QCOMPARE(parseAnswer(raw).status, status);
    if (status == 0) {
        QVERIFY(raw.isEmpty());
        // Refusing a request ends that one connection and leaves the server up for the editor's
        // own page.
        QVERIFY(server.isRunning());
    }
}

void tst_NodeEditorPageServer::requestSizeLimit()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(TestSupport::kEventWaitMs));
    // The request line and the start of a header that never ends. These 24 bytes and 65512 times
    // the letter a make 65536, and without an empty line the head stays incomplete.
    const QByteArray head = "GET / HTTP/1.1\r\nX-Fill: ";
    socket.write(head + QByteArray(65536 - head.size(), 'a'));
    QVERIFY(socket.waitForBytesWritten(TestSupport::kEventWaitMs));
    // Exactly at the limit the server has read it all and still waits for
    // the rest: it neither answered nor closed.
    QTRY_COMPARE_WITH_TIMEOUT(NodeEditorLocalServerProbe::pageHeadBytesAwaited(server), qsizetype(65536),
                              TestSupport::kEventWaitMs);
    QCOMPARE(NodeEditorLocalServerProbe::openPageConnections(server), 1);
    QCOMPARE(socket.bytesAvailable(), 0);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    // One byte more and the connection ends without a word: a page of
    // another site that makes the browser send so long an address learns
    // nothing, not even that a server is there.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Node editor page server: refused GET / .*request head over the size cap")));
    // Byte 65537. The cap applies to the head as it comes in, so the server does not wait for its
    // end before closing.
    socket.write("a");
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
    // The client side confirms the silence: the connection is closed and no status such as 431 was
    // sent.
    QCOMPARE(socket.readAll(), QByteArray());
}

// Changes files while the server runs. The check at the start has passed by then, so only the
// check made for each request can notice it.
void tst_NodeEditorPageServer::changedFilesAreRefused()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());

    QFile file(folder + QStringLiteral("/app.js"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("console.log('EDITED');\n");
    file.close();
    const HttpAnswer changed = parseAnswer(httpExchange(port, getRequest("/app.js", port)));
    // The answer is 409 and not 404: the file is listed and present, but its content no longer
    // matches the manifest.
    QCOMPARE(changed.status, 409);
    QCOMPARE(changed.body, QStringLiteral("节点编辑器文件完整性校验失败，请更新启动器").toUtf8());

    // A listed file swapped for a link to an outside copy of the same bytes.
    const QString outside = m_dir.filePath(QStringLiteral("outside-style.css"));
    QFile copy(outside);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(defaultFiles().value(QStringLiteral("assets/style.css")));
    copy.close();
    // QFile::link does not overwrite, so the original has to go before the link can take its name.
    QVERIFY(QFile::remove(folder + QStringLiteral("/assets/style.css")));
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/assets/style.css")));
    // The bytes behind the link have the right digest, so a check of the content would let them
    // through; the refusal rests on where the link leads.
    QCOMPARE(parseAnswer(httpExchange(port, getRequest("/assets/style.css", port))).status, 409);

    // The rest of the build is still served and the session keeps running.
    QCOMPARE(parseAnswer(httpExchange(port, getRequest("/", port))).status, 200);
    QVERIFY(server.isRunning());
}

// Stops a session while two clients are connected and starts the next one, to show that no
// connection outlives its session and gets served by the following one.
void tst_NodeEditorPageServer::stopClosesOpenConnections()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());

    // One connection halfway through its request, one that sent nothing yet.
    QTcpSocket socket;
    QTcpSocket idle;
    for (QTcpSocket *client : {&socket, &idle}) {
        client->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client->waitForConnected(TestSupport::kEventWaitMs));
    }
    // Only the request line, without a Host header and the closing empty line, so the server has
    // to keep the connection and wait.
    socket.write("GET /node-editor/bootstrap HTTP/1.1\r\n");
    QVERIFY(socket.waitForBytesWritten(TestSupport::kEventWaitMs));
    // A successful connect on the client side does not mean that the server has taken the
    // connection in yet. Waiting for the count of 2 makes sure that stop finds both.
    QTRY_COMPARE_WITH_TIMEOUT(NodeEditorLocalServerProbe::openPageConnections(server), 2, TestSupport::kEventWaitMs);

    // Both end with the session: the rest of the request finds no one to
    // answer it, with this session's ticket or the next one's.
    server.stop();
    // Checked straight after stop without waiting, so the connections are dropped by the call
    // itself and not at some later turn of the event loop.
    QCOMPARE(NodeEditorLocalServerProbe::openPageConnections(server), 0);
    QVERIFY(server.pageUrl().isEmpty());
    // Completes the request with the proper Host. If the connection had survived, it would now be
    // a valid request for the document with the ticket.
    socket.write("Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    for (QTcpSocket *client : {&socket, &idle})
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
    QCOMPARE(socket.readAll(), QByteArray());

    // The old listener itself is gone.
    server.stop();
    QTcpSocket another;
    another.connectToHost(QHostAddress::LocalHost, port);
    // The second session was stopped as well before this attempt, so it cannot be the one to
    // answer if it was given the same port.
    QVERIFY(!another.waitForConnected(1000));
}

// Keeps a request trickling in and expects the server to end it after a fixed time from the start.
// A timer that began again with each line would never run out here.
void tst_NodeEditorPageServer::headMustArriveInTime()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    LocalHttpLimits limits;
    // Short enough for a quick test, yet long enough for about seven of the lines sent 40 ms
    // apart.
    limits.headTimeoutMs = 300;
    // Set before the start, so the connections of this session are held to the changed limit; the
    // check further down confirms that starting did not put the default back.
    NodeEditorLocalServerProbe::setPageLimits(server, limits);
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(TestSupport::kEventWaitMs));
    QElapsedTimer clock;
    clock.start();
    // A header line every 40 ms: never quiet for long, never done.
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n");
    QTimer drip;
    // The socket is the context object of the connection, so the timer no longer calls into it
    // once it is destroyed.
    connect(&drip, &QTimer::timeout, &socket, [&socket] { socket.write("X-Drip: 1\r\n"); });
    drip.start(40);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
    // Ended by the head's deadline, the one set above, not earlier.
    QVERIFY2(clock.elapsed() >= 250, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(NodeEditorLocalServerProbe::pageLimits(server).headTimeoutMs, 300);
    QCOMPARE(socket.readAll(), QByteArray());
    // The server has dropped the connection from its own count too, so slow requests do not use up
    // places for good.
    QCOMPARE(NodeEditorLocalServerProbe::openPageConnections(server), 0);

    // A head that comes at once is answered as before.
    QCOMPARE(parseAnswer(httpExchange(port, getRequest("/", port))).status, 200);
}

// Opens 200 connections that send nothing and checks that the server keeps the newest ones up to
// its cap, rather than turning newcomers away. A page that wants to load therefore still gets
// through.
void tst_NodeEditorPageServer::idleConnectionsAreCapped()
{
    const QString folder = freshFolder();
    NodeEditorLocalServer server;
    QVERIFY(startWith(server, folder, writeBuild(folder, defaultFiles())));
    const quint16 port = quint16(server.pageUrl().port());
    // Read from the default limits, which this test leaves unchanged, so it follows the number if
    // that is changed. It has to stay below 200 for the second half of the loop to be reached.
    const int cap = LocalHttpLimits().maxConnections;

    // Sockets can be neither copied nor moved, so the vector holds pointers and may grow without
    // touching them. Destroying it closes the remaining connections.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(clients.back()->waitForConnected(TestSupport::kEventWaitMs));
        // Once full, each newcomer pushes out the one idle longest.
        const QDeadlineTimer deadline(TestSupport::kEventWaitMs);
        // Up to the cap, client i must bring the count to i + 1. After that, client cap pushes out
        // client 0, client cap + 1 pushes out client 1, and so on. Waiting in each round keeps the
        // order of arrival definite, and as no client sends anything, that is also the order of
        // idleness.
        while (i < cap ? NodeEditorLocalServerProbe::openPageConnections(server) != i + 1
                       : clients.at(i - cap)->state() != QAbstractSocket::UnconnectedState) {
            QVERIFY(!deadline.hasExpired());
            // Hands control to the event loop for a few milliseconds, since the state of the
            // client sockets changes only while events are handled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Looks at the result from both ends: the server counts as many connections as the cap allows,
    // and the same number of clients still see themselves connected.
    QCOMPARE(NodeEditorLocalServerProbe::openPageConnections(server), cap);
    QCOMPARE(std::count_if(clients.cbegin(), clients.cend(),
                           [](const std::unique_ptr<QTcpSocket> &client) {
                               return client->state() == QAbstractSocket::ConnectedState;
                           }),
             std::ptrdiff_t(cap));
    // The page still loads.
    QCOMPARE(parseAnswer(httpExchange(port, getRequest("/", port))).status, 200);
    // An upper bound and not an exact number, because the request above needed a place of its own
    // and its connection may already be closed again.
    QVERIFY(NodeEditorLocalServerProbe::openPageConnections(server) <= cap);
}

QTEST_GUILESS_MAIN(tst_NodeEditorPageServer)
#include "tst_nodeeditorpageserver.moc"
