#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Answer
{
    int status = 0;
    QByteArray contentType;
    QJsonObject json;
};

Answer post(const QUrl &url, const QByteArray &body, const QByteArray &verb = "POST")
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = verb == "GET" ? nam.get(request) : nam.sendCustomRequest(request, verb, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(20000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.json = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return answer;
}

} // namespace

// The server in process, as a route group sees it.
class TestDevPlatformRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void indexAndUnknownRoutes();
    void routeHelpersParseAndAnswer();

private:
    std::unique_ptr<DevPlatform> m_platform;
};

void TestDevPlatformRoutes::initTestCase()
{
    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    m_platform = std::make_unique<DevPlatform>(std::move(seed), QString());
    // A route as a later group would add it: echoes the parsed body.
    m_platform->http().route(QStringLiteral("/wp-json/test/echo"), QHttpServerRequest::Method::Post,
                             [](const QHttpServerRequest &request) {
                                 const auto body = DevPlatform::jsonBody(request);
                                 if (!body)
                                     return DevPlatform::error(QStringLiteral("rest_invalid_json"),
                                                               QStringLiteral("Body is not a JSON object."),
                                                               QHttpServerResponse::StatusCode::BadRequest);
                                 return DevPlatform::json(QJsonObject{{QStringLiteral("echo"), *body}});
                             });
    QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));
    QVERIFY(m_platform->port() != 0);
}

void TestDevPlatformRoutes::indexAndUnknownRoutes()
{
    const QString origin = m_platform->origin().toString(QUrl::StripTrailingSlash);
    for (const QString &path : {QStringLiteral("/wp-json/"), QStringLiteral("/wp-json")}) {
        const Answer index = post(QUrl(origin + path), {}, "GET");
        QCOMPARE(index.status, 200);
        QVERIFY(index.contentType.startsWith("application/json"));
        QCOMPARE(index.json.value(QStringLiteral("url")).toString(), origin);
        QCOMPARE(index.json.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    }
    // The index answers GET only; other methods fall through to the 404.
    QCOMPARE(post(QUrl(origin + QStringLiteral("/wp-json/")), "{}").status, 404);
    const Answer unknown = post(QUrl(origin + QStringLiteral("/wp-json/calder/v1/nothing")), "{}");
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.json.value(QStringLiteral("code")).toString(), QStringLiteral("rest_no_route"));
}

void TestDevPlatformRoutes::routeHelpersParseAndAnswer()
{
    const QUrl echo = m_platform->origin().resolved(QUrl(QStringLiteral("/wp-json/test/echo")));
    const Answer ok = post(echo, R"({"a":[1,2]})");
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.json.value(QStringLiteral("echo")).toObject().value(QStringLiteral("a")).toArray().size(), 2);

    const Answer notObject = post(echo, "[1]");
    QCOMPARE(notObject.status, 400);
    QCOMPARE(notObject.json.value(QStringLiteral("code")).toString(), QStringLiteral("rest_invalid_json"));
    QCOMPARE(notObject.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), 400);

    // Over the cap: refused without being parsed, though it is valid JSON.
    const QByteArray huge = R"({"x":")" + QByteArray(DevPlatform::maxBodyBytes, 'x') + R"("})";
    QCOMPARE(post(echo, huge).status, 400);
}

QTEST_GUILESS_MAIN(TestDevPlatformRoutes)
#include "tst_devplatformroutes.moc"
