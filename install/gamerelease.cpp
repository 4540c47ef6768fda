/*
 * Turns the platform's JSON reply into a checked GameRelease and compares version texts.
 * parseGameRelease goes through the envelope (success, code, data), then the fields, then the
 * package, and the first failure sets the error. The helpers accept values that come as number or
 * text and under more than one key, so that the record holds one plain form. Callers use isValid
 * to tell a usable release from a refused one.
 */
#include "install/gamerelease.h"

#include "json/jsoninteger.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// The first key whose value is present and not null, or an undefined value.
QJsonValue firstPresent(const QJsonObject &object, const QStringList &keys)
{
    // Null counts as missing, but a present value of the wrong type or an empty text still wins:
    // {"packageSize": "", "size": 5} gives "".
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Starts from a fresh record, so fields read before the failure do not reach the caller.
GameRelease refused(const QString &error)
{
    GameRelease release;
    release.error = error;
    return release;
}

} // namespace

bool GameRelease::isValid() const
{
    // A default record has no error and is still invalid, as its id is empty. The formats of id
    // and version are not tested again here; parseGameRelease has done that.
    return error.isEmpty() && !releaseId.isEmpty()
        && (channel == QLatin1String("stable") || channel == QLatin1String("early")) && !version.isEmpty()
        && package.isValid();
}

QString releaseChannelLabel(const QString &channel)
{
    if (channel == QLatin1String("early"))
        return QStringLiteral("提前体验版");
    if (channel == QLatin1String("stable"))
        return QStringLiteral("正式版");
    return QString();
}

QString normalizeReleaseId(const QJsonValue &value)
{
    if (value.isDouble()) {
        qint64 id = 0;
        if (jsonToBoundedInteger(value, 1, std::numeric_limits<qint64>::max(), id))
            return QString::number(id);
        return QString();
    }
    if (value.isString()) {
        // Pattern and conversion cover different cases. "007" and "+7" convert but fail the
        // pattern; 9223372036854775808 passes the pattern but does not fit, being one above the
        // 64-bit maximum.
        static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]*$"));
        const QString text = value.toString().trimmed();
        bool fits = false;
        const qint64 id = text.toLongLong(&fits, 10);
        if (digits.match(text).hasMatch() && fits)
            return QString::number(id);
    }
    return QString();
}

QString firstNonEmptyText(const QJsonObject &object, const QStringList &keys)
{
    // Unlike firstPresent, a blank text or a value of another type passes the turn to the next
    // key: {"updateNotes": " ", "notes": "x"} gives "x".
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        QString text;
        if (value.isString())
            text = value.toString().trimmed();
        else if (value.isDouble())
            text = QString::number(value.toInteger(0));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

bool isVersionNewer(const QString &first, const QString &second)
{
    const auto parts = [](QString text) {
        text = text.trimmed();
        if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
            text.remove(0, 1);
        return text.split(QLatin1Char('.'));
    };
    const QStringList a = parts(first);
    const QStringList b = parts(second);
    // "v1.10" against "1.9.5": 1 equals 1, then 10 is above 9, so the first is newer and the 5 is
    // not looked at. A comparison as text would say the opposite.
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        // toLongLong gives 0 for a part that is not a number.
        const qlonglong x = i < a.size() ? a.at(i).toLongLong() : 0;
        const qlonglong y = i < b.size() ? b.at(i).toLongLong() : 0;
        if (x != y)
            return x > y;
    }
    // Equal versions end here, "1.2" and "1.2.0" among them; neither is newer.
    return false;
}

GameRelease parseGameRelease(const QJsonObject &body)
{
    const QJsonValue success = body.value(QStringLiteral("success"));
    // Only a JSON true passes; 1 or "true" is refused.
    if (!success.isBool() || !success.toBool()) {
        const QString message = body.value(QStringLiteral("message")).toString().trimmed();
        return refused(message.isEmpty() ? QStringLiteral("服务器未返回可用的游戏发布版本") : message);
    }

    const QJsonValue code = body.value(QStringLiteral("code"));
    // A missing code or the text "0" is refused as well, so absence is not taken for success.
    if (!code.isDouble() || code.toDouble() != 0)
        return refused(QStringLiteral("游戏发布响应状态码无效"));

    const QJsonValue dataValue = body.value(QStringLiteral("data"));
    if (!dataValue.isObject())
        return refused(QStringLiteral("游戏发布响应缺少 data 对象"));
    const QJsonObject data = dataValue.toObject();

    GameRelease release;
    // The first key that is present decides; an unusable "releaseId" is not
    // replaced by "release_id".
    release.releaseId = normalizeReleaseId(firstPresent(data, {QStringLiteral("releaseId"), QStringLiteral("release_id")}));
    if (release.releaseId.isEmpty())
        return refused(QStringLiteral("游戏发布响应缺少 releaseId"));

    // Lowercased because isValid and releaseChannelLabel compare exactly; "Early" is stored as
    // "early".
    release.channel = firstNonEmptyText(data, {QStringLiteral("channel")}).toLower();
    if (release.channel != QLatin1String("stable") && release.channel != QLatin1String("early"))
        return refused(QStringLiteral("游戏发布通道无效"));

    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+(?:\\.[0-9]+){1,3}$"));
    release.version = firstNonEmptyText(data, {QStringLiteral("version")});
    if (!versionPattern.match(release.version).hasMatch())
        return refused(QStringLiteral("游戏发布版本必须是 2 至 4 段纯数字点分格式"));
    release.updateNotes = firstNonEmptyText(data, {QStringLiteral("updateNotes"), QStringLiteral("notes")});

    const QJsonValue size =
        firstPresent(data, {QStringLiteral("packageSize"), QStringLiteral("package_size"), QStringLiteral("size")});
    // Brings the accepted spellings to one set of keys. Qt drops a key whose value is undefined,
    // so a missing address or hash is left out, while a missing size is passed as an explicit
    // null.
    const QJsonObject packageFields{
        {QStringLiteral("package_url"), firstPresent(data, {QStringLiteral("packageUrl"), QStringLiteral("package_url")})},
        {QStringLiteral("package_sha256"),
         firstPresent(data, {QStringLiteral("packageSha256"), QStringLiteral("package_sha256"), QStringLiteral("hash")})},
        {QStringLiteral("package_size"), size.isUndefined() ? QJsonValue(QJsonValue::Null) : size},
    };
    // No base: only an absolute https address with a host is a package.
    release.package = parsePackageDescriptor(packageFields, QUrl());

    // The parser's own error goes first as the more precise one. Hash and size are tested besides,
    // so a descriptor without them is refused even if the parser did not object. The fields read
    // so far are kept beside the error.
    if (!release.package.error.isEmpty())
        release.error = release.package.error;
    else if (!release.package.url.isValid())
        release.error = QStringLiteral("游戏发布包信息无效");
    else if (release.package.sha256.isEmpty() || release.package.size <= 0)
        release.error = QStringLiteral("游戏发布包必须提供 SHA-256 和正数文件大小");
    return release;
}
