/*
 * Takes a creator application from the platform's status reply through image uploads to
 * submission. applyCreatorStatus stores the requests, policy and images that the other methods
 * work from; uploadImage adds one image at a time, and submit checks the form against the policy
 * and sends the images' ids. One busy flag keeps uploads and submissions from overlapping. Each
 * call copies the request generation when it is sent, so its finish handler can drop a reply that
 * a reset has overtaken. Refusals and failures end as text in m_message, followed by changed().
 */
#include "services/creatorapplicationservice.h"

#include "json/jsoninteger.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

// An uploaded image's id, as the platform gave it: a whole number from 1,
// else 0 (no image). A fraction is no id: cut off it would name another
// image.
qint64 imageIdOf(const QVariant &image)
{
    return readJsonInteger(QJsonValue::fromVariant(image.toMap().value(QStringLiteral("id"))), 1, kJsonExactIntegerMax,
                           JsonNumber::Whole)
        .valueOr(0);
}

constexpr qint64 kMaxReplyBytes = 262144;
// 5 * 1024 * 1024 bytes. The refusal text in checkPortfolioImage names 5 MiB, so the two must
// change together.
constexpr qint64 kMaxImageBytes = 5242880;
constexpr int kMaxImages = 3;
constexpr int kMaxImageSide = 4096;
// Tighter than the side limit alone: 4096 x 4096 is 16777216 pixels and is refused, while 4000 x
// 4000 is exactly 16000000 and passes.
constexpr qint64 kMaxImagePixels = 16000000;
// Both are transfer timeouts: they abort a call when no data moves for that long and do not limit
// its total duration.
constexpr int kSubmitTimeoutMs = 30000;
constexpr int kUploadTimeoutMs = 60000;

QByteArray newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
}

// Replies larger than the cap, or not JSON, read as an empty object.
QJsonObject readReplyObject(QNetworkReply *reply)
{
    // Called once the reply has finished, so the bytes available are the whole body. Text that
    // does not parse gives a null document, whose object is empty.
    if (reply->bytesAvailable() > kMaxReplyBytes)
        return {};
    return QJsonDocument::fromJson(reply->read(kMaxReplyBytes)).object();
}

bool codeIsZero(const QJsonObject &body)
{
    const QJsonValue code = body.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0.0;
}

// Every selected value is one of the options' values, none twice.
bool selectionWithinOptions(const QVariant &selection, const QVariant &options)
{
    const QVariantList selected = selection.toList();
    // No selection is accepted here, as is a value that is not a list, since it converts to an
    // empty one. Whether a selection is required is decided by the caller.
    if (selected.isEmpty())
        return true;
    QSet<QString> allowed;
    for (const QVariant &option : options.toList())
        allowed.insert(option.toMap().value(QStringLiteral("value")).toString());
    QSet<QString> seen;
    for (const QVariant &value : selected) {
        const QString text = value.toString();
        // With options a and b, the selection a, b passes, a, c fails on c, and a, a fails on the
        // second a.
        if (!allowed.contains(text) || seen.contains(text))
            return false;
        seen.insert(text);
    }
    return true;
}

// toBool() turns a missing value into false, so the stored type is checked to tell an unanswered
// question from a "no".
bool isBool(const QVariantMap &fields, const QString &key)
{
    return fields.contains(key) && fields.value(key).metaType().id() == QMetaType::Bool;
}

} // namespace

CreatorApplicationService::CreatorApplicationService(QObject *parent)
    : QObject(parent)
{
}

// Only these three statuses lock the form. Any other, including "none", leaves it open as long as
// ready() holds.
bool CreatorApplicationService::editable() const
{
    return ready() && m_status != QLatin1String("pending") && m_status != QLatin1String("approved")
        && m_status != QLatin1String("revoked");
}

void CreatorApplicationService::reset()
{
    // The generation moves first so that handlers of the aborted replies
    // recognise them as stale.
    ++m_requestGeneration;
    m_ownerKey.clear();
    m_application.clear();
    m_policy.clear();
    m_images.clear();
    m_status.clear();
    m_message.clear();
    m_applyRequest = QNetworkRequest();
    m_portfolioRequest = QNetworkRequest();
    // Cleared here because the finish handlers of the aborted replies return on the generation
    // check before they reach their own clearing of the flag.
    m_busy = false;
    m_submitKey.settle();
    // findChildren returns a separate list, so the handlers that abort() triggers during the loop
    // cannot disturb it.
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    emit changed();
}

// Takes over a status reply. A new owner starts from a reset; for the same owner, running calls go
// on, and the requests, status, policy and application are replaced each time.
void CreatorApplicationService::applyCreatorStatus(const QString &ownerKey, const QNetworkRequest &applyRequest,
                                                   const QNetworkRequest &portfolioRequest, const QJsonObject &data,
                                                   const QString &defaultPenName)
{
    // Worked out before the reset, which clears m_ownerKey, and needed again below to decide what
    // happens to the images.
    const bool sameOwner = ownerKey == m_ownerKey;
    if (!sameOwner)
        reset();
    m_ownerKey = ownerKey;
    m_applyRequest = applyRequest;
    m_portfolioRequest = portfolioRequest;

    const QJsonValue statusValue = data.value(QStringLiteral("status"));
    // A missing or non-text status reads as "none", which leaves the form editable.
    const QString status = statusValue.isString() ? statusValue.toString() : QStringLiteral("none");
    // Compared before m_status is overwritten; the image merge below depends on it.
    const bool statusChanged = status != m_status;
    m_status = status;

    m_policy = data.value(QStringLiteral("applicationPolicy")).toObject().toVariantMap();
    QVariantMap application = data.value(QStringLiteral("application")).toObject().toVariantMap();
    if (application.value(QStringLiteral("penName")).toString().isEmpty())
        application.insert(QStringLiteral("penName"), defaultPenName);

    const QVariantList serverImages = application.value(QStringLiteral("portfolioImages")).toList();
    // The local list decides which images exist. With local ids 1, 2, 3 and server ids 1, 4, image
    // 1 is refreshed, 2 and 3 stay, and 4 is not added, so an image removed locally does not come
    // back with the next reply.
    if (sameOwner && !statusChanged) {
        // Images uploaded since the last reply stay; known ones are refreshed.
        for (QVariant &local : m_images) {
            const QVariant id = local.toMap().value(QStringLiteral("id"));
            for (const QVariant &server : serverImages) {
                if (server.toMap().value(QStringLiteral("id")) == id) {
                    local = server.toMap();
                    break;
                }
            }
        }
    } else {
        // For another owner or a new status the platform's list replaces the local one, and
        // uploads it does not list are dropped.
        m_images = serverImages;
    }
    m_application = application;
    // Only a missing policy sets a message; otherwise the text of the last action stays visible.
    if (!ready())
        m_message = QStringLiteral("平台尚未提供申请条件，请刷新或更新平台服务后重试");
    emit changed();
}

// Returns the first problem found as text for the user, or an empty string when the form may be
// sent. It works on its arguments alone, so the policy and images passed in must be the current
// ones.
QString CreatorApplicationService::validateApplicationFields(const QVariantMap &fields, const QVariantMap &policy,
                                                             const QVariantList &images)
{
    // Lengths are measured after trimming, as submit sends the texts. size() counts UTF-16 units,
    // so a character outside the basic plane counts as two. An empty name is accepted.
    if (fields.value(QStringLiteral("penName")).toString().trimmed().size() > 120)
        return QStringLiteral("创作者名称最多 120 字");
    const qsizetype messageLength = fields.value(QStringLiteral("message")).toString().trimmed().size();
    if (messageLength < 10 || messageLength > 2000)
        return QStringLiteral("请填写 10 至 2000 字的技能与作品说明");
    if (!isBool(fields, QStringLiteral("hasModelingSkills")) || !isBool(fields, QStringLiteral("hasProgrammingSkills")))
        return QStringLiteral("请选择是否具备建模和编程能力");
    // Only modelling needs a choice to back it up; programming skills may be claimed without
    // naming a language.
    if (fields.value(QStringLiteral("hasModelingSkills")).toBool()
        && fields.value(QStringLiteral("modelingSoftware")).toList().isEmpty())
        return QStringLiteral("请选择至少一种会使用的建模软件");
    // The form may have been filled in under an earlier policy, so the choices are checked against
    // the options that apply now.
    if (!selectionWithinOptions(fields.value(QStringLiteral("modelingSoftware")), policy.value(QStringLiteral("modelingSoftware")))
        || !selectionWithinOptions(fields.value(QStringLiteral("programmingLanguages")),
                                   policy.value(QStringLiteral("programmingLanguages"))))
        return QStringLiteral("技能选项已更新，请重新打开申请表");
    if (images.isEmpty() || images.size() > kMaxImages)
        return QStringLiteral("请上传 1 至 3 张作品图片");
    QSet<qint64> ids;
    for (const QVariant &image : images) {
        // An image without a usable id gives 0 and fails the same test as a duplicate, so the ids
        // submit sends are valid and distinct.
        const qint64 id = imageIdOf(image);
        if (id < 1 || ids.contains(id))
            return QStringLiteral("作品图片无效，请移除后重新上传");
        ids.insert(id);
    }
    // Consent counts only for the version in the current policy: a form that accepted "1" is
    // refused once the policy says "2". A policy without a version cannot be accepted at all.
    const QString termsVersion = policy.value(QStringLiteral("termsVersion")).toString();
    if (fields.value(QStringLiteral("termsAccepted")).metaType().id() != QMetaType::Bool
        || !fields.value(QStringLiteral("termsAccepted")).toBool() || termsVersion.isEmpty()
        || fields.value(QStringLiteral("termsVersion")).toString() != termsVersion)
        return QStringLiteral("请阅读并明确同意当前创作与金币收益规则");
    return {};
}

// Judges a file before upload and returns the refusal text, or an empty string if it passes.
// byteLimit can only lower the built-in limit.
QString CreatorApplicationService::checkPortfolioImage(const QString &path, qint64 byteLimit)
{
    const QFileInfo info(path);
    const qint64 limit = qMin(byteLimit, kMaxImageBytes);
    // A symbolic link is refused even if its target would pass, and so is an empty file.
    if (!info.isFile() || info.isSymLink() || info.size() <= 0 || info.size() > limit)
        return QStringLiteral("请选择不超过 5 MiB 的本地作品图片");
    QImageReader reader(path);
    // The format comes from the file's content instead of its suffix, so a PNG named .jpg is
    // treated as a PNG.
    reader.setDecideFormatFromContent(true);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    if (format != QLatin1String("png") && format != QLatin1String("jpeg") && format != QLatin1String("jpg")
        && format != QLatin1String("webp"))
        return QStringLiteral("作品图片只支持 PNG、JPEG 或 WebP");
    // A format handler that cannot tell the dimensions gives an invalid size, which is refused.
    // The product is taken in 64 bits.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide
        || qint64(size.width()) * size.height() > kMaxImagePixels)
        return QStringLiteral("作品图片每边不能超过 4096 像素，总像素不能超过 1600 万");
    return {};
}

void CreatorApplicationService::refuse(const QString &text)
{
    m_busy = false;
    m_message = text;
    emit changed();
}

// Sends the form if nothing else is running and the status allows it; otherwise it returns
// silently. A problem in the form is reported through refuse without a request being made.
void CreatorApplicationService::submit(const QVariantMap &fields)
{
    if (m_busy || !editable())
        return;
    const QString problem = validateApplicationFields(fields, m_policy, m_images);
    if (!problem.isEmpty()) {
        refuse(problem);
        return;
    }

    // Every field of the form is carried over, then the trimmed texts and image ids are set on
    // top. QJsonObject keeps its keys sorted, so equal values serialise to equal text, which is
    // what the submission key below is made from.
    QJsonObject body = QJsonObject::fromVariantMap(fields);
    body.insert(QStringLiteral("penName"), fields.value(QStringLiteral("penName")).toString().trimmed());
    body.insert(QStringLiteral("message"), fields.value(QStringLiteral("message")).toString().trimmed());
    QJsonArray imageIds;
    for (const QVariant &image : std::as_const(m_images))
        imageIds.append(imageIdOf(image));
    body.insert(QStringLiteral("portfolioImageIds"), imageIds);

    QNetworkRequest request = m_applyRequest;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Sent again after no answer (a time-out, a dropped connection), the same
    // form is the same application, never a second one.
    request.setRawHeader("Idempotency-Key",
                         m_submitKey.keyFor(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))));
    request.setTransferTimeout(kSubmitTimeoutMs);

    const quint64 generation = m_requestGeneration;
    m_busy = true;
    m_message = QStringLiteral("正在提交创作者申请…");
    emit changed();
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The handler keeps its own copy of the body, so a success records exactly what was sent.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, body] { finishSubmit(reply, generation, body); });
}

void CreatorApplicationService::finishSubmit(QNetworkReply *reply, quint64 generation, const QJsonObject &body)
{
    // Scheduled before the generation check so that a stale reply is freed too.
    reply->deleteLater();
    if (generation != m_requestGeneration)
        return;
    const QJsonObject replyBody = readReplyObject(reply);
    m_busy = false;
    // A numeric code, zero or not, means the platform has answered, so the next attempt may count
    // as a new one. After a time-out there is no code, and the key stays for sending the same form
    // again.
    if (replyBody.value(QStringLiteral("code")).isDouble())
        m_submitKey.settle();
    // The body is read before the error is looked at, since an HTTP error may carry a message
    // worth showing.
    if (reply->error() != QNetworkReply::NoError || !codeIsZero(replyBody)) {
        const QString text = replyBody.value(QStringLiteral("message")).toString();
        m_message = text.isEmpty() ? QStringLiteral("申请提交失败，请重试") : text;
        emit changed();
        return;
    }
    // The pending status makes editable() false, which blocks further submissions and image
    // changes until a status reply says otherwise.
    m_status = QStringLiteral("pending");
    m_application = body.toVariantMap();
    // The body holds only the image ids, so the full entries are added for display.
    m_application.insert(QStringLiteral("portfolioImages"), m_images);
    const QString text = replyBody.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString();
    m_message = text.isEmpty() ? QStringLiteral("申请已提交，请等待审核") : text;
    emit changed();
    // Emitted last, so a listener already finds the pending status and the final message.
    emit submitted();
}

void CreatorApplicationService::uploadImage(const QUrl &fileUrl)
{
    if (m_busy || !editable())
        return;
    if (m_images.size() >= kMaxImages) {
        refuse(QStringLiteral("最多上传 3 张作品图片，请先移除一张"));
        return;
    }
    if (!fileUrl.isLocalFile()) {
        refuse(QStringLiteral("请选择本地作品图片"));
        return;
    }
    const QString path = fileUrl.toLocalFile();
    qint64 limit = kMaxImageBytes;
    // Example: 1048576.9 gives a limit of 1048576, and 8000000 is lowered to 5242880. Without the
    // entry, the built-in limit applies.
    if (m_policy.contains(QStringLiteral("portfolioMaxBytes"))) {
        // The platform's limit, a number with its fraction cut off, never
        // above the launcher's own; a value that is no size allows no image.
        const QJsonValue value = QJsonValue::fromVariant(m_policy.value(QStringLiteral("portfolioMaxBytes")));
        limit = std::min(readJsonInteger(value, 0, kJsonExactIntegerMax, JsonNumber::TruncateFraction).valueOr(0, 0),
                         kMaxImageBytes);
    }
    const QString problem = checkPortfolioImage(path, limit);
    if (!problem.isEmpty()) {
        refuse(problem);
        return;
    }

    // On the heap because the upload reads the file after this method has returned. Until it gets
    // a parent below, an early return has to delete it by hand.
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        refuse(QStringLiteral("无法读取作品图片"));
        return;
    }
    // The check above let only PNG, JPEG and WebP through, so the format can serve as a suffix.
    // JPEG is named jpg in the file name and turned back into image/jpeg for the content type.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QString extension = QString::fromLatin1(reader.format()).toLower();
    if (extension == QLatin1String("jpeg"))
        extension = QStringLiteral("jpg");

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // The file name sent is built from the format alone; the local name does not leave the
    // machine.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"image\"; filename=\"portfolio.%1\"").arg(extension));
    part.setHeader(QNetworkRequest::ContentTypeHeader, extension == QLatin1String("jpg")
                                                           ? QStringLiteral("image/jpeg")
                                                           : QStringLiteral("image/%1").arg(extension));
    part.setBodyDevice(file);
    // setBodyDevice does not take ownership. The file belongs to the multipart and the multipart
    // to the reply, so deleting the reply frees all three, and none goes away while data is still
    // being sent.
    file->setParent(multiPart);
    multiPart->append(part);

    QNetworkRequest request = m_portfolioRequest;
    request.setTransferTimeout(kUploadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Every upload gets a new key, unlike submit: choosing the same file again is a separate
    // upload.
    request.setRawHeader("Idempotency-Key", newIdempotencyKey());

    const quint64 generation = m_requestGeneration;
    m_busy = true;
    m_message = QStringLiteral("正在上传作品图片…");
    emit changed();
    QNetworkReply *reply = m_network.post(request, multiPart);
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { finishUpload(reply, generation); });
}

void CreatorApplicationService::finishUpload(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_requestGeneration)
        return;
    const QJsonObject body = readReplyObject(reply);
    const QJsonObject image = body.value(QStringLiteral("data")).toObject().value(QStringLiteral("image")).toObject();
    const QJsonValue id = image.value(QStringLiteral("id"));
    // An absent or malformed address has no https scheme, so the reply is then treated as a failed
    // upload.
    const QUrl url(image.value(QStringLiteral("url")).toString());
    m_busy = false;
    // The id must be a whole number above 0 (imageIdOf).
    if (reply->error() != QNetworkReply::NoError || !codeIsZero(body)
        || !readJsonInteger(id, 1, kJsonExactIntegerMax, JsonNumber::Whole).isRead()
        || url.scheme().toLower() != QLatin1String("https")) {
        const QString text = body.value(QStringLiteral("message")).toString();
        m_message = text.isEmpty() ? QStringLiteral("作品图片上传失败，请重试") : text;
        emit changed();
        return;
    }
    // The platform's own entry is stored, because submit and validateApplicationFields read the id
    // from it later.
    m_images.append(image.toVariantMap());
    // The 3 in this text stands for kMaxImages and has to follow it.
    m_message = QStringLiteral("作品图片已上传（%1/3）").arg(m_images.size());
    emit changed();
}

// Takes the image out of the local list only; the platform is not told, and the next submission
// simply leaves its id out. An index outside the list is ignored.
void CreatorApplicationService::removeImage(int index)
{
    if (m_busy || !editable() || index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    m_message.clear();
    emit changed();
}
