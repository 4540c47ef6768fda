/*
 * Finds the language packs, loads the chosen one and answers text lookups from it. reload() lists
 * the built-in packs and then those in the pack folder, reading only what the list needs, and ends
 * by selecting a language. setLanguage() finds a listed pack, applyLanguage() loads its full table
 * into the lookup and announces it, and the choice is then stored. Pack bytes go through a cheap
 * heading scan where possible and through the full JSON parse otherwise; an overlay file is merged
 * only when translations are loaded.
 */
#include "services/languageservice.h"

#include "platform/settingsfile.h"
#include "services/translationlookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QResource>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The fallback when the preferred pack cannot be used, and the pack listed first.
const QString kDefaultLanguage = QStringLiteral("zh-CN");
const QString kPreferenceKey = QStringLiteral("preferences/language");

enum class ReadOutcome { Ok, Unreadable, BadSize };

// Reads a whole file of 1 byte .. 4 MiB. The read itself is capped too, so a
// file that grows after the size check cannot push past the limit.
ReadOutcome readCapped(const QString &path, QByteArray *data)
{
    if (!QFileInfo(path).isFile())
        return ReadOutcome::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadOutcome::Unreadable;
    const qint64 size = file.size();
    if (size < 1 || size > LanguageService::maximumPackSize)
        return ReadOutcome::BadSize;
    *data = file.read(LanguageService::maximumPackSize + 1);
    // An empty result alone does not tell an empty file from a failed read; the file's error state
    // does.
    if (data->isEmpty() && file.error() != QFileDevice::NoError)
        return ReadOutcome::Unreadable;
    // The read asks for one byte more than the limit, so a result longer than the limit shows that
    // the file grew after the size check.
    if (data->isEmpty() || data->size() > LanguageService::maximumPackSize)
        return ReadOutcome::BadSize;
    return ReadOutcome::Ok;
}

// Values that are not strings are passed over. An existing key is replaced, which is what lets an
// overlay override its pack.
void insertStringMembers(const QJsonObject &translations, QHash<QString, QString> *table)
{
    for (auto it = translations.constBegin(); it != translations.constEnd(); ++it) {
        if (it.value().isString())
            table->insert(it.key(), it.value().toString());
    }
}

// Skips the JSON string starting at data[at] (a quote); returns the index
// after its closing quote, or -1.
qsizetype skipString(const QByteArray &data, qsizetype at)
{
    // A backslash also skips the byte after it, so an escaped quote does not end the string: for
    // the six bytes "a\"b" starting at 0 the result is 6. Scanning bytes is enough for UTF-8,
    // where no part of a multi-byte character equals a quote or backslash.
    for (qsizetype i = at + 1; i < data.size(); ++i) {
        if (data.at(i) == '\\')
            ++i;
        else if (data.at(i) == '"')
            return i + 1;
    }
    return -1;
}

qsizetype skipSpace(const QByteArray &data, qsizetype at)
{
    // May return data.size(), so callers check the bound before reading the byte.
    while (at < data.size() && (data.at(at) == ' ' || data.at(at) == '\n' || data.at(at) == '\r' || data.at(at) == '\t'))
        ++at;
    return at;
}

// Skips one JSON value without decoding it; returns the index after it, or -1.
qsizetype skipValue(const QByteArray &data, qsizetype at)
{
    at = skipSpace(data, at);
    if (at >= data.size())
        return -1;
    if (data.at(at) == '"')
        return skipString(data, at);
    // A number, true, false or null runs up to the next delimiter and is not validated. Reaching
    // the end of the data is an error, because such a value inside an object must be followed by
    // something.
    if (data.at(at) != '{' && data.at(at) != '[') {
        while (at < data.size() && data.at(at) != ',' && data.at(at) != '}' && data.at(at) != ']')
            ++at;
        return at < data.size() ? at : -1;
    }
    // One counter serves both bracket kinds, as the aim is to find the end and not to validate. In
    // {"a":[1]} the depth goes 1, 2, 1, 0 and the result is 9.
    int depth = 0;
    for (; at < data.size(); ++at) {
        const char c = data.at(at);
        if (c == '"') {
            // Strings are skipped whole, so brackets inside a text do not count.
            at = skipString(data, at);
            if (at < 0)
                return -1;
            // skipString() returned the index after the quote and the loop adds one more, which
            // would miss a bracket directly behind the string.
            --at;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return at + 1;
        }
    }
    return -1;
}

} // namespace

// Walks the top-level members only until it has "meta" and has seen that "translations" is a
// non-empty object. With "meta" first, the large table is never scanned. No result means only that
// the scan could not decide; loadLanguagePack() then does the full parse, which also supplies the
// error text.
std::optional<LanguagePackInfo> LanguageService::readPackHeading(const QByteArray &data, const QString &path)
{
    qsizetype at = skipSpace(data, 0);
    if (at >= data.size() || data.at(at) != '{')
        return std::nullopt;
    std::optional<QJsonObject> meta;
    bool translations = false;
    ++at;
    while (!meta || !translations) {
        at = skipSpace(data, at);
        if (at >= data.size() || data.at(at) != '"')
            return std::nullopt;
        const qsizetype keyEnd = skipString(data, at);
        if (keyEnd < 0)
            return std::nullopt;
        // The bytes between the quotes: for "meta" at index 1, keyEnd is 7 and the length 7 - 1 -
        // 2 = 4. Escapes are not decoded, so a key written with them matches neither name.
        const QByteArray key = data.mid(at + 1, keyEnd - at - 2);
        at = skipSpace(data, keyEnd);
        if (at >= data.size() || data.at(at) != ':')
            return std::nullopt;
        const qsizetype valueStart = skipSpace(data, at + 1);
        if (key == "translations" && !translations) {
            if (valueStart >= data.size() || data.at(valueStart) != '{')
                return std::nullopt;
            const qsizetype first = skipSpace(data, valueStart + 1);
            // A first member must follow the brace. An empty table is turned down here, as
            // parseLanguagePack() does too.
            if (first >= data.size() || data.at(first) != '"')
                return std::nullopt;
            translations = true;
            // Both parts are known, so the rest of the pack need not be read.
            if (meta)
                break;
        }
        // Reached for "translations" only when "meta" has not come yet; the table must then be
        // skipped to get to it.
        const qsizetype valueEnd = skipValue(data, valueStart);
        if (valueEnd < 0)
            return std::nullopt;
        if (key == "meta") {
            if (meta)
                return std::nullopt; // a second "meta": leave it to the full parse
            const QJsonDocument document = QJsonDocument::fromJson(data.mid(valueStart, valueEnd - valueStart));
            if (!document.isObject())
                return std::nullopt;
            meta = document.object();
        }
        at = skipSpace(data, valueEnd);
        // A comma is required only while something is still being looked for; once both parts are
        // found, whatever follows does not matter.
        if (at < data.size() && data.at(at) == ',')
            ++at;
        else if (!meta || !translations)
            return std::nullopt;
    }
    // The loop is left only with meta set, so it can be dereferenced. The code and name rules here
    // must match those in parseLanguagePack(), or a pack would be listed differently depending on
    // how it was read.
    const QString code = normalizeLanguageCode(meta->value(QStringLiteral("code")).toString());
    const QString nativeName = meta->value(QStringLiteral("nativeName")).toString().trimmed();
    if (code.isEmpty() || nativeName.isEmpty())
        return std::nullopt;
    const QJsonValue name = meta->value(QStringLiteral("name"));
    return LanguagePackInfo{code, name.isString() ? name.toString() : nativeName, nativeName, path};
}

namespace {

// The overlay beside a pack adds and overrides translations. Anything wrong
// with it only means the pack is used without it.
void mergeOverlay(const QString &packPath, QHash<QString, QString> *table)
{
    // For ":/languages/en-US.json" this gives ":/languages/en-US.runtime.json". Most failures are
    // simply a file that does not exist.
    const QFileInfo pack(packPath);
    const QString overlayPath = pack.path() + QLatin1Char('/') + pack.completeBaseName()
        + QStringLiteral(".runtime.json");
    QByteArray data;
    if (readCapped(overlayPath, &data) != ReadOutcome::Ok)
        return;
    LanguageService::mergeLanguageOverlay(data, table);
}

// The application whose settings hold the player's language; empty: the
// running application's own.
QString &preferenceApplication()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    static QString name;
    return name;
}

SettingsFile preferenceSettings()
{
    // The folder every other settings file of the program uses.
    return SettingsFile(SettingsFile::applicationFilePath(preferenceApplication()));
}

QString defaultPackFolder()
{
    // Relative to the program's own folder, not to the current directory.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("languages")));
}

} // namespace

struct LanguageService::Private
{
    QString packFolder;
    QString language = kDefaultLanguage;
    QVariantList languages;
    QList<LanguagePackInfo> packs;
    TranslationLookup lookup;
    QString lastError;
    int revision = 0;
};

LanguageService::LanguageService(QObject *parent)
    : LanguageService(defaultPackFolder(), parent)
{
}

LanguageService::LanguageService(const QString &packFolder, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->packFolder = QDir::cleanPath(QDir(packFolder).absolutePath());
    // Language, list and lookup are filled before the constructor returns. Signals sent meanwhile
    // reach nobody, so users read the getters once after connecting.
    reload();
}

LanguageService::~LanguageService() = default;

void LanguageService::setPreferenceApplication(const QString &applicationName)
{
    // Has to be set before a service is constructed, because the constructor already reads the
    // stored language.
    preferenceApplication() = applicationName;
}

QString LanguageService::language() const { return d->language; }
QVariantList LanguageService::languages() const { return d->languages; }
int LanguageService::revision() const { return d->revision; }
QString LanguageService::lastError() const { return d->lastError; }
QString LanguageService::packFolder() const { return d->packFolder; }
QList<LanguagePackInfo> LanguageService::packs() const { return d->packs; }

QString LanguageService::text(const QString &source) const
{
    return d->lookup.text(source);
}

QString LanguageService::normalizeLanguageCode(const QString &code)
{
    // " zh_CN " becomes "zh-CN". Letter case is kept, so code that compares language codes has to
    // ignore it.
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    return normalized;
}

QStringList LanguageService::builtInPackPaths()
{
    return {
        QStringLiteral(":/languages/zh-CN.json"), QStringLiteral(":/languages/en-US.json"),
        QStringLiteral(":/languages/en-SG.json"), QStringLiteral(":/languages/en-GB.json"),
        QStringLiteral(":/languages/en-ZA.json"), QStringLiteral(":/languages/ru-RU.json"),
        QStringLiteral(":/languages/af-ZA.json"), QStringLiteral(":/languages/mn-CN.json"),
        QStringLiteral(":/languages/zh-TW.json"),
    };
}

// Tries the cheapest way first: the heading in place, then the heading from a read copy, then the
// full parse. Only requests for info without translations on a built-in pack can take the first
// two.
LanguagePackReadResult LanguageService::loadLanguagePack(const QString &path, bool wantInfo, bool wantTranslations)
{
    // Listing the built-in packs needs only their headings. The packs are
    // stored uncompressed, so a heading is read in place and the rest of the
    // pack is neither decompressed nor copied.
    if (wantInfo && !wantTranslations && path.startsWith(QLatin1String(":/"))) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0
            && resource.size() <= maximumPackSize) {
            // Wraps the resource memory without copying it. That is fine here because the heading
            // holds decoded strings of its own and nothing keeps a reference to these bytes.
            const QByteArray stored =
                QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
            if (const std::optional<LanguagePackInfo> heading = readPackHeading(stored, path)) {
                LanguagePackReadResult result;
                result.ok = true;
                result.info = *heading;
                return result;
            }
        }
    }

    QByteArray data;
    switch (readCapped(path, &data)) {
    case ReadOutcome::Unreadable: {
        LanguagePackReadResult result;
        result.error = QStringLiteral("无法读取语言包 %1").arg(path);
        return result;
    }
    case ReadOutcome::BadSize: {
        LanguagePackReadResult result;
        result.error = QStringLiteral("语言包大小无效：%1").arg(path);
        return result;
    }
    case ReadOutcome::Ok:
        break;
    }

    // Listing the built-in packs needs only their headings.
    if (wantInfo && !wantTranslations && path.startsWith(QLatin1String(":/"))) {
        // Reached when the resource could not be scanned in place, for example because it is
        // compressed. A heading that cannot be read falls through to the full parse.
        if (const std::optional<LanguagePackInfo> heading = readPackHeading(data, path)) {
            LanguagePackReadResult result;
            result.ok = true;
            result.info = *heading;
            return result;
        }
    }

    LanguagePackReadResult result = parseLanguagePack(data, path, wantInfo, wantTranslations);
    // The overlay touches the table only, so it cannot change a pack's code or names. It is merged
    // after the pack so that its entries win.
    if (result.ok && wantTranslations)
        mergeOverlay(path, &result.translations);
    return result;
}

LanguagePackReadResult LanguageService::parseLanguagePack(const QByteArray &data, const QString &path, bool wantInfo,
                                                          bool wantTranslations)
{
    LanguagePackReadResult result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // A well-formed array or scalar has no parser error to quote.
        const QString description = parseError.error != QJsonParseError::NoError
            ? parseError.errorString()
            : QStringLiteral("顶层不是 JSON 对象");
        result.error = QStringLiteral("语言包 JSON 无效：%1（%2）").arg(path, description);
        return result;
    }

    const QJsonObject root = document.object();
    const QJsonObject meta = root.value(QStringLiteral("meta")).toObject();
    const QJsonObject translations = root.value(QStringLiteral("translations")).toObject();
    const QString code = normalizeLanguageCode(meta.value(QStringLiteral("code")).toString());
    const QString nativeName = meta.value(QStringLiteral("nativeName")).toString().trimmed();
    // Applied even when only the info is wanted, so a pack without translations is not offered in
    // the list.
    if (code.isEmpty() || nativeName.isEmpty() || translations.isEmpty()) {
        result.error = QStringLiteral("语言包缺少 meta 或 translations：%1").arg(path);
        return result;
    }

    if (wantInfo) {
        // "name" is optional; the native name stands in when it is missing or not a string.
        const QJsonValue name = meta.value(QStringLiteral("name"));
        result.info = {code, name.isString() ? name.toString() : nativeName, nativeName, path};
    }
    if (wantTranslations)
        insertStringMembers(translations, &result.translations);
    result.ok = true;
    return result;
}

void LanguageService::mergeLanguageOverlay(const QByteArray &data, QHash<QString, QString> *table)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Checked before the first insert, so a broken overlay leaves the pack's table as it was.
    // Unlike a pack, an overlay needs no "meta".
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonValue translations = document.object().value(QStringLiteral("translations"));
    if (translations.isObject())
        insertStringMembers(translations.toObject(), table);
}

void LanguageService::reload()
{
    const QString remembered = d->language;
    d->packs.clear();
    d->languages.clear();

    // Keyed by the lower-case code: a later pack with the same code replaces
    // an earlier one, so file packs override built-in ones.
    QMap<QString, LanguagePackInfo> byCode;
    // A pack that fails to load is left out without setting lastError, so one bad file does not
    // spoil the list.
    const auto consider = [&byCode](const QString &path) {
        const LanguagePackReadResult read = loadLanguagePack(path, true, false);
        if (read.ok)
            byCode.insert(read.info.code.toLower(), read.info);
    };
    for (const QString &path : builtInPackPaths())
        consider(path);

    const QFileInfoList files = QDir(d->packFolder)
                                    .entryInfoList({QStringLiteral("*.json")},
                                                   QDir::Files | QDir::Readable, QDir::Name);
    // Files come in name order, so among files with the same code the last name wins.
    for (const QFileInfo &file : files) {
        // "en-US.runtime.json" is an overlay for "en-US.json" and not a pack of its own.
        if (file.completeBaseName().endsWith(QStringLiteral(".runtime"), Qt::CaseInsensitive))
            continue;
        consider(file.absoluteFilePath());
    }

    QList<LanguagePackInfo> packs = byCode.values();
    // The default language comes first and the others follow by native name. The stable sort keeps
    // packs with equal names in the code order they have in the map.
    std::stable_sort(packs.begin(), packs.end(), [](const LanguagePackInfo &a, const LanguagePackInfo &b) {
        const bool aFirst = a.code == kDefaultLanguage;
        const bool bFirst = b.code == kDefaultLanguage;
        if (aFirst != bFirst)
            return aFirst;
        return QString::localeAwareCompare(a.nativeName, b.nativeName) < 0;
    });
    d->packs = packs;
    for (const LanguagePackInfo &pack : std::as_const(d->packs)) {
        d->languages.append(QVariantMap{
            {QStringLiteral("code"), pack.code},
            {QStringLiteral("name"), pack.name},
            {QStringLiteral("nativeName"), pack.nativeName},
        });
    }
    // Sent before a language is chosen, so a listener sees the new list together with the language
    // from before the reload.
    emit languagesChanged();

    QString preferred;
    {
        preferred = normalizeLanguageCode(preferenceSettings().value(kPreferenceKey, remembered).toString());
    }
    // Only a blank stored value gets here: a missing one yields the remembered language, which
    // starts as zh-CN and is never empty.
    if (preferred.isEmpty())
        preferred = normalizeLanguageCode(QLocale::system().name());

    // When the fallback succeeds, it clears the error left by the first attempt and also becomes
    // the stored preference.
    if (!setLanguage(preferred) && preferred != kDefaultLanguage)
        setLanguage(kDefaultLanguage);
}

bool LanguageService::setLanguage(const QString &code)
{
    const QString normalized = normalizeLanguageCode(code);
    const auto pack = std::find_if(d->packs.cbegin(), d->packs.cend(), [&normalized](const LanguagePackInfo &info) {
        return info.code.compare(normalized, Qt::CaseInsensitive) == 0;
    });
    if (pack == d->packs.cend()) {
        setLastError(QStringLiteral("未找到语言包：%1").arg(normalized));
        return false;
    }
    // A copy, because applyLanguage() emits signals; a handler that calls reload() would replace
    // the list the iterator points into.
    const LanguagePackInfo chosen = *pack;
    if (!applyLanguage(chosen))
        return false;

    // Written only when it changes: a start that keeps the language writes nothing.
    SettingsFile settings = preferenceSettings();
    // Compares and stores the pack's own spelling, so a request for "en-us" is saved as "en-US".
    if (settings.value(kPreferenceKey).toString() != chosen.code) {
        settings.setValue(kPreferenceKey, chosen.code);
        settings.sync();
    }
    return true;
}

bool LanguageService::applyLanguage(const LanguagePackInfo &pack)
{
    // Loaded before anything is changed, so a failure keeps the current language and its texts.
    const LanguagePackReadResult read = loadLanguagePack(pack.path, false, true);
    if (!read.ok) {
        setLastError(read.error);
        return false;
    }

    const bool languageDiffers = d->language != pack.code;
    d->language = pack.code;
    d->lookup.rebuild(read.translations);
    setLastError(QString());
    // Raised on each successful load, even of the same language, because a reload can bring other
    // texts. Language, lookup and revision are all in place before the two signals below, so
    // handlers read a consistent state.
    ++d->revision;
    if (languageDiffers)
        emit languageChanged();
    emit revisionChanged();
    return true;
}

void LanguageService::setLastError(const QString &message)
{
    // Repeating the same error sends no second signal.
    if (d->lastError == message)
        return;
    d->lastError = message;
    emit lastErrorChanged();
}
