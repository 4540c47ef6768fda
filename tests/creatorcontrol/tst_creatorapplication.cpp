// The creator application: applying a creator status (owner, policy, images
// kept or replaced), the form check, the portfolio image check, the upload as
// one multipart part, the submission and its reply, and a reset dropping a
// reply in flight.
#include "services/creatorapplicationservice.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the tables for failed uploads and repeated submissions keep scripted replies in their
// columns.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kApplyPath = QStringLiteral("/wp-json/calder/v1/mods/creator/apply");
const QString kPortfolioPath = QStringLiteral("/wp-json/calder/v1/mods/creator/portfolio");

// The conditions the platform sends with a status. formCheck depends on its contents: "blender" is
// listed, "maya" is not, and the terms version is "terms-3".
QJsonObject policy()
{
    return QJsonObject{{"termsVersion", "terms-3"},
                       {"termsText", "规则"},
                       {"modelingSoftware", QJsonArray{QJsonObject{{"value", "blender"}, {"label", "Blender"}},
                                                       QJsonObject{{"value", "3dsmax"}, {"label", "3ds Max"}}}},
                       {"programmingLanguages", QJsonArray{QJsonObject{{"value", "csharp"}, {"label", "C#"}}}}};
}

// An image as the form check sees it: an id and an https URL. Rows change the id to get duplicates
// or an invalid value.
QVariantMap image(qint64 id, const QString &url = QStringLiteral("https://cdn.example.invalid/a.png"))
{
    return QVariantMap{{"id", id}, {"url", url}};
}

// A form that passes against policy(). The blanks around the pen name and the message are
// deliberate: the submit test expects them trimmed.
QVariantMap goodFields()
{
    return QVariantMap{{"penName", "  造物者  "},
                       {"message", "  我会建模和写脚本，做过变电站模型。  "},
                       {"hasModelingSkills", true},
                       {"modelingSoftware", QVariantList{"blender"}},
                       {"hasProgrammingSkills", false},
                       {"programmingLanguages", QVariantList{}},
                       {"termsAccepted", true},
                       {"termsVersion", "terms-3"}};
}

// Encodes a plain picture in memory with Qt's own writer, so the content is a true image of the
// named format.
QByteArray encodedImage(int width, int height, const char *format)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(picture);
    return bytes;
}

// The CRC-32 that PNG uses, worked out bit by bit: start with all ones, shift right with the
// reflected polynomial, and invert at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise extend to
        // 0xffffff89 and change the upper bits of the sum.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims the given size (with a correct header CRC);
// enough for the size check, which reads no pixels.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // Starts from a valid 1 x 1 PNG, in which the IHDR chunk follows the 8-byte signature: length
    // at 8, type at 12, width at 16, height at 20 and the CRC at 29.
    QByteArray png = encodedImage(1, 1, "png");
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian. For a width of 4096 (0x1000) the four bytes become 00 00 10
        // 00.
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xff);
    }
    // The chunk CRC covers the 4 type bytes and the 13 data bytes, 17 in all, but not the length.
    // It must be taken after the new size is in place.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

// Returns the full path. The file is closed when the function ends, so the content is on disk
// before the caller uses it, and an existing file of that name is replaced.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

// A successful upload reply. The additional "w" field lets a test see that the service keeps
// fields beyond id and url.
ScriptedResponse imageReply(qint64 id, const QString &url = QStringLiteral("https://cdn.example.invalid/p.png"))
{
    return ScriptedResponse::json(
        QJsonObject{{"code", 0}, {"data", QJsonObject{{"image", QJsonObject{{"id", id}, {"url", url}, {"w", 10}}}}}});
}

} // namespace

// Most tests create a service of their own, bind it to the fake server with a creator status, and
// then upload, submit or reset. The form and image checks are static and need neither service nor
// server.
class tst_CreatorApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void applyingAStatus();
    void imagesKeptOrReplaced();
    void formCheck_data();
    void formCheck();
    void imageCheck_data();
    void imageCheck();
    void uploadSendsOnePart_data();
    void uploadSendsOnePart();
    void uploadFailures_data();
    void uploadFailures();
    void submitSendsTheFormAndGoesPending();
    void failedSubmitKeepsTheForm();
    void resetDropsAReplyInFlight();
    void submitKeyFollowsTheForm_data();
    void submitKeyFollowsTheForm();
    void removeImage();

private:
    // Gives the service an owner, its two requests, a policy and an application. Calling it again
    // with another status or image list plays a later status refresh for the same owner.
    void bind(CreatorApplicationService &service, const QString &status = QStringLiteral("none"),
              const QJsonArray &images = {});

    // Shared by all tests, which therefore write files under different names.
    QTemporaryDir m_dir;
    FakePlatformServer m_server;
};

void tst_CreatorApplication::initTestCase()
{
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
}

void tst_CreatorApplication::init()
{
    // Request counts and lists are compared exactly, so nothing may carry over from an earlier
    // test or row.
    m_server.resetForTest();
}

void tst_CreatorApplication::bind(CreatorApplicationService &service, const QString &status, const QJsonArray &images)
{
    QNetworkRequest apply(m_server.url(kApplyPath + "?launcherUserId=42"));
    QNetworkRequest portfolio(m_server.url(kPortfolioPath + "?launcherUserId=42"));
    // The fake server speaks TLS, so each request needs the client settings that accept its
    // certificate.
    apply.setSslConfiguration(m_server.clientSslConfiguration());
    portfolio.setSslConfiguration(m_server.clientSslConfiguration());
    apply.setRawHeader("Authorization", "Bearer tok-1");
    portfolio.setRawHeader("Authorization", "Bearer tok-1");
    const QJsonObject data{{"status", status},
                           {"applicationPolicy", policy()},
                           {"application", QJsonObject{{"penName", "旧笔名"}, {"portfolioImages", images}}}};
    // The first argument identifies the owner by user and token. The same value again keeps local
    // changes such as uploaded images; a different one resets the service.
    service.applyCreatorStatus("42:tok-1", apply, portfolio, data, "显示名");
}

void tst_CreatorApplication::applyingAStatus()
{
    CreatorApplicationService service;
    QVERIFY(!service.ready());
    QSignalSpy changed(&service, &CreatorApplicationService::changed);
    bind(service, "rejected");
    // A new owner resets first, which is announced too.
    QCOMPARE(changed.count(), 2);
    // A rejected applicant can edit and send the form again, so the service is ready and editable.
    QVERIFY(service.ready());
    QVERIFY(service.editable());
    QCOMPARE(service.application().value("penName").toString(), QStringLiteral("旧笔名"));

    // These statuses keep the policy and stay ready, but the form is locked: an application is
    // under way or already decided.
    for (const char *status : {"pending", "approved", "revoked"}) {
        bind(service, status);
        QVERIFY(service.ready());
        QVERIFY(!service.editable());
    }

    // No pen name: the display name; no policy: not ready, with a message.
    service.applyCreatorStatus("42:tok-1", {}, {}, QJsonObject{{"application", QJsonObject{{"penName", ""}}}}, "显示名");
    // The reply has no status field, which reads as "none".
    QCOMPARE(service.status(), QStringLiteral("none"));
    QCOMPARE(service.application().value("penName").toString(), QStringLiteral("显示名"));
    // Ready depends on the policy in the latest reply; the one received earlier for the same owner
    // does not count.
    QVERIFY(!service.ready());
    QCOMPARE(service.message(), QStringLiteral("平台尚未提供申请条件，请刷新或更新平台服务后重试"));
}

void tst_CreatorApplication::imagesKeptOrReplaced()
{
    CreatorApplicationService service;
    bind(service, "none", QJsonArray{QJsonObject{{"id", 1}, {"url", "https://cdn.example.invalid/old.png"}}});
    QCOMPARE(service.images().size(), 1);

    // An image uploaded since then stays; the known one is refreshed.
    m_server.setResponse("POST", kPortfolioPath, imageReply(2));
    service.uploadImage(QUrl::fromLocalFile(writeFile(m_dir, "a.png", encodedImage(20, 20, "png"))));
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(service.images().size(), 2);
    // The same owner and the same status, as in an ordinary refresh. Image 1 has a new URL, image
    // 9 is unknown locally, and the uploaded image 2 is missing from the list.
    bind(service, "none", QJsonArray{QJsonObject{{"id", 1}, {"url", "https://cdn.example.invalid/new.png"}},
                                     QJsonObject{{"id", 9}, {"url", "https://cdn.example.invalid/x.png"}}});
    // Still two: image 1 is updated in place, image 2 is kept, and image 9 is not added to a form
    // being edited.
    QCOMPARE(service.images().size(), 2);
    QCOMPARE(service.images().at(0).toMap().value("url").toString(), QStringLiteral("https://cdn.example.invalid/new.png"));
    QCOMPARE(service.images().at(1).toMap().value("id").toInt(), 2);

    // A changed status takes the server's list.
    bind(service, "pending", QJsonArray{QJsonObject{{"id", 9}, {"url", "https://cdn.example.invalid/x.png"}}});
    // The uploaded image 2 is gone, because the move from "none" to "pending" replaces the local
    // list completely.
    QCOMPARE(service.images().size(), 1);
    QCOMPARE(service.images().at(0).toMap().value("id").toInt(), 9);

    // Another owner resets everything first.
    service.applyCreatorStatus("77:tok-2", {}, {}, QJsonObject{{"status", "pending"}, {"applicationPolicy", policy()}}, "");
    // This reply names no images, and those of the first owner must not show through.
    QVERIFY(service.images().isEmpty());
}

void tst_CreatorApplication::formCheck_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QVariantList>("images");
    QTest::addColumn<QString>("problem");

    // One valid image for the rows that test something else, so the image rule does not hide their
    // result.
    const QVariantList one{image(1)};
    // An empty text means the form is accepted; otherwise the result is the message for the user.
    QTest::newRow("valid") << QVariantMap{} << one << "";
    QTest::newRow("pen name of 121") << QVariantMap{{"penName", QString(121, 'n')}} << one << "创作者名称最多 120 字";
    // 12 characters with the two blanks and 10 without them, so it passes just at the lower limit
    // after trimming.
    QTest::newRow("description of 10") << QVariantMap{{"message", " 0123456789 "}} << one << "";
    QTest::newRow("description of 9") << QVariantMap{{"message", "012345678"}} << one
                                      << "请填写 10 至 2000 字的技能与作品说明";
    // The skill answers have to be real booleans; the text "false" counts as not answered.
    QTest::newRow("skills as text") << QVariantMap{{"hasProgrammingSkills", "false"}} << one
                                    << "请选择是否具备建模和编程能力";
    QTest::newRow("modelling without software") << QVariantMap{{"modelingSoftware", QVariantList{}}} << one
                                                << "请选择至少一种会使用的建模软件";
    // Accepted: unlike modelling, the programming skill does not require a choice from its list.
    QTest::newRow("programming without languages")
        << QVariantMap{{"hasProgrammingSkills", true}, {"programmingLanguages", QVariantList{}}} << one << "";
    // "maya" is not in policy(), as when the platform withdraws an option while the form is open.
    QTest::newRow("option no longer listed") << QVariantMap{{"modelingSoftware", QVariantList{"maya"}}} << one
                                             << "技能选项已更新，请重新打开申请表";
    // A repeated option is refused with the same message, although "blender" itself is listed.
    QTest::newRow("option twice") << QVariantMap{{"modelingSoftware", QVariantList{"blender", "blender"}}} << one
                                  << "技能选项已更新，请重新打开申请表";
    QTest::newRow("no image") << QVariantMap{} << QVariantList{} << "请上传 1 至 3 张作品图片";
    QTest::newRow("four images") << QVariantMap{} << QVariantList{image(1), image(2), image(3), image(4)}
                                 << "请上传 1 至 3 张作品图片";
    // Two images are within the allowed count, so it is the repeated id that fails.
    QTest::newRow("same image twice") << QVariantMap{} << QVariantList{image(1), image(1)}
                                      << "作品图片无效，请移除后重新上传";
    // An id of 0 names no stored image.
    QTest::newRow("image id 0") << QVariantMap{} << QVariantList{image(0)} << "作品图片无效，请移除后重新上传";
    QTest::newRow("terms not accepted") << QVariantMap{{"termsAccepted", false}} << one
                                        << "请阅读并明确同意当前创作与金币收益规则";
    // Accepting is not enough: the version accepted must be the policy's "terms-3", so consent to
    // older terms does not carry over.
    QTest::newRow("other terms version") << QVariantMap{{"termsVersion", "terms-2"}} << one
                                         << "请阅读并明确同意当前创作与金币收益规则";
}

void tst_CreatorApplication::formCheck()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QVariantList, images);
    QFETCH(QString, problem);
    // Each row overlays its changes on a valid form, so a message can come from the changed field
    // alone.
    QVariantMap fields = goodFields();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        fields.insert(it.key(), it.value());
    QCOMPARE(CreatorApplicationService::validateApplicationFields(fields, policy().toVariantMap(), images), problem);
}

void tst_CreatorApplication::imageCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("problem");

    const QString sizeText = QStringLiteral("请选择不超过 5 MiB 的本地作品图片");
    // 5242880 is 5 MiB, 5 x 1024 x 1024 bytes.
    QTest::newRow("png") << encodedImage(40, 30, "png") << qint64(5242880) << "";
    QTest::newRow("jpeg") << encodedImage(40, 30, "jpeg") << qint64(5242880) << "";
    // 4096 x 3906 is 15,998,976 pixels, just within 16,000,000. One more line gives 16,003,072 and
    // fails, although both sides are allowed.
    QTest::newRow("4096 x 3906") << pngHeader(4096, 3906) << qint64(5242880) << "";
    QTest::newRow("4096 x 3907") << pngHeader(4096, 3907) << qint64(5242880)
                                 << "作品图片每边不能超过 4096 像素，总像素不能超过 1600 万";
    // At 40,970 pixels the area is far below the limit, so the side length alone causes the
    // refusal.
    QTest::newRow("side of 4097") << pngHeader(4097, 10) << qint64(5242880)
                                  << "作品图片每边不能超过 4096 像素，总像素不能超过 1600 万";
    QTest::newRow("text file") << QByteArray("not an image at all") << qint64(5242880) << "作品图片只支持 PNG、JPEG 或 WebP";
    // An empty file gets the size message, not the one about formats.
    QTest::newRow("empty file") << QByteArray() << qint64(5242880) << sizeText;
    QTest::newRow("policy limit lower") << encodedImage(40, 30, "png") << qint64(10) << sizeText;
    // A limit of 0 allows nothing; it does not mean unlimited.
    QTest::newRow("policy limit of 0") << encodedImage(40, 30, "png") << qint64(0) << sizeText;
    // The platform's limit can lower the 5 MiB bound but not raise it. The bytes are no image
    // either, so the size message also shows that size is checked before format.
    QTest::newRow("6 MiB under a 10 MiB policy") << QByteArray(6 * 1024 * 1024, 'x') << qint64(10485760) << sizeText;
}

void tst_CreatorApplication::imageCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(QString, problem);
    // The row name is part of the file name, so each row checks a file of its own.
    const QString path = writeFile(m_dir, QString("check-%1").arg(QTest::currentDataTag()), bytes);
    QCOMPARE(CreatorApplicationService::checkPortfolioImage(path, limit), problem);
}

void tst_CreatorApplication::uploadSendsOnePart_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("png") << QByteArray("png") << QByteArray("png") << QByteArray("image/png");
    // The part's extension is "jpg" while Qt's format name and the content type say "jpeg".
    QTest::newRow("jpeg") << QByteArray("jpeg") << QByteArray("jpg") << QByteArray("image/jpeg");
}

void tst_CreatorApplication::uploadSendsOnePart()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, contentType);

    CreatorApplicationService service;
    bind(service);
    const QByteArray bytes = encodedImage(30, 30, format.constData());
    // The name says nothing: the content decides.
    const QString path = writeFile(m_dir, "upload-" + QString::fromLatin1(format) + ".bin", bytes);
    m_server.setResponse("POST", kPortfolioPath, imageReply(5));
    service.uploadImage(QUrl::fromLocalFile(path));
    // Busy and the progress text are set inside uploadImage, before the event loop runs.
    QVERIFY(service.busy());
    QCOMPARE(service.message(), QStringLiteral("正在上传作品图片…"));
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(service.message(), QStringLiteral("作品图片已上传（1/3）"));
    QCOMPARE(service.images().size(), 1);
    // The service keeps the whole image object from the reply, so a field it does not need itself
    // survives.
    QCOMPARE(service.images().first().toMap().value("w").toInt(), 10);

    const RecordedRequest request = m_server.lastRequest();
    QVERIFY(request.header("content-type").startsWith("multipart/form-data"));
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(request.header("idempotency-key").size(), 36);
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    // The sent name is made from the detected format. The local ".bin" name does not reach the
    // platform.
    QVERIFY(request.body.contains("name=\"image\"; filename=\"portfolio." + extension + "\""));
    // Header names are case-insensitive, so the body is lowered before the search.
    QVERIFY(request.body.toLower().contains("content-type: " + contentType));
    // The file goes out byte for byte and is not encoded again.
    QVERIFY(request.body.contains(bytes));
}

void tst_CreatorApplication::uploadFailures_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<QString>("message");
    // The reply reports success, but an image URL without https is refused and nothing is added.
    QTest::newRow("plain http url") << imageReply(5, "http://cdn.example.invalid/p.png") << "作品图片上传失败，请重试";
    QTest::newRow("id 0") << imageReply(0) << "作品图片上传失败，请重试";
    // With a code other than 0 the platform's own message is shown; the general text is for
    // failures that bring none.
    QTest::newRow("platform message")
        << ScriptedResponse::json(QJsonObject{{"code", 4}, {"message", "图片审核未通过"}}) << "图片审核未通过";
    QTest::newRow("HTTP 500") << ScriptedResponse::status(500) << "作品图片上传失败，请重试";
    QTest::newRow("reply over 256 KiB")
        << ScriptedResponse::bytes(QByteArray(300000, ' ') + QJsonDocument(QJsonObject{{"code", 0}}).toJson(),
                                   "application/json")
        << "作品图片上传失败，请重试";
}

void tst_CreatorApplication::uploadFailures()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(QString, message);
    CreatorApplicationService service;
    bind(service);
    m_server.setResponse("POST", kPortfolioPath, reply);
    service.uploadImage(QUrl::fromLocalFile(writeFile(m_dir, "f.png", encodedImage(20, 20, "png"))));
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(service.message(), message);
    // A failed upload leaves no half-known image behind that could later be submitted.
    QVERIFY(service.images().isEmpty());
}

void tst_CreatorApplication::submitSendsTheFormAndGoesPending()
{
    CreatorApplicationService service;
    // "rejected" is an editable status, so this is also the path of a renewed application.
    bind(service, "rejected", QJsonArray{QJsonObject{{"id", 3}, {"url", "https://cdn.example.invalid/3.png"}},
                                         QJsonObject{{"id", 8}, {"url", "https://cdn.example.invalid/8.png"}}});
    m_server.setResponse("POST", kApplyPath,
                         ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"message", "已收到"}}}}));
    // Records the status at the moment of each signal, which a plain signal count could not show.
    QStringList statusesAtSignals;
    connect(&service, &CreatorApplicationService::changed, this, [&] { statusesAtSignals.append("changed:" + service.status()); });
    connect(&service, &CreatorApplicationService::submitted, this,
            [&] { statusesAtSignals.append("submitted:" + service.status()); });
    service.submit(goodFields());
    QVERIFY(service.busy());
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, TestSupport::kEventWaitMs));
    // Looks at the last two entries only, since the start of the submission may announce changes
    // as well. Listeners of both signals must already see "pending".
    QCOMPARE(statusesAtSignals.mid(statusesAtSignals.size() - 2),
             (QStringList{"changed:pending", "submitted:pending"}));
    QCOMPARE(service.message(), QStringLiteral("已收到"));
    QVERIFY(!service.editable());

    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(request.header("idempotency-key").size(), 36);
    const QJsonObject body = request.jsonBody();
    // The blanks of goodFields() are gone from both texts in the sent body.
    QCOMPARE(body.value("penName").toString(), QStringLiteral("造物者"));
    QCOMPARE(body.value("message").toString(), QStringLiteral("我会建模和写脚本，做过变电站模型。"));
    // The images come from the service, not from the form, and are sent as ids in their listed
    // order.
    QCOMPARE(body.value("portfolioImageIds").toArray(), (QJsonArray{3, 8}));
    QCOMPARE(body.value("termsVersion").toString(), QStringLiteral("terms-3"));
    // The local application takes over the submitted images, so the locked form can still show
    // them.
    QCOMPARE(service.application().value("portfolioImages").toList().size(), 2);

    // Not editable any more: a second submission sends nothing.
    service.submit(goodFields());
    QCOMPARE(m_server.requestCount(kApplyPath), 1);
}

void tst_CreatorApplication::failedSubmitKeepsTheForm()
{
    CreatorApplicationService service;
    bind(service, "none", QJsonArray{QJsonObject{{"id", 3}, {"url", "https://cdn.example.invalid/3.png"}}});
    m_server.setResponse("POST", kApplyPath, ScriptedResponse::status(502));
    QSignalSpy submitted(&service, &CreatorApplicationService::submitted);
    service.submit(goodFields());
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(service.message(), QStringLiteral("申请提交失败，请重试"));
    // Status and images stay as they were, so the user can send again without uploading anew.
    QCOMPARE(service.status(), QStringLiteral("none"));
    QCOMPARE(service.images().size(), 1);
    QCOMPARE(submitted.count(), 0);

    // A refused form sends nothing.
    QVariantMap fields = goodFields();
    fields.insert("termsAccepted", false);
    service.submit(fields);
    QCOMPARE(service.message(), QStringLiteral("请阅读并明确同意当前创作与金币收益规则"));
    // Still the one request from the failed attempt: the form check runs before anything is sent.
    QCOMPARE(m_server.requestCount(kApplyPath), 1);
}

void tst_CreatorApplication::resetDropsAReplyInFlight()
{
    CreatorApplicationService service;
    bind(service, "none", QJsonArray{QJsonObject{{"id", 3}, {"url", "https://cdn.example.invalid/3.png"}}});
    m_server.setResponse("POST", kApplyPath, ScriptedResponse::json(QJsonObject{{"code", 0}}).withDelay(300));
    QSignalSpy submitted(&service, &CreatorApplicationService::submitted);
    service.submit(goodFields());
    // Waits until the server has the request. Otherwise the reset could come before sending and no
    // reply would be in flight at all.
    QVERIFY(m_server.waitForRequests(1));
    service.reset();
    // The reset frees the service at once and does not wait for the old request to end.
    QVERIFY(!service.busy());
    // 600 ms is twice the reply delay, so the reply would have been handled by now if it were
    // still listened to.
    QTest::qWait(600);
    QCOMPARE(submitted.count(), 0);
    // A late success would have set "pending" here and emitted submitted.
    QVERIFY(service.status().isEmpty());
    QVERIFY(service.message().isEmpty());
}

void tst_CreatorApplication::submitKeyFollowsTheForm_data()
{
    QTest::addColumn<ScriptedResponse>("firstReply");
    QTest::addColumn<bool>("sameForm");
    QTest::addColumn<bool>("sameKey");

    // The connection closes before any byte of the answer, so the sender cannot tell whether the
    // application was stored.
    const ScriptedResponse cut = ScriptedResponse::json(QJsonObject{{"code", 0}}).withAbortAfter(0);
    // No answer: the platform may hold the application already.
    QTest::newRow("connection cut, same form") << cut << true << true;
    // An HTML page from a gateway says nothing about the application either, so it counts as no
    // answer.
    QTest::newRow("gateway page, same form") << ScriptedResponse::htmlErrorPage(502) << true << true;
    // The key stands for one particular form. With other content it must change, or the platform
    // could take the new form for a repeat of the old one.
    QTest::newRow("connection cut, form changed") << cut << false << false;
    // An answer settles it: what follows is a new application.
    QTest::newRow("refused") << ScriptedResponse::json(QJsonObject{{"code", 4}, {"message", "说明过短"}}) << true
                             << false;
}

void tst_CreatorApplication::submitKeyFollowsTheForm()
{
    QFETCH(ScriptedResponse, firstReply);
    QFETCH(bool, sameForm);
    QFETCH(bool, sameKey);

    CreatorApplicationService service;
    bind(service, "none", QJsonArray{QJsonObject{{"id", 3}, {"url", "https://cdn.example.invalid/3.png"}}});
    // Two replies in order: the row's own for the first attempt, then a refusal whose text shows
    // that the second attempt was answered.
    m_server.enqueueResponse("POST", kApplyPath, firstReply);
    m_server.enqueueResponse("POST", kApplyPath, ScriptedResponse::json(QJsonObject{{"code", 4}, {"message", "稍后"}}));
    service.submit(goodFields());
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, 60000));
    // Built anew, so equal keys must come from equal content and not from the same object being
    // passed twice.
    QVariantMap fields = goodFields();
    if (!sameForm)
        fields.insert("penName", QStringLiteral("另一个名字"));
    service.submit(fields);
    QVERIFY(QTest::qWaitFor([&] { return !service.busy(); }, 60000));
    QCOMPARE(service.message(), QStringLiteral("稍后"));

    const QList<RecordedRequest> sent = m_server.requests(kApplyPath);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.first().header("idempotency-key").size(), 36);
    // Compares the two sent keys with what the row expects, so both reuse and renewal are covered
    // by one line.
    QCOMPARE(sent.last().header("idempotency-key") == sent.first().header("idempotency-key"), sameKey);
}

void tst_CreatorApplication::removeImage()
{
    CreatorApplicationService service;
    bind(service, "none", QJsonArray{QJsonObject{{"id", 3}, {"url", "https://a.invalid/3"}},
                                     QJsonObject{{"id", 4}, {"url", "https://a.invalid/4"}}});
    QSignalSpy changed(&service, &CreatorApplicationService::changed);
    // With two images the valid positions are 0 and 1; position 2 is ignored and not announced.
    service.removeImage(2);
    QCOMPARE(changed.count(), 0);
    // The argument is a position in the list, not an image id: 0 removes the image with id 3.
    service.removeImage(0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(service.images().size(), 1);
    QCOMPARE(service.images().first().toMap().value("id").toInt(), 4);
    // Removal is local and sends no request.
    QVERIFY(m_server.requests().isEmpty());

    // Three images already: the fourth upload is refused before sending.
    bind(service, "rejected", QJsonArray{QJsonObject{{"id", 1}, {"url", "https://a.invalid/1"}},
                                         QJsonObject{{"id", 2}, {"url", "https://a.invalid/2"}},
                                         QJsonObject{{"id", 5}, {"url", "https://a.invalid/5"}}});
    service.uploadImage(QUrl::fromLocalFile(writeFile(m_dir, "g.png", encodedImage(20, 20, "png"))));
    QCOMPARE(service.message(), QStringLiteral("最多上传 3 张作品图片，请先移除一张"));
    // Makes room again, so the next refusal is about the address and not about the number of
    // images.
    service.removeImage(0);
    // An image on a web server is refused: uploads take local files, and the address is not
    // fetched.
    service.uploadImage(QUrl(QStringLiteral("https://example.invalid/x.png")));
    QCOMPARE(service.message(), QStringLiteral("请选择本地作品图片"));
    // None of the refused uploads or removals in this test reached the server.
    QVERIFY(m_server.requests().isEmpty());
}

QTEST_MAIN(tst_CreatorApplication)
#include "tst_creatorapplication.moc"
