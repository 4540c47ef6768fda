/*
 * Decides from the request head alone whether a local server may answer, and writes the log line
 * when it may not. The checks run in a fixed order, Host, Origin, then fetch metadata, and the
 * first to fail gives the reason. No state is kept between requests.
 */
#include "servers/localrequestgate.h"

#include "servers/localhttpconnections.h"

#include <QHostAddress>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcLocalServers, "tarsenn.localservers")

namespace {

// The single value of a header; false when it is sent more than once.
bool singleValue(const QByteArray &head, QByteArrayView name, QByteArray *value)
{
    // A missing header also returns true, with an empty value, so a caller that needs the header
    // must test for that itself.
    const QList<QByteArray> values = LocalHttpConnections::headerValues(head, name);
    if (values.size() > 1)
        return false;
    *value = values.value(0);
    return true;
}

} // namespace

// A line break or a byte outside ASCII becomes '?'. A text of 200 bytes gives 160 characters and
// three dots, one of exactly 160 gets no dots.
QByteArray printableForLog(const QByteArray &text)
{
    constexpr qsizetype kMax = 160;
    QByteArray out;
    out.reserve(qMin(text.size(), kMax) + 3);
    for (qsizetype i = 0; i < text.size() && out.size() < kMax; ++i) {
        const char c = text.at(i);
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (text.size() > kMax)
        out += "...";
    return out;
}

LocalRequestVerdict checkLocalRequest(const QByteArray &head, const QList<QByteArray> &authorities)
{
    const auto refuse = [](const char *reason) { return LocalRequestVerdict{false, reason}; };

    QByteArray host;
    if (!singleValue(head, "Host", &host) || host.isEmpty())
        return refuse("no single Host");
    // The whole authority must match, port included: "LocalHost:8080" matches a listed
    // "localhost:8080", plain "localhost" does not.
    if (!authorities.contains(host.toLower()))
        return refuse("Host names another server");

    QByteArray origin;
    if (!singleValue(head, "Origin", &origin))
        return refuse("more than one Origin");
    if (!origin.isEmpty()) {
        const QByteArray lower = origin.toLower();
        if (!lower.startsWith("http://") || !authorities.contains(lower.mid(7)))
            return refuse("page of another origin");
    }

    QByteArray site;
    QByteArray mode;
    QByteArray destination;
    if (!singleValue(head, "Sec-Fetch-Site", &site) || !singleValue(head, "Sec-Fetch-Mode", &mode)
        || !singleValue(head, "Sec-Fetch-Dest", &destination))
        return refuse("repeated fetch metadata");
    // Without Sec-Fetch-Site the other two headers are not weighed, only required not to repeat.
    if (site.isEmpty() || site == "same-origin")
        return {true, {}};
    // The player's own navigation: an address typed, a bookmark, or a page
    // the launcher opened. Never a part of a page, never a frame.
    if (site == "none" && mode == "navigate" && (destination.isEmpty() || destination == "document"))
        return {true, {}};
    // Also reached by "none" with another mode or destination, such as a navigation inside an
    // iframe.
    return refuse("request of another site");
}

void logRefusedLocalRequest(const char *serverName, const QTcpSocket *socket, const QByteArray &head,
                            const QByteArray &reason)
{
    const qsizetype lineEnd = head.indexOf('\n');
    // A head cut off at the cap may hold no line end, and then all of it is taken as the request
    // line. `value()` gives an empty word where method or path is missing.
    const QList<QByteArray> requestLine = head.left(lineEnd < 0 ? head.size() : lineEnd).trimmed().split(' ');
    QByteArray path = requestLine.value(1);
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const auto header = [&head](QByteArrayView name) {
        // Repeated values are joined, so the log shows the repetition that caused a refusal; "-"
        // stands for a header not sent.
        const QList<QByteArray> values = LocalHttpConnections::headerValues(head, name);
        return values.isEmpty() ? QByteArray("-") : printableForLog(values.join(", "));
    };
    qCWarning(lcLocalServers).noquote().nospace()
        << serverName << ": refused " << printableForLog(requestLine.value(0)) << ' ' << printableForLog(path) << " from "
        << socket->peerAddress().toString() << " (" << reason << "; Host " << header("Host") << ", Origin "
        << header("Origin") << ", Sec-Fetch-Site " << header("Sec-Fetch-Site") << ", Sec-Fetch-Mode "
        << header("Sec-Fetch-Mode") << ')';
}
