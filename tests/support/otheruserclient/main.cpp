// A client of the launcher's local servers that runs as another user of this
// computer, as anyone logged in beside the player could. Needs root to become
// that user; exits with 77 otherwise.
//
//   tarsenn_other_user_client UID http PORT REQUEST   (REQUEST with \r\n written as such)
//     prints "closed" when the server closed without a byte, else
//     "answer " and everything it sent
//   tarsenn_other_user_client UID ws URL TEXT
//     prints "refused" when the socket closed or failed before any message,
//     else "reply " and the first message

#include "../eventwait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>
#include <utility>
#include <grp.h>
#include <unistd.h>

namespace {

// The verdict leaves at once: whatever the end of the program brings (a
// sanitizer's report that ends it outright) cannot take it with it.
void report(const QByteArray &verdict, int exitCode = 0)
{
    std::fputs(verdict.constData(), stdout);
    std::fflush(stdout);
    QCoreApplication::exit(exitCode);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    const uid_t uid = uid_t(QByteArray(argv[1]).toUInt());
    if (::geteuid() != 0)
        return 77;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0 || ::getuid() != uid)
        return 77;

    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[2];
    // Only a server that never answers ends the client this way.
    QTimer::singleShot(TestSupport::kEventWaitMs, &app, [] { report("timed out", 3); });

    if (mode == "http") {
        // What the socket's signals touch is made before the socket, so it is
        // still there when the socket goes and says it disconnected.
        QByteArray request = argv[4];
        request.replace("\\r\\n", "\r\n");
        QByteArray received;
        bool done = false;
        QTcpSocket socket;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        const auto finish = [&] {
            if (std::exchange(done, true))
                return;
            received += socket.readAll();
            report(received.isEmpty() ? QByteArray("closed") : "answer " + received);
        };
        QObject::connect(&socket, &QTcpSocket::disconnected, finish);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, finish);
        socket.connectToHost(QHostAddress::LocalHost, quint16(QByteArray(argv[3]).toUInt()));
        return app.exec();
    }
    if (mode == "ws") {
        const QString text = QString::fromUtf8(argv[4]);
        bool done = false;
        QWebSocket socket;
        QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(text); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&done](const QString &message) {
            if (std::exchange(done, true))
                return;
            report("reply " + message.toUtf8());
        });
        const auto refused = [&done] {
            if (std::exchange(done, true))
                return;
            report("refused");
        };
        QObject::connect(&socket, &QWebSocket::disconnected, refused);
        QObject::connect(&socket, &QWebSocket::errorOccurred, refused);
        socket.open(QUrl(QString::fromUtf8(argv[3])));
        return app.exec();
    }
    return 2;
}
