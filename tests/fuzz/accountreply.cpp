// The account reply normaliser. The first line of the input holds the HTTP
// status, the network error and the content type separated by blanks; the
// rest is the reply body. The same body goes through the player data reset
// reply and the stored session and credential records.
#include "fuzztarget.h"

#include "controller/accountreply.h"
#include "controller/playerdataresetrecord.h"
#include "controller/sessionrecords.h"

#include <QJsonDocument>

namespace {

void fuzzAccountReply(const QByteArray &input)
{
    const auto [line, body] = FuzzSupport::firstLine(input);
    const QList<QByteArray> fields = line.split(' ');
    const int status = fields.value(0).toInt();
    const int networkError = fields.value(1).toInt();
    const QByteArray contentType = fields.value(2);

    const AccountReply reply = parseAccountReply(body, status, networkError, contentType);
    FUZZ_CHECK(reply.diagnosticCode.startsWith(QLatin1Char('A')));
    FUZZ_CHECK(!reply.recovered || reply.parsed);
    if (!reply.parsed)
        FUZZ_CHECK(reply.json.isEmpty());
    if (reply.recovered) {
        FUZZ_CHECK(reply.json.contains(QLatin1String("success")));
        FUZZ_CHECK(reply.json.contains(QLatin1String("message")));
    }
    // The code depends on the inputs alone.
    FUZZ_CHECK(parseAccountReply(body, status, networkError, contentType).diagnosticCode == reply.diagnosticCode);

    const QString errorText = QString::fromUtf8(body.left(200));
    FUZZ_CHECK(!accountErrorMessage(status, networkError, errorText, reply).isEmpty());
    FUZZ_CHECK(!accountReplyTooLargeMessage(reply).isEmpty());

    const PlayerDataResetServerReply reset =
        readPlayerDataResetReply(status, networkError == 0, networkError == 5, errorText, body);
    FUZZ_CHECK(reset.accepted || !reset.message.isEmpty());

    if (const auto session = readSessionRecord(body)) {
        // What was read must survive its own round trip.
        const auto again = readSessionRecord(sessionRecordJson(*session));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->userId == session->userId && again->sessionToken == session->sessionToken);
    }
    if (const auto credentials = readCredentialsRecord(body)) {
        const auto again = readCredentialsRecord(
            credentialsRecordJson(credentials->username, credentials->password, credentials->automaticLogin));
        FUZZ_CHECK(again.has_value() && again->username == credentials->username
                   && again->password == credentials->password);
    }
}

} // namespace

TARSENN_FUZZ_TARGET("accountreply", fuzzAccountReply)
