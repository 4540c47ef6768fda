/*
 * Turns the raw body of an account reply into one AccountReply and picks the Chinese text shown
 * when the request failed. parseAccountReply computes the diagnostic code first, so every way out
 * carries it, then tries the whole body as JSON and only after that a cut-out object. The message
 * functions read the parsed flag and the code from that result, so parsing has to come before
 * them. Nothing is kept between calls.
 */
#include "controller/accountreply.h"
#include "platform/sha256.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

QString diagnosticCodeFor(const QByteArray &body, int httpStatus, int networkError, const QByteArray &contentType)
{
    // The digest covers status, network error, lower-cased content type and body, so the same
    // failure gives the same code again. The separators keep neighbouring numbers apart: 40 and 3
    // cannot hash like 403.
    QByteArray key = QByteArray::number(httpStatus);
    key += '|';
    key += QByteArray::number(networkError);
    key += '|';
    key += contentType.toLower();
    key += '|';
    key += body;
    const QByteArray digest = Sha256::hashHex(key).left(10).toUpper();
    // The widths are minimums: status 403 with network error 0 starts "A403-00-", no status at all
    // starts "A000-", and a three-digit network error is printed in full.
    return QStringLiteral("A%1-%2-%3")
        .arg(httpStatus > 0 ? httpStatus : 0, 3, 10, QLatin1Char('0'))
        .arg(networkError, 2, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(digest));
}

// Writes to object only on success, so a failed attempt leaves the caller's object as it was. A
// valid JSON array counts as a failure too.
bool parseObject(const QByteArray &bytes, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

} // namespace

AccountReply parseAccountReply(const QByteArray &body, int httpStatus, int networkError,
                               const QByteArray &contentType)
{
    AccountReply result;
    result.diagnosticCode = diagnosticCodeFor(body, httpStatus, networkError, contentType);

    QByteArray work = body.trimmed();
    if (work.startsWith("\xEF\xBB\xBF"))
        work = work.mid(3).trimmed();

    if (parseObject(work, &result.json)) {
        result.parsed = true;
        return result;
    }

    // PHP notices or proxy banners sometimes precede the object; take it only
    // when it is clearly the account reply and nothing follows it.
    const qsizetype first = work.indexOf('{');
    const qsizetype last = work.lastIndexOf('}');
    // Covers both no brace (-1) and a brace at 0, where the whole text was already tried above.
    // For a body such as: Notice: x {"success":false,"message":"m"} the cut starts at index 10.
    if (first <= 0 || last <= first)
        return result;
    for (qsizetype i = last + 1; i < work.size(); ++i) {
        if (!isBlank(work.at(i)))
            return result;
    }
    QJsonObject salvaged;
    // A brace inside the leading noise moves the start too far forward; the cut then fails to
    // parse and the reply stays unparsed.
    if (parseObject(work.mid(first, last - first + 1), &salvaged)
        && salvaged.contains(QLatin1String("success")) && salvaged.contains(QLatin1String("message"))) {
        result.json = salvaged;
        result.parsed = true;
        result.recovered = true;
    }
    return result;
}

QString accountErrorMessage(int httpStatus, int networkError, const QString &errorText, const AccountReply &reply)
{
    // Qt reports HTTP error statuses as network errors as well, so a known status decides before
    // the network error does.
    if (networkError == 0 || httpStatus != 0) {
        if (httpStatus == 403 && !reply.parsed)
            return QStringLiteral("请求被服务器安全策略拦截（HTTP 403），请关闭代理或加速器、切换网络后重试");
        if (httpStatus == 429)
            return QStringLiteral("操作过于频繁，请稍后再试（HTTP 429）");
        if (httpStatus == 502 || httpStatus == 503 || httpStatus == 504)
            return QStringLiteral("账号服务器暂时不可用（HTTP %1），请稍后重试").arg(httpStatus);
        if (httpStatus >= 400)
            return QStringLiteral("账号服务器请求失败（HTTP %1）").arg(httpStatus);
        return QStringLiteral("服务器响应格式异常（诊断码 %1），请稍后重试").arg(reply.diagnosticCode);
    }

    // Tested before the numbers below, because error 6 would otherwise answer with advice about
    // date and firewall.
    if (isSchannelCredentialFailure(errorText))
        return QStringLiteral("Windows HTTPS 组件初始化失败（不是账号密码错误）。请安装 Windows 更新、关闭 HTTPS "
                              "过滤/代理后重试（诊断码 %1）")
            .arg(reply.diagnosticCode);
    if (networkError == 3)
        return QStringLiteral("无法解析账号服务器地址，请检查 DNS、代理或网络连接");
    if (networkError == 4)
        return QStringLiteral("连接账号服务器超时，请检查网络或更换网络后重试");
    if (networkError == 6)
        return QStringLiteral("HTTPS 安全连接失败，请检查系统日期时间、防火墙或杀毒软件");
    if (networkError >= 101 && networkError <= 105)
        return QStringLiteral("代理服务器连接失败，请检查系统代理或加速器设置");
    if (errorText.isEmpty())
        return QStringLiteral("无法连接账号服务器，请检查网络、防火墙或代理设置");
    return QStringLiteral("无法连接账号服务器：%1").arg(errorText);
}

bool isSchannelCredentialFailure(const QString &errorText)
{
    const QString lowered = errorText.trimmed().toLower();
    return lowered.contains(QLatin1String("credentials were not recognized"))
        || lowered.contains(QLatin1String("credential was not recognized"))
        || lowered.contains(QStringLiteral("凭据未被识别")) || lowered.contains(QStringLiteral("凭证未被识别"));
}

QString accountReplyTooLargeMessage(const AccountReply &reply)
{
    return QStringLiteral("账号服务器响应过大（诊断码 %1），请稍后重试").arg(reply.diagnosticCode);
}
