#pragma once

#include "tools/devplatform/devseed.h"
#include "tools/localtls/localhttplistener.h"

#include <QHttpServerResponse>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// The development platform server: the platform's REST routes over a
// loopback HTTPS listener with a small seed data set. Each route group lives
// in its own source file and is registered in registerRouteGroups()
// (devplatform.cpp); see routegroups.h.
class DevPlatform : public QObject
{
    Q_OBJECT
public:
    DevPlatform(DevSeed seed, const QString &stateDir, QObject *parent = nullptr);
    ~DevPlatform() override;

    // Listens on 127.0.0.1:port (0: a free port).
    bool listen(const LocalTlsBundle &tls, quint16 port,
                LocalHttpListener::Transport transport = LocalHttpListener::Transport::Https);
    QString errorString() const { return m_error; }
    QUrl origin() const { return m_listener.origin; }
    quint16 port() const { return m_listener.port; }

    QHttpServer &http() { return *m_http; }
    DevSeed &seed() { return m_seed; }
    const DevSeed &seed() const { return m_seed; }
    // Folder for state that outlives a run (certificates, later data).
    QString stateDir() const { return m_stateDir; }

    // Helpers for route groups.
    // Request bodies above this size are refused before parsing.
    static constexpr qint64 maxBodyBytes = 4 * 1024 * 1024;
    // The body as a JSON object; nothing when it is too large or not an object.
    static std::optional<QJsonObject> jsonBody(const QHttpServerRequest &request);
    static QHttpServerResponse json(const QJsonObject &body,
                                    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
    // The platform's error shape: {"code", "message", "data": {"status"}}.
    static QHttpServerResponse error(const QString &code, const QString &message,
                                     QHttpServerResponse::StatusCode status);

    // Whether the player's launcher session with this token is open. The
    // account routes own the sessions and install the check; other groups
    // ask it. Without a check no session is open.
    using SessionCheck = std::function<bool(const QString &userId, const QString &sessionToken)>;
    void setSessionCheck(SessionCheck check) { m_sessionCheck = std::move(check); }
    bool isSessionOpen(const QString &userId, const QString &sessionToken) const
    {
        return m_sessionCheck && !userId.isEmpty() && !sessionToken.isEmpty() && m_sessionCheck(userId, sessionToken);
    }

    // The gold of each player (user id -> gold), one wallet for every route
    // group that charges or shows gold. Groups seed players they know.
    QHash<QString, qint64> &goldWallets() { return m_goldWallets; }
    const QHash<QString, qint64> &goldWallets() const { return m_goldWallets; }

    // The sample game's release on offer: the game release, the catalogue's
    // game row and the version notes all speak of it. "1.0.0" until the
    // development route switches it.
    QString offeredGameVersion() const { return m_offeredGameVersion; }
    void setOfferedGameVersion(const QString &version) { m_offeredGameVersion = version; }

    // Each player's knowledge-quiz vouchers in hundredths: all ever earned,
    // and the part not yet claimed into the revenue wallet. The quiz routes
    // add to both; the wallet's claim moves the pending part into the ledger.
    struct QuizVouchers
    {
        qint64 earnedCents = 0;
        qint64 pendingCents = 0;
    };
    QHash<QString, QuizVouchers> &quizVouchers() { return m_quizVouchers; }
    const QHash<QString, QuizVouchers> &quizVouchers() const { return m_quizVouchers; }

    // One line per request on standard error: method, path, status. Never
    // bodies or headers, which carry passwords and tokens.
    void setRequestLogging(bool enabled) { m_logRequests = enabled; }
    void logRequest(const QHttpServerRequest &request, int status) const;

private:
    void registerRouteGroups();
    void resolveSeedImagePaths(QHttpServerResponse &response) const;

    DevSeed m_seed;
    QString m_stateDir;
    std::unique_ptr<QHttpServer> m_http;
    LocalHttpListener::Result m_listener;
    QString m_error;
    bool m_logRequests = false;
    SessionCheck m_sessionCheck;
    QHash<QString, qint64> m_goldWallets;
    QString m_offeredGameVersion = QStringLiteral("1.0.0");
    QHash<QString, QuizVouchers> m_quizVouchers;
};
