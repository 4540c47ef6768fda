// A creator's mod upload against the fake platform server: what is refused
// before anything is sent, the exact multipart request, the platform's answers
// and what follows them, the creator tools' entry point, and an upload whose
// session ended meanwhile.
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "workshoptestsupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// QTest keeps column values by meta-type, so a type of our own has to be declared before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// Longer than the list path by one segment. The tests count requests for each path separately, to
// tell an upload from the list refresh that follows it.
const QString kUploadPath = QStringLiteral("/wp-json/calder/v1/mods/upload");
const QString kListPath = QStringLiteral("/wp-json/calder/v1/mods");

// Both fields hold the raw bytes as received. The headers exclude the line break after the
// delimiter and the blank line before the body, so a test can compare the whole block and notice
// an extra header.
struct FormPart
{
    QByteArray headers;
    QByteArray body;
};

// The parts of a multipart body, in order.
QList<FormPart> formParts(const RecordedRequest &request)
{
    QList<FormPart> parts;
    // The boundary may be quoted or not; the capture leaves the quotes out. Any other content type
    // yields an empty list, which the callers' checks on the number of parts can report.
    static const QRegularExpression boundaryPattern(QStringLiteral("^multipart/form-data; boundary=\"?([^\";]+)\"?$"));
    const QRegularExpressionMatch match = boundaryPattern.match(QString::fromLatin1(request.header("Content-Type")));
    if (!match.hasMatch())
        return parts;
    // In the body, each boundary is preceded by two hyphens that are not in the Content-Type
    // header.
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        // Two hyphens directly after the delimiter mark the end of the body. After a normal
        // delimiter a line break follows instead.
        if (request.body.mid(at, 2) == "--")
            break;
        const qsizetype headersEnd = request.body.indexOf("\r\n\r\n", at);
        // The line break before the next delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's body. If either search fails the body is cut short,
        // and parsing stops with the parts found so far.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headersEnd);
        if (headersEnd < 0 || next < 0)
            break;
        // Take "--X", a line break, "A: b", a blank line, "hi", a line break and "--X--". After
        // the first delimiter at is 3, headersEnd is 9 and next is 15. The headers are 4 bytes
        // from 5, and the body is 15 - 9 - 4 = 2 bytes from 13.
        parts.append({request.body.mid(at + 2, headersEnd - at - 2),
                      request.body.mid(headersEnd + 4, next - headersEnd - 4)});
        // Skips the line break only, so at stands on the delimiter again, as the start of the loop
        // expects.
        at = next + 2;
    }
    return parts;
}

// Names the one condition a row breaks; refused() keeps the others fulfilled, so the expected text
// can come from that condition alone.
enum class Refusal { NotCreator, Folder, WrongSuffix, Missing };

} // namespace

// Has to stand outside the unnamed namespace and after the enum, because the macro specialises a
// Qt template at global scope.
Q_DECLARE_METATYPE(Refusal)

class tst_WorkshopUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refused_data();
    void refused();
    void ignoredSignedOutOrBusy();
    void request_data();
    void request();
    void answer_data();
    void answer();
    void uploadDuringAnUploadIsIgnoredAcrossARefresh();
    void selectedCreatorPackage();
    void answerOfAnEndedSessionIsIgnored();

private:
    // Being signed in and being allowed to upload are separate states. Most tests want both, so a
    // caller must pass false to get a signed-in user who is not a creator.
    void signIn(LauncherController &c, bool creator = true)
    {
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
        LauncherControllerProbe::setWorkshopCanUpload(c, creator);
    }
    // Writes the file anew on each call and returns its full path. The default bytes are not a
    // complete archive, yet the tests upload them, so none of them depends on the package being
    // readable.
    QString file(const QString &name, const QByteArray &data = "PK\x03\x04 mod package")
    {
        const QString path = m_files.filePath(name);
        WorkshopTest::writeFile(path, data);
        return path;
    }
    // Returns at once when the controller is idle already, so it proves something only after a
    // call that made it busy. The wait runs the event loop, which is what lets replies arrive.
    bool waitIdle(LauncherController &c) { return QTest::qWaitFor([&c] { return !c.workshopBusy(); }, TestSupport::kEventWaitMs); }

    QTemporaryDir m_dir;
    // Packages are kept apart from the CA file and the isolated settings. The folder is not
    // emptied between tests, so a file name meant to be missing must not be used by any other
    // test.
    QTemporaryDir m_files;
    FakePlatformServer m_server;
};

// Prepares the connection once for all tests. The server must be listening before its origin goes
// into the environment, and both variables must be set before the first controller is made.
void tst_WorkshopUpload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_files.isValid());
    WorkshopTest::isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

// Scripts and recorded requests are dropped before each row, so counts start at zero. The upload
// path has no answer of its own here; a test that uploads sets one first.
void tst_WorkshopUpload::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})));
}

void tst_WorkshopUpload::refused_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("status");

    QTest::newRow("not a certified creator") << Refusal::NotCreator << "仅认证 Mod 创作者可上传，请先申请创作者";
    // The name ends in .zip, so the suffix alone would pass. The row fails only if the path is
    // also required to be a file.
    QTest::newRow("a folder named like a package") << Refusal::Folder << "请选择有效的 .kstfmod 或 .zip Mod 包";
    QTest::newRow("other suffix") << Refusal::WrongSuffix << "请选择有效的 .kstfmod 或 .zip Mod 包";
    QTest::newRow("no such file") << Refusal::Missing << "请选择有效的 .kstfmod 或 .zip Mod 包";
}

void tst_WorkshopUpload::refused()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, status);

    LauncherController c(nullptr, nullptr, true);
    signIn(c, refusal != Refusal::NotCreator);
    // An existing package with a valid suffix is the starting point. For NotCreator it stays
    // unchanged, so the missing permission is the only thing wrong.
    QString path = file(QStringLiteral("pack.kstfmod"));
    if (refusal == Refusal::Folder) {
        path = m_files.filePath(QStringLiteral("folder.zip"));
        QVERIFY(QDir().mkpath(path));
    } else if (refusal == Refusal::WrongSuffix) {
        path = file(QStringLiteral("pack.rar"));
    } else if (refusal == Refusal::Missing) {
        path = m_files.filePath(QStringLiteral("gone.kstfmod"));
    }

    c.uploadWorkshopMod(QUrl::fromLocalFile(path));
    // Checked right after the call: the refusal is decided locally, before a reply is opened or a
    // request sent.
    QCOMPARE(c.workshopStatus(), status);
    QVERIFY(!c.workshopBusy());
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_server.requestCount(kUploadPath), 0);
}

void tst_WorkshopUpload::ignoredSignedOutOrBusy()
{
    LauncherController c(nullptr, nullptr, true);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    // Without a session the call is ignored silently. This differs from the refusals above, where
    // the user gets a text.
    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("pack.kstfmod"))));
    QCOMPARE(changed.count(), 0);

    signIn(c);
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})).withDelay(200));
    c.refreshWorkshop(QStringLiteral("all"));
    // Drops the signals from signing in and from starting the refresh, so that only those of the
    // upload attempt would be counted.
    changed.clear();
    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("pack.kstfmod"))));
    QCOMPARE(changed.count(), 0);
    QVERIFY(waitIdle(c));
    // Checked once the refresh is over, so it also shows that the ignored upload was not queued to
    // start later.
    QCOMPARE(m_server.requestCount(kUploadPath), 0);
}

void tst_WorkshopUpload::request_data()
{
    QTest::addColumn<QString>("name");
    // The name expected in the request, which may differ from the name on disk. Replaced
    // characters each become one underscore; the rest is kept.
    QTest::addColumn<QByteArray>("formName");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("asText"); // the URL given as text rather than a file URL

    QTest::newRow("package") << "pack.kstfmod" << QByteArray("pack.kstfmod") << QByteArray("application/octet-stream")
                             << false;
    // The suffix is compared without regard to case, but the name is sent as it is.
    QTest::newRow("suffix in capitals") << "PACK.KSTFMOD" << QByteArray("PACK.KSTFMOD")
                                        << QByteArray("application/octet-stream") << false;
    QTest::newRow("legacy archive") << "legacy.zip" << QByteArray("legacy.zip") << QByteArray("application/zip")
                                    << true;
    // A quote would close the quoted filename value early. Both are replaced, so my"mod".kstfmod
    // is sent as my_mod_.kstfmod.
    QTest::newRow("quotes in the name") << "my\"mod\".kstfmod" << QByteArray("my_mod_.kstfmod")
                                        << QByteArray("application/octet-stream") << false;
    // A line break would end the header early and let the name add headers.
    QTest::newRow("line break in the name") << "a\r\nX-Evil: 1.kstfmod" << QByteArray("a__X-Evil: 1.kstfmod")
                                            << QByteArray("application/octet-stream") << false;
    // Every control character goes, not only the line breaks.
    QTest::newRow("tab in the name") << "a\tb.kstfmod" << QByteArray("a_b.kstfmod")
                                     << QByteArray("application/octet-stream") << false;
    QTest::newRow("escape and delete in the name") << "a\x1b\x7f.kstfmod" << QByteArray("a__.kstfmod")
                                                   << QByteArray("application/octet-stream") << false;
    // U+0085 takes two bytes in UTF-8 but gives one underscore, so the replacement has to work on
    // characters and not on encoded bytes.
    QTest::newRow("next-line control in the name") << QString::fromUtf8("a\u0085b.kstfmod") << QByteArray("a_b.kstfmod")
                                                   << QByteArray("application/octet-stream") << false;
    // Characters outside ASCII are sent as plain UTF-8 bytes in the filename, without
    // percent-encoding.
    QTest::newRow("Chinese name") << "变电站.kstfmod" << QByteArray("变电站.kstfmod")
                                  << QByteArray("application/octet-stream") << false;
}

void tst_WorkshopUpload::request()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, formName);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, asText);

    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    // The package is 4 + 300 * 1024 = 307204 bytes long. Comparing all of it with the received
    // part shows that a larger body arrives complete and unchanged.
    const QByteArray data = QByteArray("PK\x03\x04", 4) + QByteArray(300 * 1024, '\x5a');
    // Some rows use quotes and control characters in a real file name, so the test needs a file
    // system that permits them.
    const QString path = file(name, data);
    m_server.setResponse("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"code", 0}}));

    c.uploadWorkshopMod(asText ? QUrl(QStringLiteral("file://") + path) : QUrl::fromLocalFile(path));
    QVERIFY(c.workshopBusy());
    // The status shows the file's own name; the replacements apply only to the name in the form
    // header.
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在上传 %1…").arg(name));
    QVERIFY(waitIdle(c));

    QCOMPARE(m_server.requestCount(kUploadPath), 1);
    const RecordedRequest request = m_server.requests(kUploadPath).first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.query.queryItemValue("launcherUserId"), QStringLiteral("42"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));

    const QList<FormPart> parts = formParts(request);
    // Exactly two parts, in this order: the package and then the pricing type. Checking the number
    // first also keeps at(0) and at(1) within the list.
    QCOMPARE(parts.size(), 2);
    // Header names are case-insensitive; the network stack sends them in lower case.
    QCOMPARE(parts.at(0).headers, "content-disposition: form-data; name=\"package\"; filename=\"" + formName
                                      + "\"\r\ncontent-type: " + contentType);
    QCOMPARE(parts.at(0).body, data);
    // A plain form field: no filename and no content type, which the comparison of the whole
    // header block confirms.
    QCOMPARE(parts.at(1).headers, QByteArray("content-disposition: form-data; name=\"pricingType\""));
    QCOMPARE(parts.at(1).body, QByteArray("free"));
}

void tst_WorkshopUpload::answer_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("status"); // "*": some non-empty error text
    // Only an accepted upload is followed by a reload of the list; after a failure the error text
    // stays on display.
    QTest::addColumn<bool>("refreshed");

    QTest::newRow("accepted with the platform's text")
        << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"message", "已进入审核队列"}}}})
        << "已进入审核队列" << true;
    // Without a message from the platform, a fixed text tells the user that the package awaits
    // approval.
    QTest::newRow("accepted without data") << ScriptedResponse::json(QJsonObject{{"code", 0}})
                                           << "上传成功，等待审核" << true;
    QTest::newRow("accepted with an empty text")
        << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"message", ""}}}})
        << "正在上传 pack.kstfmod…" << true;
    // The answer's own message is used even though the HTTP status is an error, with the spaces
    // around it removed.
    QTest::newRow("too large") << ScriptedResponse::json(QJsonObject{{"code", 413}, {"message", " 文件过大 "}}, 413)
                               << "文件过大" << false;
    // No HTTP error is scripted here, so the code in the JSON decides: anything accepted in these
    // rows has code 0, and 7 counts as a failure.
    QTest::newRow("refused without text") << ScriptedResponse::json(QJsonObject{{"code", 7}}) << "*" << false;
    QTest::newRow("not JSON") << ScriptedResponse::text("<html>proxy</html>", 502) << "*" << false;
}

void tst_WorkshopUpload::answer()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    QFETCH(bool, refreshed);

    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    m_server.setResponse("POST", kUploadPath, response);
    QStringList statuses;
    // An accepted upload's text is soon replaced by the list's texts, so each one is recorded at
    // its signal.
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses.append(c.workshopStatus()); });

    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("pack.kstfmod"))));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopProgress(), 0);
    if (refreshed) {
        // The upload's own text comes right before the list's.
        const qsizetype loading = statuses.indexOf(QStringLiteral("正在加载创意工坊…"));
        // indexOf gives -1 when the text never came. Zero is excluded too, because the next check
        // reads the entry before it.
        QVERIFY2(loading > 0, qPrintable(statuses.join(" | ")));
        QCOMPARE(statuses.at(loading - 1), status);
        QCOMPARE(m_server.requestCount(kListPath), 1);
        QCOMPARE(c.workshopStatus(), QStringLiteral("共 0 项 · 已安装 0 个"));
    } else {
        // The exact wording is left open for these rows. It only has to be a real result, so
        // neither empty nor the progress text left from the start.
        if (status == QLatin1String("*"))
            QVERIFY(!c.workshopStatus().isEmpty() && !c.workshopStatus().startsWith(QStringLiteral("正在上传")));
        else
            QCOMPARE(c.workshopStatus(), status);
        // The failed upload is over, but a refresh started by mistake could still be on its way.
        // Waiting for the replies makes the zero count below meaningful.
        QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
        QCOMPARE(m_server.requestCount(kListPath), 0);
    }
}

// The window reloads the list whenever the workshop page shows: the upload on
// its way keeps its status and its mark, and a second upload meanwhile is
// ignored, as it is while nothing came between.
void tst_WorkshopUpload::uploadDuringAnUploadIsIgnoredAcrossARefresh()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    // The answer is held until releaseHeld(), so the upload stays open for as long as the test
    // needs, without depending on a delay.
    m_server.setResponse("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"code", 0}}).withHold());
    m_server.setResponse("GET", kListPath,
                         ScriptedResponse::json(WorkshopTest::catalogueReply({QJsonObject{{"id", 5}, {"displayName", "Lamp"}}})));

    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("a.kstfmod"))));
    // One held reply means the upload has reached the server. Refreshing earlier would not test
    // the overlap reliably.
    QVERIFY(QTest::qWaitFor([this] { return m_server.heldReplies() == 1; }, 60000));
    c.refreshWorkshop(QStringLiteral("all"));
    // The single item proves that the refresh completed and its result was used, while the checks
    // after it show that the upload is still marked as running.
    QVERIFY(QTest::qWaitFor([&c] { return c.workshopItems().size() == 1; }, 60000));
    QVERIFY(c.workshopBusy());
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在上传 a.kstfmod…"));

    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("b.kstfmod"))));
    QCOMPARE(changed.count(), 0);
    // Exactly one answer was waiting, the one for a.kstfmod. The text recording is connected
    // afterwards and still misses nothing, since the controller handles the answer only when the
    // event loop runs again.
    QCOMPARE(m_server.releaseHeld(), 1);

    QStringList statuses;
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses.append(c.workshopStatus()); });
    // The earlier refresh already counts, so the reload after the upload is recognised by one
    // request more than now.
    const int listRequests = m_server.requestCount(kListPath);
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kListPath) == listRequests + 1 && !c.workshopBusy(); },
                            TestSupport::kEventWaitMs));
    QVERIFY2(statuses.contains(QStringLiteral("上传成功，等待审核")), qPrintable(statuses.join(" | ")));
    // The status has moved on to the list's text by now, while the outcome still holds the result
    // of the upload.
    QCOMPARE(c.workshopOutcome(), QStringLiteral("上传成功，等待审核"));
    QCOMPARE(m_server.releaseHeld(), 0);
    const QList<RecordedRequest> uploads = m_server.requests(kUploadPath);
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads.first().body.contains("filename=\"a.kstfmod\""));
}

void tst_WorkshopUpload::selectedCreatorPackage()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);

    // Nothing selected: only the creator tools' line changes.
    c.uploadSelectedCreatorPackage();
    QCOMPARE(c.creatorStudioStatus(), QStringLiteral("请先选择并通过检查的正式发布内容"));
    QVERIFY(c.workshopStatus().isEmpty());
    QCOMPARE(changed.count(), 1);
    // Being marked as ready is not enough: with an empty path the package is still treated as not
    // selected, and the second signal shows that the call was answered.
    LauncherControllerProbe::setCreatorPackage(c, true, QString());
    c.uploadSelectedCreatorPackage();
    QCOMPARE(changed.count(), 2);

    // A ready package while the workshop is busy: nothing at all.
    LauncherControllerProbe::setCreatorPackage(c, true, file(QStringLiteral("formal.kstfmod")));
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})).withDelay(200));
    c.refreshWorkshop(QStringLiteral("all"));
    changed.clear();
    c.uploadSelectedCreatorPackage();
    QCOMPARE(changed.count(), 0);
    QVERIFY(waitIdle(c));

    m_server.setResponse("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"code", 0}}));
    // The same package that was ignored while busy is accepted now, with no need to select it
    // again. From here it takes the normal upload path, including the status text.
    c.uploadSelectedCreatorPackage();
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在上传 formal.kstfmod…"));
    // Both conditions are needed: the request must have arrived, and the upload with its list
    // refresh must be over.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kUploadPath) == 1 && !c.workshopBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY(formParts(m_server.requests(kUploadPath).first()).first().headers.contains("filename=\"formal.kstfmod\""));
}

void tst_WorkshopUpload::answerOfAnEndedSessionIsIgnored()
{
    LauncherController c(nullptr, nullptr, true);
    signIn(c);
    m_server.setResponse("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"code", 0}}).withDelay(300));
    c.uploadWorkshopMod(QUrl::fromLocalFile(file(QStringLiteral("pack.kstfmod"))));
    // The session must end after the request has arrived and before its answer, which the delay of
    // 300 ms holds back.
    QVERIFY(m_server.waitForRequests(1));
    LauncherControllerProbe::endSession(c);
    // Ending the session frees the workshop at once, without waiting for the answer that is still
    // outstanding.
    QVERIFY(!c.workshopBusy());

    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    // First the server has to have sent its answer, then the controller has to be done with its
    // replies. Without both waits, the absence of signals could just mean that nothing had arrived
    // yet.
    QVERIFY(QTest::qWaitFor([this] { return m_server.pendingReplies() == 0; }, TestSupport::kEventWaitMs));
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(changed.count(), 0);
    // The late answer changes nothing: the text from the start of the upload remains and no list
    // refresh follows.
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在上传 pack.kstfmod…"));
    QCOMPARE(m_server.requestCount(kListPath), 0);
}

// Supplies main() with the application object whose event loop the network replies and the waits
// rely on.
QTEST_MAIN(tst_WorkshopUpload)
#include "tst_workshopupload.moc"
