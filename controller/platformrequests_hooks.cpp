// Stand-ins for the platform request builders that the request work provides:
// the feature API family with its headers, body fields and deadline. The
// request work replaces this file.
#include "app/platformorigin.h"
#include "controller/launchercontroller.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace {

const QString kFeatureApiBase = QStringLiteral("/wp-json/calder/v1/");
// Dynamic property set on a reply that its deadline timer aborted; isRequestDeadlineExpired reads
// it.
const char *const kDeadlineProperty = "tarsennRequestDeadlineExpired";

// The token is fixed at build time; without the macro the result is an empty array.
QByteArray applicationToken()
{
#ifdef TARSENN_APPLICATION_TOKEN
    return QByteArrayLiteral(TARSENN_APPLICATION_TOKEN);
#else
    return {};
#endif
}

} // namespace

QByteArray LauncherController::userAgent() const
{
    return QStringLiteral("Tarsenn/%1").arg(QCoreApplication::applicationVersion()).toUtf8();
}

QUrl LauncherController::apiUrl(const QString &path, bool withUserId) const
{
    QUrl url = PlatformOrigin::current().url(kFeatureApiBase + path);
    if (withUserId && !m_userId.isEmpty()) {
        // Starting from the URL's own query keeps parameters that are already there; the user id
        // is appended to them.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("launcherUserId"), m_userId);
        url.setQuery(query);
    }
    return url;
}

// Uses the session token when there is one and the application token otherwise, so these requests
// can also be built before sign-in.
QNetworkRequest LauncherController::apiRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization",
                         "Bearer " + (m_sessionToken.isEmpty() ? applicationToken() : m_sessionToken.toUtf8()));
    request.setRawHeader("User-Agent", userAgent());
    // Limits the time without any transferred bytes, not the whole duration; progress starts the
    // count again.
    request.setTransferTimeout(60000);
    PlatformOrigin::current().prepare(request);
    return request;
}

// Accepts a full URL or a path on the platform origin. A path is joined as plain text, so it needs
// its own leading slash. No Authorization header is set here, since a full URL may name another
// host.
QNetworkReply *LauncherController::getPlatformUrl(const QString &target)
{
    const QUrl url = target.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
        ? QUrl(target, QUrl::TolerantMode)
        : QUrl(PlatformOrigin::current().origin().toString() + target, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    request.setTransferTimeout(15000);
    PlatformOrigin::current().prepare(request);
    return m_network.get(request);
}

QNetworkReply *LauncherController::postAccountApi(const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(PlatformOrigin::current().origin().toString() + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    // Redirects are followed unless they would lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Sign-in and registration carry the password: slower servers get more
    // time, and the transfer is pinned to TLS 1.2 over HTTP/1.1.
    const bool credentials = path == QLatin1String("/wp-json/tarsenn/api/user_login")
        || path == QLatin1String("/wp-json/tarsenn/api/tarsenn_user_return");
    const int timeout = credentials ? 30000 : 15000;
    request.setTransferTimeout(timeout);
    if (credentials) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Cache-Control", "no-store");
        // Works on a copy of the default configuration, so the TLS setting applies to this request
        // alone.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2);
        request.setSslConfiguration(tls);
    }
    PlatformOrigin::current().prepare(request);
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The transfer timeout starts again with each bit of progress, so a slow trickle could go on
    // without end. The deadline bounds the total time, one second later than the timeout: 16000 ms
    // normally, 31000 ms with credentials.
    armReplyDeadline(reply, timeout + 1000);
    return reply;
}

// Posts for the signed-in player: unlike apiRequest it has no fallback to the application token,
// and it repeats the session in the body.
QNetworkReply *LauncherController::postFeatureApi(const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(PlatformOrigin::current().url(kFeatureApiBase + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + m_sessionToken.toUtf8());
    request.setRawHeader("User-Agent", userAgent());
    const bool reset = path == QLatin1String("launcher/player-data/reset");
    // The reset gets 120 seconds, which makes its total deadline 121 seconds; other calls end
    // after 16 at the latest.
    const int timeout = reset ? 120000 : 15000;
    request.setTransferTimeout(timeout);
    PlatformOrigin::current().prepare(request);

    // The identity fields are inserted last and replace fields of the same name in the caller's
    // body, so a caller cannot send another identity by mistake.
    QJsonObject payload = body;
    payload.insert(QStringLiteral("launcherUserId"), m_userId);
    payload.insert(QStringLiteral("launcherUsername"), m_username);
    payload.insert(QStringLiteral("launcherSessionToken"), m_sessionToken);
    payload.insert(QStringLiteral("launcherDeviceId"), QString::fromLatin1(launcherDeviceId()));

    QNetworkReply *reply = m_network.post(request, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    armReplyDeadline(reply, timeout + 1000);
    return reply;
}

// Aborts the reply if it is still running after the given time. The timer is a child of the reply
// and is deleted with it, so callers have nothing to clean up. A null reply or a time of zero or
// less arms nothing.
void LauncherController::armReplyDeadline(QNetworkReply *reply, int milliseconds)
{
    if (!reply || milliseconds <= 0)
        return;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        // Set before abort(), because abort() emits finished() and the handlers connected to it
        // ask for this mark.
        reply->setProperty(kDeadlineProperty, true);
        reply->abort();
    });
    timer->start(milliseconds);
}

// Tells a deadline abort from other cancelled transfers, which the reply's error code alone does
// not. A null reply gives false.
bool LauncherController::isRequestDeadlineExpired(const QNetworkReply *reply)
{
    return reply && reply->property(kDeadlineProperty).toBool();
}
