#include "services/languageservice.h"

#include "services/translationlookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>
#include <memory>

namespace {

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
    if (data->isEmpty() && file.error() != QFileDevice::NoError)
        return ReadOutcome::Unreadable;
    if (data->isEmpty() || data->size() > LanguageService::maximumPackSize)
        return ReadOutcome::BadSize;
    return ReadOutcome::Ok;
}

void insertStringMembers(const QJsonObject &translations, QHash<QString, QString> *table)
{
    for (auto it = translations.constBegin(); it != translations.constEnd(); ++it) {
        if (it.value().isString())
            table->insert(it.key(), it.value().toString());
    }
}

// The overlay beside a pack adds and overrides translations. Anything wrong
// with it only means the pack is used without it.
void mergeOverlay(const QString &packPath, QHash<QString, QString> *table)
{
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
    static QString name;
    return name;
}

std::unique_ptr<QSettings> preferenceSettings()
{
    const QString application = preferenceApplication();
    if (application.isEmpty())
        return std::make_unique<QSettings>();
    // The format and folder every other settings object of the program uses.
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                       QCoreApplication::organizationName(), application);
}

QString defaultPackFolder()
{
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
    reload();
}

LanguageService::~LanguageService() = default;

void LanguageService::setPreferenceApplication(const QString &applicationName)
{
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

LanguagePackReadResult LanguageService::loadLanguagePack(const QString &path, bool wantInfo, bool wantTranslations)
{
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

    LanguagePackReadResult result = parseLanguagePack(data, path, wantInfo, wantTranslations);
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
    if (code.isEmpty() || nativeName.isEmpty() || translations.isEmpty()) {
        result.error = QStringLiteral("语言包缺少 meta 或 translations：%1").arg(path);
        return result;
    }

    if (wantInfo) {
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
    for (const QFileInfo &file : files) {
        if (file.completeBaseName().endsWith(QStringLiteral(".runtime"), Qt::CaseInsensitive))
            continue;
        consider(file.absoluteFilePath());
    }

    QList<LanguagePackInfo> packs = byCode.values();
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
    emit languagesChanged();

    QString preferred;
    {
        const std::unique_ptr<QSettings> settings = preferenceSettings();
        preferred = normalizeLanguageCode(settings->value(kPreferenceKey, remembered).toString());
    }
    if (preferred.isEmpty())
        preferred = normalizeLanguageCode(QLocale::system().name());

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
    const LanguagePackInfo chosen = *pack;
    if (!applyLanguage(chosen))
        return false;

    const std::unique_ptr<QSettings> settings = preferenceSettings();
    settings->setValue(kPreferenceKey, chosen.code);
    settings->sync();
    return true;
}

bool LanguageService::applyLanguage(const LanguagePackInfo &pack)
{
    const LanguagePackReadResult read = loadLanguagePack(pack.path, false, true);
    if (!read.ok) {
        setLastError(read.error);
        return false;
    }

    const bool languageDiffers = d->language != pack.code;
    d->language = pack.code;
    d->lookup.rebuild(read.translations);
    setLastError(QString());
    ++d->revision;
    if (languageDiffers)
        emit languageChanged();
    emit revisionChanged();
    return true;
}

void LanguageService::setLastError(const QString &message)
{
    if (d->lastError == message)
        return;
    d->lastError = message;
    emit lastErrorChanged();
}
