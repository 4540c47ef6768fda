// Creator access: the signed-in player's creator status from the platform,
// the creator identity and device categories it grants, and the clearing of
// that state and of the open creator workspace.
#include "controller/launchercontroller.h"
#include "controller/creatormessages.h"
#include "controller/utilities.h"
#include "creator/converterstandby.h"
#include "creator/creatorpatterns.h"
#include "creator/devicetemplatecatalog.h"
#include "install/transferguard.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

const QString kSignedOutText = QStringLiteral("请先登录启动器账号");
// A status reply is a small JSON object; anything larger is not one.
constexpr qint64 kMaxStatusReplyBytes = 4 * 1024 * 1024;
constexpr int kMaxPolicyVersionLength = 64;

// A missing or non-string value becomes an empty string, which the identity checks then have to
// refuse.
QString lowerTrimmedString(const QJsonObject &data, const char *key)
{
    return data.value(QLatin1String(key)).toString().trimmed().toLower();
}

} // namespace

// Signed in, the work is left to requestCreatorStatus, which also covers offline mode. Signed out,
// the state is cleared locally and no request is made.
void LauncherController::refreshCreatorAccess()
{
    if (m_loggedIn) {
        requestCreatorStatus();
        return;
    }
    m_workshopCanUpload = false;
    clearCreatorAccess();
    m_creatorStudioStatus = kSignedOutText;
    emit workshopChanged();
}

// The signal goes out at once, without waiting for the status reply, so receivers may still see
// the state of a check in progress.
void LauncherController::applyWorkshopCreator()
{
    if (!m_loggedIn || m_offlineMode)
        return;
    requestCreatorStatus();
    emit creatorApplicationRequested();
}

// Signed out, everything is cleared; offline, only publishing rights are withdrawn; during a
// running check, the call is dropped. Otherwise a request starts, and permissions stay withdrawn
// until applyCreatorStatusReply grants them again.
void LauncherController::requestCreatorStatus()
{
    if (!m_loggedIn) {
        m_workshopCanUpload = false;
        clearCreatorAccess();
        m_workshopCreatorStatus = kSignedOutText;
        m_creatorStudioStatus = kSignedOutText;
        emit workshopChanged();
        return;
    }
    if (m_offlineMode) {
        // A reply still in flight belongs to the online session before.
        ++m_creatorAccessGeneration;
        // Unlike the signed-out branch, this one keeps the creator identity, the catalog and the
        // workspace, so an open local draft can still be edited.
        m_creatorApplication.reset();
        m_creatorAccessChecking = false;
        m_creatorStatusCheckedAt = QDateTime();
        m_creatorPublishingApproved = false;
        m_workshopCanUpload = false;
        m_workshopCreatorStatus = QStringLiteral("离线状态无法重新验证创作者资格");
        m_creatorStudioStatus = m_creatorStudioVisible
            ? QStringLiteral("离线时可继续编辑已打开的本地草稿，正式发布已暂停")
            : QStringLiteral("离线模式不开放创作者中心");
        emit workshopChanged();
        return;
    }
    // The call is dropped, not queued. The generation must not move here, or the reply already on
    // its way would be thrown out as stale.
    if (m_creatorAccessChecking)
        return;

    // These four values mark the reply's owner. If this check takes generation 6 and
    // clearCreatorAccess then moves the counter to 7, the reply carrying 6 is ignored.
    const quint64 accessGeneration = ++m_creatorAccessGeneration;
    const quint64 sessionGeneration = m_sessionGeneration;
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    m_creatorAccessChecking = true;
    // Rights are withdrawn while the answer is open, but the identity and m_creatorStudioVisible
    // stay, so a routine re-check does not close the workspace.
    m_creatorStatusCheckedAt = QDateTime();
    m_creatorPublishingApproved = false;
    m_workshopCanUpload = false;
    m_creatorStudioStatus = QStringLiteral("正在验证创作者权限…");
    emit workshopChanged();

    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("mods/creator/status"), true));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    PlatformRequests::capReplyBody(reply, kMaxStatusReplyBytes);
    TransferGuard::attach(reply, {PlatformRequests::kApiRequestTimeoutMs + PlatformRequests::kDeadlineGraceMs, -1, true});
    // The snapshot is captured by value because the members may belong to another session by the
    // time the request finishes.
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        applyCreatorStatusReply(reply, sessionGeneration, accessGeneration, userId, sessionToken);
    });
}

// Settles one check. A valid answer leads to revoked, not admitted, admitted or invalid identity;
// a 401 or 403 clears access; other failures pause publishing and keep the draft.
void LauncherController::applyCreatorStatusReply(QNetworkReply *reply, quint64 sessionGeneration,
                                                 quint64 accessGeneration, const QString &userId,
                                                 const QString &sessionToken)
{
    reply->deleteLater();
    // A stale reply must return before m_creatorAccessChecking is cleared, since that flag may by
    // now belong to a newer check.
    if (sessionGeneration != m_sessionGeneration || accessGeneration != m_creatorAccessGeneration
        || userId != m_userId || sessionToken != m_sessionToken)
        return;

    m_creatorAccessChecking = false;
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    const QByteArray bytes = tooLarge ? QByteArray() : reply->read(kMaxStatusReplyBytes + 1);
    // An oversized body is treated as an empty object. It has no code, so it counts as a failure
    // and not as a refusal of creator status.
    const QJsonObject root = bytes.size() > kMaxStatusReplyBytes ? QJsonObject() : QJsonDocument::fromJson(bytes).object();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonValue codeValue = root.value(QStringLiteral("code"));
    const bool codeIsZero = codeValue.isDouble() && codeValue.toDouble() == 0.0;
    const bool success = !tooLarge && reply->error() == QNetworkReply::NoError && codeIsZero;

    if (success) {
        const QJsonObject data = root.value(QStringLiteral("data")).toObject();
        const QJsonValue statusValue = data.value(QStringLiteral("status"));
        const QString status = statusValue.isString() ? statusValue.toString().trimmed().toLower()
                                                      : QStringLiteral("none");
        const bool isCreator = jsonValueToBool(data.value(QStringLiteral("isCreator")), false);
        const bool hasStudioFlag = data.contains(QStringLiteral("canAccessStudio"));
        const bool studioFlag = jsonValueToBool(data.value(QStringLiteral("canAccessStudio")), false);
        const bool creatorish = isCreator || status == QLatin1String("approved");
        // An explicit canAccessStudio decides by itself; without it, creator standing is enough.
        const bool studioAccess = hasStudioFlag ? studioFlag : creatorish;
        // Stricter than studio access. With status "approved" and isCreator true but no
        // canAccessStudio, studioAccess is true while approved stays false: the studio opens
        // without publishing approval.
        const bool approved = status == QLatin1String("approved") && isCreator && hasStudioFlag && studioFlag;

        if (status == QLatin1String("revoked")) {
            // Never admitted, whatever the flags say.
            m_workshopCanUpload = false;
            // This also empties the open workspace. m_creatorApplication survives, because it is
            // reset there only when signed out.
            clearCreatorAccess();
            m_workshopCreatorStatus = QStringLiteral("✕ 创作者资格已撤销，请联系管理员");
            m_creatorStudioStatus = m_workshopCreatorStatus;
        } else if (!creatorish && !studioAccess) {
            m_workshopCanUpload = false;
            // The default text for "none" and for unknown status values; only "pending" and
            // "rejected" replace it.
            QString text = QStringLiteral("未认证创作者 — 上传 Mod 需先申请创作者");
            if (status == QLatin1String("pending"))
                text = QStringLiteral("⏳ 创作者申请审核中，通过后可上传 Mod");
            else if (status == QLatin1String("rejected"))
                text = QStringLiteral("✕ 创作者申请未通过，可重新申请或联系管理员");
            clearCreatorAccess();
            m_workshopCreatorStatus = text;
            m_creatorStudioStatus = text;
        } else {
            const QString creatorId = lowerTrimmedString(data, "creatorId");
            const QString creatorNamespace = lowerTrimmedString(data, "creatorNamespace");
            const QString prefix = lowerTrimmedString(data, "modIdPrefix");
            const QJsonValue policyValue = data.value(QStringLiteral("creatorPolicyVersion"));
            // Only a missing or non-string version gets the default. A blank string stays empty
            // and makes the identity invalid.
            const QString policyVersion = policyValue.isString() ? policyValue.toString().trimmed()
                                                                 : QStringLiteral("mod-policy-2");
            // The prefix has to agree with the namespace: for "abc" it must be "com.abc.". Case
            // and outer spaces were already evened out by lowerTrimmedString.
            const bool identityValid = matchesPattern(creatorIdPattern, creatorId)
                && matchesPattern(creatorNamespacePattern, creatorNamespace)
                && prefix == QStringLiteral("com.%1.").arg(creatorNamespace) && !policyVersion.isEmpty()
                && policyVersion.size() <= kMaxPolicyVersionLength;
            if (identityValid) {
                // Has to be computed before the members are overwritten below, or the old and new
                // identity would always look equal.
                const bool identityChanged = creatorId != m_creatorId || creatorNamespace != m_creatorNamespace
                    || prefix != m_creatorModIdPrefix || policyVersion != m_creatorPolicyVersion;
                m_creatorStudioVisible = true;
                m_creatorId = creatorId;
                m_creatorNamespace = creatorNamespace;
                m_creatorModIdPrefix = prefix;
                m_creatorPolicyVersion = policyVersion;
                m_creatorPublishingApproved = approved;
                QString catalogMessage;
                // True means the local templates loaded, even if no grant matched them. The status
                // texts below depend on telling that apart from a failed load.
                const bool catalogLoaded =
                    rebuildCreatorCategoryCatalog(data.value(QStringLiteral("categoryCatalog")).toArray(), &catalogMessage);
                m_workshopCanUpload = jsonValueToBool(data.value(QStringLiteral("canUpload")), false);
                // Of the outcomes here, only this one records a check time, which starts the
                // interval that onApplicationStateChanged measures.
                m_creatorStatusCheckedAt = QDateTime::currentDateTimeUtc();
                // An open workspace belongs to the identity it was opened under. A re-check that
                // returns the same four values leaves it alone.
                if (!m_creatorWorkspacePath.isEmpty() && identityChanged)
                    resetCreatorWorkspace();
                m_workshopCreatorStatus = creatorish ? QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包")
                                                     : QStringLiteral("✓ 当前账号已获准使用 Mod 创作中心");
                if (!m_creatorCategoryCatalog.isEmpty())
                    m_creatorStudioStatus = QStringLiteral("创作者权限有效，可以在启动器内完成 Mod 制作");
                else if (catalogLoaded)
                    m_creatorStudioStatus = QStringLiteral("创作者权限有效，但平台尚未开放启动器支持的六类设备");
                else
                    m_creatorStudioStatus =
                        plainCreatorMessage(catalogMessage, QStringLiteral("设备参数模板加载失败，请修复或重新安装启动器"));
            } else {
                // The earlier identity and workspace are kept. The check time and publishing
                // approval need no clearing, since requestCreatorStatus did that before sending.
                m_workshopCanUpload = false;
                m_workshopCreatorStatus = QStringLiteral("平台返回的 Creator v2 身份或命名空间无效");
                m_creatorStudioStatus = m_creatorStudioVisible
                    ? QStringLiteral("已保留当前本地草稿，但正式发布已暂停；请刷新权限")
                    : m_workshopCreatorStatus;
            }
        }

        QNetworkRequest applyRequest = apiRequest(apiUrl(QStringLiteral("mods/creator/apply"), true));
        QNetworkRequest portfolioRequest = apiRequest(apiUrl(QStringLiteral("mods/creator/portfolio"), true));
        // Runs for each successful answer, including revoked and not admitted. The first argument
        // joins user id and token, so it changes with the session.
        m_creatorApplication.applyCreatorStatus(userId + QLatin1Char(':') + sessionToken, applyRequest,
                                                portfolioRequest, data, displayName());
    } else if (httpStatus == 401 || httpStatus == 403) {
        // Reset explicitly: m_loggedIn can still be true after a 401 or 403, and
        // clearCreatorAccess would then keep the application state.
        m_creatorApplication.reset();
        m_workshopCanUpload = false;
        clearCreatorAccess();
        m_workshopCreatorStatus = QStringLiteral("创作者会话已失效，请重新登录验证");
        m_creatorStudioStatus = m_workshopCreatorStatus;
    } else {
        // The platform being unreachable only pauses publishing.
        m_workshopCanUpload = false;
        m_creatorStatusCheckedAt = QDateTime();
        m_creatorPublishingApproved = false;
        m_workshopCreatorStatus = QStringLiteral("暂时无法验证创作者权限，正式发布已暂停");
        m_creatorStudioStatus = m_creatorStudioVisible
            ? QStringLiteral("网络或平台接口暂时不可用；当前本地草稿已保留，可继续编辑，正式发布已暂停")
            : m_workshopCreatorStatus;
    }
    if (isCreatorStatusFresh())
        loadCreatorLocalTestRecord();
    // Called after failures too, once the members above are settled. Only a stale reply, which
    // returned earlier, does not get here.
    continueCreatorLocalTestAfterAuthorization();
    emit workshopChanged();
}

// Keeps the local template entries that the platform grants. The grants only select: the stored
// data and its order come from the local catalog, so a grant without a local template has no
// effect.
bool LauncherController::rebuildCreatorCategoryCatalog(const QJsonArray &granted, QString *catalogMessage)
{
    // Cleared before loading, so a failed load leaves an empty catalog and not the categories of
    // an earlier check.
    m_creatorCategoryCatalog.clear();
    const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    if (!catalog.ok) {
        *catalogMessage = catalog.message;
        return false;
    }
    for (const QVariant &entryValue : catalog.entries) {
        const QVariantMap entry = entryValue.toMap();
        for (const QJsonValue &grantValue : granted) {
            // Category, device kind and role must all match; the same categoryId with a different
            // role grants nothing. A grant that is not an object is read as an empty one.
            const QJsonObject grant = grantValue.toObject();
            if (grant.value(QStringLiteral("categoryId")).toString() == entry.value(QStringLiteral("categoryId")).toString()
                && grant.value(QStringLiteral("deviceKind")).toString() == entry.value(QStringLiteral("deviceKind")).toString()
                && grant.value(QStringLiteral("role")).toString() == entry.value(QStringLiteral("role")).toString()) {
                m_creatorCategoryCatalog.append(entry);
                // Stops at the first match, so duplicate grants do not list the same entry twice.
                break;
            }
        }
    }
    return true;
}

// Drops the creator identity, rights, local test record and workspace. It does not emit
// workshopChanged; callers do that after setting their own status texts.
void LauncherController::clearCreatorAccess()
{
    // While signed in, the application state is kept, so a pending or rejected applicant does not
    // lose it along with access.
    if (!m_loggedIn)
        m_creatorApplication.reset();
    m_creatorPublishingApproved = false;
    m_creatorLocalTestModId.clear();
    m_creatorLocalTestSha256.clear();
    m_creatorLocalTestCreatorId.clear();
    m_creatorLocalTestStatus.clear();
    // Raising the generation makes a reply in flight stale. The checking flag has to be cleared
    // with it, because a stale reply returns without doing so and later checks would be blocked.
    ++m_creatorAccessGeneration;
    m_creatorAccessChecking = false;
    m_creatorStatusCheckedAt = QDateTime();
    m_creatorStudioVisible = false;
    m_creatorId.clear();
    m_creatorNamespace.clear();
    m_creatorModIdPrefix.clear();
    m_creatorPolicyVersion.clear();
    m_creatorCategoryCatalog.clear();
    resetCreatorWorkspace();
}

// Empties the workspace members but not the identity or rights, so it also serves when an admitted
// account comes back with a changed identity.
void LauncherController::resetCreatorWorkspace()
{
    cancelCreatorLocalTest();
    clearCreatorImportState();
    m_creatorIconSummary.clear();
    m_creatorWorkspacePath.clear();
    // The standby is a shared object, not a member, so it has to be ended explicitly when the
    // workspace goes.
    ConverterStandby::shared().end();
    m_creatorWorkspaceModId.clear();
    m_creatorWorkspaceErrorCode.clear();
    m_creatorWorkspaceError.clear();
    m_creatorWorkspaceSuggestedModId.clear();
    m_creatorDeviceConfiguration.clear();
    m_creatorDeviceTemplate.clear();
    // The ready flag, path and summary describe one package and are reset together, so no ready
    // state outlives the workspace it came from.
    m_creatorPackageReady = false;
    m_creatorPackagePath.clear();
    m_creatorPackageSummary.clear();
    // Emitted last, so that receivers read the emptied state.
    emit creatorImportChanged();
}
