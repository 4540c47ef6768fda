// DLC store: the session, the request routine, the catalogue and orders. The
// download and install chain lives in dlcdownload.cpp.
#include "services/dlcstoreservice.h"

#include "json/jsoninteger.h"
#include "platform/settingsfile.h"
#include "platform/shell.h"
#include "services/cappedreply.h"
#include "services/dlcpackageinstall.h"
#include "services/dlcstorereply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QUuid>

namespace {

// The user id is the platform's opaque text; where it names settings keys it
// is percent-encoded whole, so no "/", "\\" or "%" in it can reach another
// key or group. A plain decimal id encodes to itself, so keys written before
// stay where they were.
QString userKeyPart(const QString &userId)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(userId));
}

QString pendingKey(const QString &userId)
{
    return QStringLiteral("dlc/pending/") + userKeyPart(userId);
}

QString requestGroup(const QString &userId)
{
    return QStringLiteral("dlc/request/") + userKeyPart(userId);
}

} // namespace

DlcStoreService::DlcStoreService(QObject *parent)
    : QObject(parent)
{
}

DlcStoreService::~DlcStoreService()
{
    // Must come before the wait: reset() raises the cancel flag, so a running install stops at its
    // next check instead of being waited for to its end.
    reset();
    // An install task must not outlive the folder it writes into.
    m_installWatcher.waitForFinished();
    m_installWatcher.disconnect(this);
}

QString DlcStoreService::installRefusal() const
{
    if (!m_installPrecondition)
        return QStringLiteral("安装服务未就绪");
    return m_installPrecondition();
}

void DlcStoreService::setTimeoutsForTesting(int transferMs, int deadlineMs, int downloadMs)
{
    m_requestTimeoutMs = transferMs;
    m_requestDeadlineMs = deadlineMs;
    m_downloadTimeoutMs = downloadMs;
}

void DlcStoreService::setSession(const QString &userId, const QNetworkRequest &request, const QString &gameDirectory)
{
    // All three parts are compared, so the same user with a changed request or game folder still
    // starts a new session.
    if (userId == m_userId && request == m_baseRequest && gameDirectory == m_gameDirectory)
        return;
    // Runs before the new values are checked, so a refused session leaves the service signed out
    // rather than on the previous user.
    reset();
    const QUrl url = request.url();
    if (userId.isEmpty() || !url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https")
        || !url.userInfo().isEmpty())
        return;
    // Set only after the checks above. A non-empty user id is what sendRequest() takes as "signed
    // in".
    m_userId = userId;
    m_baseRequest = request;
    m_gameDirectory = gameDirectory;
    // Checked again although only checked numbers are written, because the settings file can be
    // changed outside the program and checkOrder() puts the number into a request path.
    const QString stored = SettingsFile().value(pendingKey(userId)).toString();
    m_pendingOrder = DlcStoreReply::isSafeOrderNumber(stored) ? stored : QString();
    emit changed();
}

void DlcStoreService::reset()
{
    // Must precede the aborts: abort() emits finished() at once, and the handler drops its
    // callback only if the generation has already moved on. Otherwise late callbacks would write
    // into the state being cleared.
    ++m_generation;
    m_cancelFlag->store(true);
    // The set is emptied first because each finished() handler removes its reply from
    // m_activeReplies, which must not change while it is being walked.
    const QSet<QNetworkReply *> replies = std::exchange(m_activeReplies, {});
    for (QNetworkReply *reply : replies)
        reply->abort();
    m_userId.clear();
    m_gameDirectory.clear();
    m_baseRequest = QNetworkRequest();
    m_items.clear();
    m_message.clear();
    m_pendingOrder.clear();
    m_checkoutUrl.clear();
    m_requestKey.clear();
    m_requestFingerprint.clear();
    // busy() can stay true after this, since it also asks the install watcher; a cancelled install
    // still counts until its task has ended.
    m_busyFlag = false;
    m_progress = 0;
    m_totalPages = 1;
    m_page = 1;
    emit changed();
}

// Builds the request from the session's base request and reports through the callback. A body
// makes it a POST, none a GET. The callback is skipped when the session changes before the reply
// ends, so callers must not rely on it to clear state that reset() already clears.
void DlcStoreService::sendRequest(const QString &path, const QJsonObject *body, Callback callback,
                                  const QByteArray &idempotencyKey)
{
    // Here the callback runs before sendRequest() returns. Callers therefore set the busy flag
    // first, so that fail() can clear it again.
    if (m_userId.isEmpty()) {
        callback(QJsonObject(), QStringLiteral("请联网登录启动器"));
        return;
    }
    QNetworkRequest request = m_baseRequest;
    QUrl url = request.url();
    // With a base path of "/api" and the path "dlc?page=2&owned=0", the request goes to "/api/dlc"
    // with page, owned and launcherUserId as its query.
    QString basePath = url.path(QUrl::FullyDecoded);
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    const QUrl relative(path, QUrl::TolerantMode);
    // Decoded and then set as decoded text, so an escape is encoded once: "a%20b" does not turn
    // into "a%2520b".
    url.setPath(basePath + relative.path(QUrl::FullyDecoded), QUrl::DecodedMode);
    QUrlQuery query(relative);
    // Encoded beforehand because QUrlQuery takes its items in encoded form; an "&" in the id would
    // otherwise split the query.
    query.addQueryItem(QStringLiteral("launcherUserId"), QString::fromLatin1(QUrl::toPercentEncoding(m_userId)));
    url.setQuery(query);
    url.setFragment(QString());
    request.setUrl(url);
    request.setTransferTimeout(m_requestTimeoutMs);
    // A redirect is not followed. Its 3xx status lies outside 200 to 299, so evaluate() turns it
    // into an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/json");

    QNetworkReply *reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!idempotencyKey.isEmpty())
            request.setRawHeader("Idempotency-Key", idempotencyKey);
        reply = m_network.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact));
    } else {
        reply = m_network.get(request);
    }
    m_activeReplies.insert(reply);
    // Captured by value when sending; the handler compares it with the generation at the time the
    // reply ends.
    const quint64 generation = m_generation;
    auto buffer = std::make_shared<CappedReplyBuffer>();
    attachCappedReader(reply, buffer, this, m_requestDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, generation, callback = std::move(callback)] {
        // Done for stale replies too: only their result is dropped, not their clean-up.
        m_activeReplies.remove(reply);
        reply->deleteLater();
        if (generation != m_generation)
            return;
        buffer->readAvailable(reply);
        // Without an HTTP response the status attribute is unset and reads as 0, which also fails
        // the 2xx test.
        const DlcStoreReply::Outcome outcome =
            DlcStoreReply::evaluate(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), buffer->body,
                                    reply->error() != QNetworkReply::NoError, buffer->tooLarge);
        callback(outcome.data, outcome.error);
    });
}

// Common end of a failed step. The item list, page and pending order stay, so the page keeps
// showing the last good state beside the error.
void DlcStoreService::fail(const QString &text)
{
    m_busyFlag = false;
    m_message = text;
    emit changed();
}

// --- Catalogue ----------------------------------------------------------------

void DlcStoreService::refresh()
{
    if (busy())
        return;
    m_busyFlag = true;
    m_message = QStringLiteral("正在读取 DLC 商城…");
    emit changed();
    sendRequest(QStringLiteral("dlc?page=%1&owned=%2").arg(m_page).arg(m_ownedOnly ? 1 : 0), nullptr,
                [this](const QJsonObject &data, const QString &error) {
                    if (!error.isEmpty())
                        fail(error);
                    else
                        applyCatalog(data);
                });
}

void DlcStoreService::applyCatalog(const QJsonObject &data)
{
    const QJsonValue items = data.value(QStringLiteral("items"));
    // Checked before anything is assigned, so a malformed reply keeps the previous list.
    if (!items.isArray()) {
        fail(QStringLiteral("DLC 目录格式无效"));
        return;
    }
    m_items = items.toArray().toVariantList();
    // At least 1 even when the field is missing, which keeps the range that loadPage() clamps to
    // from being empty.
    m_totalPages = qMax(1, data.value(QStringLiteral("totalPages")).toInt(0));
    annotateLocalVersions();
    m_busyFlag = false;
    m_message = m_items.isEmpty() ? QStringLiteral("暂无 DLC，敬请期待") : QStringLiteral("DLC 商城已更新");
    emit changed();
}

void DlcStoreService::annotateLocalVersions()
{
    // toMap() yields a copy, so the extended map has to be written back into the list.
    for (QVariant &element : m_items) {
        QVariantMap item = element.toMap();
        const QString packId = item.value(QStringLiteral("packId")).toString();
        item.insert(QStringLiteral("localVersion"), installedDlcVersion(m_gameDirectory, packId));
        element = item;
    }
}

void DlcStoreService::setOwnedOnly(bool owned)
{
    if (busy())
        return;
    m_ownedOnly = owned;
    // The other list may have fewer pages, so the old page number does not carry over.
    m_page = 1;
    refresh();
}

void DlcStoreService::loadPage(int page)
{
    if (busy())
        return;
    // With 3 pages known, a request for page 7 loads page 3 and one for page 0 loads page 1.
    m_page = qMax(1, qMin(page, m_totalPages));
    refresh();
}

// --- Orders -------------------------------------------------------------------

void DlcStoreService::purchase(const QVariant &packId, const QString &method, const QVariant &expectedPrice,
                               const QString &manifestHash)
{
    const qint64 id = DlcStoreReply::packIdOf(packId);
    if (busy() || id <= 0)
        return;
    qint64 expectedAmount = 0;
    // The confirmed price goes to the platform as expectedAmount, so a value such as 9.5 ends here
    // instead of being sent as 9 or 10.
    if (!jsonToBoundedInteger(QJsonValue::fromVariant(expectedPrice), 0, kJsonExactIntegerMax, expectedAmount)) {
        fail(QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
        return;
    }
    const QString fingerprint = DlcStoreReply::purchaseFingerprint(id, method, expectedAmount, manifestHash);
    // An unchanged fingerprint reuses the key in memory. Otherwise the settings are asked, which
    // hold one fingerprint and key per user: buying pack 1, then pack 2, then pack 1 again creates
    // a new key each time.
    if (fingerprint != m_requestFingerprint && !m_userId.isEmpty()) {
        // One key per user and purchase: a retry after a time-out, an error or
        // a restart reaches the platform as the same order.
        m_requestFingerprint = fingerprint;
        SettingsFile settings;
        const QString group = requestGroup(m_userId);
        m_requestKey = settings.value(group + QStringLiteral("/fingerprint")).toString() == fingerprint
            ? settings.value(group + QStringLiteral("/key")).toByteArray()
            : QByteArray();
        if (m_requestKey.isEmpty())
            m_requestKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        settings.setValue(group + QStringLiteral("/fingerprint"), fingerprint);
        settings.setValue(group + QStringLiteral("/key"), m_requestKey);
        // Written out before the request is sent, so a restart while the reply is outstanding
        // still finds the key.
        settings.sync();
    }
    const QJsonObject body{{QStringLiteral("method"), method},
                           {QStringLiteral("expectedAmount"), expectedAmount},
                           {QStringLiteral("manifestHash"), manifestHash}};
    m_busyFlag = true;
    m_message = QStringLiteral("正在创建 DLC 订单…");
    emit changed();
    sendRequest(
        QStringLiteral("dlc/%1/orders").arg(id), &body,
        [this](const QJsonObject &data, const QString &error) {
            if (!error.isEmpty())
                fail(error);
            else
                applyOrderState(data);
        },
        m_requestKey);
}

void DlcStoreService::checkOrder()
{
    if (busy() || m_pendingOrder.isEmpty())
        return;
    m_busyFlag = true;
    emit changed();
    // The reply takes the same path as that of a purchase, so both end in applyOrderState().
    sendRequest(QStringLiteral("dlc/orders/") + QString::fromLatin1(QUrl::toPercentEncoding(m_pendingOrder)), nullptr,
                [this](const QJsonObject &data, const QString &error) {
                    if (!error.isEmpty())
                        fail(error);
                    else
                        applyOrderState(data);
                });
}

void DlcStoreService::applyOrderState(const QJsonObject &data)
{
    const QString orderNo = data.value(QStringLiteral("orderNo")).toString();
    // A missing or unusable number leaves no pending order, and checkOrder() then does nothing.
    m_pendingOrder = DlcStoreReply::isSafeOrderNumber(orderNo) ? orderNo : QString();
    // Kept as received; openPayment() judges it before use.
    m_checkoutUrl = data.value(QStringLiteral("checkoutUrl")).toString();
    const QString status = data.value(QStringLiteral("status")).toString();
    // Any status outside these two groups counts as still open and leads to the prompt to pay.
    const bool settled = status == QLatin1String("paid") || status == QLatin1String("owned");
    const bool closed = status == QLatin1String("cancelled") || status == QLatin1String("refunded");

    SettingsFile settings;
    if (settled || closed) {
        m_pendingOrder.clear();
        m_checkoutUrl.clear();
    }
    // Dropping the key lets a later purchase of the same pack start a new order instead of
    // repeating the closed one. A settled order keeps its key.
    if (closed) {
        m_requestKey.clear();
        m_requestFingerprint.clear();
        settings.remove(requestGroup(m_userId));
    }
    // Written before anyone hears of the outcome, so the order is never
    // restored after it ended.
    settings.setValue(pendingKey(m_userId), m_pendingOrder);
    settings.sync();

    m_busyFlag = false;
    if (settled)
        m_message = QStringLiteral("DLC 授权已确认，可点击下载安装");
    else if (closed)
        m_message = QStringLiteral("订单已关闭或退款，未增加授权");
    else
        m_message = QStringLiteral("请前往收银台付款，完成后点击查询订单；不要重复支付");
    // Handlers of the two signals below run inside the emits and may change the session, so the
    // generation is noted beforehand.
    const quint64 generation = m_generation;
    emit changed();
    if (!settled)
        return;
    emit purchaseCompleted();
    // The pack now shows as owned; a session change meanwhile has its own state.
    if (generation == m_generation)
        refresh();
}

void DlcStoreService::openPayment()
{
    // The checkout address is not saved with the order. After a restart only the number is back,
    // so the player is asked to query the order first, which delivers the address again.
    const QUrl checkout(m_checkoutUrl, QUrl::TolerantMode);
    if (!m_checkoutUrl.isEmpty() && DlcStoreReply::isAcceptableCheckoutUrl(checkout, m_baseRequest.url())) {
        if (!Shell::instance().openUrl(checkout)) {
            m_message = QStringLiteral("无法打开浏览器，请手动访问：%1").arg(checkout.toString());
            emit changed();
        }
        return;
    }
    m_message = QStringLiteral("请先查询订单，获取有效的收银台链接");
    emit changed();
}
