// Shared helpers: JSON values to flags and texts, sizes, server times, URLs,
// the data root, and the controller's shared busy, status and error lines.
#include "controller/utilities.h"

#include "app/imageaddress.h"
#include "json/decimaltext.h"
#include "controller/launchercontroller.h"
#include "platform/packagedinstall.h"
#include "platform/settingsfile.h"
#include "platform/shell.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

// Free functions turn loosely typed JSON, timestamps, URLs and folders into usable values,
// answering bad input with a fallback or an empty result. The LauncherController methods build on
// them: dataRootPath chooses between packagedDataRoot and the program folder, and
// downloadDirectory follows that choice. Methods that change the busy, status or error state store
// the new value before emitting stateChanged, so a directly connected slot already reads it. Both
// ways of opening a page end in openUrlInShell, which turns a failure into error text.
bool storeSettingsValue(const SettingsFile &settings, const QString &key, const QVariant &value)
{
    SettingsFile file(settings);
    // An invalid QVariant means "remove this key"; if the key is already absent, nothing is
    // written and the call counts as a success.
    if (!value.isValid() && !file.contains(key))
        return true;
    if (value.isValid())
        file.setValue(key, value);
    else
        file.remove(key);
    return file.sync();
}

QString settingsWriteFailure(const SettingsFile &settings, const QString &otherwise)
{
    const QString blocked = settings.blockedBy();
    return blocked.isEmpty() ? otherwise : occupiedPathMessage(blocked);
}

bool jsonValueToBool(const QJsonValue &value, bool defaultValue)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    // Numbers never reach defaultValue: 1 and -3 give true, while 0, 0.5 and 5000000000 give
    // false.
    case QJsonValue::Double:
        // toInt gives the fallback for fractions and values outside 32 bits.
        return value.toInt(0) != 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Unrecognised text such as "yes" or an empty string leaves the decision to the caller.
        return defaultValue;
    }
    default:
        return defaultValue;
    }
}

QString jsonValueToString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Only whole numbers survive: 12.0 gives "12", but 12.5 falls back to "0". Booleans, null,
    // arrays and objects give an empty string.
    if (value.isDouble())
        return QString::number(value.toInteger(0));
    return {};
}

QString jsonValueToDisplayText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    // Two decimals, rounded on the number's own digits, then trimmed:
    // 0.30000000000000004 shows as 0.3, 12.50 as 12.5, 0.001 as 0.
    return jsonNumberText(value, 2, DecimalZeros::Trim);
}

QString formatByteSize(qint64 bytes)
{
    static const QStringList units{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                   QStringLiteral("GB")};
    if (bytes < 0)
        return QStringLiteral("未知大小");
    double value = double(bytes);
    int unit = 0;
    // Stops at GB, the last entry of units, so larger sizes just grow: 1536 gives "1.5 KB", 5 *
    // 1024^4 gives "5120.0 GB". Plain bytes are shown without a decimal.
    while (value >= 1024.0 && unit < 3) {
        value *= 1.0 / 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', unit == 0 ? 0 : 1), units.at(unit));
}

QDateTime parseServerDateTime(const QString &text)
{
    // Qt's ISO reader also takes a blank between date and time and reads the
    // result as local time; the platform's plain timestamps are UTC, so that
    // one form is read first.
    QDateTime plain = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (plain.isValid()) {
        // Replaces the zone but keeps the clock reading: "2024-05-01 08:00:00" becomes 08:00 UTC.
        // A conversion with toUTC would shift it by the local offset instead.
        plain.setTimeZone(QTimeZone::UTC);
        return plain;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

QString localPathFromUrl(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return {};
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    // Every percent escape decoded; QUrl itself refuses to print that form.
    const QString text = QUrl::fromPercentEncoding(url.toEncoded());
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl reparsed = QUrl::fromUserInput(text);
        if (reparsed.isValid() && reparsed.isLocalFile())
            return QDir::cleanPath(reparsed.toLocalFile());
    }
    // Other schemes come back as decoded text, so a non-empty result is not necessarily a file
    // path.
    return text;
}

QString normalizeHttpsUrl(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        rest.remove(0, 8);
    else if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        rest.remove(0, 7);
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    return QStringLiteral("https://") + rest;
}

// Merges one folder tree into another, recursing into subfolders. Files found only in the target
// stay, and an entry that cannot be replaced is skipped without telling the caller.
void copyNewerFiles(const QString &sourceFolder, const QString &targetFolder)
{
    const QDir source(sourceFolder);
    if (!source.exists())
        return;
    if (!QDir().mkpath(targetFolder))
        return;
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(targetFolder).filePath(entry.fileName());
        if (entry.isDir()) {
            copyNewerFiles(entry.absoluteFilePath(), target);
            continue;
        }
        const QFileInfo existing(target);
        if (existing.exists()) {
            // Equal times count as up to date, so only a strictly newer source replaces the
            // target.
            if (entry.lastModified() <= existing.lastModified())
                continue;
            // QFile::copy refuses to overwrite, so the older file has to go first.
            if (!QFile::remove(target))
                continue;
        }
        QFile::copy(entry.absoluteFilePath(), target);
    }
}

QString packagedDataRoot()
{
    // The static initialiser runs once per process, on the first call; later calls return the same
    // path without copying again.
    static const QString root = [] {
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("Tarsenn"));
        QDir().mkpath(folder);
        // Bundled files are brought into the writable folder, while a copy there with a later
        // modification time is kept.
        copyNewerFiles(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("LumvexTarsenn")),
                       QDir(folder).filePath(QStringLiteral("LumvexTarsenn")));
        return folder;
    }();
    return root;
}

bool LauncherController::packagedInstall() const
{
    return PackagedInstall::isPackaged();
}

QString LauncherController::dataRootPath() const
{
    if (packagedInstall())
        return packagedDataRoot();
    return QCoreApplication::applicationDirPath();
}

QString LauncherController::downloadDirectory() const
{
    return QDir(dataRootPath()).filePath(QStringLiteral("dow"));
}

void LauncherController::setBusy(bool busy, const QString &status)
{
    m_busy = busy;
    // An empty status changes only the busy flag and leaves the previous status text showing.
    if (!status.isEmpty())
        m_statusText = status;
    emit stateChanged();
}

void LauncherController::setErrorText(const QString &text)
{
    m_errorText = text.trimmed();
    emit stateChanged();
}

void LauncherController::clearError()
{
    // With no error showing there is nothing to announce, so stateChanged is not emitted.
    if (m_errorText.isEmpty())
        return;
    m_errorText.clear();
    emit stateChanged();
}

void LauncherController::copyText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(trimmed, QClipboard::Clipboard);
    m_statusText = QStringLiteral("内容已复制");
    emit stateChanged();
}

void LauncherController::openExternalUrl(const QString &url)
{
    const QUrl target = QUrl::fromUserInput(url.trimmed(), QString());
    // fromUserInput completes partial input, so a bare host name becomes an http address and
    // passes, while an absolute file path becomes a file URL and is refused here.
    if (target.isValid() && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))) {
        openUrlInShell(target);
        return;
    }
    m_errorText = QStringLiteral("内容链接无效，仅支持 HTTP 或 HTTPS 地址");
    emit stateChanged();
}

QString LauncherController::remoteImageUrl(const QVariant &value) const
{
    return remoteImageAddress(value, m_requests.origin());
}

void LauncherController::openOfficialWebsite()
{
    const QUrl page = m_requests.origin().url(QStringLiteral("/calderwick/"));
    if (page.isValid())
        openUrlInShell(page);
}

bool LauncherController::openUrlInShell(const QUrl &url)
{
    if (Shell::instance().openUrl(url))
        return true;
    // Local folders get their own message and no browserOpenFailed, since there is no web address
    // for the player to open by hand.
    if (url.isLocalFile()) {
        setErrorText(QStringLiteral("无法打开文件夹"));
        return false;
    }
    // The player can still open the address by hand; the window names it.
    setErrorText(QStringLiteral("无法打开浏览器"));
    emit browserOpenFailed(url.toString());
    return false;
}
