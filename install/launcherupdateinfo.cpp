/*
 * Reads the server's version history and works out whether a newer launcher is offered, whether
 * the running one is marked inactive and where the package lies. parseLauncherUpdateReply checks
 * the reply step by step and leaves through fail at the first problem. One pass over the entries
 * then picks the newest and the running version's own entry, using launcherVersionNumber and
 * compareLauncherVersionNumbers, and the record is filled from the newest. Nothing is downloaded
 * here, and isSha256Text is not applied to the hash that is passed on.
 */
#include "install/launcherupdateinfo.h"

#include "controller/utilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// The first member among keys that holds a non-empty string once trimmed.
QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // The order of the keys is their precedence. A blank "version" falls through to "Version", and
    // a value that is a JSON number is passed over like a missing one.
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isString()) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

// The history itself, which the server sends either as an object or as a
// JSON document inside a string.
bool readHistory(const QJsonValue &note, QJsonObject &history)
{
    if (note.isObject()) {
        history = note.toObject();
        return true;
    }
    if (!note.isString())
        return false;
    // The string form is parsed a second time as a document of its own. On failure `history` stays
    // as the caller passed it.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(note.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    history = document.object();
    return true;
}

// The address of the fixed package on the download host the reply names.
QString fallbackDownloadUrl(const QJsonValue &download)
{
    if (!download.isString())
        return {};
    QString host = download.toString().trimmed();
    // At most one scheme is removed, in either letter case. The address below is built with https
    // whichever scheme the reply named.
    for (const QLatin1StringView scheme : {QLatin1StringView("https://"), QLatin1StringView("http://")}) {
        if (host.startsWith(scheme, Qt::CaseInsensitive)) {
            host = host.mid(scheme.size());
            break;
        }
    }
    // "host/" and "host" give the same address, and a text of slashes alone ends up empty and
    // yields none. A port after the host is kept.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.isEmpty())
        return {};
    return QStringLiteral("https://%1/tarsenn/UpdateTarsenn/Tarsenn.zip").arg(host);
}

// Every failure returns a new empty record, so values already read into another record cannot
// reach the caller half filled.
LauncherUpdateInfo fail(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return {};
}

} // namespace

QString launcherVersionNumber(const QString &text)
{
    // Takes the first match only: "build 3.5." gives "3.5" because a dot counts only with a digit
    // after it. The pattern is compiled once and shared by later calls.
    static const QRegularExpression pattern(QStringLiteral("(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

int compareLauncherVersionNumbers(const QString &a, const QString &b)
{
    // Parts are compared as digit strings so that no length overflows.
    const auto parts = [](const QString &number) {
        // Expects numbers in the form launcherVersionNumber gives, digits separated by single
        // dots.
        QStringList list = number.split(QLatin1Char('.'));
        for (QString &part : list) {
            qsizetype zeros = 0;
            // Stops before the last digit, so "007" becomes "7" while "000" becomes "0" and not an
            // empty part.
            while (zeros + 1 < part.size() && part.at(zeros) == QLatin1Char('0'))
                ++zeros;
            part.remove(0, zeros);
        }
        // "1.2.0" and "1.2" both become the parts 1 and 2. "0.0" loses all its parts and equals an
        // empty number.
        while (!list.isEmpty() && (list.last() == QLatin1String("0") || list.last().isEmpty()))
            list.removeLast();
        return list;
    };
    const QStringList left = parts(a);
    const QStringList right = parts(b);
    // A missing part reads as "0": for 1.2 against 1.2.1 the third step compares "0" with "1" and
    // gives -1.
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const QString x = left.value(i, QStringLiteral("0"));
        const QString y = right.value(i, QStringLiteral("0"));
        // Without leading zeros the longer part is the larger number, so "10" beats "9", which
        // plain text order would reverse. At equal length, text order and number order agree.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        if (const int order = x.compare(y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isSha256Text(const QString &text)
{
    // The trim matters for the end too, because "$" would also match before a final line feed.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

LauncherUpdateInfo parseLauncherUpdateReply(const QByteArray &body, const QString &runningVersion,
                                            QString *message)
{
    // Cleared first so that a reason from an earlier call does not survive a success.
    if (message)
        message->clear();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(message, QStringLiteral("启动器更新接口返回的 JSON 无效"));
    const QJsonObject root = document.object();

    // The server's own message is passed on when it is a string; the fixed text stands in
    // otherwise.
    if (!jsonValueToBool(root.value(QStringLiteral("success")), false)) {
        const QJsonValue text = root.value(QStringLiteral("message"));
        return fail(message, text.isString() ? text.toString() : QStringLiteral("启动器更新接口返回失败"));
    }

    QJsonObject history;
    if (!readHistory(root.value(QStringLiteral("ApplicationUpdateNote")), history))
        return fail(message, QStringLiteral("启动器版本历史格式无效"));

    // A missing member or one of another type reads as an empty array and ends in the same failure
    // as an empty history.
    const QJsonArray documents = history.value(QStringLiteral("update_documents")).toArray();
    if (documents.isEmpty())
        return fail(message, QStringLiteral("服务器未提供启动器版本记录"));

    // When this is empty no update is offered, and the last numbered entry supplies the mandatory
    // flag.
    const QString runningNumber = launcherVersionNumber(runningVersion);
    // Without a number of its own, the running version equals every entry.
    const auto compareWithRunning = [&runningNumber](const QString &number) {
        return runningNumber.isEmpty() ? 0 : compareLauncherVersionNumbers(number, runningNumber);
    };

    QJsonObject newest;
    QString newestNumber;
    QJsonObject current;
    bool hasCurrent = false;
    for (const QJsonValue &value : documents) {
        // An element that is no object reads as an empty one, has no version and is skipped below.
        const QJsonObject entry = value.toObject();
        const QString number = launcherVersionNumber(firstText(entry, {"version", "Version"}));
        if (number.isEmpty())
            continue;
        // The first of equal numbers stays the newest.
        if (newestNumber.isEmpty() || compareLauncherVersionNumbers(number, newestNumber) > 0) {
            // The choice goes by number alone, not by position, date or is_active, which is read
            // from the chosen entry after the loop.
            newest = entry;
            newestNumber = number;
        }
        // The last entry of the running version counts.
        if (compareWithRunning(number) == 0) {
            current = entry;
            hasCurrent = true;
        }
    }
    if (newestNumber.isEmpty())
        return fail(message, QStringLiteral("服务器版本记录中没有有效版本号"));

    LauncherUpdateInfo info;
    info.currentVersion = runningVersion;
    info.latestVersion = firstText(newest, {"version", "Version"});
    info.title = firstText(newest, {"update_title", "title"});
    info.description = firstText(newest, {"update_description", "description"});
    info.publishedAt = firstText(newest, {"update_time", "published_at"});
    info.sha256 = firstText(newest, {"sha256", "package_sha256"});
    info.downloadUrl = firstText(newest, {"download_url", "package_url"});
    // The fixed package address is used only when the entry names no address itself.
    if (info.downloadUrl.isEmpty())
        info.downloadUrl = fallbackDownloadUrl(root.value(QStringLiteral("Download")));

    info.available = jsonValueToBool(newest.value(QStringLiteral("is_active")), true)
        && compareWithRunning(newestNumber) > 0;
    // Independent of `available`: an inactive running version with nothing newer is mandatory but
    // not available. An entry without is_active does not make it so.
    info.mandatory = hasCurrent && current.contains(QStringLiteral("is_active"))
        && !jsonValueToBool(current.value(QStringLiteral("is_active")), true);

    // The address matters only when an update is offered; otherwise a missing or bad one still
    // leaves a valid record. QUrl lower-cases the scheme, so "HTTPS" passes the comparison.
    if (info.available) {
        const QUrl url(info.downloadUrl, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return fail(message, QStringLiteral("启动器更新包地址无效或不是 HTTPS"));
    }
    // Set last, so a record marked valid has passed all the checks above.
    info.valid = true;
    return info;
}
