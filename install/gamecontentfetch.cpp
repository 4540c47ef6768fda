/*
 * Downloads one object of a game build into memory, or throws a GameContentError. The relative
 * path is resolved against the base URL and checked, then one GET runs inside a local event loop,
 * so the caller blocks until the reply ends. One lambda gathers the body, during the loop and once
 * after it. Only then are cancellation, the guard's stop reason, the network error and the HTTP
 * status judged, in that order.
 */
#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"

#include "net/platformorigin.h"
#include "install/transferguard.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

using namespace GameContentInternal;

namespace {

[[noreturn]] void raiseCancelled()
{
    raise(QStringLiteral("游戏下载已取消"));
}

[[noreturn]] void raiseFetchFailed()
{
    raise(QStringLiteral("无法获取游戏更新内容，请重新检查版本后重试"));
}

} // namespace

QByteArray GameContentUpdate::fetchContent(QNetworkAccessManager &manager, const QUrl &baseUrl,
                                           const QString &relativePath, qint64 limit,
                                           const std::atomic<bool> &cancelled, const ByteCountFunction &onBytes)
{
    if (cancelled.load())
        raiseCancelled();

    const QUrl url = baseUrl.resolved(QUrl(relativePath));
    // The object names are fixed and hexadecimal; anything resolving outside
    // the build folder, or to a scheme the platform may not use, is refused.
    if (!url.isValid() || !PlatformOrigin::isAcceptableScheme(url)
        || !url.path().startsWith(baseUrl.path()) || url.host() != baseUrl.host())
        raiseFetchFailed();

    QNetworkRequest request(url);
    // A redirect is not followed: it comes back with its own status and fails the test for 200
    // below, so the host and folder checks above hold for the bytes received.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(TransferTimeoutMs);
    PlatformOrigin::current().prepare(request);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    reply->setReadBufferSize(ReadBufferSize);
    // The body cap is the limit below; the guard ends a server that drips or
    // stalls, which the time-out alone never would.
    TransferGuard::attach(reply.get(), {TransferGuard::downloadDeadlineMs(limit), -1, true});

    QByteArray held;
    bool overLimit = false;
    const auto drain = [&] {
        while (!overLimit && reply->isOpen()) {
            // Room for one byte past the limit makes an oversized body show itself. With a limit
            // of 100 and 100 bytes held, room is 1; one more byte gives 101 and sets overLimit,
            // while a body of exactly 100 passes.
            const qint64 room = limit + 1 - held.size();
            const QByteArray part = reply->read(qMin<qint64>(room, ReadBufferSize));
            if (part.isEmpty())
                break;
            held.append(part);
            if (held.size() > limit) {
                overLimit = true;
                if (reply->isRunning())
                    reply->abort();
                break;
            }
            if (onBytes)
                onBytes(held.size());
        }
    };

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The cancel flag is a plain atomic that emits no signal, so a timer has to look at it while
    // the loop runs.
    QTimer cancelPoll;
    cancelPoll.setInterval(CancelPollMs);
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (cancelled.load() && reply->isRunning())
            TransferGuard::cancel(reply.get());
    });
    cancelPoll.start();
    // A reply that has already finished will not emit finished again, and the loop would then
    // never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    cancelPoll.stop();
    QObject::disconnect(reply.get(), nullptr, &loop, nullptr);

    // The last bytes can still sit in the reply's buffer when finished arrives, so they are taken
    // here.
    if (!overLimit)
        drain();

    // Stopping the transfer also leaves an error on the reply; testing the flag first reports it
    // as a cancellation.
    if (cancelled.load())
        raiseCancelled();
    const TransferGuard::Stop stop = TransferGuard::stopOf(reply.get());
    if (stop == TransferGuard::Stop::TooSlow || stop == TransferGuard::Stop::DeadlineExpired)
        raise(QStringLiteral("无法获取游戏更新内容：%1").arg(TransferGuard::errorText(reply.get())));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || overLimit || status != 200)
        raiseFetchFailed();
    return held;
}
