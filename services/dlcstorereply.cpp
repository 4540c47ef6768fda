/*
 * Turns raw reply bytes, ids and addresses into values the store may use, or into an error text.
 * Nothing is kept between calls, so the functions can run in any order. A reply is judged as a
 * whole by evaluate; the ids and addresses inside it are judged separately by the caller before
 * use.
 */
#include "services/dlcstorereply.h"

#include "json/jsoninteger.h"

#include <QJsonDocument>
#include <QStringList>

namespace DlcStoreReply {

Outcome evaluate(int httpStatus, const QByteArray &body, bool networkError, bool tooLarge)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    // A missing or non-numeric "code", even the text "0", becomes -1 and so counts as a failure.
    const double codeNumber = code.isDouble() ? code.toDouble() : -1;
    Outcome outcome;
    if (!tooLarge && body.size() <= 1048576 && !networkError && httpStatus >= 200 && httpStatus <= 299
        && codeNumber == 0) {
        outcome.data = object.value(QStringLiteral("data")).toObject();
        return outcome;
    }
    const QJsonValue message = object.value(QStringLiteral("message"));
    outcome.error = message.isString() && !message.toString().isEmpty()
        ? message.toString()
        : QStringLiteral("DLC 请求失败，请刷新重试；购买超时请查询订单");
    return outcome;
}

qint64 packIdOf(const QVariant &id)
{
    // 0 lies outside the accepted range, so callers can test for it as "no valid id".
    return readJsonInteger(QJsonValue::fromVariant(id), 1, kJsonExactIntegerMax,
                           JsonNumber::Whole | JsonNumber::DigitText)
        .valueOr(0);
}

QString purchaseFingerprint(qint64 id, const QString &method, qlonglong expectedAmount, const QString &manifestHash)
{
    // Joined rather than formatted, so a "%1" inside a text stays as it is.
    return QStringList{QString::number(id), method, QString::number(expectedAmount), manifestHash}.join(
        QLatin1Char('|'));
}

bool isSafeOrderNumber(const QString &orderNo)
{
    if (orderNo.isEmpty() || orderNo == QLatin1String(".") || orderNo == QLatin1String(".."))
        return false;
    for (const QChar c : orderNo) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\?#%").contains(c))
            return false;
    }
    return true;
}

bool isAcceptablePackageUrl(const QUrl &packageUrl, const QUrl &baseUrl)
{
    if (!packageUrl.isValid() || packageUrl.scheme() != QLatin1String("https")
        || packageUrl.host() != baseUrl.host() || packageUrl.port() != baseUrl.port()
        || !packageUrl.userInfo().isEmpty())
        return false;
    // The closing slash makes the prefix test work on whole folders: base "/api" accepts
    // "/api/dlc/a.zip" but not "/apix/dlc/a.zip".
    QString basePath = baseUrl.path(QUrl::FullyDecoded);
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    // Compared fully decoded, so "%2e%2e" is seen as ".." by the segment test below.
    const QString path = packageUrl.path(QUrl::FullyDecoded);
    if (path.contains(QLatin1Char('\\')) || !path.startsWith(basePath + QLatin1String("dlc/"), Qt::CaseSensitive))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    return !segments.contains(QLatin1String(".")) && !segments.contains(QLatin1String(".."));
}

bool isAcceptableCheckoutUrl(const QUrl &checkoutUrl, const QUrl &baseUrl)
{
    return checkoutUrl.isValid() && checkoutUrl.scheme() == QLatin1String("https") && !checkoutUrl.host().isEmpty()
        && checkoutUrl.host() == baseUrl.host() && checkoutUrl.userInfo().isEmpty();
}

} // namespace DlcStoreReply
