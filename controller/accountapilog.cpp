/*
 * Appends one diagnostic line to a log file for an account API reply that failed, could not be
 * parsed or needed recovery; other replies leave no trace. Control runs from the filter to
 * collecting an entry, formatting it as text and appending it to the file. The entry holds the
 * size of the body but not its content, and URLs lose user information, query and fragment before
 * they are written.
 */
#include "controller/accountapilog.h"
#include "platform/hardwareprobe.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSslSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Keeps one entry on one physical line: each CR or LF becomes a space, so a CRLF pair turns into
// two spaces.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Qt's error texts quote the request URL; keep only scheme, host, port and path
// so that a query or user information can never reach the file.
QString withoutUrlSecrets(QString text, const QUrl &url)
{
    if (!url.isValid())
        return text;
    const QString clean = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    // The text may quote the URL in decoded, percent-encoded or display form, so each spelling is
    // replaced. For example, a URL ending in /login?t=1 becomes one ending in /login.
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        // An empty search string would match at every position and insert the URL throughout the
        // text.
        if (!form.isEmpty() && form != clean)
            text.replace(form, clean);
    }
    return text;
}

} // namespace

AccountApiLog::AccountApiLog(const QString &folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder)
{
}

QString AccountApiLog::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("logs"));
}

QString AccountApiLog::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("account-api.log"));
}

bool AccountApiLog::needsLine(const AccountReply &parsed, int networkError)
{
    // Zero is QNetworkReply::NoError. Qt also reports HTTP statuses such as 404 as errors, so
    // these are logged even if the body parsed.
    return !parsed.parsed || parsed.recovered || networkError != 0;
}

void AccountApiLog::logAccountApi(const QString &operation, const QNetworkReply *reply, const QByteArray &body,
                                  const AccountReply &parsed) const
{
    if (!reply || !needsLine(parsed, int(reply->error())))
        return;
    // The result of append is dropped, so a failed log write does not reach the caller.
    append(formatLine(entryFor(operation, reply, body, parsed)));
}

// Dereferences reply without a check; logAccountApi rules out null first.
AccountApiLogEntry AccountApiLog::entryFor(const QString &operation, const QNetworkReply *reply,
                                           const QByteArray &body, const AccountReply &parsed)
{
    AccountApiLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.operation = operation;
    entry.path = reply->url().path(QUrl::FullyDecoded);
    // Without an HTTP response the attribute is an invalid QVariant, and toInt gives 0.
    entry.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    entry.networkError = int(reply->error());
    entry.bytes = body.size();
    entry.contentType = reply->rawHeader("Content-Type");
    entry.recovered = parsed.recovered;
    entry.diagnosticCode = parsed.diagnosticCode;
    entry.errorText = withoutUrlSecrets(reply->errorString(), reply->url());
    if (reply->error() == QNetworkReply::NoError)
        entry.errorText.clear(); // Qt reports "Unknown error" when there is none
    entry.operatingSystem = HardwareProbe::instance().productName();
    entry.tlsBackend = QSslSocket::activeBackend();
    // Tests only for presence: a variable set to an empty value still counts as true.
    entry.schannelDefaultCredentials = qEnvironmentVariableIsSet("QT_SCH_DEFAULT_CREDS");
    return entry;
}

QString AccountApiLog::formatLine(const AccountApiLogEntry &entry)
{
    // Plain concatenation: values from the server may contain "%1" and must
    // never be taken for placeholders.
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QString line = entry.time.toUTC().toString(Qt::ISODateWithMs);
    line += QLatin1String(" operation=") + entry.operation;
    // The path was fully decoded, so %0A in the URL is a real line feed by now.
    line += QLatin1String(" path=") + oneLine(entry.path); // a redirect may have chosen it
    line += QLatin1String(" http=") + QString::number(entry.httpStatus);
    line += QLatin1String(" network=") + QString::number(entry.networkError);
    line += QLatin1String(" bytes=") + QString::number(entry.bytes);
    line += QLatin1String(" content_type=\"") + oneLine(QString::fromLatin1(entry.contentType)) + QLatin1Char('"');
    line += QLatin1String(" recovered=") + flag(entry.recovered);
    line += QLatin1String(" diagnostic=") + entry.diagnosticCode;
    line += QLatin1String(" error=\"") + oneLine(entry.errorText) + QLatin1Char('"');
    line += QLatin1String(" os=\"") + oneLine(entry.operatingSystem) + QLatin1Char('"');
    line += QLatin1String(" tls=\"") + oneLine(entry.tlsBackend) + QLatin1Char('"');
    line += QLatin1String(" schannel_default_creds=") + flag(entry.schannelDefaultCredentials);
    line += QLatin1String("\r\n");
    return line;
}

bool AccountApiLog::append(const QString &line) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    const int fd = openLogForAppend(filePath());
    if (fd < 0)
        return false;
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; if open fails, it
    // must be closed here.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray bytes = line.toUtf8();
    // A short write counts as failure, and flush brings out errors that buffering would otherwise
    // hide until close.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}
