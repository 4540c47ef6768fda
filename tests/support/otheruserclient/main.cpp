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
    QTimer::singleShot(TestSupport::kEventWaitMs, &app, [] {
        std::fputs("timed out", stdout);
        QCoreApplication::exit(3);
    });

    if (mode == "http") {
        QTcpSocket socket;
        QByteArray request = argv[4];
        request.replace("\\r\\n", "\r\n");
        QByteArray received;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        bool done = false;
        const auto finish = [&] {
            if (std::exchange(done, true))
                return;
            received += socket.readAll();
            std::fputs(received.isEmpty() ? "closed" : ("answer " + received).constData(), stdout);
            QCoreApplication::exit(0);
        };
        QObject::connect(&socket, &QTcpSocket::disconnected, finish);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, finish);
        socket.connectToHost(QHostAddress::LocalHost, quint16(QByteArray(argv[3]).toUInt()));
        return app.exec();
    }
    if (mode == "ws") {
        QWebSocket socket;
        const QString text = QString::fromUtf8(argv[4]);
        QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(text); });
        bool done = false;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&done](const QString &message) {
            if (std::exchange(done, true))
                return;
            std::fputs(("reply " + message.toUtf8()).constData(), stdout);
            QCoreApplication::exit(0);
        });
        const auto refused = [&done] {
            if (std::exchange(done, true))
                return;
            std::fputs("refused", stdout);
            QCoreApplication::exit(0);
        };
        QObject::connect(&socket, &QWebSocket::disconnected, refused);
        QObject::connect(&socket, &QWebSocket::errorOccurred, refused);
        socket.open(QUrl(QString::fromUtf8(argv[3])));
        return app.exec();
    }
    return 2;
}
