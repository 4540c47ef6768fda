// Community scenarios: the selected scenario's detail and comment pages, and
// the three actions on it (comment, like, purchase), with the bookkeeping of
// purchases whose outcome is unknown.
#include "services/communitylevelsservice.h"

#include "json/jsoninteger.h"
#include "services/communitylevelsreply.h"

#include <QJsonArray>
#include <QNetworkReply>

#include <algorithm>
#include <cmath>

using namespace CommunityLevelsReply;

namespace {

// 2^53 - 1: replies are matched by comparing ids as doubles, which is exact for whole numbers up
// to here.
constexpr qlonglong MaxSceneId = 9007199254740991LL;
constexpr int MaxPage = 100000;
constexpr int CommentPageSize = 20;
// Counted in code points, so a character stored as a surrogate pair uses up one, not two.
constexpr int MaxCommentCodePoints = 2000;

// The platform still knows the player when it says so, or, from platforms
// that do not say, when it reports the player's gold.
bool viewerKnown(const QJsonObject &data)
{
    // Once the field is present it decides alone: null or the string "true" counts as not known.
    // The gold balance is consulted only when the field is absent.
    const QJsonValue authenticated = data.value(QStringLiteral("viewerAuthenticated"));
    if (!authenticated.isUndefined())
        return authenticated == QJsonValue(true);
    const QJsonValue gold = data.value(QStringLiteral("viewerGoldBalance"));
    return gold.isDouble() && std::isfinite(gold.toDouble());
}

// A whole number as the detail carries it; false when it is none.
bool toInteger(const QVariant &value, qlonglong *out)
{
    bool ok = false;
    qint64 number = 0;
    // Doubles take the strict path because QVariant would round them: 2.5 would come out as 3 and
    // be reported as a success. Other types use QVariant's own conversion, which fails for a
    // missing value.
    if (value.typeId() == QMetaType::Double)
        ok = jsonToBoundedInteger(QJsonValue(value.toDouble()), -kJsonExactIntegerMax, kJsonExactIntegerMax, number);
    else
        number = value.toLongLong(&ok);
    if (ok)
        *out = number;
    return ok;
}

} // namespace

// The shared gate of the three actions. It needs a loaded detail, so a failed detail load blocks
// them, and it holds them back while a detail reload could still change the price or revision.
// Only one action runs at a time.
bool CommunityLevelsService::canAct() const
{
    return ready() && m_selectedId > 0 && !m_detail.isEmpty() && !m_detailBusy && !m_actionBusy;
}

void CommunityLevelsService::openLevel(qlonglong id)
{
    // A running action blocks opening another level, but closeLevel() has no such check, so the
    // action callbacks still compare their scene with m_selectedId.
    if (!ready() || m_actionBusy || id < 1 || id > MaxSceneId)
        return;
    // Reopening the same level keeps its detail and comments on show while they reload. For
    // another level the id is assigned after closeLevel(), which resets it to 0.
    if (id != m_selectedId) {
        closeLevel();
        m_selectedId = id;
    }
    m_error.clear();
    m_message.clear();
    fetchDetail();
    loadComments(1);
}

void CommunityLevelsService::closeLevel()
{
    // Raised before the aborts: an abort can run the reply's callback at once, and the outdated
    // generation makes that callback return without touching the state. m_uncertainPurchases is
    // not cleared here, so closing and reopening a level does not lift its purchase block.
    ++m_detailGeneration;
    ++m_commentsGeneration;
    if (m_detailReply)
        m_detailReply->abort();
    if (m_commentsReply)
        m_commentsReply->abort();
    m_detailReply.clear();
    m_commentsReply.clear();
    m_selectedId = 0;
    m_detail.clear();
    m_comments.clear();
    m_detailBusy = false;
    m_commentsBusy = false;
    m_commentTotalPages = 1;
    m_commentPage = 1;
    emit changed();
}

void CommunityLevelsService::fetchDetail()
{
    if (!ready() || m_selectedId <= 0)
        return;
    // The new number is taken before the old reply is aborted, so the old callback no longer
    // matches and cannot reset m_detailBusy for the new request.
    const quint64 generation = ++m_detailGeneration;
    if (m_detailReply)
        m_detailReply->abort();
    m_detailBusy = true;
    emit changed();
    const qlonglong sceneId = m_selectedId;
    m_detailReply = request(scenePath(sceneId), {}, nullptr, [this, sceneId, generation](const Result &result) {
        applyDetailResult(result, sceneId, generation);
    });
}

void CommunityLevelsService::applyDetailResult(const Result &result, qlonglong sceneId, quint64 generation)
{
    // A superseded reply changes nothing, not even the busy flag, which by now belongs to a newer
    // request or was reset by closeLevel().
    if (generation != m_detailGeneration || sceneId != m_selectedId)
        return;
    m_detailReply.clear();
    m_detailBusy = false;

    const QJsonObject &data = result.data;
    const QJsonValue id = data.value(QStringLiteral("id"));
    // The reply has to name the scene that was asked for, and both purchase flags must be real
    // booleans, because purchase() and the settling below rely on them.
    const bool valid = result.ok && id.isDouble() && id.toDouble() == double(sceneId)
        && data.value(QStringLiteral("purchasedByMe")).isBool() && data.value(QStringLiteral("canPurchase")).isBool();
    if (!valid) {
        // An empty detail makes canAct() false, so no action can run on outdated data.
        m_detail.clear();
        setError(result.message.isEmpty() ? QStringLiteral("关卡详情响应无效，请刷新") : result.message);
        return;
    }

    const bool known = viewerKnown(data);
    const bool wasUncertain = m_uncertainPurchases.contains(sceneId);
    // An open purchase is settled only by a reply that knows the player. For a viewer who is
    // logged out, purchasedByMe being false says nothing about the purchase, so the mark stays.
    const bool settled = wasUncertain && known;
    if (settled)
        m_uncertainPurchases.remove(sceneId);

    m_detail = data.toVariantMap();
    // The whole detail is merged into the list row, so the two show the same values.
    patchListItem(sceneId, m_detail);

    bool bought = false;
    // Either answer lifts the block: true confirms the purchase, false means the player may buy
    // again after checking the price.
    if (settled) {
        bought = data.value(QStringLiteral("purchasedByMe")).toBool();
        m_error.clear();
        m_message = bought ? QStringLiteral("已确认购买成功，授权已同步")
                           : QStringLiteral("已核实当前授权状态；如需购买，请重新确认价格");
    } else if (wasUncertain) {
        m_message.clear();
        m_error = QStringLiteral("登录状态已失效，请重新登录后核实购买结果");
    }
    // Emitted only when a formerly uncertain purchase proves to have gone through; an ordinary
    // refresh of an owned level does not announce it again.
    if (bought)
        emit purchaseCompleted();
    emit changed();
}

void CommunityLevelsService::loadComments(int page)
{
    if (!ready() || m_selectedId <= 0 || page < 1 || page > MaxPage)
        return;
    // Comments have their own generation, so turning a page does not cancel a detail load, and the
    // other way round.
    const quint64 generation = ++m_commentsGeneration;
    if (m_commentsReply)
        m_commentsReply->abort();
    m_commentsBusy = true;
    emit changed();
    const qlonglong sceneId = m_selectedId;
    m_commentsReply = request(scenePath(sceneId, QStringLiteral("/comments")),
                              {{QStringLiteral("page"), page}, {QStringLiteral("per_page"), CommentPageSize}}, nullptr,
                              [this, sceneId, generation](const Result &result) {
                                  applyCommentsResult(result, sceneId, generation);
                              });
}

void CommunityLevelsService::applyCommentsResult(const Result &result, qlonglong sceneId, quint64 generation)
{
    if (generation != m_commentsGeneration || sceneId != m_selectedId)
        return;
    m_commentsReply.clear();
    m_commentsBusy = false;

    const QJsonObject &data = result.data;
    // On failure the comments and page numbers already shown stay as they were.
    if (!result.ok || !isValidPageData(data)) {
        setError(result.message.isEmpty() ? QStringLiteral("评论响应无效，请刷新") : result.message);
        return;
    }
    // The page check bounded "total", "page" and "perPage"; "rootTotal",
    // when it is a whole number, takes the place of "total", held within 0
    // and 2147483647.
    const JsonRead<qint64> rootTotal = readJsonInteger(data.value(QStringLiteral("rootTotal")), -kJsonExactIntegerMax,
                                                       kJsonExactIntegerMax, JsonNumber::Whole);
    // A rootTotal of 45 with perPage 20 gives 3 pages even if total is 300. A negative rootTotal
    // is raised to 0, which pageCount turns into one page.
    const qint64 count = std::clamp<qint64>(
        rootTotal.isRead() ? rootTotal.valueOr(0)
                           : readJsonInteger(data.value(QStringLiteral("total")), 0, 2147483647, JsonNumber::Whole).valueOr(0),
        0, 2147483647);
    m_comments = data.value(QStringLiteral("items")).toArray().toVariantList();
    m_commentPage = data.value(QStringLiteral("page")).toInt();
    m_commentTotalPages =
        pageCount(count, readJsonInteger(data.value(QStringLiteral("perPage")), 1, 100, JsonNumber::Whole).valueOr(1));
    emit changed();
}

// Drops a list load still under way, since its rows may date from before the action and would undo
// the patch made to the row afterwards. Emits nothing itself; the callers emit changed() once
// their own state is set.
void CommunityLevelsService::beginAction()
{
    ++m_listGeneration;
    if (m_listReply)
        m_listReply->abort();
    m_listReply.clear();
    m_listBusy = false;
    m_actionBusy = true;
    m_error.clear();
    m_message.clear();
}

// --- Comment ------------------------------------------------------------------

void CommunityLevelsService::postComment(const QString &content)
{
    if (!canAct())
        return;
    // The trimmed text is what gets checked and sent, so a comment of blanks alone is refused.
    const QString text = content.trimmed();
    if (text.isEmpty() || codePointCount(text) > MaxCommentCodePoints) {
        setError(QStringLiteral("请填写 1 至 2000 字的评论"));
        return;
    }
    const QJsonObject body{{QStringLiteral("content"), text}, {QStringLiteral("parentId"), 0}};
    beginAction();
    emit changed();
    // Copied for the callback, because closeLevel() can change the selection before the reply
    // arrives.
    const qlonglong sceneId = m_selectedId;
    // Player, scene and text together identify the intent, so an edited comment asks for a key
    // under a different string. applyCommentResult settles the key once the outcome is sure.
    const QByteArray key = m_commentKey.keyFor(QStringLiteral("%1|%2|%3").arg(m_userId, QString::number(sceneId), text));
    // The callback gets the untrimmed content, so commentPosted hands back exactly what was
    // submitted.
    request(
        scenePath(sceneId, QStringLiteral("/comments")), {}, &body,
        [this, sceneId, content](const Result &result) { applyCommentResult(result, sceneId, content); }, key);
}

void CommunityLevelsService::applyCommentResult(const Result &result, qlonglong sceneId,
                                                const QString &submittedContent)
{
    m_actionBusy = false;
    // A successful reply without a usable comment id does not count as posted. Its outcome is
    // open, so the key below is kept, as it is for uncertain failures.
    const bool posted = result.ok && isSafeInteger(result.data.value(QStringLiteral("id")), 1);
    if (posted || (!result.ok && !result.uncertain))
        m_commentKey.settle();
    if (!posted) {
        setError(result.message.isEmpty() ? QStringLiteral("评论结果未确认，请刷新评论后再决定是否重试")
                                          : result.message);
        return;
    }
    const QJsonValue commentCount = result.data.value(QStringLiteral("commentCount"));
    // The count is optional: without a valid one the comment still counts as posted and the old
    // number stays.
    if (qint64 count = 0; jsonToBoundedInteger(commentCount, 0, kJsonExactIntegerMax, count)) {
        patchListItem(sceneId, {{QStringLiteral("commentCount"), count}});
        if (sceneId == m_selectedId)
            m_detail.insert(QStringLiteral("commentCount"), count);
    }
    m_message = QStringLiteral("评论已发布");
    emit changed();
    // Announced even if the level was closed meanwhile; only the reload of the comments depends on
    // the selection.
    emit commentPosted(sceneId, submittedContent);
    if (sceneId == m_selectedId)
        loadComments(1);
}

// --- Like ---------------------------------------------------------------------

void CommunityLevelsService::toggleLike()
{
    if (!canAct())
        return;
    beginAction();
    emit changed();
    const qlonglong sceneId = m_selectedId;
    // The loads pass nullptr as body and the actions pass an object; a like has nothing to add, so
    // its object is empty.
    const QJsonObject body;
    request(scenePath(sceneId, QStringLiteral("/like")), {}, &body,
            [this, sceneId](const Result &result) { applyLikeResult(result, sceneId); });
}

void CommunityLevelsService::applyLikeResult(const Result &result, qlonglong sceneId)
{
    m_actionBusy = false;
    const QJsonValue liked = result.data.value(QStringLiteral("likedByMe"));
    const QJsonValue likeCount = result.data.value(QStringLiteral("likeCount"));
    // The request does not say which state is wanted, so the reply must give both the new state
    // and the count before either is shown.
    if (!result.ok || !liked.isBool() || !isSafeInteger(likeCount, 0)) {
        setError(result.message.isEmpty() ? QStringLiteral("点赞状态未确认，请刷新后再操作") : result.message);
        // Show the platform's state again rather than a guess.
        if (sceneId == m_selectedId)
            fetchDetail();
        return;
    }
    const QVariantMap patch{{QStringLiteral("likedByMe"), liked.toBool()},
                            {QStringLiteral("likeCount"), jsonIntegerOr(likeCount, 0, kJsonExactIntegerMax, 0)}};
    patchListItem(sceneId, patch);
    // The list row is patched in any case, the detail only while the same level is still selected.
    if (sceneId == m_selectedId) {
        for (auto it = patch.cbegin(); it != patch.cend(); ++it)
            m_detail.insert(it.key(), it.value());
    }
    emit changed();
}

// --- Purchase -----------------------------------------------------------------

void CommunityLevelsService::purchase(const QString &currency, qlonglong expectedPrice)
{
    if (!canAct())
        return;
    // Kept out of canAct() because the block concerns this scene's purchase alone; commenting and
    // liking stay possible.
    if (m_uncertainPurchases.contains(m_selectedId)) {
        setError(QStringLiteral("上次购买结果尚未确认，请先刷新详情核实授权"));
        return;
    }
    // An unknown currency leaves the key empty, which makes priceOk false and ends in the refusal
    // below.
    QString priceKey;
    if (currency == QLatin1String("gold"))
        priceKey = QStringLiteral("downloadPriceGold");
    else if (currency == QLatin1String("grid_voucher"))
        priceKey = QStringLiteral("downloadPriceVoucher");

    qlonglong revision = 0;
    const bool revisionOk = toInteger(m_detail.value(QStringLiteral("communityRevision")), &revision);
    qlonglong listedPrice = 0;
    const bool priceOk = !priceKey.isEmpty() && toInteger(m_detail.value(priceKey), &listedPrice);
    const QVariant canPurchase = m_detail.value(QStringLiteral("canPurchase"));
    // The price the caller passes must still be the one in the loaded detail: with 100 expected
    // and 120 listed, nothing is sent. A price of 0 is refused too, as is a missing or fractional
    // revision.
    if (!priceOk || !canPurchase.toBool() || expectedPrice < 1 || listedPrice != expectedPrice || !revisionOk
        || revision < 1) {
        setError(QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
        return;
    }

    const QJsonObject body{{QStringLiteral("payment_currency"), currency},
                           {QStringLiteral("expected_price"), expectedPrice},
                           {QStringLiteral("expected_revision"), revision}};
    beginAction();
    // Set after beginAction(), which clears the message.
    m_message = QStringLiteral("正在确认购买…");
    emit changed();
    const qlonglong sceneId = m_selectedId;
    // Price and revision are part of the intent, so buying after either has changed is a new
    // purchase and not a repeat of the earlier one.
    const QByteArray key = m_purchaseKey.keyFor(
        QStringLiteral("%1|%2|%3|%4|%5")
            .arg(m_userId, QString::number(sceneId), currency, QString::number(expectedPrice), QString::number(revision)));
    request(
        scenePath(sceneId, QStringLiteral("/purchase")), {}, &body,
        [this, sceneId](const Result &result) { applyPurchaseResult(result, sceneId); }, key);
}

void CommunityLevelsService::applyPurchaseResult(const Result &result, qlonglong sceneId)
{
    m_actionBusy = false;
    const QJsonObject &data = result.data;
    const QJsonValue confirmedScene = data.value(QStringLiteral("sceneId"));
    // A successful status alone does not prove the purchase: the reply must grant the entitlement,
    // name this scene and carry a purchase id.
    const bool confirmed = result.ok && data.value(QStringLiteral("entitled")) == QJsonValue(true)
        && data.value(QStringLiteral("purchasedByMe")) == QJsonValue(true) && confirmedScene.isDouble()
        && confirmedScene.toDouble() == double(sceneId) && isSafeInteger(data.value(QStringLiteral("purchaseId")), 1);
    // Only a sure answer ends the intent; after any other the same purchase
    // goes out again under the same key.
    if (confirmed || (!result.ok && !result.uncertain))
        m_purchaseKey.settle();

    if (!confirmed) {
        // A successful reply that fails the confirmation is treated like a lost one, since the
        // purchase may have been carried out.
        if (result.uncertain || result.ok) {
            // The platform may have charged the player: no second purchase
            // until a detail reply tells what happened.
            m_uncertainPurchases.insert(sceneId);
            setError(QStringLiteral("购买结果尚未确认，请刷新详情核实授权后再操作，避免重复提交"));
            return;
        }
        // A definite refusal leaves no block. The detail is fetched again because the price,
        // revision or entitlement it shows may be outdated.
        setError(result.message);
        if (sceneId == m_selectedId)
            fetchDetail();
        return;
    }

    // Removed before the reload at the end, so that a valid detail reply does not take this
    // purchase for one just settled, replace the message and emit purchaseCompleted a second time.
    m_uncertainPurchases.remove(sceneId);
    // Shows the level as owned at once, without waiting for the detail reload.
    const QVariantMap patch{{QStringLiteral("entitled"), true},
                            {QStringLiteral("purchasedByMe"), true},
                            {QStringLiteral("canPurchase"), false},
                            {QStringLiteral("purchaseRequired"), false}};
    patchListItem(sceneId, patch);
    if (sceneId == m_selectedId) {
        for (auto it = patch.cbegin(); it != patch.cend(); ++it)
            m_detail.insert(it.key(), it.value());
    }
    m_message = data.value(QStringLiteral("alreadyPurchased")) == QJsonValue(true)
        ? QStringLiteral("此关卡已购买，授权已同步")
        : QStringLiteral("购买成功，关卡授权已同步");
    emit changed();
    emit purchaseCompleted();
    if (sceneId == m_selectedId)
        fetchDetail();
}

// Merges the patch into each list row with this id and leaves the row's other fields alone. Emits
// nothing; the callers emit changed() afterwards.
void CommunityLevelsService::patchListItem(qlonglong sceneId, const QVariantMap &patch)
{
    for (QVariant &item : m_items) {
        QVariantMap entry = item.toMap();
        qlonglong id = 0;
        // Rows without a whole-number id are skipped.
        if (!toInteger(entry.value(QStringLiteral("id")), &id) || id != sceneId)
            continue;
        for (auto it = patch.cbegin(); it != patch.cend(); ++it)
            entry.insert(it.key(), it.value());
        // toMap() returned a copy, so the changed row has to be stored back.
        item = entry;
    }
}
