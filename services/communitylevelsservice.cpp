// Community scenarios: the session, the platform call helper and the
// catalogue with its filters. The selected scenario lives in
// communitylevelsdetail.cpp.
#include "services/communitylevelsservice.h"

#include "json/jsoninteger.h"
#include "services/cappedreply.h"
#include "services/communitylevelsreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

using namespace CommunityLevelsReply;

namespace {

// loadPage ignores a page number above this without a message, just as it ignores one below 1.
constexpr int MaxPage = 100000;
constexpr int CatalogPageSize = 24;
constexpr int MaxQueryCodePoints = 100;

// The host is compared as plain text with these three spellings, so another address of the
// loopback range does not count. QUrl gives an IPv6 host without its brackets, hence the bare
// "::1".
bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// A session needs a non-blank user id and a valid URL with a host and without user info. Any host
// passes over https, but http passes only for the loopback names: http to localhost is accepted,
// http to another host is not. QUrl lowercases the scheme, so an exact comparison is enough.
bool isAcceptableSession(const QString &userId, const QUrl &url)
{
    if (userId.trimmed().isEmpty() || !url.isValid())
        return false;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(host));
}

// Query values go out fully encoded, so "+", "&", "=" and "%" in a search
// text reach the platform as typed instead of changing the query.
QString encodedQueryValue(const QVariant &value)
{
    // Example: the value "a+b&c" becomes "a%2Bb%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value.toString()));
}

} // namespace

CommunityLevelsService::CommunityLevelsService(QObject *parent)
    : QObject(parent)
{
}

CommunityLevelsService::~CommunityLevelsService()
{
    // Completions of replies still in flight must not reach a half-destroyed
    // service; the access manager deletes the replies after this.
    ++m_sessionGeneration;
    const QSet<QNetworkReply *> pending = std::exchange(m_pendingReplies, {});
    // The finished handler has this service as its context object, so disconnecting the reply from
    // the service drops that handler too and no callback runs.
    for (QNetworkReply *reply : pending)
        reply->disconnect(this);
}

void CommunityLevelsService::setSession(const QString &userId, const QNetworkRequest &request)
{
    // QNetworkRequest equality covers headers and attributes as well as the URL, so a changed
    // header counts as a new session. Returning here keeps the catalogue, the filters and running
    // calls when the same session is handed over again.
    if (userId == m_userId && request == m_sessionRequest)
        return;
    // The reset comes before the check, so a refused session leaves the service signed out instead
    // of keeping the former user.
    reset();
    if (!isAcceptableSession(userId, request.url()))
        return;
    m_userId = userId;
    m_sessionRequest = request;
    emit changed();
}

void CommunityLevelsService::reset()
{
    // These must move before the aborts below: abort() emits finished at once, and the handler
    // then has to find a newer session generation and leave without calling back.
    ++m_sessionGeneration;
    ++m_listGeneration;
    ++m_detailGeneration;
    ++m_commentsGeneration;
    // The handlers run during the abort loop and remove their reply from m_pendingReplies. Taking
    // the set out first keeps the loop from walking a container that changes under it.
    const QSet<QNetworkReply *> pending = std::exchange(m_pendingReplies, {});
    m_listReply.clear();
    m_detailReply.clear();
    m_commentsReply.clear();
    for (QNetworkReply *reply : pending)
        reply->abort();
    m_sessionRequest = QNetworkRequest();
    m_userId.clear();
    m_items.clear();
    m_detail.clear();
    m_comments.clear();
    m_uncertainPurchases.clear();
    m_query.clear();
    m_sort = QStringLiteral("latest");
    m_missionType.clear();
    m_missionKey.clear();
    m_facets.clear();
    m_message.clear();
    m_error.clear();
    m_selectedId = 0;
    m_commentTotalPages = 1;
    m_commentPage = 1;
    m_totalPages = 1;
    m_page = 1;
    m_total = 0;
    m_listBusy = false;
    m_detailBusy = false;
    m_commentsBusy = false;
    m_actionBusy = false;
    emit changed();
}

// Builds a call from the session's request: a GET without a body, a JSON POST with one. The body
// is serialised before this returns, so the caller's object need not live longer. The callback
// runs at most once, from finished, and not at all if the session generation has moved on. The
// reply deletes itself after finishing, so callers hold it in a QPointer.
QNetworkReply *CommunityLevelsService::request(const QString &path, const QMap<QString, QVariant> &query,
                                               const QJsonObject *body, Callback callback,
                                               const QByteArray &idempotencyKey)
{
    QNetworkRequest networkRequest = m_sessionRequest;
    QUrl url = networkRequest.url();
    QString basePath = url.path(QUrl::FullyDecoded);
    // With the separator ensured, a base path of "/v1" or "/v1/" and "community/scenes" both give
    // "/v1/community/scenes".
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path, QUrl::DecodedMode);
    url.setFragment(QString());
    QUrlQuery urlQuery(url);
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        // Parameters already in the session URL stay, but one with the same name is replaced;
        // otherwise it would go out twice.
        urlQuery.removeAllQueryItems(it.key());
        urlQuery.addQueryItem(it.key(), encodedQueryValue(it.value()));
    }
    url.setQuery(urlQuery);
    networkRequest.setUrl(url);
    networkRequest.setRawHeader("Accept", "application/json");
    // A redirect is handed back as the reply itself and not followed, so the session's headers are
    // not sent on to another location.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setTransferTimeout(m_requestTimeoutMs);

    QNetworkReply *reply = nullptr;
    if (body) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        networkRequest.setRawHeader("Idempotency-Key", idempotencyKey.isEmpty()
                                                           ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
                                                           : idempotencyKey);
        reply = m_network.post(networkRequest, QJsonDocument(*body).toJson(QJsonDocument::Compact));
    } else {
        reply = m_network.get(networkRequest);
    }

    // Copied at send time; the handler compares this copy with the member to tell whether the
    // session is still the same.
    const quint64 generation = m_sessionGeneration;
    m_pendingReplies.insert(reply);
    // Shared by the capped reader and the finished handler, so the bytes collected while the reply
    // runs are still there when it is evaluated.
    auto buffer = std::make_shared<CappedReplyBuffer>();
    attachCappedReader(reply, buffer, this, m_requestTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, generation, callback = std::move(callback)] {
        // Deletion is deferred, so a deadline left running could still fire on a reply that has
        // already finished.
        if (auto *deadline = reply->findChild<QTimer *>(QStringLiteral("replyDeadline")))
            deadline->stop();
        // Removal and deletion come before the generation check, so that replies of a former
        // session are released as well.
        m_pendingReplies.remove(reply);
        reply->deleteLater();
        if (generation != m_sessionGeneration)
            return;
        // Bytes may still be waiting in the reply when it finishes; they have to be in the buffer
        // before the body is copied below. Without an HTTP status, the attribute converts to 0.
        buffer->readAvailable(reply);
        Transport transport;
        transport.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        transport.body = buffer->body;
        transport.networkError = reply->error() != QNetworkReply::NoError;
        transport.tooLarge = buffer->tooLarge;
        transport.timedOut = buffer->timedOut;
        const Outcome outcome = evaluate(transport);
        callback(Result{outcome.data, outcome.message, outcome.ok, outcome.uncertain});
    });
    return reply;
}

// An error replaces the message, so the two are not shown together. The busy flags are not touched
// here; the caller clears its own before calling.
void CommunityLevelsService::setError(const QString &text)
{
    m_error = text;
    m_message.clear();
    emit changed();
}

// --- Catalogue ----------------------------------------------------------------

void CommunityLevelsService::loadPage(int page)
{
    if (!ready() || m_actionBusy || page < 1 || page > MaxPage)
        return;
    // Raised before the abort, because the aborted reply belongs to the current session and still
    // calls back. If it was sent as 5 and the counter is now 6, applyListResult drops it and the
    // new load stays busy.
    const quint64 generation = ++m_listGeneration;
    if (m_listReply)
        m_listReply->abort();
    m_listReply.clear();
    m_listBusy = true;
    // Only the items are emptied; page, total and page count keep their former values until the
    // reply is applied.
    m_items.clear();
    m_error.clear();
    m_message.clear();
    emit changed();

    QMap<QString, QVariant> query{
        {QStringLiteral("view"), QStringLiteral("official")},
        {QStringLiteral("page"), page},
        {QStringLiteral("per_page"), CatalogPageSize},
        {QStringLiteral("sort"), m_sort},
    };
    if (!m_query.isEmpty())
        query.insert(QStringLiteral("search"), m_query);
    if (!m_missionType.isEmpty())
        query.insert(QStringLiteral("mission_type"), m_missionType);
    if (!m_missionKey.isEmpty())
        query.insert(QStringLiteral("mission_key"), m_missionKey);
    if (m_missionType == QLatin1String("resident"))
        query.insert(QStringLiteral("role_type"), QStringLiteral("resident"));

    // The reply is judged by the query it was sent with, not by what m_query holds when it
    // arrives.
    const QString sentQuery = m_query;
    m_listReply = request(QStringLiteral("community/scenes"), query, nullptr,
                          [this, generation, sentQuery, page](const Result &result) {
                              applyListResult(result, generation, sentQuery, page);
                          });
}

void CommunityLevelsService::applyListResult(const Result &result, quint64 generation, const QString &sentQuery,
                                             int requestedPage)
{
    if (generation != m_listGeneration)
        return;
    m_listReply.clear();
    m_listBusy = false;

    // The items are already empty since loadPage, so only the paging values need to return to
    // those of an empty list.
    if (!result.ok || !isValidPageData(result.data)) {
        m_total = 0;
        m_totalPages = 1;
        m_page = 1;
        setError(result.message.isEmpty() ? QStringLiteral("关卡列表响应无效，请刷新") : result.message);
        return;
    }
    const QJsonObject &data = result.data;
    // An absent flag differs from true as well, so an unfiltered list from a platform that ignores
    // the search is not shown as matches.
    if (!sentQuery.isEmpty() && data.value(QStringLiteral("searchSupported")) != QJsonValue(true)) {
        m_items.clear();
        m_total = 0;
        m_totalPages = 1;
        m_page = 1;
        setError(QStringLiteral("平台尚未支持启动器关卡搜索，请清空搜索浏览全部关卡"));
        return;
    }
    // Stored before the mission check, which must look at the facets of this reply. The reload it
    // may start has an empty mission key and so cannot enter that branch again.
    m_facets = parseFacets(data.value(QStringLiteral("facets")));
    if (!m_missionKey.isEmpty() && !facetsContain(m_facets, m_missionType, m_missionKey)) {
        // The mission went away; browse the whole mission type instead.
        m_missionKey.clear();
        loadPage(1);
        return;
    }
    // The page check bounded both.
    const qint64 total = jsonIntegerOr(data.value(QStringLiteral("total")), 0, 2147483647, 0);
    const int pages = pageCount(total, jsonIntegerOr(data.value(QStringLiteral("perPage")), 1, 100, 1));
    // The list may have shrunk since the page was chosen: if page 5 was asked for and 3 remain,
    // page 3 is loaded. Each such reload asks for a lower page than the last, so the chain ends.
    if (requestedPage > pages) {
        loadPage(pages);
        return;
    }
    m_items = data.value(QStringLiteral("items")).toArray().toVariantList();
    m_page = data.value(QStringLiteral("page")).toInt();
    m_total = int(total);
    m_totalPages = pages;
    emit changed();
}

void CommunityLevelsService::refresh()
{
    if (!ready() || m_actionBusy)
        return;
    loadPage(m_page);
    if (m_selectedId > 0) {
        fetchDetail();
        loadComments(m_commentPage);
    }
}

void CommunityLevelsService::search(const QString &query)
{
    if (!ready() || m_actionBusy)
        return;
    // Trimming before the cut keeps leading blanks from using up the limit. A blank text empties
    // the query, which brings back the unfiltered catalogue.
    m_query = leftCodePoints(query.trimmed(), MaxQueryCodePoints);
    loadPage(1);
}

void CommunityLevelsService::setSort(const QString &sort)
{
    if (!ready() || m_actionBusy)
        return;
    if (sort != QLatin1String("latest") && sort != QLatin1String("popular"))
        return;
    m_sort = sort;
    loadPage(1);
}

void CommunityLevelsService::setMissionType(const QString &type)
{
    if (!ready() || m_actionBusy)
        return;
    // An empty type stands for no type filter. A mission key is checked against the type it was
    // chosen under, so a change of type drops it along with the open scenario.
    if ((!type.isEmpty() && !isMissionType(type)) || type == m_missionType)
        return;
    m_missionType = type;
    m_missionKey.clear();
    closeLevel();
    loadPage(1);
}

void CommunityLevelsService::setMissionKey(const QString &key)
{
    if (!ready() || m_actionBusy)
        return;
    // A key must be among the facets of the last applied list under the current type; an empty key
    // lifts the filter.
    if (key == m_missionKey || (!key.isEmpty() && !facetsContain(m_facets, m_missionType, key)))
        return;
    m_missionKey = key;
    closeLevel();
    loadPage(1);
}
