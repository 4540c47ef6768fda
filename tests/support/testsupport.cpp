#include "tests/support/eventwait.h"
#include "tests/support/testsupport.h"

#include "app/startup.h"
#include "platform/registrystore.h"
#include "platform/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>

namespace TestSupport {

QString fakeGamePath()
{
    return QStringLiteral(TARSENN_FAKE_GAME_PATH);
}

QString fakeUpdaterPath()
{
    return QStringLiteral(TARSENN_FAKE_UPDATER_PATH);
}

namespace {

// "suppressions=" with the path in double or single quotes, or bare up to the
// next separator the sanitizers know (colon, comma, blank).
QRegularExpressionMatch suppressionsOption(const QString &options)
{
    static const QRegularExpression option(
        QStringLiteral("(?:^|[:, \\t])(suppressions=(?:\"([^\"]*)\"|'([^']*)'|([^:, \\t]*)))"));
    return option.match(options);
}

// The sanitizers' options for a program that becomes another user: its leak
// check reads the suppression list only after it has changed users, and
// another user cannot reach a checkout below a private folder (a home folder
// of mode 0700). It gets a copy any user can read.
QProcessEnvironment environmentForOtherUser(QTemporaryFile &copy)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString options = environment.value(QStringLiteral("LSAN_OPTIONS"));
    QFile list(sanitizerSuppressionsFile(options));
    if (list.fileName().isEmpty() || !list.open(QIODevice::ReadOnly) || !copy.open())
        return environment;
    copy.write(list.readAll());
    copy.flush();
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    environment.insert(QStringLiteral("LSAN_OPTIONS"), withSanitizerSuppressionsFile(options, copy.fileName()));
    return environment;
}

} // namespace

QString sanitizerSuppressionsFile(const QString &options)
{
    const QRegularExpressionMatch match = suppressionsOption(options);
    return match.hasMatch() ? match.captured(2) + match.captured(3) + match.captured(4) : QString();
}

QString withSanitizerSuppressionsFile(const QString &options, const QString &file)
{
    const QRegularExpressionMatch match = suppressionsOption(options);
    if (!match.hasMatch())
        return options;
    QString changed = options;
    return changed.replace(match.capturedStart(1), match.capturedLength(1),
                           QStringLiteral("suppressions=\"%1\"").arg(file));
}

QByteArray runAsOtherUser(const QStringList &arguments, bool *skipped)
{
    *skipped = false;
    QTemporaryFile suppressions(QDir::tempPath() + QStringLiteral("/tarsenn-lsan-XXXXXX.supp"));
    QProcess client;
    client.setProcessEnvironment(environmentForOtherUser(suppressions));
    // What a sanitizer finds in the client shows in the test's log.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(TARSENN_OTHER_USER_CLIENT_PATH), QStringList{QStringLiteral("65534")} + arguments);
    // The servers under test answer from this thread's event loop.
    // Longer than the client's own limit, which it reports.
    const QDeadlineTimer deadline(2 * kEventWaitMs);
    while (client.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.waitForFinished(5);
    }
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished(TestSupport::kEventWaitMs);
        return QByteArrayLiteral("timed out");
    }
    if (client.exitStatus() == QProcess::NormalExit && client.exitCode() == 77) {
        *skipped = true;
        return {};
    }
    QByteArray printed = client.readAllStandardOutput();
    // A client that failed after its verdict (a sanitizer's finding at its
    // end) fails the comparison too.
    if (client.exitStatus() != QProcess::NormalExit)
        printed += " (the client crashed)";
    else if (client.exitCode() != 0)
        printed += " (the client ended with " + QByteArray::number(client.exitCode()) + ')';
    return printed;
}

QString devPlatformPath()
{
    return QStringLiteral(TARSENN_DEVPLATFORM_PATH);
}

void isolateHome(const QString &root)
{
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv(Startup::kSettingsDirVariable, (root + QStringLiteral("/settings")).toLocal8Bit());
}

void isolateLauncherSettings(const QString &folder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.3.64"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
    SettingsFile::setFolder(folder);
    RegistryStore::setDefaultFilePath(QDir(folder).filePath(QStringLiteral("registry.ini")));
    disableAutomaticUpdateCheck();
}

void disableAutomaticUpdateCheck()
{
    RegistryStore registry;
    registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    registry.sync();
}

bool startDevPlatformProcess(QProcess &server, const QString &stateDir)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A window test may ask the sanitizers for slow, whole-stack unwinding on
    // every allocation (its suppressions match through Qt's window code); the
    // server has no window, and at that pace it packs its packages for minutes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("ASAN_OPTIONS")).contains(QLatin1String("fast_unwind_on_malloc=0")))
        environment.remove(QStringLiteral("ASAN_OPTIONS"));
    server.setProcessEnvironment(environment);
    server.start(devPlatformPath(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), stateDir,
                                     QStringLiteral("--quiet")});
    QByteArray origin;
    QByteArray ca;
    // The server makes its certificates and sample packages before it listens;
    // under the sanitizers on a busy machine that can take over a minute.
    const QDeadlineTimer deadline(std::chrono::minutes(3));
    while ((origin.isEmpty() || ca.isEmpty()) && !deadline.hasExpired()) {
        if (!server.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 5000)))) {
            if (server.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("origin="))
                origin = line.mid(7);
            else if (line.startsWith("ca="))
                ca = line.mid(3);
        }
    }
    if (origin.isEmpty() || ca.isEmpty())
        return false;
    qputenv("TARSENN_PLATFORM_ORIGIN", origin);
    qputenv("TARSENN_PLATFORM_CA", ca);
    return true;
}

bool installProgramCopy(const QString &program, const QString &destination, QString *error)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QFile::remove(destination);
    if (!QFile::copy(program, destination)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(program, destination);
        return false;
    }
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QJsonObject readJsonObjectFile(const QString &path, QString *error)
{
    constexpr qint64 cap = 4 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (file.size() > cap) {
        if (error)
            *error = QStringLiteral("%1 is larger than 4 MiB").arg(path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(cap), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a JSON object");
        return {};
    }
    return doc.object();
}

} // namespace TestSupport
