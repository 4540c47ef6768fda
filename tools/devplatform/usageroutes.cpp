// Usage route of the development server: the launcher posts one usage event
// per request with its open session. Events are checked as the platform
// checks them and kept in memory (without the session token and device id),
// so a developer can see what the launcher reported.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;

// The launcher keeps at most 2048 events; the server keeps a little history
// more, bounded so a runaway client cannot grow it without end.
constexpr qsizetype kMaxStoredEvents = 10000;

struct UsageStore
{
    QList<QJsonObject> events; // oldest first
    QSet<QString> keys;        // of the stored events, to spot a resent one
};

QString eventKey(const QJsonObject &event)
{
    // A delivery whose reply was lost is sent again unchanged.
    return event.value(QStringLiteral("user_id")).toString() + QLatin1Char('\n')
        + event.value(QStringLiteral("usage_session_id")).toString().toLower() + QLatin1Char('\n')
        + event.value(QStringLiteral("event_type")).toString() + QLatin1Char('\n')
        + event.value(QStringLiteral("event_time")).toString();
}

bool isNonEmptyText(const QJsonValue &value)
{
    return value.isString() && !value.toString().isEmpty();
}

// Names of the members that are missing or malformed; empty when the event is
// acceptable. Unknown members are ignored, as the platform does.
QStringList invalidMembers(const QJsonObject &event)
{
    static const QRegularExpression uuidPattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList kinds{QStringLiteral("launcher"), QStringLiteral("catalog"), QStringLiteral("lumvex")};
    static const QStringList types{QStringLiteral("start"), QStringLiteral("heartbeat"), QStringLiteral("end")};

    QStringList invalid;
    const auto check = [&](const char *key, bool ok) {
        if (!ok)
            invalid << QString::fromLatin1(key);
    };
    const auto value = [&](const char *key) { return event.value(QLatin1StringView(key)); };

    check("user_id", isNonEmptyText(value("user_id")));
    check("app_kind", value("app_kind").isString() && kinds.contains(value("app_kind").toString()));
    check("app_identifier", isNonEmptyText(value("app_identifier")));
    for (const char *key : {"category", "display_name", "app_version", "launcher_version"})
        check(key, value(key).isString());
    check("usage_session_id",
          value("usage_session_id").isString() && uuidPattern.match(value("usage_session_id").toString()).hasMatch());
    check("event_type", value("event_type").isString() && types.contains(value("event_type").toString()));
    const QJsonValue duration = value("duration_seconds");
    const double seconds = duration.toDouble(-1);
    check("duration_seconds",
          duration.isDouble() && seconds >= 0 && seconds <= 9007199254740991.0 && std::floor(seconds) == seconds);
    check("event_time",
          value("event_time").isString()
              && QDateTime::fromString(value("event_time").toString(), Qt::ISODateWithMs).isValid());
    return invalid;
}

const DevAccount *enabledAccount(const DevPlatform &platform, const QString &userId)
{
    for (const DevAccount &account : platform.seed().accounts()) {
        if (account.userId == userId)
            return account.enabled ? &account : nullptr;
    }
    return nullptr;
}

} // namespace

void addUsageRoutes(DevPlatform &platform)
{
    auto store = std::make_shared<UsageStore>();

    platform.http().route(
        QStringLiteral("/wp-json/tarsenn/v2/usage/events"), QHttpServerRequest::Method::Post,
        [&platform, store](const QHttpServerRequest &request) {
            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            if (!body)
                return DevPlatform::error(QStringLiteral("rest_invalid_json"),
                                          QStringLiteral("Body is not a JSON object."), Status::BadRequest);
            // The launcher binds each event to its session; without one the
            // event waits on the launcher's side for the next sign-in.
            if (!isNonEmptyText(body->value(QStringLiteral("launcher_session_token")))
                || !isNonEmptyText(body->value(QStringLiteral("launcher_device_id"))))
                return DevPlatform::error(QStringLiteral("tarsenn_session_required"),
                                          QStringLiteral("A launcher session is required."), Status::Unauthorized);

            const QStringList invalid = invalidMembers(*body);
            if (!invalid.isEmpty()) {
                QJsonObject params;
                for (const QString &key : invalid)
                    params.insert(key, QStringLiteral("Invalid parameter."));
                return DevPlatform::json(
                    QJsonObject{{QStringLiteral("code"), QStringLiteral("rest_invalid_param")},
                                {QStringLiteral("message"),
                                 QStringLiteral("Invalid parameter(s): %1").arg(invalid.join(QStringLiteral(", ")))},
                                {QStringLiteral("data"),
                                 QJsonObject{{QStringLiteral("status"), int(Status::UnprocessableEntity)},
                                             {QStringLiteral("params"), params}}}},
                    Status::UnprocessableEntity);
            }

            const QString userId = body->value(QStringLiteral("user_id")).toString();
            if (!enabledAccount(platform, userId))
                return DevPlatform::error(QStringLiteral("tarsenn_forbidden"),
                                          QStringLiteral("This player may not report usage."), Status::Forbidden);
            // An expired or replaced session: the launcher keeps the event
            // and sends it with the next session's token.
            if (!platform.isSessionOpen(userId, body->value(QStringLiteral("launcher_session_token")).toString()))
                return DevPlatform::error(QStringLiteral("tarsenn_session_invalid"),
                                          QStringLiteral("The launcher session is not valid."), Status::Unauthorized);

            QJsonObject event = *body;
            // Secrets are checked, never kept.
            event.remove(QStringLiteral("launcher_session_token"));
            event.remove(QStringLiteral("launcher_device_id"));
            const QString key = eventKey(event);
            if (store->keys.contains(key))
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true},
                                                     {QStringLiteral("duplicate"), true},
                                                     {QStringLiteral("message"),
                                                      QStringLiteral("Usage event already recorded.")}});

            event.insert(QStringLiteral("received_at"),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            while (store->events.size() >= kMaxStoredEvents)
                store->keys.remove(eventKey(store->events.takeFirst()));
            store->events.append(event);
            store->keys.insert(key);
            return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("message"), QStringLiteral("Usage event recorded.")}});
        });

    // Development only: what the launcher has reported so far, oldest first.
    platform.http().route(QStringLiteral("/wp-json/tarsenn-dev/v1/usage/events"), QHttpServerRequest::Method::Get,
                          [store](const QHttpServerRequest &request) {
                              const QString userId = request.query().queryItemValue(QStringLiteral("user_id"),
                                                                                    QUrl::FullyDecoded);
                              QJsonArray events;
                              for (const QJsonObject &event : std::as_const(store->events)) {
                                  if (userId.isEmpty() || event.value(QStringLiteral("user_id")).toString() == userId)
                                      events.append(event);
                              }
                              return DevPlatform::json(QJsonObject{{QStringLiteral("events"), events}});
                          });
}
