#pragma once

#include "net/platformorigin.h"
#include "net/platformrequester.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What the request builders need to know about the signed-in player. The
// controller fills it fresh for every request; all texts are empty when nobody
// is signed in.
struct PlatformSession
{
    bool loggedIn = false;
    QString userId;
    QString username;
    QString sessionToken;
    QByteArray deviceId; // lower-case hexadecimal
};

using PlatformSessionProvider = std::function<PlatformSession()>;

// Hardware facts from the last system requirements check.
struct HardwareSummary
{
    QString processorName;
    QString graphicsAdapterName;
    qint64 memoryBytes = 0;

    QJsonObject toClientInfo(const QString &launcherName, const QString &launcherVersion) const;
};

// Builds and starts every request the launcher makes to the platform server.
// Headers, time-outs, TLS, HTTP/2 and redirect rules are set per request, so
// the shared access manager stays untouched.
class PlatformRequests
{
public:
    static constexpr int kPublicTimeoutMs = 15000;
    static constexpr int kAccountTimeoutMs = 15000;
    static constexpr int kAccountLongTimeoutMs = 30000;
    static constexpr int kFeatureTimeoutMs = 15000;
    static constexpr int kPlayerDataResetTimeoutMs = 120000;
    static constexpr int kApiRequestTimeoutMs = 60000;
    static constexpr int kDeadlineGraceMs = 1000;
    // Bodies of replies started here larger than this are aborted.
    static constexpr qint64 kDefaultReplyBodyCap = 4 * 1024 * 1024;

    static constexpr const char *kLoginPath = "/wp-json/tarsenn/api/user_login";
    static constexpr const char *kRegistrationPath = "/wp-json/tarsenn/api/tarsenn_user_return";
    static constexpr const char *kFeaturePrefix = "/wp-json/calder/v1/";
    static constexpr const char *kPlayerDataResetPath = "launcher/player-data/reset";

    static constexpr const char *kDeadlineProperty = "tarsennRequestDeadlineExpired";
    static constexpr const char *kTooLargeProperty = "tarsennReplyTooLarge";
    static constexpr const char *kDeadlineTimerName = "tarsennRequestDeadline";

    PlatformRequests(QNetworkAccessManager *network, PlatformSessionProvider session,
                     const PlatformOrigin &origin = PlatformOrigin::current());

    const PlatformOrigin &origin() const { return m_origin; }

    // GET with Accept and User-Agent. A target starting with "http" (any case)
    // is a whole URL, anything else a path on the platform. The reply ends
    // 16 s after the request at the latest, and earlier when the server
    // falls below the transfer guard's throughput floor.
    QNetworkReply *getPlatformUrl(const QString &target) const;

    // {"token", "user_id", "launcher_session_token", "launcher_device_id"}.
    QJsonObject accountAuthFields() const;

    // Whose reply it is: a session's reply is dropped when the session ends
    // (PlatformNetworkAccess); the launcher's own stays wanted.
    enum class ReplyScope { Session, Launcher };

    // POST of the body to an account API path; sign-in and registration get the
    // long time-out, HTTP/2 off, no-store and TLS 1.2.
    QNetworkReply *postAccountApi(const QString &path, const QJsonObject &body,
                                  ReplyScope scope = ReplyScope::Session) const;

    // POST to the feature API with the Bearer session token; the player's base
    // fields are written over the body.
    QNetworkReply *postFeatureApi(const QString &path, const QJsonObject &body) const;

    // Feature API URL for the path; with withUser and a signed-in player the
    // query item "launcherUserId" follows any query already in the path.
    QUrl apiUrl(const QString &path, bool withUser) const;

    // Unsent request with Accept, Authorization, User-Agent and a 60 s time-out.
    QNetworkRequest apiRequest(const QUrl &url) const;

    // {"launcherUserId", "launcherUsername", "surface": "launcher"}.
    QJsonObject platformIdentityFields() const;

    // Merges a body over the identity fields and posts it with postFeatureApi.
    // The callable refers to this object, which must outlive it.
    PlatformRequester requester() const;

    // Aborts a reply still open after msecs and marks it; nothing for msecs <= 0.
    static void armReplyDeadline(QNetworkReply *reply, int msecs);
    static bool isRequestDeadlineExpired(const QNetworkReply *reply);

    // Aborts the reply as soon as its body is known to exceed maxBytes and marks
    // it. Handlers check isReplyBodyTooLarge first: a body that arrived whole
    // before the check ran is marked but keeps its error code.
    static void capReplyBody(QNetworkReply *reply, qint64 maxBytes);
    static bool isReplyBodyTooLarge(const QNetworkReply *reply);

    static QByteArray userAgent();
    static QJsonObject clientInfo(const HardwareSummary &hardware);

    // The fixed token that names the launcher to the account API (a build setting).
    static QString applicationToken();

private:
    QNetworkRequest jsonPostRequest(const QUrl &url) const;

    QNetworkAccessManager *m_network = nullptr;
    PlatformSessionProvider m_session;
    PlatformOrigin m_origin;
};
