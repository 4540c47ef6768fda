#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One account reply (sign-in, registration code, registration) brought into a
// single shape, whatever the gateway in front of the server sent.
struct AccountReply
{
    QJsonObject json;       // the reply object; empty when none was found
    QString diagnosticCode; // "A<status>-<network error>-<digest>"
    bool parsed = false;    // a JSON object was found
    bool recovered = false; // the object was cut out of a mixed body
};

// Finds the reply object in the body (whole, after a byte-order mark, or cut
// out of leading noise when it carries "success" and "message") and computes
// the diagnostic code a player can quote. Never fails.
AccountReply parseAccountReply(const QByteArray &body, int httpStatus, int networkError,
                               const QByteArray &contentType);

// The Chinese message for a failed account reply whose server sent none.
QString accountErrorMessage(int httpStatus, int networkError, const QString &errorText, const AccountReply &reply);

// The Windows TLS provider's wording for client credentials it does not know.
bool isSchannelCredentialFailure(const QString &errorText);

// Shown instead of accountErrorMessage when a reply was cut off at its size cap.
QString accountReplyTooLargeMessage(const AccountReply &reply);
