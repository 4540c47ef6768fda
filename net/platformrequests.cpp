#include "net/platformrequests.h"

#include "install/transferguard.h"
#include "net/platformnetworkaccess.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#ifndef TARSENN_APPLICATION_TOKEN
#error "TARSENN_APPLICATION_TOKEN must come from the build settings"
#endif

namespace {

const QByteArray kJsonContentType = QByteArrayLiteral("application/json; charset=utf-8");

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QJsonObject HardwareSummary::toClientInfo(const QString &launcherName, const QString &launcherVersion) const
{
    return QJsonObject{
        {QStringLiteral("cpu"), processorName},
        {QStringLiteral("gpu"), graphicsAdapterName},
        {QStringLiteral("memory_bytes"), memoryBytes > 0 ? memoryBytes : qint64(0)},
        {QStringLiteral("launcher_name"), launcherName},
        {QStringLiteral("launcher_version"), launcherVersion},
    };
}

PlatformRequests::PlatformRequests(QNetworkAccessManager *network, PlatformSessionProvider session,
                                   const PlatformOrigin &origin)
    : m_network(network)
    , m_session(std::move(session))
    , m_origin(origin)
{
}

QNetworkReply *PlatformRequests::getPlatformUrl(const QString &target) const
{
    QUrl url;
    if (target.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        url = QUrl(target, QUrl::TolerantMode);
        // Plain HTTP is only acceptable on this machine; anywhere else the same
        // address is asked for over TLS.
        if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            && !PlatformOrigin::isLoopbackHost(url.host()))
            url.setScheme(QStringLiteral("https"));
    } else {
        url = m_origin.url(target);
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    request.setTransferTimeout(kPublicTimeoutMs);
    m_origin.prepare(request);

    QNetworkReply *reply = m_network->get(request);
    capReplyBody(reply, kDefaultReplyBodyCap);
    // The time-out restarts on every byte; a server sending one now and then
    // would hold the reply for days without an end of its own.
    TransferGuard::attach(reply, {kPublicTimeoutMs + kDeadlineGraceMs, -1, true});
    return reply;
}

QJsonObject PlatformRequests::accountAuthFields() const
{
    const PlatformSession session = m_session();
    return QJsonObject{
        {QStringLiteral("token"), applicationToken()},
        {QStringLiteral("user_id"), session.userId},
        {QStringLiteral("launcher_session_token"), session.sessionToken},
        {QStringLiteral("launcher_device_id"), QString::fromLatin1(session.deviceId)},
    };
}

QNetworkRequest PlatformRequests::jsonPostRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    return request;
}

QNetworkReply *PlatformRequests::postAccountApi(const QString &path, const QJsonObject &body, ReplyScope scope) const
{
    QNetworkRequest request = jsonPostRequest(m_origin.url(path));
    if (scope == ReplyScope::Launcher)
        PlatformNetworkAccess::keepPastSessionEnd(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // Sign-in and registration carry the password; they avoid HTTP/2 and caches
    // and stay on TLS 1.2, which the account gateway handles most reliably.
    const bool longOperation = path == QLatin1String(kLoginPath) || path == QLatin1String(kRegistrationPath);
    const int timeout = longOperation ? kAccountLongTimeoutMs : kAccountTimeoutMs;
    request.setTransferTimeout(timeout);
    if (longOperation) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Cache-Control", "no-store");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2);
        request.setSslConfiguration(tls);
    }
    m_origin.prepare(request);

    QNetworkReply *reply = m_network->post(request, compactJson(body));
    capReplyBody(reply, kDefaultReplyBodyCap);
    armReplyDeadline(reply, timeout + kDeadlineGraceMs);
    return reply;
}

QNetworkReply *PlatformRequests::postFeatureApi(const QString &path, const QJsonObject &body) const
{
    const PlatformSession session = m_session();
    QNetworkRequest request = jsonPostRequest(m_origin.url(QLatin1String(kFeaturePrefix) + path));
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + session.sessionToken.toUtf8());
    // A feature call never follows a redirect: the bearer token and the body
    // go to the platform path they were meant for or nowhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const bool playerDataReset = path == QLatin1String(kPlayerDataResetPath);
    const int timeout = playerDataReset ? kPlayerDataResetTimeoutMs : kFeatureTimeoutMs;
    request.setTransferTimeout(timeout);
    // The server may have erased the player's data whatever became of the
    // session meanwhile: its answer is always heard, and its handler tells
    // the player to check with the original account.
    if (playerDataReset)
        PlatformNetworkAccess::keepPastSessionEnd(request);
    m_origin.prepare(request);

    QJsonObject payload = body;
    payload.insert(QStringLiteral("launcherUserId"), session.userId);
    payload.insert(QStringLiteral("launcherUsername"), session.username);
    payload.insert(QStringLiteral("launcherSessionToken"), session.sessionToken);
    payload.insert(QStringLiteral("launcherDeviceId"), QString::fromLatin1(session.deviceId));

    QNetworkReply *reply = m_network->post(request, compactJson(payload));
    capReplyBody(reply, kDefaultReplyBodyCap);
    armReplyDeadline(reply, timeout + kDeadlineGraceMs);
    return reply;
}

QUrl PlatformRequests::apiUrl(const QString &path, bool withUser) const
{
    QUrl url = m_origin.url(QLatin1String(kFeaturePrefix) + path);
    if (!withUser)
        return url;
    const QString userId = m_session().userId;
    if (userId.isEmpty())
        return url;
    // Encode the id completely so that "&", "=", "+" or "#" in it cannot add
    // query items of their own.
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QLatin1String("launcherUserId=") + QString::fromLatin1(QUrl::toPercentEncoding(userId));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QNetworkRequest PlatformRequests::apiRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // The session token (or the launcher's own token) only ever goes to the
    // platform itself, never to another host a caller might pass in.
    if (m_origin.isSameOrigin(url)) {
        const QString token = m_session().sessionToken;
        request.setRawHeader("Authorization",
                             QByteArrayLiteral("Bearer ") + (token.isEmpty() ? applicationToken() : token).toUtf8());
    }
    request.setRawHeader("User-Agent", userAgent());
    request.setTransferTimeout(kApiRequestTimeoutMs);
    m_origin.prepare(request);
    return request;
}

QJsonObject PlatformRequests::platformIdentityFields() const
{
    const PlatformSession session = m_session();
    return QJsonObject{
        {QStringLiteral("launcherUserId"), session.userId},
        {QStringLiteral("launcherUsername"), session.username},
        {QStringLiteral("surface"), QStringLiteral("launcher")},
    };
}

PlatformRequester PlatformRequests::requester() const
{
    return [this](const QString &path, const QJsonObject &body) {
        QJsonObject merged = platformIdentityFields();
        for (auto it = body.begin(); it != body.end(); ++it)
            merged.insert(it.key(), it.value());
        return postFeatureApi(path, merged);
    };
}

void PlatformRequests::armReplyDeadline(QNetworkReply *reply, int msecs)
{
    if (!reply || msecs <= 0)
        return;
    auto *timer = new QTimer(reply);
    timer->setObjectName(QString::fromLatin1(kDeadlineTimerName));
    timer->setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kDeadlineProperty, true);
        reply->abort();
    });
    timer->start(msecs);
}

bool PlatformRequests::isRequestDeadlineExpired(const QNetworkReply *reply)
{
    return reply && reply->property(kDeadlineProperty).toBool();
}

void PlatformRequests::capReplyBody(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply || maxBytes < 0)
        return;
    // Buffer at most one byte more than allowed, so an endless body stalls at
    // the cap instead of filling memory, and the progress below sees it.
    if (reply->readBufferSize() == 0 || reply->readBufferSize() > maxBytes + 1)
        reply->setReadBufferSize(maxBytes + 1);
    const auto refuse = [reply] {
        if (reply->property(kTooLargeProperty).toBool())
            return;
        // A reply that already finished keeps its error code; the mark is what
        // its handler checks.
        reply->setProperty(kTooLargeProperty, true);
        if (!reply->isFinished())
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, refuse] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [maxBytes, refuse](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes)
                             refuse();
                     });
    // Progress is reported at most every 100 ms: the piece that fills the
    // buffer may never be reported, since nothing arrives after it.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes, refuse] {
        if (reply->bytesAvailable() > maxBytes)
            refuse();
    });
}

bool PlatformRequests::isReplyBodyTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}

QByteArray PlatformRequests::userAgent()
{
    return QByteArrayLiteral("Tarsenn/" TARSENN_VERSION);
}

QJsonObject PlatformRequests::clientInfo(const HardwareSummary &hardware)
{
    return hardware.toClientInfo(QStringLiteral("Tarsenn"), QStringLiteral(TARSENN_VERSION));
}

QString PlatformRequests::applicationToken()
{
    return QStringLiteral(TARSENN_APPLICATION_TOKEN);
}
