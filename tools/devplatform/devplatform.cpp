/*
 * Builds an HTTP server whose routes come from separate groups and puts it behind a local
 * listener. Construction hands the object to the route groups, which register their handlers on
 * it; requests can only arrive once listen() has succeeded. Replies returned by route handlers
 * then pass through one shared step that completes picture paths and logs, while unmatched
 * requests are answered and logged on their own path. The static helpers at the end turn request
 * bodies into objects and objects into replies for the groups.
 */
#include "tools/devplatform/devplatform.h"

#include "tools/devplatform/routegroups.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>

#include <cstdio>

DevPlatform::DevPlatform(DevSeed seed, const QString &stateDir, QObject *parent)
    : QObject(parent), m_seed(std::move(seed)), m_stateDir(stateDir), m_http(std::make_unique<QHttpServer>())
{
    // The groups receive *this during construction, so the seed and the HTTP server must already
    // be initialised at this point.
    registerRouteGroups();
    m_http->setMissingHandler(this, [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
        // This handler answers through the responder and yields no QHttpServerResponse, so it logs
        // the request itself.
        logRequest(request, 404);
        LocalHttpListener::writeNotFound(responder);
    });
    m_http->addAfterRequestHandler(this, [this](const QHttpServerRequest &request, QHttpServerResponse &response) {
        resolveSeedImagePaths(response);
        logRequest(request, int(response.statusCode()));
    });
}

// Defined here because the header only forward-declares QHttpServer, and unique_ptr needs the
// complete type to delete it.
DevPlatform::~DevPlatform() = default;

void DevPlatform::registerRouteGroups()
{
    addIndexRoutes(*this);
    addImageRoutes(*this);
    addAccountRoutes(*this);
    addUsageRoutes(*this);
    addLauncherUpdateRoutes(*this);
    addPlayerCentreRoutes(*this);
    addTerrainMapRoutes(*this);
    // Game install and launch.
    addGameRoutes(*this);
    addNodeEditorRoutes(*this); // node editor
    // Community scenarios and the DLC store.
    addCommunityRoutes(*this);
    addDlcStoreRoutes(*this);
    addWorkshopRoutes(*this);
    addLumvexRoutes(*this); // Lumvex applications
    addKnowledgeCareerRoutes(*this); // quiz, recruitment, feedback, platform messages
    addCatalogueRoutes(*this); // application catalogue
    addCreatorRoutes(*this); // creator access, application and build sessions
}

bool DevPlatform::listen(const LocalTlsBundle &tls, quint16 port, LocalHttpListener::Transport transport)
{
    LocalHttpListener::Options options;
    options.transport = transport;
    options.port = port;
    // The result is kept because origin() and the picture rewriting read the address chosen here;
    // with port 0 it is unknown before this call.
    m_listener = LocalHttpListener::listen(m_http.get(), tls, options);
    m_error = m_listener.errorString;
    return m_listener.ok();
}

void DevPlatform::resolveSeedImagePaths(QHttpServerResponse &response) const
{
    // The seed names its pictures by path, since the port is chosen at
    // listen time; replies carry them as addresses on this origin.
    static const QByteArray path = QByteArrayLiteral("\"/dev-images/");
    // The plain byte search spares other replies the conversion to QString and the regular
    // expression.
    if (!response.mimeType().startsWith("application/json") || !response.data().contains(path))
        return;
    // Only strings that start with the path; a quote escaped inside a text
    // (a player's comment, say) is left alone.
    static const QRegularExpression start(QStringLiteral("(?<!\\\\)\"/dev-images/"));
    // The origin loses its trailing slash because the replacement starts with one:
    // "/dev-images/a.png" becomes the origin followed by /dev-images/a.png.
    const QString origin = m_listener.origin.toString(QUrl::StripTrailingSlash);
    QString body = QString::fromUtf8(response.data());
    body.replace(start, QLatin1Char('"') + origin + QStringLiteral("/dev-images/"));
    // The body of a response cannot be changed in place, so a new one is built and takes over the
    // status and headers.
    QHttpServerResponse resolved(response.mimeType(), body.toUtf8(), response.statusCode());
    resolved.setHeaders(response.headers());
    response = std::move(resolved);
}

void DevPlatform::logRequest(const QHttpServerRequest &request, int status) const
{
    if (!m_logRequests)
        return;
    std::fprintf(stderr, "devplatform: %s %s -> %d\n",
                 QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())),
                 qPrintable(request.url().path()), status);
}

std::optional<QJsonObject> DevPlatform::jsonBody(const QHttpServerRequest &request)
{
    const QByteArray body = request.body();
    // A body of exactly maxBodyBytes still passes. An empty body fails later, as a parse error.
    if (body.size() > maxBodyBytes)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QHttpServerResponse DevPlatform::json(const QJsonObject &body, QHttpServerResponse::StatusCode status)
{
    QHttpServerResponse response("application/json; charset=UTF-8", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                 status);
    return response;
}

QHttpServerResponse DevPlatform::error(const QString &code, const QString &message,
                                       QHttpServerResponse::StatusCode status)
{
    // The status goes into both the body and the HTTP reply from one argument, so the two cannot
    // disagree.
    return json(QJsonObject{{QStringLiteral("code"), code},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), int(status)}}}},
                status);
}
