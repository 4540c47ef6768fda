// Creator publishing: the source package build of the open workspace and its
// submission to the platform through a build session (open, parts in order,
// finalize), and the choice of a finished formal package instead.
#include "controller/launchercontroller.h"
#include "json/jsoninteger.h"
#include "controller/creatormessages.h"
#include "controller/utilities.h"
#include "creator/modcreatorservice.h"
#include "platform/sha256.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUuid>

#include <algorithm>

namespace {

// Greatest age of the creator status, in seconds, that a submission accepts: 300 still passes, 301
// asks for a new status.
constexpr qint64 kCreatorStatusFreshSeconds = 300;
// Build-session replies are small JSON envelopes.
constexpr qint64 kMaxSessionReplyBytes = 1024 * 1024;
// The session id and the upload token travel in request headers.
constexpr qsizetype kMaxSessionFieldLength = 512;
// More parts than any package could need; it only keeps the count an int.
constexpr int kMaxBuildSessionParts = 1000000000;
// A part is read in blocks of this size, so no size from a reply decides an
// allocation ahead of the bytes that are really there.
constexpr qint64 kPackageReadBlock = 1024 * 1024;

// Up to length bytes from the file's position, read block by block; a short
// file gives what it has.
QByteArray readPackageBlocks(QFile &file, qint64 length)
{
    QByteArray part;
    while (part.size() < length) {
        const QByteArray block = file.read(std::min(kPackageReadBlock, length - part.size()));
        // An empty block means the end of the file or a read error. Both end the loop, and the
        // caller sees only a shorter part.
        if (block.isEmpty())
            break;
        part += block;
    }
    return part;
}

// Printable ASCII without blanks, of bounded length: anything else could
// end a header line early or add headers of its own.
bool isHeaderSafeToken(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxSessionFieldLength)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QByteArray newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
}

// One platform reply reduced to what the upload steps need. failureText may be filled on success
// too, since a message is copied whenever the reply has one.
struct EnvelopeReply
{
    bool success = false;
    QJsonObject data;
    QString failureText;
};

// Reads a finished reply without taking ownership. The callers have already called deleteLater,
// which is harmless here because the reply is deleted only once control is back in the event loop.
EnvelopeReply readEnvelope(QNetworkReply *reply)
{
    EnvelopeReply result;
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    // One byte beyond the limit is requested so that an oversized body shows itself: 1048577 bytes
    // read means too large, and the body is then treated as an empty object.
    const QByteArray bytes = tooLarge ? QByteArray() : reply->read(kMaxSessionReplyBytes + 1);
    const QJsonObject root =
        bytes.size() > kMaxSessionReplyBytes ? QJsonObject() : QJsonDocument::fromJson(bytes).object();
    const QJsonValue code = root.value(QStringLiteral("code"));
    // Success needs a clean transfer and a numeric code of 0. A missing code is not a number, so
    // an empty or unparsable body counts as a failure even when the transfer went through.
    result.success = !tooLarge && reply->error() == QNetworkReply::NoError && code.isDouble() && code.toDouble() == 0.0;
    result.data = root.value(QStringLiteral("data")).toObject();
    const QJsonValue message = root.value(QStringLiteral("message"));
    // Without a platform message the transfer's own error, if there was one.
    if (message.isString())
        result.failureText = message.toString();
    else if (reply->error() != QNetworkReply::NoError)
        result.failureText = reply->errorString();
    return result;
}

} // namespace

// What one upload carries from reply to reply. The lambda waiting for each reply holds a
// shared_ptr to it, so the package file stays open between requests and closes when the last
// holder lets go, also after an early return.
struct LauncherController::CreatorUploadState
{
    std::unique_ptr<QFile> file;
    CreatorPackageInspection inspection;
    QString buildSessionId;
    QString uploadToken;
    qint64 partSizeBytes = 0;
    int maxParts = 0;
    // Counts from 0 and moves on only after the platform has accepted a part, in step with
    // partSha256.
    int nextPartIndex = 0;
    QJsonArray partSha256;
    // The value of m_sessionGeneration when the upload began. A handler that finds another value
    // drops its reply, so an upload from an earlier session cannot write into the current one's
    // state.
    quint64 generation = 0;
};

void LauncherController::clearCreatorPackage()
{
    m_creatorPackageReady = false;
    m_creatorPackagePath.clear();
    m_creatorPackageSummary.clear();
}

void LauncherController::buildCreatorSourcePackage()
{
    if (m_creatorLocalTestBusy)
        return;
    if (m_creatorImportBusy) {
        m_creatorStudioStatus = QStringLiteral("请等待模型导入完成后再生成发布内容");
        emit workshopChanged();
        return;
    }
    if (!m_creatorStudioVisible || !m_creatorModelReady) {
        m_creatorStudioStatus = QStringLiteral("请先创建项目并导入通过检查的 3D 模型");
        emit workshopChanged();
        return;
    }
    if (!requireCreatorModelPreviewed(QStringLiteral("生成发布内容"))) {
        emit workshopChanged();
        return;
    }

    // The result replaces whatever package was ready before. A failed build therefore clears the
    // path and the ready flag too, and an older package cannot be submitted in its place.
    const CreatorPackageInspection built = ModCreatorService::buildSourcePackage(m_creatorWorkspacePath);
    m_creatorPackageReady = built.valid;
    m_creatorPackagePath = built.valid ? built.packagePath : QString();
    if (built.valid) {
        m_creatorPackageSummary = QStringLiteral("%1 · %2 · %3 · 发布内容已就绪")
                                      .arg(built.displayName, built.version, formatByteSize(built.bytes));
        m_creatorStudioStatus = QStringLiteral("发布内容已生成，可以进行本地测试或提交平台审核");
    } else {
        m_creatorPackageSummary = plainCreatorMessage(built.error, QStringLiteral("发布内容生成失败，请检查后重试"));
        m_creatorStudioStatus = m_creatorPackageSummary;
    }
    emit workshopChanged();
}

// Runs the gates for a publication and starts the upload only when all of them pass. Nothing is
// queued: a refused submission has to be made again by the user.
void LauncherController::submitCreatorSourcePackage()
{
    if (m_creatorLocalTestBusy)
        return;
    if (m_creatorAccessChecking) {
        m_creatorStudioStatus = QStringLiteral("正在重新验证创作者资格，正式发布已暂停");
        emit workshopChanged();
        return;
    }
    if (m_creatorImportBusy) {
        m_creatorStudioStatus = QStringLiteral("请等待模型导入完成后再提交发布");
        emit workshopChanged();
        return;
    }
    // One publication at a time, and none beside another workshop action.
    if (!m_loggedIn || workshopBusy() || !m_creatorStudioVisible)
        return;

    // -1 stands for a status that was never checked. A clock set back also gives a negative age,
    // so the test below refuses both cases along with a status that is too old.
    const qint64 age = m_creatorStatusCheckedAt.isValid()
        ? m_creatorStatusCheckedAt.secsTo(QDateTime::currentDateTimeUtc())
        : -1;
    if (age < 0 || age > kCreatorStatusFreshSeconds) {
        m_creatorStudioStatus = QStringLiteral("正式发布前需要重新在线验证创作者资格，请验证完成后再次提交");
        emit workshopChanged();
        requestCreatorStatus();
        return;
    }
    if (!m_workshopCanUpload) {
        m_creatorStudioStatus = QStringLiteral("平台当前未授予正式发布权限");
        emit workshopChanged();
        return;
    }
    if (!requireCreatorModelPreviewed(QStringLiteral("提交发布内容"))) {
        emit workshopChanged();
        return;
    }
    if (!m_creatorPackageReady || m_creatorPackagePath.isEmpty()) {
        m_creatorStudioStatus = QStringLiteral("请先生成并通过检查的发布内容");
        emit workshopChanged();
        return;
    }

    // The file may have changed since it was built or chosen, so it is inspected again. This
    // result, not the earlier one, supplies the size, digest, Mod ID and version sent to the
    // platform.
    const CreatorPackageInspection inspection =
        ModCreatorService::inspectSourcePackage(m_creatorPackagePath, m_creatorModIdPrefix);
    if (!inspection.valid) {
        m_creatorPackageReady = false;
        m_creatorPackageSummary = plainCreatorMessage(inspection.error, QStringLiteral("发布内容检查失败，请重新生成后重试"));
        m_creatorStudioStatus = m_creatorPackageSummary;
        emit workshopChanged();
        return;
    }

    beginCreatorUpload(inspection);
}

// Opens the package and requests a build session. From here the upload is driven by the reply
// handlers: each one sends the next request, so a single request is under way at a time and
// nothing blocks waiting for it.
void LauncherController::beginCreatorUpload(const CreatorPackageInspection &inspection)
{
    auto file = std::make_unique<QFile>(inspection.packagePath);
    if (!file->open(QIODevice::ReadOnly)) {
        m_creatorStudioStatus = QStringLiteral("无法读取当前发布内容，请重新生成");
        emit workshopChanged();
        return;
    }

    auto state = std::make_shared<CreatorUploadState>();
    state->file = std::move(file);
    state->inspection = inspection;
    state->generation = m_sessionGeneration;
    // Set only once the file is open, so the early return above leaves no upload marked as
    // running.
    m_creatorUploadRunning = true;
    setWorkshopActivity(QStringLiteral("正在准备上传发布内容…"));

    const QJsonObject body{{QStringLiteral("projectId"), QString::fromLatin1(newUuid())},
                           {QStringLiteral("modId"), inspection.modId},
                           {QStringLiteral("modVersion"), inspection.version},
                           {QStringLiteral("policyVersion"), m_creatorPolicyVersion},
                           {QStringLiteral("sourceBytes"), inspection.bytes},
                           {QStringLiteral("sourceSha256"), inspection.sha256}};
    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("mod-build-sessions"), true));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Idempotency-Key", newUuid());
    // Redirects are not followed, so the request's headers and body go to no address other than
    // the one asked for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    PlatformRequests::capReplyBody(reply, kMaxSessionReplyBytes);
    // With this as the context object, the connection ends if the controller is destroyed before
    // the reply finishes, and the lambda never runs on a dead controller.
    connect(reply, &QNetworkReply::finished, this, [this, reply, state] { applyCreatorBuildSessionReply(reply, state); });
}

// Ends an upload after a refused reply: progress returns to 0 and the text goes to both the
// workshop and the studio status. The ready flag is left alone, so the same package can be
// submitted again.
void LauncherController::failCreatorUpload(const QString &text)
{
    m_creatorUploadRunning = false;
    m_workshopProgress = 0;
    m_workshopStatus = text.trimmed();
    emit workshopChanged();
    m_creatorStudioStatus = text;
    emit workshopChanged();
}

void LauncherController::applyCreatorBuildSessionReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state)
{
    // Comes before the generation check so that a reply that is dropped there is still freed.
    reply->deleteLater();
    if (state->generation != m_sessionGeneration)
        return;
    const EnvelopeReply envelope = readEnvelope(reply);
    const QString fallback = QStringLiteral("平台上传准备失败，请稍后重试");
    if (!envelope.success) {
        failCreatorUpload(plainCreatorMessage(envelope.failureText, fallback));
        return;
    }
    state->buildSessionId = envelope.data.value(QStringLiteral("buildSessionId")).toString();
    state->uploadToken = envelope.data.value(QStringLiteral("uploadToken")).toString();
    // Any size the platform names is taken, its fraction cut off; what is
    // read for a part is capped by the package itself
    // (uploadNextCreatorPart). A size or count that is missing or cannot be
    // read is 0, which refuses the session.
    state->partSizeBytes = readJsonInteger(envelope.data.value(QStringLiteral("partSizeBytes")), 1,
                                           kJsonExactIntegerMax, JsonNumber::TruncateFraction)
                               .valueOr(0);
    // A whole number only.
    state->maxParts =
        int(readJsonInteger(envelope.data.value(QStringLiteral("maxParts")), 0, kMaxBuildSessionParts, JsonNumber::Whole)
                .valueOr(0));
    const qint64 bytes = state->inspection.bytes;
    // Rounds up without adding the part size to bytes, a sum that could overflow when the platform
    // names a huge size. 10 bytes in parts of 4 need (10 - 1) / 4 + 1 = 3 parts, 8 bytes need 2. A
    // part size of 0 takes the first branch, which avoids dividing by zero, and is refused just
    // below.
    const qint64 partsNeeded = bytes < 1 || state->partSizeBytes < 1 ? 0 : (bytes - 1) / state->partSizeBytes + 1;
    // Both fields must fit into headers, and the package must fit into the number of parts
    // granted. Testing that here refuses a session that is too small before a single part is sent.
    if (!isHeaderSafeToken(state->buildSessionId) || !isHeaderSafeToken(state->uploadToken) || state->partSizeBytes < 1
        || state->maxParts < 1 || partsNeeded > state->maxParts) {
        m_creatorUploadRunning = false;
        setWorkshopIdle(fallback);
        m_creatorStudioStatus = fallback;
        emit workshopChanged();
        return;
    }
    uploadNextCreatorPart(state);
}

// Sends the part that starts at the file's current position, or the finalize request when nothing
// is left. That position is the only record of how far the upload has come, so nothing else may
// read from or seek in the file between calls.
void LauncherController::uploadNextCreatorPart(const std::shared_ptr<CreatorUploadState> &state)
{
    if (state->generation != m_sessionGeneration)
        return;
    const QByteArray token = state->uploadToken.toUtf8();
    // The package ends where the re-check measured it, whatever the file
    // holds by now.
    const qint64 remaining = state->inspection.bytes - state->file->pos();
    if (remaining <= 0 || state->file->atEnd()) {
        // Each digest stands at the index of its part, because it is appended after that part was
        // accepted and before the next one is sent.
        const QJsonObject body{{QStringLiteral("partSha256"), state->partSha256}};
        // An id that is fit for a header can still hold a slash or a question mark;
        // percent-encoding keeps these from changing the path.
        QNetworkRequest request = apiRequest(apiUrl(
            QStringLiteral("mod-build-sessions/%1/finalize").arg(QString::fromUtf8(QUrl::toPercentEncoding(state->buildSessionId))),
            true));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Mod-Upload-Token", token);
        // The session id serves as the key, so a repeated finalize of one session would carry the
        // same key. Opening a session uses a fresh UUID instead.
        request.setRawHeader("Idempotency-Key", state->buildSessionId.toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        PlatformRequests::capReplyBody(reply, kMaxSessionReplyBytes);
        connect(reply, &QNetworkReply::finished, this, [this, reply, state] { applyCreatorFinalizeReply(reply, state); });
        setWorkshopActivity(QStringLiteral("上传完成，平台正在检查并创建审核版本…"));
        return;
    }
    // The smaller of the two limits makes the last part shorter: 10 bytes in parts of 4 are read
    // as 4, 4 and 2.
    const QByteArray part = readPackageBlocks(*state->file, std::min(state->partSizeBytes, remaining));
    // Bytes were still expected at this point, so an empty part means the read failed. Sending it
    // would leave the file position where it is, and the upload would never reach finalize.
    if (part.isEmpty()) {
        const QString text = QStringLiteral("无法读取当前发布内容，请重新生成");
        m_creatorUploadRunning = false;
        setWorkshopIdle(text);
        m_creatorStudioStatus = text;
        emit workshopChanged();
        return;
    }
    // Computed over the bytes just read. The same text goes into this request's header and,
    // through the lambda, into the list that finalize sends.
    const QString digest = QString::fromLatin1(Sha256::hashHex(part));
    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("mod-build-sessions/%1/parts/%2")
                                                    .arg(QString::fromUtf8(QUrl::toPercentEncoding(state->buildSessionId)))
                                                    .arg(state->nextPartIndex),
                                                true));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setRawHeader("X-Mod-Upload-Token", token);
    request.setRawHeader("Content-SHA256", digest.toLatin1());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.put(request, part);
    PlatformRequests::capReplyBody(reply, kMaxSessionReplyBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, state, digest] { applyCreatorPartReply(reply, state, digest); });
    setWorkshopActivity(QStringLiteral("正在上传发布内容 %1/%2…").arg(state->nextPartIndex + 1).arg(state->maxParts));
}

void LauncherController::applyCreatorPartReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state,
                                               const QString &partSha256)
{
    reply->deleteLater();
    if (state->generation != m_sessionGeneration)
        return;
    const EnvelopeReply envelope = readEnvelope(reply);
    if (!envelope.success) {
        // The session is abandoned; a new submission starts from part 0.
        failCreatorUpload(plainCreatorMessage(envelope.failureText, QStringLiteral("发布内容上传失败，请稍后重试")));
        return;
    }
    state->partSha256.append(partSha256);
    ++state->nextPartIndex;
    // At least 1, so the division below cannot fail on an empty package.
    const qint64 divisor = state->inspection.bytes < 2 ? 1 : state->inspection.bytes;
    // Parts fill the bar up to 95 and a successful finalize sets 100. With 100 of 200 bytes sent,
    // the value is 100 * 95 / 200 = 47. The file position counts bytes read, which equals the
    // bytes accepted here because the next part has not been read yet.
    m_workshopProgress = int(qBound(qint64(0), state->file->pos() * 95 / divisor, qint64(95)));
    emit workshopChanged();
    uploadNextCreatorPart(state);
}

void LauncherController::applyCreatorFinalizeReply(QNetworkReply *reply, std::shared_ptr<CreatorUploadState> state)
{
    reply->deleteLater();
    if (state->generation != m_sessionGeneration)
        return;
    const EnvelopeReply envelope = readEnvelope(reply);
    // Cleared for both outcomes, since finalize is the last request of an upload.
    m_creatorUploadRunning = false;
    if (envelope.success) {
        // A missing id, or one that is not a string, gives an empty text. The submission still
        // counts as done and gets the shorter message.
        const QString releaseId = envelope.data.value(QStringLiteral("releaseId")).toString();
        const QString text = releaseId.isEmpty() ? QStringLiteral("发布内容已提交，等待平台审核")
                                                 : QStringLiteral("审核版本 %1 已创建，等待平台审核").arg(releaseId);
        m_workshopProgress = 100;
        m_workshopStatus = text;
        emit workshopChanged();
        m_creatorStudioStatus = text;
        // Blocks a second submission of the same package until a build or a selection sets the
        // flag again.
        m_creatorPackageReady = false;
    } else {
        const QString text = plainCreatorMessage(envelope.failureText, QStringLiteral("平台提交失败，请稍后重试"));
        m_workshopProgress = 0;
        m_workshopStatus = text.trimmed();
        emit workshopChanged();
        m_creatorStudioStatus = text;
    }
    emit workshopChanged();
}

void LauncherController::selectCreatorPackage(const QUrl &fileUrl)
{
    if (!m_creatorStudioVisible) {
        m_creatorStudioStatus = QStringLiteral("当前账号没有创作者中心权限");
        emit workshopChanged();
        return;
    }
    // As with a build, the outcome replaces the earlier package, so choosing an invalid file
    // leaves none ready.
    const CreatorPackageInspection inspected = ModCreatorService::inspectFormalPackage(localPathFromUrl(fileUrl));
    m_creatorPackageReady = inspected.valid;
    m_creatorPackagePath = inspected.valid ? inspected.packagePath : QString();
    m_creatorPackageSummary = inspected.valid
        ? QStringLiteral("%1 · %2 · 发布内容已就绪").arg(inspected.displayName, inspected.version)
        : plainCreatorMessage(inspected.error, QStringLiteral("正式发布内容检查失败"));
    // Only a package of the creator's own namespace may go out under their name.
    if (inspected.valid
        && (m_creatorModIdPrefix.isEmpty() || !inspected.modId.startsWith(m_creatorModIdPrefix, Qt::CaseInsensitive))) {
        // Withdraws the package accepted above. An empty prefix is refused as well, because every
        // Mod ID starts with an empty text and the comparison alone would let any package through.
        m_creatorPackageReady = false;
        m_creatorPackagePath.clear();
        m_creatorPackageSummary = QStringLiteral("包内 Mod ID 不属于当前创作者命名空间：%1").arg(m_creatorModIdPrefix);
    }
    m_creatorStudioStatus = m_creatorPackageReady ? QStringLiteral("正式发布内容已通过本地检查，可提交平台审核")
                                                  : m_creatorPackageSummary;
    emit workshopChanged();
}
