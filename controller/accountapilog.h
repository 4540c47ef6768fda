#pragma once

#include "controller/accountreply.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QNetworkReply;

// Transport facts of one account reply, as one line of "account-api.log".
struct AccountApiLogEntry
{
    QDateTime time;
    QString operation;
    QString path;
    int httpStatus = 0;
    int networkError = 0;
    qint64 bytes = 0;
    QByteArray contentType;
    bool recovered = false;
    QString diagnosticCode;
    QString errorText;
    QString operatingSystem;
    QString tlsBackend;
    bool schannelDefaultCredentials = false;
};

// Appends one line per failed, erroneous or salvaged account reply. The line
// holds transport facts only: no body, no query, no header values besides the
// content type, so no password or token can reach the file.
class AccountApiLog
{
public:
    // folder: where "account-api.log" lives; empty means the default folder.
    explicit AccountApiLog(const QString &folder = QString());

    // "logs" under the per-user local application data folder.
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    QString filePath() const;

    // Writes the line when the reply needs one; failures are silent.
    void logAccountApi(const QString &operation, const QNetworkReply *reply, const QByteArray &body,
                       const AccountReply &parsed) const;

    // Whether a reply with these facts gets a line.
    static bool needsLine(const AccountReply &parsed, int networkError);

    // The entry for a finished reply, with the current time and environment.
    static AccountApiLogEntry entryFor(const QString &operation, const QNetworkReply *reply, const QByteArray &body,
                                       const AccountReply &parsed);

    // The line, ending in CR LF.
    static QString formatLine(const AccountApiLogEntry &entry);

    // Appends a formatted line; false when the folder or file cannot be written.
    bool append(const QString &line) const;

private:
    QString m_folder;
};
