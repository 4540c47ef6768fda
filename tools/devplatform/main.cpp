// The development platform server. Prints machine-readable lines on standard
// output once it listens, for scripts and tests to pick up:
//   origin=https://127.0.0.1:8443
//   ca=/path/to/ca.pem
//   demo-user=demo
//   demo-password=demo1234
//   ready
// Requests are logged to standard error (method, path, status only).

#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Starts the server in steps that build on each other: options, state folder, seed, certificates,
// listening, and then the lines on standard output. The first of these steps that fails ends main
// through this function, with the reason on standard error and exit code 1, so "ready" is not
// printed then. A script can wait for "ready" and use the values printed before it.
int fail(const QString &message)
{
    std::fprintf(stderr, "tarsenn-devplatform: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarsenn-devplatform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development platform server for the Tarsenn launcher."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: a free port; default 8443)."),
                                        QStringLiteral("N"), QStringLiteral("8443"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"), QStringLiteral("Folder for the certificates and state (default: a per-user folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed data file instead of the built-in one."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption plainOption(QStringLiteral("plain-http"),
                                         QStringLiteral("Serve plain HTTP instead of HTTPS (loopback only)."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    parser.addOptions({portOption, stateOption, seedOption, plainOption, quietOption});
    // Prints the help or an error for an unknown option and ends the process itself in those
    // cases, so the code below sees parsed options.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound matters because the port is narrowed to quint16 later: 65536 would become 0,
    // which asks for a free port. Negative numbers and text fail the conversion.
    if (!portOk || port > 65535)
        return fail(QStringLiteral("invalid port: %1").arg(parser.value(portOption)));

    QString stateDir = parser.value(stateOption);
    // An empty --state value is treated like a missing one.
    if (stateDir.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            return fail(QStringLiteral("no per-user data folder; pass --state DIR"));
        stateDir = QDir(base).filePath(QStringLiteral("tarsenn-devplatform"));
    }
    // Made absolute so that the printed paths also work for a script running in another folder.
    stateDir = QDir::cleanPath(QDir(stateDir).absolutePath());

    QString error;
    DevSeed seed = parser.isSet(seedOption) ? DevSeed::fromFile(parser.value(seedOption), &error)
                                            : DevSeed::builtIn(&error);
    if (!seed.isValid())
        return fail(error);

    // The certificates are needed even with --plain-http: a failure here stops the start for both
    // transports.
    const LocalTlsBundle tls = LocalTls::loadOrCreate(stateDir);
    if (!tls.isValid())
        return fail(QStringLiteral("certificates: %1").arg(tls.errorString));

    // The seed is moved away here; from now on it is read through platform.seed().
    DevPlatform platform(std::move(seed), stateDir);
    platform.setRequestLogging(!parser.isSet(quietOption));
    const auto transport = parser.isSet(plainOption) ? LocalHttpListener::Transport::Http
                                                     : LocalHttpListener::Transport::Https;
    if (!platform.listen(tls, quint16(port), transport))
        return fail(platform.errorString());

    // Read after listen, since with port 0 the real port is not known earlier. The trailing slash
    // is dropped so that paths starting with "/" can be appended directly.
    std::printf("origin=%s\n", qPrintable(platform.origin().toString(QUrl::StripTrailingSlash)));
    if (transport == LocalHttpListener::Transport::Https)
        std::printf("ca=%s\n", qPrintable(tls.caFilePath));
    std::printf("state=%s\n", qPrintable(stateDir));
    // The two demo lines appear together or not at all, so a script must not count on them.
    if (!platform.seed().demoUsername().isEmpty()) {
        std::printf("demo-user=%s\n", qPrintable(platform.seed().demoUsername()));
        std::printf("demo-password=%s\n", qPrintable(platform.seed().demoPassword()));
    }
    // Hints for people go to standard error, which keeps standard output parseable. The qPrintable
    // pointers refer to temporaries that live until this statement ends.
    std::fprintf(stderr,
                 "devplatform: to sign the demo account in on a second device (the launcher then offers the "
                 "take-over): curl %s -X POST %s/wp-json/tarsenn-dev/v1/second-device -d '{\"user_name\":\"%s\"}'\n",
                 transport == LocalHttpListener::Transport::Https ? qPrintable(QStringLiteral("--cacert ") + tls.caFilePath)
                                                                   : "",
                 qPrintable(platform.origin().toString(QUrl::StripTrailingSlash)),
                 qPrintable(platform.seed().demoUsername()));
    std::fprintf(stderr,
                 "devplatform: the sample game is offered as v1.0.0; to offer v1.1.0 (an incremental update of a few "
                 "chunks), then press the launcher's refresh: curl %s -X POST %s/wp-json/tarsenn-dev/v1/game-release "
                 "-d '{\"version\":\"1.1.0\"}'\n",
                 transport == LocalHttpListener::Transport::Https ? qPrintable(QStringLiteral("--cacert ") + tls.caFilePath)
                                                                   : "",
                 qPrintable(platform.origin().toString(QUrl::StripTrailingSlash)));
    std::printf("ready\n");
    // Standard output is buffered when it goes to a pipe, and exec below does not return while the
    // server runs; without the flush a waiting script would not see "ready".
    std::fflush(stdout);

    return app.exec();
}
