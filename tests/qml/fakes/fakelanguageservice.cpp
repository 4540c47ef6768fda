/*
 * Answers translation lookups from scripted tables or, once switched on, from the packs the
 * program ships, and records lookups and calls for the tests. The current language code picks the
 * table; bindings learn of new texts through languageChanged or a raised revision, so scripting
 * that emits neither needs bumpRevision afterwards.
 */
#include "fakelanguageservice.h"

#include "services/languageservice.h"
#include "services/translationlookup.h"

#include <QVariantMap>

namespace {

QVariantMap entry(const QString &code, const QString &name, const QString &nativeName)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}, {QStringLiteral("nativeName"), nativeName}};
}

} // namespace

FakeLanguageService::FakeLanguageService(QObject *parent)
    : QObject(parent)
{
    m_languages = {
        entry(QStringLiteral("zh-CN"), QStringLiteral("Chinese (Simplified)"), QStringLiteral("简体中文")),
        entry(QStringLiteral("en-US"), QStringLiteral("English"), QStringLiteral("English")),
        entry(QStringLiteral("ja-JP"), QStringLiteral("Japanese"), QStringLiteral("日本語")),
    };
}

FakeLanguageService::~FakeLanguageService() = default;

QString FakeLanguageService::text(const QString &source) const
{
    m_lookups.append(source);
    // A shipped pack wins over the scripted table for its language; without one the table answers.
    const auto shipped = m_shippedPacks ? m_shippedLookups.constFind(m_language) : m_shippedLookups.cend();
    const QString translated = shipped != m_shippedLookups.cend() ? (*shipped)->text(source)
                                                                  : m_tables.value(m_language).value(source);
    // Marked text shows that it passed through here: an untranslated OK becomes ⟦OK⟧. Empty source
    // stays unmarked, and an empty translation falls back to the source.
    if (m_marking && !source.isEmpty())
        return QStringLiteral("⟦") + (translated.isEmpty() ? source : translated) + QStringLiteral("⟧");
    return translated.isEmpty() ? source : translated;
}

bool FakeLanguageService::setLanguage(const QString &code)
{
    m_calls.append(QStringLiteral("setLanguage:%1").arg(code));
    // So en_us finds en-US, and the listed spelling is what gets stored.
    const QString wanted = code.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const QVariant &item : std::as_const(m_languages)) {
        const QString listed = item.toMap().value(QStringLiteral("code")).toString();
        if (listed.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const bool changed = listed != m_language;
        m_language = listed;
        if (!m_lastError.isEmpty()) {
            m_lastError.clear();
            emit lastErrorChanged();
        }
        if (changed)
            emit languageChanged();
        // Raised even when the language stays the same, so bindings read their texts again.
        ++m_revision;
        emit revisionChanged();
        return true;
    }
    // The current language and revision stay as they were.
    m_lastError = QStringLiteral("未找到语言包：%1").arg(wanted);
    emit lastErrorChanged();
    return false;
}

void FakeLanguageService::reload()
{
    m_calls.append(QStringLiteral("reload"));
    emit languagesChanged();
    ++m_revision;
    emit revisionChanged();
}

void FakeLanguageService::setTranslations(const QString &code, const QHash<QString, QString> &table)
{
    // Replaces the whole table and emits nothing.
    m_tables.insert(code, table);
}

void FakeLanguageService::setLanguageList(const QVariantList &languages)
{
    m_languages = languages;
    emit languagesChanged();
}

void FakeLanguageService::setCurrentLanguage(const QString &code)
{
    // Takes codes that are not in the list, and leaves the revision alone.
    if (code == m_language)
        return;
    m_language = code;
    emit languageChanged();
}

void FakeLanguageService::bumpRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void FakeLanguageService::setMarking(bool marking)
{
    m_marking = marking;
    bumpRevision();
}

void FakeLanguageService::useShippedPacks(bool use)
{
    // A second call with true must stop here, or the extended list would overwrite the saved
    // scripted one.
    if (use == m_shippedPacks)
        return;
    m_shippedPacks = use;
    if (use) {
        m_scriptedLanguages = m_languages;
        QStringList listed;
        for (const QVariant &item : std::as_const(m_languages))
            listed << item.toMap().value(QStringLiteral("code")).toString();
        for (const QString &path : LanguageService::builtInPackPaths()) {
            const LanguagePackReadResult pack = LanguageService::loadLanguagePack(path, true, true);
            // Packs that fail to load are skipped; zh-CN keeps its scripted table.
            if (!pack.ok || pack.info.code == QLatin1String("zh-CN"))
                continue;
            auto lookup = std::make_shared<TranslationLookup>();
            lookup->rebuild(pack.translations);
            m_shippedLookups.insert(pack.info.code, lookup);
            // A code already listed gains the pack's lookup but no second entry.
            if (!listed.contains(pack.info.code))
                m_languages.append(entry(pack.info.code, pack.info.name, pack.info.nativeName));
        }
    } else {
        m_shippedLookups.clear();
        // Brings back the list as it stood when packs were switched on.
        m_languages = m_scriptedLanguages;
    }
    emit languagesChanged();
    bumpRevision();
}

void FakeLanguageService::clearRecords()
{
    m_lookups.clear();
    m_calls.clear();
}
