// Workshop: a certified creator's upload of a mod package, sent unchanged as
// a multipart form for the platform's review.
#include "controller/launchercontroller.h"
#include "controller/utilities.h"

#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {

// Replies are small JSON objects.
constexpr qint64 kMaxUploadReplyBytes = 4 * 1024 * 1024;

// The file name as the multipart header carries it: a quote would end the
// value, and a control character (a line break above all) the header line.
QString multipartFileName(const QString &name)
{
    // Each offending character is replaced one for one, so the length stays and the rest of the
    // name, non-ASCII letters included, is untouched: a"b.zip becomes a_b.zip.
    QString form = name;
    for (QChar &c : form) {
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return form;
}

} // namespace

// Checks the session and the chosen file, builds a two-part form and posts it, then leaves the
// rest to the progress and finish handlers. A call while logged out or busy returns silently; the
// other refusals set a status text and send nothing.
void LauncherController::uploadWorkshopMod(const QUrl &fileUrl)
{
    // One upload at a time, and none beside another workshop action.
    if (!m_loggedIn || workshopBusy())
        return;
    if (!m_workshopCanUpload) {
        setWorkshopIdle(QStringLiteral("仅认证 Mod 创作者可上传，请先申请创作者"));
        return;
    }

    const QString path = localPathFromUrl(fileUrl);
    const QFileInfo info(path);
    // suffix() takes only what follows the last dot, and lower-casing lets Pack.ZIP through. The
    // same value later picks the content type of the package part.
    const QString suffix = info.suffix().toLower();
    if (path.isEmpty() || !info.isFile() || (suffix != QLatin1String("kstfmod") && suffix != QLatin1String("zip"))) {
        setWorkshopIdle(QStringLiteral("请选择有效的 .kstfmod 或 .zip Mod 包"));
        return;
    }

    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The file is a child of the form, so deleting the form on a failed open frees both. It has to
    // outlive this method because setBodyDevice keeps only a pointer and the upload reads from it
    // later.
    auto *file = new QFile(path, form);
    if (!file->open(QIODevice::ReadOnly)) {
        delete form;
        setWorkshopIdle(QStringLiteral("无法读取所选 Mod 包"));
        return;
    }

    const QString formName = multipartFileName(info.fileName());
    QHttpPart package;
    package.setRawHeader("Content-Disposition",
                         QByteArrayLiteral("form-data; name=\"package\"; filename=\"") + formName.toUtf8() + '"');
    package.setRawHeader("Content-Type",
                         suffix == QLatin1String("zip") ? QByteArrayLiteral("application/zip")
                                                        : QByteArrayLiteral("application/octet-stream"));
    package.setBodyDevice(file);
    form->append(package);

    QHttpPart pricing;
    pricing.setRawHeader("Content-Disposition", "form-data; name=\"pricingType\"");
    pricing.setBody("free");
    form->append(pricing);

    forgetWorkshopOutcome();

    QNetworkRequest request = apiRequest(apiUrl(QStringLiteral("mods/upload"), true));
    // The request carries the session token: it may follow a redirect only
    // within the platform.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_network.post(request, form);
    // post() does not take the form over. With the reply as its parent, the form and its file last
    // as long as the transfer, and the deleteLater() in the finish handler frees all three.
    form->setParent(reply);
    m_workshopUploadReply = reply;
    setWorkshopActivity(QStringLiteral("正在上传 %1…").arg(info.fileName()));
    PlatformRequests::capReplyBody(reply, kMaxUploadReplyBytes);

    // Both handlers get the generation by value and compare it with the current one, so a reply
    // that outlives its session changes no state.
    const quint64 generation = m_sessionGeneration;
    // With an invalid clock, workshopProgressDue lets the first report through at once.
    m_workshopProgressClock.invalidate();
    connect(reply, &QNetworkReply::uploadProgress, this, [this, generation](qint64 sent, qint64 total) {
        handleWorkshopUploadProgress(sent, total, generation);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation] { handleWorkshopUploadFinished(reply, generation); });
}

// Only the test for a ready package happens here, with its own status text. The path then goes
// through the same checks as a file picked by hand, so a package deleted in the meantime is still
// refused.
void LauncherController::uploadSelectedCreatorPackage()
{
    if (!creatorPackageReady() || creatorPackagePath().isEmpty()) {
        m_creatorStudioStatus = QStringLiteral("请先选择并通过检查的正式发布内容");
        emit workshopChanged();
        return;
    }
    uploadWorkshopMod(QUrl::fromLocalFile(creatorPackagePath()));
}

void LauncherController::handleWorkshopUploadProgress(qint64 sent, qint64 total, quint64 generation)
{
    if (generation != m_sessionGeneration)
        return;
    // The last report skips the throttle; otherwise the display could stop just short of 100.
    if (!workshopProgressDue(total > 0 && sent >= total))
        return;
    // Without a known total the old percentage stays, though the change is still signalled. 1500
    // of 2000 bytes gives 150000 / 2000 = 75.
    if (total > 0)
        m_workshopProgress = int(qBound(qint64(0), sent * 100 / total, qint64(100)));
    emit workshopChanged();
}

void LauncherController::handleWorkshopUploadFinished(QNetworkReply *reply, quint64 generation)
{
    // Scheduled before the generation test so that a reply from an earlier session is freed too.
    // The object stays usable below, since the deletion waits for the event loop.
    reply->deleteLater();
    if (generation != m_sessionGeneration)
        return;
    m_workshopUploadReply.clear();

    // A body that is not a JSON object leaves root empty; its code is then undefined and the
    // upload counts as refused.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    m_workshopProgress = 0;

    const QJsonValue code = root.value(QStringLiteral("code"));
    // Success needs a clean transfer, a body within the cap and a numeric code of 0. A missing
    // code or the string "0" is a refusal, even with an HTTP success status.
    const bool accepted = reply->error() == QNetworkReply::NoError && !PlatformRequests::isReplyBodyTooLarge(reply)
        && code.isDouble() && code.toDouble() == 0.0;
    if (accepted) {
        const QJsonValue message = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("message"));
        // A missing or non-string message gets the built-in text. An empty string is kept, and
        // then only the change signal goes out.
        const QString text = message.isString() ? message.toString() : QStringLiteral("上传成功，等待审核");
        if (!text.isEmpty())
            setWorkshopDone(text);
        else
            emit workshopChanged();
        refreshWorkshop(m_workshopFilter);
        return;
    }

    // The server's own message comes first, because an HTTP error can still carry a JSON body that
    // explains it; the network error text is the fallback.
    const QJsonValue message = root.value(QStringLiteral("message"));
    setWorkshopIdle(message.isString() ? message.toString() : reply->errorString());
}

// A true answer also restarts the clock, so it must be asked once per report. Reports at 0, 40, 90
// and 130 ms pass at 0 and 130.
bool LauncherController::workshopProgressDue(bool final)
{
    // Progress arrives many times a second; the interface needs ten at most.
    if (final || !m_workshopProgressClock.isValid() || m_workshopProgressClock.elapsed() >= 100) {
        m_workshopProgressClock.start();
        return true;
    }
    return false;
}
