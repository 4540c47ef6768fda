// Account registration: an e-mail code, then the new account. Neither call
// needs a session; both are checked locally before anything is sent.
#include "controller/launchercontroller.h"

#include "controller/accountreply.h"
#include "controller/accountrules.h"
#include "net/platformrequests.h"
#include "controller/utilities.h"

#include <QNetworkReply>

namespace {

// Both operations post to this one path; the "action" member, "verification" or "reg", tells the
// server which is meant.
const QString kRegistrationPath = QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return");
// The operation names go to the log, and handleRegistrationReply compares against this one to
// choose its success branch.
const QString kCodeOperation = QStringLiteral("registration-code");
const QString kSubmitOperation = QStringLiteral("registration-submit");

} // namespace

void LauncherController::requestRegistrationCode(const QString &email)
{
    // One busy flag covers both calls, so a repeated click, or a submission while a code request
    // is in flight, is dropped without a signal.
    if (m_registrationBusy)
        return;
    const QString address = email.trimmed();
    if (!isValidRegistrationEmail(address)) {
        m_registrationError = QStringLiteral("请输入有效的邮箱地址");
        m_registrationStatus.clear();
        emit registrationChanged();
        return;
    }
    // Set before the request goes out and cleared only in handleRegistrationReply. A new path that
    // returns without reaching that handler would leave every later call ignored.
    m_registrationBusy = true;
    m_registrationError.clear();
    m_registrationStatus = QStringLiteral("正在发送验证码…");
    emit registrationChanged();

    QNetworkReply *reply = postAccountApi(kRegistrationPath,
                                          QJsonObject{{QStringLiteral("token"), PlatformRequests::applicationToken()},
                                                      {QStringLiteral("action"), QStringLiteral("verification")},
                                                      {QStringLiteral("email"), address}});
    // Passing this as the context object drops the connection if the controller is destroyed
    // first. The username stays empty because the code branch returns before
    // registrationCompleted.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply] { handleRegistrationReply(reply, kCodeOperation, QString()); });
}

void LauncherController::registerAccount(const QString &username, const QString &email, const QString &password,
                                         const QString &verificationCode)
{
    if (m_registrationBusy)
        return;
    // The password is the one input that is not trimmed: it is checked and sent exactly as typed.
    const QString name = username.trimmed();
    const QString address = email.trimmed();
    const QString code = verificationCode.trimmed();
    // An empty result means the input is acceptable; otherwise the text is shown to the user as it
    // stands.
    const QString problem = registrationInputError(name, address, password, code);
    if (!problem.isEmpty()) {
        m_registrationError = problem;
        m_registrationStatus.clear();
        emit registrationChanged();
        return;
    }
    m_registrationBusy = true;
    m_registrationError.clear();
    m_registrationStatus = QStringLiteral("正在创建账号…");
    emit registrationChanged();

    QNetworkReply *reply = postAccountApi(kRegistrationPath,
                                          QJsonObject{{QStringLiteral("token"), PlatformRequests::applicationToken()},
                                                      {QStringLiteral("action"), QStringLiteral("reg")},
                                                      {QStringLiteral("user_name"), name},
                                                      {QStringLiteral("email"), address},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("verification_code"), code}});
    // The trimmed name is captured, so registrationCompleted reports the name that was sent.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, name] { handleRegistrationReply(reply, kSubmitOperation, name); });
}

void LauncherController::handleRegistrationReply(QNetworkReply *reply, const QString &operation,
                                                 const QString &username)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    // Without an HTTP response the attribute is an invalid variant and toInt gives 0, which fails
    // the range test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    const QByteArray body = reply->readAll();
    const AccountReply parsed = parseAccountReply(body, status, int(error), reply->rawHeader("Content-Type"));
    logAccountApi(operation, reply, body, parsed);
    const QString message = parsed.json.value(QStringLiteral("message")).toString();
    // All conditions must hold: a 200 reply whose "success" is missing or false still counts as a
    // failure.
    const bool ok = status >= 200 && status <= 299 && error == QNetworkReply::NoError && !tooLarge
        && jsonValueToBool(parsed.json.value(QStringLiteral("success")), false);

    // Cleared before any signal, so a directly connected slot can already start the next call.
    m_registrationBusy = false;
    if (!ok) {
        // The server's own message wins over the local texts. m_registrationCodeSent is left alone
        // on failure, so a rejected submission can be retried with the code already sent.
        if (!message.isEmpty())
            m_registrationError = message;
        else if (tooLarge)
            m_registrationError = accountReplyTooLargeMessage(parsed);
        else
            m_registrationError = accountErrorMessage(status, int(error), reply->errorString(), parsed);
        m_registrationStatus.clear();
        emit registrationChanged();
        return;
    }

    m_registrationError.clear();
    if (operation == kCodeOperation) {
        m_registrationCodeSent = true;
        m_registrationStatus = message.isEmpty() ? QStringLiteral("验证码已发送，请检查邮箱") : message;
        emit registrationChanged();
        return;
    }
    // The state is settled and announced before registrationCompleted, so its listeners find the
    // final status.
    m_registrationCodeSent = false;
    m_registrationStatus = message.isEmpty() ? QStringLiteral("账号注册成功，请使用新账号登录") : message;
    emit registrationChanged();
    emit registrationCompleted(username);
}

void LauncherController::resetRegistrationState()
{
    // Resetting during a request is refused, because the pending reply would write its result over
    // the cleared state.
    if (m_registrationBusy)
        return;
    m_registrationCodeSent = false;
    m_registrationStatus.clear();
    m_registrationError.clear();
    emit registrationChanged();
}
